// What every CloudDocuments must do, checked on the in-memory client.

#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include "platform/cloud_documents.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"

namespace tallowick {
namespace {

using platform::CloudError;
using platform::CloudFields;
using platform::CloudQuery;
using platform::CloudSource;
using platform::CloudValue;
using platform::DocumentSnapshot;
using platform::QuerySnapshot;
using platform::SnapshotMetadata;
using test::runTask;

// Lets queued deliveries and confirmations run.
void settle() {
    // It makes five passes rather than one, because a delivery or confirmation can itself queue
    // more events that must run before results are checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One fake service with one client on it; tests change the server through service directly and
// watch what reaches the client.
class CloudDocumentsTest : public ::testing::Test {
  protected:
    // Qt event processing needs a QCoreApplication, so one is ensured before any client is made.
    CloudDocumentsTest() { test::ensureCoreApplication(); }

    std::shared_ptr<test::FakeCloudService> service = std::make_shared<test::FakeCloudService>();
    test::FakeCloudDocuments client{service};
};

TEST_F(CloudDocumentsTest, ReadsByServiceStateAndSource) {
    struct Case {
        const char* name;
        bool online;
        bool readBefore; // the document was read from the service once, while online
        CloudSource source;
        std::optional<SnapshotMetadata> metadata; // none: fails with "unavailable"
        bool seesRemoteChange;
    };
    // Each row is traced the same way. In the row "online, cache, seen", the cached read still
    // shows Flat, because while online the cache follows the service's later change. In the row
    // "offline, service, seen", the read cannot reach the service and returns the cached Rent with
    // the same metadata as the cache reads. Never seen offline, a read has nothing to fall back to
    // and fails.
    const std::vector<Case> cases{
        {"online, service", true, false, CloudSource::standard, SnapshotMetadata{false, false}, true},
        {"online, cache, never seen", true, false, CloudSource::cache, std::nullopt, false},
        {"online, cache, seen", true, true, CloudSource::cache, SnapshotMetadata{true, false}, true},
        {"offline, service, seen", false, true, CloudSource::standard, SnapshotMetadata{true, false}, false},
        {"offline, service, never seen", false, false, CloudSource::standard, std::nullopt, false},
        {"offline, cache, seen", false, true, CloudSource::cache, SnapshotMetadata{true, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service and device for each case, so one case's cache or online state cannot leak
        // into the next.
        auto server = std::make_shared<test::FakeCloudService>();
        test::FakeCloudDocuments device(server);
        server->set(QStringLiteral("users/u/expenses/e1"), {{"name", "Rent"}});
        // The result is discarded; this read only fills the device's cache.
        if (c.readBefore)
            (void)runTask(device.getDocument(QStringLiteral("users/u/expenses/e1"), CloudSource::standard));
        device.setOnline(c.online);
        // This change lands after the online switch, so only a device that is online can pick it
        // up.
        server->set(QStringLiteral("users/u/expenses/e1"), {{"name", "Flat"}});
        // Rows without metadata expect the read to fail with unavailable, and the snapshot checks
        // are skipped.
        if (!c.metadata) {
            try {
                (void)runTask(device.getDocument(QStringLiteral("users/u/expenses/e1"), c.source));
                ADD_FAILURE() << "read succeeded";
            } catch (const CloudError& e) {
                EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
            }
            continue;
        }
        const DocumentSnapshot d =
            runTask(device.getDocument(QStringLiteral("users/u/expenses/e1"), c.source));
        EXPECT_TRUE(d.exists);
        EXPECT_EQ(d.id, QStringLiteral("e1"));
        EXPECT_EQ(d.metadata, *c.metadata);
        // seesRemoteChange picks which of the two server values the snapshot must hold.
        EXPECT_EQ(*d.fields.find("name"), CloudValue(c.seesRemoteChange ? "Flat" : "Rent"));
    }
}

TEST_F(CloudDocumentsTest, WritesAreSeenAtOnceAndConfirmedLater) {
    // Confirmations are held, so the write stays pending and its in-between states can be
    // observed.
    client.holdConfirmations = true;
    std::vector<DocumentSnapshot> seen;
    auto listener = client.listenDocument(
        QStringLiteral("users/u"), [&](const DocumentSnapshot& s) { seen.push_back(s); },
        [](const CloudError&) {});
    // The listener's first snapshot arrives only once the event loop runs, and it reports the
    // document as absent.
    settle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].exists);

    // The write task is kept, not awaited; it completes only when the service confirms the write.
    auto write = client.setMerge(QStringLiteral("users/u"),
                                 {{"currency", "EUR"}, {"at", CloudValue::serverTimestamp()}});
    // In the local view before the service has it.
    const DocumentSnapshot cached =
        runTask(client.getDocument(QStringLiteral("users/u"), CloudSource::cache));
    EXPECT_TRUE(cached.exists);
    EXPECT_TRUE(cached.metadata.hasPendingWrites);
    EXPECT_TRUE(cached.fields.find("at")->isNull()); // a server timestamp reads as null until confirmed
    // The service has nothing yet, because the write exists only in the client's local view.
    EXPECT_EQ(service->document(QStringLiteral("users/u")), nullptr);
    settle();
    // The listener hears the pending write as a second snapshot with hasPendingWrites set.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].metadata.hasPendingWrites);
    EXPECT_FALSE(write.isReady());

    // Releasing the held confirmations lets the write reach the service and its task finish.
    client.confirmPending();
    runTask(std::move(write));
    settle();
    // The confirmation filled the timestamp: a data change, so it is reported.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[2].metadata.hasPendingWrites);
    EXPECT_EQ(seen[2].fields.find("at")->kind(), CloudValue::Kind::timestamp);

    // Confirmed unchanged, going offline and online: metadata alone, nothing reported.
    client.holdConfirmations = false;
    // This write repeats a value already confirmed, so the snapshot count is what shows that
    // metadata-only changes are not reported.
    runTask(client.setMerge(QStringLiteral("users/u"), {{"currency", "EUR"}}));
    client.setOnline(false);
    settle();
    client.setOnline(true);
    settle();
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(CloudDocumentsTest, ARefusedWriteIsRolledBackAndFailsItsTask) {
    // The document exists on the service first, so the rollback has a confirmed value to return
    // to.
    service->set(QStringLiteral("users/u"), {{"currency", "USD"}});
    // refuse makes the service reject writes to exactly this one path.
    service->refuse = [](const QString& path) { return path == QStringLiteral("users/u"); };
    std::vector<DocumentSnapshot> seen;
    auto listener = client.listenDocument(
        QStringLiteral("users/u"), [&](const DocumentSnapshot& s) { seen.push_back(s); },
        [](const CloudError&) {});
    settle();
    try {
        // The set is applied locally and then refused by the service, so awaiting it throws.
        runTask(client.set(QStringLiteral("users/u"), {{"currency", "EUR"}}));
        ADD_FAILURE() << "refused write succeeded";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
    }
    // Settling lets the rollback reach the cache and the listener before either is checked.
    settle();
    const DocumentSnapshot back = runTask(client.getDocument(QStringLiteral("users/u"), CloudSource::cache));
    EXPECT_EQ(*back.fields.find("currency"), CloudValue("USD"));
    EXPECT_FALSE(back.metadata.hasPendingWrites);
    // The listener's latest snapshot carries the restored value, not the refused one.
    EXPECT_EQ(*seen.back().fields.find("currency"), CloudValue("USD"));
}

TEST_F(CloudDocumentsTest, OfflineWritesCompleteQueuedAndReachTheServiceInOrder) {
    // While offline, write tasks still complete at once, and the writes wait in the client's
    // queue.
    client.setOnline(false);
    runTask(client.set(QStringLiteral("users/u/expenses/a"), {{"n", 1}}));
    runTask(client.update(QStringLiteral("users/u/expenses/a"), {{"n", 2}}));
    // add generates the document id on the client, 20 characters long, so the id is known before
    // the service is ever reached.
    const QString id = runTask(client.add(QStringLiteral("users/u/expenses"), {{"n", 3}}));
    EXPECT_EQ(id.size(), 20);
    // set, update and add each count as one pending write, even though two of them target the same
    // document.
    EXPECT_EQ(client.pendingWrites(), 3);
    EXPECT_TRUE(service->documents().empty());
    const QuerySnapshot local =
        runTask(client.getQuery(CloudQuery::of(QStringLiteral("users/u/expenses")), CloudSource::standard));
    // The local query merges the queued writes: document a and the added document make two
    // results, marked as cached with pending writes.
    EXPECT_EQ(local.documents.size(), 2u);
    EXPECT_TRUE(local.metadata.fromCache);
    EXPECT_TRUE(local.metadata.hasPendingWrites);

    client.setOnline(true);
    settle();
    EXPECT_EQ(client.pendingWrites(), 0);
    // n is 2 only if the update reached the service after the set, so queue order was kept.
    EXPECT_EQ(*service->document(QStringLiteral("users/u/expenses/a"))->find("n"), CloudValue(2));
    EXPECT_NE(service->document(QStringLiteral("users/u/expenses/") + id), nullptr);
}

TEST_F(CloudDocumentsTest, UpdateOfAMissingDocumentAndBadPathsFail) {
    // Runs a task and returns the code of the CloudError it throws, or an empty string if it
    // succeeds.
    const auto code = [](auto task) {
        try {
            runTask(std::move(task));
        } catch (const CloudError& e) {
            return e.code();
        }
        return QString();
    };
    // update needs an existing document, so a missing one fails with not-found.
    EXPECT_EQ(code(client.update(QStringLiteral("users/u"), {{"a", 1}})), QStringLiteral("not-found"));
    // A one-segment path and a path with an empty segment are both refused as invalid-argument.
    EXPECT_EQ(code(client.set(QStringLiteral("users"), {})), QStringLiteral("invalid-argument"));
    EXPECT_EQ(code(client.set(QStringLiteral("users//x"), {})), QStringLiteral("invalid-argument"));
    runTask(client.deleteDocument(QStringLiteral("users/nobody"))); // deleting nothing is fine
}

TEST_F(CloudDocumentsTest, QueriesOrderLimitAndListen) {
    // The dates are the text "1" to "5", so the ordered query compares strings.
    for (int day = 1; day <= 5; ++day)
        service->set(QStringLiteral("h/x/d/%1").arg(day), {{"date", std::to_string(day)}});
    service->set(QStringLiteral("h/x/d/none"), {{"other", 1}}); // no "date": left out of the ordered query
    const CloudQuery latest =
        CloudQuery::of(QStringLiteral("h/x/d")).orderBy("date", CloudQuery::Direction::descending).limitTo(3);
    const QuerySnapshot q = runTask(client.getQuery(latest, CloudSource::standard));
    ASSERT_EQ(q.documents.size(), 3u);
    EXPECT_EQ(q.documents[0].id, QStringLiteral("5"));
    EXPECT_EQ(q.documents[2].id, QStringLiteral("3"));
    // Without orderBy, the document with no date counts too, which makes six.
    EXPECT_EQ(runTask(client.getQuery(CloudQuery::of(QStringLiteral("h/x/d")), CloudSource::standard))
                  .documents.size(),
              6u);

    std::vector<QuerySnapshot> seen;
    std::vector<QString> errors;
    auto listener = client.listenQuery(
        latest, [&](const QuerySnapshot& s) { seen.push_back(s); },
        [&](const CloudError& e) { errors.push_back(e.code()); });
    settle();
    ASSERT_EQ(seen.size(), 1u);
    // Document 1 is outside the top three, so rewriting it leaves the limited result the same and
    // no snapshot is sent.
    service->set(QStringLiteral("h/x/d/1"), {{"date", "1"}, {"x", 1}}); // outside the limit: no change
    settle();
    EXPECT_EQ(seen.size(), 1u);
    // Date "6" sorts first and pushes document 3 out of the top three, which is a change the
    // listener reports.
    service->set(QStringLiteral("h/x/d/6"), {{"date", "6"}});
    settle();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].documents[0].id, QStringLiteral("6"));

    // Forces an error onto the listeners under h/; the error callback hears it once.
    client.failListeners(QStringLiteral("h/"), QStringLiteral("permission-denied"));
    EXPECT_EQ(errors, (std::vector<QString>{QStringLiteral("permission-denied")}));
    service->set(QStringLiteral("h/x/d/7"), {{"date", "7"}});
    settle();
    EXPECT_EQ(seen.size(), 2u); // an error ends the listener

    // This listener has an empty error callback and is cancelled before the event loop ever runs.
    auto second = client.listenQuery(latest, [&](const QuerySnapshot& s) { seen.push_back(s); }, {});
    runTask(second->cancel());
    settle();
    EXPECT_EQ(seen.size(), 2u); // nothing after cancel, not even the first snapshot
    // Both the failed listener and the cancelled one have been released.
    EXPECT_EQ(client.activeListeners(), 0);
}

} // namespace
} // namespace tallowick
