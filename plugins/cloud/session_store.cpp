/*
 * Keeps the signed-in account between runs: a JSON file in the config folder names it and, when
 * the keyring is enabled, its token sits in a per-account QtKeychain entry. load reads only the
 * file, giving back a token found there or setting inKeyring so the caller asks readKeyringToken
 * next. save tries the keyring first and then writes the file, as a marker or, when the keyring
 * fails or is too slow, with the token in it. clear removes both.
 */
#include "session_store.h"

#include <cstdio>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <nlohmann/json.hpp>

#include "common/private_files.h"

namespace tallowick::plugins::cloudclient {

namespace {

constexpr qint64 kMaxFileSize = 64 * 1024;
const QString kKeyringService = QStringLiteral("Tallowick");

// The key carries the uid, so accounts with different uids get separate entries under the one
// service name.
QString keyringKey(const QString& uid) {
    return QStringLiteral("cloud-session:") + uid;
}

} // namespace

SessionStore::SessionStore(QString configDir, bool useKeyring, std::chrono::milliseconds keyringWait,
                           QObject* parent)
    : QObject(parent), folder_(std::move(configDir)),
      path_(QDir(folder_).filePath(QStringLiteral("cloud_session.json"))), useKeyring_(useKeyring),
      keyringWait_(keyringWait) {}

std::optional<SessionStore::Saved> SessionStore::load() {
    const StoredFile file = readStoredFile(path_, kMaxFileSize);
    if (file.state == StoredFile::State::Missing) {
        return std::nullopt;
    }
    QString problem = file.problem;
    if (file.state == StoredFile::State::Read) {
        // Parsed without exceptions: bad JSON yields a discarded value, which is not an object and
        // so falls through to the damaged path.
        const auto json = nlohmann::json::parse(file.bytes.constData(),
                                                file.bytes.constData() + file.bytes.size(), nullptr, false);
        // Both names must be strings and uid non-empty, so a file such as {"uid":"","email":"x"}
        // is treated as damaged.
        if (json.is_object() && json.contains("uid") && json["uid"].is_string() && json.contains("email") &&
            json["email"].is_string() && !json["uid"].get<std::string>().empty()) {
            Saved saved;
            saved.user.uid = QString::fromStdString(json["uid"].get<std::string>());
            saved.user.email = QString::fromStdString(json["email"].get<std::string>());
            if (json.contains("token") && json["token"].is_string() &&
                !json["token"].get<std::string>().empty()) {
                saved.token = QString::fromStdString(json["token"].get<std::string>());
                return saved;
            }
            // A file with neither a non-empty token nor keyring true gives no way to reach the
            // token, so it counts as damaged too.
            if (json.value("keyring", false) == true) {
                saved.inKeyring = true;
                return saved;
            }
        }
        problem = QStringLiteral("it is not a saved sign-in");
    }
    // Reached for Damaged and Unreadable files as well as for bad content; the message names the
    // problem, never the file's bytes.
    const QString aside = keepAside(path_, QDateTime::currentDateTimeUtc());
    std::fprintf(stderr, "tallowick: the saved cloud sign-in %s is damaged (%s)%s; you are signed out\n",
                 qPrintable(path_), qPrintable(problem),
                 aside.isEmpty() ? "" : qPrintable(QStringLiteral("; it was moved to ") + aside));
    return std::nullopt;
}

bool SessionStore::writeFile(const platform::AuthUser& user, const std::optional<QString>& token) {
    if (!makePrivateFolder(folder_).isEmpty()) {
        return false;
    }
    nlohmann::json json = {{"uid", user.uid.toStdString()}, {"email", user.email.toStdString()}};
    // No token means the keyring holds it, recorded as keyring true so that load sets inKeyring.
    if (token) {
        json["token"] = token->toStdString();
    } else {
        json["keyring"] = true;
    }
    return writeAtomically(path_, QByteArray::fromStdString(json.dump())).isEmpty();
}

Deferred<std::optional<QString>> SessionStore::readKeyringToken(const QString& uid) {
    Deferred<std::optional<QString>> result;
    if (!useKeyring_) {
        result.resolve(std::nullopt);
        return result;
    }
    auto* job = new QKeychain::ReadPasswordJob(kKeyringService, this);
    job->setAutoDelete(true);
    job->setKey(keyringKey(uid));
    connect(job, &QKeychain::Job::finished, this, [result, job]() mutable {
        // An empty secret is taken as no token.
        if (job->error() == QKeychain::NoError && !job->textData().isEmpty()) {
            result.resolve(job->textData());
        } else {
            result.resolve(std::nullopt);
        }
    });
    QTimer::singleShot(keyringWait_, this, [result]() mutable { result.resolve(std::nullopt); });
    job->start();
    return result;
}

Deferred<bool> SessionStore::save(const platform::AuthUser& user, const QString& token) {
    Deferred<bool> result;
    if (!useKeyring_) {
        result.resolve(writeFile(user, token));
        return result;
    }
    auto* job = new QKeychain::WritePasswordJob(kKeyringService, this);
    job->setAutoDelete(true);
    job->setKey(keyringKey(user.uid));
    job->setTextData(token);
    // Puts the token into the file. It runs on a keyring error or when keyringWait passes first,
    // and the settled check lets only the first outcome write: with a two-second wait and a
    // keyring answering after three, the token ends up in the file.
    auto fallBack = [this, user, token, result]() mutable {
        if (!result.settled()) {
            result.resolve(writeFile(user, token));
        }
    };
    connect(job, &QKeychain::Job::finished, this, [this, job, user, result, fallBack]() mutable {
        if (job->error() == QKeychain::NoError) {
            if (!result.settled()) {
                result.resolve(writeFile(user, std::nullopt));
            }
        } else {
            fallBack();
        }
    });
    QTimer::singleShot(keyringWait_, this, fallBack);
    job->start();
    return result;
}

void SessionStore::clear(const QString& uid) {
    // The file goes at once; the keyring delete runs in the background and nothing waits for its
    // outcome.
    QFile::remove(path_);
    if (useKeyring_) {
        auto* job = new QKeychain::DeletePasswordJob(kKeyringService, this);
        job->setAutoDelete(true);
        job->setKey(keyringKey(uid));
        job->start();
    }
}

} // namespace tallowick::plugins::cloudclient
