/*
 * Drives many WebSocket writers on one account from a pool of threads, each with its own event
 * loop, then turns the raw timestamps into latency percentiles. runLoad moves every thread through
 * one shared phase value. The phases are Connecting until every socket's listen is acknowledged,
 * Writing for the set number of seconds, Stopping, Draining until every write is acknowledged and
 * every listener has heard its target's last value, and Done. Socket i writes document s<i> and
 * listens to s<(i+1) mod sockets>, so each document has one listener. During the run threads only
 * store times in their Writers and ThreadLog; receipts are matched to writes after every thread
 * has been joined.
 */
#include "load_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include "protocol/error_codes.h"
#include "protocol/frames.h"

namespace cloudtest {

using namespace tallowick::cloud;

namespace {

// Monotonic clock, used for every latency figure except afterCommit.
std::int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The service stamps commit times from the wall clock.
std::int64_t wallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Kept in an atomic int that the main thread only moves forward. The tick handler relies on this
// order when it compares with >= Stopping.
enum Phase { Connecting, Writing, Stopping, Draining, Done };

// Each writer's fields are touched only by the thread that owns its socket while the
// run lasts; sent is read by the thread of the listener of its document once
// writing has stopped.
struct Writer {
    std::unique_ptr<QWebSocket> socket;
    // Sized to capacity before any thread starts. The tick stops sending once seq reaches the
    // size, so the vector is never reallocated during the run.
    std::vector<std::int64_t> sentAt; // steady µs, by seq; never grows past its capacity
    // A zero entry means no acknowledgement arrived for that seq.
    std::vector<std::int64_t> ackAt;  // steady µs, by seq
    // Atomic because the draining check of another thread and the tally after the run read it. The
    // store comes after the matching sentAt entry is written.
    std::atomic<std::int64_t> sent{0};
    std::int64_t acked = 0;
    // Zero means not yet scheduled; the first Writing tick sets it.
    std::int64_t nextDue = 0;
    // Highest seq heard so far; -1 before any snapshot.
    std::int64_t heardUpTo = -1; // of the next socket's document, by this socket's listener
    // Set once, when the listen request (id 3) is acknowledged.
    bool ready = false;
};

// A listener result: it shows the writes from..to of source.
struct Receipt {
    // Index of the writer whose document was heard.
    int source;
    // from..to is inclusive. A snapshot showing seq 7 when 4 was the last heard covers 5..7, since
    // values in between may never be shown on their own.
    std::int64_t from;
    std::int64_t to;
    std::int64_t at;          // steady µs
    // Taken on the wall clock, because update_time is stamped by the service.
    std::int64_t afterCommit; // µs from the stamped commit time to receipt
};

struct ThreadLog {
    std::vector<Receipt> receipts;
    std::vector<std::int64_t> sendLate; // µs
};

// Sorts v in place and takes index floor(n × p), capped at the last element, e.g. n = 200 and p =
// 0.99 give index 198. Empty input gives 0.
double percentile(std::vector<double>& v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

} // namespace

LoadResult runLoad(const QUrl& url, const std::string& token, const std::string& uid,
                   const LoadOptions& options) {
    const int sockets = options.sockets;
    // Clamped to the range 1..sockets, so every thread owns at least one socket.
    const int threads = std::max(1, std::min(options.threads, sockets));
    // Microseconds between one socket's writes, e.g. 20 per second gives 50000. perSecond must be
    // positive.
    const std::int64_t interval = 1000000 / options.perSecond;
    // Slots per socket for the rate over the run plus two spare seconds and 8 more, e.g. 20 × (30
    // + 2) + 8 = 648.
    const std::size_t capacity = static_cast<std::size_t>(options.perSecond) * (options.seconds + 2) + 8;
    std::vector<Writer> writers(static_cast<std::size_t>(sockets));
    for (auto& w : writers) {
        w.sentAt.assign(capacity, 0);
        w.ackAt.assign(capacity, 0);
    }
    std::vector<ThreadLog> logs(static_cast<std::size_t>(threads));
    std::atomic<int> phase{Connecting};
    // Sockets listening, threads that have seen Stopping, and threads fully drained.
    std::atomic<int> ready{0}, stopped{0}, drained{0};
    std::atomic<std::int64_t> start{0}, errors{0};
    const auto docOf = [&](int i) { return "users/" + uid + "/load/s" + std::to_string(i); };

    const auto drive = [&](int t) {
        QEventLoop loop;
        ThreadLog& log = logs[static_cast<std::size_t>(t)];
        // Room for capacity entries for each socket this thread owns, which is at most sockets /
        // threads + 1. Each socket sends at most capacity writes, and every receipt advances
        // heardUpTo by at least one.
        log.receipts.reserve(capacity * static_cast<std::size_t>(sockets / threads + 1));
        log.sendLate.reserve(capacity * static_cast<std::size_t>(sockets / threads + 1));
        std::vector<int> mine;
        // Round-robin ownership, e.g. with 200 sockets on 4 threads, thread 1 owns sockets 1, 5, 9
        // and so on.
        for (int i = t; i < sockets; i += threads) {
            mine.push_back(i);
        }
        for (const int i : mine) {
            Writer& w = writers[static_cast<std::size_t>(i)];
            w.socket = std::make_unique<QWebSocket>();
            const int target = (i + 1) % sockets;
            // On connect, sends hello (1), resume (2) and a listen on the target's document (3).
            // The result for 3 marks the socket ready.
            QObject::connect(w.socket.get(), &QWebSocket::connected, [&, me = &w, target] {
                me->socket->sendTextMessage(
                    QString::fromStdString(encodeRequest(1, ops::hello, Json{{"protocol", 1}})));
                me->socket->sendTextMessage(
                    QString::fromStdString(encodeRequest(2, ops::resume, Json{{"token", token}})));
                me->socket->sendTextMessage(QString::fromStdString(
                    encodeRequest(3, ops::listen, Json{{"target", "document"}, {"path", docOf(target)}})));
            });
            QObject::connect(w.socket.get(), &QWebSocket::textMessageReceived,
                             [&, me = &w, out = &log, target](const QString& text) {
                                 // Both clocks are read before decoding, so the time spent parsing
                                 // is not counted as delay.
                                 const std::int64_t at = steadyMicros();
                                 const std::int64_t wall = wallMicros();
                                 ServerMessage m;
                                 try {
                                     m = decodeServerMessage(text.toStdString());
                                 } catch (const CloudError&) {
                                     // Frames that cannot be decoded and error messages are only
                                     // counted; the caller checks the count.
                                     ++errors;
                                     return;
                                 }
                                 if (m.kind == ServerMessage::Kind::Error) {
                                     ++errors;
                                     return;
                                 }
                                 if (m.kind == ServerMessage::Kind::Result) {
                                     if (*m.id == 3 && !me->ready) {
                                         me->ready = true;
                                         ++ready;
                                     } else if (*m.id >= 100) {
                                         const auto seq = static_cast<std::size_t>(*m.id - 100);
                                         if (seq < me->ackAt.size()) {
                                             me->ackAt[seq] = at;
                                         }
                                         ++me->acked;
                                     }
                                     return;
                                 }
                                 // Only snapshot events that carry a document matter; every other
                                 // event is dropped.
                                 if (m.event != "snapshot" || m.body["document"].is_null()) {
                                     return;
                                 }
                                 const auto& document = m.body["document"];
                                 const std::int64_t seq = document["data"]["seq"]["int"].get<std::int64_t>();
                                 // Snapshots can skip values or repeat one. Only an advance is
                                 // recorded, as a receipt spanning everything since the last heard
                                 // seq.
                                 if (seq > me->heardUpTo) {
                                     out->receipts.push_back(
                                         Receipt{target, me->heardUpTo + 1, seq, at,
                                                 wall - document["update_time"].get<std::int64_t>()});
                                     me->heardUpTo = seq;
                                 }
                             });
            w.socket->open(url);
        }
        // One fine timer per thread sends whatever is due and follows the phases: a
        // timer per socket would wake the loop thousands of times a second.
        bool stoppedHere = false, drainedHere = false;
        QTimer tick;
        // A precise 1 ms timer keeps the wait between a due time and its send to about a
        // millisecond.
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const int now = phase.load();
            if (now == Writing) {
                const std::int64_t begin = start.load();
                for (const int i : mine) {
                    Writer& w = writers[static_cast<std::size_t>(i)];
                    if (w.nextDue == 0) {
                        // Each socket at its own phase of the interval.
                        w.nextDue = begin + interval * i / sockets;
                    }
                    const std::int64_t at = steadyMicros();
                    const std::int64_t seq = w.sent.load(std::memory_order_relaxed);
                    // A socket sends at most one write per tick. A socket that falls behind
                    // catches up on later ticks, and a full array ends its writing.
                    if (at < w.nextDue || static_cast<std::size_t>(seq) >= w.sentAt.size()) {
                        continue;
                    }
                    log.sendLate.push_back(at - w.nextDue);
                    // The due time advances by a fixed interval from the schedule, not from now,
                    // so lateness does not pile up into the rate.
                    w.nextDue += interval;
                    w.sentAt[static_cast<std::size_t>(seq)] = at;
                    w.sent.store(seq + 1);
                    w.socket->sendTextMessage(QString::fromStdString(encodeRequest(
                        100 + seq, ops::set, Json{{"path", docOf(i)}, {"data", {{"seq", {{"int", seq}}}}}})));
                }
            } else if (now >= Stopping && !stoppedHere) {
                stoppedHere = true;
                ++stopped;
            }
            if (now == Draining && !drainedHere) {
                drainedHere = std::all_of(mine.begin(), mine.end(), [&](int i) {
                    const Writer& w = writers[static_cast<std::size_t>(i)];
                    const Writer& target = writers[static_cast<std::size_t>((i + 1) % sockets)];
                    // Drained when every write of this socket is acknowledged and its listener has
                    // heard the target's last seq (sent − 1). The target may belong to another
                    // thread, which is why sent is atomic.
                    return w.acked == w.sent.load() && w.heardUpTo == target.sent.load() - 1;
                });
                if (drainedHere) {
                    ++drained;
                }
            }
            if (now == Done) {
                loop.quit();
            }
        });
        tick.start();
        loop.exec();
        for (const int i : mine) {
            auto& socket = writers[static_cast<std::size_t>(i)].socket;
            // The sockets are closed and destroyed on the thread whose event loop served them.
            socket->close();
            socket.reset();
        }
    };

    std::vector<std::unique_ptr<QThread>> pool;
    for (int t = 0; t < threads; ++t) {
        // QThread::create runs drive(t) on the new thread.
        pool.emplace_back(QThread::create(drive, t));
        pool.back()->start();
    }
    // Polls done about every 2 ms while processing the main thread's events, up to ms
    // milliseconds. Returns a final check of done.
    const auto waitFor = [](const std::function<bool()>& done, int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && !done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    LoadResult result;
    result.threads = threads;
    bool complete = false;
    // Every socket must be listening before any writes.
    if (waitFor([&] { return ready.load() == sockets; }, 30000)) {
        start.store(steadyMicros());
        phase.store(Writing);
        // A predicate that never holds simply waits out the writing time.
        waitFor([] { return false; }, options.seconds * 1000);
        phase.store(Stopping);
        result.seconds = static_cast<double>(steadyMicros() - start.load()) / 1e6;
        // Draining waits until every thread has stopped sending, or 10 s at most.
        waitFor([&] { return stopped.load() == threads; }, 10000);
        phase.store(Draining);
        // complete is set only if every thread drains within 180 s.
        complete = waitFor([&] { return drained.load() == threads; }, 180000);
    }
    // Also reached when the sockets never all became ready; the threads then quit without writing.
    phase.store(Done);
    for (auto& th : pool) {
        th->wait();
    }

    std::vector<double> latencies, acks, afterCommit, late;
    for (const auto& w : writers) {
        result.writes += w.sent.load();
        result.acknowledged += w.acked;
        // Acknowledgement latency in ms, taken only for seqs that were acknowledged.
        for (std::int64_t s = 0; s < w.sent.load(); ++s) {
            const auto i = static_cast<std::size_t>(s);
            if (w.ackAt[i] != 0) {
                acks.push_back(static_cast<double>(w.ackAt[i] - w.sentAt[i]) / 1000.0);
            }
        }
    }
    for (const auto& log : logs) {
        for (const auto& r : log.receipts) {
            const Writer& source = writers[static_cast<std::size_t>(r.source)];
            // Each seq a receipt covers gets receipt time minus its send time. Seqs beyond what
            // the source sent are skipped, and heard counts each write that is timed.
            for (std::int64_t s = r.from; s <= r.to && s < source.sent.load(); ++s) {
                latencies.push_back(static_cast<double>(r.at - source.sentAt[static_cast<std::size_t>(s)]) /
                                    1000.0);
                ++result.heard;
            }
            afterCommit.push_back(static_cast<double>(r.afterCommit) / 1000.0);
        }
        for (const auto l : log.sendLate) {
            late.push_back(static_cast<double>(l) / 1000.0);
        }
    }
    result.errors = errors.load();
    // A run with no writes is never complete.
    result.complete = complete && result.writes > 0;
    result.p50Ms = percentile(latencies, 0.5);
    result.p99Ms = percentile(latencies, 0.99);
    // percentile has already sorted latencies, so the last element is the maximum.
    result.maxMs = latencies.empty() ? 0 : latencies.back();
    result.ackP50Ms = percentile(acks, 0.5);
    result.ackP99Ms = percentile(acks, 0.99);
    result.afterCommitP50Ms = percentile(afterCommit, 0.5);
    result.afterCommitP99Ms = percentile(afterCommit, 0.99);
    result.sendLateP99Ms = percentile(late, 0.99);
    return result;
}

} // namespace cloudtest
