/*
 * Drives the sign-in screen. Every sign-in route goes through run, which drops requests while
 * busy. runTask then awaits the chosen AuthService call, runs afterSignIn to write the profile and
 * import the device's records, and either routes home or sets a translated error line. recompute
 * caches the translator for the labels, and the password reset runs as a separate task that ends
 * in one fixed snackbar message.
 */
#include "ui/account/login_view_model.h"

#include <memory>
#include <stdexcept>

#include "core/dates.h"
#include "data/cloud_repository.h"
#include "data/local_repository.h"
#include "platform/cloud_documents.h"
#include "platform/registry.h"
#include "state/providers.h"
#include "state/repositories.h"
#include "state/t_provider.h"
#include "ui/common/router.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

namespace {

struct AuthCode {
    const char* code;
    const char* key;
};

// Maps the code of an AuthError to a translation key; authMessageKey scans it in order.
constexpr AuthCode authCodes[] = {
    {"invalid-email", "authErrorInvalidEmail"},           {"user-disabled", "authErrorUserDisabled"},
    {"user-not-found", "authErrorUserNotFound"},          {"wrong-password", "authErrorWrongPassword"},
    {"email-already-in-use", "authErrorEmailInUse"},      {"weak-password", "authErrorWeakPassword"},
    {"too-many-requests", "authErrorTooManyRequests"},    {"network-request-failed", "authErrorNetwork"},
    {"invalid-credential", "authErrorInvalidCredential"}, {"operation-not-allowed", "authErrorNotAllowed"},
    {"missing-password", "authErrorMissingPassword"},
};

// The service, or a failure that shows the generic text (the cloud did not start).
std::shared_ptr<platform::AuthService> authService(const Reader& reader) {
    // A missing service and a cloud that is not ready both throw runtime_error, which runTask's
    // std::exception branch turns into authErrorGeneric.
    std::shared_ptr<platform::AuthService> auth = platform::registry().auth;
    if (!auth || !reader.read(cloudReadyProvider))
        throw std::runtime_error("the cloud is not started");
    return auth;
}

// The profile document of an account's first sign-in.
platform::CloudFields profileFields(const platform::AuthUser& account, const std::string& now) {
    return platform::CloudFields{
        {"id", account.uid.toStdString()},
        {"email", account.email.toStdString()},
        {"created_at", now},
    };
}

} // namespace

// Linear scan with exact matching: "wrong-password" gives authErrorWrongPassword, and an empty or
// unlisted code gives authErrorGeneric.
const char* authMessageKey(const QString& code) {
    for (const AuthCode& entry : authCodes)
        if (code == QLatin1String(entry.code))
            return entry.key;
    return "authErrorGeneric";
}

LoginViewModel::LoginViewModel(QObject* parent) : ViewModel(parent) {
    follow(tProvider);
    refresh();
}

void LoginViewModel::recompute() {
    // t_ is kept so heading, mainLabel and switchLabel can translate on demand; figures_ holds
    // only the labels that do not depend on the mode.
    t_ = reader().read(tProvider);
    figures_ = {.subtitle = text("signInToSync"),
                .emailLabel = text("email"),
                .passwordLabel = text("password"),
                .forgotLabel = text("forgotPassword"),
                .orLabel = text("or"),
                .googleLabel = text("continueWithGoogle"),
                .appleLabel = text("continueWithApple"),
                .guestLabel = text("continueAsGuest")};
}

QString LoginViewModel::text(const char* key) const {
    return t_ ? translated(*t_, key) : QString();
}

QString LoginViewModel::heading() const {
    return text(createMode_ ? "createAccount" : "signIn");
}

QString LoginViewModel::mainLabel() const {
    // Busy takes precedence over the mode, so the button reads signingIn in both modes.
    return text(busy_ ? "signingIn" : createMode_ ? "createAccount" : "signIn");
}

QString LoginViewModel::switchLabel() const {
    return text(createMode_ ? "alreadyHaveAccount" : "noAccount");
}

void LoginViewModel::setEmail(const QString& email) {
    // Unchanged text returns early, so a binding that writes the same value back does not emit
    // fieldsChanged again.
    if (email == email_)
        return;
    email_ = email;
    emit fieldsChanged();
}

void LoginViewModel::setPassword(const QString& password) {
    if (password == password_)
        return;
    password_ = password;
    emit fieldsChanged();
}

void LoginViewModel::setBusy(bool busy) {
    busy_ = busy;
    emit stateChanged();
}

void LoginViewModel::setError(const QString& error) {
    error_ = error;
    emit stateChanged();
}

void LoginViewModel::switchMode() {
    createMode_ = !createMode_;
    emit stateChanged();
}

void LoginViewModel::submit() {
    // Values are copied now, so edits made while the request is in flight do not change it; the
    // e-mail is trimmed but the password is not.
    const QString email = email_.trimmed();
    const QString password = password_;
    const bool create = createMode_;
    run([email, password, create](platform::AuthService& auth) {
        return create ? auth.createAccount(email, password) : auth.signInWithPassword(email, password);
    });
}

void LoginViewModel::signInWithGoogle() {
    run([](platform::AuthService& auth) {
        return auth.signInWithProvider(platform::IdentityProvider::google, {});
    });
}

void LoginViewModel::signInWithApple() {
    run([](platform::AuthService& auth) {
        // Apple is asked for the email and name scopes; Google gets an empty list.
        return auth.signInWithProvider(platform::IdentityProvider::apple,
                                       {QStringLiteral("email"), QStringLiteral("name")});
    });
}

void LoginViewModel::run(Action action) {
    // A second tap while a sign-in is running is dropped, so only one sign-in task runs at a time.
    if (busy_ || !hasState())
        return;
    (void)runTask(QPointer<LoginViewModel>(this), reader(), std::move(action));
}

// The returned task is discarded by run; self is a QPointer and is checked after the awaits, while
// reader and action are held by value.
QCoro::Task<void> LoginViewModel::runTask(QPointer<LoginViewModel> self, Reader reader, Action action) {
    self->busy_ = true;
    self->error_.clear();
    emit self->stateChanged();
    // The translator is read before any await, so the error text can still be built after the view
    // model is gone.
    const Translator t = reader.read(tProvider);
    std::optional<QString> failure;
    try {
        const std::shared_ptr<platform::AuthService> auth = authService(reader);
        const platform::AuthUser account = co_await action(*auth);
        if (account.uid.isEmpty())
            throw std::runtime_error("the sign-in gave no account");
        // Failures in afterSignIn reach the same catch blocks, so a failed profile write or import
        // shows an error and skips the route home.
        co_await afterSignIn(reader, account);
    } catch (const platform::AuthError& e) {
        failure = translated(t, authMessageKey(e.code()));
    } catch (const std::exception&) {
        failure = translated(t, "authErrorGeneric");
    }
    // If the view model was destroyed meanwhile, nothing is shown and nothing navigates.
    if (!self)
        co_return;
    if (failure) {
        // error_ is set directly so that the single stateChanged emitted by setBusy announces both
        // the error and the end of busy.
        self->error_ = *failure;
        self->setBusy(false);
        co_return;
    }
    self->setBusy(false);
    reader.read(routerProvider)->go(QStringLiteral("/"));
}

// Static and driven only by its arguments: it reads users/<uid>, writes the profile only when that
// document does not exist, then imports the local repository into the account unless the
// repository is empty.
QCoro::Task<void> LoginViewModel::afterSignIn(Reader reader, platform::AuthUser account) {
    const std::shared_ptr<platform::CloudDocuments> db = platform::registry().cloudDocuments;
    if (!db)
        throw std::runtime_error("the cloud is not started");
    const QString profile = QStringLiteral("users/") + account.uid;
    const platform::DocumentSnapshot existing =
        co_await db->getDocument(profile, platform::CloudSource::standard);
    const Clock clock = reader.read(clockProvider);
    if (!existing.exists) {
        co_await db->setAcknowledged(profile, profileFields(account, localIso(clock())));
    }
    const std::shared_ptr<LocalRepository> device = reader.read(localRepoProvider);
    if (!device->isEmpty()) {
        CloudRepository cloud(db, account.uid.toStdString(), clock);
        co_await cloud.importFrom(device);
    }
}

void LoginViewModel::forgotPassword() {
    const QString email = email_.trimmed();
    if (email.isEmpty()) {
        setError(text("emailRequired"));
        return;
    }
    (void)reset(QPointer<LoginViewModel>(this), email, text("resetSent"));
}

// The snackbar text is translated before the task starts. The reset is sent only when the service
// exists, the view model still has state and the cloud is ready, yet the same message follows in
// every case.
QCoro::Task<void> LoginViewModel::reset(QPointer<LoginViewModel> self, QString email, QString sent) {
    try {
        const std::shared_ptr<platform::AuthService> auth = platform::registry().auth;
        if (auth && self && self->hasState() && self->reader().read(cloudReadyProvider))
            co_await auth->sendPasswordReset(email);
    } catch (const std::exception&) {
        // Whatever the outcome, the same message: it tells nobody whether the account exists.
    }
    if (self)
        emit self->snackBarRequested(sent);
}

void LoginViewModel::continueAsGuest() {
    if (hasState())
        reader().read(routerProvider)->go(QStringLiteral("/"));
}

} // namespace tallowick::ui
