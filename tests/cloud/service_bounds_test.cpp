// Every bound a client can run into, one row each: what is past it is refused with
// its code or status, the connection closed where the protocol says so, and other
// clients are still served meanwhile. Deadlines are short here, set per row.

#include <functional>
#include <map>

#include "raw_peer.h"
#include "service_test_base.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

class Bounds : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgres" && engines().size() < 2) {
            GTEST_SKIP() << "PostgreSQL could not start here";
        }
    }
};

struct Context {
    InProcessService& service;
    quint16 port() const { return static_cast<quint16>(service.httpUrl().port()); }
    std::unique_ptr<RawPeer> peer(const char* from) {
        return std::make_unique<RawPeer>(QString::fromLatin1(from), port());
    }
    // A WebSocket from `from` that has said hello.
    std::unique_ptr<RawPeer> socket(const char* from) {
        auto p = peer(from);
        EXPECT_TRUE(p->upgrade());
        p->answerPings = true;
        EXPECT_EQ(p->code(ops::hello, Json{{"protocol", 1}}), "");
        return p;
    }
    int healthz(const char* from) {
        auto p = peer(from);
        p->send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        return p->status();
    }
    int mailCount() {
        service.waitForMail(0, 10000);
        return static_cast<int>(service.mails().count(QStringLiteral("--end--")));
    }
};

struct Row {
    const char* name;
    std::function<void(ServerSettings&)> adjust;
    std::function<void(Context&)> check;
};

// Runs the loop for a while, for deadlines that must not have passed yet.
void runFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
}

Json credentials(const std::string& email, const std::string& password) {
    return Json{{"email", email}, {"password", password}};
}

const std::vector<Row>& rows() {
    static const std::vector<Row> list = {
        {"request line", [](ServerSettings& s) { s.maxRequestLineBytes = 512; },
         [](Context& c) {
             auto p = c.peer("127.0.0.2");
             p->send("GET /healthz?" + QByteArray(600, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
             EXPECT_EQ(p->status(), 414);
             EXPECT_TRUE(p->waitClosed(5000));
             // A line that never ends is refused as soon as it is too long.
             auto endless = c.peer("127.0.0.2");
             endless->send("GET /" + QByteArray(600, 'a'));
             EXPECT_EQ(endless->status(), 414);
             EXPECT_TRUE(endless->waitClosed(5000));
             EXPECT_EQ(c.healthz("127.0.0.2"), 200);
         }},
        {"header", [](ServerSettings& s) { s.maxHeaderBytes = 1024; },
         [](Context& c) {
             auto p = c.peer("127.0.0.2");
             p->send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + QByteArray(2000, 'b') +
                     "\r\n\r\n");
             EXPECT_EQ(p->status(), 431);
             EXPECT_TRUE(p->waitClosed(5000));
             // One header line without its end, longer than the bound.
             auto endless = c.peer("127.0.0.2");
             endless->send("GET /healthz HTTP/1.1\r\nX-Big: " + QByteArray(4000, 'b'));
             EXPECT_EQ(endless->status(), 431);
             EXPECT_TRUE(endless->waitClosed(5000));
             // Many small headers count together.
             QByteArray many = "GET /healthz HTTP/1.1\r\n";
             for (int i = 0; i < 100; ++i) {
                 many += "X-" + QByteArray::number(i) + ": 0123456789\r\n";
             }
             auto p2 = c.peer("127.0.0.2");
             p2->send(many + "\r\n");
             EXPECT_EQ(p2->status(), 431);
             // A head within the bound that arrives in pieces is counted once.
             const QByteArray head =
                 "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + QByteArray(600, 'p') + "\r\n\r\n";
             auto slow = c.peer("127.0.0.2");
             for (qsizetype at = 0; at < head.size(); at += 250) {
                 slow->send(head.mid(at, 250));
                 runFor(30);
             }
             EXPECT_EQ(slow->status(), 200);
             EXPECT_EQ(c.healthz("127.0.0.2"), 200);
         }},
        {"body", [](ServerSettings& s) { s.maxBodyBytes = 1024; },
         [](Context& c) {
             // Refused from the head alone: the body is never read.
             auto p = c.peer("127.0.0.2");
             p->send("POST /reset HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                     "application/x-www-form-urlencoded\r\nContent-Length: 104857600\r\n\r\n");
             EXPECT_EQ(p->status(), 413);
             EXPECT_TRUE(p->waitClosed(5000));
             // A body without a length is refused too.
             auto chunked = c.peer("127.0.0.2");
             chunked->send("POST /reset HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
             EXPECT_EQ(chunked->status(), 411);
             EXPECT_TRUE(chunked->waitClosed(5000));
             // A form within the bound is served, twice on one connection.
             auto form = c.peer("127.0.0.2");
             const QByteArray body = "token=unknown&password=" + QByteArray(900, 'p');
             const QByteArray request = "POST /reset HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                        "application/x-www-form-urlencoded\r\nContent-Length: " +
                                        QByteArray::number(body.size()) + "\r\n\r\n" + body;
             form->send(request);
             EXPECT_EQ(form->status(), 200);
             form->send(request);
             EXPECT_EQ(form->status(), 200);
         }},
        {"idle HTTP", [](ServerSettings& s) { s.requestTimeoutMs = 300; },
         [](Context& c) {
             auto silent = c.peer("127.0.0.2");
             auto halfway = c.peer("127.0.0.2");
             halfway->send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
             auto served = c.peer("127.0.0.2");
             served->send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
             EXPECT_EQ(served->status(), 200);
             EXPECT_TRUE(silent->waitClosed(5000));
             EXPECT_EQ(halfway->status(5000), 408);
             EXPECT_TRUE(halfway->waitClosed(5000));
             // Kept alive after an answer, then idle: closed as well.
             EXPECT_TRUE(served->waitClosed(5000));
         }},
        {"idle WebSocket",
         [](ServerSettings& s) {
             // The HTTP deadline ends with the upgrade: the WebSocket's own ones apply.
             s.requestTimeoutMs = 300;
             s.helloTimeoutMs = 300;
             s.pingIntervalMs = 200;
             s.pongTimeoutMs = 200;
         },
         [](Context& c) {
             // Upgraded, but no hello.
             auto mute = c.peer("127.0.0.2");
             ASSERT_TRUE(mute->upgrade());
             mute->answerPings = true;
             // Says hello, then stops answering the pings.
             auto gone = c.peer("127.0.0.2");
             ASSERT_TRUE(gone->upgrade());
             EXPECT_EQ(gone->code(ops::hello, Json{{"protocol", 1}}), "");
             // Says hello and answers every ping (as QWebSocket does by itself).
             TestClient alive(c.service.wsUrl());
             EXPECT_TRUE(mute->waitClosed(5000));
             while (gone->nextText(5000)) {
             }
             EXPECT_GE(gone->pingsSeen, 1);
             EXPECT_TRUE(gone->waitClosed(5000));
             runFor(700);
             EXPECT_TRUE(alive.connected());
             EXPECT_EQ(alive.code(ops::get, Json{{"path", "users/nobody"}}), "permission-denied");
         }},
        {"connections per address",
         [](ServerSettings& s) {
             s.maxConnectionsPerAddress = 4;
             s.requestTimeoutMs = 60000;
         },
         [](Context& c) {
             std::vector<std::unique_ptr<RawPeer>> held;
             held.push_back(c.peer("127.0.0.2"));
             held.push_back(c.peer("127.0.0.2"));
             held.push_back(c.socket("127.0.0.2"));
             held.push_back(c.socket("127.0.0.2"));
             auto refused = c.peer("127.0.0.2");
             EXPECT_EQ(refused->status(), 429);
             EXPECT_TRUE(refused->waitClosed(5000));
             EXPECT_EQ(c.healthz("127.0.0.3"), 200);
             // The four held ones are still served.
             for (int i = 0; i < 2; ++i) {
                 held[i]->send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                 EXPECT_EQ(held[i]->status(), 200);
             }
             EXPECT_EQ(held[2]->code(ops::get, Json{{"path", "users/nobody"}}), "permission-denied");
             // One goes: room for one more from that address.
             held[3]->close();
             held[0]->close();
             runFor(100);
             EXPECT_EQ(c.healthz("127.0.0.2"), 200);
         }},
        {"mails per address",
         [](ServerSettings& s) {
             s.resetMailInterval = microsPerMinute;
             s.resetMailsPerAddressPerHour = 3;
             s.resetMailsPerClientPerHour = 4;
         },
         [](Context& c) {
             TestClient owner(c.service.wsUrl());
             for (const char* who :
                  {"a@example.com", "b@example.com", "c@example.com", "d@example.com", "e@example.com"}) {
                 owner.signUp(who);
             }
             auto from2 = c.socket("127.0.0.2");
             for (int i = 0; i < 20; ++i) {
                 EXPECT_EQ(from2->code(ops::resetPassword, Json{{"email", "a@example.com"}}), "");
             }
             ASSERT_TRUE(c.service.waitForMail(1));
             EXPECT_EQ(c.mailCount(), 1);
             // A minute later one more; at most three within the hour.
             for (int i = 0; i < 3; ++i) {
                 c.service.clock().advance(microsPerMinute + 1);
                 EXPECT_EQ(from2->code(ops::resetPassword, Json{{"email", "a@example.com"}}), "");
             }
             EXPECT_EQ(c.mailCount(), 3);
             // This client may ask for four in the hour, whatever the address.
             EXPECT_EQ(from2->code(ops::resetPassword, Json{{"email", "b@example.com"}}), "");
             EXPECT_EQ(from2->code(ops::resetPassword, Json{{"email", "c@example.com"}}), "");
             EXPECT_EQ(c.mailCount(), 4);
             // Another client is not held back by it.
             auto from3 = c.socket("127.0.0.3");
             EXPECT_EQ(from3->code(ops::resetPassword, Json{{"email", "d@example.com"}}), "");
             EXPECT_EQ(c.mailCount(), 5);
             c.service.clock().advance(microsPerHour);
             EXPECT_EQ(from2->code(ops::resetPassword, Json{{"email", "e@example.com"}}), "");
             EXPECT_EQ(c.mailCount(), 6);
         }},
        {"queued sign-ins per address",
         [](ServerSettings& s) {
             // Slow hashes, so that every request below arrives while the first still run.
             s.hashLimits = HashLimits::interactive();
             s.hashWorkers = 1;
             s.maxHashesPerAddress = 3;
             s.maxHashesPerSocket = 2;
         },
         [](Context& c) {
             const auto count = [](RawPeer& p, int answers) {
                 std::map<std::string, int> codes;
                 for (int i = 0; i < answers; ++i) {
                     const auto text = p.nextText(60000);
                     if (!text) {
                         ADD_FAILURE() << "no answer";
                         break;
                     }
                     const auto m = decodeServerMessage(*text);
                     ++codes[m.kind == ServerMessage::Kind::Result ? "ok" : m.code];
                 }
                 return codes;
             };
             auto first = c.socket("127.0.0.2");
             auto second = c.socket("127.0.0.2");
             QByteArray burst;
             for (int i = 0; i < 5; ++i) {
                 first->sendText(encodeRequest(
                     100 + i, ops::signIn, credentials("x" + std::to_string(i) + "@example.com", "nope")));
             }
             // Too long: refused before it could be queued.
             first->sendText(
                 encodeRequest(200, ops::signIn, credentials("long@example.com", std::string(1025, 'p'))));
             for (int i = 0; i < 2; ++i) {
                 second->sendText(encodeRequest(
                     300 + i, ops::signIn, credentials("y" + std::to_string(i) + "@example.com", "nope")));
             }
             // Another client address is served in its turn, not refused.
             auto honest = c.socket("127.0.0.3");
             EXPECT_EQ(honest->code(ops::signIn, credentials("honest@example.com", "nope"), 60000),
                       "invalid-credential");
             // How many of a burst are hashed depends on when the workers take theirs
             // (a hash being made no longer waits): the bounds hold whatever the order.
             const auto of = [](const std::map<std::string, int>& codes, const char* code) {
                 return codes.count(code) ? codes.at(code) : 0;
             };
             const auto a = count(*first, 6);
             EXPECT_EQ(of(a, "invalid-argument"), 1);
             EXPECT_GE(of(a, "too-many-requests"), 1)
                 << "a burst of five on one socket was not refused in part";
             EXPECT_EQ(of(a, "invalid-credential") + of(a, "too-many-requests"), 5);
             const auto b = count(*second, 2);
             EXPECT_EQ(of(b, "invalid-credential") + of(b, "too-many-requests"), 2);
             // Four may wait for the address and two workers hash: no more than six.
             EXPECT_LE(of(a, "invalid-credential") + of(b, "invalid-credential"), 6);
             EXPECT_GE(of(a, "too-many-requests") + of(b, "too-many-requests"), 1);
             // Once answered, the address may sign in again.
             EXPECT_EQ(first->code(ops::signIn, credentials("x@example.com", "nope"), 60000),
                       "invalid-credential");
         }},
    };
    return list;
}

TEST_P(Bounds, EachBoundRefusesWhatIsPastItAndServesTheRest) {
    for (const auto& row : rows()) {
        SCOPED_TRACE(row.name);
        InProcessService service(freshDatabase(GetParam()), row.adjust);
        Context context{service};
        row.check(context);
    }
}

CLOUD_ENGINES(Bounds);

} // namespace
} // namespace cloudtest
