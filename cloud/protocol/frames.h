#pragma once
// The JSON text messages of one WebSocket (docs/cloud-protocol.md):
//   client → server  {"id": 7, "op": "get", "path": "users/u1"}
//   server → client  {"id": 7, "result": {...}}  or  {"id": 7, "error": {"code": "...", "message": "..."}}
//   server → client  {"event": "snapshot", "listener": 3, ...}   (no id)
// The first request of a socket is {"id": n, "op": "hello", "protocol": 1}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document_path.h"
#include "value.h"

namespace tallowick::cloud {

// A request id: a JSON integer from 0 to 2^53 - 1, echoed in its answer.
using RequestId = std::int64_t;

namespace ops {
inline constexpr std::string_view hello = "hello";
inline constexpr std::string_view get = "get";
inline constexpr std::string_view query = "query";
inline constexpr std::string_view set = "set";
inline constexpr std::string_view update = "update";
inline constexpr std::string_view add = "add";
inline constexpr std::string_view remove = "delete";
inline constexpr std::string_view listen = "listen";
inline constexpr std::string_view unlisten = "unlisten";
inline constexpr std::string_view createAccount = "create_account";
inline constexpr std::string_view signIn = "sign_in";
inline constexpr std::string_view resume = "resume";
inline constexpr std::string_view signOut = "sign_out";
inline constexpr std::string_view resetPassword = "reset_password";
inline constexpr std::string_view signInWithProvider = "sign_in_provider";
} // namespace ops

namespace events {
inline constexpr std::string_view snapshot = "snapshot";
inline constexpr std::string_view listenError = "listen_error";
inline constexpr std::string_view closing = "closing";
} // namespace events

// A decoded request: its id, its op and the whole object (members beside "id" and "op"
// are the op's arguments).
struct Request {
    RequestId id = 0;
    std::string op;
    Json body;
};

// A frame that cannot be served; id is set when the frame named one.
struct FrameError {
    std::optional<RequestId> id;
    std::string code;
    std::string message;
};

// Checks size (1 MiB), JSON syntax and UTF-8, nesting depth, duplicate member
// names, the id and the op name's type. The op's own arguments are checked by
// the parse functions below. Never throws.
std::variant<Request, FrameError> decodeRequest(std::string_view text);

// Argument readers for one op: throw CloudError("invalid-argument") naming the member.
const std::string& requireString(const Json& body, std::string_view name);
std::optional<std::string> optionalString(const Json& body, std::string_view name);
bool optionalBool(const Json& body, std::string_view name, bool fallback);
std::int64_t requireInteger(const Json& body, std::string_view name);
DocumentPath requireDocumentPath(const Json& body, std::string_view name = "path");
DocumentPath requireCollectionPath(const Json& body, std::string_view name = "path");

struct OrderBy {
    std::string field;
    bool descending = false;
    bool operator==(const OrderBy&) const = default;
};

// A query on one collection: optionally ordered by one top-level field (documents
// without that field are left out, ties go by document id), optionally limited.
struct QuerySpec {
    DocumentPath collection;
    std::optional<OrderBy> orderBy;
    std::optional<int> limit;

    // {"path": "...", "order_by": {"field": "date", "direction": "asc"|"desc"}, "limit": n}
    static QuerySpec fromJson(const Json& body);
    // The members above, added to body.
    void writeTo(Json& body) const;
    bool operator==(const QuerySpec&) const = default;
};

// One document as it travels in answers and snapshots.
struct Document {
    DocumentPath path;
    Map data;
    Timestamp createTime;
    Timestamp updateTime;

    // {"path": "...", "data": {...}, "create_time": us, "update_time": us}
    Json toJson() const;
    static Document fromJson(const Json& json);
};

// Answers and events.
std::string encodeResult(RequestId id, Json result);
std::string encodeError(std::optional<RequestId> id, std::string_view code, std::string_view message);
std::string encodeEvent(std::string_view event, Json body);
// The same frames around members that are already encoded JSON (`"a":1,"b":[...]`,
// the inside of an object), so that stored documents are sent as they are kept.
std::string encodeResultMembers(RequestId id, std::string_view members);
std::string encodeEventMembers(std::string_view event, std::string_view members);

// What a client receives: exactly one of an answer (result or error) and an event.
struct ServerMessage {
    enum class Kind { Result, Error, Event };
    Kind kind = Kind::Result;
    std::optional<RequestId> id;
    Json result;         // Result: the result object
    std::string code;    // Error
    std::string message; // Error
    std::string event;   // Event: its name
    Json body;           // Event: the whole object
};
// Throws CloudError("invalid-argument") on a message that is none of these.
ServerMessage decodeServerMessage(std::string_view text);

// A request frame; body's members other than "id" and "op" are the arguments.
std::string encodeRequest(RequestId id, std::string_view op, Json arguments = Json::object());

} // namespace tallowick::cloud
