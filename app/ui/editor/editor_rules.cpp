/*
 * The editor's rules, free of any view: a category's icon and translation key, how an amount is
 * first shown in its field, and the expense built from the sheet's input.
 */
#include "ui/editor/editor_rules.h"

#include <cmath>

#include "ui/carousel/carousel_numbers.h"
#include "ui/common/amount_input.h"

namespace tallowick::ui {

QString catIcon(std::string_view category) {
    // The icon font carries the filled glyphs only.
    static constexpr std::array<std::pair<std::string_view, char16_t const*>, 8> icons{{
        {"Rent", u"home"},
        {"Utilities", u"bolt"},
        {"Groceries", u"shopping_cart"},
        {"Insurance", u"shield"},
        {"Subscriptions", u"subscriptions"},
        {"Transportation", u"directions_car"},
        {"Healthcare", u"local_hospital"},
        {"Debt", u"credit_card"},
    }};
    // A linear search. "Other" and any unknown name fall through to the generic icon.
    for (const auto& [name, icon] : icons) {
        if (name == category)
            return QString::fromUtf16(icon);
    }
    return QStringLiteral("category");
}

std::string categoryKey(std::string_view category) {
    // For example, "Rent" gives "catRent".
    return "cat" + std::string(category);
}

QString amountFieldText(double amount) {
    // 12.0 passes as whole and gets no decimals; 12.5, infinity and NaN take the two-decimal path.
    const bool whole = std::isfinite(amount) && amount == std::floor(amount);
    return plainFixed(amount, whole ? 0 : 2);
}

std::optional<Expense> buildExpense(const std::optional<Expense>& edited, const EditorInput& input,
                                    const std::string& currency, const LocalDateTime& now) {
    // Trimming makes a name of spaces count as blank.
    const QString name = input.name.trimmed();
    const std::optional<double> amount = readAmount(input.amount);
    // Zero is allowed; only a negative amount or an unreadable one is rejected.
    if (name.isEmpty() || !amount || *amount < 0)
        return std::nullopt;
    const std::optional<int> renewalDay = input.renewalDay;
    if (edited)
        return edited->copyWith(name.toStdString(), *amount, input.category, currency,
                                [renewalDay] { return renewalDay; });
    Expense expense;
    // A new expense goes out with an empty id.
    expense.id = "";
    expense.name = name.toStdString();
    expense.amount = *amount;
    expense.category = input.category;
    expense.currency = currency;
    // The creation time is `now`, written with `isoText`.
    expense.createdDate = isoText(now);
    expense.renewalDay = renewalDay;
    return expense;
}

} // namespace tallowick::ui
