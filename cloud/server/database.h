#pragma once
// Documents, accounts, sessions and the change log on one SQL engine. Every
// method is one transaction; every write that changes documents takes the next
// commit version and logs the changed paths under it.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql_connection.h"

namespace tallowick::cloud {

struct StoredDocument {
    std::string path;
    std::string data; // the encoded fields (JSON text)
    std::int64_t createTime = 0;
    std::int64_t updateTime = 0;
};

struct DocumentRead {
    std::int64_t version = 0;
    std::optional<StoredDocument> document;
};

struct CollectionRead {
    std::int64_t version = 0;
    std::vector<StoredDocument> documents; // by path
};

struct Change {
    std::int64_t version = 0;
    std::string path;
};

// The change log also tells that an account ended (deleted or disabled), under a
// path that no document can have, so that every server ends its sessions.
std::string accountEndedPath(const std::string& uid);
// The account of such a path, or none for a document's path.
std::optional<std::string> endedAccountOf(const std::string& path);

// What one committed transaction of writes holds: versions after to through last are
// all its own, and each changed path's state at last (none when deleted).
struct CommittedWrites {
    std::int64_t after = 0;
    std::int64_t last = 0;
    std::vector<std::pair<std::string, std::optional<StoredDocument>>> states;
};

struct UserRecord {
    std::string uid;
    std::string email;
    std::string passwordHash;
    bool disabled = false;
};

struct SessionRecord {
    std::string uid;
    std::int64_t lastUsed = 0;
};

class Database {
  public:
    explicit Database(std::unique_ptr<SqlConnection> connection);
    SqlConnection& connection() { return *db_; }
    const SqlConnection& connection() const { return *db_; }

    // Documents.
    // Runs reads in one read transaction, so they share one snapshot (and the cost of
    // one transaction); reads inside join it.
    void inOneSnapshot(const std::function<void()>& reads);
    DocumentRead readDocument(const std::string& path);
    CollectionRead readCollection(const std::string& parent);
    // The documents at these paths that exist, with the version they reflect, in one
    // read.
    CollectionRead readDocuments(const std::vector<std::string>& paths);
    std::int64_t currentVersion();
    // mutate sees the current document (or none) and gives the new encoded fields,
    // or none to delete; it may throw CloudError to refuse. Returns the commit
    // version, or the current one when nothing changed (deleting a missing document).
    using Mutation = std::function<std::optional<std::string>(const std::optional<StoredDocument>&)>;
    struct WriteResult {
        std::int64_t version = 0;
        bool changed = false;
    };
    WriteResult write(const std::string& path, std::int64_t commitTime, const Mutation& mutate);
    // Several writes in one transaction and so one flush to disk, each with its own
    // commit version in the given order. A mutation that throws refuses its own
    // write only (it runs before that write touches anything); a StorageError
    // rolls all of them back and is thrown. When something was written, committed
    // (if given) receives what the commit holds.
    // A step with an owner is refused ("permission-denied") unless that account
    // exists and is enabled when the transaction commits, so that no write outlives
    // the account's deletion or lands after it was disabled.
    struct Step {
        std::string path;
        Mutation mutate;
        std::string owner = {};
    };
    struct StepResult {
        WriteResult written;
        std::exception_ptr refused;
    };
    std::vector<StepResult> writeAll(const std::vector<Step>& steps, std::int64_t commitTime,
                                     CommittedWrites* committed = nullptr);
    std::vector<Change> changesSince(std::int64_t version, int limit = 5000);
    void pruneChanges(std::int64_t keepAfter);

    // Accounts. Emails are stored normalised (trimmed, case-folded).
    std::optional<UserRecord> userByEmail(const std::string& email);
    std::optional<UserRecord> userById(const std::string& uid);
    // False when the e-mail is taken.
    bool createUser(const UserRecord& user, std::int64_t now);
    void setPasswordHash(const std::string& uid, const std::string& hash);
    // Gives each stored e-mail outside ASCII the form normalise makes of it, unless
    // another account has that form already (both stay as they are then).
    void rewriteEmails(const std::function<std::string(const std::string&)>& normalise);
    // False when no account has this e-mail. Disabling also ends the account's
    // sessions and logs the end for every server.
    bool setDisabled(const std::string& email, bool disabled);

    void createSession(const std::string& tokenHash, const std::string& uid, std::int64_t now);
    std::optional<SessionRecord> session(const std::string& tokenHash);
    void touchSession(const std::string& tokenHash, std::int64_t now);
    void deleteSession(const std::string& tokenHash);

    int failuresSince(const std::string& email, std::int64_t since);
    void addFailure(const std::string& email, std::int64_t now);
    void clearFailures(const std::string& email);

    void createResetToken(const std::string& tokenHash, const std::string& uid, std::int64_t expiresAt);
    // The account of a token that is unused and not expired.
    std::optional<std::string> resetTokenUser(const std::string& tokenHash, std::int64_t now);
    // The account a token was made for, used or expired too, while it is kept.
    std::optional<std::string> resetTokenOwner(const std::string& tokenHash);
    // Marks the token used and sets the password in one transaction; false when the
    // token was used or expired meanwhile.
    bool consumeResetToken(const std::string& tokenHash, std::int64_t now, const std::string& newHash);

    // Removes sign-in failures at or before failuresUpTo, reset tokens used or
    // expired by now and sessions last used at or before sessionsUpTo.
    void purgeExpired(std::int64_t failuresUpTo, std::int64_t now, std::int64_t sessionsUpTo);

    // Removes the account, its sessions and tokens and every document under
    // users/{uid}, and sets the request's status in the same commit, which logs the
    // account's end.
    std::int64_t deleteAccount(const std::string& uid, std::int64_t now,
                               const std::function<std::string(const std::string&)>& completeRequest);

  private:
    template <typename F> auto reading(F&& f);
    void createSchema();
    std::int64_t nextVersion();
    std::unique_ptr<SqlConnection> db_;
    bool inSnapshot_ = false;
};

} // namespace tallowick::cloud
