// The sign-in and settings screens in each theme and language, in the states
// worth looking at. With TALLOWICK_SCREENSHOTS naming a folder (and a real
// display: xvfb-run with QT_QPA_PLATFORM=xcb), each state is also saved there
// as a PNG.
#include <QDir>
#include <QImage>

#include "settings/settings_fixture.h"
#include "support/fake_cloud.h"
#include "ui/common/theme.h"

namespace tallowick::test {
namespace {

// One look: a language code, a theme, and a name used both as the test-name suffix and in
// screenshot file names.
struct Look {
    const char* lang;
    ThemeMode theme;
    const char* name;
};

class ScreensInAllLooksTest : public SettingsUiTest, public ::testing::WithParamInterface<Look> {
  protected:
    // The language and theme go into prefs before any page opens, so the state reads them when it
    // is first built. The 24-hour clock is used for "fr" only.
    ScreensInAllLooksTest() {
        platform::registry().auth = auth;
        platform::registry().cloudDocuments = db;
        cloudReady = true;
        use24HourClock(std::string(GetParam().lang) == "fr");
        prefs->put(QStringLiteral("lang"), QString::fromLatin1(GetParam().lang));
        prefs->put(QStringLiteral("theme"), static_cast<qint64>(GetParam().theme));
    }
    // The root view's look as the entry sets it from the settings, without a cross-fade.
    void applyLook() {
        // With no cross-fade, the dark() check after settle sees the final theme rather than one
        // partway through a transition.
        theme().setTransitionDuration(0);
        view().rootObject()->setProperty("themeMode", static_cast<int>(GetParam().theme));
        settle();
        EXPECT_EQ(theme().dark(), GetParam().theme == ThemeMode::dark);
    }

    // Saves the window when asked to; the picture must not be blank either way.
    void snap(const QString& state) {
        settle();
        const QString folder = qEnvironmentVariable("TALLOWICK_SCREENSHOTS");
        // A picture for a person waits for the page and popup transitions to end.
        if (!folder.isEmpty())
            waitFor([] { return false; }, 600);
        const QImage image = view().grabWindow();
        // A null grab fails the test, and the message names the state.
        ASSERT_FALSE(image.isNull()) << state.toStdString();
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // The file name is the state, an underscore and the look name, for example
            // login_signin_error_en_dark.png.
            image.save(folder + QLatin1Char('/') + state + QLatin1Char('_') +
                       QString::fromLatin1(GetParam().name) + QStringLiteral(".png"));
        }
    }
    // This hides AppUiTest::waitFor in this fixture. It returns nothing and does not flush
    // deferred deletes, so tests that need a result call AppUiTest::waitFor by its full name.
    static void waitFor(const std::function<bool()>& condition, int ms) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition() && elapsed.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Unlike the login test's fill, the field is not cleared first.
    void typeInto(const QString& field, const QString& text) {
        item(field)->forceActiveFocus();
        type(text);
    }

    std::shared_ptr<FakeCloudService> service = std::make_shared<FakeCloudService>();
    std::shared_ptr<FakeCloudDocuments> db = std::make_shared<FakeCloudDocuments>(service);
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
};

TEST_P(ScreensInAllLooksTest, SignInInBothModesWithAnErrorLine) {
    auth->addAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"), QStringLiteral("u1"));
    openPage(QStringLiteral("/login"), QStringLiteral("loginMain"), 1000, 900);
    applyLook();
    typeInto(QStringLiteral("loginEmail"), QStringLiteral("a@b.c"));
    typeInto(QStringLiteral("loginPassword"), QStringLiteral("wrong1"));
    click(QStringLiteral("loginMain"));
    // The error line must show before the picture is taken, or the snapshot would show the page
    // without it.
    ASSERT_TRUE(AppUiTest::waitFor([&] { return item(QStringLiteral("loginError"))->isVisible(); }));
    snap(QStringLiteral("login_signin_error"));
    click(QStringLiteral("loginSwitch"));
    // In create-account mode the forgot-password link is hidden. The second snapshot shows that
    // mode with the error line kept.
    EXPECT_FALSE(item(QStringLiteral("forgotPassword"))->isVisible());
    snap(QStringLiteral("login_create_error"));
}

TEST_P(ScreensInAllLooksTest, SettingsSignedOutWithTheSupportDialogAndTheTimePicker) {
    openPage(QStringLiteral("/settings"), QStringLiteral("settingsList"), 1000, 1500);
    applyLook();
    EXPECT_TRUE(item(QStringLiteral("signInTile"))->isVisible());
    snap(QStringLiteral("settings_signed_out"));

    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    typeInto(QStringLiteral("supportMessage"), QStringLiteral("The evening reminder came twice."));
    snap(QStringLiteral("support_dialog"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone(QStringLiteral("supportDialog")));

    click(QStringLiteral("eveningTime"));
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    snap(QStringLiteral("time_picker"));
}

TEST_P(ScreensInAllLooksTest, SettingsSignedInWithTheDeletionPending) {
    auth->signIn(QStringLiteral("u1"), QStringLiteral("me@example.com"));
    // A pending deletion request for the signed-in user. The card appears only after the page
    // loads this request, hence the wait below.
    service->set(QStringLiteral("deletion_requests/u1"),
                 platform::CloudFields{{"status", "pending"},
                                       {"created_at", platform::CloudTimestamp{1772370000000000}}});
    openPage(QStringLiteral("/settings"), QStringLiteral("settingsList"), 1000, 1500);
    applyLook();
    ASSERT_TRUE(AppUiTest::waitFor([&] {
        QQuickItem* card = item(QStringLiteral("deletionPending"));
        return card && card->isVisible();
    }));
    // The expected date text is the same in every look, whatever the language.
    EXPECT_TRUE(item(QStringLiteral("deletionPendingText"))
                    ->property("text")
                    .toString()
                    .contains(QStringLiteral("01/03/2026")));
    snap(QStringLiteral("settings_signed_in_pending"));
}

// Four looks, each language paired with each theme. The lambda names each instance by its look
// name.
INSTANTIATE_TEST_SUITE_P(Looks, ScreensInAllLooksTest,
                         ::testing::Values(Look{"en", ThemeMode::dark, "en_dark"},
                                           Look{"en", ThemeMode::light, "en_light"},
                                           Look{"fr", ThemeMode::dark, "fr_dark"},
                                           Look{"fr", ThemeMode::light, "fr_light"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallowick::test
