// Sign-in fairness of the cloud service: one client address (127.0.0.2) floods
// sign-ins from several sockets, as fast as each socket's request rate lets it, while
// another (127.0.0.3) signs in once a second. Prints the honest sign-ins' p50 and
// p99 against one hash time (an honest sign-in alone, measured between the flood's
// phases of the same run); target p99 < 3 x one hash time. Real (INTERACTIVE)
// Argon2id limits.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include "bench_help.h"
#include "cloud_service_fixture.h"
#include "raw_peer.h"

using namespace tallowick::cloud;
using cloudtest::RawPeer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* usage =
    "Usage: bench_cloud_service_signin_fairness [--seconds N] [--flood-sockets N] [--flood-rate N]\n"
    "  --seconds N        length of the flood, one honest sign-in a second (default 30)\n"
    "  --flood-sockets N  sockets of the flooding address 127.0.0.2 (default 4)\n"
    "  --flood-rate N     sign-ins a second each flooding socket sends (default 90; the socket's\n"
    "                     request rate is 100 a second)\n"
    "  --help             this text\n"
    "The service is the built tallowick-cloud (TALLOWICK_CLOUD_BINARY names another).\n";

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double pct(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

Json credentials(const std::string& email, const std::string& password) {
    return Json{{"email", email}, {"password", password}};
}

// Any failure, whether no connection, no upgrade or a hello answered with a code, gives null; the
// flood loop then tries again with a new socket.
std::unique_ptr<RawPeer> openSocket(const char* from, quint16 port) {
    auto p = std::make_unique<RawPeer>(QString::fromLatin1(from), port);
    p->answerPings = true;
    if (!p->connected() || !p->upgrade() || !p->code(ops::hello, Json{{"protocol", 1}}).empty()) {
        return nullptr;
    }
    return p;
}

// Returns the value after a named option, or fallback when the option is absent or last. An
// unreadable value reads as 0, which main raises to 1 with std::max.
int intOption(const QStringList& args, const char* name, int fallback) {
    const auto i = args.indexOf(QLatin1String(name));
    return i > 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    tallowick::bench::answerHelp(argc, argv, usage);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = std::max(1, intOption(args, "--seconds", 30));
    const int floodSockets = std::max(1, intOption(args, "--flood-sockets", 4));
    const int floodRate = std::max(1, intOption(args, "--flood-rate", 90));

    CloudServiceFixture service;
    if (!service.start({QString(), false, {}})) {
        std::fprintf(stderr, "%s\n", service.errorString().toLocal8Bit().constData());
        return 1;
    }
    const quint16 port = service.port();
    auto honest = openSocket("127.0.0.3", port);
    if (!honest) {
        std::fprintf(stderr, "cannot open a socket from 127.0.0.3\n");
        return 1;
    }
    const std::string password = "correct horse battery";
    // Here and in the flood, an empty code means the request succeeded.
    if (!honest->code(ops::createAccount, credentials("honest@example.com", password)).empty()) {
        std::fprintf(stderr, "cannot create the honest account\n");
        return 1;
    }

    // One hash time: an honest sign-in with nothing else going on, measured between
    // the flood's phases so that it sees the same machine.
    std::vector<double> alone;
    // Times one sign-in while nothing else is sent, blocking on its answer; the median of these is
    // the hash time.
    const auto signInAlone = [&] {
        const auto start = Clock::now();
        if (!honest->code(ops::signIn, credentials("honest@example.com", password)).empty()) {
            return false;
        }
        alone.push_back(ms(Clock::now() - start));
        return true;
    };

    // The flood: unknown addresses with 1 KiB passwords, each socket paced just under
    // its request rate so that it is never closed for flooding.
    struct Flooder {
        std::unique_ptr<RawPeer> peer;
        // The sign-ins this socket may send now. It is earned at floodRate per second and capped
        // at 5, so a slow turn of the loop releases at most five at once.
        double credit = 0;
        // Also names the email of each flood sign-in, so every one is for a different unknown
        // address.
        RequestId next = 1000;
    };
    std::vector<Flooder> flood(static_cast<std::size_t>(floodSockets));
    std::map<std::string, long> floodAnswers;
    long floodSent = 0;
    long floodAnswered = 0;
    const std::string floodPassword(1024, 'f');
    std::vector<double> honestMs;
    std::map<std::string, long> honestCodes;
    // Answers are matched to this id, so an answer to an earlier honest request is not counted
    // again.
    RequestId honestId = 1 << 20;
    // Runs the flood for `length` with one honest sign-in a second, or (flooding
    // false) only takes the answers of what was sent.
    const auto run = [&](Clock::duration length, bool flooding) {
        const auto begin = Clock::now();
        auto last = begin;
        auto nextHonest = begin + std::chrono::milliseconds(500);
        bool honestWaiting = false;
        Clock::time_point honestSentAt = begin;
        // Runs while the length lasts. In the draining pass it also stops once every sent request
        // has an answer, and in both passes it goes on until a pending honest sign-in has its
        // answer.
        while ((Clock::now() - begin < length && (flooding || floodAnswered < floodSent)) || honestWaiting) {
            const auto now = Clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            // After the length no new requests go out, but the loop keeps reading answers.
            const bool sending = flooding && now - begin < length;
            for (auto& f : flood) {
                if (!f.peer || !f.peer->connected()) {
                    if (f.peer) {
                        // A closed socket's unanswered requests will never be answered, so the
                        // counts are set level to stop the draining pass from waiting for them;
                        // while sending, a new socket with no credit replaces it.
                        floodAnswered = floodSent; // what it had in flight is gone with it
                    }
                    f.peer = sending ? openSocket("127.0.0.2", port) : nullptr;
                    f.credit = 0;
                    continue;
                }
                while (auto text = f.peer->nextText(0)) {
                    const auto m = decodeServerMessage(*text);
                    // Answers are counted by outcome: ok for a result, else the error code.
                    ++floodAnswers[m.kind == ServerMessage::Kind::Result ? "ok" : m.code];
                    ++floodAnswered;
                }
                // At floodRate 90, a 20 ms turn earns 1.8 sign-ins: one is sent and 0.8 carries
                // over.
                f.credit = std::min(5.0, f.credit + dt * floodRate);
                while (sending && f.credit >= 1) {
                    f.credit -= 1;
                    f.peer->sendText(encodeRequest(
                        f.next, ops::signIn,
                        credentials("f" + std::to_string(f.next) + "@example.com", floodPassword)));
                    ++f.next;
                    ++floodSent;
                }
            }
            // One honest sign-in at most is in flight. The first goes 500 ms into the phase and
            // the rest on one-second steps; if an answer takes longer than a second, the next is
            // sent as soon as it arrives.
            if (!honestWaiting && sending && now >= nextHonest) {
                honest->sendText(
                    encodeRequest(++honestId, ops::signIn, credentials("honest@example.com", password)));
                honestWaiting = true;
                honestSentAt = now;
                nextHonest += std::chrono::seconds(1);
            }
            while (auto text = honest->nextText(0)) {
                const auto m = decodeServerMessage(*text);
                // Events, and answers to any id but the pending one, are read and ignored.
                if (m.kind != ServerMessage::Kind::Event && m.id == honestId && honestWaiting) {
                    honestMs.push_back(ms(Clock::now() - honestSentAt));
                    ++honestCodes[m.kind == ServerMessage::Kind::Result ? "ok" : m.code];
                    honestWaiting = false;
                }
            }
            if (honestWaiting && Clock::now() - honestSentAt > std::chrono::seconds(60)) {
                std::fprintf(stderr, "an honest sign-in got no answer within 60 s\n");
                return false;
            }
            // Waits up to 2 ms for socket events, which paces the loop and lets the peers receive.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 2);
        }
        return true;
    };
    // Phases of 5 s of flood, each followed by the flood's last answers and two
    // sign-ins alone.
    for (int done = 0; done < seconds; done += 5) {
        // Two lone sign-ins come before each phase. With --seconds 12 the phases last 5, 5 and 2
        // s, so with the final one there are seven samples.
        if (!signInAlone() || !signInAlone()) {
            std::fprintf(stderr, "the honest sign-in failed\n");
            return 1;
        }
        if (!run(std::chrono::seconds(std::min(5, seconds - done)), true) ||
            !run(std::chrono::seconds(30), false)) {
            return 1;
        }
    }
    if (!signInAlone()) {
        return 1;
    }
    const double hashMs = pct(alone, 0.5);
    service.stop();

    std::printf("one hash time (honest sign-in alone between the phases, p50 of %zu): %.1f ms\n",
                alone.size(), hashMs);
    std::printf("flood: %d sockets from 127.0.0.2 at %d sign-ins/s each for %d s: %ld sent; answers:",
                floodSockets, floodRate, seconds, floodSent);
    for (const auto& [code, n] : floodAnswers) {
        std::printf(" %s %ld", code.c_str(), n);
    }
    std::printf("\nhonest sign-ins from 127.0.0.3, one a second: %zu;", honestMs.size());
    for (const auto& [code, n] : honestCodes) {
        std::printf(" %s %ld", code.c_str(), n);
    }
    const double p50 = pct(honestMs, 0.5);
    const double p99 = pct(honestMs, 0.99);
    std::printf(
        "\n  p50 %.1f ms (%.2f x hash)  p99 %.1f ms (%.2f x hash)  max %.1f ms   target p99 < 3 x hash: %s\n",
        p50, p50 / hashMs, p99, p99 / hashMs, pct(honestMs, 1.0), p99 < 3 * hashMs ? "met" : "NOT met");
    // The exit status is 0 only when every honest sign-in was answered ok. An error code, or no
    // honest sign-in at all, gives 1, and the p99 target does not affect it.
    return honestCodes.size() == 1 && honestCodes.count("ok") ? 0 : 1;
}
