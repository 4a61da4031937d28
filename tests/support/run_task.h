#pragma once
// Runs a QCoro task to completion for a test: at once when it is already done,
// otherwise on a local event loop. Gives the task's value or rethrows its error.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace tallowick::test {

// Event loops and timers need an application object. Linking this helper creates a
// QCoreApplication before the first test runs (tasks start at their call, often
// before runTask); a test program with its own main that makes a QGuiApplication
// first keeps that one.
void ensureCoreApplication();

namespace detail {

template <typename T> struct TaskOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template <typename T> QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    outcome->loop.quit();
}

} // namespace detail

// `limit` only turns a task that never finishes into a failure instead of a hang;
// it is wide, since a busy machine can take seconds over a long import.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    ensureCoreApplication();
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto settling = detail::settle(std::move(task), outcome);
    if (!outcome->done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &outcome->loop, &QEventLoop::quit);
        guard.start(limit);
        outcome->loop.exec();
        if (!outcome->done) {
            throw std::runtime_error("the task did not finish in time");
        }
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

} // namespace tallowick::test
