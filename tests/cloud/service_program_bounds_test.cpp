// The built program under floods from one client address: its descriptor limit,
// and its memory while requests far past their bounds arrive.

#include <map>

#include <sys/resource.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "cloud_service_fixture.h"
#include "raw_peer.h"
#include "service_test_base.h"

namespace cloudtest {
namespace {

// The program on a free loopback port, with these environment variables and a soft
// descriptor limit of `softFiles` (0: as this process has it).
class Program {
  public:
    // The variables are laid over a copy of this process's environment, so a name given here
    // replaces the inherited value. The modifier runs in the child between fork and exec, so only
    // the program gets the lower soft limit. The value is clamped to the hard limit because
    // setrlimit refuses a soft limit above it.
    explicit Program(const std::map<QString, QString>& variables = {}, rlim_t softFiles = 0) {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables) {
            env.insert(name, value);
        }
        process_.setProcessEnvironment(env);
        if (softFiles > 0) {
            process_.setChildProcessModifier([softFiles] {
                rlimit limit{};
                if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
                    limit.rlim_cur = std::min(softFiles, limit.rlim_max);
                    ::setrlimit(RLIMIT_NOFILE, &limit);
                }
            });
        }
        // Port 0 lets the system choose a free port. The program prints the port it bound, and the
        // loop below reads it from there.
        process_.start(CloudServiceFixture::binary(),
                       QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                   QStringLiteral("--data-dir"), dir_.path(), QStringLiteral("--hash-limits"),
                                   QStringLiteral("minimum")});
        QDeadlineTimer deadline(15000);
        const QRegularExpression listening(QStringLiteral("listening on [^ ]*:(\\d+)"));
        QByteArray out;
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning && port == 0) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
            if (const auto m = listening.match(QString::fromUtf8(out)); m.hasMatch()) {
                port = static_cast<quint16>(m.captured(1).toUInt());
            }
        }
    }
    // Asks the program to stop and kills it if it has not exited within 10 seconds, so no process
    // outlives the test.
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    qint64 pid() const { return process_.processId(); }
    // A line of /proc/PID/<file> that starts with `key`.
    QString procLine(const char* file, const char* key) const {
        // Returns an empty string when the file cannot be opened, for example once the process is
        // gone, or when no line starts with key.
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid()).arg(QLatin1String(file)));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        for (const auto& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String(key))) {
                return line;
            }
        }
        return {};
    }
    qint64 residentKiB() const {
        // A line such as "VmRSS:   51234 kB" splits into the key, the number and the unit, so
        // element 1 gives 51234. A missing line yields 0, because the element is then empty.
        return procLine("status", "VmRSS:").split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1).toLongLong();
    }
    // Stays 0 until the program reports its port.
    quint16 port = 0;

  private:
    // Declared before process_, so it is destroyed after the destructor has stopped the program
    // that writes into it.
    QTemporaryDir dir_;
    QProcess process_;
};

int healthz(const char* from, quint16 port) {
    RawPeer p(QString::fromLatin1(from), port);
    // Each call opens a fresh connection from the given source address, so tests can choose the
    // client address the program sees.
    p.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return p.status();
}

TEST(CloudProgramBounds, RaisesItsDescriptorLimitAndServesNewClientsBesideAFloodOfIdleOnes) {
    rlimit mine{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &mine), 0);
    // The program can raise its own soft limit only as far as the hard one, which it inherits from
    // this process. Below 1024 there may be no room for the 400 connections.
    if (mine.rlim_max != RLIM_INFINITY && mine.rlim_max < 1024) {
        GTEST_SKIP() << "the hard descriptor limit here is " << mine.rlim_max;
    }
    // This process holds the flood's other ends.
    if (mine.rlim_cur < 1024) {
        rlimit raised = mine;
        // Only the soft limit is raised, to 4096 or to the hard limit if that is lower.
        raised.rlim_cur = std::min<rlim_t>(4096, mine.rlim_max);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    // The per-address allowance is set above the 400 connections opened below, so that allowance
    // does not turn them away. The starting soft limit of 256 is below them.
    Program program({{QStringLiteral("TALLOWICK_CLOUD_MAX_CONNECTIONS_PER_ADDRESS"), QStringLiteral("1000")}},
                    256);
    ASSERT_NE(program.port, 0);
    // The row reads like "Max open files  4096  4096  files". Once the label is cut, element 0 is
    // the soft limit and element 1 the hard one. Equal values show that the program raised its
    // soft limit to the hard one.
    const auto limits = program.procLine("limits", "Max open files")
                            .mid(QStringLiteral("Max open files").size())
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(limits.size(), 2);
    EXPECT_EQ(limits[0], limits[1]) << "soft " << limits[0].toStdString() << ", hard "
                                    << limits[1].toStdString();

    // More idle connections than the soft limit it was started with.
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (int i = 0; i < 400; ++i) {
        // The loop stops at the first connection that fails, so the size check below tells how
        // many got through.
        auto p = std::make_unique<RawPeer>(QStringLiteral("127.0.0.2"), program.port, 3000);
        if (!p->connected()) {
            break;
        }
        flood.push_back(std::move(p));
    }
    EXPECT_EQ(flood.size(), 400U);
    // A client from another address is still served while all 400 idle connections stay open.
    EXPECT_EQ(healthz("127.0.0.3", program.port), 200);
}

TEST(CloudProgramBounds, RequestsFarPastTheirBoundsLeaveItsMemoryFlat) {
    Program program;
    ASSERT_NE(program.port, 0);
    // One request is served first, so memory touched by serving at all is already in the baseline.
    ASSERT_EQ(healthz("127.0.0.2", program.port), 200);
    const qint64 before = program.residentKiB();
    ASSERT_GT(before, 0);

    // Four bodies of "100 MB" and four endless header lines at once, each sent on
    // in 1 MiB pieces until the service closes or 16 MiB are out.
    constexpr int senders = 8;
    constexpr qint64 piece = 1 << 20;
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<qint64> sent(senders, 0);
    std::vector<int> statuses(senders, 0);
    for (int i = 0; i < senders; ++i) {
        peers.push_back(std::make_unique<RawPeer>(QStringLiteral("127.0.0.3"), program.port));
        // Even senders declare a 100 MiB form body. Odd ones leave a header line open, so the
        // filler below only lengthens that one line.
        peers.back()->send(i % 2 == 0 ? QByteArray("POST /reset HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                                   "application/x-www-form-urlencoded\r\nContent-Length: "
                                                   "104857600\r\n\r\n")
                                      : QByteArray("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: "));
    }
    const QByteArray filler(piece, 'x');
    QDeadlineTimer deadline(60000);
    bool sending = true;
    // Senders are served round-robin. The loop ends once each one is closed or has sent 16 MiB, or
    // after 60 seconds. A piece is queued only while less than one piece waits unsent, so this
    // process buffers at most about two pieces per socket. processEvents lets the sockets write,
    // and notice a close, between rounds.
    while (sending && !deadline.hasExpired()) {
        sending = false;
        for (int i = 0; i < senders; ++i) {
            auto& p = *peers[i];
            if (!p.connected() || sent[i] >= 16 * piece) {
                continue;
            }
            sending = true;
            if (p.bytesToWrite() < piece) {
                p.send(filler);
                sent[i] += piece;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    for (auto& p : peers) {
        // The service is expected to close every connection rather than read on.
        EXPECT_TRUE(p->waitClosed(10000));
    }
    EXPECT_EQ(healthz("127.0.0.2", program.port), 200);
    const qint64 after = program.residentKiB();
    // Growth must stay under 16 MiB, the most a single sender can push, although up to 128 MiB
    // were sent in all.
    EXPECT_LT(after - before, 16 * 1024) << "resident " << before << " KiB before, " << after << " KiB after";
}

} // namespace
} // namespace cloudtest
