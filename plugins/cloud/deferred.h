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
    Deferred() : m_state(std::make_shared<State>()) {}

    bool settled() const { return m_state->settled; }
    // After settling: the error, or none.
    std::exception_ptr error() const { return m_state->error; }
    // After settling without error.
    const Stored& value() const { return *m_state->value; }

    // Runs from the event loop once settled (in place of a waiting coroutine).
    void then(std::function<void()> callback) {
        if (m_state->settled) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(callback),
                                      Qt::QueuedConnection);
        } else {
            m_state->callback = std::move(callback);
        }
    }

    template <typename... A> void resolve(A&&... value) {
        if (m_state->settled) {
            return;
        }
        m_state->value.emplace(std::forward<A>(value)...);
        finish();
    }
    void reject(std::exception_ptr error) {
        if (m_state->settled) {
            return;
        }
        m_state->error = std::move(error);
        finish();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        // Always suspends, so that even a settled result resumes from the event loop.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            if (state->settled) {
                resumeLater(handle);
            } else {
                state->waiter = handle;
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
    Awaiter operator co_await() const { return Awaiter{m_state}; }

  private:
    void finish() {
        m_state->settled = true;
        if (auto handle = std::exchange(m_state->waiter, nullptr)) {
            resumeLater(handle);
        }
        if (auto callback = std::exchange(m_state->callback, nullptr)) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(callback),
                                      Qt::QueuedConnection);
        }
    }
    static void resumeLater(std::coroutine_handle<> handle) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
};

} // namespace tallowick::plugins::cloudclient
