#pragma once
// What each view of the burn carousel shows, computed from the records, the
// currency symbol, the translation function and the time. No QML here: the
// view models copy these into their properties.

#include <array>
#include <string>
#include <vector>

#include <QString>

#include "core/dates.h"
#include "core/records.h"
#include "l10n/translations.h"

namespace tallowick::ui {

// One page of the carousel: its id and its Material icon's ligature name.
struct BurnView {
    const char* id;
    const char* icon;
};
// The nine pages in page order.
extern const std::array<BurnView, 9> burnViews;

// A view's heading: the caption in upper case.
QString titleText(const Translator& t, const char* key);

struct MainFigures {
    QString youBurn;
    QString perDay; // the big figure
    QString perDayLabel;
    QString perHourLabel;
    QString perHour;
    QString perWeekLabel;
    QString perWeek;
    QString totalMonthlyLabel;
    QString totalMonthly;
};
MainFigures mainFigures(const std::vector<Expense>& expenses, const std::string& symbol, const Translator& t);

struct SleepFigures {
    QString title;
    QString cost; // the big figure
    QString goneEveryNight;
    QString perHourLine;
    QString rentUnconscious;
    QString shareLine; // the percentage of the burn spent asleep
};
SleepFigures sleepFigures(const std::vector<Expense>& expenses, const std::string& symbol,
                          const Translator& t);

struct WhatIfRow {
    QString id;
    QString name;
    QString amount;
    bool ticked = false;
};
struct WhatIfFigures {
    QString title;
    QString subtitle;
    std::vector<WhatIfRow> rows;
    bool summaryShown = false; // while any id is ticked, even one whose expense is gone
    QString newBurn;
    QString savings;
    QString lessBurn;
};
// `cancelled` in the order the ids were ticked.
WhatIfFigures whatIfFigures(const std::vector<Expense>& expenses, const std::vector<std::string>& cancelled,
                            const std::string& symbol, const Translator& t);

// Today, Yesterday or "n days ago" from whole 24-hour periods since the date's
// local midnight; a text that is no date, or a day still to come, comes back as it is.
QString relativeDay(const std::string& date, TimePoint now, const Translator& t);

struct RecentDayRow {
    QString label;
    double fraction = 0; // of the largest of the days shown, 0 to 1
    QString amount;
};
struct RecentDaysFigures {
    QString title;
    std::vector<RecentDayRow> rows; // newest first, at most seven
    QString emptyText;
    QString footer;
};
// `history` newest first.
RecentDaysFigures recentDaysFigures(const std::vector<BurnRecord>& history, const std::string& symbol,
                                    const Translator& t, TimePoint now);

struct AnalyticsRow {
    QString category;
    QString amountAndShare;
    double fraction = 0; // of the largest category, 0 to 1
};
struct AnalyticsFigures {
    QString title;
    QString totalLine;
    std::vector<AnalyticsRow> rows; // largest first
    QString verdict;                // empty without any category
};
AnalyticsFigures analyticsFigures(const std::vector<Expense>& expenses, const std::string& symbol,
                                  const Translator& t);

struct EverydayItem {
    const char* key;
    double price; // in whatever currency is chosen; never converted
    const char* icon;
};
extern const std::array<EverydayItem, 6> everydayItems;

struct RealityFigures {
    QString intro;
    QString icon;
    QString count; // the big figure
    QString item;
    QString couldBuy;
    QString workNeeded;
    QString workHours;
    QString breakEven;
    QString quote;
};
// `item` indexes everydayItems; `quoteKey` is "quote1" to "quote8".
RealityFigures realityFigures(const std::vector<Expense>& expenses, int item, const std::string& quoteKey,
                              const Translator& t);

struct LiveFigures {
    QString title;
    QString amount; // the big figure
    QString elapsed;
    QString evaporating;
};
// The money burnt from `start` to `now`; a clock that went back counts as no time.
LiveFigures liveFigures(double monthly, const std::string& symbol, const Translator& t, TimePoint start,
                        TimePoint now);

struct ShareFigures {
    QString title;
    QString knowYourBurn;
    QString button;
    QString misery;
};
ShareFigures shareFigures(const Translator& t);
// The text handed to the share sheet, ending with the product's web address.
QString shareText(const std::vector<Expense>& expenses, const std::string& symbol, const Translator& t,
                  const QString& webAddress);

} // namespace tallowick::ui
