/*
 * Tests the service's listeners. Each test holds one listening socket and one or more writing
 * sockets signed in as the same user. Document and query listeners must get an initial snapshot,
 * then a snapshot only when their result changes, with versions rising in commit order, and each
 * listener only its own result. The parameterised tests run once per engine through CLOUD_ENGINES;
 * the last test needs two services on one PostgreSQL database and a restart in the middle.
 */
#include <map>

#include "postgres_cluster.h"
#include "service_test_base.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

// Empty fixture; client(), service and the engine parameter come from ServiceTest.
class Listeners : public ServiceTest {};

// Builds the request body for ops::set: the target path plus the document data, which is moved in.
Json write(const std::string& p, Json d) {
    return Json{{"path", p}, {"data", std::move(d)}};
}

TEST_P(Listeners, DocumentListenerSeesInitialAndChangedResultsOnly) {
    auto a = client();
    const auto account = a->signUp("l1@example.com");
    const auto uid = account["user"]["uid"].get<std::string>();
    auto other = client();
    // Resuming with the same token makes this socket the same user, so its writes are allowed and
    // reach a's listener.
    other->ok(ops::resume, Json{{"token", account["token"]}});
    const std::string doc = "users/" + uid;

    const auto listener = a->ok(ops::listen, Json{{"target", "document"}, {"path", doc}})["listener"];
    auto first = a->event();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["event"], "snapshot");
    EXPECT_EQ((*first)["listener"], listener);
    // Nothing has been written to users/uid yet, so the initial snapshot carries a null document.
    EXPECT_TRUE((*first)["document"].is_null());

    const auto v1 = other->ok(ops::set, write(doc, data({{"currency", Value("EUR")}})))["version"];
    auto second = a->event();
    ASSERT_TRUE(second);
    // The snapshot's version equals the one returned by set, tying the event to that commit.
    EXPECT_EQ((*second)["version"], v1);
    EXPECT_EQ((*second)["document"]["data"]["currency"], "EUR");

    // An unrelated change, and a write that leaves the document as it was, send nothing:
    // the next snapshot is the one of the change after them.
    other->ok(ops::set, write(doc + "/expenses/e1", data({{"a", Value(1)}})));
    // Same data as the v1 write, so the document's result is unchanged.
    other->ok(ops::set, write(doc, data({{"currency", Value("EUR")}})));
    const auto v3 = other->ok(ops::set, write(doc, data({{"currency", Value("USD")}})))["version"];
    // Only v3 may arrive here; any event for the two writes above would come first and fail this
    // check.
    auto third = a->event();
    ASSERT_TRUE(third);
    EXPECT_EQ((*third)["version"], v3);
    EXPECT_EQ((*third)["document"]["data"]["currency"], "USD");

    // After unlisten nothing comes; after a sign-out the listener ends with an error.
    a->ok(ops::unlisten, Json{{"listener", listener}});
    // The initial snapshot of this new listener is taken off the queue, so the next event must
    // come from the sign-out.
    a->ok(ops::listen, Json{{"target", "document"}, {"path", doc}});
    ASSERT_TRUE(a->event());
    a->ok(ops::signOut);
    auto ended = a->event();
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["event"], "listen_error");
    EXPECT_EQ((*ended)["error"]["code"], "permission-denied");
    // Had the listener lived, this change would have produced a snapshot.
    other->ok(ops::set, write(doc, data({{"currency", Value("GBP")}})));
    a->code(ops::get, Json{{"path", "users/x"}}); // a round trip, then nothing queued
    EXPECT_EQ(a->queuedEvents(), 0U);
}

// Ordered by date descending with limit 2, the three days written below give 2026-03-03 then
// 2026-03-02.
TEST_P(Listeners, LimitedQueryChangesWhenANewerDocumentEntersIt) {
    auto a = client();
    const auto account = a->signUp("l2@example.com");
    const auto uid = account["user"]["uid"].get<std::string>();
    auto writer = client();
    writer->ok(ops::resume, Json{{"token", account["token"]}});
    const std::string col = "users/" + uid + "/burnHistory";
    for (const auto& day : {"2026-03-01", "2026-03-02", "2026-03-03"}) {
        writer->ok(ops::set, write(col + "/" + day, data({{"date", Value(day)}})));
    }
    a->ok(ops::listen, Json{{"target", "query"},
                            {"path", col},
                            {"order_by", {{"field", "date"}, {"direction", "desc"}}},
                            {"limit", 2}});
    auto first = a->event();
    ASSERT_TRUE(first);
    ASSERT_EQ((*first)["documents"].size(), 2U);
    EXPECT_EQ((*first)["documents"][0]["data"]["date"], "2026-03-03");

    // An older day does not alter the first two: no snapshot for it.
    writer->ok(ops::set, write(col + "/2026-02-01", data({{"date", Value("2026-02-01")}})));
    // 2026-03-04 enters the top two, giving 03-04 and 03-03. The next event carrying this version
    // shows that the 2026-02-01 write sent nothing.
    const auto v =
        writer->ok(ops::set, write(col + "/2026-03-04", data({{"date", Value("2026-03-04")}})))["version"];
    auto second = a->event();
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["version"], v);
    EXPECT_EQ((*second)["documents"][0]["data"]["date"], "2026-03-04");
    EXPECT_EQ((*second)["documents"][1]["data"]["date"], "2026-03-03");
}

TEST_P(Listeners, ConcurrentWritersAreHeardInCommitOrder) {
    auto a = client();
    const auto account = a->signUp("l3@example.com");
    const auto uid = account["user"]["uid"].get<std::string>();
    // Raw sockets, not TestClient, so writes can be sent without waiting for replies.
    std::vector<std::unique_ptr<QWebSocket>> writers;
    const std::string doc = "users/" + uid + "/expenses/shared";
    a->ok(ops::listen, Json{{"target", "document"}, {"path", doc}});
    ASSERT_TRUE(a->event());
    // Four sockets send their writes without waiting for answers.
    for (int w = 0; w < 4; ++w) {
        writers.push_back(openResumed(service->wsUrl(), account["token"]));
    }
    // 25 rounds of 4 sockets give 100 sets of one document. Request ids 10+i repeat across
    // sockets, each socket keeping its own ids.
    for (int i = 0; i < 25; ++i) {
        for (int w = 0; w < 4; ++w) {
            writers[w]->sendTextMessage(QString::fromStdString(
                encodeRequest(10 + i, ops::set, write(doc, data({{"w", Value(w)}, {"i", Value(i)}})))));
        }
    }
    // Snapshots come with strictly rising versions and end at the last commit.
    std::int64_t last = 0;
    Json lastDoc;
    while (true) {
        // Waits up to 5000 ms; a timeout ends the loop when no more snapshots come.
        auto e = a->event(5000);
        if (!e) {
            break;
        }
        const auto v = (*e)["version"].get<std::int64_t>();
        // Versions may skip commits but must never repeat or fall.
        EXPECT_GT(v, last);
        last = v;
        lastDoc = (*e)["document"];
        // i == 24 is the last write of one socket, not necessarily the last commit overall, so the
        // stored state is checked before stopping.
        if ((*e)["document"]["data"]["i"]["int"] == 24 && a->queuedEvents() == 0) {
            // Possibly the last; the final check below decides.
            const auto now = a->ok(ops::get, Json{{"path", doc}});
            // If the stored version and document equal the last snapshot, nothing newer will come,
            // so the loop stops without waiting out the timeout.
            if (now["version"].get<std::int64_t>() == v && now["document"] == lastDoc) {
                break;
            }
        }
    }
    // Whether the loop ended by break or by timeout, the last snapshot must hold the stored data.
    const auto final = a->ok(ops::get, Json{{"path", doc}})["document"];
    EXPECT_EQ(final["data"], lastDoc["data"]);
}

TEST_P(Listeners, ListenersOfOneTargetEachHearItAndOtherQueriesKeepTheirOwnResult) {
    auto a = client();
    const auto account = a->signUp("l4@example.com");
    const auto uid = account["user"]["uid"].get<std::string>();
    auto b = client();
    b->ok(ops::resume, Json{{"token", account["token"]}});
    const std::string col = "users/" + uid + "/burnHistory";
    const std::string doc = "users/" + uid;
    // Query over burnHistory by date descending; limit picks how many documents the result keeps.
    const auto query = [&](int limit) {
        return Json{{"target", "query"},
                    {"path", col},
                    {"order_by", {{"field", "date"}, {"direction", "desc"}}},
                    {"limit", limit}};
    };
    // Per socket: listener id -> what it listens to.
    std::map<std::int64_t, std::string> onA, onB;
    // Per socket, listener ids map to labels, so events can be checked by what they listen to: two
    // on a, four on b.
    onA[a->ok(ops::listen, query(1))["listener"].get<std::int64_t>()] = "limit 1";
    onA[a->ok(ops::listen, Json{{"target", "document"}, {"path", doc}})["listener"].get<std::int64_t>()] =
        "doc";
    onB[b->ok(ops::listen, query(1))["listener"].get<std::int64_t>()] = "limit 1";
    onB[b->ok(ops::listen, query(2))["listener"].get<std::int64_t>()] = "limit 2";
    // No order or limit, so this result holds every document of the collection.
    onB[b->ok(ops::listen, Json{{"target", "query"}, {"path", col}})["listener"].get<std::int64_t>()] = "all";
    onB[b->ok(ops::listen, Json{{"target", "document"}, {"path", doc}})["listener"].get<std::int64_t>()] =
        "doc";
    // Reads up to n events, stopping early on timeout. An event for a listener not in mine is a
    // failure. A label heard twice keeps its later event.
    const auto drain = [](TestClient& c, const std::map<std::int64_t, std::string>& mine, std::size_t n) {
        std::map<std::string, Json> heard;
        for (std::size_t i = 0; i < n; ++i) {
            auto e = c.event();
            if (!e) {
                break;
            }
            const auto it = mine.find((*e)["listener"].get<std::int64_t>());
            EXPECT_NE(it, mine.end()) << e->dump();
            if (it != mine.end()) {
                heard[it->second] = *e;
            }
        }
        return heard;
    };
    // Takes off the initial snapshots: two on a, four on b.
    drain(*a, onA, 2);
    drain(*b, onB, 4);

    // One commit alters every result; each listener hears its own.
    a->ok(ops::set, Json{{"path", col + "/2026-03-01"}, {"data", data({{"date", Value("2026-03-01")}})}});
    a->ok(ops::set, Json{{"path", col + "/2026-03-02"}, {"data", data({{"date", Value("2026-03-02")}})}});
    const auto v =
        a->ok(ops::set, Json{{"path", doc}, {"data", data({{"currency", Value("EUR")}})}})["version"];
    // Counting changed results per commit: 03-01 changes limit 1, limit 2 and all (a 1, b 3);
    // 03-02 changes them again (a 1, b 3); the doc write changes doc (a 1, b 1). That gives 3 on a
    // and 7 on b.
    auto heardA = drain(*a, onA, 3);
    auto heardB = drain(*b, onB, 7);
    for (auto* heard : {&heardA, &heardB}) {
        ASSERT_EQ((*heard)["doc"]["version"], v);
        EXPECT_EQ((*heard)["doc"]["document"]["data"]["currency"], "EUR");
        ASSERT_EQ((*heard)["limit 1"]["documents"].size(), 1U);
        // With limit 1 descending, 03-02 displaces 03-01.
        EXPECT_EQ((*heard)["limit 1"]["documents"][0]["data"]["date"], "2026-03-02");
    }
    ASSERT_EQ(heardB["limit 2"]["documents"].size(), 2U);
    EXPECT_EQ(heardB["limit 2"]["documents"][1]["data"]["date"], "2026-03-01");
    ASSERT_EQ(heardB["all"]["documents"].size(), 2U);
    // With no order_by, the test expects 03-01 first.
    EXPECT_EQ(heardB["all"]["documents"][0]["data"]["date"], "2026-03-01");
}

// Another server's commits reach this one's listeners through the change feed; the
// poll that would find them too is set out of reach. The database restarts in the
// middle, ending every connection: the feed is made again and changes flow on.
TEST(ChangeFeedOnPostgres, IsMadeAgainAfterTheDatabaseRestarts) {
    if (engines().size() < 2) {
        GTEST_SKIP() << "PostgreSQL could not start here";
    }
    // A one-hour poll interval leaves the change feed as the only way a change reaches the reading
    // server within the 15 s wait.
    const auto noPoll = [](ServerSettings& s) { s.pollIntervalMs = 3600 * 1000; };
    const QString url = freshDatabase("postgres");
    // Two services share one database: reading holds the listener, writing takes the writes.
    InProcessService reading(url, noPoll);
    InProcessService writing(url, noPoll);
    TestClient writer(writing.wsUrl());
    const auto account = writer.signUp("feed@example.com");
    const std::string doc = "users/" + account["user"]["uid"].get<std::string>() + "/expenses/e1";
    TestClient listener(reading.wsUrl());
    listener.ok(ops::resume, Json{{"token", account["token"]}});
    listener.ok(ops::listen, Json{{"target", "document"}, {"path", doc}});
    ASSERT_TRUE(listener.event());

    // Round 0 runs without a restart; rounds 1 and 2 follow a restart each.
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            ASSERT_TRUE(PostgresCluster::shared()->restart());
        }
        // The writer's own connection meets the restart once.
        ServerMessage m;
        // Up to three attempts. Each error must be "unavailable"; three errors in a row fail the
        // assertion below.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m = writer.call(ops::set, write(doc, data({{"round", Value(round)}})));
            if (m.kind != ServerMessage::Kind::Error) {
                break;
            }
            EXPECT_EQ(m.code, "unavailable");
        }
        ASSERT_NE(m.kind, ServerMessage::Kind::Error) << m.code;
        // 15000 ms gives the reading server time to remake its feed after the restart.
        const auto heard = listener.event(15000);
        ASSERT_TRUE(heard) << "round " << round << ": the change did not arrive";
        EXPECT_EQ((*heard)["version"], m.result["version"]) << "round " << round;
        // Integer fields come back wrapped as {"int": n}.
        EXPECT_EQ((*heard)["document"]["data"]["round"], Json({{"int", round}}));
    }
}

// Instantiates the Listeners tests once per engine.
CLOUD_ENGINES(Listeners);

} // namespace
} // namespace cloudtest
