#pragma once
// The user's reminder switches and the plan of local notifications built from them.

#include <optional>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/records.h"
#include "l10n/translations.h"
#include "services/notifications.h"

namespace tallowick {

struct ReminderSettings {
    bool renewals = true;
    bool weekly = true;
    bool monthly = true;
    bool comeback = true;
    bool evening = false;
    int eveningMinutes = 1200; // after local midnight

    // An absent field keeps the current value: settings.copyWith({.evening = true}).
    struct Changes {
        std::optional<bool> renewals = std::nullopt;
        std::optional<bool> weekly = std::nullopt;
        std::optional<bool> monthly = std::nullopt;
        std::optional<bool> comeback = std::nullopt;
        std::optional<bool> evening = std::nullopt;
        std::optional<int> eveningMinutes = std::nullopt;
    };
    ReminderSettings copyWith(const Changes& changes) const;

    bool operator==(const ReminderSettings&) const = default;
};

// The whole plan: renewal reminders (ids 0-199), weekly summary (1000), evening
// prompt (1001), monthly reports (1100-1102), come-back note (1200). Amounts are
// formatted with `symbol`; month names follow `lang`.
std::vector<Note> buildNotes(const std::vector<Expense>& expenses, const std::vector<BurnRecord>& history,
                             std::string_view lang, const LocalDateTime& now,
                             const ReminderSettings& settings, std::optional<double> savings,
                             std::string_view symbol, const Translator& t);

} // namespace tallowick
