#pragma once
// Daily burn records for the benchmarks' stores: one per day, newest first, up to
// yesterday, as the device repository keeps them.

#include <ctime>
#include <functional>

#include "core/records.h"

namespace tallowick::bench {

// `monthlyTotalOf(day)` gives the total of the day `day` days ago.
inline Json dailyRecords(int days, const std::function<double(int)>& monthlyTotalOf) {
    Json history = Json::array();
    const std::time_t now = std::time(nullptr);
    for (int day = 1; day <= days; ++day) {
        const std::time_t t = now - std::time_t(day) * 86400;
        std::tm local{};
        localtime_r(&t, &local);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        BurnRecord r;
        r.date = date;
        r.monthlyTotal = monthlyTotalOf(day);
        r.dailyAmount = r.monthlyTotal / 30;
        Json map = r.toMap();
        map["id"] = r.date;
        history.push_back(std::move(map));
    }
    return history;
}

} // namespace tallowick::bench
