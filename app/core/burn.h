#pragma once
// The burn arithmetic from which every figure is derived.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"

namespace tallowick {

struct Burn {
    double monthly = 0.0;

    static Burn of(const std::vector<Expense>& expenses);
    // Each figure divides by 30 first, in the order written.
    double daily() const { return monthly / 30; }
    double perHour() const { return monthly / 30 / 24; }
    double weekly() const { return monthly / 30 * 7; }
    double sleepCost() const { return monthly / 30 / 24 * 8; }
    double workHoursNeeded() const { return monthly / 30 / 25; }
    double perSecond() const { return monthly / 30 / 86400; }
};

struct WhatIf {
    double total = 0.0;
    double cancelled = 0.0;

    WhatIf(const std::vector<Expense>& expenses, const std::set<std::string>& cancelledIds);
    double newDaily() const { return (total - cancelled) / 30; }
    double dailySaving() const { return cancelled / 30; }
};

// Monthly totals per category, largest first; equal totals keep first-met order.
std::vector<std::pair<std::string, double>> byCategory(const std::vector<Expense>& expenses);

} // namespace tallowick
