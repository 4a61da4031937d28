#pragma once
// Accounts, sessions, lock-out and password reset.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "clock.h"
#include "database.h"
#include "mailer.h"
#include "password_hasher.h"
#include "protocol/error_codes.h"
#include "reset_texts.h"
#include "server_settings.h"

namespace tallowick::cloud {

struct SignedIn {
    std::string uid;
    std::string email;
    std::string token;     // handed to the client once, never stored
    std::string tokenHash; // what the server keeps
};

// Exactly one of the two is set.
using AuthDone = std::function<void(std::optional<SignedIn>, std::optional<CloudError>)>;

// Counts events per key in a sliding window.
class RateWindow {
  public:
    RateWindow(int limit, std::int64_t window) : limit_(limit), window_(window) {}
    // Records one event and answers whether it is within the limit.
    bool admit(const std::string& key, std::int64_t now);
    // Whether admit would let one more in, recording nothing.
    bool wouldAdmit(const std::string& key, std::int64_t now) const;

  private:
    int limit_;
    std::int64_t window_;
    std::map<std::string, std::deque<std::int64_t>> events_;
};

class AccountService : public QObject {
    Q_OBJECT
  public:
    AccountService(Database& db, const Clock& clock, PasswordHasher& hasher, Mailer& mailer,
                   const ServerSettings& settings, QString publicUrl, QObject* parent = nullptr);

    void createAccount(std::string email, std::string password, const HashClient& client, AuthDone done);
    void signIn(std::string email, std::string password, const HashClient& client, AuthDone done);
    // The user of a live session; throws CloudError ("unauthenticated", "user-disabled").
    UserRecord resume(const std::string& token, std::string& tokenHash);
    // The user of a session still valid, or none (signed out elsewhere, expired, disabled).
    std::optional<UserRecord> checkSession(const std::string& tokenHash);
    void signOut(const std::string& tokenHash);
    // Always succeeds for the caller; mails a link when the account exists and
    // neither the address nor this client has had its share of mails lately.
    void requestReset(const std::string& email, const std::string& clientAddress);

    bool resetTokenValid(const std::string& token);
    // The language of the profile of the account a reset token was made for;
    // English when unknown.
    Language resetLanguage(const std::string& token);
    enum class ResetOutcome { Done, Expired, WeakPassword, Busy };
    void completeReset(std::string token, std::string password, const HashClient& client,
                       std::function<void(ResetOutcome)> done);

    // Trimmed, in Unicode normalisation form C and case-folded: one address written
    // in composed or decomposed characters is one account.
    static std::string normaliseEmail(const std::string& email);
    // The forms under which an account of this address may be stored: as accounts
    // made before addresses were normalised to form C kept it (trimmed and
    // case-folded) first, then normaliseEmail's.
    static std::vector<std::string> storedEmailForms(const std::string& email);
    // Stored addresses brought to normaliseEmail's form, where no other account has
    // that form already; done at start.
    void normaliseStoredEmails();
    static bool isValidEmail(const std::string& normalised);
    static std::string sha256Hex(const std::string& text);
    static std::string randomToken();

  private:
    std::optional<SignedIn> openSession(const UserRecord& user);
    std::optional<CloudError> passwordProblem(const std::string& password, bool creating) const;
    std::optional<UserRecord> findUser(const std::string& rawEmail);
    Language languageOfAccount(const std::string& uid);

    Database& db_;
    const Clock& clock_;
    PasswordHasher& hasher_;
    Mailer& mailer_;
    const ServerSettings& settings_;
    QString publicUrl_;
    RateWindow creations_;
    RateWindow resetSpacing_;
    RateWindow resetsPerAddress_;
    RateWindow resetsPerClient_;
};

} // namespace tallowick::cloud
