/*
 * Drives the home screen's cards from the state container. Each card view model follows its
 * providers, and its recompute reads them again and rebuilds its figures; the expenses card also
 * refills its tile model, sharing repeated texts through per-recompute caches. The insights card
 * adds the freedom runway date, the month's trend and two dialog flows, which run as coroutines
 * holding a guarded pointer to the card and end when their dialog closes.
 */
#include "ui/home/card_view_models.h"

#include <bit>
#include <cstdint>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/currency.h"
#include "core/insights.h"
#include "core/money.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/t_provider.h"
#include "ui/common/amount_input.h"
#include "ui/common/app_scope.h"
#include "ui/common/brand.h"
#include "ui/common/router.h"
#include "ui/common/spoken.h"
#include "ui/common/translated.h"
#include "ui/editor/editor_rules.h"
#include "ui/home/dialog_view_models.h"
#include "ui/home/home_texts.h"

namespace tallowick::ui {

namespace {

std::string symbolOf(const Settings& settings) {
    return std::string(currencyOf(settings.currency).symbol);
}

QString amount(const std::string& symbol, double value) {
    return QString::fromStdString(money(symbol, value));
}

} // namespace

std::optional<Date> freedomUntilDate(TimePoint now, long long days) {
    // Past about 8,000 years the year leaves what a date text holds anyway.
    constexpr long long longest = 3'000'000;
    // Negative day counts give no date, and so do counts past the limit, before the multiplication
    // below can overflow a 64-bit time.
    if (days < 0 || days > longest)
        return std::nullopt;
    // Adds whole 86,400-second days to the instant and only then converts to local time; 30 days
    // adds 2,592,000 seconds.
    const std::time_t then =
        std::chrono::system_clock::to_time_t(now) + static_cast<std::time_t>(days) * 86'400;
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets below; a failed conversion
    // also gives no date.
    if (!localtime_r(&then, &local) || local.tm_year + 1900 > 9999)
        return std::nullopt;
    return Date{std::chrono::year(local.tm_year + 1900),
                std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

EmptyBurnViewModel::EmptyBurnViewModel(QObject* parent) : ViewModel(parent) {
    follow(tProvider);
    followCurrency();
    refresh();
}

void EmptyBurnViewModel::recompute() {
    const Translator t = reader().read(tProvider);
    // The zero amount is formatted with the symbol of the current currency, so a currency change
    // gives a new text.
    figures_ = {.youBurn = translated(t, "youBurn"),
                .zero = amount(symbolOf(reader().read(settingsProvider)), 0),
                .perDay = translated(t, "perDay"),
                .invitation = translated(t, "noExpenses"),
                .addFirst = translated(t, "addFirstExpense")};
}

ExpensesCardViewModel::ExpensesCardViewModel(QObject* parent)
    : ViewModel(parent), currencies_(currencyEntries()),
      tiles_(new RowListModel({"name", "glyph", "category", "renewal", "amount", "spoken"}, this)) {
    followTextsAndData();
    follow(settingsProvider);
    refresh();
}

void ExpensesCardViewModel::recompute() {
    const Translator t = reader().read(tProvider);
    const Settings settings = reader().read(settingsProvider);
    const AppData& data = appData();
    const std::string symbol = symbolOf(settings);

    // Kept on one line: a narrow tile breaks between the amount and "/ month", not inside.
    const QString perMonth = u' ' + translated(t, "perMonthShort").replace(u' ', QChar::Nbsp);
    // Rows share few categories, renewal days and amounts: each text is made once
    // and shared, which a list of thousands of expenses feels.
    std::unordered_map<std::string, std::pair<QVariant, QVariant>> categoryTexts;
    // The caches live only for this recompute, so a language or currency change never reuses an
    // old text.
    std::unordered_map<int, QVariant> renewalTexts;
    std::unordered_map<std::uint64_t, QVariant> amountTexts; // by the amount's bits: -0 is not 0
    std::vector<RowListModel::Row> tiles;
    tiles.reserve(data.expenses.size());
    for (const Expense& e : data.expenses) {
        // Each category is looked up once per recompute and its icon and translated name are kept
        // together.
        auto category = categoryTexts.find(e.category);
        if (category == categoryTexts.end())
            category =
                categoryTexts
                    .emplace(e.category, std::pair<QVariant, QVariant>(
                                             catIcon(e.category), translated(t, categoryKey(e.category))))
                    .first;
        // Without a renewal day the column still holds a string, an empty one.
        QVariant renewal{QString()};
        if (e.renewalDay) {
            auto day = renewalTexts.find(*e.renewalDay);
            if (day == renewalTexts.end())
                day = renewalTexts
                          .emplace(*e.renewalDay,
                                   translated(t, "renewsOn", {{"day", std::to_string(*e.renewalDay)}}))
                          .first;
            renewal = day->second;
        }
        // Equal amounts with the same bits share one formatted text, such as two expenses of 9.99.
        const auto bits = std::bit_cast<std::uint64_t>(e.amount);
        auto shown = amountTexts.find(bits);
        if (shown == amountTexts.end())
            shown = amountTexts.emplace(bits, amount(symbol, e.amount) + perMonth).first;
        QString name = QString::fromStdString(e.name);
        // The spoken row joins the name, category, renewal and amount texts in that order.
        QString spoken = spokenRow({spokenText(name), category->second.second.toString(), renewal.toString(),
                                    shown->second.toString()});
        tiles.push_back({QString::fromStdString(e.id),
                         {std::move(name), category->second.first, category->second.second,
                          std::move(renewal), shown->second, std::move(spoken)}});
    }
    // Taken before the rows go to the view, which runs QML code: the data is a reference.
    const QString total = amount(symbol, data.burn().monthly);
    // The tiles are replaced before figures_, so the total was taken from the data first.
    tiles_->setRows(std::move(tiles));
    figures_ = {.title = translated(t, "myExpenses"),
                .subtitle = translated(t, "trackExpenses"),
                .currencyIndex = currencyEntryIndex(settings.currency),
                .totalLabel = translated(t, "totalMonthly"),
                .total = total,
                .addLabel = translated(t, "addExpense")};
}

void ExpensesCardViewModel::pickCurrency(int index) {
    // Indexes outside the currency table return without touching the settings.
    if (index < 0 || index >= static_cast<int>(tallowick::currencies.size()))
        return;
    reader()
        .notifier(settingsProvider)
        .setCurrency(std::string(tallowick::currencies[static_cast<std::size_t>(index)].code));
}

InsightsCardViewModel::InsightsCardViewModel(QObject* parent) : ViewModel(parent) {
    followTextsAndData();
    follow(settingsProvider);
    refresh();
}

void InsightsCardViewModel::recompute() {
    const Translator t = reader().read(tProvider);
    const Settings settings = reader().read(settingsProvider);
    const AppData& data = appData();
    const TimePoint now = reader().read(clockProvider)();

    InsightsCardFigures f;
    f.freedomTitle = translated(t, "freedomTitle");
    f.editTip = translated(t, "savingsAmount");
    f.prompt = translated(t, "freedomPrompt");
    f.setLabel = translated(t, "freedomSet");
    f.hint = translated(t, "freedomHint");
    // Without a day count hasDays is false and days stays empty.
    const std::optional<long long> days = freedomDays(settings.savings, data.burn());
    f.hasDays = days.has_value();
    f.days = days ? translated(t, "freedomDays", {{"n", std::to_string(*days)}}) : QString();
    if (days) {
        // A day count whose date is past the year 9999 or cannot be converted leaves until empty
        // while hasDays stays true.
        if (const std::optional<Date> until = freedomUntilDate(now, *days))
            f.until =
                translated(t, "freedomUntil", {{"date", dateText(*until, settings.lang).toStdString()}});
    }

    const TrendRow row = trendRow(monthTrend(data.history, toLocal(now)));
    // The same percentage parameter serves both the up and the down texts.
    const Params pct{{"pct", std::to_string(row.pct)}};
    // Only Up and Down set a colour; None and Same leave trendColor invalid, so trendTinted is
    // false and the icon keeps the default colour.
    switch (row.kind) {
    case TrendRow::Kind::None:
        f.trendIcon = QStringLiteral("trending_flat");
        f.trendText = translated(t, "history");
        break;
    case TrendRow::Kind::Up:
        f.trendIcon = QStringLiteral("trending_up");
        f.trendText = translated(t, "trendUp", pct);
        f.trendColor = QColor::fromRgba(brandRed);
        break;
    case TrendRow::Kind::Down:
        f.trendIcon = QStringLiteral("trending_down");
        f.trendText = translated(t, "trendDown", pct);
        f.trendColor = QColor::fromRgba(0xFF4CAF50);
        break;
    case TrendRow::Kind::Same:
        f.trendIcon = QStringLiteral("trending_flat");
        f.trendText = translated(t, "trendSame");
        break;
    }
    f.worthItLabel = translated(t, "worthIt");
    figures_ = std::move(f);
}

void InsightsCardViewModel::editSavings() {
    (void)editSavingsFlow(QPointer<InsightsCardViewModel>(this), reader());
}

void InsightsCardViewModel::worthIt() {
    (void)worthItFlow(QPointer<InsightsCardViewModel>(this), reader());
}

void InsightsCardViewModel::openHistory() {
    // Without a state container there is no router to push the history screen onto.
    if (hasState())
        reader().read(routerProvider)->push(QStringLiteral("/history"));
}

QCoro::Task<void> InsightsCardViewModel::editSavingsFlow(QPointer<InsightsCardViewModel> context,
                                                         Reader reader) {
    const Translator t = reader.read(tProvider);
    const Settings settings = reader.read(settingsProvider);
    // The state is read first; a card already gone ends the flow before any dialog is made.
    if (!context)
        co_return;
    // The dialog is owned by the coroutine frame and lives until the flow ends, so the pointer
    // sent with the signal stays valid while the dialog is open.
    auto dialog = std::make_unique<SavingsDialogViewModel>(t, symbolOf(settings), settings.savings);
    dialog->closeWithout(context);
    emit context->savingsDialogRequested(dialog.get());
    const std::optional<QString> answer = co_await dialog->closed();
    // After the dialog closes only the reader is used, so the card may be gone by then.
    if (answer == QStringLiteral("remove")) {
        reader.notifier(settingsProvider).setSavings(std::nullopt);
    } else if (answer == QStringLiteral("save")) {
        const std::optional<double> value = readAmount(dialog->text());
        // A text that reads as no amount, or as 0 or less, keeps the savings as they were.
        if (value && *value > 0)
            reader.notifier(settingsProvider).setSavings(*value);
    }
}

QCoro::Task<void> InsightsCardViewModel::worthItFlow(QPointer<InsightsCardViewModel> context, Reader reader) {
    const Translator t = reader.read(tProvider);
    // The burn is taken now; a data change while the dialog is open does not reach it.
    const Burn burn = reader.read(dataProvider).burn();
    const std::string symbol = symbolOf(reader.read(settingsProvider));
    if (!context)
        co_return;
    auto dialog = std::make_unique<WorthItDialogViewModel>(t, burn, symbol);
    dialog->closeWithout(context);
    emit context->worthItDialogRequested(dialog.get());
    co_await dialog->closed();
}

} // namespace tallowick::ui
