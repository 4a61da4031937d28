/*
 * Checks the reminder planner by building notes from fixed expense lists, moments and settings,
 * then comparing each note's id, time, repeat kind, channel, route, title and body against
 * expected tables. The helpers build LocalDateTime values with at, turn them back into text with
 * show for comparison, and make Expense records whose id equals their name. The ReminderPlan
 * fixture sets the process-wide language before every plan call and restores English afterwards,
 * because money text follows that language. The cases cover whole plans in two languages, calendar
 * edge cases, report titles and trend bodies, savings coverage, the cap on renewal reminders,
 * empty plans and copyWith.
 */
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/money.h"
#include "services/reminder_plan.h"

namespace tallowick {
namespace {

using namespace std::chrono;

// Builds a LocalDateTime from calendar parts using chrono's year/month/day operator, so at(2025,
// 4, 10, 12, 0) is noon on 10 April 2025; hour and minute default to midnight.
LocalDateTime at(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    LocalDateTime t;
    t.date = year(y) / month(m) / day(d);
    t.hour = h;
    t.minute = min;
    return t;
}

// Formats a moment as "YYYY-MM-DD HH:MM" so expected times can be written as plain strings;
// at(2025, 4, 10, 12, 0) becomes "2025-04-10 12:00", 16 characters, well inside the 32-byte buffer
// that snprintf will not overrun.
std::string show(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(t.date.year()),
                  static_cast<unsigned>(t.date.month()), static_cast<unsigned>(t.date.day()), t.hour,
                  t.minute);
    return text;
}

// Builds an Expense whose id is its name, so each test names an entry only once; leaving
// renewalDay empty means no renewal reminder, which is why Rent in sample adds nothing to ids 0 to
// 3.
Expense expense(std::string name, double amount, std::optional<int> renewalDay = std::nullopt) {
    Expense e;
    // The name is copied into id here, before the next line moves it out; in the other order id
    // would receive a moved-from string.
    e.id = name;
    e.name = std::move(name);
    e.amount = amount;
    e.renewalDay = renewalDay;
    return e;
}

// Returns a pointer to the first note with the given id, or nullptr if there is none, so a case
// can check one note without depending on its position; the pointer stays valid only while the
// vector lives.
const Note* find(const std::vector<Note>& notes, int id) {
    for (const Note& note : notes) {
        if (note.id == id) {
            return &note;
        }
    }
    return nullptr;
}

// money follows the process-wide language; each test sets the one it plans in.
class ReminderPlan : public ::testing::Test {
  protected:
    // Restores English after every test so a French plan cannot leave the process-wide language
    // set for later tests.
    void TearDown() override { setCurrentLang("en"); }

    // Sets the global language before building, because money formatting reads it: the same 15.99
    // shows as "$15.99" in English and "$15,99" in French. The Translator and the lang argument
    // get the same language, the currency symbol is always "$", and the defaults mean default
    // settings, no savings and no burn history.
    std::vector<Note> plan(const std::string& lang, const std::vector<Expense>& expenses,
                           const LocalDateTime& now, const ReminderSettings& settings = {},
                           std::optional<double> savings = std::nullopt,
                           const std::vector<BurnRecord>& history = {}) {
        setCurrentLang(lang);
        return buildNotes(expenses, history, lang, now, settings, savings, "$", Translator(lang));
    }
};

// One row of a whole-plan table; when uses show's format, and channel and route are compared as
// std::string after toStdString.
struct Expected {
    int id;
    std::string when;
    Note::Repeat repeat;
    const char* channel;
    const char* route;
    std::string title;
    std::string body;
};

// Compares position by position, so the order the planner emits notes is checked too; the size
// assertion stops the test before indexing two vectors of different lengths, and SCOPED_TRACE tags
// each failure with the row's id.
void expectPlan(const std::vector<Note>& notes, const std::vector<Expected>& expected) {
    ASSERT_EQ(notes.size(), expected.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(notes[i].id, expected[i].id);
        EXPECT_EQ(show(notes[i].when), expected[i].when);
        EXPECT_EQ(notes[i].repeat, expected[i].repeat);
        EXPECT_EQ(notes[i].channel.toStdString(), expected[i].channel);
        EXPECT_EQ(notes[i].route.toStdString(), expected[i].route);
        EXPECT_EQ(notes[i].title.toStdString(), expected[i].title);
        EXPECT_EQ(notes[i].body.toStdString(), expected[i].body);
    }
}

// Planned on Thursday 10 April 2025: a renewal on the 31st (clamped to the 30th in
// April, reminded the day before) and one on the 1st (reminded on the last day of
// the previous month); monthly total 945.99, 31.533 a day.
const std::vector<Expense> sample = {expense("Netflix", 15.99, 31), expense("Rent", 900),
                                     expense("Gym", 30, 1)};
// Turns on evening, the only switch that is off by default, so all five kinds are planned; the
// evening time stays at 1200 minutes, which is why note 1001 falls at 20:00.
const ReminderSettings allOn = ReminderSettings{}.copyWith({.evening = true});

// The day's burn is 945.99 / 30 = 31.533, shown as $31.53, and the week's is 31.533 × 7 = 220.731,
// shown as $220.73. Each renewing expense gets two reminders at 10:00: Netflix renews on 30 April,
// since April has no 31st, and then on 31 May, giving reminders on 29 April and 30 May; Gym renews
// on 1 May and 1 June, giving 30 April and 31 May. Only the first of the three reports on the 1st
// at 09:00 carries the burn figure, and the come-back note is three days later at 19:00.
TEST_F(ReminderPlan, WholePlanInEnglish) {
    using R = Note::Repeat;
    expectPlan(plan("en", sample, at(2025, 4, 10, 12, 0), allOn),
               {
                   {0, "2025-04-29 10:00", R::None, "reminders", "/", "Netflix renews tomorrow",
                    "$15.99 will be charged for Netflix. Still worth it?"},
                   {1, "2025-05-30 10:00", R::None, "reminders", "/", "Netflix renews tomorrow",
                    "$15.99 will be charged for Netflix. Still worth it?"},
                   {2, "2025-04-30 10:00", R::None, "reminders", "/", "Gym renews tomorrow",
                    "$30.00 will be charged for Gym. Still worth it?"},
                   {3, "2025-05-31 10:00", R::None, "reminders", "/", "Gym renews tomorrow",
                    "$30.00 will be charged for Gym. Still worth it?"},
                   {1000, "2025-04-13 18:00", R::Weekly, "summaries", "/history", "This week: $220.73",
                    "Your fixed costs burn $31.53 a day. Tap to see your months."},
                   {1001, "2025-04-10 20:00", R::Daily, "reminders", "/add", "Anything new today?",
                    "A new subscription or bill? Add it so your tallowick stays true."},
                   {1100, "2025-05-01 09:00", R::None, "summaries", "/history", "Your report: April 2025",
                    "You burn $31.53 a day. See how your month went."},
                   {1101, "2025-06-01 09:00", R::None, "summaries", "/history", "Your report: May 2025",
                    "See how your month went, and what you could cut."},
                   {1102, "2025-07-01 09:00", R::None, "summaries", "/history", "Your report: June 2025",
                    "See how your month went, and what you could cut."},
                   {1200, "2025-04-13 19:00", R::None, "reminders", "/", "You burn $31.53 a day",
                    "Still right? Check your expenses in 10 seconds."},
               });
}

// Same moments and ids as in English; only the text changes, with decimal commas in amounts, a
// space before ":" and "?", and capitalised month names in report titles.
TEST_F(ReminderPlan, WholePlanInFrench) {
    using R = Note::Repeat;
    expectPlan(plan("fr", sample, at(2025, 4, 10, 12, 0), allOn),
               {
                   {0, "2025-04-29 10:00", R::None, "reminders", "/", "Netflix se renouvelle demain",
                    "$15,99 seront prélevés pour Netflix. Ça vaut toujours le coup ?"},
                   {1, "2025-05-30 10:00", R::None, "reminders", "/", "Netflix se renouvelle demain",
                    "$15,99 seront prélevés pour Netflix. Ça vaut toujours le coup ?"},
                   {2, "2025-04-30 10:00", R::None, "reminders", "/", "Gym se renouvelle demain",
                    "$30,00 seront prélevés pour Gym. Ça vaut toujours le coup ?"},
                   {3, "2025-05-31 10:00", R::None, "reminders", "/", "Gym se renouvelle demain",
                    "$30,00 seront prélevés pour Gym. Ça vaut toujours le coup ?"},
                   {1000, "2025-04-13 18:00", R::Weekly, "summaries", "/history", "Cette semaine : $220,73",
                    "Vos dépenses fixes brûlent $31,53 par jour. Touchez pour voir vos mois."},
                   {1001, "2025-04-10 20:00", R::Daily, "reminders", "/add", "Du nouveau aujourd'hui ?",
                    "Un nouvel abonnement ou une facture ? Ajoutez-le pour garder un coût par jour juste."},
                   {1100, "2025-05-01 09:00", R::None, "summaries", "/history", "Votre bilan : Avril 2025",
                    "Vous brûlez $31,53 par jour. Voyez comment s'est passé votre mois."},
                   {1101, "2025-06-01 09:00", R::None, "summaries", "/history", "Votre bilan : Mai 2025",
                    "Voyez votre mois, et ce que vous pourriez réduire."},
                   {1102, "2025-07-01 09:00", R::None, "summaries", "/history", "Votre bilan : Juin 2025",
                    "Voyez votre mois, et ce que vous pourriez réduire."},
                   {1200, "2025-04-13 19:00", R::None, "reminders", "/", "Vous brûlez $31,53 par jour",
                    "Toujours exact ? Vérifiez vos dépenses en 10 secondes."},
               });
}

TEST_F(ReminderPlan, MomentsOnTheCalendar) {
    struct Case {
        const char* what;
        LocalDateTime now;
        ReminderSettings settings;
        std::vector<Expense> expenses;
        int id;
        std::string when;
    };
    const std::vector<Expense> one = {expense("Rent", 900)};
    // Worked cases: Sunday 13 April at 19:00 keeps that day's 18:00 weekly slot even though it has
    // passed, Monday 14 April moves to Sunday 20 April, and evening minutes 0 and 1439 map to
    // 00:00 and 23:59. A renewal on the 31st planned on 31 January at 08:00 skips that day's
    // renewal; February's is clamped to the 28th and reminded on the 27th. A renewal on the 11th
    // planned at 11:00 on the 10th is still reminded at 10:00 that day, an hour earlier.
    const std::vector<Case> cases = {
        {"Sunday after 18:00 keeps today", at(2025, 4, 13, 19, 0), {}, one, 1000, "2025-04-13 18:00"},
        {"Monday goes to the coming Sunday", at(2025, 4, 14, 8, 0), {}, one, 1000, "2025-04-20 18:00"},
        {"Saturday night", at(2025, 12, 27, 23, 59), {}, one, 1000, "2025-12-28 18:00"},
        {"evening at 0", at(2025, 4, 10, 12, 0), allOn.copyWith({.eveningMinutes = 0}), one, 1001,
         "2025-04-10 00:00"},
        {"evening at 1439", at(2025, 4, 10, 12, 0), allOn.copyWith({.eveningMinutes = 1439}), one, 1001,
         "2025-04-10 23:59"},
        {"December report in January", at(2025, 12, 15, 9, 0), {}, one, 1100, "2026-01-01 09:00"},
        {"December: second report", at(2025, 12, 15, 9, 0), {}, one, 1101, "2026-02-01 09:00"},
        {"December: third report", at(2025, 12, 15, 9, 0), {}, one, 1102, "2026-03-01 09:00"},
        {"come-back across the year", at(2025, 12, 30, 22, 0), {}, one, 1200, "2026-01-02 19:00"},
        {"a renewal today is not planned",
         at(2025, 1, 31, 8, 0),
         {},
         {expense("Box", 5, 31)},
         0,
         "2025-02-27 10:00"},
        {"tomorrow's renewal is still planned",
         at(2025, 4, 10, 11, 0),
         {},
         {expense("Box", 5, 11)},
         0,
         "2025-04-10 10:00"},
        {"and the next one follows",
         at(2025, 4, 10, 11, 0),
         {},
         {expense("Box", 5, 11)},
         1,
         "2025-05-10 10:00"},
        {"a renewal on the 1st of January",
         at(2025, 12, 20, 9, 0),
         {},
         {expense("Box", 5, 1)},
         0,
         "2025-12-31 10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The note is found by id because its position in the plan differs between cases; the
        // ASSERT_NE stops the case before dereferencing a null pointer.
        const std::vector<Note> notes = plan("en", c.expenses, c.now, c.settings);
        const Note* note = find(notes, c.id);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(show(note->when), c.when);
    }
}

TEST_F(ReminderPlan, DecemberReportsNameTheMonthThatEnds) {
    const std::vector<Expense> one = {expense("Rent", 900)};
    // In field order renewals, weekly, monthly, comeback, evening and evening minutes, only
    // monthly is on, so exactly the three reports are planned.
    const ReminderSettings monthlyOnly{false, false, true, false, false, 1200};
    struct Case {
        std::string lang;
        std::vector<std::string> titles;
    };
    for (const Case& c : std::vector<Case>{
             {"en",
              {"Your report: December 2025", "Your report: January 2026", "Your report: February 2026"}},
             {"fr",
              {"Votre bilan : Décembre 2025", "Votre bilan : Janvier 2026", "Votre bilan : Février 2026"}},
         }) {
        SCOPED_TRACE(c.lang);
        // Planned at 23:00 on 31 December, the first report still names December 2025, the month
        // that is ending, and the next two name the months that follow, across the change of year.
        const std::vector<Note> notes = plan(c.lang, one, at(2025, 12, 31, 23, 0), monthlyOnly);
        ASSERT_EQ(notes.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(notes[k].title.toStdString(), c.titles[k]);
        }
    }
}

TEST_F(ReminderPlan, FirstReportFollowsTheTrend) {
    const std::vector<Expense> one = {expense("Rent", 900)}; // 30.00 a day
    const ReminderSettings monthlyOnly{false, false, true, false, false, 1200};
    struct Case {
        const char* what;
        std::string lang;
        LocalDateTime now;
        std::vector<BurnRecord> history;
        std::string body;
    };
    // With only a record from the current month there is nothing to compare, so the body falls
    // back to the expenses' own burn, 900 / 30 = 30.00. Equal averages of 10.00 read "0% more". An
    // average of 8.75 against 10.00 is 12.5% less, shown as 13%, so halves round away from zero.
    // In January, 12.00 against December's 10.00 is 20% more.
    const std::vector<Case> cases = {
        {"no trend uses today's burn",
         "en",
         at(2025, 4, 10, 12, 0),
         {{"2025-04-02", 5.0, 150, "USD"}},
         "You burn $30.00 a day. See how your month went."},
        {"equal averages read as more, by 0",
         "en",
         at(2025, 4, 10, 12, 0),
         {{"2025-03-01", 10.0, 300, "USD"}},
         "$10.00 a day on average, 0% more than March. See what changed."},
        {"12.5 less rounds away from zero",
         "en",
         at(2025, 4, 10, 12, 0),
         {{"2025-03-01", 10.0, 300, "USD"}, {"2025-04-01", 8.75, 262.5, "USD"}},
         "$8.75 a day on average, 13% less than March. Well done."},
        {"January compares with December",
         "en",
         at(2025, 1, 10, 12, 0),
         {{"2024-12-01", 10.0, 300, "USD"}, {"2025-01-01", 12.0, 360, "USD"}},
         "$12.00 a day on average, 20% more than December. See what changed."},
        {"in French",
         "fr",
         at(2025, 1, 10, 12, 0),
         {{"2024-12-01", 10.0, 300, "USD"}, {"2025-01-01", 8.75, 262.5, "USD"}},
         "$8,75 par jour en moyenne, 13 % de moins qu'en décembre. Bravo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The history reaches the planner through the fixture's last argument; savings are left
        // empty so only the trend can change the first report's body.
        const std::vector<Note> notes = plan(c.lang, one, c.now, monthlyOnly, std::nullopt, c.history);
        ASSERT_EQ(notes.size(), 3u);
        EXPECT_EQ(notes[0].body.toStdString(), c.body);
    }
}

TEST_F(ReminderPlan, WeeklyBodyCountsWhatSavingsCover) {
    const std::vector<Expense> one = {expense("Rent", 900)}; // 30.00 a day
    const ReminderSettings weeklyOnly{false, true, false, false, false, 1200};
    const std::string plain = "Your fixed costs burn $30.00 a day. Tap to see your months.";
    struct Case {
        std::optional<double> savings;
        std::string body;
    };
    // Missing, zero and negative savings all keep the plain body. 29.99 / 30 = 0.9997 gives 0 days
    // and 1000 / 30 = 33.3 gives 33, so the day count is cut down, not rounded.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, plain},
             {0.0, plain},
             {-50.0, plain},
             {29.99, "Your fixed costs burn $30.00 a day. Your savings cover 0 days."},
             {1000.0, "Your fixed costs burn $30.00 a day. Your savings cover 33 days."},
         }) {
        SCOPED_TRACE(c.savings.value_or(-1));
        const std::vector<Note> notes = plan("en", one, at(2025, 4, 10, 12, 0), weeklyOnly, c.savings);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].body.toStdString(), c.body);
    }
}

// 150 expenses renewing on the 15th would need 300 reminders, but only ids 0 to 199 are kept. Each
// expense's two reminders sit side by side, so E0 to E99 fill the 200 places and E99 holds 198 and
// 199. The rest of the expected count is one weekly note, three reports and one come-back; evening
// is off by default.
TEST_F(ReminderPlan, RenewalRemindersStopAtTwoHundred) {
    std::vector<Expense> many;
    for (int i = 0; i < 150; ++i) {
        many.push_back(expense("E" + std::to_string(i), 1, 15));
    }
    const std::vector<Note> notes = plan("en", many, at(2025, 4, 10, 12, 0));
    ASSERT_EQ(notes.size(), 200u + 1 + 3 + 1);
    for (int id = 0; id < 200; ++id) {
        EXPECT_EQ(notes[id].id, id);
    }
    EXPECT_EQ(notes[198].title.toStdString(), "E99 renews tomorrow");
    EXPECT_EQ(notes[199].title.toStdString(), "E99 renews tomorrow");
    EXPECT_EQ(notes[200].id, 1000);
}

TEST_F(ReminderPlan, NothingPlanned) {
    const ReminderSettings allOff{false, false, false, false, false, 1200};
    // With no expenses nothing is planned, even with every switch on and savings given, in either
    // language.
    EXPECT_TRUE(plan("en", {}, at(2025, 4, 10, 12, 0), allOn, 1000.0).empty());
    EXPECT_TRUE(plan("fr", {}, at(2025, 4, 10, 12, 0), allOn, 1000.0).empty());
    EXPECT_TRUE(plan("en", sample, at(2025, 4, 10, 12, 0), allOff).empty());
}

TEST_F(ReminderPlan, ExpenseNameIsKeptAsTyped) {
    const ReminderSettings renewalsOnly{true, false, false, false, false, 1200};
    const std::vector<Note> notes =
        plan("en", {expense("{amount} {daily}", 5, 20)}, at(2025, 4, 10, 12, 0), renewalsOnly);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].title.toStdString(), "{amount} {daily} renews tomorrow");
    EXPECT_EQ(notes[0].body.toStdString(), "$5.00 will be charged for {amount} {daily}. Still worth it?");
}

TEST(ReminderSettingsCopy, AbsentFieldsKeepTheirValue) {
    const ReminderSettings base;
    // The defaults, in field order: renewals, weekly, monthly and comeback on, evening off,
    // evening time 1200 minutes.
    EXPECT_EQ(base, (ReminderSettings{true, true, true, true, false, 1200}));
    EXPECT_EQ(base.copyWith({}), base);
    // copyWith changes only the fields named in its argument; every field left out keeps the base
    // value, and an empty argument returns a copy equal to the base.
    EXPECT_EQ(base.copyWith({.renewals = false, .comeback = false, .eveningMinutes = 75}),
              (ReminderSettings{false, true, true, false, false, 75}));
    EXPECT_EQ(base.copyWith({.weekly = false, .monthly = false, .evening = true}),
              (ReminderSettings{true, false, false, true, true, 1200}));
}

} // namespace
} // namespace tallowick
