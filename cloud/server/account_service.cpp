/*
 * Handles account creation, sign-in, sessions and password resets on top of the database, a
 * password hasher and a mailer. Input, lockout and rate bounds are checked synchronously. The
 * password then goes to the hasher, and the work finishes in its callback. A QPointer guards that
 * callback because the service may be gone when it runs. Session and reset tokens are random. Only
 * their SHA-256 hex is stored. RateWindow keeps recent event times per key and bounds how many
 * fall inside a sliding window.
 */
#include "account_service.h"

#include <algorithm>

#include <sodium.h>

#include <QPointer>
#include <QString>

#include "protocol/limits.h"
#include "protocol/utf8.h"
#include "protocol/value.h"

namespace tallowick::cloud {

namespace {

// ClientFull means this client already has too many hashes waiting. Any other refusal is reported
// as a busy server.
CloudError queueRefusal(PasswordHasher::Admission a) {
    return a == PasswordHasher::Admission::ClientFull
               ? CloudError(codes::tooManyRequests, "too many sign-ins at once from this address; try again")
               : CloudError(codes::unavailable, "the server is busy; try again");
}

// 28 letters and digits from a cryptographic source.
std::string newUid() {
    // The alphabet holds 62 characters, not counting the terminating nul, so
    // randombytes_uniform(62) picks each with equal chance. 28 picks give about 166 bits.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (int i = 0; i < 28; ++i) {
        id += alphabet[randombytes_uniform(62)];
    }
    return id;
}

// Zeroes the bytes before clearing, because clear alone can leave the old contents in the buffer.
void wipe(std::string& s) {
    if (!s.empty()) {
        sodium_memzero(s.data(), s.size());
    }
    s.clear();
}

} // namespace

// Only counts events newer than now minus the window and prunes nothing. A key never seen passes
// whenever the limit is positive.
bool RateWindow::wouldAdmit(const std::string& key, std::int64_t now) const {
    const auto it = events_.find(key);
    if (it == events_.end()) {
        return limit_ > 0;
    }
    const auto recent = std::count_if(it->second.begin(), it->second.end(),
                                      [&](std::int64_t t) { return t > now - window_; });
    return recent < limit_;
}

// With limit 2, window 10 and events at 1 and 5, a call at 11 drops 1 (1 <= 11 - 10). One event
// remains, so the call admits and keeps 5 and 11.
bool RateWindow::admit(const std::string& key, std::int64_t now) {
    auto& events = events_[key];
    while (!events.empty() && events.front() <= now - window_) {
        events.pop_front();
    }
    if (static_cast<int>(events.size()) >= limit_) {
        return false;
    }
    events.push_back(now);
    if (events_.size() > 100000) {
        // Drop keys with nothing left in their window, so that memory stays bounded.
        for (auto it = events_.begin(); it != events_.end();) {
            it = it->second.empty() || it->second.back() <= now - window_ ? events_.erase(it) : std::next(it);
        }
    }
    return true;
}

// The creation and reset-mail bounds count per hour. resetSpacing_ allows one mail per key within
// each resetMailInterval.
AccountService::AccountService(Database& db, const Clock& clock, PasswordHasher& hasher, Mailer& mailer,
                               const ServerSettings& settings, QString publicUrl, QObject* parent)
    : QObject(parent), db_(db), clock_(clock), hasher_(hasher), mailer_(mailer), settings_(settings),
      publicUrl_(std::move(publicUrl)), creations_(settings.accountCreationsPerHour, microsPerHour),
      resetSpacing_(1, settings.resetMailInterval),
      resetsPerAddress_(settings.resetMailsPerAddressPerHour, microsPerHour),
      resetsPerClient_(settings.resetMailsPerClientPerHour, microsPerHour) {}

// Checks run in order: empty, then byte length and UTF-8, then the 6 code point minimum. The
// minimum applies only when creating, so sign-in does not enforce it.
std::optional<CloudError> AccountService::passwordProblem(const std::string& password, bool creating) const {
    if (password.empty()) {
        return CloudError(codes::missingPassword, "the password is empty");
    }
    const auto most = static_cast<std::size_t>(settings_.maxPasswordBytes);
    if (password.size() > most || !isValidUtf8(password)) {
        return CloudError(codes::invalidArgument,
                          "the password is longer than " + std::to_string(most) + " bytes or not UTF-8");
    }
    if (creating && codePointCount(password) < 6) {
        return CloudError(codes::weakPassword, "the password has fewer than 6 characters");
    }
    return std::nullopt;
}

std::string AccountService::normaliseEmail(const std::string& email) {
    // Folding can leave characters decomposed, so the form is taken again after it.
    return QString::fromUtf8(email)
        .trimmed()
        .normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

// The first form is folded but not composed. The fully normalised form is added only when it
// differs, so a lookup matches an address stored in either form.
std::vector<std::string> AccountService::storedEmailForms(const std::string& email) {
    std::vector<std::string> forms{QString::fromUtf8(email).trimmed().toCaseFolded().toStdString()};
    if (auto normal = normaliseEmail(email); normal != forms[0]) {
        forms.push_back(std::move(normal));
    }
    return forms;
}

std::optional<UserRecord> AccountService::findUser(const std::string& rawEmail) {
    for (const auto& form : storedEmailForms(rawEmail)) {
        if (auto user = db_.userByEmail(form)) {
            return user;
        }
    }
    return std::nullopt;
}

void AccountService::normaliseStoredEmails() {
    db_.rewriteEmails([](const std::string& stored) { return normaliseEmail(stored); });
}

bool AccountService::isValidEmail(const std::string& e) {
    if (e.empty() || e.size() > 254 || !isValidUtf8(e) || hasControlCharacter(e)) {
        return false;
    }
    const auto at = e.find('@');
    if (at == std::string::npos || at == 0 || at != e.rfind('@') || at > 64) {
        return false;
    }
    const std::string domain = e.substr(at + 1);
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' ||
        domain.find('.') == std::string::npos || domain.find("..") != std::string::npos) {
        return false;
    }
    for (const char c : e) {
        if (c == ' ' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\' || c == '(' ||
            c == ')' || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}

// The 32 digest bytes become 64 lowercase hex characters. The buffer also holds the terminating
// nul.
std::string AccountService::sha256Hex(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// 32 random bytes become 43 URL-safe base64 characters without padding, which fit in a link
// unescaped.
std::string AccountService::randomToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes, sizeof bytes);
    return out;
}

// Only the hash is stored. The raw token goes back to the caller alone.
std::optional<SignedIn> AccountService::openSession(const UserRecord& user) {
    SignedIn s{user.uid, user.email, randomToken(), {}};
    s.tokenHash = sha256Hex(s.token);
    db_.createSession(s.tokenHash, user.uid, clock_.nowMicros());
    return s;
}

// Cheap refusals come before the creation bound is charged, so invalid or duplicate requests do
// not use up an address's hourly quota. Each early return wipes the password.
void AccountService::createAccount(std::string rawEmail, std::string password, const HashClient& client,
                                   AuthDone done) {
    const std::string email = normaliseEmail(rawEmail);
    if (!isValidEmail(email)) {
        wipe(password);
        return done(std::nullopt, CloudError(codes::invalidEmail, "the e-mail address is not valid"));
    }
    if (auto problem = passwordProblem(password, true)) {
        wipe(password);
        return done(std::nullopt, *problem);
    }
    if (findUser(rawEmail)) {
        wipe(password);
        return done(std::nullopt, CloudError(codes::emailAlreadyInUse, "an account with this e-mail exists"));
    }
    if (!creations_.admit(client.address, clock_.nowMicros())) {
        wipe(password);
        return done(std::nullopt,
                    CloudError(codes::tooManyRequests, "too many accounts created from this address"));
    }
    QPointer<AccountService> self(this);
    const auto queued = hasher_.hash(client, std::move(password), [self, email, done](std::string hash) {
        if (!self) {
            return;
        }
        if (hash.empty()) {
            return done(std::nullopt, CloudError(codes::unavailable, "the password could not be hashed"));
        }
        try {
            UserRecord user{"", email, hash, false};
            user.uid = newUid();
            // A false result is treated as the address being taken, for example by a sign-up that
            // finished while this hash was made.
            if (!self->db_.createUser(user, self->clock_.nowMicros())) {
                return done(std::nullopt,
                            CloudError(codes::emailAlreadyInUse, "an account with this e-mail exists"));
            }
            done(self->openSession(user), std::nullopt);
        } catch (const StorageError&) {
            done(std::nullopt, CloudError(codes::unavailable, "the database is unavailable"));
        }
    });
    if (queued != PasswordHasher::Admission::Queued) {
        done(std::nullopt, queueRefusal(queued));
    }
}

// Lockout counts failures per normalised address within lockoutWindow. Once signInFailures is
// reached, the password is not checked.
void AccountService::signIn(std::string rawEmail, std::string password, const HashClient& client,
                            AuthDone done) {
    const std::string email = normaliseEmail(rawEmail);
    if (!isValidEmail(email)) {
        wipe(password);
        return done(std::nullopt, CloudError(codes::invalidEmail, "the e-mail address is not valid"));
    }
    if (auto problem = passwordProblem(password, false)) {
        wipe(password);
        return done(std::nullopt, *problem);
    }
    const std::int64_t now = clock_.nowMicros();
    if (db_.failuresSince(email, now - settings_.lockoutWindow) >= settings_.signInFailures) {
        wipe(password);
        return done(std::nullopt, CloudError(codes::tooManyRequests,
                                             "too many failed sign-ins for this address; try later"));
    }
    const auto user = findUser(rawEmail);
    // An unknown address is checked against a decoy hash, so both failures take as long.
    const std::string hash = user ? user->passwordHash : hasher_.decoyHash();
    QPointer<AccountService> self(this);
    // This copy outlives the moved password so that a rehash can use it. Each path through the
    // callback, and the refusal below, wipes it.
    auto keep = std::make_shared<std::string>(password);
    const auto queued = hasher_.verify(
        client, hash, std::move(password),
        [self, email, user, client, done, keep](bool ok, bool needsRehash) {
            if (!self) {
                wipe(*keep);
                return;
            }
            try {
                // With no account the sign-in is refused even if the decoy check passed. That case
                // is counted as a failure like a wrong password.
                if (!ok || !user) {
                    wipe(*keep);
                    self->db_.addFailure(email, self->clock_.nowMicros());
                    return done(std::nullopt,
                                CloudError(codes::invalidCredential, "the e-mail or password is wrong"));
                }
                // Read again: the account may have been deleted or disabled while the
                // hash was made, and its sessions ended with that.
                const auto current = self->db_.userById(user->uid);
                if (!current) {
                    wipe(*keep);
                    return done(std::nullopt,
                                CloudError(codes::invalidCredential, "the e-mail or password is wrong"));
                }
                if (current->disabled) {
                    wipe(*keep);
                    return done(std::nullopt, CloudError(codes::userDisabled, "this account is disabled"));
                }
                self->db_.clearFailures(email);
                // The fresh hash is stored later. A storage error there is ignored because the
                // sign-in has already succeeded.
                if (needsRehash) {
                    const std::string uid = user->uid;
                    // Left for the next sign-in when this client has its share of hashes waiting.
                    self->hasher_.hash(client, std::move(*keep), [self, uid](std::string fresh) {
                        if (self && !fresh.empty()) {
                            try {
                                self->db_.setPasswordHash(uid, fresh);
                            } catch (const StorageError&) {
                            }
                        }
                    });
                }
                wipe(*keep);
                done(self->openSession(*user), std::nullopt);
            } catch (const StorageError&) {
                wipe(*keep);
                done(std::nullopt, CloudError(codes::unavailable, "the database is unavailable"));
            }
        });
    if (queued != PasswordHasher::Admission::Queued) {
        wipe(*keep);
        done(std::nullopt, queueRefusal(queued));
    }
}

// An unknown token gives nothing. A token idle for sessionIdle or longer is deleted. A missing or
// disabled account gives nothing but keeps the session.
std::optional<UserRecord> AccountService::checkSession(const std::string& tokenHash) {
    const auto session = db_.session(tokenHash);
    const std::int64_t now = clock_.nowMicros();
    if (!session) {
        return std::nullopt;
    }
    if (session->lastUsed <= now - settings_.sessionIdle) {
        db_.deleteSession(tokenHash);
        return std::nullopt;
    }
    auto user = db_.userById(session->uid);
    if (!user || user->disabled) {
        return std::nullopt;
    }
    // Use keeps a session alive; writing once a minute is enough for a 60-day limit.
    if (now - session->lastUsed > microsPerMinute) {
        db_.touchSession(tokenHash, now);
    }
    return user;
}

// tokenHash is set first, so the caller holds it even when this throws. The account is checked for
// disabled before checkSession so that case is reported as userDisabled, not as an ended session.
UserRecord AccountService::resume(const std::string& token, std::string& tokenHash) {
    tokenHash = sha256Hex(token);
    const auto session = db_.session(tokenHash);
    if (session) {
        const auto user = db_.userById(session->uid);
        if (user && user->disabled) {
            throw CloudError(codes::userDisabled, "this account is disabled");
        }
    }
    auto user = checkSession(tokenHash);
    if (!user) {
        throw CloudError(codes::unauthenticated, "the session has ended; sign in again");
    }
    return *user;
}

void AccountService::signOut(const std::string& tokenHash) {
    db_.deleteSession(tokenHash);
}

// Bad addresses and unknown accounts also return without a word.
void AccountService::requestReset(const std::string& rawEmail, const std::string& clientAddress) {
    const std::string email = normaliseEmail(rawEmail);
    if (!isValidEmail(email)) {
        return;
    }
    const auto user = findUser(rawEmail);
    if (!user) {
        return;
    }
    // The caller is answered success either way, so the bounds tell nobody whether
    // the address has an account.
    const std::int64_t now = clock_.nowMicros();
    // All three bounds are checked before any is charged, so a refusal by one does not use up the
    // others. The spacing and per-address bounds key on the uid, so differently written forms of
    // one address share them.
    if (!resetsPerClient_.wouldAdmit(clientAddress, now) || !resetSpacing_.wouldAdmit(user->uid, now) ||
        !resetsPerAddress_.wouldAdmit(user->uid, now)) {
        return;
    }
    resetsPerClient_.admit(clientAddress, now);
    resetSpacing_.admit(user->uid, now);
    resetsPerAddress_.admit(user->uid, now);
    const std::string token = randomToken();
    // Only the token's hash is stored, expiring resetValidity from now. The raw token travels only
    // in the link.
    db_.createResetToken(sha256Hex(token), user->uid, clock_.nowMicros() + settings_.resetValidity);
    const QString link = publicUrl_ + QStringLiteral("/reset?token=") + QString::fromStdString(token);
    const auto& texts = resetTexts(languageOfAccount(user->uid));
    mailer_.send(QString::fromStdString(user->email), texts.mailSubject, texts.mailBody.arg(link));
}

// Reads the "lang" text of the users/{uid} document. A missing document, a missing or non-text
// field, or unparsable data all give English.
Language AccountService::languageOfAccount(const std::string& uid) {
    const auto profile = db_.readDocument("users/" + uid).document;
    if (!profile) {
        return Language::English;
    }
    try {
        const Json data = Json::parse(profile->data);
        const auto lang = data.find("lang");
        return lang != data.end() && lang->is_string() ? languageOf(lang->get<std::string>())
                                                       : Language::English;
    } catch (const Json::exception&) {
        return Language::English;
    }
}

// The owner is looked up without the clock, unlike in resetTokenValid.
Language AccountService::resetLanguage(const std::string& token) {
    const auto uid = db_.resetTokenOwner(sha256Hex(token));
    return uid ? languageOfAccount(*uid) : Language::English;
}

bool AccountService::resetTokenValid(const std::string& token) {
    return db_.resetTokenUser(sha256Hex(token), clock_.nowMicros()).has_value();
}

// The raw token is wiped as soon as its hash is taken. Validity is checked before hashing, so an
// expired token costs no hash. Any passwordProblem, including a password that is too long, reports
// WeakPassword.
void AccountService::completeReset(std::string token, std::string password, const HashClient& client,
                                   std::function<void(ResetOutcome)> done) {
    const std::string tokenHash = sha256Hex(token);
    wipe(token);
    if (!db_.resetTokenUser(tokenHash, clock_.nowMicros())) {
        wipe(password);
        return done(ResetOutcome::Expired);
    }
    if (passwordProblem(password, true)) {
        wipe(password);
        return done(ResetOutcome::WeakPassword);
    }
    QPointer<AccountService> self(this);
    if (hasher_.hash(client, std::move(password), [self, tokenHash, done](std::string hash) {
            if (!self) {
                return;
            }
            if (hash.empty()) {
                return done(ResetOutcome::Busy);
            }
            try {
                // consumeResetToken gets the time at which the hash finished. A false result is
                // reported as Expired.
                done(self->db_.consumeResetToken(tokenHash, self->clock_.nowMicros(), hash)
                         ? ResetOutcome::Done
                         : ResetOutcome::Expired);
            } catch (const StorageError&) {
                done(ResetOutcome::Busy);
            }
        }) != PasswordHasher::Admission::Queued) {
        done(ResetOutcome::Busy);
    }
}

} // namespace tallowick::cloud
