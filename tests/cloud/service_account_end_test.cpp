// An account that the operator deletes or disables: its sessions end on every
// server at once, and nothing written under it outlives the deletion.

#include <map>
#include <set>

#include <QProcess>
#include <QWebSocket>

#include "cloud_service_fixture.h"
#include "service_test_base.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

class AccountEnd : public ServiceTest {
  protected:
    // The race test signs up fifty accounts from one client, far past the creation limit that the
    // accounts tests show, and the service polls every 50 ms.
    std::function<void(ServerSettings&)> adjust() override {
        return [](ServerSettings& s) {
            s.accountCreationsPerHour = 1000;
            s.pollIntervalMs = 50;
            // The clock stands still, so the request rate would never refill.
            s.requestBurst = 1 << 30;
        };
    }
};

// Counts the user's document and every document below it. The range [root + "/", root + "0") holds
// exactly the paths that start with root + "/", because '0' is the byte after '/'. For uid u1,
// users/u1/expenses/e10 falls inside, while users/u10 and its children fall outside.
std::int64_t documentsUnder(Database& db, const std::string& uid) {
    const std::string root = "users/" + uid;
    return sqlInt(db.connection()
                      .query("SELECT count(*) FROM documents WHERE path = ? OR (path >= ? AND path < ?)",
                             {root, root + "/", root + "0"})
                      .at(0)
                      .at(0));
}

// The socket writes without a pause, a few requests in flight, while the operator's
// command runs in its own process; the service's clock stands still, so only the
// decision itself can end the session.
TEST_P(AccountEnd, ApprovedDeletionRacingAWritingSocketLeavesNothingAndRefusesWhatFollows) {
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        TestClient owner(service->wsUrl());
        const auto account = owner.signUp("race" + std::to_string(round) + "@example.com");
        const auto uid = account["user"]["uid"].get<std::string>();
        // A pending deletion request, which the operator's approve command acts on. The same
        // request is written again after the end, and that write must be refused.
        Json request = data({{"user_id", Value(uid)},
                             {"email", Value("race@example.com")},
                             {"name", Value("")},
                             {"status", Value("pending")}});
        request["reason"] = nullptr;
        request["created_at"] = {{"server_timestamp", true}};
        request["decided_at"] = nullptr;
        request["admin_note"] = nullptr;
        owner.ok(ops::set, Json{{"path", "deletion_requests/" + uid}, {"data", request}});

        auto socket = openResumed(service->wsUrl(), account["token"]);
        bool ended = false;
        // Ids from 10 on are tracked. The listener uses id 3, so its answer is never mixed up with
        // the writes.
        std::map<RequestId, bool> answered; // id -> succeeded
        std::set<RequestId> afterEnd;       // sent once the listener had ended
        RequestId next = 10;
        int inFlight = 0;
        bool writing = true;
        const auto send = [&](std::string_view op, const Json& args) {
            if (ended) {
                afterEnd.insert(next);
            }
            ++inFlight;
            socket->sendTextMessage(QString::fromStdString(encodeRequest(next++, op, args)));
        };
        const auto write = [&] {
            // The document name and field n repeat the request id, because the arguments are built
            // before send takes next++.
            send(ops::set, Json{{"path", "users/" + uid + "/expenses/e" + std::to_string(next)},
                                {"data", data({{"n", Value(next)}})}});
        };
        // Each answer to a tracked request frees a slot and, while writing is on, sends a new
        // write, so four requests stay in flight. A listen_error event marks the end of the
        // session, and from then on send records every new id as sent after the end.
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
            const Json m = Json::parse(text.toStdString());
            if (m.contains("event")) {
                if (m["event"] == "listen_error") {
                    EXPECT_EQ(m["error"]["code"], "permission-denied");
                    ended = true;
                }
                return;
            }
            const auto id = m["id"].get<RequestId>();
            if (id < 10) {
                EXPECT_TRUE(m.contains("result")) << text.toStdString();
                return;
            }
            answered[id] = m.contains("result");
            --inFlight;
            if (writing) {
                write();
            }
        });
        socket->sendTextMessage(QString::fromStdString(encodeRequest(
            3, ops::listen, Json{{"target", "query"}, {"path", "users/" + uid + "/expenses"}})));
        for (int i = 0; i < 4; ++i) {
            write();
        }
        // Waiting for round % 7 answers, from 0 to 6, makes the approval land at a different point
        // of the write stream in each round.
        ASSERT_TRUE(spinUntil(5000, [&] { return answered.size() >= static_cast<std::size_t>(round % 7); }));

        QProcess admin;
        // The command runs in a separate process against the same database, so the running service
        // learns of the decision only through that database.
        admin.start(CloudServiceFixture::binary(),
                    {QStringLiteral("admin"), QStringLiteral("decide"), QString::fromStdString(uid),
                     QStringLiteral("approve"), QStringLiteral("--database"), service->databaseUrl()});
        ASSERT_TRUE(spinUntil(30000, [&] { return admin.state() == QProcess::NotRunning; }));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();

        ASSERT_TRUE(spinUntil(10000, [&] { return ended; }))
            << "round " << round << ": the listener did not end after the deletion";
        // A few more rounds of writes after the end, then reads and a listener.
        const RequestId firstAfter = next;
        // Writes keep flowing after the end until eight more ids have gone out, and each of them
        // must be refused.
        ASSERT_TRUE(spinUntil(10000, [&] { return next >= firstAfter + 8; }));
        writing = false;
        send(ops::get, Json{{"path", "users/" + uid}});
        send(ops::query, Json{{"path", "users/" + uid + "/expenses"}});
        send(ops::listen, Json{{"target", "document"}, {"path", "users/" + uid}});
        send(ops::set, Json{{"path", "deletion_requests/" + uid}, {"data", request}});
        // The failure message lists every tracked id that got no answer and marks those sent after
        // the end.
        ASSERT_TRUE(spinUntil(10000, [&] { return inFlight == 0; })) << "round " << round << [&] {
            std::string missing;
            for (RequestId id = 10; id < next; ++id) {
                if (!answered.count(id)) {
                    missing += " " + std::to_string(id) + (afterEnd.count(id) ? "(after)" : "");
                }
            }
            return ": no answer to" + missing;
        }();
        // Every request sent after the end, whether a write, read, query, listen or the deletion
        // request itself, must be answered with an error.
        for (const auto id : afterEnd) {
            EXPECT_FALSE(answered.at(id)) << "round " << round << ": request " << id << " was served";
        }
        EXPECT_EQ(documentsUnder(service->database(), uid), 0) << "round " << round;
        // Stops at the first failing round so its failures are not repeated in every later round.
        if (HasFailure()) {
            return;
        }
    }
}

CLOUD_ENGINES(AccountEnd);

} // namespace
} // namespace cloudtest
