// The settings store's file reader must read every text as nlohmann's parser
// and the file form's rules do: the same values, or damaged where they refuse.
// The reference is the table test's (tests/plugins/store_file_reference.h).

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include <QByteArray>
#include <QString>

#include "kv_store/store_file_reader.h"
#include "store_file_reference.h"

namespace {

using tallowick::plugins::StoredValue;

// Doubles by their bits, so -0.0 differs from 0.0, and any NaN equals any NaN.
bool same(const StoredValue& ours, const storetest::Value& theirs) {
    if (const QByteArray* text = std::get_if<QByteArray>(&ours)) {
        const QString* other = std::get_if<QString>(&theirs);
        return other && QString::fromUtf8(*text) == *other;
    }
    if (const qint64* integer = std::get_if<qint64>(&ours)) {
        const qint64* other = std::get_if<qint64>(&theirs);
        return other && *integer == *other;
    }
    if (const double* number = std::get_if<double>(&ours)) {
        const double* other = std::get_if<double>(&theirs);
        if (!other)
            return false;
        if (*number != *number)
            return *other != *other;
        return std::bit_cast<std::uint64_t>(*number) == std::bit_cast<std::uint64_t>(*other);
    }
    const bool* other = std::get_if<bool>(&theirs);
    return other && std::get<bool>(ours) == *other;
}

[[noreturn]] void disagree(const char* what) {
    std::fprintf(stderr, "store file reader disagrees with nlohmann: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto ours = tallowick::plugins::readStoreFile(bytes);
    const auto theirs = storetest::valuesByNlohmann(bytes);
    const auto* values = std::get_if<tallowick::plugins::StoredValues>(&ours);
    if (!values && theirs)
        disagree("refused a file nlohmann reads");
    if (values && !theirs)
        disagree("read a file nlohmann refuses");
    if (!values)
        return 0;
    if (std::size_t(values->size()) != theirs->size())
        disagree("a different number of keys");
    for (const auto& [key, value] : *theirs) {
        const auto it = values->constFind(key);
        if (it == values->cend())
            disagree("a key missing");
        if (!same(it.value(), value))
            disagree("a different value");
    }
    return 0;
}
