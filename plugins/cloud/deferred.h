#pragma once
// A result that arrives later, awaited by one coroutine. Whoever settles it does
// so from the event loop's thread; the waiting coroutine is resumed by a queued
// call, never from inside the call that settles it.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QCoreApplication>
#include <QMetaObject>

namespace tallowick::plugins::cloudclient {

template <typename T> class Deferred {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        std::function<void()> callback;
        bool settled = false;
    };

  public:
    Deferred() : state_(std::make_shared<State>()) {}

    bool settled() const { return state_->settled; }
    // After settling: the error, or none.
    std::exception_ptr error() const { return state_->error; }
    // After settling without error.
    const Stored& value() const { return *state_->value; }

    // Runs from the event loop once settled (in place of a waiting coroutine).
    void then(std::function<void()> callback) {
        if (state_->settled) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(callback),
                                      Qt::QueuedConnection);
        } else {
            state_->callback = std::move(callback);
        }
    }

    // For an owner that ends, so that no later turn of the loop comes for it: resumes the
    // waiting coroutine of a settled result at once.
    void resumeNow() {
        if (state_->settled) {
            resume(state_);
        }
    }
    // For an owner that ends without settling it: drops the callback, which may hold this
    // result itself and would otherwise keep both for good.
    void dropCallback() { state_->callback = nullptr; }

    template <typename... A> void resolve(A&&... value) {
        if (state_->settled) {
            return;
        }
        state_->value.emplace(std::forward<A>(value)...);
        finish();
    }
    void reject(std::exception_ptr error) {
        if (state_->settled) {
            return;
        }
        state_->error = std::move(error);
        finish();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        // Always suspends, so that even a settled result resumes from the event loop.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            state->waiter = handle;
            if (state->settled) {
                resumeLater(state);
            }
        }
        T await_resume() {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return std::move(*state->value);
            }
        }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

  private:
    void finish() {
        state_->settled = true;
        if (state_->waiter) {
            resumeLater(state_);
        }
        if (auto callback = std::exchange(state_->callback, nullptr)) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(callback),
                                      Qt::QueuedConnection);
        }
    }
    // Whichever comes first, the queued call or resumeNow, resumes; the other finds no waiter.
    static void resume(const std::shared_ptr<State>& state) {
        if (auto handle = std::exchange(state->waiter, nullptr)) {
            handle.resume();
        }
    }
    static void resumeLater(std::shared_ptr<State> state) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state = std::move(state)] { resume(state); },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> state_;
};

} // namespace tallowick::plugins::cloudclient
