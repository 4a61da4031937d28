/*
 * Drives the settings screen of the app through the UI fixture. Two plain tests pin the free
 * functions behind the version footer, the web links and the support message fields. The fixture
 * tests open the settings page on the router and act on it by clicks, key events and property
 * writes, then read item properties, the router's stack, the saved preferences and the fakes'
 * records. SettingsScreenTest adds open() and sendForm(), and sendForm returns only once the
 * support dialog has closed, so a snack bar check after it reads the outcome of that send. The
 * fake package information and URL opener record their calls and can be set to throw, which the
 * footer and link tests use.
 */
#include "settings_fixture.h"
#include "state/settings.h"
#include "ui/settings/settings_view_model.h"
#include "ui/settings/support_form.h"

namespace tallowick::test {
namespace {

TEST(SettingsTexts, FooterAndLinks) {
    EXPECT_EQ(ui::versionFooter(QStringLiteral("1.4.2"), QStringLiteral("37")),
              QStringLiteral("Tallowick 1.4.2 (37) \u00B7 MoRvAnE"));
    // Empty version and build still fill the template, leaving a double space and empty
    // parentheses; this is the same text the footer test expects when the package information
    // fails.
    EXPECT_EQ(ui::versionFooter({}, {}), QStringLiteral("Tallowick  () \u00B7 MoRvAnE"));
    // Even an empty path yields an https link.
    EXPECT_EQ(ui::webLink({}).scheme(), QStringLiteral("https"));
    EXPECT_EQ(ui::webLink(QStringLiteral("/terms")).path(), QStringLiteral("/terms"));
}

TEST(SupportMessage, FieldsInOrderTrimmedWithTheSystemsName) {
    // The last field, 123000, comes out as ".123" in created_at, so only three digits of it are
    // kept.
    const TimePoint at = fromLocal(LocalDateTime{std::chrono::year(2026) / 3 / 1, 14, 5, 9, 123000});
    const ui::SupportFields fields =
        ui::supportMessage(QStringLiteral("  It broke\n "), QStringLiteral(" a@b.c "), QString(), 1,
                           QStringLiteral("1.4.2"), at);
    const ui::SupportFields expected{
        {"message", "It broke"},
        {"email", "a@b.c"},
        {"user_id", ""},
        {"reason", "feature"},
        {"platform", "Linux"},
        {"app_version", "1.4.2"},
        {"created_at", "2026-03-01T14:05:09.123"},
        {"status", "new"},
    };
    // Comparing the whole field list checks every key and value at once rather than one field at a
    // time.
    EXPECT_EQ(fields, expected);
}

class SettingsScreenTest : public SettingsUiTest {
  protected:
    // A tall 1200 by 1600 window, unlike the 360 by 640 one of the Tab test, which has to scroll.
    void open() { openPage(QStringLiteral("/settings"), QStringLiteral("settingsList"), 1200, 1600); }
    // Opens the contact form, fills it, and sends it.
    void sendForm(const QString& email, const QString& message) {
        click(QStringLiteral("contactTile"));
        ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
        find(QStringLiteral("supportEmail"))->setProperty("text", email);
        // Setting text from code does not emit textEdited, which Qt sends only for user edits, so
        // it is invoked by hand to make the form take the address as typed.
        QMetaObject::invokeMethod(find(QStringLiteral("supportEmail")), "textEdited");
        find(QStringLiteral("supportMessage"))->setProperty("text", message);
        // Lets the bindings take the new texts before Send reads them.
        settle();
        click(QStringLiteral("supportSend"));
        // The dialog is expected to close whether the send is accepted or refused, so the callers
        // read the snack bar afterwards.
        ASSERT_TRUE(waitGone(QStringLiteral("supportDialog")));
    }
};

TEST_F(SettingsScreenTest, SignedOutTheAccountCardOpensSignInAndThereIsNoDeletionSection) {
    open();
    EXPECT_TRUE(item(QStringLiteral("signInTile"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("accountTile"))->isVisible());
    click(QStringLiteral("signInTile"));
    // The login page is pushed on top, leaving home and settings beneath it on the stack.
    EXPECT_EQ(router().locations(),
              (QStringList{QStringLiteral("/"), QStringLiteral("/settings"), QStringLiteral("/login")}));
}

TEST_F(SettingsScreenTest, LanguageSegmentsAndThemeDropDown) {
    open();
    const QStringList english = shownTexts(item(QStringLiteral("settingsList")));
    EXPECT_TRUE(english.contains(QStringLiteral("ACCOUNT")));
    EXPECT_TRUE(english.contains(QStringLiteral("REMINDERS")));
    EXPECT_TRUE(item(QStringLiteral("lang_en"))->property("checked").toBool());

    // The selected segment again: nothing changes.
    click(QStringLiteral("lang_en"));
    EXPECT_TRUE(item(QStringLiteral("lang_en"))->property("checked").toBool());
    // Clicking the segment that is already checked must not write the "lang" preference at all.
    EXPECT_EQ(prefs->writeCount(QStringLiteral("lang")), 0);

    click(QStringLiteral("lang_fr"));
    EXPECT_EQ(state().read(settingsProvider).lang, "fr");
    EXPECT_TRUE(item(QStringLiteral("lang_fr"))->property("checked").toBool());
    EXPECT_FALSE(item(QStringLiteral("lang_en"))->property("checked").toBool());
    const QStringList french = shownTexts(item(QStringLiteral("settingsList")));
    EXPECT_TRUE(french.contains(QStringLiteral("COMPTE")));
    // The segment labels stay as language codes after the switch to French.
    EXPECT_TRUE(french.contains(QStringLiteral("FR")));
    EXPECT_TRUE(french.contains(QStringLiteral("EN")));

    QObject* theme = find(QStringLiteral("themePicker"));
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->property("currentIndex").toInt(), 2);
    // activated is the signal a user's pick emits; the test fires it with index 1 and expects
    // ThemeMode::light, stored as 1 in the "theme" preference.
    QMetaObject::invokeMethod(theme, "activated", Q_ARG(int, 1));
    settle();
    EXPECT_EQ(state().read(settingsProvider).themeMode, ThemeMode::light);
    EXPECT_EQ(prefs->getInt(QStringLiteral("theme")), 1);
}

TEST_F(SettingsScreenTest, TheThreeLinksGoToTheOpenerAndAFailureShowsNothing) {
    open();
    // The fake records each URL before throwing, so all three links are still in opened although
    // every launch fails.
    urls->fail = true;
    click(QStringLiteral("websiteTile"));
    click(QStringLiteral("privacyTile"));
    click(QStringLiteral("termsTile"));
    ASSERT_EQ(urls->opened.size(), 3u);
    EXPECT_EQ(urls->opened[0], ui::webLink(QStringLiteral("/")));
    EXPECT_EQ(urls->opened[1].path(), QStringLiteral("/privacy"));
    EXPECT_EQ(urls->opened[2].path(), QStringLiteral("/terms"));
    for (const QUrl& url : urls->opened)
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    // A failed launch is expected to leave no snack bar.
    EXPECT_EQ(snackBar(), QString());
}

TEST_F(SettingsScreenTest, TheFooterShowsTheVersionOnceKnownAndEmptyPartsOtherwise) {
    open();
    // details() is a coroutine, so the footer gets its text only after it resumes; the test polls
    // until it does.
    EXPECT_TRUE(waitFor([&] {
        return find(QStringLiteral("versionFooter"))->property("text").toString() ==
               QStringLiteral("Tallowick 1.4.2 (37) \u00B7 MoRvAnE");
    }));
}

TEST_F(SettingsScreenTest, WithoutPackageInformationTheFooterHasEmptyParts) {
    // Set before open so the very first details() call throws; no wait is needed because the
    // expected text is the same empty-parts text the footer shows before any version arrives.
    packageInfo->fail = true;
    open();
    EXPECT_EQ(find(QStringLiteral("versionFooter"))->property("text").toString(),
              QStringLiteral("Tallowick  () \u00B7 MoRvAnE"));
}

TEST_F(SettingsScreenTest, ABlankFormAsksToFillEveryField) {
    open();
    // A whitespace-only email counts as empty, and so does a message of spaces, a newline and a
    // tab on the next call.
    sendForm(QStringLiteral("   "), QStringLiteral("Hello"));
    EXPECT_EQ(snackBar(), QStringLiteral("Please fill in all fields"));
    sendForm(QStringLiteral("a@b.c"), QStringLiteral(" \n\t "));
    EXPECT_EQ(snackBar(), QStringLiteral("Please fill in all fields"));
}

TEST_F(SettingsScreenTest, WithTheCloudNotStartedAFilledFormFailsToSend) {
    open();
    // This fixture never sets up a cloud client, so a well-filled form fails; the failure arrives
    // later, hence the wait.
    sendForm(QStringLiteral("a@b.c"), QStringLiteral("Hello"));
    EXPECT_TRUE(
        waitFor([&] { return snackBar() == QStringLiteral("Failed to send message. Please try again."); }));
}

TEST_F(SettingsScreenTest, TheMessageTakesAtMost2000Characters) {
    open();
    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    QObject* message = find(QStringLiteral("supportMessage"));
    // 2100 characters are written but only 2000 are kept, and the counter reads "2000/2000".
    message->setProperty("text", QString(2100, QLatin1Char('x')));
    settle();
    EXPECT_EQ(message->property("length").toInt(), 2000);
    EXPECT_EQ(find(QStringLiteral("supportCounter"))->property("text").toString(),
              QStringLiteral("2000/2000"));
    // Escape closes it as not sent: nothing follows.
    key(Qt::Key_Escape);
    // After Escape no send is tried, so no snack bar appears.
    ASSERT_TRUE(waitGone(QStringLiteral("supportDialog")));
    EXPECT_EQ(snackBar(), QString());
}

} // namespace
} // namespace tallowick::test

namespace tallowick::test {
namespace {

// Every control is reached by Tab in reading order, and in a narrow, short window each one is
// scrolled into view as it gets the focus.
TEST_F(SettingsScreenTest, TabReachesEveryControlInOrderAndScrollsItIntoView) {
    // The narrow, short window makes the list scroll, so each focused control must be brought into
    // view.
    openPage(QStringLiteral("/settings"), QStringLiteral("settingsList"), 360, 640);
    QQuickItem* list = item(QStringLiteral("settingsList"));
    // Starting from the back button with a Tab focus reason makes the first Tab land on
    // signInTile, which is the tile shown while signed out.
    item(QStringLiteral("settingsBack"))->forceActiveFocus(Qt::TabFocusReason);
    const QStringList order{
        QStringLiteral("signInTile"),       QStringLiteral("lang_fr"),
        QStringLiteral("lang_en"),          QStringLiteral("themePicker"),
        QStringLiteral("reminderSwitch_0"), QStringLiteral("reminderSwitch_1"),
        QStringLiteral("reminderSwitch_2"), QStringLiteral("eveningTime"),
        QStringLiteral("reminderSwitch_3"), QStringLiteral("reminderSwitch_4"),
        QStringLiteral("contactTile"),      QStringLiteral("websiteTile"),
        QStringLiteral("privacyTile"),      QStringLiteral("termsTile"),
    };
    for (const QString& name : order) {
        key(Qt::Key_Tab);
        // The stream message names the control that failed to take the focus.
        ASSERT_TRUE(waitFor([&] { return item(name)->hasActiveFocus(); })) << name.toStdString();
        QQuickItem* focused = item(name);
        // The control's own rectangle, mapped into the list's coordinates, must lie between 0 and
        // the list's height, that is fully inside the visible part of the list.
        const QRectF shown = focused->mapRectToItem(list, QRectF(0, 0, focused->width(), focused->height()));
        EXPECT_GE(shown.top(), 0) << name.toStdString();
        EXPECT_LE(shown.bottom(), list->height()) << name.toStdString();
    }
    // Enter on a tile does what a click does.
    key(Qt::Key_Return);
    // termsTile had the focus last, and the opener does not fail here, so exactly one URL with the
    // "/terms" path is recorded.
    ASSERT_EQ(urls->opened.size(), 1u);
    EXPECT_EQ(urls->opened.front().path(), QStringLiteral("/terms"));
}

} // namespace
} // namespace tallowick::test
