/*
 * Loads the reminder switches and evening time from the key-value store on each build, and on set
 * writes them back before replacing the state and re-planning. syncReminders reads the settings,
 * reminder settings, data, translator and clock, builds the full note plan and hands it to the
 * notification service without waiting for the result. set must replace the state before it calls
 * syncReminders, because the plan reads the new switches back from reminderSettingsProvider.
 */
#include "state/reminder_settings.h"

#include <utility>

#include "core/currency.h"
#include "platform/kv_store.h"
#include "services/notifications.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/t_provider.h"

namespace tallowick {

namespace {

const QString renewalsKey = QStringLiteral("notif_renewals");
const QString weeklyKey = QStringLiteral("notif_weekly");
const QString monthlyKey = QStringLiteral("notif_monthly");
const QString comebackKey = QStringLiteral("notif_comeback");
const QString eveningKey = QStringLiteral("notif_evening");
const QString eveningTimeKey = QStringLiteral("notif_evening_time");

// Valid evening times are minutes after midnight, 0 to 1439.
constexpr qint64 minutesPerDay = 24 * 60;

} // namespace

ReminderSettings ReminderSettingsNotifier::build(Ref& ref) {
    const auto prefs = ref.read(prefsProvider);
    ReminderSettings settings;
    // A key that is absent or unreadable keeps the ReminderSettings default.
    settings.renewals = prefs->getBool(renewalsKey).value_or(settings.renewals);
    settings.weekly = prefs->getBool(weeklyKey).value_or(settings.weekly);
    settings.monthly = prefs->getBool(monthlyKey).value_or(settings.monthly);
    settings.comeback = prefs->getBool(comebackKey).value_or(settings.comeback);
    settings.evening = prefs->getBool(eveningKey).value_or(settings.evening);
    // Only times of a day are ever written; another number reads as the default.
    const std::optional<qint64> minutes = prefs->getInt(eveningTimeKey);
    // For example, 1260 (21:00) is kept, while 1440 or -5 leave the default.
    if (minutes && *minutes >= 0 && *minutes < minutesPerDay)
        settings.eveningMinutes = static_cast<int>(*minutes);
    return settings;
}

// The write results are ignored, so the state changes even when the store fails.
void ReminderSettingsNotifier::set(ReminderSettings settings) {
    const auto prefs = ref().read(prefsProvider);
    (void)prefs->setBool(renewalsKey, settings.renewals);
    (void)prefs->setBool(weeklyKey, settings.weekly);
    (void)prefs->setBool(monthlyKey, settings.monthly);
    (void)prefs->setBool(comebackKey, settings.comeback);
    (void)prefs->setBool(eveningKey, settings.evening);
    (void)prefs->setInt(eveningTimeKey, settings.eveningMinutes);
    // This comes before syncReminders, which would otherwise plan from the old switches.
    setState(settings);
    syncReminders(reader());
}

void syncReminders(const Reader& read) {
    const Settings settings = read.read(settingsProvider);
    const ReminderSettings reminders = read.read(reminderSettingsProvider);
    const AppData data = read.read(dataProvider);
    const Translator t = read.read(tProvider);
    // Now is taken once, so every note is planned against the same instant.
    const LocalDateTime now = toLocal(read.read(clockProvider)());
    std::vector<Note> notes = buildNotes(data.expenses, data.history, settings.lang, now, reminders,
                                         settings.savings, currencyOf(settings.currency).symbol, t);
    (void)read.read(servicesProvider)->notifications.sync(std::move(notes));
}

} // namespace tallowick
