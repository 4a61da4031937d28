#pragma once
// What the screens show of the user's records. Replaced whole, never changed in place.

#include <vector>

#include "core/burn.h"
#include "core/records.h"

namespace tallowick {

struct AppData {
    std::vector<Expense> expenses;   // in the repository's order
    std::vector<SavingsGoal> goals;  // in the repository's order
    std::vector<BurnRecord> history; // latest day first, at most 400
    bool loading = true;             // until the current repository's first load has ended

    Burn burn() const { return Burn::of(expenses); }
};

} // namespace tallowick
