/*
 * Converts field values between the application's CloudValue and the protocol's Value, each kind
 * to its matching kind, recursing through arrays and maps so nesting converts at any depth. Map
 * conversion copies fields in their iteration order, so member order carries across.
 */
#include "value_conversion.h"

namespace tallowick::plugins::cloudclient {

using platform::CloudValue;

cloud::Value toProtocol(const CloudValue& value) {
    switch (value.kind()) {
    case CloudValue::Kind::null:
        return cloud::Value(nullptr);
    case CloudValue::Kind::boolean:
        return cloud::Value(value.asBool());
    case CloudValue::Kind::integer:
        // The integer is widened to long long for the protocol constructor; timestamps below carry
        // the microsecond count unchanged.
        return cloud::Value(static_cast<long long>(value.asInteger()));
    case CloudValue::Kind::real:
        return cloud::Value(value.asReal());
    case CloudValue::Kind::text:
        return cloud::Value(value.asText());
    case CloudValue::Kind::timestamp:
        return cloud::Value(cloud::Timestamp{value.asTimestamp().micros});
    case CloudValue::Kind::map:
        return cloud::Value(toProtocol(value.asMap()));
    case CloudValue::Kind::array: {
        cloud::Array items;
        items.reserve(value.asArray().size());
        for (const CloudValue& item : value.asArray()) {
            items.push_back(toProtocol(item));
        }
        return cloud::Value(std::move(items));
    }
    // A server timestamp stays a marker on the way out, while fromProtocol turns one into null, so
    // this kind does not survive a round trip.
    case CloudValue::Kind::serverTimestamp:
        return cloud::Value(cloud::ServerTimestamp{});
    }
    // Reached only for a kind outside the cases above, which then becomes null.
    return cloud::Value(nullptr);
}

cloud::Map toProtocol(const platform::CloudMap& fields) {
    cloud::Map map;
    for (const auto& [name, value] : fields) {
        map.set(name, toProtocol(value));
    }
    return map;
}

CloudValue fromProtocol(const cloud::Value& value) {
    switch (value.type()) {
    case cloud::Value::Type::Null:
    case cloud::Value::Type::ServerTimestamp:
        return CloudValue(nullptr);
    case cloud::Value::Type::Bool:
        return CloudValue(value.asBool());
    case cloud::Value::Type::Integer:
        return CloudValue(static_cast<long long>(value.asInteger()));
    case cloud::Value::Type::Double:
        return CloudValue(value.asDouble());
    case cloud::Value::Type::String:
        return CloudValue(value.asString());
    case cloud::Value::Type::Timestamp:
        return CloudValue(platform::CloudTimestamp{value.asTimestamp().micros});
    case cloud::Value::Type::Array: {
        platform::CloudArray items;
        items.reserve(value.asArray().size());
        for (const cloud::Value& item : value.asArray()) {
            items.push_back(fromProtocol(item));
        }
        return CloudValue(std::move(items));
    }
    case cloud::Value::Type::Map:
        return CloudValue(fromProtocol(value.asMap()));
    }
    return CloudValue(nullptr);
}

platform::CloudMap fromProtocol(const cloud::Map& fields) {
    platform::CloudMap map;
    // Fields are set in the protocol map's own order, matching toProtocol's iteration over the
    // application map.
    for (const cloud::Field& field : fields.fields()) {
        map.set(field.name, fromProtocol(field.value));
    }
    return map;
}

} // namespace tallowick::plugins::cloudclient
