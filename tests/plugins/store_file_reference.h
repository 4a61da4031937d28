#pragma once
// What a settings file holds by nlohmann's parser and the file form's rules:
// the reference the store's own reader is checked against, by the table test
// and by the fuzzer (tests/fuzz/fuzz_store_file.cpp).

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace storetest {

using Value = std::variant<QString, qint64, double, bool>;

// The values, or none for a damaged file.
inline std::optional<std::map<QString, Value>> valuesByNlohmann(const QByteArray& bytes) {
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!root.is_object())
        return std::nullopt;
    std::map<QString, Value> values;
    for (const auto& [key, typed] : root.items()) {
        if (!typed.is_object() || typed.size() != 1)
            return std::nullopt;
        const std::string& type = typed.begin().key();
        const nlohmann::json& v = typed.begin().value();
        std::optional<Value> decoded;
        if (type == "string" && v.is_string())
            decoded = QString::fromStdString(v.get<std::string>());
        else if (type == "int" && v.is_number_integer() &&
                 !(v.is_number_unsigned() &&
                   v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
            decoded = qint64(v.get<std::int64_t>());
        else if (type == "double" && v.is_number())
            decoded = v.get<double>();
        else if (type == "double" && v == "NaN")
            decoded = std::numeric_limits<double>::quiet_NaN();
        else if (type == "double" && v == "Infinity")
            decoded = std::numeric_limits<double>::infinity();
        else if (type == "double" && v == "-Infinity")
            decoded = -std::numeric_limits<double>::infinity();
        else if (type == "bool" && v.is_boolean())
            decoded = v.get<bool>();
        if (!decoded)
            return std::nullopt;
        values.emplace(QString::fromStdString(key), *decoded);
    }
    return values;
}

} // namespace storetest
