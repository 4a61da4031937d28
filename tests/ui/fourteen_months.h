#pragma once
// One record on the 1st of each of 14 months, February 2025 to March 2026, newest first, stored
// as the device repository stores them; each month's average is 20 + 3 per month.

#include <chrono>

#include <QString>

#include "core/dates.h"
#include "core/records.h"

namespace tallowick::test {

inline QString fourteenMonths() {
    using namespace std::chrono;
    Json list = Json::array();
    for (int i = 13; i >= 0; --i) {
        const year_month ym = year_month(year(2025), month(2)) + months(i);
        const double daily = 20 + 3 * i;
        const BurnRecord record{dateKey(ym / day(1)), daily, daily * 30, "USD"};
        Json map = record.toMap();
        map["id"] = record.date;
        list.push_back(std::move(map));
    }
    return QString::fromStdString(list.dump());
}

} // namespace tallowick::test
