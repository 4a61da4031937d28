#pragma once
// Where the signed-in account is remembered between runs. A small file
// (cloud_session.json, mode 0600, in the config folder) names the account; the
// session token itself lives in the system keyring (Secret Service, through
// QtKeychain) when one answers, otherwise in that file. The password is never
// kept anywhere.

#include <chrono>
#include <optional>

#include <QObject>
#include <QString>

#include "deferred.h"
#include "platform/auth_service.h"

namespace tallowick::plugins::cloudclient {

class SessionStore : public QObject {
    Q_OBJECT

  public:
    struct Saved {
        platform::AuthUser user;
        std::optional<QString> token; // when kept in the file
        bool inKeyring = false;
    };

    // useKeyring false keeps the token in the file (tests, and machines without a keyring).
    // A keyring that has not answered within keyringWait counts as none.
    SessionStore(QString configDir, bool useKeyring, std::chrono::milliseconds keyringWait,
                 QObject* parent = nullptr);

    // The remembered account. A file that cannot be read as one is moved aside,
    // one line on stderr says so, and the result is none (signed out).
    std::optional<Saved> load();
    // The token kept in the keyring for the account; none when it is not there
    // or no keyring answers.
    Deferred<std::optional<QString>> readKeyringToken(const QString& uid);
    // Remembers the account and its token: in the keyring when it takes it,
    // otherwise in the file. Throws CacheError-free: gives false when neither works.
    Deferred<bool> save(const platform::AuthUser& user, const QString& token);
    // Forgets the account and its token.
    void clear(const QString& uid);

    QString filePath() const { return path_; }

  private:
    bool writeFile(const platform::AuthUser& user, const std::optional<QString>& token);

    QString folder_;
    QString path_;
    bool useKeyring_;
    std::chrono::milliseconds keyringWait_;
};

} // namespace tallowick::plugins::cloudclient
