#pragma once
// A field value of a cloud document. The kinds stay apart exactly as stored: an integer never
// reads back as a double, null is a value of its own, a map keeps its members in order.
//
//   CloudMap fields{{"name", "Rent"}, {"amount", 950.0}, {"renewal_day", nullptr}};
//   fields.set("updated", CloudValue::serverTimestamp()); // filled in by the service
//   if (const CloudValue* amount = fields.find("amount"); amount && amount->number()) ...

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/records.h"

namespace tallowick::platform {

// A moment in UTC, microseconds since 1970-01-01T00:00:00Z.
struct CloudTimestamp {
    std::int64_t micros = 0;
    auto operator<=>(const CloudTimestamp&) const = default;
};

class CloudValue;
class CloudMap;
using CloudArray = std::vector<CloudValue>;

class CloudValue {
  public:
    // serverTimestamp exists only in writes: the service replaces it with the moment it applies the
    // write. Until then the client's view reads it as null.
    enum class Kind { null, boolean, integer, real, text, timestamp, map, array, serverTimestamp };

    CloudValue() = default;
    CloudValue(std::nullptr_t) {}
    CloudValue(bool value) : value_(value) {}
    CloudValue(int value) : value_(std::int64_t{value}) {}
    CloudValue(long value) : value_(std::int64_t{value}) {}
    CloudValue(long long value) : value_(static_cast<std::int64_t>(value)) {}
    CloudValue(double value) : value_(value) {}
    CloudValue(std::string value) : value_(std::move(value)) {}
    CloudValue(const char* value) : value_(std::string(value)) {}
    CloudValue(CloudTimestamp value) : value_(value) {}
    CloudValue(CloudMap value);
    CloudValue(CloudArray value);

    static CloudValue serverTimestamp();

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }

    // Each of these throws std::logic_error when the value is of another kind.
    bool asBool() const;
    std::int64_t asInteger() const;
    double asReal() const;
    const std::string& asText() const;
    CloudTimestamp asTimestamp() const;
    const CloudMap& asMap() const;
    const CloudArray& asArray() const;

    // An integer or a double as double; none for every other kind.
    std::optional<double> number() const;
    // The text, or none for every other kind.
    const std::string* text() const;

    bool operator==(const CloudValue& other) const;

  private:
    struct ServerTimestampTag {
        bool operator==(const ServerTimestampTag&) const = default;
    };
    // Maps and arrays are immutable once built, so copies share them.
    std::variant<std::monostate, bool, std::int64_t, double, std::string, CloudTimestamp, ServerTimestampTag,
                 std::shared_ptr<const CloudMap>, std::shared_ptr<const CloudArray>>
        value_;
};

// Named values in the order they were set; a name occurs once. The fields of a document.
class CloudMap {
  public:
    using Entry = std::pair<std::string, CloudValue>;

    CloudMap() = default;
    CloudMap(std::initializer_list<Entry> entries);

    // The value of the name, or nullptr.
    const CloudValue* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Replaces the value in its place, or adds the name at the end.
    void set(std::string name, CloudValue value);
    // True when the name was there.
    bool erase(std::string_view name);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Same names in the same order with equal values.
    bool operator==(const CloudMap& other) const;

  private:
    std::vector<Entry> entries_;
};

using CloudFields = CloudMap;

// The record maps of core are JSON. Integers that fit 64 bits stay integers, other numbers are doubles;
// a JSON object becomes a map in member order. Throws std::invalid_argument for binary JSON values.
CloudValue fromJson(const Json& json);
CloudMap fieldsFromJson(const Json& object); // an object; anything else throws std::invalid_argument
// A timestamp becomes its UTC text (2026-03-01T14:05:09.123456Z); a server timestamp becomes null.
Json toJson(const CloudValue& value);
Json toJson(const CloudMap& fields);

} // namespace tallowick::platform
