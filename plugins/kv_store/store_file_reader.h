#pragma once
// The reader of the store's file, settings.json (its form is described in
// json_kv_store.h), apart from the store so that it can be fuzzed alone.

#include <variant>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

namespace tallowick::plugins {

// A value as the store keeps it: texts in UTF-8, as the file holds them.
using StoredValue = std::variant<QByteArray, qint64, double, bool>;
using StoredValues = QHash<QString, StoredValue>;

// The values of a file's text, read in one pass: the same values nlohmann's
// parser and the form's rules give. An error text (without the file's
// content) when the text is not of the form, that is, the file is damaged.
std::variant<StoredValues, QString> readStoreFile(const QByteArray& bytes);

} // namespace tallowick::plugins
