#pragma once
// The expense editor's rules without any view: the nine categories and their
// icons, the amount field's first text, and the expense a save builds.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "core/dates.h"
#include "core/records.h"

namespace tallowick::ui {

// The stored names, in the order of the editor's chips.
inline constexpr std::array<std::string_view, 9> categories{"Rent",       "Utilities",     "Groceries",
                                                            "Insurance",  "Subscriptions", "Transportation",
                                                            "Healthcare", "Debt",          "Other"};

// The Material Icons ligature of a category; any name outside the first eight
// (compared exactly) gets the generic shapes.
QString catIcon(std::string_view category);

// The translation key of a category's name: "cat" and the name.
std::string categoryKey(std::string_view category);

// An edited amount as the field first shows it: no decimals when whole,
// exactly two otherwise, a point and no grouping ("12", "12.50").
QString amountFieldText(double amount);

// What the sheet holds when it closes.
struct EditorInput {
    QString name;
    QString amount;
    std::string category = "Other";
    std::optional<int> renewalDay;
};

// The expense to save, or none when the input is not valid (a blank name, no
// amount, a negative amount). A new expense gets no id (the repository gives
// one) and `now` as its creation time; an edit keeps both. Either way it takes
// the currency selected now.
std::optional<Expense> buildExpense(const std::optional<Expense>& edited, const EditorInput& input,
                                    const std::string& currency, const LocalDateTime& now);

} // namespace tallowick::ui
