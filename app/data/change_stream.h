#pragma once
// A stream of change events without payload, with one subscriber at most.
// The producer adds events; the subscriber listens and later cancels.

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace tallowick {

class ChangeSubscription;

class ChangeStream {
  public:
    // Runs once, when the subscriber cancels; the producer stops its sources there.
    using CancelHook = std::function<QCoro::Task<void>()>;

    explicit ChangeStream(CancelHook onCancel = {});
    ChangeStream(const ChangeStream&) = delete;
    ChangeStream& operator=(const ChangeStream&) = delete;
    ~ChangeStream();

    // One event. Events added before anyone listens are held and handed over by listen.
    void add();

    // Held events reach onEvent before listen returns. A second listen throws std::logic_error.
    [[nodiscard]] ChangeSubscription listen(std::function<void()> onEvent);

  private:
    friend class ChangeSubscription;
    struct State;
    std::shared_ptr<State> state_;
};

class ChangeSubscription {
  public:
    ChangeSubscription() = default;
    ChangeSubscription(ChangeSubscription&& other) noexcept = default;
    ChangeSubscription& operator=(ChangeSubscription&& other) noexcept;
    ChangeSubscription(const ChangeSubscription&) = delete;
    ChangeSubscription& operator=(const ChangeSubscription&) = delete;
    // Cancels, so that no event reaches a listener that is gone.
    ~ChangeSubscription();

    // No event is delivered after this call; the task completes when the producer's
    // cancel hook has. Cancelling twice, or a subscription to nothing, does nothing.
    QCoro::Task<void> cancel();

  private:
    friend class ChangeStream;
    explicit ChangeSubscription(std::shared_ptr<ChangeStream::State> state);
    std::shared_ptr<ChangeStream::State> state_;
};

} // namespace tallowick
