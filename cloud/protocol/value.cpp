/*
 * Converts document values between the tagged JSON form and Value/Map, and compares and orders
 * them. Decoding recurses through decodeMap and decode, carrying a dotted path for error messages,
 * a nesting depth and flags for server-timestamp sentinels; any problem throws CloudError with
 * invalid-argument. toJson and mapToJson write the same tags back. compareValues orders values
 * first by type rank, then within a type. hasServerTimestamp and resolveServerTimestamps find and
 * replace sentinels once a write time is known.
 */
#include "value.h"

#include <bit>
#include <cmath>
#include <limits>

#include "error_codes.h"
#include "limits.h"
#include "utf8.h"

namespace tallowick::cloud {

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw CloudError(codes::invalidArgument,
                     "invalid value" + (where.empty() ? "" : " at " + where) + ": " + what);
}

std::string member(const std::string& where, std::string_view name) {
    // Top-level fields get their bare name and nested ones a dotted path, such as "a" and then
    // "a.b".
    return where.empty() ? std::string(name) : where + "." + std::string(name);
}

void checkFieldName(const std::string& where, const std::string& name) {
    if (name.empty()) {
        fail(where, "a field name is empty");
    }
    if (name.size() > limits::maxFieldNameBytes) {
        fail(where, "a field name is longer than 1500 bytes");
    }
    if (!isValidUtf8(name)) {
        fail(where, "a field name is not valid UTF-8");
    }
}

// Declared ahead because decode and decodeMap call each other for nested maps.
Value decode(const Json& json, const std::string& where, int depth, bool sentinels, bool inArray);

Map decodeMap(const Json& json, const std::string& where, int depth, bool sentinels) {
    if (!json.is_object()) {
        fail(where, "expected an object of fields");
    }
    // The top map is depth 0 and each "map" or "array" tag adds one, so nesting may reach 20
    // levels; level 21 fails here or in the array branch.
    if (depth > limits::maxValueDepth) {
        fail(where, "maps and arrays nest deeper than 20 levels");
    }
    Map map;
    for (auto it = json.begin(); it != json.end(); ++it) {
        checkFieldName(where, it.key());
        // Keys of a parsed JSON object are unique, so set only appends here.
        map.set(it.key(), decode(it.value(), member(where, it.key()), depth, sentinels, false));
    }
    return map;
}

Value decode(const Json& json, const std::string& where, int depth, bool sentinels, bool inArray) {
    switch (json.type()) {
    // Null, booleans and texts stand for themselves; every other value must be a one-member object
    // whose key is the type tag.
    case Json::value_t::null:
        return Value();
    case Json::value_t::boolean:
        return Value(json.get<bool>());
    case Json::value_t::string:
        return Value(json.get<std::string>());
    case Json::value_t::object:
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // Bare numbers are refused so that integers and doubles stay distinct: 1 must be written
        // {"int": 1} or {"double": 1}.
        fail(where, "a bare number; write {\"int\": n} or {\"double\": x}");
    default:
        fail(where, "not a value");
    }
    if (json.size() != 1) {
        fail(where, "a tagged value must have exactly one member");
    }
    const auto first = json.begin();
    const std::string& tag = first.key();
    const Json& inner = first.value();
    if (tag == "int") {
        // The parser keeps non-negative literals as unsigned, so {"int": 5} takes the unsigned
        // branch and {"int": -5} the signed one. 2^63 and above are refused.
        if (inner.is_number_integer() && !inner.is_number_unsigned()) {
            return Value(inner.get<std::int64_t>());
        }
        if (inner.is_number_unsigned()) {
            const auto u = inner.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return Value(static_cast<std::int64_t>(u));
            }
            fail(where, "integer out of the 64-bit range");
        }
        fail(where, "\"int\" must hold an integer");
    }
    if (tag == "double") {
        // Integer literals are accepted and converted, so {"double": 2} becomes 2.0. The three
        // texts carry values that JSON numbers cannot write.
        if (inner.is_number_float()) {
            return Value(inner.get<double>());
        }
        if (inner.is_number_integer() && !inner.is_number_unsigned()) {
            return Value(static_cast<double>(inner.get<std::int64_t>()));
        }
        if (inner.is_number_unsigned()) {
            return Value(static_cast<double>(inner.get<std::uint64_t>()));
        }
        if (inner.is_string()) {
            const auto& s = inner.get_ref<const std::string&>();
            if (s == "NaN") {
                return Value(std::numeric_limits<double>::quiet_NaN());
            }
            if (s == "Infinity") {
                return Value(std::numeric_limits<double>::infinity());
            }
            if (s == "-Infinity") {
                return Value(-std::numeric_limits<double>::infinity());
            }
        }
        fail(where, "\"double\" must hold a number, \"NaN\", \"Infinity\" or \"-Infinity\"");
    }
    if (tag == "timestamp") {
        if (inner.is_number_integer() && !inner.is_number_unsigned()) {
            return Value(Timestamp{inner.get<std::int64_t>()});
        }
        if (inner.is_number_unsigned() &&
            inner.get<std::uint64_t>() <=
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return Value(Timestamp{static_cast<std::int64_t>(inner.get<std::uint64_t>())});
        }
        fail(where, "\"timestamp\" must hold integer microseconds");
    }
    if (tag == "array") {
        if (!inner.is_array()) {
            fail(where, "\"array\" must hold an array");
        }
        // depth + 1 is the level of the elements, checked before any element is decoded.
        if (depth + 1 > limits::maxValueDepth) {
            fail(where, "maps and arrays nest deeper than 20 levels");
        }
        Array array;
        array.reserve(inner.size());
        std::size_t i = 0;
        for (const auto& element : inner) {
            // Elements are decoded with inArray true, and their error path gets an index, such as
            // "tags[0]".
            array.push_back(
                decode(element, where + "[" + std::to_string(i++) + "]", depth + 1, sentinels, true));
        }
        return Value(std::move(array));
    }
    if (tag == "map") {
        // decodeMap checks that inner is an object and enforces the depth of the new level.
        return Value(decodeMap(inner, where, depth + 1, sentinels));
    }
    if (tag == "server_timestamp") {
        // Sentinels need the caller's permission: fromJson passes true and mapFromJson passes its
        // flag. They may not be direct array elements, and the tag's value must be exactly true.
        if (!sentinels) {
            fail(where, "a server timestamp is allowed in set, merge and update only");
        }
        if (inArray) {
            fail(where, "a server timestamp cannot be inside an array");
        }
        if (!inner.is_boolean() || !inner.get<bool>()) {
            fail(where, "\"server_timestamp\" must be true");
        }
        return Value(ServerTimestamp{});
    }
    fail(where, "unknown tag \"" + tag + "\"");
}

// Cross-type order: null < bool < number < timestamp < text < array < map < server timestamp.
// Integers and doubles share a rank, so they compare by value.
int typeRank(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
        return 0;
    case Value::Type::Bool:
        return 1;
    case Value::Type::Integer:
    case Value::Type::Double:
        return 2;
    case Value::Type::Timestamp:
        return 3;
    case Value::Type::String:
        return 4;
    case Value::Type::Array:
        return 5;
    case Value::Type::Map:
        return 6;
    case Value::Type::ServerTimestamp:
        return 7;
    }
    return 8;
}

// Integers and doubles by value; exact for integers beyond 2^53.
std::strong_ordering compareNumbers(const Value& a, const Value& b) {
    const bool ai = a.type() == Value::Type::Integer;
    const bool bi = b.type() == Value::Type::Integer;
    if (ai && bi) {
        return a.asInteger() <=> b.asInteger();
    }
    if (!ai && !bi) {
        const double x = a.asDouble(), y = b.asDouble();
        // NaN sorts below every other double and equal to itself, which keeps the ordering total.
        if (std::isnan(x) || std::isnan(y)) {
            return std::isnan(x) && std::isnan(y) ? std::strong_ordering::equal
                   : std::isnan(x)                ? std::strong_ordering::less
                                                  : std::strong_ordering::greater;
        }
        return x < y   ? std::strong_ordering::less
               : x > y ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
    }
    // Mixed case: compare the integer i with the double d, then flip the answer when a was the
    // double.
    const std::int64_t i = ai ? a.asInteger() : b.asInteger();
    const double d = ai ? b.asDouble() : a.asDouble();
    std::strong_ordering intVsDouble = std::strong_ordering::equal;
    if (std::isnan(d)) {
        intVsDouble = std::strong_ordering::greater;
    } else if (d >= 9223372036854775808.0) {
        intVsDouble = std::strong_ordering::less;
    } else if (d < -9223372036854775808.0) {
        intVsDouble = std::strong_ordering::greater;
    } else {
        // With i = 3 and d = 3.5, t and ti are 3 and d > t, so 3 < 3.5. With i = -3 and d = -3.5,
        // t is -3 and d < t, so -3 > -3.5.
        const double t = std::trunc(d);
        const auto ti = static_cast<std::int64_t>(t);
        if (i != ti) {
            intVsDouble = i <=> ti;
        } else {
            intVsDouble = d > t   ? std::strong_ordering::less
                          : d < t ? std::strong_ordering::greater
                                  : std::strong_ordering::equal;
        }
    }
    if (ai) {
        return intVsDouble;
    }
    return intVsDouble == std::strong_ordering::less      ? std::strong_ordering::greater
           : intVsDouble == std::strong_ordering::greater ? std::strong_ordering::less
                                                          : std::strong_ordering::equal;
}

} // namespace

Map::Map() = default;
Map::~Map() = default;
Map::Map(const Map&) = default;
Map::Map(Map&&) noexcept = default;
Map& Map::operator=(const Map&) = default;
Map& Map::operator=(Map&&) noexcept = default;

void Map::set(std::string name, Value value) {
    // Replacing in place keeps a field's position, and new names go to the end, so fields stay in
    // insertion order.
    if (Value* existing = find(name)) {
        *existing = std::move(value);
        return;
    }
    fields_.push_back(Field{std::move(name), std::move(value)});
}

bool Map::erase(std::string_view name) {
    // Removes the first field with that name; returns false when none matches.
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (it->name == name) {
            fields_.erase(it);
            return true;
        }
    }
    return false;
}

// Compares position by position, so the same fields in another order make unequal maps.
bool Map::operator==(const Map& other) const {
    if (fields_.size() != other.fields_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].name != other.fields_[i].name || !(fields_[i].value == other.fields_[i].value)) {
            return false;
        }
    }
    return true;
}

bool Value::operator==(const Value& other) const {
    if (type() != other.type()) {
        return false;
    }
    // Doubles compare by bit pattern, so 0.0 and -0.0 differ, while any two NaNs are equal
    // whatever their bits.
    if (type() == Type::Double) {
        return std::bit_cast<std::uint64_t>(asDouble()) == std::bit_cast<std::uint64_t>(other.asDouble()) ||
               (std::isnan(asDouble()) && std::isnan(other.asDouble()));
    }
    return v_ == other.v_;
}

Json Value::toJson() const {
    switch (type()) {
    case Type::Null:
        return Json();
    case Type::Bool:
        return Json(asBool());
    case Type::Integer: {
        Json j = Json::object();
        j["int"] = asInteger();
        return j;
    }
    case Type::Double: {
        Json j = Json::object();
        const double d = asDouble();
        // JSON has no literal for NaN or the infinities, so they are written as the texts that
        // decode accepts.
        if (std::isnan(d)) {
            j["double"] = "NaN";
        } else if (std::isinf(d)) {
            j["double"] = d > 0 ? "Infinity" : "-Infinity";
        } else {
            j["double"] = d;
        }
        return j;
    }
    case Type::String:
        return Json(asString());
    case Type::Timestamp: {
        Json j = Json::object();
        j["timestamp"] = asTimestamp().micros;
        return j;
    }
    case Type::Array: {
        Json list = Json::array();
        for (const auto& v : asArray()) {
            list.push_back(v.toJson());
        }
        Json j = Json::object();
        j["array"] = std::move(list);
        return j;
    }
    case Type::Map: {
        Json j = Json::object();
        j["map"] = mapToJson(asMap());
        return j;
    }
    case Type::ServerTimestamp: {
        Json j = Json::object();
        j["server_timestamp"] = true;
        return j;
    }
    }
    return Json();
}

Value Value::fromJson(const Json& json) {
    // Decodes from the top with sentinels allowed and an empty error path.
    return decode(json, "", 0, true, false);
}

Json mapToJson(const Map& map) {
    Json j = Json::object();
    for (const auto& f : map.fields()) {
        j[f.name] = f.value.toJson();
    }
    return j;
}

Map mapFromJson(const Json& json, bool allowWriteSentinels) {
    // allowWriteSentinels decides whether server_timestamp tags may appear; Document::fromJson
    // passes false.
    return decodeMap(json, "", 0, allowWriteSentinels);
}

std::strong_ordering compareValues(const Value& a, const Value& b) {
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb) {
        return ra <=> rb;
    }
    switch (a.type()) {
    case Value::Type::Null:
    // All nulls are equal, and so are all server timestamps.
    case Value::Type::ServerTimestamp:
        return std::strong_ordering::equal;
    case Value::Type::Bool:
        return a.asBool() <=> b.asBool();
    case Value::Type::Integer:
    case Value::Type::Double:
        return compareNumbers(a, b);
    case Value::Type::Timestamp:
        return a.asTimestamp() <=> b.asTimestamp();
    case Value::Type::String:
        // Texts compare byte by byte through std::string::compare, which for UTF-8 matches code
        // point order.
        return a.asString().compare(b.asString()) <=> 0;
    case Value::Type::Array: {
        const auto& x = a.asArray();
        const auto& y = b.asArray();
        // Arrays compare element by element; when one is a prefix of the other the shorter sorts
        // first, so [1] < [1, 2].
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            if (auto c = compareValues(x[i], y[i]); c != std::strong_ordering::equal) {
                return c;
            }
        }
        return x.size() <=> y.size();
    }
    case Value::Type::Map: {
        const auto& x = a.asMap().fields();
        const auto& y = b.asMap().fields();
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            // Maps compare field by field in stored order, name before value, then by field count.
            if (auto c = x[i].name.compare(y[i].name) <=> 0; c != std::strong_ordering::equal) {
                return c;
            }
            if (auto c = compareValues(x[i].value, y[i].value); c != std::strong_ordering::equal) {
                return c;
            }
        }
        return x.size() <=> y.size();
    }
    }
    return std::strong_ordering::equal;
}

bool hasServerTimestamp(const Map& map) {
    for (const auto& f : map.fields()) {
        if (f.value.type() == Value::Type::ServerTimestamp) {
            return true;
        }
        // Searches nested maps depth first and stops at the first sentinel.
        if (f.value.type() == Value::Type::Map && hasServerTimestamp(f.value.asMap())) {
            return true;
        }
    }
    return false;
}

void resolveServerTimestamps(Map& map, Timestamp time) {
    // Each sentinel, at any map depth, becomes a Timestamp holding time. Assigning a value leaves
    // the field list unchanged, so the loop over fields stays valid.
    for (const auto& f : map.fields()) {
        Value* v = map.find(f.name);
        if (v->type() == Value::Type::ServerTimestamp) {
            *v = Value(time);
        } else if (v->type() == Value::Type::Map) {
            resolveServerTimestamps(v->asMap(), time);
        }
    }
}

} // namespace tallowick::cloud
