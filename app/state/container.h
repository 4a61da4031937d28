#pragma once
// A small reactive state container: providers identified by global constants, built lazily
// inside one ProviderContainer, rebuilt when what they watch changes.
//
//   struct Settings { QString lang; QString currency; bool operator==(const Settings&) const = default; };
//
//   class SettingsNotifier : public Notifier<Settings> {
//   public:
//       Settings build(Ref& ref) override { return {ref.read(prefsProvider)->lang(), u"USD"_s}; }
//       void setCurrency(QString code) {
//           setState({state().lang, code});
//           syncOutside(reader());                          // a Reader of this notifier's container
//       }
//   };
//   inline const NotifierProvider<SettingsNotifier> settingsProvider;
//
//   // Built on first read; rebuilt only when the language changes, not the currency.
//   inline const Provider<Translator> tProvider{[](Ref& ref) {
//       return Translator(ref.watch(select(settingsProvider, [](const Settings& s) { return s.lang; })));
//   }};
//
//   // Throws until overridden; the entry overrides it for the container's whole life.
//   inline const Provider<std::shared_ptr<KeyValueStore>> prefsProvider{
//       [](Ref&) -> std::shared_ptr<KeyValueStore> { throw std::logic_error("unimplemented"); }};
//   ProviderContainer container({overrideWithValue(prefsProvider, store)});
//
//   // Latest value of the stream, none until the first one; re-subscribed on rebuild.
//   inline const StreamProvider<std::optional<User>> authUserProvider{[](Ref& ref) {
//       if (!ref.watch(cloudReadyProvider))
//           return ValueStream<std::optional<User>>::of(std::nullopt);
//       return ValueStream<std::optional<User>>::fromSignal(auth, &Auth::userChanged);
//   }};
//
//   container.read(settingsProvider).currency;          // the state
//   container.notifier(settingsProvider).setCurrency(u"EUR"_s);
//   ProviderSubscription sub = container.listen(tProvider, [this](const Translator&) { emit changed(); });
//
// "Changed": a value is compared with the previous one by operator== when its type has one
// (equal means nothing happens); a type without operator== counts as changed on every new value.
// A provider without a value holds std::monostate, so rebuilding it never notifies anyone.
//
// Changes propagate synchronously: a notifier's setState (or a stream's event) rebuilds every
// dependant before it returns, each at most once per change, a dependency before its dependants,
// and then calls the listeners with the settled values. A rebuild first runs the previous build's
// onDispose actions (in registration order) and cancels its ref.listen subscriptions.
// A build that throws stores the error: every read of that provider rethrows it, so do reads of
// providers that depend on it. Everything runs on one thread.

#include <concepts>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <QObject>

namespace tallowick {

class ProviderContainer;
class Ref;
class Reader;
class ProviderBase;
template <class N> class NotifierProvider;

// Cancels what it stands for when cancelled, reassigned or destroyed; safe to outlive its source.
class ProviderSubscription {
  public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ProviderSubscription(ProviderSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;
    ~ProviderSubscription() { cancel(); }

    void cancel();
    bool active() const { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

// A source of values: listening starts it, cancelling the subscription stops it.
template <class T> class ValueStream {
  public:
    using Sink = std::function<void(const T&)>;
    // Starts delivering to the sink (it may deliver at once) and gives what stops it.
    using Start = std::function<std::function<void()>(Sink)>;

    explicit ValueStream(Start start) : start_(std::move(start)) {}

    // Gives one value, at once, to each listener.
    static ValueStream of(T value);
    // Each emission of the signal, its first argument converted to T (T() for a signal without).
    template <class Sender, class... Args>
    static ValueStream fromSignal(const Sender* sender, void (Sender::*signal)(Args...));

    [[nodiscard]] ProviderSubscription listen(Sink sink) const;

  private:
    Start start_;
};

namespace detail {

class NodeBase;
template <class T> class ValueNode;
template <class T> class ProviderNode;
template <class T> class FixedNode;
template <class N> class NotifierNode;
template <class T> class StreamNode;

template <class T> bool sameValue(const T& a, const T& b) {
    if constexpr (std::equality_comparable<T>)
        return static_cast<bool>(a == b);
    else
        return false;
}

} // namespace detail

// What a build receives: it reads and watches other providers and registers its disposal.
class Ref {
  public:
    Ref(ProviderContainer& container, detail::NodeBase& self) : container_(&container), self_(&self) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // The current value; this provider is rebuilt when it changes. Only during a build.
    // Takes a provider or a select(provider, f).
    template <class P> typename P::Value watch(const P& provider);
    // The current value, without depending on it. Also from a notifier's operations.
    template <class P> typename P::Value read(const P& provider);
    template <class N> N& notifier(const NotifierProvider<N>& provider);
    // Calls back with each new value until this provider is rebuilt or disposed.
    template <class P, class F> void listen(const P& provider, F&& onChange);
    // Runs before the next rebuild of this provider, or when the container ends.
    void onDispose(std::function<void()> action);
    // Kept until the next rebuild or the container's end, then cancelled.
    void onDispose(ProviderSubscription subscription);

    Reader reader() const;

  private:
    ProviderContainer* container_;
    detail::NodeBase* self_;
};

// The base of the notifier classes that NotifierProvider creates: one instance per container,
// kept across rebuilds; build() runs again whenever what it watched changes.
template <class S> class Notifier {
  public:
    using State = S;
    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    virtual ~Notifier() = default;

    virtual S build(Ref& ref) = 0;

    // Valid until the next change of state; rethrows the error of a failed build.
    const S& state() const;

  protected:
    // Replaces the state whole and notifies, unless equal to the current state.
    void setState(S next);
    Ref& ref() const { return *ref_; }
    Reader reader() const;

  private:
    template <class> friend class detail::NotifierNode;
    ProviderContainer* container_ = nullptr;
    detail::ValueNode<S>* node_ = nullptr;
    Ref* ref_ = nullptr;
};

class ProviderBase {
  public:
    ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

  private:
    friend class ProviderContainer;
    virtual std::unique_ptr<detail::NodeBase> createNode(ProviderContainer& container) const = 0;
};

// A plain value built by a function of a Ref.
template <class T> class Provider final : public ProviderBase {
  public:
    using Value = T;
    using Build = std::function<T(Ref&)>;
    explicit Provider(Build build) : build_(std::move(build)) {}

  private:
    template <class> friend class detail::ProviderNode;
    std::unique_ptr<detail::NodeBase> createNode(ProviderContainer& container) const override;
    Build build_;
};

// A notifier of class N (derived from Notifier<State>), default-constructed on first read.
template <class N> class NotifierProvider final : public ProviderBase {
  public:
    using Value = typename N::State;
    NotifierProvider() noexcept {}

  private:
    std::unique_ptr<detail::NodeBase> createNode(ProviderContainer& container) const override;
};

// The latest value of the stream its build gives, none before the first (and after a rebuild).
template <class T> class StreamProvider final : public ProviderBase {
  public:
    using Value = std::optional<T>;
    using Build = std::function<ValueStream<T>(Ref&)>;
    explicit StreamProvider(Build build) : build_(std::move(build)) {}

  private:
    template <class> friend class detail::StreamNode;
    std::unique_ptr<detail::NodeBase> createNode(ProviderContainer& container) const override;
    Build build_;
};

// A part of a provider's value: watchers rebuild only when the part changes.
template <class P, class R> struct Selection {
    using Value = R;
    const P* provider;
    std::function<R(const typename P::Value&)> part;
};

template <class P, class F> auto select(const P& provider, F part) {
    using R = std::decay_t<std::invoke_result_t<F&, const typename P::Value&>>;
    return Selection<P, R>{&provider, std::function<R(const typename P::Value&)>(std::move(part))};
}

// A value fixed for the container's whole life in place of a provider's build.
class Override {
  private:
    friend class ProviderContainer;
    template <class T, class V> friend Override overrideWithValue(const Provider<T>& provider, V&& value);
    Override(const ProviderBase* provider,
             std::function<std::unique_ptr<detail::NodeBase>(ProviderContainer&)> make)
        : provider_(provider), make_(std::move(make)) {}
    const ProviderBase* provider_;
    std::function<std::unique_ptr<detail::NodeBase>(ProviderContainer&)> make_;
};

template <class T, class V> Override overrideWithValue(const Provider<T>& provider, V&& value);

// A read-only view of a container, valid while the container lives: what syncOutside and
// view models receive.
class Reader {
  public:
    explicit Reader(ProviderContainer& container) : container_(&container) {}

    template <class P> typename P::Value read(const P& provider) const;
    template <class N> N& notifier(const NotifierProvider<N>& provider) const;
    template <class P, class F>
    [[nodiscard]] ProviderSubscription listen(const P& provider, F&& onChange) const;

  private:
    ProviderContainer* container_;
};

namespace detail {

struct Watcher {
    NodeBase* dependant;
    std::function<bool()> changed; // false when a watched part stayed the same
};

struct Listener {
    bool active = true;
    bool pending = false;
    std::function<void()> fire; // with the value current when it runs
};

class NodeBase {
  public:
    enum class Status { Unbuilt, Value, Error };

    NodeBase(ProviderContainer& container, const ProviderBase* key) : ref(container, *this), key(key) {}
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;
    virtual ~NodeBase() = default;

    // Runs the provider's build and stores its value or error; true when the value changed.
    virtual bool build() = 0;

    void rethrowIfError() const;

    Ref ref;
    const ProviderBase* key;
    Status status = Status::Unbuilt;
    std::exception_ptr error;
    bool dirty = false;
    bool building = false;
    std::vector<NodeBase*> dependencies;
    std::vector<Watcher> watchers;
    std::vector<std::shared_ptr<Listener>> listeners;
    std::vector<std::function<void()>> disposals;
    std::vector<ProviderSubscription> subscriptions;
};

template <class T> class ValueNode : public NodeBase {
  public:
    using NodeBase::NodeBase;

    const T& get() const {
        rethrowIfError();
        return *value;
    }

    // True when the stored value changed.
    bool store(T next) {
        const bool changed = status != Status::Value || !sameValue(*value, next);
        value = std::move(next);
        status = Status::Value;
        error = nullptr;
        return changed;
    }
    bool fail(std::exception_ptr e) {
        value.reset();
        status = Status::Error;
        error = std::move(e);
        return true;
    }

    std::optional<T> value;
};

} // namespace detail

class ProviderContainer {
  public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;
    // Runs every provider's disposal (dependants first), then destroys the notifiers.
    ~ProviderContainer();

    template <class P> typename P::Value read(const P& provider) { return readNode(provider); }
    template <class N> N& notifier(const NotifierProvider<N>& provider);
    template <class P, class F> [[nodiscard]] ProviderSubscription listen(const P& provider, F&& onChange) {
        return addListener(provider, std::forward<F>(onChange));
    }

    Reader reader() { return Reader(*this); }

  private:
    friend class Ref;
    template <class> friend class Notifier;
    template <class> friend class detail::StreamNode;

    template <class P> detail::ValueNode<typename P::Value>& nodeFor(const P& provider);

    template <class P> typename P::Value readNode(const P& provider) {
        auto& node = nodeFor(provider);
        ensureFresh(node);
        return node.get();
    }
    template <class P, class R> R readNode(const Selection<P, R>& selection) {
        return selection.part(readNode(*selection.provider));
    }

    template <class P> typename P::Value watchFrom(detail::NodeBase& self, const P& provider);
    template <class P, class R> R watchFrom(detail::NodeBase& self, const Selection<P, R>& selection);

    template <class P, class F> ProviderSubscription addListener(const P& provider, F&& onChange);
    template <class P, class R, class F>
    ProviderSubscription addListener(const Selection<P, R>& selection, F&& onChange);
    ProviderSubscription attach(detail::NodeBase& node, std::shared_ptr<detail::Listener> listener);

    detail::NodeBase* find(const ProviderBase* key) const;
    detail::NodeBase& insert(const ProviderBase& provider);
    void ensureFresh(detail::NodeBase& node);
    void rebuild(detail::NodeBase& node);
    void teardown(detail::NodeBase& node);
    void detach(detail::NodeBase& node);
    void changed(detail::NodeBase& node);
    void markDirty(detail::NodeBase& node);
    void flush();
    void requireBuilding(const detail::NodeBase& self) const;

    std::unordered_map<const ProviderBase*,
                       std::function<std::unique_ptr<detail::NodeBase>(ProviderContainer&)>>
        overrides_;
    std::unordered_map<const ProviderBase*, std::unique_ptr<detail::NodeBase>> nodes_;
    std::vector<detail::NodeBase*> builtOrder_; // by end of first build: dependencies before dependants
    std::deque<detail::NodeBase*> dirty_;
    std::deque<std::shared_ptr<detail::Listener>> pending_;
    int buildDepth_ = 0;
    bool flushing_ = false;
    bool ending_ = false;
};

// ---- implementation ----

namespace detail {

template <class T> class ProviderNode final : public detail::ValueNode<T> {
  public:
    ProviderNode(ProviderContainer& container, const Provider<T>& provider)
        : detail::ValueNode<T>(container, &provider), provider_(provider) {}

    bool build() override {
        try {
            return this->store(provider_.build_(this->ref));
        } catch (...) {
            return this->fail(std::current_exception());
        }
    }

  private:
    const Provider<T>& provider_;
};

template <class T> class FixedNode final : public detail::ValueNode<T> {
  public:
    FixedNode(ProviderContainer& container, const ProviderBase* key, T fixed)
        : detail::ValueNode<T>(container, key), fixed_(std::move(fixed)) {}

    bool build() override { return this->store(fixed_); }

  private:
    T fixed_;
};

template <class N> class NotifierNode final : public detail::ValueNode<typename N::State> {
  public:
    using S = typename N::State;

    NotifierNode(ProviderContainer& container, const NotifierProvider<N>& provider)
        : detail::ValueNode<S>(container, &provider), container_(container) {}

    bool build() override {
        try {
            if (!notifier_) {
                notifier_ = std::make_unique<N>();
                Notifier<S>& base = *notifier_;
                base.container_ = &container_;
                base.node_ = this;
                base.ref_ = &this->ref;
            }
            return this->store(notifier_->build(this->ref));
        } catch (...) {
            return this->fail(std::current_exception());
        }
    }

    N& notifier() {
        if (!notifier_)
            this->rethrowIfError();
        return *notifier_;
    }

  private:
    ProviderContainer& container_;
    std::unique_ptr<N> notifier_;
};

template <class T> class StreamNode final : public detail::ValueNode<std::optional<T>> {
  public:
    StreamNode(ProviderContainer& container, const StreamProvider<T>& provider)
        : detail::ValueNode<std::optional<T>>(container, &provider), container_(container),
          provider_(provider) {}

    bool build() override {
        const std::optional<std::optional<T>> before = this->value;
        try {
            ValueStream<T> stream = provider_.build_(this->ref);
            this->store(std::nullopt);
            // Events given while listening starts are this build's own value, not a change.
            this->subscriptions.push_back(stream.listen([this](const T& event) {
                if (this->store(std::optional<T>(event)) && !this->building)
                    container_.changed(*this);
            }));
        } catch (...) {
            return this->fail(std::current_exception());
        }
        return !before || !detail::sameValue(*before, *this->value);
    }

  private:
    ProviderContainer& container_;
    const StreamProvider<T>& provider_;
};

} // namespace detail

template <class T>
std::unique_ptr<detail::NodeBase> Provider<T>::createNode(ProviderContainer& container) const {
    return std::make_unique<detail::ProviderNode<T>>(container, *this);
}

template <class N>
std::unique_ptr<detail::NodeBase> NotifierProvider<N>::createNode(ProviderContainer& container) const {
    static_assert(std::is_base_of_v<Notifier<typename N::State>, N>,
                  "a notifier derives from Notifier<State>");
    return std::make_unique<detail::NotifierNode<N>>(container, *this);
}

template <class T>
std::unique_ptr<detail::NodeBase> StreamProvider<T>::createNode(ProviderContainer& container) const {
    return std::make_unique<detail::StreamNode<T>>(container, *this);
}

template <class T, class V> Override overrideWithValue(const Provider<T>& provider, V&& value) {
    return Override(&provider,
                    [key = &provider, fixed = T(std::forward<V>(value))](ProviderContainer& container) {
                        return std::unique_ptr<detail::NodeBase>(
                            std::make_unique<detail::FixedNode<T>>(container, key, fixed));
                    });
}

template <class T> ValueStream<T> ValueStream<T>::of(T value) {
    return ValueStream([value = std::move(value)](Sink sink) {
        sink(value);
        return std::function<void()>();
    });
}

template <class T>
template <class Sender, class... Args>
ValueStream<T> ValueStream<T>::fromSignal(const Sender* sender, void (Sender::*signal)(Args...)) {
    return ValueStream([sender, signal](Sink sink) {
        QMetaObject::Connection connection;
        if constexpr (sizeof...(Args) == 0) {
            connection = QObject::connect(sender, signal, [sink = std::move(sink)] { sink(T()); });
        } else {
            using First = std::tuple_element_t<0, std::tuple<Args...>>;
            connection =
                QObject::connect(sender, signal, [sink = std::move(sink)](First first) { sink(T(first)); });
        }
        return std::function<void()>([connection] { QObject::disconnect(connection); });
    });
}

template <class T> ProviderSubscription ValueStream<T>::listen(Sink sink) const {
    auto live = std::make_shared<bool>(true);
    std::function<void()> stop = start_([live, sink = std::move(sink)](const T& value) {
        if (*live)
            sink(value);
    });
    return ProviderSubscription([live, stop = std::move(stop)] {
        *live = false;
        if (stop)
            stop();
    });
}

template <class S> const S& Notifier<S>::state() const {
    const auto& node = *node_;
    if (node.status == detail::NodeBase::Status::Unbuilt)
        throw std::logic_error("notifier state read before its first build ended");
    return node.get();
}

template <class S> void Notifier<S>::setState(S next) {
    if (node_->store(std::move(next)) && !node_->building)
        container_->changed(*node_);
}

template <class S> Reader Notifier<S>::reader() const {
    return Reader(*container_);
}

template <class P> detail::ValueNode<typename P::Value>& ProviderContainer::nodeFor(const P& provider) {
    detail::NodeBase* node = find(&provider);
    if (!node)
        node = &insert(provider);
    return static_cast<detail::ValueNode<typename P::Value>&>(*node);
}

template <class N> N& ProviderContainer::notifier(const NotifierProvider<N>& provider) {
    auto& node = static_cast<detail::NotifierNode<N>&>(nodeFor(provider));
    ensureFresh(node);
    return node.notifier();
}

template <class P> typename P::Value ProviderContainer::watchFrom(detail::NodeBase& self, const P& provider) {
    requireBuilding(self);
    auto& node = nodeFor(provider);
    ensureFresh(node);
    // The edge exists even when the build failed, so that a later success rebuilds self.
    node.watchers.push_back({&self, [] { return true; }});
    self.dependencies.push_back(&node);
    return node.get();
}

template <class P, class R>
R ProviderContainer::watchFrom(detail::NodeBase& self, const Selection<P, R>& selection) {
    requireBuilding(self);
    auto& node = nodeFor(*selection.provider);
    ensureFresh(node);
    auto last = std::make_shared<std::optional<R>>();
    if (node.status == detail::NodeBase::Status::Value)
        *last = selection.part(*node.value);
    node.watchers.push_back({&self, [&node, part = selection.part, last] {
                                 if (node.status != detail::NodeBase::Status::Value)
                                     return true;
                                 try {
                                     R now = part(*node.value);
                                     if (*last && detail::sameValue(**last, now))
                                         return false;
                                     *last = std::move(now);
                                 } catch (...) {
                                     // The dependant's rebuild meets the same failure and keeps it.
                                     last->reset();
                                 }
                                 return true;
                             }});
    self.dependencies.push_back(&node);
    if (!*last)
        node.rethrowIfError();
    return **last;
}

template <class P, class F>
ProviderSubscription ProviderContainer::addListener(const P& provider, F&& onChange) {
    auto& node = nodeFor(provider);
    ensureFresh(node);
    auto listener = std::make_shared<detail::Listener>();
    listener->fire = [&node, onChange = std::forward<F>(onChange)] {
        if (node.status == detail::NodeBase::Status::Value)
            onChange(*node.value);
    };
    return attach(node, std::move(listener));
}

template <class P, class R, class F>
ProviderSubscription ProviderContainer::addListener(const Selection<P, R>& selection, F&& onChange) {
    auto& node = nodeFor(*selection.provider);
    ensureFresh(node);
    auto last = std::make_shared<std::optional<R>>();
    if (node.status == detail::NodeBase::Status::Value)
        *last = selection.part(*node.value);
    auto listener = std::make_shared<detail::Listener>();
    listener->fire = [&node, part = selection.part, last, onChange = std::forward<F>(onChange)] {
        if (node.status != detail::NodeBase::Status::Value)
            return;
        R now = part(*node.value);
        if (*last && detail::sameValue(**last, now))
            return;
        *last = std::move(now);
        onChange(**last);
    };
    return attach(node, std::move(listener));
}

template <class P> typename P::Value Ref::watch(const P& provider) {
    return container_->watchFrom(*self_, provider);
}

template <class P> typename P::Value Ref::read(const P& provider) {
    return container_->readNode(provider);
}

template <class P, class F> void Ref::listen(const P& provider, F&& onChange) {
    self_->subscriptions.push_back(container_->addListener(provider, std::forward<F>(onChange)));
}

template <class N> N& Ref::notifier(const NotifierProvider<N>& provider) {
    return container_->notifier(provider);
}

template <class P> typename P::Value Reader::read(const P& provider) const {
    return container_->read(provider);
}

template <class N> N& Reader::notifier(const NotifierProvider<N>& provider) const {
    return container_->notifier(provider);
}

template <class P, class F> ProviderSubscription Reader::listen(const P& provider, F&& onChange) const {
    return container_->listen(provider, std::forward<F>(onChange));
}

} // namespace tallowick
