#pragma once
// The authentication service of the cloud account.

#include <optional>

#include <QObject>
#include <QString>

namespace tallowick::platform {

struct AuthUser {
    QString uid;
    QString email; // empty when the account has none

    bool operator==(const AuthUser&) const = default;
};

class AuthService : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // The signed-in user, or none (also while a remembered sign-in is still being restored).
    virtual std::optional<AuthUser> currentUser() const = 0;

  signals:
    // After each sign-in, sign-out or change of user; currentUser() already gives the new state.
    void userChanged();
};

} // namespace tallowick::platform
