/*
 * Checks the service's access rules: who may read, write, list or listen on which paths, and how
 * support messages and deletion requests are validated. Each TEST_P here runs once for every
 * parameter supplied by CLOUD_ENGINES(Rules) at the end, using clients and the service from
 * ServiceTest. CaseTable signs up two accounts and keeps one socket signed out. It then runs every
 * row of a table of paths and operations as each of the three, through attempt, which turns an
 * operation name into a request. The other two tests probe field limits, a rate limit driven by
 * the service's clock, and which changes to a deletion request are accepted.
 */
#include "service_test_base.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

class Rules : public ServiceTest {};

// The three identities that each case is tried as.
enum class Who { A, B, SignedOut };

Json supportMessage(const std::string& userId) {
    return data({{"message", Value("It crashed")},
                 {"email", Value("a@example.com")},
                 {"user_id", Value(userId)},
                 {"reason", Value("bugreport")},
                 {"platform", Value("macOS")},
                 {"app_version", Value("1.0.0")},
                 {"created_at", Value("2026-03-01T14:05:09.123")},
                 {"status", Value("new")}});
}

// A new request as its owner writes it, with created_at left to the server and the decision fields
// null.
Json deletionRequest(const std::string& uid) {
    Json d = data({{"user_id", Value(uid)},
                   {"email", Value("a@example.com")},
                   {"name", Value("")},
                   {"reason", Value()},
                   {"status", Value("pending")}});
    d["created_at"] = {{"server_timestamp", true}};
    d["decided_at"] = nullptr;
    d["admin_note"] = nullptr;
    return d;
}

// Runs one operation on a path as the given socket; "" when allowed.
std::string attempt(TestClient& c, const std::string& op, const std::string& path, const Json& body) {
    if (op == "get") {
        return c.code(ops::get, Json{{"path", path}});
    }
    if (op == "query") {
        return c.code(ops::query, Json{{"path", path}});
    }
    if (op == "listen") {
        // A path with an odd number of slashes names a document. users/u1 has one and gets a
        // document listener; users/u1/expenses has two and gets a query listener.
        const bool document = std::count(path.begin(), path.end(), '/') % 2 == 1;
        return c.code(ops::listen, Json{{"target", document ? "document" : "query"}, {"path", path}});
    }
    if (op == "set" || op == "update") {
        return c.code(op == "set" ? ops::set : ops::update, Json{{"path", path}, {"data", body}});
    }
    if (op == "add") {
        return c.code(ops::add, Json{{"path", path}, {"data", body}});
    }
    // Any other op name, including "delete" from the table, becomes a remove.
    return c.code(ops::remove, Json{{"path", path}});
}

TEST_P(Rules, CaseTable) {
    auto a = client();
    auto b = client();
    auto out = client();
    const auto uidA = a->signUp("a@example.com")["user"]["uid"].get<std::string>();
    b->signUp("b@example.com");
    const Json plain = data({{"x", Value(1)}});
    // Documents the update cases can find.
    a->ok(ops::set, Json{{"path", "users/" + uidA}, {"data", plain}});
    a->ok(ops::set, Json{{"path", "users/" + uidA + "/expenses/e1"}, {"data", plain}});
    a->ok(ops::set, Json{{"path", "deletion_requests/" + uidA}, {"data", deletionRequest(uidA)}});

    struct Case {
        std::string path;
        std::string op;
        bool a, b, out; // allowed for A, B, signed-out
    };
    const std::string uA = "users/" + uidA;
    const std::string dA = "deletion_requests/" + uidA;
    // This is the one update the owner may make to a deletion request: withdrawing it, with the
    // decision time left to the server.
    const Json withdraw = [] {
        Json d = data({{"status", Value("withdrawn")}});
        d["decided_at"] = {{"server_timestamp", true}};
        return d;
    }();
    // Rows run in order and their effects remain. e1 is read and updated before the row that
    // deletes it, and A's request is withdrawn by update before set writes a pending one again.
    const std::vector<Case> cases = {
        {uA, "get", true, false, false},
        {uA, "set", true, false, false},
        {uA, "update", true, false, false},
        {uA, "listen", true, false, false},
        {uA + "/expenses", "query", true, false, false},
        {uA + "/expenses", "listen", true, false, false},
        {uA + "/expenses", "add", true, false, false},
        {uA + "/expenses/e1", "get", true, false, false},
        {uA + "/expenses/e1", "update", true, false, false},
        {uA + "/savingsGoals/g/deeper/d", "set", true, false, false},
        {uA + "/expenses/e1", "delete", true, false, false},
        {"users", "query", false, false, false},
        {"users", "listen", false, false, false},
        {"users", "add", false, false, false},
        {"support_messages", "add", true, true, true},
        {"support_messages", "query", false, false, false},
        {"support_messages", "listen", false, false, false},
        {"support_messages/m1", "get", false, false, false},
        {"support_messages/m1", "set", false, false, false},
        {"support_messages/m1", "delete", false, false, false},
        {dA, "get", true, false, false},
        {dA, "listen", true, false, false},
        {dA, "update", true, false, false},
        {dA, "set", true, false, false},
        {dA, "delete", false, false, false},
        {"deletion_requests", "query", false, false, false},
        {"deletion_requests", "add", false, false, false},
        {"other", "query", false, false, false},
        {"other/doc", "get", false, false, false},
        {"other/doc", "set", false, false, false},
    };
    for (const auto& k : cases) {
        for (const auto who : {Who::A, Who::B, Who::SignedOut}) {
            TestClient& c = who == Who::A ? *a : who == Who::B ? *b : *out;
            Json body = plain;
            // Support messages carry A's uid when sent as A and an empty id otherwise, so each
            // identity sends a message it is entitled to send. Requests get the withdrawal for
            // update and a full new request for every other op.
            if (k.path == "support_messages") {
                body = supportMessage(who == Who::A ? uidA : "");
            } else if (k.path == dA) {
                body = k.op == "update" ? withdraw : deletionRequest(uidA);
            }
            const bool allowed = who == Who::A ? k.a : who == Who::B ? k.b : k.out;
            const std::string got = attempt(c, k.op, k.path, body);
            const char* name = who == Who::A ? "A" : who == Who::B ? "B" : "signed-out";
            if (allowed) {
                EXPECT_EQ(got, "") << name << " " << k.op << " " << k.path;
            } else {
                // Every refusal in the table must be permission-denied, not some other error.
                EXPECT_EQ(got, "permission-denied") << name << " " << k.op << " " << k.path;
            }
        }
    }
}

TEST_P(Rules, SupportMessagesHoldExactlyTheirFieldsAndAreRateLimited) {
    auto a = client();
    const auto uid = a->signUp("sm@example.com")["user"]["uid"].get<std::string>();
    auto out = client();
    auto tooLong = supportMessage("");
    // One character over the 2000 allowed. The message named exact, below, checks the limit
    // itself.
    tooLong["message"] = std::string(2001, 'm');
    auto extra = supportMessage("");
    extra["admin"] = true;
    auto missing = supportMessage("");
    missing.erase("status");
    auto wrongType = supportMessage("");
    wrongType["reason"] = {{"int", 1}};
    // Each malformed message is refused as invalid-argument, even from a signed-out socket.
    for (const auto& bad : {tooLong, extra, missing, wrongType}) {
        EXPECT_EQ(out->code(ops::add, Json{{"path", "support_messages"}, {"data", bad}}), "invalid-argument");
    }
    // Somebody else's id is refused; one's own and the empty one are fine.
    EXPECT_EQ(out->code(ops::add, Json{{"path", "support_messages"}, {"data", supportMessage(uid)}}),
              "permission-denied");
    EXPECT_EQ(a->code(ops::add, Json{{"path", "support_messages"}, {"data", supportMessage(uid)}}), "");
    auto exact = supportMessage("");
    exact["message"] = std::string(2000, 'm');
    EXPECT_EQ(out->code(ops::add, Json{{"path", "support_messages"}, {"data", exact}}), "");
    // Ten per ten minutes from one address (two used above).
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out->code(ops::add, Json{{"path", "support_messages"}, {"data", supportMessage("")}}), "");
    }
    // The eight messages above bring the count to ten, so the next one is refused.
    EXPECT_EQ(out->code(ops::add, Json{{"path", "support_messages"}, {"data", supportMessage("")}}),
              "resource-exhausted");
    // Moving the service clock just past ten minutes frees the window.
    service->clock().advance(10 * microsPerMinute + 1);
    EXPECT_EQ(out->code(ops::add, Json{{"path", "support_messages"}, {"data", supportMessage("")}}), "");
}

TEST_P(Rules, DeletionRequestsKeepTheirShape) {
    auto a = client();
    const auto uid = a->signUp("dr@example.com")["user"]["uid"].get<std::string>();
    const std::string doc = "deletion_requests/" + uid;
    auto rejected = deletionRequest(uid);
    rejected["status"] = "rejected";
    auto noted = deletionRequest(uid);
    noted["admin_note"] = "ok";
    auto otherUser = deletionRequest("someone-else");
    auto longReason = deletionRequest(uid);
    longReason["reason"] = std::string(1001, 'r');
    auto missing = deletionRequest(uid);
    missing.erase("name");
    // The refused shapes are a status other than pending, an admin note, another user's id, a
    // reason one character over 1000, and a missing name.
    for (const auto& bad : {rejected, noted, otherUser, longReason, missing}) {
        EXPECT_EQ(a->code(ops::set, Json{{"path", doc}, {"data", bad}}), "invalid-argument") << bad.dump();
    }
    auto okReason = deletionRequest(uid);
    okReason["reason"] = std::string(1000, 'r');
    EXPECT_EQ(a->code(ops::set, Json{{"path", doc}, {"data", okReason}}), "");
    const auto stored = a->ok(ops::get, Json{{"path", doc}})["document"]["data"];
    // The server_timestamp placeholder is stored as an actual timestamp.
    EXPECT_TRUE(stored["created_at"].contains("timestamp"));
    // The owner may not set the operator's fields or a final status by update; only withdrawing is
    // accepted.
    EXPECT_EQ(a->code(ops::update, Json{{"path", doc}, {"data", data({{"admin_note", Value("x")}})}}),
              "invalid-argument");
    EXPECT_EQ(a->code(ops::update, Json{{"path", doc}, {"data", data({{"status", Value("completed")}})}}),
              "invalid-argument");
    EXPECT_EQ(a->code(ops::update, Json{{"path", doc}, {"data", data({{"status", Value("withdrawn")}})}}),
              "");
}

CLOUD_ENGINES(Rules);

} // namespace
} // namespace cloudtest
