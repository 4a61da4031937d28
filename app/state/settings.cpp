#include "state/settings.h"

#include <QLocale>
#include <QStringList>

#include "core/money.h"
#include "core/records.h"
#include "platform/auth_service.h"
#include "platform/cloud_documents.h"
#include "platform/kv_store.h"
#include "platform/registry.h"
#include "state/providers.h"
#include "state/sync_outside.h"
#include "state/t_provider.h"

namespace tallowick {

namespace {

const QString langKey = QStringLiteral("lang");
const QString themeKey = QStringLiteral("theme");
const QString currencyKey = QStringLiteral("currency");
const QString savingsKey = QStringLiteral("savings_balance");

} // namespace

void pushProfile(const Reader& read, platform::CloudFields fields) {
    if (!read.read(cloudReadyProvider))
        return;
    const auto& platformSlots = platform::registry();
    if (!platformSlots.auth || !platformSlots.cloudDocuments)
        return;
    const std::optional<platform::AuthUser> user = platformSlots.auth->currentUser();
    // An id that is not one path segment would name another document.
    if (!user || user->uid.isEmpty() || user->uid.contains(QLatin1Char('/')))
        return;
    try {
        (void)platformSlots.cloudDocuments->setMerge(QStringLiteral("users/") + user->uid, std::move(fields));
    } catch (...) {
        // The local setting stays changed whatever happens to the merge.
    }
}

Settings Settings::copyWith(const Changes& changes) const {
    Settings next = *this;
    if (changes.currency)
        next.currency = *changes.currency;
    if (changes.lang)
        next.lang = *changes.lang;
    if (changes.savings)
        next.savings = changes.savings();
    if (changes.themeMode)
        next.themeMode = *changes.themeMode;
    return next;
}

std::string systemLanguage() {
    const QStringList preferred = QLocale::system().uiLanguages();
    // QLocale maps deprecated codes to their current ones.
    const QLocale first = preferred.isEmpty() ? QLocale::system() : QLocale(preferred.first());
    // The POSIX "C" locale (no language configured) speaks English.
    if (first.language() == QLocale::C)
        return "en";
    return QLocale::languageToCode(first.language()).toStdString();
}

Settings SettingsNotifier::build(Ref& ref) {
    const auto prefs = ref.read(prefsProvider);
    Settings settings;
    if (const std::optional<QString> lang = prefs->getString(langKey))
        settings.lang = lang->toStdString();
    else
        settings.lang = ref.read(deviceLanguageProvider) == "en" ? "en" : "fr";
    setCurrentLang(settings.lang);
    // The application writes only 0 to 2; anything else reads as the default.
    const std::optional<qint64> theme = prefs->getInt(themeKey);
    settings.themeMode =
        theme && *theme >= 0 && *theme <= 2 ? static_cast<ThemeMode>(*theme) : ThemeMode::dark;
    if (const std::optional<QString> currency = prefs->getString(currencyKey))
        settings.currency = currency->toStdString();
    settings.savings = prefs->getDouble(savingsKey);
    return settings;
}

void SettingsNotifier::setCurrency(std::string code) {
    if (code == state().currency)
        return;
    (void)ref().read(prefsProvider)->setString(currencyKey, QString::fromStdString(code));
    setState(state().copyWith({.currency = code}));
    syncOutside(reader());
    pushProfile(reader(), {{"currency", code}});
}

void SettingsNotifier::setSavings(std::optional<double> balance) {
    if (balance == state().savings)
        return;
    const auto prefs = ref().read(prefsProvider);
    if (balance)
        (void)prefs->setDouble(savingsKey, *balance);
    else
        (void)prefs->remove(savingsKey);
    setState(state().copyWith({.savings = [balance] { return balance; }}));
    syncOutside(reader());
    pushProfile(reader(),
                {{"savings_balance", balance ? platform::CloudValue(*balance) : platform::CloudValue()}});
}

void SettingsNotifier::setTheme(ThemeMode mode) {
    (void)ref().read(prefsProvider)->setInt(themeKey, static_cast<qint64>(mode));
    setState(state().copyWith({.themeMode = mode}));
}

void SettingsNotifier::setLang(std::string code) {
    (void)ref().read(prefsProvider)->setString(langKey, QString::fromStdString(code));
    // Before the state, since its listeners react at once and format numbers in the new language.
    setCurrentLang(code);
    setState(state().copyWith({.lang = code}));
    // The state changed first, so the notes and the widget get the new language's texts.
    syncOutside(reader());
    (void)reader().read(servicesProvider)->appShortcuts.init(reader().read(tProvider));
}

} // namespace tallowick
