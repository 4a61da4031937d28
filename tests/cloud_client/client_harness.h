#pragma once
// What the cloud client tests share: a tallowick-cloud process of their own on
// a free loopback port, a client on a temporary home, and running tasks and the
// event loop until a condition holds.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "cloud/cloud_client.h"

namespace tallowick::test {

// The service, with its database in a folder that outlives restarts.
class ServiceProcess {
  public:
    ServiceProcess();
    ~ServiceProcess();
    // Starts on a new port, or on the port it had before when `samePort`.
    void start(bool samePort = false);
    void stop();
    void kill();
    bool running() const { return process_ && process_->state() == QProcess::Running; }
    quint16 port() const { return port_; }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(port_); }
    // A port on which nothing listens (the service is down).
    static quint16 unusedPort();

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};

// Runs the event loop until `done` holds; false when `limit` passed first.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Lets the event loop run for a short while (queued calls and socket traffic).
void spin(std::chrono::milliseconds span = std::chrono::milliseconds(50));

namespace detail {
template <typename T> struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
    bool done = false;
};
template <typename T> QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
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
}
} // namespace detail

// Runs the task to its end on the event loop; gives its value or rethrows.
template <typename T> T run(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto settling = detail::settle(std::move(task), outcome);
    if (!waitFor([&] { return outcome->done; }, limit)) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

// A client on a home folder (data and config under it), pointed at `url`.
std::unique_ptr<plugins::cloudclient::CloudClient>
makeClient(const QString& home, const QString& url,
           std::chrono::milliseconds readWait = std::chrono::milliseconds(2000));

} // namespace tallowick::test
