#pragma once
// Who may do what where. Checked on every operation and listener.

#include <optional>
#include <string>

#include "protocol/document_path.h"
#include "protocol/value.h"

namespace tallowick::cloud {

enum class Operation { Get, Query, Listen, Set, Merge, Update, Add, Delete };

// Throws CloudError("permission-denied") when uid (none: not signed in) may not run
// operation on path.
void checkAccess(Operation operation, const DocumentPath& path, const std::optional<std::string>& uid);

// Throws CloudError("invalid-argument") when the written fields break the shape
// that the collection's rules ask for. data still holds server timestamps.
void checkWrite(Operation operation, const DocumentPath& path, const std::optional<std::string>& uid,
                const Map& data);

// The account whose data a path is (users/{uid} and below, deletion_requests/{uid}),
// or empty: a write there needs that account to exist and be enabled.
std::string ownerOf(const DocumentPath& path);

} // namespace tallowick::cloud
