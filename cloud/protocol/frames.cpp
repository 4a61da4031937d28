/*
 * Encodes and decodes the JSON text frames of the socket. decodeRequest screens a raw frame for
 * size, nesting, syntax, duplicate names, id and op, then passes the whole object on as a Request.
 * The require and optional readers, QuerySpec::fromJson and Document::fromJson then read that
 * object's arguments, throwing CloudError with invalid-argument. The encode functions build
 * answers, errors, events and requests, and decodeServerMessage sorts a received frame into
 * result, error or event. Ids are read through readId in both directions and must lie in
 * 0..2^53-1.
 */
#include "frames.h"

#include <array>
#include <unordered_set>

#include "error_codes.h"
#include "limits.h"

namespace tallowick::cloud {

namespace {

// 2^53 - 1 = 9007199254740991, the top of the id range stated in frames.h; every integer up to it
// has an exact double.
constexpr std::int64_t maxId = (std::int64_t{1} << 53) - 1;

[[noreturn]] void invalid(const std::string& message) {
    throw CloudError(codes::invalidArgument, message);
}

// Deepest nesting of arrays and objects, counted outside strings, so that a hostile
// frame is refused before the parser walks into it.
int nestingDepth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    // Brackets inside strings are skipped, escaped quotes included: in "a\"[" the backslash sets
    // escaped, the next quote is consumed as escaped, and the bracket stays inside the string. A
    // closer only lowers depth; only the maximum is returned.
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Linear search over the op names; decodeRequest refuses an op outside this table.
bool isKnownOp(std::string_view op) {
    static constexpr std::array all = {
        ops::hello,  ops::get,    ops::query,   ops::set,           ops::update,
        ops::add,    ops::remove, ops::listen,  ops::unlisten,      ops::createAccount,
        ops::signIn, ops::resume, ops::signOut, ops::resetPassword, ops::signInWithProvider};
    for (const auto o : all) {
        if (o == op) {
            return true;
        }
    }
    return false;
}

// The JSON parser stores a non-negative integer literal as unsigned, so "id": 7 takes the first
// branch. A negative literal is signed and fails the >= 0 test. Floats, texts, null and values of
// 2^53 or more give no id.
std::optional<RequestId> readId(const Json& json) {
    const auto it = json.find("id");
    if (it == json.end()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(maxId)) {
        return static_cast<RequestId>(it->get<std::uint64_t>());
    }
    if (it->is_number_integer() && !it->is_number_unsigned() && it->get<std::int64_t>() >= 0 &&
        it->get<std::int64_t>() <= maxId) {
        return it->get<std::int64_t>();
    }
    return std::nullopt;
}

} // namespace

std::variant<Request, FrameError> decodeRequest(std::string_view text) {
    // Size is checked first, on the raw text, so an oversized frame costs no parsing; the error
    // carries no id because nothing has been read.
    if (text.size() > limits::maxFrameBytes) {
        return FrameError{std::nullopt, std::string(codes::resourceExhausted),
                          "the frame is larger than 1 MiB"};
    }
    // Counting brackets before parsing keeps a deeply nested frame away from the recursive parser.
    if (nestingDepth(text) > limits::maxJsonDepth) {
        return FrameError{std::nullopt, std::string(codes::invalidArgument),
                          "the frame nests deeper than 64 levels"};
    }
    Json json;
    bool duplicate = false;
    // One set of member names per open object or array. Arrays push a set too, so each end event
    // pops the set of its own container. Keys only occur inside objects, so a key always lands in
    // the innermost object's set.
    std::vector<std::unordered_set<std::string>> keys;
    const Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            keys.emplace_back();
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!keys.empty()) {
                keys.pop_back();
            }
            break;
        case Json::parse_event_t::key:
            // insert(...).second is false when the name is already in the set: {"a":1,"a":2} marks
            // a duplicate, but the same name in two different nested objects does not.
            if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
                duplicate = true;
            }
            break;
        case Json::parse_event_t::value:
            break;
        }
        // Returning true keeps every parsed element; the callback only records and never filters.
        return true;
    };
    try {
        json = Json::parse(text.begin(), text.end(), check);
    } catch (const Json::exception&) {
        return FrameError{std::nullopt, std::string(codes::invalidArgument),
                          "the frame is not valid JSON text"};
    }
    if (!json.is_object()) {
        return FrameError{std::nullopt, std::string(codes::invalidArgument),
                          "the frame is not a JSON object"};
    }
    // The id is read before the duplicate check, so the duplicate error and every later error can
    // carry the request's id.
    const auto id = readId(json);
    if (!id) {
        return FrameError{std::nullopt, std::string(codes::invalidArgument),
                          json.contains("id") ? "\"id\" must be an integer from 0 to 2^53-1"
                                              : "the request has no \"id\""};
    }
    if (duplicate) {
        return FrameError{id, std::string(codes::invalidArgument), "the frame repeats a member name"};
    }
    const auto op = json.find("op");
    if (op == json.end() || !op->is_string()) {
        return FrameError{id, std::string(codes::invalidArgument), "the request has no text \"op\""};
    }
    if (!isKnownOp(op->get_ref<const std::string&>())) {
        return FrameError{id, std::string(codes::invalidArgument),
                          "unknown op \"" + op->get<std::string>().substr(0, 64) + "\""};
    }
    Request request;
    request.id = *id;
    request.op = op->get<std::string>();
    // The whole object, id and op included, becomes the body that the argument readers search.
    request.body = std::move(json);
    return request;
}

const std::string& requireString(const Json& body, std::string_view name) {
    const auto it = body.find(name);
    // A missing member and a non-text member give the same error. The returned reference points
    // into body, so body must outlive it.
    if (it == body.end() || !it->is_string()) {
        invalid("\"" + std::string(name) + "\" must be a text");
    }
    return it->get_ref<const std::string&>();
}

std::optional<std::string> optionalString(const Json& body, std::string_view name) {
    const auto it = body.find(name);
    // JSON null counts as absent, as in optionalBool.
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        invalid("\"" + std::string(name) + "\" must be a text");
    }
    return it->get<std::string>();
}

bool optionalBool(const Json& body, std::string_view name, bool fallback) {
    const auto it = body.find(name);
    if (it == body.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        invalid("\"" + std::string(name) + "\" must be true or false");
    }
    return it->get<bool>();
}

std::int64_t requireInteger(const Json& body, std::string_view name) {
    const auto it = body.find(name);
    // Negative integers are accepted; only unsigned literals above 2^53 - 1 are refused, and
    // floats such as 1.0 fail is_number_integer.
    if (it == body.end() || !it->is_number_integer() ||
        (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(maxId))) {
        invalid("\"" + std::string(name) + "\" must be an integer");
    }
    return it->get<std::int64_t>();
}

DocumentPath requireDocumentPath(const Json& body, std::string_view name) {
    auto path = DocumentPath::parse(requireString(body, name));
    // Segment parity decides the kind: "users/u1" has 2 segments and is a document, "users" has 1
    // and is a collection. The echoed path is cut to 200 bytes.
    if (!path.isDocument()) {
        invalid("\"" + path.text().substr(0, 200) + "\" is a collection, not a document");
    }
    return path;
}

DocumentPath requireCollectionPath(const Json& body, std::string_view name) {
    auto path = DocumentPath::parse(requireString(body, name));
    if (!path.isCollection()) {
        invalid("\"" + path.text().substr(0, 200) + "\" is a document, not a collection");
    }
    return path;
}

QuerySpec QuerySpec::fromJson(const Json& body) {
    // path is required; order_by and limit may be missing or null and then stay unset.
    QuerySpec spec{requireCollectionPath(body), std::nullopt, std::nullopt};
    if (const auto it = body.find("order_by"); it != body.end() && !it->is_null()) {
        if (!it->is_object()) {
            invalid("\"order_by\" must be an object");
        }
        OrderBy order;
        order.field = requireString(*it, "field");
        if (order.field.empty() || order.field.size() > limits::maxFieldNameBytes) {
            invalid("\"order_by.field\" must name a field");
        }
        // A missing or null direction means ascending.
        const auto direction = optionalString(*it, "direction").value_or("asc");
        if (direction != "asc" && direction != "desc") {
            invalid("\"order_by.direction\" must be \"asc\" or \"desc\"");
        }
        order.descending = direction == "desc";
        spec.orderBy = std::move(order);
    }
    if (const auto it = body.find("limit"); it != body.end() && !it->is_null()) {
        // limit must lie in 1..maxQueryLimit; 0, negatives and non-integers are refused.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
            it->get<std::int64_t>() > limits::maxQueryLimit || it->is_number_float()) {
            invalid("\"limit\" must be an integer from 1 to 10000");
        }
        // The cast stays in int's range because the value was checked to be at most 10000.
        spec.limit = static_cast<int>(it->get<std::int64_t>());
    }
    return spec;
}

void QuerySpec::writeTo(Json& body) const {
    // Writes the member names fromJson reads, so reading the written body back gives an equal
    // spec; an unset orderBy or limit writes nothing.
    body["path"] = collection.text();
    if (orderBy) {
        body["order_by"] = {{"field", orderBy->field}, {"direction", orderBy->descending ? "desc" : "asc"}};
    }
    if (limit) {
        body["limit"] = *limit;
    }
}

// Fields use the tagged value form of mapToJson; the two times are bare integer microseconds.
Json Document::toJson() const {
    Json j = Json::object();
    j["path"] = path.text();
    j["data"] = mapToJson(data);
    j["create_time"] = createTime.micros;
    j["update_time"] = updateTime.micros;
    return j;
}

Document Document::fromJson(const Json& json) {
    if (!json.is_object()) {
        invalid("a document must be an object");
    }
    // The path must have document parity. data must be present, and passing false makes any
    // server_timestamp tag in it an error.
    Document d{requireDocumentPath(json), Map(), {}, {}};
    const auto data = json.find("data");
    if (data == json.end()) {
        invalid("a document has no \"data\"");
    }
    d.data = mapFromJson(*data, false);
    d.createTime = Timestamp{requireInteger(json, "create_time")};
    d.updateTime = Timestamp{requireInteger(json, "update_time")};
    return d;
}

namespace {
std::string dump(const Json& j) {
    // Indent -1 gives compact single-line text; error_handler_t::replace puts U+FFFD in place of
    // invalid UTF-8 instead of throwing.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}
} // namespace

std::string encodeResult(RequestId id, Json result) {
    Json j = Json::object();
    j["id"] = id;
    j["result"] = std::move(result);
    return dump(j);
}

std::string encodeError(std::optional<RequestId> id, std::string_view code, std::string_view message) {
    Json j = Json::object();
    // An error for a frame without a readable id is sent with "id": null.
    j["id"] = id ? Json(*id) : Json();
    j["error"] = {{"code", std::string(code)}, {"message", std::string(message)}};
    return dump(j);
}

std::string encodeEvent(std::string_view event, Json body) {
    Json j = Json::object();
    j["event"] = std::string(event);
    // Body members are copied beside "event" at the top level, so the body {"listener":3} gives
    // {"event":"snapshot","listener":3}.
    for (auto it = body.begin(); it != body.end(); ++it) {
        j[it.key()] = it.value();
    }
    return dump(j);
}

std::string encodeResultMembers(RequestId id, std::string_view members) {
    // members is pasted in as raw text, so it must already be valid object members: for id 7 and
    // "\"a\":1" the result is {"id":7,"result":{"a":1}}.
    std::string out = "{\"id\":" + std::to_string(id) + ",\"result\":{";
    out.reserve(out.size() + members.size() + 2);
    out += members;
    out += "}}";
    return out;
}

std::string encodeEventMembers(std::string_view event, std::string_view members) {
    // The name goes through dump to be quoted and escaped. The comma is added only for non-empty
    // members, so no members gives {"event":"closing"}.
    std::string out = "{\"event\":" + dump(Json(std::string(event)));
    out.reserve(out.size() + members.size() + 2);
    if (!members.empty()) {
        out += ',';
        out += members;
    }
    out += '}';
    return out;
}

std::string encodeRequest(RequestId id, std::string_view op, Json arguments) {
    Json j = Json::object();
    j["id"] = id;
    j["op"] = std::string(op);
    // The arguments' members join id and op at the top level; the default empty object gives just
    // {"id":n,"op":"..."}.
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        j[it.key()] = it.value();
    }
    return dump(j);
}

ServerMessage decodeServerMessage(std::string_view text) {
    Json json;
    try {
        json = Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
        invalid("the server sent text that is not JSON");
    }
    if (!json.is_object()) {
        invalid("the server sent something other than an object");
    }
    ServerMessage m;
    // An "event" member decides the kind before id, result or error are looked at.
    if (const auto e = json.find("event"); e != json.end()) {
        if (!e->is_string()) {
            invalid("\"event\" must be a text");
        }
        m.kind = ServerMessage::Kind::Event;
        m.event = e->get<std::string>();
        m.body = std::move(json);
        return m;
    }
    // The id may stay unset; that is how an error frame with "id": null arrives.
    m.id = readId(json);
    if (const auto r = json.find("result"); r != json.end()) {
        if (!m.id) {
            invalid("a result without an id");
        }
        m.kind = ServerMessage::Kind::Result;
        m.result = *r;
        return m;
    }
    // An "error" that is not an object falls through to the final refusal, as does a frame with
    // neither member.
    if (const auto e = json.find("error"); e != json.end() && e->is_object()) {
        m.kind = ServerMessage::Kind::Error;
        m.code = requireString(*e, "code");
        m.message = requireString(*e, "message");
        return m;
    }
    invalid("the server sent a message that is neither an answer nor an event");
}

} // namespace tallowick::cloud
