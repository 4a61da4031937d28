#pragma once
// A translated text as the views show it.

#include <string_view>

#include <QString>

#include "l10n/translations.h"

namespace tallowick::ui {

inline QString translated(const Translator& t, std::string_view key, const Params& params = {}) {
    return QString::fromStdString(t(key, params));
}

} // namespace tallowick::ui
