/*
 * Derives the figures shown over time: the price of a purchase in days and hours of burn, the
 * average daily burn of each calendar month from dated records, the trend between the last two
 * months, how many whole days savings would last, and the next renewal dates. monthTrend builds on
 * monthlyBurn. PriceInBurn and freedomDays read only the daily and hourly figures of a Burn, and
 * nextRenewals needs no Burn at all.
 */
#include "core/insights.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tallowick {

using namespace std::chrono;

namespace {

Date firstOfMonth(Date d) {
    return Date{d.year(), d.month(), day{1}};
}

} // namespace

PriceInBurn::PriceInBurn(const Burn& burn, double price) {
    const double daily = burn.daily();
    const double perHour = burn.perHour();
    // With no positive burn, the price comes out as 0 days and 0 hours instead of an infinity or a
    // NaN.
    days = daily > 0 ? price / daily : 0;
    hours = perHour > 0 ? price / perHour : 0;
}

std::vector<MonthBurn> monthlyBurn(const std::vector<BurnRecord>& history, const LocalDateTime& now) {
    std::vector<MonthBurn> result;
    // The day number of today's date counted from the Unix epoch; the walk below ends on it.
    const auto end = static_cast<int>(sys_days{now.date}.time_since_epoch().count());

    // Dates become day numbers once; records past today are never reached by the walk.
    std::vector<std::pair<int, double>> parsed;
    parsed.reserve(history.size());
    int first = INT_MAX;
    for (const BurnRecord& r : history) {
        auto date = parseDateKey(r.date);
        if (!date) {
            continue;
        }
        auto n = static_cast<int>(sys_days{*date}.time_since_epoch().count());
        if (n > end) {
            continue;
        }
        parsed.emplace_back(n, r.dailyAmount);
        first = std::min(first, n);
    }
    if (parsed.empty()) {
        return result;
    }

    // One slot per day from the first record to today; a later record of a date replaces an earlier one.
    const auto span = static_cast<std::size_t>(end - first) + 1;
    std::vector<double> value(span);
    std::vector<bool> has(span, false);
    for (const auto& [n, amount] : parsed) {
        auto i = static_cast<std::size_t>(n - first);
        value[i] = amount;
        has[i] = true;
    }

    Date d{sys_days{days{first}}};
    Date month = firstOfMonth(d);
    double sum = 0;
    int count = 0;
    bool carried = false;
    double carry = 0;
    // Each day from the first record onward counts the latest recorded amount, which is carried
    // forward over days with no record. A month's average is its sum divided by its day count. For
    // example, with 100 on Jan 30, 200 on Feb 2 and today Feb 3, January averages 200 / 2 = 100
    // and February averages (100 + 200 + 200) / 3 ≈ 166.67.
    for (std::size_t i = 0; i < span; ++i) {
        if (i > 0) {
            d = Date{sys_days{days{first + static_cast<int>(i)}}};
            if (d.month() != month.month() || d.year() != month.year()) {
                if (count > 0) {
                    result.push_back({month, sum / count});
                }
                month = firstOfMonth(d);
                sum = 0;
                count = 0;
            }
        }
        if (has[i]) {
            carry = value[i];
            carried = true;
        }
        if (carried) {
            sum += carry;
            ++count;
        }
    }
    // The month holding today is pushed last and is averaged over its days so far.
    if (count > 0) {
        result.push_back({month, sum / count});
    }
    return result;
}

std::optional<MonthTrend> monthTrend(const std::vector<BurnRecord>& history, const LocalDateTime& now) {
    auto list = monthlyBurn(history, now);
    if (list.size() < 2) {
        return std::nullopt;
    }
    const MonthBurn& last = list.back();
    const MonthBurn& prev = list[list.size() - 2];
    if (last.month != firstOfMonth(now.date)) {
        return std::nullopt;
    }
    // A zero, negative or NaN previous average gives no trend, so percent() is never asked to
    // divide by it.
    if (!(prev.average > 0)) {
        return std::nullopt;
    }
    return MonthTrend{last.average, prev.average};
}

std::optional<long long> freedomDays(std::optional<double> savings, const Burn& burn) {
    // Writing !(x > 0) also rejects NaN savings.
    if (!savings || !(*savings > 0)) {
        return std::nullopt;
    }
    const double daily = burn.daily();
    if (!(daily > 0)) {
        return std::nullopt;
    }
    // Only whole days count: savings of 1000 at 30 a day give floor(33.3) = 33.
    double q = std::floor(*savings / daily);
    // 2^63 is the first double past the range.
    if (q >= 9223372036854775808.0) {
        return LLONG_MAX;
    }
    return static_cast<long long>(q);
}

std::vector<Date> nextRenewals(int dayOfMonth, const LocalDateTime& from, int count) {
    std::vector<Date> dates;
    const Date threshold = from.date;
    year_month ym = threshold.year() / threshold.month();
    // A count of zero or less gives an empty list.
    while (static_cast<long long>(dates.size()) < count) {
        auto last = static_cast<int>(static_cast<unsigned>((ym / std::chrono::last).day()));
        // Days outside 1 to the month's last day are held to that range.
        int clamped = std::clamp(dayOfMonth, 1, last);
        // Day 31 becomes the 28th in February 2025 and the 30th in April.
        Date candidate = ym / day{static_cast<unsigned>(clamped)};
        // A renewal on today's date is included, while earlier days of the starting month are
        // skipped. From the 15th with day 10, the first date is the 10th of the next month.
        if (candidate >= threshold) {
            dates.push_back(candidate);
        }
        ym += std::chrono::months{1};
    }
    return dates;
}

} // namespace tallowick
