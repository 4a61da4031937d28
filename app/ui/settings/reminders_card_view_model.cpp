/*
 * Builds the reminders card's rows from the translator, the reminder settings and the clock
 * preference, and writes switch and evening-time changes back to the reminder settings. recompute
 * rebuilds every row map from the rowsInOrder table, so a row index means the same switch in the
 * view, in recompute and in toggle. toggle and pickEveningTime start detached coroutines that
 * reach the card only through a QPointer and do their reads and writes through their own Reader
 * copy.
 */
#include "ui/settings/reminders_card_view_model.h"

#include <memory>

#include <QVariantMap>

#include "state/providers.h"
#include "state/reminder_settings.h"
#include "state/t_provider.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

namespace {

// Each entry pairs static translation keys with a pointer to the ReminderSettings flag it shows,
// so recompute reads and toggle writes that same field through the row index.
struct Row {
    const char* icon;
    const char* title;
    const char* subtitle;
    bool ReminderSettings::*field;
};

// The card's order; the evening row's subtitle holds the time.
constexpr Row rowsInOrder[] = {
    {"notifications_active", "remRenewals", "remRenewalsSub", &ReminderSettings::renewals},
    {"date_range", "remWeekly", "remWeeklySub", &ReminderSettings::weekly},
    {"insights", "remMonthly", "remMonthlySub", &ReminderSettings::monthly},
    {"nightlight", "remEvening", "remEveningSub", &ReminderSettings::evening},
    {"replay", "remComeback", "remComebackSub", &ReminderSettings::comeback},
};
// Must equal the position of the "remEvening" entry in rowsInOrder; if the table is reordered
// without updating it, the time split lands on another row.
constexpr int eveningRow = 3;

} // namespace

RemindersCardViewModel::RemindersCardViewModel(QObject* parent) : ViewModel(parent) {
    follow(tProvider);
    follow(reminderSettingsProvider);
    follow(use24HourClockProvider);
    refresh();
}

void RemindersCardViewModel::recompute() {
    const Translator t = reader().read(tProvider);
    const ReminderSettings settings = reader().read(reminderSettingsProvider);
    // Formatted once for the whole pass, e.g. eveningMinutes 1200 on a 12-hour clock gives "8:00
    // PM".
    const QString time = timeOfDayText(settings.eveningMinutes, reader().read(use24HourClockProvider));
    // Cleared first, so each recompute rebuilds the whole list of five maps rather than adding to
    // the old one.
    rows_.clear();
    for (int i = 0; i < std::ssize(rowsInOrder); ++i) {
        const Row& row = rowsInOrder[i];
        QVariantMap map{{QStringLiteral("icon"), QString::fromLatin1(row.icon)},
                        {QStringLiteral("title"), translated(t, row.title)},
                        {QStringLiteral("on"), settings.*row.field}};
        if (i == eveningRow) {
            // The time is drawn apart (underlined, tappable): split the text around it. A marker
            // no translation holds stands in for it.
            const QString marker = QStringLiteral("\x01");
            // Translating with the marker in place of the time shows where the time falls in the
            // sentence, whatever the language's word order.
            const QString whole = translated(t, row.subtitle, {{"time", marker.toStdString()}});
            // at is -1 when the marker does not appear in the translated text.
            const qsizetype at = whole.indexOf(marker);
            // The full sentence with the real time stays available alongside the split parts.
            map.insert(QStringLiteral("subtitle"),
                       translated(t, row.subtitle, {{"time", time.toStdString()}}));
            map.insert(QStringLiteral("timeText"), time);
            // With no marker, before holds the whole text and after is empty. With the marker, a
            // subtitle like "Every day at <marker>." yields before "Every day at " and after ".".
            map.insert(QStringLiteral("before"), at < 0 ? whole : whole.left(at));
            map.insert(QStringLiteral("after"), at < 0 ? QString() : whole.mid(at + marker.size()));
        } else {
            map.insert(QStringLiteral("subtitle"), translated(t, row.subtitle));
        }
        rows_.append(map);
    }
}

void RemindersCardViewModel::toggle(int row, bool on) {
    // Out-of-range rows such as -1 or 5 are ignored, as is any call made before the view model has
    // state.
    if (!hasState() || row < 0 || row >= std::ssize(rowsInOrder))
        return;
    // A copy of the current settings with only this row's flag replaced; the denial text is
    // translated now and passed by value because the coroutine uses it later.
    ReminderSettings next = reader().read(reminderSettingsProvider);
    next.*rowsInOrder[row].field = on;
    (void)change(QPointer<RemindersCardViewModel>(this), reader(), on, next,
                 translated(reader().read(tProvider), "notifDenied"));
}

QCoro::Task<void> RemindersCardViewModel::change(QPointer<RemindersCardViewModel> card, Reader reader,
                                                 bool on, ReminderSettings next, QString denied) {
    if (on) {
        // Permission is only requested when a switch is turned on; turning one off never asks.
        const bool granted = co_await reader.read(servicesProvider)->notifications.requestPermission();
        // The card may have been destroyed during the await, so the snack bar is only requested
        // while it still exists.
        if (!granted && card)
            emit card->snackBarRequested(denied);
    }
    // Stored whether or not permission was granted, and even if the card is gone, through the
    // copied reader.
    reader.notifier(reminderSettingsProvider).set(next);
}

void RemindersCardViewModel::pickEveningTime() {
    if (hasState())
        (void)pickTime(QPointer<RemindersCardViewModel>(this), reader());
}

QCoro::Task<void> RemindersCardViewModel::pickTime(QPointer<RemindersCardViewModel> card, Reader reader) {
    // The picker is owned by this coroutine and is destroyed when it ends, whatever the answer.
    auto picker = std::make_unique<TimePickerViewModel>(reader.read(reminderSettingsProvider).eveningMinutes,
                                                        reader.read(use24HourClockProvider));
    picker->closeWithout(card);
    emit card->timePickerRequested(picker.get());
    const std::optional<QString> answer = co_await picker->closed();
    // Any answer other than "ok", including none, leaves the settings as they were.
    if (answer != QStringLiteral("ok"))
        co_return;
    // Read again after the dialog closes so that flags changed while it was open are kept; only
    // eveningMinutes is replaced.
    const ReminderSettings current = reader.read(reminderSettingsProvider);
    reader.notifier(reminderSettingsProvider).set(current.copyWith({.eveningMinutes = picker->minutes()}));
}

} // namespace tallowick::ui
