/*
 * Drives the settings screen: recompute turns the translator, the settings and the sign-in state
 * into one SettingsFigures value, while the actions write language and theme through the settings
 * notifier, sign out, open site links and run the contact form. Platform services come from
 * platform::registry(), and each action returns early when the service it needs is absent.
 * Asynchronous work runs in detached coroutines; those that report back hold the view model by
 * QPointer and check it after each await. The version footer is loaded once from the constructor
 * and is announced by footerChanged rather than changed.
 */
#include "ui/settings/settings_view_model.h"

#include <memory>
#include <stdexcept>

#include "platform/auth_service.h"
#include "platform/cloud_documents.h"
#include "platform/package_info.h"
#include "platform/registry.h"
#include "platform/url_opener.h"
#include "state/auth.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/t_provider.h"
#include "ui/common/router.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

namespace {

// A sign-out that fails changes nothing: the card follows the sign-in state.
QCoro::Task<void> signOutQuietly(std::shared_ptr<platform::AuthService> auth) {
    try {
        co_await auth->signOut();
    } catch (const std::exception&) {
    }
}

// A link that cannot be opened shows nothing.
QCoro::Task<void> openQuietly(std::shared_ptr<platform::UrlOpener> urls, QUrl link) {
    try {
        (void)co_await urls->launch(std::move(link));
    } catch (const std::exception&) {
    }
}

} // namespace

QUrl webLink(const QString& path) {
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(QUrl(QStringLiteral(TALLOWICK_WEB_URL)).host());
    link.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    return link;
}

QString versionFooter(const QString& version, const QString& buildNumber) {
    return QStringLiteral("Tallowick ") + version + QStringLiteral(" (") + buildNumber +
           QStringLiteral(") \u00B7 MoRvAnE");
}

// The footer shows empty version parts until loadVersion finishes.
SettingsViewModel::SettingsViewModel(QObject* parent) : ViewModel(parent) {
    follow(tProvider);
    follow(settingsProvider);
    follow(authUserProvider);
    refresh();
    (void)loadVersion(QPointer<SettingsViewModel>(this));
}

void SettingsViewModel::recompute() {
    const Translator t = reader().read(tProvider);
    const Settings settings = reader().read(settingsProvider);
    // With no user, signedIn is false and uid and email stay empty strings.
    const std::optional<AuthUser> user = signedInUser(reader().read(authUserProvider));

    SettingsFigures f;
    f.signedIn = user.has_value();
    f.uid = user ? user->uid : QString();
    f.email = user ? user->email : QString();

    f.title = translated(t, "settings");
    f.accountHeading = translated(t, "account").toUpper();
    // The settings heading reuses the translated title, only upper-cased.
    f.settingsHeading = f.title.toUpper();
    f.remindersHeading = translated(t, "reminders").toUpper();
    f.supportHeading = translated(t, "support").toUpper();
    f.signInTitle = translated(t, "signIn");
    f.guestMode = translated(t, "guestMode");
    f.signedInAs = translated(t, "signedInAs");
    f.signOutLabel = translated(t, "signOut");
    f.languageLabel = translated(t, "language");
    f.lang = QString::fromStdString(settings.lang);
    f.themeLabel = translated(t, "theme");
    f.themeItems = {translated(t, "themeSystem"), translated(t, "themeLight"), translated(t, "themeDark")};
    // The enum value is used as the index here, and chooseTheme casts the index back, so the order
    // of themeItems must match ThemeMode's values.
    f.themeIndex = static_cast<int>(settings.themeMode);
    f.contactTitle = translated(t, "contactUs");
    f.contactSubtitle = translated(t, "supportSubtitle");
    f.websiteLabel = translated(t, "website");
    f.privacyLabel = translated(t, "privacyPolicy");
    f.termsLabel = translated(t, "terms");
    // Built in a local and moved in, so figures_ is always replaced whole.
    figures_ = std::move(f);
}

QCoro::Task<void> SettingsViewModel::loadVersion(QPointer<SettingsViewModel> self) {
    const std::shared_ptr<platform::PackageInfo> info = platform::registry().packageInfo;
    // Without package information the footer keeps its empty parts.
    if (!info)
        co_return;
    platform::PackageDetails details;
    try {
        details = co_await info->details();
    } catch (const std::exception&) {
        co_return;
    }
    // The view model may have been destroyed while details were awaited.
    if (!self)
        co_return;
    self->version_ = details.version;
    self->buildNumber_ = details.buildNumber;
    emit self->footerChanged();
}

void SettingsViewModel::openLogin() {
    if (hasState())
        reader().read(routerProvider)->push(QStringLiteral("/login"));
}

void SettingsViewModel::signOut() {
    // Only checks that an auth service exists; the card changes when authUserProvider does.
    const std::shared_ptr<platform::AuthService> auth = platform::registry().auth;
    if (!auth)
        return;
    (void)signOutQuietly(auth);
}

void SettingsViewModel::chooseLang(const QString& code) {
    // Only "en" and "fr" are accepted, and choosing the language already shown writes nothing.
    if (!hasState() || (code != QStringLiteral("en") && code != QStringLiteral("fr")) ||
        code == figures_.lang)
        return;
    reader().notifier(settingsProvider).setLang(code.toStdString());
}

void SettingsViewModel::chooseTheme(int index) {
    // Only 0..2 are valid ThemeMode values.
    if (!hasState() || index < 0 || index > 2)
        return;
    reader().notifier(settingsProvider).setTheme(static_cast<ThemeMode>(index));
}

void SettingsViewModel::openLink(const QString& which) {
    QString path;
    // "website" leaves the path empty, which webLink turns into the site root; any other unknown
    // name returns without opening anything.
    if (which == QStringLiteral("privacy"))
        path = QStringLiteral("/privacy");
    else if (which == QStringLiteral("terms"))
        path = QStringLiteral("/terms");
    else if (which != QStringLiteral("website"))
        return;
    const std::shared_ptr<platform::UrlOpener> opener = platform::registry().urlOpener;
    if (!opener)
        return;
    (void)openQuietly(opener, webLink(path));
}

void SettingsViewModel::contact() {
    if (hasState())
        (void)support(QPointer<SettingsViewModel>(this), reader());
}

namespace {

// Adds the message to "support_messages"; throws when anything on the way fails.
QCoro::Task<void> sendSupportMessage(Reader reader, QString message, QString email, QString userId,
                                     int reason) {
    // Each failure throws, and the caller's catch of std::exception turns every one into
    // "messageFailed".
    const std::shared_ptr<platform::PackageInfo> info = platform::registry().packageInfo;
    if (!info)
        throw std::runtime_error("no package information");
    const platform::PackageDetails details = co_await info->details();
    const std::shared_ptr<platform::CloudDocuments> db = platform::registry().cloudDocuments;
    // Both the ready flag and the service are required before the write.
    if (!reader.read(cloudReadyProvider) || !db)
        throw std::runtime_error("the cloud is not started");
    platform::CloudFields fields;
    // The eight field pairs become cloud values; the timestamp comes from clockProvider at send
    // time.
    for (auto& [name, value] :
         supportMessage(message, email, userId, reason, details.version, reader.read(clockProvider)()))
        fields.set(name, platform::CloudValue(value));
    (void)co_await db->addAcknowledged(QStringLiteral("support_messages"), std::move(fields));
}

} // namespace

QCoro::Task<void> SettingsViewModel::support(QPointer<SettingsViewModel> self, Reader reader) {
    const Translator t = reader.read(tProvider);
    const std::optional<AuthUser> user = signedInUser(reader.read(authUserProvider));
    // Pre-filled with the signed-in email, or empty for a guest.
    auto form = std::make_unique<SupportFormViewModel>(t, user ? user->email : QString());
    form->closeWithout(self);
    emit self->supportRequested(form.get());
    const std::optional<QString> answer = co_await form->closed();
    // Cancelling or closing without an answer discards the form.
    if (answer != QStringLiteral("send"))
        co_return;
    const QString email = form->email().trimmed();
    const QString message = form->message().trimmed();
    const int reason = form->reason();
    // The values are copied out first so the form can be released before the network work.
    form.reset();
    // Whitespace-only input counts as empty after trimming; the reason needs no check because it
    // always holds an index.
    if (email.isEmpty() || message.isEmpty()) {
        if (self)
            emit self->snackBarRequested(translated(t, "fillAllFields"));
        co_return;
    }
    // Named before the await: GCC 12 mishandles temporaries of a conditional inside one.
    const QString userId = user ? user->uid : QString();
    bool sent = true;
    try {
        co_await sendSupportMessage(reader, message, email, userId, reason);
    } catch (const std::exception&) {
        sent = false;
    }
    // The message is still sent when the view model is gone; only the snack bar is skipped.
    if (self)
        emit self->snackBarRequested(translated(t, sent ? "supportSent" : "messageFailed"));
}

} // namespace tallowick::ui
