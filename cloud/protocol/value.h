#pragma once
// Document values with their types kept exactly, and their JSON form on the wire
// and in storage:
//   null, true/false, "text"          as themselves
//   {"int": 42}                       64-bit signed integer
//   {"double": 1.5}                   double; {"double": "NaN" | "Infinity" | "-Infinity"}
//   {"timestamp": 1767225600000000}   microseconds since 1970-01-01T00:00:00Z
//   {"array": [ ... ]}
//   {"map": { ... }}                  members in their written order
//   {"server_timestamp": true}        in writes only: the commit time
// A document's data is a plain JSON object of such values.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tallowick::cloud {

using Json = nlohmann::ordered_json;

struct Timestamp {
    std::int64_t micros = 0;
    auto operator<=>(const Timestamp&) const = default;
};

// Stands for the commit time in set, merge and update; never stored.
struct ServerTimestamp {
    bool operator==(const ServerTimestamp&) const = default;
};

class Value;
struct Field;
using Array = std::vector<Value>;

// Fields in their written order; names are unique.
class Map {
  public:
    // Out of line: Field is complete only below.
    Map();
    ~Map();
    Map(const Map&);
    Map(Map&&) noexcept;
    Map& operator=(const Map&);
    Map& operator=(Map&&) noexcept;
    const Value* find(std::string_view name) const;
    Value* find(std::string_view name);
    // Replaces the value of an existing field in place, or appends the field.
    void set(std::string name, Value value);
    bool erase(std::string_view name);
    const std::vector<Field>& fields() const { return fields_; }
    std::size_t size() const;
    bool empty() const;
    bool operator==(const Map& other) const;

  private:
    std::vector<Field> fields_;
};

class Value {
  public:
    enum class Type { Null, Bool, Integer, Double, String, Timestamp, Array, Map, ServerTimestamp };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Timestamp t) : v_(t) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Map m) : v_(std::move(m)) {}
    Value(ServerTimestamp s) : v_(s) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool asBool() const { return std::get<bool>(v_); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(v_); }
    double asDouble() const { return std::get<double>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    Timestamp asTimestamp() const { return std::get<Timestamp>(v_); }
    const Array& asArray() const { return std::get<Array>(v_); }
    const Map& asMap() const { return std::get<Map>(v_); }
    Map& asMap() { return std::get<Map>(v_); }

    // Same type and same content; doubles compare by bits, so -0.0 differs from 0.0
    // and NaN equals NaN. Used to tell whether a listener's result changed.
    bool operator==(const Value& other) const;

    // The JSON form above. toJson never fails; fromJson throws CloudError
    // ("invalid-argument") naming the offending member.
    Json toJson() const;
    static Value fromJson(const Json& json);

  private:
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Timestamp, Array, Map,
                 ServerTimestamp>
        v_;
};

struct Field {
    std::string name;
    Value value;
};

inline std::size_t Map::size() const {
    return fields_.size();
}
inline bool Map::empty() const {
    return fields_.empty();
}

inline const Value* Map::find(std::string_view name) const {
    for (const auto& f : fields_) {
        if (f.name == name) {
            return &f.value;
        }
    }
    return nullptr;
}
inline Value* Map::find(std::string_view name) {
    for (auto& f : fields_) {
        if (f.name == name) {
            return &f.value;
        }
    }
    return nullptr;
}

// A document's fields as the plain JSON object of their values, and back. fromJson
// checks field names (1 to 1500 bytes of UTF-8), depth and the server timestamp's
// placement (allowWriteSentinels false refuses it anywhere).
Json mapToJson(const Map& map);
Map mapFromJson(const Json& json, bool allowWriteSentinels);
// Total order used by queries: null < bool < numbers (integers and doubles compared
// by value, NaN first) < timestamps < texts (bytewise) < arrays < maps.
std::strong_ordering compareValues(const Value& a, const Value& b);
// True when the map holds a server timestamp anywhere.
bool hasServerTimestamp(const Map& map);
// Replaces every server timestamp with time.
void resolveServerTimestamps(Map& map, Timestamp time);

} // namespace tallowick::cloud
