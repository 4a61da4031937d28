#pragma once
// The user's settings: language, theme, currency and savings balance, kept in the key-value store.

#include <functional>
#include <optional>
#include <string>

#include "platform/cloud_value.h"
#include "state/container.h"

namespace tallowick {

enum class ThemeMode { system, light, dark }; // stored as the index

struct Settings {
    std::string lang; // "en" or "fr"
    ThemeMode themeMode = ThemeMode::dark;
    std::string currency = "USD";  // ISO 4217 code
    std::optional<double> savings; // the balance set aside, may be absent

    // An absent field keeps the current value; savings is a function so that a copy can clear it.
    struct Changes {
        std::optional<std::string> currency = std::nullopt;
        std::optional<std::string> lang = std::nullopt;
        std::function<std::optional<double>()> savings = nullptr;
        std::optional<ThemeMode> themeMode = std::nullopt;
    };
    Settings copyWith(const Changes& changes) const;

    bool operator==(const Settings&) const = default;
};

// The language code of the device's first preferred locale ("en", "de", "he" for "iw", ...).
std::string systemLanguage();

inline const Provider<std::string> deviceLanguageProvider{[](Ref&) { return systemLanguage(); }};

class SettingsNotifier : public Notifier<Settings> {
  public:
    // From the store, read once: the notifier is never rebuilt.
    Settings build(Ref& ref) override;

    // Equal to the current value: nothing happens. Otherwise stored, re-synced outside and merged
    // into the signed-in user's profile.
    void setCurrency(std::string code);
    void setSavings(std::optional<double> balance);
    // Stored on the device only, without an equality test.
    void setTheme(ThemeMode mode);
    void setLang(std::string code);
};

inline const NotifierProvider<SettingsNotifier> settingsProvider;

// Merges the fields into the signed-in user's profile while the cloud is ready; returns at once and
// never reports a failure.
void pushProfile(const Reader& read, platform::CloudFields fields);

} // namespace tallowick
