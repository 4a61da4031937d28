/*
 * Decides which caller, signed in or not, may run which operation on a document path, and what
 * shape written fields must have. checkAccess looks only at the operation, the path and the uid.
 * checkWrite looks at the fields written to support_messages and deletion_requests. ownerOf names
 * the account a path belongs to. Each check either returns or throws CloudError through deny or
 * invalid.
 */
#include "access_rules.h"

#include <array>

#include "protocol/error_codes.h"
#include "protocol/utf8.h"

namespace tallowick::cloud {

namespace {

// Only the first 200 bytes of the path go into the message, so a long path cannot make it long.
[[noreturn]] void deny(const DocumentPath& path) {
    throw CloudError(codes::permissionDenied, "permission denied on \"" + path.text().substr(0, 200) + "\"");
}

[[noreturn]] void invalid(const std::string& message) {
    throw CloudError(codes::invalidArgument, message);
}

// With uid "abc", users/abc and users/abc/notes/n1 pass, while users/abd and the bare users
// collection do not.
bool ownsUserTree(const DocumentPath& path, const std::optional<std::string>& uid) {
    return uid && path.depth() >= 2 && path.segments()[0] == "users" && path.segments()[1] == *uid;
}

// A missing field and a non-text field fail alike. Length is counted by codePointCount, not in
// bytes, and an empty text passes.
void requireText(const Map& data, const char* name, std::size_t maxChars) {
    const Value* v = data.find(name);
    if (!v || v->type() != Value::Type::String) {
        invalid(std::string("\"") + name + "\" must be a text");
    }
    if (codePointCount(v->asString()) > maxChars) {
        invalid(std::string("\"") + name + "\" is longer than " + std::to_string(maxChars) + " characters");
    }
}

void checkSupportMessage(const Map& data, const std::optional<std::string>& uid) {
    static constexpr std::array<std::pair<const char*, std::size_t>, 8> fields = {{
        {"message", 2000},
        {"email", 320},
        {"user_id", 128},
        {"reason", 32},
        {"platform", 32},
        {"app_version", 64},
        {"created_at", 40},
        {"status", 16},
    }};
    // Map names are unique, so this size check and the required names below allow exactly these
    // eight fields. Nine fields fail here. Eight fields with one unknown name fail on the listed
    // name that is missing.
    if (data.size() != fields.size()) {
        invalid("a support message holds exactly the fields message, email, user_id, reason, platform, "
                "app_version, created_at and status");
    }
    for (const auto& [name, limit] : fields) {
        requireText(data, name, limit);
    }
    const std::string& userId = data.find("user_id")->asString();
    // An empty user_id lets a signed-out caller send a message. A non-empty one must be the
    // caller's own uid.
    if (!userId.empty() && (!uid || userId != *uid)) {
        throw CloudError(codes::permissionDenied, "\"user_id\" must be empty or the signed-in user's id");
    }
}

// Any name without a rule is refused, cut to 100 bytes in the message. Timestamp fields accept a
// server timestamp because data is checked before those are resolved.
void checkRequestField(const std::string& name, const Value& v, const std::string& uid) {
    const auto type = v.type();
    if (name == "user_id") {
        if (type != Value::Type::String || v.asString() != uid) {
            invalid("\"user_id\" must be the signed-in user's id");
        }
    } else if (name == "email" || name == "name") {
        if (type != Value::Type::String || codePointCount(v.asString()) > (name == "email" ? 320U : 256U)) {
            invalid("\"" + name + "\" must be a short text");
        }
    } else if (name == "reason") {
        if (type != Value::Type::Null &&
            (type != Value::Type::String || codePointCount(v.asString()) > 1000)) {
            invalid("\"reason\" must be null or a text of at most 1000 characters");
        }
    } else if (name == "status") {
        if (type != Value::Type::String || (v.asString() != "pending" && v.asString() != "withdrawn")) {
            invalid("\"status\" must be \"pending\" or \"withdrawn\"");
        }
    } else if (name == "created_at") {
        if (type != Value::Type::Timestamp && type != Value::Type::ServerTimestamp) {
            invalid("\"created_at\" must be a timestamp");
        }
    } else if (name == "decided_at") {
        if (type != Value::Type::Null && type != Value::Type::Timestamp &&
            type != Value::Type::ServerTimestamp) {
            invalid("\"decided_at\" must be null or a timestamp");
        }
    } else if (name == "admin_note") {
        // Only null passes, so a client can write the field but never fill it.
        if (type != Value::Type::Null) {
            invalid("\"admin_note\" is set by the operator only");
        }
    } else {
        invalid("a deletion request has no field \"" + name.substr(0, 100) + "\"");
    }
}

void checkDeletionRequest(Operation operation, const Map& data, const std::string& uid) {
    static constexpr std::array<const char*, 8> all = {"user_id", "email",      "name",       "reason",
                                                       "status",  "created_at", "decided_at", "admin_note"};
    // Set must write all eight fields. Any other operation may touch only reason, status and
    // decided_at, so user_id, email, name, created_at and admin_note cannot change that way.
    if (operation == Operation::Set) {
        if (data.size() != all.size()) {
            invalid("a deletion request holds exactly user_id, email, name, reason, status, created_at, "
                    "decided_at and admin_note");
        }
        for (const char* name : all) {
            if (!data.find(name)) {
                invalid(std::string("a deletion request needs \"") + name + "\"");
            }
        }
    } else {
        for (const auto& f : data.fields()) {
            if (f.name != "reason" && f.name != "status" && f.name != "decided_at") {
                invalid("an update of a deletion request may change reason, status and decided_at only");
            }
        }
    }
    for (const auto& f : data.fields()) {
        checkRequestField(f.name, f.value, uid);
    }
}

} // namespace

// The first matching rule allows. The owner of a users tree may run any operation there. The
// support_messages collection takes only Add, from anyone. A signed-in caller may Get, Listen, Set
// or Update only the deletion request named by their own uid, so Merge, Delete or Query there is
// denied.
void checkAccess(Operation operation, const DocumentPath& path, const std::optional<std::string>& uid) {
    if (ownsUserTree(path, uid)) {
        return;
    }
    if (path.depth() == 1 && path.segments()[0] == "support_messages") {
        if (operation == Operation::Add) {
            return;
        }
        deny(path);
    }
    if (uid && path.depth() == 2 && path.segments()[0] == "deletion_requests" && path.segments()[1] == *uid) {
        if (operation == Operation::Get || operation == Operation::Listen || operation == Operation::Set ||
            operation == Operation::Update) {
            return;
        }
    }
    deny(path);
}

void checkWrite(Operation operation, const DocumentPath& path, const std::optional<std::string>& uid,
                const Map& data) {
    if (path.depth() == 1 && path.segments()[0] == "support_messages") {
        checkSupportMessage(data, uid);
    } else if (uid && path.depth() == 2 && path.segments()[0] == "deletion_requests") {
        checkDeletionRequest(operation, data, *uid);
    }
}

// users/x and anything below it give x, and deletion_requests/x gives x. deletion_requests/x/y and
// support_messages give empty.
std::string ownerOf(const DocumentPath& path) {
    const auto& s = path.segments();
    if (s.size() >= 2 && (s[0] == "users" || (s[0] == "deletion_requests" && s.size() == 2))) {
        return s[1];
    }
    return {};
}

} // namespace tallowick::cloud
