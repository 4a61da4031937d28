/*
 * Implements the field values of cloud documents and their conversion to and from the JSON records
 * of core. A CloudValue is a variant whose alternative index drives kind(), the typed accessors
 * and equality; maps and arrays sit behind shared pointers to immutable data. CloudMap is a vector
 * of name-value pairs searched linearly, so insertion order is kept and equality depends on it.
 * fromJson and toJson recurse through maps and arrays, with fieldsFromJson and the map overload of
 * toJson handling whole documents.
 */
#include "platform/cloud_value.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace tallowick::platform {

namespace {

// Every typed accessor ends here on a mismatch; being noreturn, it lets those accessors end
// without a return statement.
[[noreturn]] void wrongKind(const char* wanted) {
    throw std::logic_error(std::string("cloud value is not ") + wanted);
}

// Formats as UTC text with six fractional digits. Division truncates toward zero, so a negative
// remainder is moved into range by borrowing one second: micros -1 gives seconds 0 and remainder
// -1, then remainder 999999 and seconds -1, which prints 1969-12-31T23:59:59.999999Z.
std::string utcText(CloudTimestamp t) {
    std::int64_t seconds = t.micros / 1'000'000;
    std::int64_t micros = t.micros % 1'000'000;
    if (micros < 0) {
        micros += 1'000'000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r is the POSIX reentrant form, writing into the local parts instead of a shared
    // buffer.
    gmtime_r(&whole, &parts);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<long long>(micros));
    return text;
}

} // namespace

CloudValue::CloudValue(CloudMap value) : value_(std::make_shared<const CloudMap>(std::move(value))) {}
CloudValue::CloudValue(CloudArray value) : value_(std::make_shared<const CloudArray>(std::move(value))) {}

CloudValue CloudValue::serverTimestamp() {
    CloudValue v;
    v.value_ = ServerTimestampTag{};
    return v;
}

// Maps the variant index, not the enum value, because the two orders differ: index 6 is the
// server-timestamp tag, while Kind puts map and array before serverTimestamp. Index 8, the array
// pointer, falls to default, so reordering the variant means updating this switch.
CloudValue::Kind CloudValue::kind() const {
    switch (value_.index()) {
    case 0:
        return Kind::null;
    case 1:
        return Kind::boolean;
    case 2:
        return Kind::integer;
    case 3:
        return Kind::real;
    case 4:
        return Kind::text;
    case 5:
        return Kind::timestamp;
    case 6:
        return Kind::serverTimestamp;
    case 7:
        return Kind::map;
    default:
        return Kind::array;
    }
}

bool CloudValue::asBool() const {
    if (const bool* v = std::get_if<bool>(&value_))
        return *v;
    wrongKind("a boolean");
}

std::int64_t CloudValue::asInteger() const {
    if (const std::int64_t* v = std::get_if<std::int64_t>(&value_))
        return *v;
    wrongKind("an integer");
}

double CloudValue::asReal() const {
    if (const double* v = std::get_if<double>(&value_))
        return *v;
    wrongKind("a double");
}

const std::string& CloudValue::asText() const {
    if (const std::string* v = std::get_if<std::string>(&value_))
        return *v;
    wrongKind("a text");
}

CloudTimestamp CloudValue::asTimestamp() const {
    if (const CloudTimestamp* v = std::get_if<CloudTimestamp>(&value_))
        return *v;
    wrongKind("a timestamp");
}

const CloudMap& CloudValue::asMap() const {
    if (const auto* v = std::get_if<std::shared_ptr<const CloudMap>>(&value_))
        return **v;
    wrongKind("a map");
}

const CloudArray& CloudValue::asArray() const {
    if (const auto* v = std::get_if<std::shared_ptr<const CloudArray>>(&value_))
        return **v;
    wrongKind("an array");
}

// An integer is converted to double, so magnitudes beyond 2^53 may round.
std::optional<double> CloudValue::number() const {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value_))
        return static_cast<double>(*i);
    if (const double* d = std::get_if<double>(&value_))
        return *d;
    return std::nullopt;
}

const std::string* CloudValue::text() const {
    return std::get_if<std::string>(&value_);
}

// Kinds are compared first, so integer 1 and double 1.0 are unequal; maps and arrays then compare
// by content, not by pointer identity.
bool CloudValue::operator==(const CloudValue& other) const {
    if (value_.index() != other.value_.index())
        return false;
    switch (kind()) {
    case Kind::map:
        return asMap() == other.asMap();
    case Kind::array:
        return asArray() == other.asArray();
    case Kind::real:
        // NaN equals NaN here, so that a stored NaN is not a change on every snapshot.
        return std::get<double>(value_) == std::get<double>(other.value_) ||
               (std::get<double>(value_) != std::get<double>(value_) &&
                std::get<double>(other.value_) != std::get<double>(other.value_));
    default:
        // The remaining kinds, including two server-timestamp tags, which always compare equal,
        // use the variant's own equality.
        return value_ == other.value_;
    }
}

// Goes through set, so a repeated name keeps its first position and takes the last value given.
CloudMap::CloudMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries)
        set(e.first, e.second);
}

// Linear search, so each lookup costs up to the number of entries.
const CloudValue* CloudMap::find(std::string_view name) const {
    for (const Entry& e : entries_)
        if (e.first == name)
            return &e.second;
    return nullptr;
}

// Replacing in place keeps the name's original position, which equality depends on.
void CloudMap::set(std::string name, CloudValue value) {
    for (Entry& e : entries_) {
        if (e.first == name) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(name), std::move(value));
}

bool CloudMap::erase(std::string_view name) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == name; });
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    return true;
}

// Order-sensitive: the same names and values in a different order are unequal.
bool CloudMap::operator==(const CloudMap& other) const {
    return entries_ == other.entries_;
}

CloudValue fromJson(const Json& json) {
    switch (json.type()) {
    case Json::value_t::null:
        return nullptr;
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return json.get<std::int64_t>();
    // Unsigned values up to 2^63-1 become integers; larger ones, such as 2^63, become doubles and
    // may lose their low bits.
    case Json::value_t::number_unsigned: {
        const auto v = json.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(v);
        return static_cast<double>(v);
    }
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return json.get<std::string>();
    case Json::value_t::object:
        return fieldsFromJson(json);
    case Json::value_t::array: {
        CloudArray items;
        items.reserve(json.size());
        for (const Json& item : json)
            items.push_back(fromJson(item));
        return items;
    }
    // Reached by JSON kinds not listed above, such as binary values.
    default:
        throw std::invalid_argument("a JSON value of this kind has no cloud form");
    }
}

// Each member is added through set in the order the Json object iterates them, so the map's order
// follows that iteration.
CloudMap fieldsFromJson(const Json& object) {
    if (!object.is_object())
        throw std::invalid_argument("document fields must be a JSON object");
    CloudMap fields;
    for (auto it = object.begin(); it != object.end(); ++it)
        fields.set(it.key(), fromJson(it.value()));
    return fields;
}

// A server timestamp has no value until the service applies it, so it becomes null, as the
// client's view reads it.
Json toJson(const CloudValue& value) {
    switch (value.kind()) {
    case CloudValue::Kind::null:
    case CloudValue::Kind::serverTimestamp:
        return nullptr;
    case CloudValue::Kind::boolean:
        return value.asBool();
    case CloudValue::Kind::integer:
        return value.asInteger();
    case CloudValue::Kind::real:
        return value.asReal();
    case CloudValue::Kind::text:
        return value.asText();
    case CloudValue::Kind::timestamp:
        return utcText(value.asTimestamp());
    case CloudValue::Kind::map:
        return toJson(value.asMap());
    case CloudValue::Kind::array: {
        Json items = Json::array();
        for (const CloudValue& item : value.asArray())
            items.push_back(toJson(item));
        return items;
    }
    }
    // Reached only if kind() returned a value outside the enumerators.
    return nullptr;
}

// Members are inserted through operator[], so the resulting order follows the Json type's own
// ordering, not necessarily the map's.
Json toJson(const CloudMap& fields) {
    Json object = Json::object();
    for (const auto& [name, value] : fields)
        object[name] = toJson(value);
    return object;
}

} // namespace tallowick::platform
