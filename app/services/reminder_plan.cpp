/*
 * Builds the plan of local notifications from the expenses, history, settings and current
 * wall-clock time, and applies partial updates to ReminderSettings. buildNotes returns an empty
 * plan when there are no expenses. Otherwise each enabled switch appends its notes in a fixed
 * order: renewals, weekly summary, evening prompt, monthly reports, come-back note. Every note has
 * a fixed id or an id from a fixed range, so building the plan again gives the same ids. All texts
 * come from the translator t, with amounts formatted by money with symbol.
 */
#include "services/reminder_plan.h"

#include <chrono>
#include <cmath>
#include <string>

#include <QString>

#include "core/burn.h"
#include "core/insights.h"
#include "core/money.h"

namespace tallowick {

namespace {

// Caps the renewal notes, so their ids 0 to 199 stay below the fixed ids that start at 1000.
constexpr int maxRenewalReminders = 200;

// Only the date, hour and minute are set; a time skipped by daylight saving is resolved later,
// when Notifications schedules it.
LocalDateTime at(Date date, int hour, int minute) {
    LocalDateTime when;
    when.date = date;
    when.hour = hour;
    when.minute = minute;
    return when;
}

// The first day of the month `months` after the month of `date`.
Date monthStart(Date date, int months) {
    // year_month arithmetic carries into the year: March 2024 with -3 months is December 2023. Day
    // 1 always exists, so the result is a valid date.
    const std::chrono::year_month month = date.year() / date.month() + std::chrono::months(months);
    return month / std::chrono::day(1);
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Each absent change keeps the current value. For example, {.eveningMinutes = 1290} keeps every
// switch and moves the evening prompt to 21:30.
ReminderSettings ReminderSettings::copyWith(const Changes& changes) const {
    ReminderSettings copy = *this;
    copy.renewals = changes.renewals.value_or(renewals);
    copy.weekly = changes.weekly.value_or(weekly);
    copy.monthly = changes.monthly.value_or(monthly);
    copy.comeback = changes.comeback.value_or(comeback);
    copy.evening = changes.evening.value_or(evening);
    copy.eveningMinutes = changes.eveningMinutes.value_or(eveningMinutes);
    return copy;
}

std::vector<Note> buildNotes(const std::vector<Expense>& expenses, const std::vector<BurnRecord>& history,
                             std::string_view lang, const LocalDateTime& now,
                             const ReminderSettings& settings, std::optional<double> savings,
                             std::string_view symbol, const Translator& t) {
    std::vector<Note> notes;
    // No expenses means no notes at all, including the evening prompt and the come-back note.
    if (expenses.empty()) {
        return notes;
    }
    const Burn burn = Burn::of(expenses);
    const std::string daily = money(symbol, burn.daily());
    const Date today = now.date;

    if (settings.renewals) {
        // Tomorrow on the time line, so that a change of daylight-saving time cannot skip a day.
        const LocalDateTime from = toLocal(fromLocal(now) + std::chrono::hours(24));
        // id counts renewal notes across all expenses, so it is both the next id and the count
        // checked against the cap.
        int id = 0;
        for (const Expense& expense : expenses) {
            // The cap is checked here and in the inner loop, so reaching it ends both loops.
            if (id >= maxRenewalReminders) {
                break;
            }
            if (!expense.renewalDay) {
                continue;
            }
            const std::string amount = money(symbol, expense.amount);
            // Up to two upcoming renewal dates, counted from tomorrow; each note fires at 10:00 on
            // the day before its renewal.
            for (const Date renewal : nextRenewals(*expense.renewalDay, from, 2)) {
                if (id >= maxRenewalReminders) {
                    break;
                }
                // The name goes last: a name holding "{amount}" must stay as typed.
                notes.push_back(Note{id, at(addDays(renewal, -1), 10, 0),
                                     text(t("renewalTitle", {{"name", expense.name}})),
                                     text(t("renewalBody", {{"amount", amount}, {"name", expense.name}})),
                                     Note::Repeat::None, QStringLiteral("reminders"), QStringLiteral("/")});
                ++id;
            }
        }
    }

    if (settings.weekly) {
        // Days until the coming Sunday, with ISO weekdays from Monday 1 to Sunday 7. A Wednesday
        // (3) gives 4, and a Sunday gives (7-7)%7 = 0, which is today.
        const Date sunday = addDays(today, (7 - isoWeekday(today)) % 7);
        const std::optional<long long> days = freedomDays(savings, burn);
        const std::string body =
            days ? t("weeklyBodyFreedom", {{"daily", daily}, {"days", std::to_string(*days)}})
                 : t("weeklyBody", {{"daily", daily}});
        // Repeats weekly from this Sunday at 18:00; when that moment has already passed,
        // Notifications moves it one week on.
        notes.push_back(Note{1000, at(sunday, 18, 0),
                             text(t("weeklyTitle", {{"amount", money(symbol, burn.weekly())}})), text(body),
                             Note::Repeat::Weekly, QStringLiteral("summaries"), QStringLiteral("/history")});
    }

    if (settings.evening) {
        // eveningMinutes splits into hour and minute, so the default 1200 gives 20:00; the prompt
        // repeats daily from today.
        notes.push_back(Note{1001, at(today, settings.eveningMinutes / 60, settings.eveningMinutes % 60),
                             text(t("eveningTitle")), text(t("eveningBody")), Note::Repeat::Daily,
                             QStringLiteral("reminders"), QStringLiteral("/add")});
    }

    if (settings.monthly) {
        const std::optional<MonthTrend> trend = monthTrend(history, now);
        std::string firstBody;
        if (!trend) {
            firstBody = t("monthlyBodyFirst", {{"daily", daily}});
        } else {
            // The percent is shown whole and unsigned, so -7.6 gives "8"; the direction is carried
            // by choosing monthlyBodyDown or monthlyBodyUp.
            const std::string pct = std::to_string(std::llround(std::abs(trend->percent())));
            firstBody = t(trend->down() ? "monthlyBodyDown" : "monthlyBodyUp",
                          {{"daily", money(symbol, trend->current)},
                           {"pct", pct},
                           {"prev", monthName(monthStart(today, -1), lang)}});
        }
        // Report k fires on the first of month k+1 at 09:00 and is titled with month k. In May,
        // the reports come on 1 June, 1 July and 1 August, titled May, June and July. Only the
        // first carries the trend body.
        for (int k = 0; k < 3; ++k) {
            notes.push_back(Note{1100 + k, at(monthStart(today, k + 1), 9, 0),
                                 text(t("monthlyTitle", {{"month", monthYear(monthStart(today, k), lang)}})),
                                 text(k == 0 ? firstBody : t("monthlyBodyGeneric")), Note::Repeat::None,
                                 QStringLiteral("summaries"), QStringLiteral("/history")});
        }
    }

    if (settings.comeback) {
        // Fires once, three days from today at 19:00.
        notes.push_back(Note{1200, at(addDays(today, 3), 19, 0), text(t("comebackTitle", {{"daily", daily}})),
                             text(t("comebackBody")), Note::Repeat::None, QStringLiteral("reminders"),
                             QStringLiteral("/")});
    }
    return notes;
}

} // namespace tallowick
