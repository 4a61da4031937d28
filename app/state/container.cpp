/*
 * Runs the provider container. Each provider gets a node, made lazily from an override or from the
 * provider itself and built on first read. A build records its dependencies as watchers. When a
 * node's value changes, each watcher whose changed() holds marks its dependant dirty, and the
 * node's listeners are queued. flush rebuilds dirty nodes before firing queued listeners, and runs
 * only when no build is in progress, so callbacks see settled values. Subscriptions and disposal
 * actions end at a node's next rebuild or teardown, and the container tears nodes down in reverse
 * build order.
 */
#include "state/container.h"

#include <algorithm>
#include <ranges>

namespace tallowick {

// Cancels this subscription's own action before taking over the other's; the other is left empty,
// so cancelling it does nothing.
ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
}

void ProviderSubscription::cancel() {
    // Taken out first: the cancel action may end up destroying or reassigning this subscription.
    if (auto action = std::exchange(cancel_, {}))
        action();
}

// Runs at the node's next rebuild or at container end, after the node's subscriptions are
// cancelled.
void Ref::onDispose(std::function<void()> action) {
    self_->disposals.push_back(std::move(action));
}

void Ref::onDispose(ProviderSubscription subscription) {
    self_->subscriptions.push_back(std::move(subscription));
}

Reader Ref::reader() const {
    return Reader(*container_);
}

void detail::NodeBase::rethrowIfError() const {
    if (status == Status::Error)
        std::rethrow_exception(error);
}

// Overrides are keyed by provider address; overriding the same provider twice throws from the
// constructor.
ProviderContainer::ProviderContainer(std::vector<Override> overrides) {
    for (Override& o : overrides) {
        if (!overrides_.emplace(o.provider_, std::move(o.make_)).second)
            throw std::invalid_argument("a provider is overridden twice");
    }
}

// Setting ending_ first makes reads of unbuilt providers throw and stops change notices; queued
// work is then dropped. Nodes are torn down newest-built first, so a node's dependencies, which
// finish building before it, still hold values during its disposal.
ProviderContainer::~ProviderContainer() {
    ending_ = true;
    dirty_.clear();
    pending_.clear();
    for (detail::NodeBase* node : builtOrder_ | std::views::reverse)
        teardown(*node);
    // Every listener is marked inactive, so none fires from here on.
    for (auto& [key, node] : nodes_) {
        for (auto& listener : node->listeners)
            listener->active = false;
    }
    for (detail::NodeBase* node : builtOrder_ | std::views::reverse)
        nodes_.erase(node->key);
    nodes_.clear();
}

detail::NodeBase* ProviderContainer::find(const ProviderBase* key) const {
    auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : it->second.get();
}

detail::NodeBase& ProviderContainer::insert(const ProviderBase& provider) {
    if (ending_)
        throw std::logic_error("provider read while its container ends");
    auto o = overrides_.find(&provider);
    // An override, when present, makes the node in place of the provider's own createNode.
    auto node = o != overrides_.end() ? o->second(*this) : provider.createNode(*this);
    return *nodes_.emplace(&provider, std::move(node)).first->second;
}

void ProviderContainer::requireBuilding(const detail::NodeBase& self) const {
    if (!self.building)
        throw std::logic_error("watch is only for a provider's build; use read");
}

void ProviderContainer::ensureFresh(detail::NodeBase& node) {
    // A node still marked building being read again means its build reached itself.
    if (node.building)
        throw std::logic_error("provider depends on itself");
    if (ending_) {
        // Disposal actions may still look at values; nothing is built any more.
        if (node.status == detail::NodeBase::Status::Unbuilt)
            throw std::logic_error("provider read while its container ends");
        return;
    }
    if (node.status == detail::NodeBase::Status::Unbuilt || node.dirty)
        rebuild(node);
}

// buildDepth_ counts nested builds, so flush waits for the outermost one. On a throw the node
// keeps no dependencies or disposals, building is cleared, and the error passes to the caller.
void ProviderContainer::rebuild(detail::NodeBase& node) {
    const bool first = node.status == detail::NodeBase::Status::Unbuilt;
    node.dirty = false;
    ++buildDepth_;
    bool changedValue = false;
    try {
        teardown(node);
        detach(node);
        node.building = true;
        changedValue = node.build();
        node.building = false;
    } catch (...) {
        node.building = false;
        --buildDepth_;
        throw;
    }
    --buildDepth_;
    // A first build only records the build order; a rebuild notifies only when build reports a
    // changed value.
    if (first)
        builtOrder_.push_back(&node);
    else if (changedValue)
        changed(node);
    if (buildDepth_ == 0)
        flush();
}

void ProviderContainer::teardown(detail::NodeBase& node) {
    // Both lists are taken out before running, so an action that registers a new disposal adds it
    // to a fresh list, not the one being walked.
    auto disposals = std::exchange(node.disposals, {});
    auto subscriptions = std::exchange(node.subscriptions, {});
    for (auto& subscription : subscriptions)
        subscription.cancel();
    for (auto& action : disposals)
        action();
}

void ProviderContainer::detach(detail::NodeBase& node) {
    // Unhooks this node from every dependency; its next build records the dependencies afresh.
    for (detail::NodeBase* dependency : std::exchange(node.dependencies, {})) {
        std::erase_if(dependency->watchers,
                      [&node](const detail::Watcher& w) { return w.dependant == &node; });
    }
}

void ProviderContainer::changed(detail::NodeBase& node) {
    if (ending_)
        return;
    // Dependants are only marked dirty here; they rebuild in flush or at their next read.
    for (const detail::Watcher& watcher : node.watchers) {
        if (watcher.changed())
            markDirty(*watcher.dependant);
    }
    std::erase_if(node.listeners, [](const auto& listener) { return !listener->active; });
    // A listener already queued is not queued again, so several changes before a flush fire it
    // once.
    for (const auto& listener : node.listeners) {
        if (!listener->pending) {
            listener->pending = true;
            pending_.push_back(listener);
        }
    }
    if (buildDepth_ == 0)
        flush();
}

void ProviderContainer::markDirty(detail::NodeBase& node) {
    if (!node.dirty) {
        node.dirty = true;
        dirty_.push_back(&node);
    }
}

ProviderSubscription ProviderContainer::attach(detail::NodeBase& node,
                                               std::shared_ptr<detail::Listener> listener) {
    // The subscription holds only a weak pointer, so cancelling it after the listener is gone does
    // nothing.
    std::weak_ptr<detail::Listener> weak = listener;
    std::erase_if(node.listeners, [](const auto& l) { return !l->active; });
    node.listeners.push_back(std::move(listener));
    return ProviderSubscription([weak] {
        if (auto l = weak.lock())
            l->active = false;
    });
}

void ProviderContainer::flush() {
    // A nested call returns at once; the running loop picks up any work it added. The Reset guard
    // clears flushing_ even when a rebuild or a listener throws.
    if (flushing_ || buildDepth_ > 0 || ending_)
        return;
    flushing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{flushing_};
    // Rebuilds before callbacks, so that listeners see settled values; a dirty node that a
    // rebuild pulled in earlier is no longer dirty and is skipped.
    for (;;) {
        if (!dirty_.empty()) {
            detail::NodeBase* node = dirty_.front();
            dirty_.pop_front();
            if (node->dirty)
                rebuild(*node);
        } else if (!pending_.empty()) {
            auto listener = std::move(pending_.front());
            pending_.pop_front();
            // A listener cancelled while queued is skipped. pending is cleared before fire, so a
            // change made during the callback queues it again.
            if (listener->active && listener->pending) {
                listener->pending = false;
                listener->fire();
            }
        } else {
            break;
        }
    }
}

} // namespace tallowick
