/*
 * Tests the reminders card of the settings screen. It first checks the pure helpers that print,
 * read and validate times of day. It then checks the card inside the settings fixture, whose fake
 * preferences and notification service let a test refuse permission, count permission requests and
 * read back what was stored. Times are minutes after midnight, so the default evening time of 1200
 * prints as 20:00. The card tests click by object name, open the time picker, type or press keys,
 * and wait for the stored settings because updates are not immediate.
 */
#include <cmath>

#include <QImage>
#include <QLocale>

#include "services/reminder_plan.h"
#include "settings_fixture.h"
#include "state/reminder_settings.h"

namespace tallowick::test {
namespace {

using ui::hourText;
using ui::localeUses24HourClock;
using ui::readHour;
using ui::timeOfDayText;

TEST(TimeOfDay, EnglishTwelveHourOrTwentyFourHourText) {
    struct Case {
        int minutes;
        const char* twelve;
        const char* twentyFour;
    };
    // 1200 minutes is hour 20, shown as 8:00 PM. Midnight (0) and noon (720) are the cases where
    // the hour modulo 12 is 0 and 12 is printed instead.
    for (const Case& c :
         {Case{1200, "8:00 PM", "20:00"}, Case{0, "12:00 AM", "00:00"}, Case{720, "12:00 PM", "12:00"},
          Case{425, "7:05 AM", "07:05"}, Case{1439, "11:59 PM", "23:59"}, Case{65, "1:05 AM", "01:05"}}) {
        EXPECT_EQ(timeOfDayText(c.minutes, false), QString::fromLatin1(c.twelve)) << c.minutes;
        EXPECT_EQ(timeOfDayText(c.minutes, true), QString::fromLatin1(c.twentyFour)) << c.minutes;
    }
    EXPECT_EQ(hourText(0, false), QStringLiteral("12 AM"));
    EXPECT_EQ(hourText(13, false), QStringLiteral("1 PM"));
    // On the 24-hour clock, hours are zero-padded to two digits.
    EXPECT_EQ(hourText(7, true), QStringLiteral("07"));
}

TEST(TimeOfDay, TypedHours) {
    // Hours are read as 0-23, or as 1-12 with an AM/PM suffix in any case, with or without spaces
    // or dots. 12 AM reads as 0 and 12 PM as 12.
    EXPECT_EQ(readHour(QStringLiteral("20")), 20);
    EXPECT_EQ(readHour(QStringLiteral(" 8 pm ")), 20);
    EXPECT_EQ(readHour(QStringLiteral("12 AM")), 0);
    EXPECT_EQ(readHour(QStringLiteral("12PM")), 12);
    EXPECT_EQ(readHour(QStringLiteral("7 a.m.")), 7);
    EXPECT_EQ(readHour(QStringLiteral("24")), std::nullopt);
    EXPECT_EQ(readHour(QStringLiteral("13 PM")), std::nullopt);
    EXPECT_EQ(readHour(QStringLiteral("eight")), std::nullopt);
    EXPECT_EQ(readHour(QString()), std::nullopt);
}

TEST(TimeOfDay, FieldsAreCheckedAsTheyAreTyped) {
    struct Case {
        const char* text;
        bool hour;
        QValidator::State state;
    };
    // Intermediate lets a field be empty while it is being typed in. Invalid is for text that
    // cannot become a time, such as "24", a partial suffix after 13, or a letter in a minute
    // field.
    constexpr auto ok = QValidator::Acceptable;
    constexpr auto partly = QValidator::Intermediate;
    constexpr auto refused = QValidator::Invalid;
    for (const Case& c :
         {Case{"", true, partly},      Case{"9", true, ok},         Case{"23", true, ok},
          Case{"24", true, refused},   Case{"99", true, refused},   Case{"123", true, refused},
          Case{"8 p", true, ok},       Case{"8 p.m.", true, ok},    Case{"12 AM", true, ok},
          Case{"13 p", true, refused}, Case{"0 am", true, refused}, Case{"pm", true, refused},
          Case{"8 x", true, refused},  Case{"", false, partly},     Case{"7", false, ok},
          Case{"59", false, ok},       Case{"60", false, refused},  Case{"75", false, refused},
          Case{"5a", false, refused},  Case{"-1", false, refused}}) {
        EXPECT_EQ(ui::timeFieldState(QString::fromLatin1(c.text), c.hour), c.state)
            << c.text << (c.hour ? " (hour)" : " (minute)");
    }
}

TEST(TimeOfDay, LocalesWithAndWithoutTheTwelveHourClock) {
    // en_GB counts as 24-hour even though it is English, so the choice follows the locale's clock,
    // not its language.
    EXPECT_FALSE(localeUses24HourClock(QLocale(QStringLiteral("en_US"))));
    EXPECT_TRUE(localeUses24HourClock(QLocale(QStringLiteral("fr_FR"))));
    EXPECT_TRUE(localeUses24HourClock(QLocale(QStringLiteral("en_GB"))));
}

class RemindersCardTest : public SettingsUiTest {
  protected:
    ReminderSettings stored() { return state().read(reminderSettingsProvider); }
    // Switch rows are numbered 0 to 4. Row 1 is weekly, row 2 is monthly, and row 3 is the evening
    // reminder whose subtitle carries the time.
    QQuickItem* switchOf(int row) { return item(QStringLiteral("reminderSwitch_%1").arg(row)); }
    QString eveningSubtitle() { return find(QStringLiteral("reminder_3"))->property("subtitle").toString(); }
};

TEST_F(RemindersCardTest, TurningASwitchOnWithPermissionRefusedShowsTheNoticeAndStaysOnAfterARestart) {
    // Weekly starts off so that the click turns it on, which is the direction that asks for
    // permission.
    prefs->put(QStringLiteral("notif_weekly"), false);
    notifications->permission = false;
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    ASSERT_TRUE(switchOf(1));
    EXPECT_FALSE(switchOf(1)->property("checked").toBool());

    click(switchOf(1));
    ASSERT_TRUE(waitFor([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(),
              QStringLiteral("Notifications are off for Tallowick. Turn them on in your phone settings to "
                             "get reminders."));
    // Permission is asked exactly once, and the switch is still stored as on: a refusal only
    // brings the notice.
    EXPECT_EQ(notifications->permissionAsked.size(), 1u);
    EXPECT_TRUE(stored().weekly);
    EXPECT_TRUE(switchOf(1)->property("checked").toBool());

    // A restart reads the stored switch.
    ProviderContainer again(
        {overrideWithValue(prefsProvider, std::shared_ptr<platform::KeyValueStore>(prefs))});
    EXPECT_TRUE(again.read(reminderSettingsProvider).weekly);
}

TEST_F(RemindersCardTest, TurningSwitchesOffAsksNothingAndShowsNoNotice) {
    notifications->permission = false;
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    // Row 3, the evening switch, is left out because it starts off; the time test below also
    // expects it off.
    for (int row : {0, 1, 2, 4}) {
        ASSERT_TRUE(switchOf(row)->property("checked").toBool()) << row;
        click(switchOf(row));
    }
    settle();
    EXPECT_TRUE(notifications->permissionAsked.empty());
    EXPECT_EQ(snackBar(), QString());
    const ReminderSettings s = stored();
    EXPECT_FALSE(s.renewals || s.weekly || s.monthly || s.comeback);

    // A tap on the row beside the switch flips it as well; on again asks once.
    notifications->permission = true;
    // reminder_2 is the monthly row itself, not its switch.
    click(QStringLiteral("reminder_2"));
    EXPECT_TRUE(waitFor([&] { return stored().monthly; }));
    EXPECT_EQ(notifications->permissionAsked.size(), 1u);
    EXPECT_EQ(snackBar(), QString());
}

TEST_F(RemindersCardTest, TheEveningTimeFollowsTheLocalesClock) {
    use24HourClock(false);
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    EXPECT_EQ(eveningSubtitle(), QStringLiteral("Every day at 8:00 PM"));
    // The English form in French too.
    state().notifier(settingsProvider).setLang("fr");
    settle();
    EXPECT_EQ(eveningSubtitle(), QStringLiteral("Chaque jour à 8:00 PM"));
}

TEST_F(RemindersCardTest, OnATwentyFourHourClockTheDefaultShowsAs2000) {
    use24HourClock(true);
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    EXPECT_EQ(eveningSubtitle(), QStringLiteral("Every day at 20:00"));
}

TEST_F(RemindersCardTest, Picking0705Stores425AndCancellingStoresNothing) {
    use24HourClock(true);
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);

    // Cancelled: nothing stored.
    click(QStringLiteral("eveningTime"));
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    // One Down changes the hour, so Cancel throws away a real edit. Afterwards neither the
    // settings nor the preference key have changed.
    key(Qt::Key_Down);
    click(QStringLiteral("timeCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("timePicker")));
    EXPECT_EQ(stored().eveningMinutes, 1200);
    // nullopt means the key was never written, not that it was written with the default.
    EXPECT_EQ(prefs->getInt(QStringLiteral("notif_evening_time")), std::nullopt);

    // By keyboard: Tab after the monthly switch reaches the time and Enter opens the picker; the
    // hour goes down from 20 to 7 (wrapping nowhere), Tab, the minute up to 5, Enter.
    switchOf(2)->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    ASSERT_TRUE(item(QStringLiteral("eveningTime"))->hasActiveFocus());
    key(Qt::Key_Return);
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    // Thirteen steps down from 20 reach 7, and five steps up from minute 0 reach 5. That gives
    // 07:05, which is 7*60+5 = 425 minutes.
    for (int i = 0; i < 13; ++i)
        key(Qt::Key_Down);
    key(Qt::Key_Tab);
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Up);
    EXPECT_EQ(find(QStringLiteral("timePreview"))->property("text").toString(), QStringLiteral("07:05"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitGone(QStringLiteral("timePicker")));
    EXPECT_TRUE(waitFor([&] { return stored().eveningMinutes == 425; })) << stored().eveningMinutes;
    EXPECT_EQ(prefs->getInt(QStringLiteral("notif_evening_time")), 425);
    // The evening switch stays as it was, and no permission was asked.
    EXPECT_FALSE(stored().evening);
    EXPECT_TRUE(notifications->permissionAsked.empty());
    EXPECT_EQ(eveningSubtitle(), QStringLiteral("Every day at 07:05"));
}

TEST_F(RemindersCardTest, ATypedTwelveHourTimeIsTaken) {
    use24HourClock(false);
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    click(QStringLiteral("eveningTime"));
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    QObject* hour = find(QStringLiteral("hourSpin"));
    ASSERT_TRUE(hour);
    // The spin box's contentItem is its text editor, which is where typed text goes.
    QQuickItem* editor = qvariant_cast<QQuickItem*>(hour->property("contentItem"));
    ASSERT_TRUE(editor);
    editor->forceActiveFocus();
    editor->setProperty("text", QStringLiteral("9"));
    // Leaving the field takes what was typed.
    key(Qt::Key_Tab);
    click(QStringLiteral("timeOk"));
    ASSERT_TRUE(waitGone(QStringLiteral("timePicker")));
    // "9" on a picker showing an evening hour is 9 PM.
    EXPECT_TRUE(waitFor([&] { return stored().eveningMinutes == 21 * 60; })) << stored().eveningMinutes;

    // Typed by keys: a field reached by Tab is typed over, and Enter on the keypad takes it.
    click(QStringLiteral("eveningTime"));
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    // Tab moves from the hour field to the minute field. Key_Enter is the keypad key, which is
    // separate from Return.
    type(QStringLiteral("7"));
    key(Qt::Key_Tab);
    type(QStringLiteral("5"));
    key(Qt::Key_Enter);
    ASSERT_TRUE(waitGone(QStringLiteral("timePicker")));
    // The picker showed 9 PM, so "7" is 7 PM.
    EXPECT_TRUE(waitFor([&] { return stored().eveningMinutes == 19 * 60 + 5; })) << stored().eveningMinutes;
}

// Out-of-range input is refused as it is typed, the header follows the fields while typing, and
// Enter never closes the picker on a value that is no time.
TEST_F(RemindersCardTest, ThePickerRefusesOutOfRangeInputAndFollowsItLive) {
    use24HourClock(true);
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    click(QStringLiteral("eveningTime"));
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    // Gives an empty string when contentItem is not an item, so that case shows up as a text
    // mismatch.
    const auto fieldText = [&](const char* spin) {
        auto* editor = qvariant_cast<QQuickItem*>(find(QLatin1String(spin))->property("contentItem"));
        return editor ? editor->property("text").toString() : QString();
    };
    const auto preview = [&] { return find(QStringLiteral("timePreview"))->property("text").toString(); };

    // Hour 99: the second 9 is refused; the header shows 09 before the field is left.
    type(QStringLiteral("99"));
    EXPECT_EQ(fieldText("hourSpin"), QStringLiteral("9"));
    EXPECT_EQ(preview(), QStringLiteral("09:00"));
    // Minute 75: the 5 is refused.
    key(Qt::Key_Tab);
    type(QStringLiteral("75"));
    EXPECT_EQ(fieldText("minuteSpin"), QStringLiteral("7"));
    EXPECT_EQ(preview(), QStringLiteral("09:07"));
    shot(QStringLiteral("time_picker_typed_99_75"));

    // An emptied field is no time: Enter leaves the picker open.
    key(Qt::Key_Backspace);
    EXPECT_EQ(fieldText("minuteSpin"), QString());
    key(Qt::Key_Return);
    EXPECT_TRUE(opened(QStringLiteral("timePicker")));
    EXPECT_EQ(stored().eveningMinutes, 1200);

    // Typed again, the minute 7 and Enter take 09:07.
    qvariant_cast<QQuickItem*>(find(QStringLiteral("minuteSpin"))->property("contentItem"))
        ->setProperty("text", QString());
    type(QStringLiteral("7"));
    EXPECT_EQ(fieldText("minuteSpin"), QStringLiteral("7"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitGone(QStringLiteral("timePicker")));
    // 9 * 60 + 7 = 547 minutes.
    EXPECT_TRUE(waitFor([&] { return stored().eveningMinutes == 9 * 60 + 7; })) << stored().eveningMinutes;
}

TEST_F(RemindersCardTest, OnATwelveHourClockATypedHourIsCheckedAsItIsTyped) {
    use24HourClock(false);
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    click(QStringLiteral("eveningTime"));
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    auto* editor = qvariant_cast<QQuickItem*>(find(QStringLiteral("hourSpin"))->property("contentItem"));
    ASSERT_TRUE(editor);
    // "13 pm" is no hour: the "p" that would make it one is refused; "7 am" is taken.
    type(QStringLiteral("13 p"));
    // The refused "p" leaves the trailing space. "13" still reads as hour 13, which previews as
    // 1:00 PM.
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("13 "));
    EXPECT_EQ(find(QStringLiteral("timePreview"))->property("text").toString(), QStringLiteral("1:00 PM"));
    editor->setProperty("text", QString());
    type(QStringLiteral("7 am"));
    EXPECT_EQ(find(QStringLiteral("timePreview"))->property("text").toString(), QStringLiteral("7:00 AM"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitGone(QStringLiteral("timePicker")));
    EXPECT_TRUE(waitFor([&] { return stored().eveningMinutes == 7 * 60; })) << stored().eveningMinutes;
}

// The subtitle as a whole opens the picker; the rest of the row flips the switch.
TEST_F(RemindersCardTest, TappingTheEveningSubtitleOpensThePicker) {
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    auto* time = item(QStringLiteral("eveningTime"));
    ASSERT_TRUE(time);
    QQuickItem* subtitle = time->parentItem();
    const bool before = stored().evening;
    // Over "Every day at", left of the time itself.
    const QPointF at = subtitle->mapToScene(QPointF(4, subtitle->height() / 2));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, view().mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view(), &e);
    }
    settle();
    EXPECT_TRUE(waitOpened(QStringLiteral("timePicker")));
    shot(QStringLiteral("evening_subtitle_tapped"));
    // The evening switch is unchanged, so the tap went to the picker and not to the row's switch.
    EXPECT_EQ(stored().evening, before);
}

// The picker is the toolkit's: its two buttons speak English in both languages.
TEST_F(RemindersCardTest, ThePickersButtonsStayEnglishInFrench) {
    prefs->put(QStringLiteral("lang"), QStringLiteral("fr"));
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    click(QStringLiteral("eveningTime"));
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    EXPECT_EQ(find(QStringLiteral("timeCancel"))->property("text").toString(), QStringLiteral("Cancel"));
    EXPECT_EQ(find(QStringLiteral("timeOk"))->property("text").toString(), QStringLiteral("OK"));
    shot(QStringLiteral("time_picker_fr"));
}

// The style's handle is drawn through a shadow effect that the software scene graph leaves out:
// the window's picture must hold each handle.
TEST_F(RemindersCardTest, TheSwitchesHandlesArePainted) {
    show(QStringLiteral("SettingsScreen.qml"), 1200, 1400);
    const QImage picture = view().grabWindow();
    ASSERT_FALSE(picture.isNull());
    // Item coordinates are logical while the grabbed image is in device pixels, so positions are
    // scaled by the image's ratio before sampling.
    const qreal scale = picture.devicePixelRatio();
    for (int row = 0; row < 5; ++row) {
        QQuickItem* indicator = qvariant_cast<QQuickItem*>(switchOf(row)->property("indicator"));
        ASSERT_TRUE(indicator) << row;
        QQuickItem* handle = nullptr;
        // If several children are named switchHandle, the last one is used.
        for (QQuickItem* child : indicator->childItems())
            if (child->objectName() == QStringLiteral("switchHandle"))
                handle = child;
        ASSERT_TRUE(handle) << row;
        // Inside its card.
        const QRectF inCard = indicator->mapRectToItem(item(QStringLiteral("remindersCard")),
                                                       QRectF(0, 0, indicator->width(), indicator->height()));
        EXPECT_LE(inCard.right(), item(QStringLiteral("remindersCard"))->width()) << row;
        const QPointF centre = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
        const QColor painted = picture.pixelColor((centre * scale).toPoint());
        const QColor expected = handle->property("color").value<QColor>();
        // A total channel difference under 30 allows for small blending differences but fails when
        // something other than the handle's colour shows at its centre.
        EXPECT_LT(std::abs(painted.red() - expected.red()) + std::abs(painted.green() - expected.green()) +
                      std::abs(painted.blue() - expected.blue()),
                  30)
            << row << " painted " << painted.name().toStdString() << " handle "
            << expected.name().toStdString();
    }
}

} // namespace
} // namespace tallowick::test
