#include "load_driver.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWebSocket>

#include "protocol/frames.h"

namespace cloudtest {

using namespace tallowick::cloud;

namespace {

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Writer {
    std::unique_ptr<QWebSocket> socket;
    std::int64_t nextDue = 0;         // when its next write is due (µs)
    std::vector<std::int64_t> sentAt; // by seq
    std::int64_t acked = 0;
    std::int64_t heardUpTo = -1; // of this writer's document, by its listener
    bool ready = false;
};

} // namespace

LoadResult runLoad(const QUrl& url, const std::string& token, const std::string& uid, int sockets,
                   int perSecond, int seconds) {
    LoadResult result;
    std::vector<Writer> writers(static_cast<std::size_t>(sockets));
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(sockets) * perSecond * seconds);
    const auto docOf = [&](int i) { return "users/" + uid + "/load/s" + std::to_string(i); };
    bool writing = true;

    for (int i = 0; i < sockets; ++i) {
        Writer& w = writers[i];
        w.socket = std::make_unique<QWebSocket>();
        const int target = (i + 1) % sockets;
        QObject::connect(w.socket.get(), &QWebSocket::connected, [&, i, target] {
            Writer& me = writers[i];
            me.socket->sendTextMessage(
                QString::fromStdString(encodeRequest(1, ops::hello, Json{{"protocol", 1}})));
            me.socket->sendTextMessage(
                QString::fromStdString(encodeRequest(2, ops::resume, Json{{"token", token}})));
            me.socket->sendTextMessage(QString::fromStdString(
                encodeRequest(3, ops::listen, Json{{"target", "document"}, {"path", docOf(target)}})));
        });
        QObject::connect(
            w.socket.get(), &QWebSocket::textMessageReceived, [&, i, target](const QString& text) {
                Writer& me = writers[i];
                const auto m = decodeServerMessage(text.toStdString());
                if (m.kind == ServerMessage::Kind::Error) {
                    ++result.errors;
                    return;
                }
                if (m.kind == ServerMessage::Kind::Result) {
                    if (*m.id == 3) {
                        me.ready = true;
                    } else if (*m.id >= 100) {
                        ++me.acked;
                        ++result.acknowledged;
                    }
                    return;
                }
                if (m.event != "snapshot" || m.body["document"].is_null()) {
                    return;
                }
                const std::int64_t seq = m.body["document"]["data"]["seq"]["int"].get<std::int64_t>();
                Writer& source = writers[target];
                const std::int64_t now = nowMicros();
                for (std::int64_t s = source.heardUpTo + 1;
                     s <= seq && s < static_cast<std::int64_t>(source.sentAt.size()); ++s) {
                    latencies.push_back(static_cast<double>(now - source.sentAt[s]) / 1000.0);
                    ++result.heard;
                }
                source.heardUpTo = std::max(source.heardUpTo, seq);
            });
        w.socket->open(url);
    }
    // Wait for every socket to be listening, then write for the given time.
    QDeadlineTimer ready(30000);
    while (!ready.hasExpired() &&
           !std::all_of(writers.begin(), writers.end(), [](const Writer& w) { return w.ready; })) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    if (!std::all_of(writers.begin(), writers.end(), [](const Writer& w) { return w.ready; })) {
        return result; // not complete: the sockets could not all start
    }
    // Every socket starts writing only now, each at its own phase of the interval.
    // One fine timer sends whatever is due: 200 timers of their own would make the
    // loop here wake (and poll every socket) thousands of times a second.
    const std::int64_t interval = 1000000 / perSecond;
    const std::int64_t start = nowMicros();
    for (int i = 0; i < sockets; ++i) {
        writers[i].nextDue = start + interval * i / sockets;
    }
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const std::int64_t now = nowMicros();
        for (int i = 0; i < sockets; ++i) {
            Writer& me = writers[i];
            if (!writing || now < me.nextDue) {
                continue;
            }
            me.nextDue += interval;
            const auto seq = static_cast<std::int64_t>(me.sentAt.size());
            me.sentAt.push_back(nowMicros());
            ++result.writes;
            me.socket->sendTextMessage(QString::fromStdString(encodeRequest(
                100 + seq, ops::set, Json{{"path", docOf(i)}, {"data", {{"seq", {{"int", seq}}}}}})));
        }
    });
    tick.start();
    QDeadlineTimer run(seconds * 1000);
    while (!run.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    tick.stop();
    writing = false;
    const auto done = [&] {
        return std::all_of(writers.begin(), writers.end(), [](const Writer& w) {
            return w.acked == static_cast<std::int64_t>(w.sentAt.size()) &&
                   w.heardUpTo == static_cast<std::int64_t>(w.sentAt.size()) - 1;
        });
    };
    QDeadlineTimer drain(180000);
    while (!drain.hasExpired() && !done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    result.complete = done() && result.writes > 0;
    for (auto& w : writers) {
        w.socket->close();
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        result.p50Ms = latencies[latencies.size() / 2];
        result.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        result.maxMs = latencies.back();
    }
    return result;
}

} // namespace cloudtest
