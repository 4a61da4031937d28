/*
 * Delivers payload-free change events from a producer to at most one listener. The stream and its
 * subscription share one State, so either may be destroyed first. add counts events until listen
 * installs the listener and replays them. cancel clears the listener and runs the producer's hook
 * once.
 */
#include "data/change_stream.h"

#include <stdexcept>
#include <utility>

namespace tallowick {

struct ChangeStream::State {
    CancelHook onCancel;
    std::function<void()> listener;
    // Events added before listen, each replayed as one call.
    int held = 0;
    bool listened = false;
    bool cancelled = false;
};

ChangeStream::ChangeStream(CancelHook onCancel) : state_(std::make_shared<State>()) {
    state_->onCancel = std::move(onCancel);
}

ChangeStream::~ChangeStream() = default;

void ChangeStream::add() {
    if (state_->cancelled) {
        return;
    }
    if (!state_->listened) {
        ++state_->held;
        return;
    }
    // A copy: the listener may cancel (and so drop its own function) while it runs.
    auto listener = state_->listener;
    listener();
}

ChangeSubscription ChangeStream::listen(std::function<void()> onEvent) {
    if (state_->listened) {
        throw std::logic_error("change stream already listened to");
    }
    state_->listened = true;
    state_->listener = std::move(onEvent);
    ChangeSubscription subscription(state_);
    // A listener that cancels during the replay stops it, and the reset below then drops the
    // events still held.
    for (; state_->held > 0 && !state_->cancelled; --state_->held) {
        auto listener = state_->listener;
        listener();
    }
    state_->held = 0;
    return subscription;
}

ChangeSubscription::ChangeSubscription(std::shared_ptr<ChangeStream::State> state)
    : state_(std::move(state)) {}

ChangeSubscription& ChangeSubscription::operator=(ChangeSubscription&& other) noexcept {
    if (this != &other) {
        (void)cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

ChangeSubscription::~ChangeSubscription() {
    (void)cancel();
}

QCoro::Task<void> ChangeSubscription::cancel() {
    // Taking the state out makes a second cancel, or the destructor after one, return at once.
    auto state = std::move(state_);
    if (!state || state->cancelled) {
        co_return;
    }
    state->cancelled = true;
    state->listener = nullptr;
    auto hook = std::move(state->onCancel);
    if (hook) {
        co_await hook();
    }
}

} // namespace tallowick
