/*
 * Sums expense amounts into the monthly burn, splits that sum into the part from cancelled ids for
 * the what-if view, and totals amounts per category, sorted largest first.
 */
#include "core/burn.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace tallowick {

Burn Burn::of(const std::vector<Expense>& expenses) {
    Burn b;
    for (const Expense& e : expenses) {
        // No amount is checked or skipped: an empty list gives 0, and one NaN amount makes the sum
        // NaN.
        b.monthly += e.amount;
    }
    return b;
}

WhatIf::WhatIf(const std::vector<Expense>& expenses, const std::set<std::string>& cancelledIds) {
    for (const Expense& e : expenses) {
        total += e.amount;
        // An id in the set that matches no expense adds nothing.
        if (cancelledIds.contains(e.id)) {
            cancelled += e.amount;
        }
    }
}

std::vector<std::pair<std::string, double>> byCategory(const std::vector<Expense>& expenses) {
    std::vector<std::pair<std::string, double>> totals;
    std::unordered_map<std::string_view, std::size_t> index;
    for (const Expense& e : expenses) {
        // The keys are views of the category strings held in `expenses`; the value is the slot in
        // `totals` that the category got when first met.
        auto [it, added] = index.try_emplace(e.category, totals.size());
        if (added) {
            totals.emplace_back(e.category, 0.0);
        }
        totals[it->second].second += e.amount;
    }
    // A NaN total sorts last, so the order stays strict whatever the amounts.
    auto key = [](double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; };
    // A stable sort keeps first-met order among equal totals.
    std::stable_sort(totals.begin(), totals.end(),
                     [&](const auto& a, const auto& b) { return key(a.second) > key(b.second); });
    return totals;
}

} // namespace tallowick
