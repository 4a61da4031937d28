#pragma once
// The authentication service of the cloud account.

#include <optional>
#include <stdexcept>
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

struct AuthUser {
    QString uid;
    QString email; // empty when the account has none

    bool operator==(const AuthUser&) const = default;
};

// An authentication failure; code() is its text code: "invalid-email", "user-disabled",
// "user-not-found", "wrong-password", "email-already-in-use", "weak-password", "too-many-requests",
// "network-request-failed", "invalid-credential", "operation-not-allowed", "missing-password",
// "unsupported-platform" (an identity provider this platform cannot reach), and others.
class AuthError : public std::runtime_error {
  public:
    AuthError(QString code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    const QString& code() const { return code_; }

  private:
    QString code_;
};

enum class IdentityProvider { google, apple };

// Everything is called on the user-interface thread; tasks complete there, from the event loop.
class AuthService : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // The signed-in user, or none (also while a remembered sign-in is still being restored: it is
    // reported through userChanged once restored).
    virtual std::optional<AuthUser> currentUser() const = 0;

    // Each sign-in gives the signed-in user; userChanged has been emitted before its task completes.
    // Failures are AuthError. The password goes to the service alone.
    [[nodiscard]] virtual QCoro::Task<AuthUser> createAccount(QString email, QString password) = 0;
    [[nodiscard]] virtual QCoro::Task<AuthUser> signInWithPassword(QString email, QString password) = 0;
    // Asks the service to send a password-reset e-mail to the address.
    [[nodiscard]] virtual QCoro::Task<void> sendPasswordReset(QString email) = 0;
    // Sign-in through an identity provider, asking it for the scopes ("email", "name").
    [[nodiscard]] virtual QCoro::Task<AuthUser> signInWithProvider(IdentityProvider provider,
                                                                   QStringList scopes) = 0;
    // Signs the user out; userChanged has been emitted before the task completes.
    [[nodiscard]] virtual QCoro::Task<void> signOut() = 0;

  signals:
    // After each sign-in, sign-out or change of user; currentUser() already gives the new state.
    void userChanged();
};

} // namespace tallowick::platform
