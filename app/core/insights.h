#pragma once
// Pure computations over the burn history, savings and renewal days.

#include <optional>
#include <vector>

#include "core/burn.h"
#include "core/dates.h"
#include "core/records.h"

namespace tallowick {

struct MonthBurn {
    Date month; // the first day of the month
    double average = 0.0;
};

struct MonthTrend {
    double current = 0.0;
    double previous = 0.0;
    double percent() const { return previous > 0 ? (current - previous) / previous * 100 : 0; }
    bool down() const { return current < previous; }
};

struct PriceInBurn {
    double days = 0.0;
    double hours = 0.0;
    PriceInBurn(const Burn& burn, double price);
};

// Oldest month first; records whose date does not parse are skipped.
std::vector<MonthBurn> monthlyBurn(const std::vector<BurnRecord>& history, const LocalDateTime& now);
std::optional<MonthTrend> monthTrend(const std::vector<BurnRecord>& history, const LocalDateTime& now);
std::optional<long long> freedomDays(std::optional<double> savings, const Burn& burn);
std::vector<Date> nextRenewals(int day, const LocalDateTime& from, int count);

} // namespace tallowick
