#pragma once
// What each view of the burn carousel shows, computed from the records, the
// currency symbol, the translation function and the time. Each view's figures
// reach QML whole, as the one value-type property of its view model.

#include <array>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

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
    Q_GADGET
    QML_VALUE_TYPE(mainFigures)
    Q_PROPERTY(QString youBurn MEMBER youBurn)
    Q_PROPERTY(QString perDay MEMBER perDay)
    Q_PROPERTY(QString perDayLabel MEMBER perDayLabel)
    Q_PROPERTY(QString perHourLabel MEMBER perHourLabel)
    Q_PROPERTY(QString perHour MEMBER perHour)
    Q_PROPERTY(QString perWeekLabel MEMBER perWeekLabel)
    Q_PROPERTY(QString perWeek MEMBER perWeek)
    Q_PROPERTY(QString totalMonthlyLabel MEMBER totalMonthlyLabel)
    Q_PROPERTY(QString totalMonthly MEMBER totalMonthly)

  public:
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
    Q_GADGET
    QML_VALUE_TYPE(sleepFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString cost MEMBER cost)
    Q_PROPERTY(QString goneEveryNight MEMBER goneEveryNight)
    Q_PROPERTY(QString perHourLine MEMBER perHourLine)
    Q_PROPERTY(QString rentUnconscious MEMBER rentUnconscious)
    Q_PROPERTY(QString shareLine MEMBER shareLine)

  public:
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
    Q_GADGET
    QML_VALUE_TYPE(whatIfFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool summaryShown MEMBER summaryShown)
    Q_PROPERTY(QString newBurn MEMBER newBurn)
    Q_PROPERTY(QString savings MEMBER savings)
    Q_PROPERTY(QString lessBurn MEMBER lessBurn)

  public:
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
    Q_GADGET
    QML_VALUE_TYPE(recentDaysFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString emptyText MEMBER emptyText)
    Q_PROPERTY(QString footer MEMBER footer)

  public:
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
    Q_GADGET
    QML_VALUE_TYPE(analyticsFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString totalLine MEMBER totalLine)
    Q_PROPERTY(QString verdict MEMBER verdict)

  public:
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
    Q_GADGET
    QML_VALUE_TYPE(realityFigures)
    Q_PROPERTY(QString intro MEMBER intro)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString count MEMBER count)
    Q_PROPERTY(QString item MEMBER item)
    Q_PROPERTY(QString couldBuy MEMBER couldBuy)
    Q_PROPERTY(QString workNeeded MEMBER workNeeded)
    Q_PROPERTY(QString workHours MEMBER workHours)
    Q_PROPERTY(QString breakEven MEMBER breakEven)
    Q_PROPERTY(QString quote MEMBER quote)

  public:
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
    Q_GADGET
    QML_VALUE_TYPE(liveFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString amount MEMBER amount)
    Q_PROPERTY(QString elapsed MEMBER elapsed)
    Q_PROPERTY(QString evaporating MEMBER evaporating)

  public:
    QString title;
    QString amount; // the big figure
    QString elapsed;
    QString evaporating;
};
// The money burnt from `start` to `now`; a clock that went back counts as no time.
LiveFigures liveFigures(double monthly, const std::string& symbol, const Translator& t, TimePoint start,
                        TimePoint now);

struct ShareFigures {
    Q_GADGET
    QML_VALUE_TYPE(shareFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString knowYourBurn MEMBER knowYourBurn)
    Q_PROPERTY(QString button MEMBER button)
    Q_PROPERTY(QString misery MEMBER misery)

  public:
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
