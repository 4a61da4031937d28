/*
 * Drives the sign-in page through its real view on fake auth and cloud services, then checks what
 * each action leaves in those fakes, in the device store and on screen. The fixture puts its fakes
 * in the platform registry and sets cloudReady in its constructor, so they are in place before the
 * first state() builds the container. Each test types, clicks or presses keys through the
 * AppUiTest helpers, then waits until the page goes home, shows its error line or shows a snack
 * bar. A derived fixture turns cloudReady off to check the page when the cloud counts as not
 * started. The first test checks the code-to-message table on its own, without a view.
 */
#include "data/local_repository.h"
#include "settings/settings_fixture.h"
#include "state/repositories.h"
#include "state/sync_status.h"
#include "support/fake_cloud.h"
#include "ui/account/login_view_model.h"

namespace tallowick::test {
namespace {

// Eleven codes each get their own key. An unknown code, the empty code and an upper-case spelling
// of a known code all get the generic key, so codes are matched exactly and case matters.
TEST(AuthMessage, ElevenCodesAndTheGenericTextForAnyOther) {
    const std::pair<const char*, const char*> table[] = {
        {"invalid-email", "authErrorInvalidEmail"},
        {"user-disabled", "authErrorUserDisabled"},
        {"user-not-found", "authErrorUserNotFound"},
        {"wrong-password", "authErrorWrongPassword"},
        {"email-already-in-use", "authErrorEmailInUse"},
        {"weak-password", "authErrorWeakPassword"},
        {"too-many-requests", "authErrorTooManyRequests"},
        {"network-request-failed", "authErrorNetwork"},
        {"invalid-credential", "authErrorInvalidCredential"},
        {"operation-not-allowed", "authErrorNotAllowed"},
        {"missing-password", "authErrorMissingPassword"},
        {"unsupported-platform", "authErrorGeneric"},
        {"", "authErrorGeneric"},
        {"WRONG-PASSWORD", "authErrorGeneric"},
    };
    // Streaming the code into the failure message shows which row failed.
    for (const auto& [code, key] : table)
        EXPECT_STREQ(ui::authMessageKey(QString::fromLatin1(code)), key) << code;
}

// The constructor runs before each test body, so the registry fakes and cloudReady are set before
// any page builds the state.
class LoginScreenTest : public SettingsUiTest {
  protected:
    LoginScreenTest() {
        platform::registry().auth = auth;
        platform::registry().cloudDocuments = db;
        cloudReady = true;
    }

    // Home, then the sign-in page on top of it, as the sync line opens it.
    void open() { openPage(QStringLiteral("/login"), QStringLiteral("loginMain")); }
    // Each field is focused because typed keys go to the focused item. Its text is cleared first,
    // so a second fill replaces the old text instead of adding to it. The email is filled before
    // the password, which leaves focus in the password field; the Return key in the first test
    // depends on that.
    void fill(const QString& email, const QString& password) {
        for (auto [name, text] : {std::pair{QStringLiteral("loginEmail"), email},
                                  std::pair{QStringLiteral("loginPassword"), password}}) {
            QQuickItem* field = item(name);
            field->forceActiveFocus();
            field->setProperty("text", QString());
            type(text);
        }
    }
    // Empty both when the error line does not exist and when it is hidden, so waiting for a
    // non-empty error waits for the line to show.
    QString error() {
        QQuickItem* line = item(QStringLiteral("loginError"));
        return line && line->isVisible() ? line->property("text").toString() : QString();
    }
    // Home means the router's stack holds "/" alone, so the login page was popped rather than a
    // new page pushed over it.
    bool atHome() { return router().locations() == QStringList{QStringLiteral("/")}; }
    // A missing main button also counts as ended, because the page may already have been removed.
    bool busyEnded() {
        QQuickItem* main = item(QStringLiteral("loginMain"));
        return !main || main->isEnabled();
    }

    // db is built on service, so writes through db show up in service's documents. auth is kept
    // separate from both.
    std::shared_ptr<FakeCloudService> service = std::make_shared<FakeCloudService>();
    std::shared_ptr<FakeCloudDocuments> db = std::make_shared<FakeCloudDocuments>(service);
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
};

TEST_F(LoginScreenTest, CreatingAnAccountMovesTheDevicesExpensesInAndTheSyncLineTurnsLive) {
    seed("Rent", 900, "Housing");
    open();
    click(QStringLiteral("loginSwitch"));
    EXPECT_EQ(item(QStringLiteral("loginHeading"))->property("text").toString(),
              QStringLiteral("Create Account"));
    EXPECT_FALSE(item(QStringLiteral("forgotPassword"))->isVisible());
    // Both values have whitespace around them. The checks below show that the account's email is
    // trimmed but the password is kept exactly as typed.
    fill(QStringLiteral("  new@example.com \t"), QStringLiteral(" secret1 "));
    // Enter in the password field runs the main button.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return atHome(); }));

    const std::optional<platform::AuthUser> user = auth->currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, QStringLiteral("new@example.com"));
    // The password went as typed: signing in again with it works.
    (void)runTask(auth->signOut());
    EXPECT_NO_THROW(
        runTask(auth->signInWithPassword(QStringLiteral("new@example.com"), QStringLiteral(" secret1 "))));

    // Cloud writes are queued, so the test waits for none to be pending before it reads the
    // service's documents.
    ASSERT_TRUE(waitFor([&] { return db->pendingWrites() == 0; }));
    const platform::CloudFields* profile = service->document(QStringLiteral("users/") + user->uid);
    ASSERT_TRUE(profile);
    EXPECT_EQ(*profile->find("id")->text(), user->uid.toStdString());
    EXPECT_EQ(*profile->find("email")->text(), "new@example.com");
    // created_at comes from the fixture's settable clock, so the expected text is the same on
    // every run.
    EXPECT_EQ(*profile->find("created_at")->text(), localIso(clock.now()));
    int expenses = 0;
    for (const auto& [path, fields] : service->documents())
        if (path.startsWith(QStringLiteral("users/") + user->uid + QStringLiteral("/expenses/"))) {
            ++expenses;
            EXPECT_EQ(*fields.find("name")->text(), "Rent");
        }
    EXPECT_EQ(expenses, 1);
    // The expense was moved, not copied: the device repository is now empty, and the loop above
    // found exactly one expense under the user's path.
    EXPECT_TRUE(state().read(localRepoProvider)->isEmpty());
    EXPECT_EQ(state().read(syncStatusProvider).mode, SyncMode::live);
    ASSERT_TRUE(waitFor([&] {
        QObject* text = find(QStringLiteral("syncText"));
        return text && text->property("text").toString() == QStringLiteral("Live sync on all your devices");
    }));
}

TEST_F(LoginScreenTest, AnExistingProfileIsLeftAsItIsAndAnEmptyDeviceImportsNothing) {
    auth->addAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"), QStringLiteral("u1"));
    service->set(QStringLiteral("users/u1"),
                 platform::CloudFields{{"id", "u1"}, {"created_at", "2020-01-01T00:00:00.000"}});
    // Burn records alone do not count as data to import.
    runTask(state().read(localRepoProvider)->recordToday("USD", 1.0, 30.0));
    open();
    fill(QStringLiteral("a@b.c"), QStringLiteral("secret1"));
    click(QStringLiteral("loginMain"));
    ASSERT_TRUE(waitFor([&] { return atHome(); }));
    const platform::CloudFields* profile = service->document(QStringLiteral("users/u1"));
    EXPECT_EQ(*profile->find("created_at")->text(), "2020-01-01T00:00:00.000");
    // The profile that already existed keeps its created_at and gets no email field, so sign-in
    // left it as it was.
    EXPECT_EQ(profile->find("email"), nullptr);
    // Nothing was imported: the device keeps its records.
    EXPECT_TRUE(prefs->contains(QStringLiteral("db_history")));
}

TEST_F(LoginScreenTest, AWrongPasswordShowsItsMessageAndTheModeSwitchKeepsIt) {
    auth->addAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"), QStringLiteral("u1"));
    open();
    fill(QStringLiteral("a@b.c"), QStringLiteral("nope!!"));
    click(QStringLiteral("loginMain"));
    ASSERT_TRUE(waitFor([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), QStringLiteral("Incorrect password. Please try again."));
    // The main button is enabled again after the failure, so the user can retry.
    EXPECT_TRUE(busyEnded());
    EXPECT_FALSE(atHome());
    EXPECT_EQ(auth->currentUser(), std::nullopt);

    // Switching to create-account mode keeps the error line and the text in both fields.
    click(QStringLiteral("loginSwitch"));
    EXPECT_EQ(error(), QStringLiteral("Incorrect password. Please try again."));
    EXPECT_EQ(item(QStringLiteral("loginEmail"))->property("text").toString(), QStringLiteral("a@b.c"));
    EXPECT_EQ(item(QStringLiteral("loginPassword"))->property("text").toString(), QStringLiteral("nope!!"));
}

TEST_F(LoginScreenTest, GoogleEndsInTheGenericMessageAndAppleAsksForEmailAndName) {
    open();
    click(QStringLiteral("googleButton"));
    ASSERT_TRUE(waitFor([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), QStringLiteral("Sign in failed. Please try again."));
    EXPECT_EQ(auth->currentUser(), std::nullopt);

    click(QStringLiteral("appleButton"));
    ASSERT_TRUE(waitFor([&] { return atHome(); }));
    ASSERT_EQ(auth->providerScopes.size(), 2u);
    EXPECT_EQ(auth->providerScopes[0], QStringList());
    // providerScopes records one entry per provider sign-in: empty for the first button and email
    // plus name for the second.
    EXPECT_EQ(auth->providerScopes[1], (QStringList{QStringLiteral("email"), QStringLiteral("name")}));
}

TEST_F(LoginScreenTest, ForgotPasswordWithABlankAndWithAnAddress) {
    open();
    // A whitespace-only email is rejected by the page itself, so no reset request reaches the
    // fake.
    fill(QStringLiteral("   "), QString());
    click(QStringLiteral("forgotPassword"));
    EXPECT_EQ(error(), QStringLiteral("Please enter your email"));
    EXPECT_TRUE(auth->resetRequests.empty());

    fill(QStringLiteral(" someone@example.com "), QString());
    click(QStringLiteral("forgotPassword"));
    ASSERT_TRUE(waitFor([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), QStringLiteral("If an account exists, a reset email has been sent."));
    // The address reaches the fake with its surrounding spaces removed.
    EXPECT_EQ(auth->resetRequests, std::vector<QString>{QStringLiteral("someone@example.com")});
    // The error line is left as it was.
    EXPECT_EQ(error(), QStringLiteral("Please enter your email"));
}

TEST_F(LoginScreenTest, AFailedResetStillReportsTheSameMessage) {
    auth->failWith = QStringLiteral("network-request-failed");
    open();
    fill(QStringLiteral("x@y.z"), QString());
    click(QStringLiteral("forgotPassword"));
    ASSERT_TRUE(waitFor([&] { return !snackBar().isEmpty(); }));
    // The snack bar text does not depend on whether the fake's reset failed.
    EXPECT_EQ(snackBar(), QStringLiteral("If an account exists, a reset email has been sent."));
}

TEST_F(LoginScreenTest, ContinuingWithoutAnAccountGoesHomeAndWritesNothing) {
    open();
    click(QStringLiteral("continueAsGuest"));
    // Guest mode goes home without any wait, writes nothing to the cloud and signs no one in.
    EXPECT_TRUE(atHome());
    EXPECT_TRUE(db->writes.empty());
    EXPECT_EQ(auth->currentUser(), std::nullopt);
}

class LoginWithoutCloudTest : public LoginScreenTest {
  protected:
    // This runs after the base constructor has set cloudReady to true, and before any test builds
    // the state.
    LoginWithoutCloudTest() { cloudReady = false; }
};

TEST_F(LoginWithoutCloudTest, EverySignInFailsGenericallyAndTheResetStillReports) {
    auth->addAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"), QStringLiteral("u1"));
    open();
    fill(QStringLiteral("a@b.c"), QStringLiteral("secret1"));
    click(QStringLiteral("loginMain"));
    ASSERT_TRUE(waitFor([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), QStringLiteral("Sign in failed. Please try again."));
    click(QStringLiteral("forgotPassword"));
    ASSERT_TRUE(waitFor([&] { return !snackBar().isEmpty(); }));
    // With the cloud not ready, the snack bar still shows, but no reset request reaches the fake.
    EXPECT_TRUE(auth->resetRequests.empty());
}

} // namespace
} // namespace tallowick::test
