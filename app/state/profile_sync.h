#pragma once
// Mirrors the signed-in user's profile document users/{uid} into the settings: its "currency" and
// "savings_balance" are applied; a server snapshot without them gets the device's values (the
// currency inferred from the user's cloud expenses first) merged in.

#include <optional>
#include <string>
#include <variant>

#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/cloud_documents.h"
#include "state/container.h"

namespace tallowick {

// The most frequent code of the currency table among the first 200 expense documents under the
// profile's users/{uid}/expenses, the first met winning a tie; none without any, or on any failure.
[[nodiscard]] QCoro::Task<std::optional<std::string>>
inferCurrency(std::shared_ptr<platform::CloudDocuments> db, QString profilePath);

// No value: its build follows the profile of the signed-in user while the cloud is ready, and stops
// following it when rebuilt (sign-in, sign-out, another user) or disposed. The root view keeps it alive.
std::monostate followProfile(Ref& ref);

inline const Provider<std::monostate> profileSyncProvider{[](Ref& ref) { return followProfile(ref); }};

} // namespace tallowick
