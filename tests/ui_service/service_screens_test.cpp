// The sign-in and settings screens on the real cloud client, against a tallowick-cloud that each
// test starts for itself.
#include <chrono>
#include <memory>

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "cloud/cloud_client.h"
#include "data/local_repository.h"
#include "refusing_relay.h"
#include "settings/settings_fixture.h"
#include "state/data_notifier.h"
#include "state/profile_sync.h"
#include "state/repositories.h"
#include "state/settings.h"
#include "state/sync_status.h"
#include "support/cloud_service_fixture.h"

namespace tallowick::test {
namespace {

using plugins::cloudclient::CloudClient;

// Each test gets its own service: SetUp starts it, creates a client on a fresh home against it and
// registers that client as auth, documents and app. The service must be running before newClient,
// because newClient reads its websocket URL and waits for the client to become ready.
class ServiceScreensTest : public SettingsUiTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.start()) << service.errorString().toStdString();
        // homes keeps each temporary directory alive until the fixture is destroyed, and
        // emplace_back hands back the new entry, so its path can be read in the same line.
        client = newClient(homes.emplace_back(std::make_unique<QTemporaryDir>())->path());
        ASSERT_TRUE(client);
        platform::registry().auth = client;
        platform::registry().cloudDocuments = client;
        platform::registry().cloudApp = client;
        // Set only once the client is registered in all three slots.
        cloudReady = true;
    }

    // A client of the service on a home of its own (another device when it is not the first).
    std::shared_ptr<CloudClient> newClient(const QString& home, QString url = {}) {
        plugins::cloudclient::ClientSettings settings;
        settings.dataDir = home + QStringLiteral("/data");
        settings.configDir = home + QStringLiteral("/config");
        settings.useKeyring = false;
        // Short waits and reconnect pauses of 50 to 200 ms keep the tests that stop and restart
        // the service brief.
        settings.readWait = std::chrono::milliseconds(1500);
        settings.acknowledgeWait = std::chrono::milliseconds(1000);
        settings.reconnect.firstPause = std::chrono::milliseconds(50);
        settings.reconnect.longestPause = std::chrono::milliseconds(200);
        auto c = std::make_shared<CloudClient>(settings);
        // With no URL given, the service is reached directly; FirstSignInTest passes its relay's
        // URL instead.
        if (url.isEmpty())
            url = service.wsUrl().toString();
        runTask(c->initialize(platform::CloudOptions{url, {}, {}, {}}));
        // A client that never becomes ready gives nullptr, which every caller asserts against.
        if (!waitFor([&] { return c->isReady(); }))
            return nullptr;
        return c;
    }
    // Waits until the service has confirmed every write of the client.
    bool drained() {
        // cache() can still be null just after a sign-in, and the check treats that as not yet
        // drained.
        return waitFor([&] { return client->cache() && client->cache()->pendingWrites().empty(); });
    }

    void openLogin() { openPage(QStringLiteral("/login"), QStringLiteral("loginMain")); }
    void openSettings() { openPage(QStringLiteral("/settings"), QStringLiteral("settingsList"), 1200, 1600); }
    // Goes through the email field, then the password field, typing each text key by key as a user
    // would.
    void fill(const QString& email, const QString& password) {
        for (auto [name, text] : {std::pair{QStringLiteral("loginEmail"), email},
                                  std::pair{QStringLiteral("loginPassword"), password}}) {
            QQuickItem* field = item(name);
            field->forceActiveFocus();
            // Emptied as the user would, so the screen hears of it.
            field->setProperty("text", QString());
            // Setting text from code does not emit textEdited, so it is invoked by hand to make
            // the screen hear that the field was emptied before typing starts.
            QMetaObject::invokeMethod(field, "textEdited");
            type(text);
        }
    }
    // Empty unless the error line exists and is visible, so a hidden stale message reads as no
    // error.
    QString error() {
        QQuickItem* line = item(QStringLiteral("loginError"));
        return line && line->isVisible() ? line->property("text").toString() : QString();
    }
    // Presses a sign-in button and waits for the error line it leaves.
    QString pressAndReadError(const QString& button) {
        click(button);
        // loginMain is both the item openLogin waits for and the main button. The wait ends when
        // it is gone (the screen was left) or enabled again with an error showing; its result is
        // ignored because the return value tells the two outcomes apart.
        waitFor([&] {
            QQuickItem* main = item(QStringLiteral("loginMain"));
            return !main || (main->isEnabled() && !error().isEmpty());
        });
        // A sign-in that leaves the screen gives a marker text, so an unexpected success shows up
        // as a mismatch in the expectation rather than a null access.
        return item(QStringLiteral("loginMain")) ? error() : QStringLiteral("<left the screen>");
    }
    // True only when home is the single entry on the stack.
    bool atHome() { return router().locations() == QStringList{QStringLiteral("/")}; }

    // The documents an admin command prints, one JSON object a line.
    std::vector<QJsonObject> adminDocuments(const QString& command) {
        // A nonzero exit fails the test but still parses whatever was printed; a line that is not
        // a JSON object yields an empty object.
        const CloudServiceFixture::AdminResult result = service.admin({command});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        std::vector<QJsonObject> documents;
        for (const QString& line : result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            documents.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
        return documents;
    }

    CloudServiceFixture service;
    std::vector<std::unique_ptr<QTemporaryDir>> homes;
    std::shared_ptr<CloudClient> client;
};

TEST_F(ServiceScreensTest, EachRefusalOfTheServiceShowsItsMessage) {
    runTask(client->createAccount(QStringLiteral("taken@example.com"), QStringLiteral("secret1")));
    runTask(client->createAccount(QStringLiteral("off@example.com"), QStringLiteral("secret1")));
    // createAccount leaves the client signed in, so it is signed out before the screen opens.
    runTask(client->signOut());
    // The disabled account backs the last case of the table.
    ASSERT_EQ(service.admin({QStringLiteral("disable"), QStringLiteral("off@example.com")}).exitCode, 0);
    openLogin();

    struct Case {
        bool create;
        const char* email;
        const char* password;
        const char* message;
    };
    // The four create cases come first, then the three sign-in cases, so loginSwitch is clicked
    // twice in all: once into create mode and once back.
    const Case cases[] = {
        {true, "nope", "secret1", "Please enter a valid email address."},
        {true, "new@example.com", "", "Please enter your password."},
        {true, "new@example.com", "abc", "Password must be at least 6 characters."},
        {true, "taken@example.com", "secret1", "An account with this email already exists."},
        {false, "taken@example.com", "wrong-1", "Invalid email or password. Please try again."},
        {false, "nobody@example.com", "secret1", "Invalid email or password. Please try again."},
        {false, "off@example.com", "secret1", "This account has been disabled. Contact support."},
    };
    bool createMode = false;
    for (const Case& c : cases) {
        if (c.create != createMode) {
            click(QStringLiteral("loginSwitch"));
            createMode = c.create;
        }
        fill(QString::fromLatin1(c.email), QString::fromLatin1(c.password));
        EXPECT_EQ(pressAndReadError(QStringLiteral("loginMain")).toStdString(), c.message) << c.email;
        // No case may leave a user signed in.
        EXPECT_FALSE(client->currentUser()) << c.email;
    }
    EXPECT_EQ(pressAndReadError(QStringLiteral("googleButton")),
              QStringLiteral("Sign in failed. Please try again."));
    EXPECT_EQ(pressAndReadError(QStringLiteral("appleButton")),
              QStringLiteral("This sign-in method is not allowed."));

    // Five wrong passwords for an address, and the next try is held off.
    fill(QStringLiteral("taken@example.com"), QStringLiteral("wrong-2"));
    for (int i = 0; i < 4; ++i)
        (void)pressAndReadError(QStringLiteral("loginMain"));
    EXPECT_EQ(pressAndReadError(QStringLiteral("loginMain")).toStdString(),
              "Too many attempts. Please wait and try again.");

    // With the service stopped, even the right password gives the network error, and the screen
    // stays on /login.
    service.stop();
    fill(QStringLiteral("taken@example.com"), QStringLiteral("secret1"));
    EXPECT_EQ(pressAndReadError(QStringLiteral("loginMain")).toStdString(),
              "Network error. Check your connection and try again.");
    EXPECT_EQ(router().locations().back(), QStringLiteral("/login"));
}

TEST_F(ServiceScreensTest, ANewAccountTakesTheDevicesExpensesAndSigningOutStaysOnSettings) {
    // An expense saved on the device before any account exists.
    seed("Rent", 900, "Housing");
    openLogin();
    click(QStringLiteral("loginSwitch"));
    // The address is padded with spaces and a tab and the password with spaces; the test later
    // expects the trimmed address and the password exactly as typed.
    fill(QStringLiteral("  ada@example.com \t"), QStringLiteral(" secret1 "));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return atHome(); }));
    ASSERT_TRUE(client->currentUser());
    const QString uid = client->currentUser()->uid;
    EXPECT_EQ(client->currentUser()->email, QStringLiteral("ada@example.com"));
    ASSERT_TRUE(drained());
    // Once the writes are drained, the device's local repository is expected to be empty.
    EXPECT_TRUE(state().read(localRepoProvider)->isEmpty());
    ASSERT_TRUE(waitFor([&] {
        QObject* text = find(QStringLiteral("syncText"));
        return text && text->property("text").toString() == QStringLiteral("Live sync on all your devices");
    }));

    // Another device signs in with the trimmed address and the password as typed, and finds the
    // profile and the expense on the service.
    std::shared_ptr<CloudClient> other =
        newClient(homes.emplace_back(std::make_unique<QTemporaryDir>())->path());
    ASSERT_TRUE(other);
    EXPECT_EQ(
        runTask(other->signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral(" secret1 ")))
            .uid,
        uid);
    const platform::DocumentSnapshot profile =
        runTask(other->getDocument(QStringLiteral("users/") + uid, platform::CloudSource::standard));
    ASSERT_TRUE(profile.exists);
    EXPECT_FALSE(profile.metadata.fromCache);
    EXPECT_EQ(*profile.fields.find("id")->text(), uid.toStdString());
    EXPECT_EQ(*profile.fields.find("email")->text(), "ada@example.com");
    // created_at is expected to be the fixture clock's current time in its local ISO form.
    EXPECT_EQ(*profile.fields.find("created_at")->text(), localIso(clock.now()));
    const platform::QuerySnapshot expenses = runTask(other->getQuery(
        platform::CloudQuery::of(QStringLiteral("users/") + uid + QStringLiteral("/expenses")),
        platform::CloudSource::standard));
    ASSERT_EQ(expenses.documents.size(), 1u);
    EXPECT_EQ(*expenses.documents.front().fields.find("name")->text(), "Rent");

    router().push(QStringLiteral("/settings"));
    ASSERT_TRUE(waitFor([&] {
        QQuickItem* tile = item(QStringLiteral("signOutTile"));
        return tile && tile->isVisible();
    }));
    // The waits for a visible tile, a list that is not moving and a stack that is not busy each
    // remove a reason for the click below to be lost.
    ASSERT_TRUE(waitFor([&] { return !find(QStringLiteral("settingsList"))->property("moving").toBool(); }));
    ASSERT_TRUE(waitFor([&] {
        QObject* stack = findWhere([](QObject* o) { return o->inherits("QQuickStackView"); });
        return stack && !stack->property("busy").toBool();
    }));
    click(QStringLiteral("signOutTile"));
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("signInTile"))->isVisible(); }));
    EXPECT_FALSE(client->currentUser());
    EXPECT_FALSE(item(QStringLiteral("deletionLoader"))->isVisible());
    // Signing out keeps the user on settings, with home beneath it.
    EXPECT_EQ(router().locations(), (QStringList{QStringLiteral("/"), QStringLiteral("/settings")}));
}

TEST_F(ServiceScreensTest, ForgotPasswordAsksForTheAddressThenMailsTheTrimmedOne) {
    runTask(client->createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1")));
    runTask(client->signOut());
    openLogin();
    // With a blank address, the error line appears at once and no reset is asked of the service.
    fill(QStringLiteral("   "), QString());
    click(QStringLiteral("forgotPassword"));
    EXPECT_EQ(error(), QStringLiteral("Please enter your email"));
    fill(QStringLiteral("  ada@example.com "), QString());
    click(QStringLiteral("forgotPassword"));
    ASSERT_TRUE(waitFor([&] { return !snackBar().isEmpty(); }));
    // The same wording is used whether the address has an account or not.
    EXPECT_EQ(snackBar(), QStringLiteral("If an account exists, a reset email has been sent."));
    // The mail command writes the message a while after the answer.
    ASSERT_TRUE(waitFor([&] { return !service.lastResetLink().isEmpty(); }));
    // Exactly one mail is written, and it carries the trimmed address.
    ASSERT_EQ(service.mails().size(), 1);
    EXPECT_TRUE(service.mails().front().contains(QStringLiteral("ada@example.com")));
}

TEST_F(ServiceScreensTest, SupportMessagesReachTheServiceAsWritten) {
    openSettings();
    // Blanks only: nothing is written.
    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    // No textEdited here: this is the blank case, which must be refused before anything is
    // written.
    find(QStringLiteral("supportEmail"))->setProperty("text", QStringLiteral("  "));
    find(QStringLiteral("supportMessage"))->setProperty("text", QStringLiteral(" \n "));
    settle();
    click(QStringLiteral("supportSend"));
    ASSERT_TRUE(waitFor([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), QStringLiteral("Please fill in all fields"));

    // Signed out, a feature request.
    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    find(QStringLiteral("supportEmail"))->setProperty("text", QStringLiteral(" me@example.com "));
    QMetaObject::invokeMethod(find(QStringLiteral("supportEmail")), "textEdited");
    // Reason 1 is expected on the service as "feature"; the signed-in message below keeps the
    // default reason, which arrives as "bugreport".
    QMetaObject::invokeMethod(find(QStringLiteral("supportReason")), "activated", Q_ARG(int, 1));
    find(QStringLiteral("supportMessage"))->setProperty("text", QStringLiteral("  Please add yen \n"));
    settle();
    click(QStringLiteral("supportSend"));
    ASSERT_TRUE(
        waitFor([&] { return snackBar() == QStringLiteral("Message sent. We'll get back to you soon."); }));

    // Signed in, the form starts with the account's address; 2,000 characters go whole.
    const QString uid =
        runTask(client->createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"))).uid;
    // Lets the form pick up the signed-in account before it is opened again.
    settle();
    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    EXPECT_EQ(find(QStringLiteral("supportEmail"))->property("text").toString(),
              QStringLiteral("ada@example.com"));
    // Exactly at the 2000-character limit, so it must arrive unshortened.
    const QString whole(2000, QLatin1Char('x'));
    find(QStringLiteral("supportMessage"))->setProperty("text", whole);
    settle();
    click(QStringLiteral("supportSend"));
    ASSERT_TRUE(drained());

    std::vector<QJsonObject> messages;
    // Polls the admin command until both messages are listed.
    ASSERT_TRUE(waitFor([&] {
        messages = adminDocuments(QStringLiteral("support"));
        return messages.size() == 2;
    }));
    // Sorting by user_id puts the signed-out message, whose user_id is empty, first: an empty
    // string sorts before any uid.
    std::sort(messages.begin(), messages.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a[QStringLiteral("data")][QStringLiteral("user_id")].toString() <
               b[QStringLiteral("data")][QStringLiteral("user_id")].toString();
    });
    const QJsonObject first = messages[0][QStringLiteral("data")].toObject();
    EXPECT_EQ(first[QStringLiteral("message")].toString(), QStringLiteral("Please add yen"));
    EXPECT_EQ(first[QStringLiteral("email")].toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(first[QStringLiteral("user_id")].toString(), QString());
    EXPECT_EQ(first[QStringLiteral("reason")].toString(), QStringLiteral("feature"));
    EXPECT_EQ(first[QStringLiteral("platform")].toString(), QStringLiteral("Linux"));
    EXPECT_EQ(first[QStringLiteral("app_version")].toString(), QStringLiteral("1.4.2"));
    EXPECT_EQ(first[QStringLiteral("created_at")].toString(), QString::fromStdString(localIso(clock.now())));
    EXPECT_EQ(first[QStringLiteral("status")].toString(), QStringLiteral("new"));
    const QJsonObject second = messages[1][QStringLiteral("data")].toObject();
    EXPECT_EQ(second[QStringLiteral("user_id")].toString(), uid);
    EXPECT_EQ(second[QStringLiteral("reason")].toString(), QStringLiteral("bugreport"));
    EXPECT_EQ(second[QStringLiteral("message")].toString(), whole);
}

TEST_F(ServiceScreensTest, ADeletionRequestIsPendingThenDeclinedWithTheOperatorsNoteThenWithdrawn) {
    const QString uid =
        runTask(client->createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"))).uid;
    openSettings();
    // The deletion link only appears once the screen knows the user is signed in.
    ASSERT_TRUE(waitFor([&] {
        QQuickItem* link = item(QStringLiteral("requestDeletion"));
        return link && link->isVisible();
    }));
    auto request = [&](const QString& reason) {
        click(QStringLiteral("requestDeletion"));
        ASSERT_TRUE(waitOpened(QStringLiteral("deletionDialog")));
        find(QStringLiteral("deletionReasonField"))->setProperty("text", reason);
        settle();
        click(QStringLiteral("deletionSend"));
        ASSERT_TRUE(waitGone(QStringLiteral("deletionDialog")));
    };
    auto pendingText = [&] {
        QQuickItem* text = item(QStringLiteral("deletionPendingText"));
        return text && text->isVisible() ? text->property("text").toString() : QString();
    };

    // A reason of blanks is stored as null, as checked below.
    request(QStringLiteral("   "));
    // The service's time of the request, in local time.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    ASSERT_TRUE(waitFor([&] {
        return pendingText() ==
               QStringLiteral("Deletion requested on %1. It will be processed within 7 days.").arg(today);
    })) << pendingText().toStdString();
    std::vector<QJsonObject> requests = adminDocuments(QStringLiteral("deletions"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0][QStringLiteral("data")][QStringLiteral("reason")].isNull());
    EXPECT_EQ(requests[0][QStringLiteral("data")][QStringLiteral("status")].toString(),
              QStringLiteral("pending"));

    // The operator rejects the request and leaves a note, which the screen must show.
    const CloudServiceFixture::AdminResult decided =
        service.admin({QStringLiteral("decide"), uid, QStringLiteral("reject"), QStringLiteral("--note"),
                       QStringLiteral("Open invoices first")});
    ASSERT_EQ(decided.exitCode, 0) << decided.err.toStdString();
    ASSERT_TRUE(waitFor([&] {
        QQuickItem* card = item(QStringLiteral("deletionRejected"));
        return card && card->isVisible();
    }));
    EXPECT_EQ(find(QStringLiteral("deletionNote"))->property("text").toString(),
              QStringLiteral("Open invoices first"));
    // After a rejection the link is offered again.
    EXPECT_TRUE(item(QStringLiteral("requestDeletion"))->isVisible());

    // Asked again: the new request replaces the declined one, note and all.
    request(QStringLiteral("  Moving to paper "));
    // The document keeps a single entry: the new request replaces the old one, with the reason
    // trimmed and admin_note and decided_at cleared.
    ASSERT_TRUE(waitFor([&] { return !pendingText().isEmpty(); }));
    ASSERT_TRUE(drained());
    requests = adminDocuments(QStringLiteral("deletions"));
    ASSERT_EQ(requests.size(), 1u);
    const QJsonObject again = requests[0][QStringLiteral("data")].toObject();
    EXPECT_EQ(again[QStringLiteral("reason")].toString(), QStringLiteral("Moving to paper"));
    EXPECT_TRUE(again[QStringLiteral("admin_note")].isNull());
    EXPECT_TRUE(again[QStringLiteral("decided_at")].isNull());

    // Withdrawn: the link alone, and the operator has nothing pending.
    click(QStringLiteral("withdrawButton"));
    ASSERT_TRUE(waitFor([&] {
        QQuickItem* link = item(QStringLiteral("requestDeletion"));
        return link && link->isVisible() && !item(QStringLiteral("deletionRejected"))->isVisible();
    }));
    ASSERT_TRUE(drained());
    // The admin listing no longer shows the request, while the document itself still exists on the
    // service with status "withdrawn".
    EXPECT_TRUE(adminDocuments(QStringLiteral("deletions")).empty());
    const platform::DocumentSnapshot withdrawn = runTask(
        client->getDocument(QStringLiteral("deletion_requests/") + uid, platform::CloudSource::standard));
    ASSERT_TRUE(withdrawn.exists);
    EXPECT_FALSE(withdrawn.metadata.fromCache);
    EXPECT_EQ(*withdrawn.fields.find("status")->text(), "withdrawn");
}

// The support form, the deletion request and its withdrawal count only once the service has them:
// with the service down each fails, and none reaches the service when it is back.
TEST_F(ServiceScreensTest, WithTheServiceDownSupportAndDeletionFailAndNothingArrivesLater) {
    // Signed in, so the deletion link is there.
    runTask(client->createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1")));
    openSettings();
    auto visible = [&](const QString& name) {
        QQuickItem* it = item(name);
        return it && it->isVisible();
    };
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("requestDeletion")); }));
    auto sendSupport = [&](const QString& message) {
        click(QStringLiteral("contactTile"));
        ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
        find(QStringLiteral("supportMessage"))->setProperty("text", message);
        settle();
        click(QStringLiteral("supportSend"));
        ASSERT_TRUE(waitGone(QStringLiteral("supportDialog")));
    };
    auto requestDeletion = [&] {
        click(QStringLiteral("requestDeletion"));
        ASSERT_TRUE(waitOpened(QStringLiteral("deletionDialog")));
        click(QStringLiteral("deletionSend"));
        ASSERT_TRUE(waitGone(QStringLiteral("deletionDialog")));
    };
    // Kept so the restart reuses the port the client already points at.
    const quint16 port = service.port();
    auto restartService = [&] {
        CloudServiceFixture::Options same;
        same.port = port;
        ASSERT_TRUE(service.start(same)) << service.errorString().toStdString();
        // The restart step waits until the client has reconnected.
        ASSERT_TRUE(waitFor([&] { return client->isReady(); }));
    };
    auto stopService = [&] {
        service.stop();
        // Waiting until the client sees the loss makes each send below take the failure path.
        ASSERT_TRUE(waitFor([&] { return !client->isReady(); }));
    };

    stopService();
    sendSupport(QStringLiteral("Written while the service is down"));
    ASSERT_TRUE(waitFor([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), QStringLiteral("Failed to send message. Please try again."));
    requestDeletion();
    ASSERT_TRUE(waitFor([&] {
        // A failed deletion request has its own message, and the pending card must not appear.
        return snackBar() == QStringLiteral("Something went wrong. Check your connection and try again.");
    })) << snackBar().toStdString();
    EXPECT_TRUE(visible(QStringLiteral("requestDeletion")));
    EXPECT_FALSE(visible(QStringLiteral("deletionPendingText")));

    restartService();
    sendSupport(QStringLiteral("Written with the service up"));
    ASSERT_TRUE(
        waitFor([&] { return snackBar() == QStringLiteral("Message sent. We'll get back to you soon."); }));
    const std::vector<QJsonObject> messages = adminDocuments(QStringLiteral("support"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0][QStringLiteral("data")][QStringLiteral("message")].toString(),
              QStringLiteral("Written with the service up"));
    // Neither the support message nor the deletion request written while the service was down
    // reaches it later.
    EXPECT_TRUE(adminDocuments(QStringLiteral("deletions")).empty());

    // A request the service has; its withdrawal while the service is down is undone.
    requestDeletion();
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("withdrawButton")); }));
    stopService();
    click(QStringLiteral("withdrawButton"));
    // The withdrawal is queued as a pending write while the service is down.
    ASSERT_FALSE(client->cache()->pendingWrites().empty());
    // Past the bound the withdrawal is undone: the pending card again, and nothing left to send.
    ASSERT_TRUE(waitFor([&] {
        return client->cache()->pendingWrites().empty() && visible(QStringLiteral("withdrawButton"));
    }));
    restartService();
    ASSERT_TRUE(drained());
    const std::vector<QJsonObject> requests = adminDocuments(QStringLiteral("deletions"));
    ASSERT_EQ(requests.size(), 1u);
    // After the undone withdrawal and the restart, the request on the service is still pending.
    EXPECT_EQ(requests[0][QStringLiteral("data")][QStringLiteral("status")].toString(),
              QStringLiteral("pending"));
}

// A first sign-in through the screen, each round on a new service and device. The service's first
// snapshot of the profile reaches the device after the screen's own read of it, so the profile sync
// first sees the missing profile from the cache and then, from the server, the screen's write of the
// profile while that write still waits for its acknowledgement: the profile ends with the device's
// currency and balance.
class FirstSignInTest : public ServiceScreensTest, public ::testing::WithParamInterface<int> {
  protected:
    // Unlike the base SetUp, the client talks to the service through a relay. Its request
    // predicate returns false for every request, and snapshotAfterRead takes paths of one slash
    // under "users/", so "users/abc" matches while "users/abc/expenses", with two slashes, does
    // not.
    void SetUp() override {
        ASSERT_TRUE(service.start()) << service.errorString().toStdString();
        relay = std::make_unique<RefusingRelay>(service.wsUrl().toString(),
                                                [](const cloud::Request&) { return false; });
        relay->snapshotAfterRead([](const std::string& path) {
            return path.rfind("users/", 0) == 0 && std::count(path.begin(), path.end(), '/') == 1;
        });
        client = newClient(homes.emplace_back(std::make_unique<QTemporaryDir>())->path(), relay->url());
        ASSERT_TRUE(client);
        platform::registry().auth = client;
        platform::registry().cloudDocuments = client;
        platform::registry().cloudApp = client;
        cloudReady = true;
    }
    std::unique_ptr<RefusingRelay> relay;
};

TEST_P(FirstSignInTest, TheProfileTakesTheDevicesCurrencyAndBalance) {
    // The device's currency, savings, two expenses and a goal are set before any account exists.
    state().notifier(settingsProvider).setCurrency("EUR");
    state().notifier(settingsProvider).setSavings(300.0);
    for (const char* name : {"Rent", "Gym"}) {
        Expense e;
        e.name = name;
        e.amount = 50;
        e.currency = "EUR";
        e.createdDate = "2026-03-01T10:00:00.000";
        runTask(state().notifier(dataProvider).saveExpense(e));
    }
    SavingsGoal goal;
    goal.name = "Trip";
    goal.targetAmount = 1000;
    goal.currency = "EUR";
    runTask(state().notifier(dataProvider).saveGoal(goal));
    // Kept alive as the root view keeps it.
    const ProviderSubscription profileSync =
        state().listen(profileSyncProvider, [](const std::monostate&) {});
    settle();

    openLogin();
    click(QStringLiteral("loginSwitch"));
    // Each round signs up with its own address, round0 to round19.
    fill(QStringLiteral("round%1@example.com").arg(GetParam()), QStringLiteral("secret1"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return atHome(); })) << error().toStdString();
    const QString uid = client->currentUser()->uid;
    const QString path = QStringLiteral("users/") + uid;
    // Complete means no writes still pending and both the currency and the savings_balance fields
    // present.
    auto complete = [](const platform::DocumentSnapshot& s) {
        return !s.metadata.hasPendingWrites && s.fields.find("currency") && s.fields.find("savings_balance");
    };
    // The device's view first (it asks the service nothing), then the service itself.
    ASSERT_TRUE(waitFor([&] {
        try {
            // Reading from the cache throws CloudError while the document is not there, which
            // counts as not yet complete.
            return complete(runTask(client->getDocument(path, platform::CloudSource::cache)));
        } catch (const platform::CloudError&) {
            return false;
        }
    })) << platform::toJson(runTask(client->getDocument(path, platform::CloudSource::cache)).fields).dump();
    const platform::DocumentSnapshot profile =
        runTask(client->getDocument(path, platform::CloudSource::standard));
    EXPECT_FALSE(profile.metadata.fromCache);
    // held() is expected to be 1.
    EXPECT_EQ(relay->held(), 1);
    ASSERT_TRUE(complete(profile)) << platform::toJson(profile.fields).dump();
    EXPECT_EQ(*profile.fields.find("currency")->text(), "EUR");
    EXPECT_EQ(profile.fields.find("savings_balance")->number(), 300.0);
    EXPECT_EQ(*profile.fields.find("id")->text(), uid.toStdString());
    EXPECT_EQ(*profile.fields.find("email")->text(),
              QStringLiteral("round%1@example.com").arg(GetParam()).toStdString());
}

// Twenty rounds, each with its own SetUp and so its own service, relay and device.
INSTANTIATE_TEST_SUITE_P(TwentyRounds, FirstSignInTest, ::testing::Range(0, 20));

} // namespace
} // namespace tallowick::test
