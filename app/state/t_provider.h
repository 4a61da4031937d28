#pragma once
// The translation function bound to the current language.

#include <string>

#include "l10n/translations.h"
#include "state/container.h"
#include "state/settings.h"

namespace tallowick {

// Rebuilt only when the language changes, not the theme, currency or balance.
inline const Provider<Translator> tProvider{[](Ref& ref) {
    return Translator(ref.watch(select(settingsProvider, [](const Settings& s) { return s.lang; })));
}};

} // namespace tallowick
