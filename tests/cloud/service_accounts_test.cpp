/*
 * Exercises account handling end to end against a running service. It covers error codes for
 * creating accounts and signing in, lock-out and creation limits, session tokens and their expiry,
 * disabled accounts and password hashes. It also covers the reset mail and its web page, scheduled
 * purging of old records, address normalization, and the language of the reset texts. Time is
 * moved with service->clock().advance instead of waited for, and code() returning an empty string
 * means success. Mail is read back from service->mails(), where each message ends with an --end--
 * marker.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "service_test_base.h"

#include "account_service.h"
#include "open_database.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

class Accounts : public ServiceTest {};

// The argument object shared by create-account and sign-in requests.
Json credentials(const std::string& email, const std::string& password) {
    return Json{{"email", email}, {"password", password}};
}

TEST_P(Accounts, SignInCodes) {
    auto c = client();
    c->signUp("known@example.com", "right-password");
    struct Case {
        std::string_view op;
        std::string email;
        std::string password;
        std::string code;
    };
    // Addresses are trimmed and compared without case, so a padded, mixed-case copy of a known
    // address is taken on creation and also signs in. Passwords need six characters: 12345 is
    // weak, 123456 is accepted. An unknown address and a wrong password get the same
    // invalid-credential code, so the answer does not reveal which accounts exist.
    const std::vector<Case> cases = {
        {ops::createAccount, "not-an-address", "secret1", "invalid-email"},
        {ops::createAccount, "", "secret1", "invalid-email"},
        {ops::createAccount, "a b@example.com", "secret1", "invalid-email"},
        {ops::createAccount, "x@example.com", "", "missing-password"},
        {ops::createAccount, "x@example.com", "12345", "weak-password"},
        {ops::createAccount, "  KNOWN@Example.com ", "secret1", "email-already-in-use"},
        {ops::signIn, "known@", "whatever", "invalid-email"},
        {ops::signIn, "known@example.com", "", "missing-password"},
        {ops::signIn, "unknown@example.com", "right-password", "invalid-credential"},
        {ops::signIn, "known@example.com", "wrong-password", "invalid-credential"},
        {ops::signIn, " Known@EXAMPLE.com  ", "right-password", ""},
        {ops::createAccount, "six@example.com", "123456", ""},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c->code(k.op, credentials(k.email, k.password)), k.code) << k.op << " " << k.email;
    }
    // Provider sign-in is refused for both provider names tried, each with its own code.
    EXPECT_EQ(c->code(ops::signInWithProvider, Json{{"provider", "google"}}), "unsupported-platform");
    EXPECT_EQ(c->code(ops::signInWithProvider, Json{{"provider", "apple"}, {"scopes", {"email", "name"}}}),
              "operation-not-allowed");
    EXPECT_EQ(c->code(ops::resume, Json{{"token", "made-up"}}), "unauthenticated");
}

TEST_P(Accounts, LockOutAfterFiveFailuresAndItsEnd) {
    auto c = client();
    c->signUp("lock@example.com", "right-password");
    // Five failures one minute apart put the first at t and the last at t + 4 min, and leave the
    // clock at t + 5 min.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c->code(ops::signIn, credentials("lock@example.com", "wrong")), "invalid-credential");
        service->clock().advance(microsPerMinute);
    }
    // Even the right password is refused while locked.
    EXPECT_EQ(c->code(ops::signIn, credentials("LOCK@example.com", "right-password")), "too-many-requests");
    // Other addresses are not locked.
    EXPECT_EQ(c->code(ops::signIn, credentials("other@example.com", "x")), "invalid-credential");
    // 15 minutes after the first failure it has aged out: one more failure locks again.
    service->clock().advance(11 * microsPerMinute);
    // At t + 16 min the failure at t is outside the 15-minute window, so the right password works
    // again.
    EXPECT_EQ(c->code(ops::signIn, credentials("lock@example.com", "right-password")), "");
    EXPECT_EQ(c->code(ops::signIn, credentials("lock@example.com", "wrong")), "invalid-credential");
}

// Ten creations from one client pass and the eleventh is refused. One hour and one microsecond
// later a new one is allowed, so the limit counts only creations within the last hour.
TEST_P(Accounts, AccountCreationsPerAddressAreBounded) {
    auto c = client();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(
            c->code(ops::createAccount, credentials("n" + std::to_string(i) + "@example.com", "secret1")),
            "");
    }
    EXPECT_EQ(c->code(ops::createAccount, credentials("n10@example.com", "secret1")), "too-many-requests");
    service->clock().advance(microsPerHour + 1);
    EXPECT_EQ(c->code(ops::createAccount, credentials("n10@example.com", "secret1")), "");
}

TEST_P(Accounts, SessionsEndAtSignOutAndAfterSixtyIdleDays) {
    auto c = client();
    const auto first = c->signUp("sess@example.com");
    const auto token = first["token"].get<std::string>();
    // Tokens have a fixed length of 43 characters, and a second client that resumes with the token
    // gets the same account.
    EXPECT_EQ(token.size(), 43U);
    auto other = client();
    EXPECT_EQ(other->ok(ops::resume, Json{{"token", token}})["user"]["uid"], first["user"]["uid"]);
    // The token is stored only as its hash.
    const auto rows = service->database().connection().query("SELECT token_hash FROM sessions");
    ASSERT_EQ(rows.size(), 1U);
    // The stored value equals AccountService::sha256Hex of the token, so a lookup hashes the
    // presented token and matches on that.
    EXPECT_EQ(sqlText(rows[0][0]), AccountService::sha256Hex(token));

    // Signing out on c ends the session for every client, so a fresh resume is refused at once.
    c->ok(ops::signOut);
    auto third = client();
    EXPECT_EQ(third->code(ops::resume, Json{{"token", token}}), "unauthenticated");
    // The other socket of that session loses it at its next check.
    service->clock().advance(10 * microsPerSecond);
    EXPECT_EQ(other->code(ops::get, Json{{"path", "users/" + first["user"]["uid"].get<std::string>()}}),
              "permission-denied");

    const auto second = c->signIn("sess@example.com")["token"].get<std::string>();
    // The 60-day limit counts from last use. The resume at day 59 succeeds and restarts the count,
    // and the token is refused only 60 days and 1 µs after that.
    service->clock().advance(59 * microsPerDay);
    EXPECT_EQ(client()->code(ops::resume, Json{{"token", second}}), ""); // use keeps it alive
    service->clock().advance(60 * microsPerDay + 1);
    EXPECT_EQ(client()->code(ops::resume, Json{{"token", second}}), "unauthenticated");
}

TEST_P(Accounts, DisabledAccounts) {
    auto c = client();
    const auto token = c->signUp("off@example.com", "right-password")["token"].get<std::string>();
    // setDisabled finds the account by address and returns whether it did. While the account is
    // disabled, only the right password gets user-disabled, and existing sessions cannot be
    // resumed. Re-enabling restores sign-in.
    ASSERT_TRUE(service->database().setDisabled("off@example.com", true));
    EXPECT_EQ(c->code(ops::signIn, credentials("off@example.com", "right-password")), "user-disabled");
    // A wrong password still says nothing about the account.
    EXPECT_EQ(c->code(ops::signIn, credentials("off@example.com", "nope")), "invalid-credential");
    EXPECT_EQ(client()->code(ops::resume, Json{{"token", token}}), "unauthenticated");
    ASSERT_TRUE(service->database().setDisabled("off@example.com", false));
    EXPECT_EQ(c->code(ops::signIn, credentials("off@example.com", "right-password")), "");
}

TEST_P(Accounts, PasswordsAreHashedWithArgon2idAndRehashedWhenLimitsChange) {
    auto c = client();
    c->signUp("hash@example.com", "right-password");
    const auto before = service->database().userByEmail("hash@example.com")->passwordHash;
    // The stored hash is a string beginning with $argon2id$ and does not contain the password in
    // clear.
    EXPECT_EQ(before.rfind("$argon2id$", 0), 0U);
    EXPECT_EQ(before.find("right-password"), std::string::npos);
    // A server with other limits rehashes at the next sign-in.
    const QString url = service->databaseUrl();
    ServerSettings s;
    s.port = 0;
    // A second server on the same database uses opsLimit one above the minimum, so the stored hash
    // no longer matches its limits and is replaced at the next successful sign-in.
    s.hashLimits = HashLimits{HashLimits::minimum().opsLimit + 1, HashLimits::minimum().memLimit};
    // Shares the first service's database object and clock. start() with port 0 picks a free port
    // and returns it.
    CloudServer second(s, service->database(), openDatabase(url), service->clock());
    const auto port = second.start();
    TestClient other(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(port)));
    other.signIn("hash@example.com", "right-password");
    // Polls for up to 10 s for the hash to change rather than checking once right after the
    // sign-in answer.
    QDeadlineTimer deadline(10000);
    while (service->database().userByEmail("hash@example.com")->passwordHash == before &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    const auto after = service->database().userByEmail("hash@example.com")->passwordHash;
    EXPECT_NE(after, before);
    EXPECT_EQ(after.rfind("$argon2id$", 0), 0U);
    // The new hash must still verify the same password.
    EXPECT_EQ(other.code(ops::signIn, credentials("hash@example.com", "right-password")), "");
}

// Sends a request to the reset page and gives the body.
QString fetch(const QUrl& url, const QByteArray& postBody = {}) {
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    QNetworkReply* reply = nullptr;
    // A null postBody, the default, makes a GET. Any other value, even an empty but non-null
    // array, makes a form POST.
    if (postBody.isNull()) {
        reply = nam.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        reply = nam.post(request, postBody);
    }
    // Waits at most 20 s. On timeout the unfinished reply is read as it stands and deleted, so the
    // body may be empty.
    QDeadlineTimer deadline(20000);
    while (!reply->isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    const QString body = QString::fromUtf8(reply->readAll());
    delete reply;
    return body;
}

TEST_P(Accounts, PasswordResetThroughTheMailCommandAndThePage) {
    auto c = client();
    const auto oldToken = c->signUp("reset@example.com", "old-password")["token"].get<std::string>();
    // Unknown and malformed addresses get the same answer and no mail.
    EXPECT_EQ(c->code(ops::resetPassword, Json{{"email", "nobody@example.com"}}), "");
    EXPECT_EQ(c->code(ops::resetPassword, Json{{"email", "garbage"}}), "");
    EXPECT_EQ(c->code(ops::resetPassword, Json{{"email", " Reset@Example.com"}}), "");
    // Only the third request, a padded mixed-case form of the real address, may send mail, so
    // exactly one --end-- marker is expected.
    ASSERT_TRUE(service->waitForMail(1));
    const QString mail = service->mails();
    EXPECT_EQ(mail.count(QStringLiteral("--end--")), 1);
    EXPECT_TRUE(mail.contains(QStringLiteral("To: reset@example.com")));
    // Group 1 is the whole link and group 2 is the token after token=. Both stop at the first
    // whitespace.
    const auto match = QRegularExpression(QStringLiteral("(http\\S+/reset\\?token=(\\S+))")).match(mail);
    ASSERT_TRUE(match.hasMatch());
    const QUrl link(match.captured(1));
    const QString token = match.captured(2);
    EXPECT_TRUE(link.toString().startsWith(service->server().publicUrl()));

    EXPECT_TRUE(fetch(link).contains(QStringLiteral("New password")));
    // Posts what the page's form would send, the URL-encoded token and password, to /reset on the
    // service's HTTP side.
    const auto post = [&](const QString& password) {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("token"), token);
        form.addQueryItem(QStringLiteral("password"), password);
        return fetch(service->httpUrl().resolved(QUrl(QStringLiteral("/reset"))),
                     form.toString(QUrl::FullyEncoded).toUtf8());
    };
    // A weak password is refused without using up the token, since the next post with the same
    // token succeeds.
    EXPECT_TRUE(post(QStringLiteral("12345")).contains(QStringLiteral("at least 6")));
    EXPECT_TRUE(post(QStringLiteral("new-password")).contains(QStringLiteral("has been changed")));
    // Used: the link and the form now show an error.
    EXPECT_TRUE(fetch(link).contains(QStringLiteral("expired or has already been used")));
    EXPECT_TRUE(
        post(QStringLiteral("third-password")).contains(QStringLiteral("expired or has already been used")));
    // The reset replaces the password and ends sessions made before it.
    EXPECT_EQ(c->code(ops::signIn, credentials("reset@example.com", "old-password")), "invalid-credential");
    EXPECT_EQ(c->code(ops::signIn, credentials("reset@example.com", "new-password")), "");
    EXPECT_EQ(client()->code(ops::resume, Json{{"token", oldToken}}), "unauthenticated");

    // A link older than an hour is refused (a second mail to one address waits a minute).
    service->clock().advance(microsPerMinute + 1);
    c->ok(ops::resetPassword, Json{{"email", "reset@example.com"}});
    ASSERT_TRUE(service->waitForMail(2));
    // Searches every mail so far and keeps the last link, which comes from the second mail.
    const auto second =
        QRegularExpression(QStringLiteral("(http\\S+/reset\\?token=\\S+)")).globalMatch(service->mails());
    QString lastLink;
    for (auto it = second; it.hasNext();) {
        lastLink = it.next().captured(1);
    }
    // One hour and one microsecond after the mail, its link has expired.
    service->clock().advance(microsPerHour + 1);
    EXPECT_TRUE(fetch(QUrl(lastLink)).contains(QStringLiteral("expired")));
    // The token never reaches the database in the clear.
    const auto rows = service->database().connection().query("SELECT token_hash FROM reset_tokens");
    // Compares each stored hash with the first token as text. That token was used and the second
    // expired, and neither may be stored in clear.
    for (const auto& row : rows) {
        EXPECT_NE(QString::fromStdString(sqlText(row[0])), token);
    }
}

class AccountRecords : public ServiceTest {
    std::function<void(ServerSettings&)> adjust() override {
        // Housekeeping runs every 5 ms, so purges show up soon after the clock moves.
        return [](ServerSettings& s) { s.pollIntervalMs = 5; };
    }
};

TEST_P(AccountRecords, OldFailuresTokensAndSessionsArePurgedOnASchedule) {
    auto& db = service->database().connection();
    const auto count = [&](const char* table) {
        return sqlInt(db.query(std::string("SELECT count(*) FROM ") + table).at(0).at(0));
    };
    // Calls done() once more after the loop, so a state reached right at the deadline still counts
    // as passing.
    const auto waitFor = [&](const std::function<bool()>& done) {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        return done();
    };
    auto c = client();
    c->signUp("old@example.com", "right-password");
    c->signUp("kept@example.com", "right-password");
    EXPECT_EQ(c->code(ops::signIn, credentials("old@example.com", "wrong")), "invalid-credential");
    c->ok(ops::resetPassword, Json{{"email", "old@example.com"}});
    ASSERT_TRUE(service->waitForMail(1));
    // One failed sign-in, one reset token and two sessions, one for each sign-up.
    ASSERT_EQ(count("sign_in_failures"), 1);
    ASSERT_EQ(count("reset_tokens"), 1);
    ASSERT_EQ(count("sessions"), 2);

    // Past the lock-out window and the token's hour: the next housekeeping removes both.
    service->clock().advance(2 * microsPerHour);
    // A fresh failure for another address is made after the jump, so the remaining row is the new
    // one and the old one was purged.
    EXPECT_EQ(c->code(ops::signIn, credentials("kept@example.com", "wrong")), "invalid-credential");
    ASSERT_TRUE(waitFor([&] { return count("reset_tokens") == 0; }));
    EXPECT_EQ(count("sign_in_failures"), 1); // the recent one still counts
    EXPECT_EQ(count("sessions"), 2);

    // Sixty days later the sessions have ended and go too; the lock-out still works.
    service->clock().advance(61 * microsPerDay);
    // After 61 more days, both sessions are past their 60-day limit and the recent failure has
    // aged out, so every row of both tables goes. New failures are still counted after that.
    ASSERT_TRUE(waitFor([&] { return count("sessions") == 0 && count("sign_in_failures") == 0; }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c->code(ops::signIn, credentials("kept@example.com", "wrong")), "invalid-credential");
    }
    EXPECT_EQ(c->code(ops::signIn, credentials("kept@example.com", "right-password")), "too-many-requests");
}

// The same address in composed and decomposed characters ("é" as one character or
// as "e" and an accent), in any case, is one account.
TEST_P(Accounts, AnAddressInComposedOrDecomposedFormIsOneAccount) {
    const std::string composed = "ren\xC3\xA9@example.com";
    const std::string decomposed = "rene\xCC\x81@example.com";
    auto c = client();
    // Signs up with the composed form. Creating the decomposed form or an upper-case composed form
    // is then refused, and both cases of the decomposed form sign in to the same uid.
    const auto uid = c->signUp(composed, "right-password")["user"]["uid"];
    EXPECT_EQ(c->code(ops::createAccount, credentials(decomposed, "secret1")), "email-already-in-use");
    EXPECT_EQ(c->code(ops::createAccount, credentials("REN\xC3\x89@EXAMPLE.COM", "secret1")),
              "email-already-in-use");
    EXPECT_EQ(c->signIn(decomposed, "right-password")["user"]["uid"], uid);
    EXPECT_EQ(c->signIn("RENE\xCC\x81@example.com", "right-password")["user"]["uid"], uid);

    // The second pair is made the other way round, decomposed first, and then signed into with an
    // upper-case composed form. Unknown addresses get no mail, so the mail for the reset request
    // in composed form shows the lookup found the account.
    const auto other = c->signUp("zoe\xCC\x88@example.com", "other-password")["user"]["uid"];
    EXPECT_EQ(c->signIn("ZO\xC3\x8B@example.com", "other-password")["user"]["uid"], other);
    c->ok(ops::resetPassword, Json{{"email", "zo\xC3\xAB@example.com"}});
    ASSERT_TRUE(service->waitForMail(1));
}

// Accounts stored by a version that did not compose addresses: a decomposed one is
// reached in either form after the next start, and of two that differ only so, each
// is still reached by the form it was made with.
TEST_P(Accounts, AccountsStoredDecomposedStayReachable) {
    const std::string decomposedA = "andre\xCC\x81@example.com";
    const std::string composedA = "andr\xC3\xA9@example.com";
    const std::string decomposedB = "noe\xCC\x88l@example.com";
    const std::string composedB = "no\xC3\xABl@example.com";
    // A database of the test's own, so that it outlives the first service.
    QTemporaryDir dir;
    // A SQLite file in a temporary directory, or a fresh Postgres database, that the test keeps
    // across two services.
    const QString url = GetParam() == "sqlite"
                            ? QStringLiteral("sqlite:") + dir.path() + QStringLiteral("/cloud.db")
                            : freshDatabase("postgres");
    // The fixture's own service is dropped and replaced by one on this database.
    service.reset();
    service = std::make_unique<InProcessService>(url);
    Json a, b1, b2;
    {
        auto c = client();
        a = c->signUp("a@example.com", "password-a");
        b1 = c->signUp("b1@example.com", "password-b1");
        b2 = c->signUp(composedB, "password-b2");
    }
    auto& db = service->database().connection();
    // Writes decomposed addresses straight into the users table, past the service's normalizing.
    // b1 gets the decomposed twin of b2's composed address, so two rows differ only in form.
    db.query("UPDATE users SET email = ? WHERE uid = ?", {decomposedA, a["user"]["uid"].get<std::string>()});
    db.query("UPDATE users SET email = ? WHERE uid = ?", {decomposedB, b1["user"]["uid"].get<std::string>()});
    // Only after this restart are the decomposed rows expected to be reachable in both forms.
    service.reset();
    service = std::make_unique<InProcessService>(url);

    auto c = client();
    EXPECT_EQ(c->signIn(composedA, "password-a")["user"]["uid"], a["user"]["uid"]);
    EXPECT_EQ(c->signIn(decomposedA, "password-a")["user"]["uid"], a["user"]["uid"]);
    // The composed form of A counts as taken even though A's row holds the decomposed form.
    EXPECT_EQ(c->code(ops::createAccount, credentials(composedA, "secret1")), "email-already-in-use");
    // B1 and B2 differ only in form, and each is reached by the form it was stored with.
    EXPECT_EQ(c->signIn(decomposedB, "password-b1")["user"]["uid"], b1["user"]["uid"]);
    EXPECT_EQ(c->signIn(composedB, "password-b2")["user"]["uid"], b2["user"]["uid"]);
}

// The message and the page speak the language of the account's profile ("lang"),
// English when it has none or another, and the message says who sends it.
TEST_P(Accounts, ResetMessageAndPageSpeakTheAccountsLanguage) {
    struct Case {
        std::string email;
        std::optional<std::string> lang;
        bool french;
    };
    const std::vector<Case> cases = {
        {"nolang@example.com", std::nullopt, false},
        {"en@example.com", "en", false},
        {"fr@example.com", "fr", true},
        {"de@example.com", "de", false},
    };
    auto c = client();
    // Each case signs up, writes lang to the user's own document when the case has one, and asks
    // for a reset. Its mail is the i-th piece of mails() split at --end--.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& k = cases[i];
        const auto uid = c->signUp(k.email)["user"]["uid"].get<std::string>();
        if (k.lang) {
            c->ok(ops::set, Json{{"path", "users/" + uid}, {"data", data({{"lang", Value(*k.lang)}})}});
        }
        c->ok(ops::resetPassword, Json{{"email", k.email}});
        ASSERT_TRUE(service->waitForMail(static_cast<int>(i + 1))) << k.email;
        // The leading newline lets the checks search for "\nSubject: " and "\nFrom: " even when
        // that header is the first line.
        const QString mail = QStringLiteral("\n") +
                             service->mails().split(QStringLiteral("--end--")).at(static_cast<qsizetype>(i));
        const QString subject = k.french ? QStringLiteral("R\u00e9initialisez votre mot de passe Tallowick")
                                         : QStringLiteral("Reset your Tallowick password");
        // The French subject has non-ASCII characters, so the header carries it as a UTF-8 base64
        // encoded word, while the English subject stays plain.
        const QString encoded = k.french ? QStringLiteral("=?UTF-8?B?") +
                                               QString::fromLatin1(subject.toUtf8().toBase64()) +
                                               QStringLiteral("?=")
                                         : subject;
        EXPECT_TRUE(mail.contains(QStringLiteral("\nSubject: ") + encoded + QStringLiteral("\n")))
            << k.email << "\n"
            << mail.toStdString();
        EXPECT_TRUE(mail.contains(QStringLiteral("\nFrom: Tallowick <no-reply@localhost>\n"))) << k.email;
        EXPECT_EQ(mail.contains(QStringLiteral("ouvrez ce lien dans l'heure")), k.french) << k.email;
        EXPECT_EQ(mail.contains(QStringLiteral("open this link within one hour")), !k.french) << k.email;

        const auto match = QRegularExpression(QStringLiteral("(http\\S+/reset\\?token=(\\S+))")).match(mail);
        ASSERT_TRUE(match.hasMatch()) << k.email;
        // The page reached from the mailed link uses the account's language, and so does its
        // refusal of a weak password.
        const QString page = fetch(QUrl(match.captured(1)));
        EXPECT_EQ(page.contains(QStringLiteral("<html lang=\"fr\">")), k.french) << k.email;
        EXPECT_TRUE(
            page.contains(k.french ? QStringLiteral("Nouveau mot de passe") : QStringLiteral("New password")))
            << k.email;
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("token"), match.captured(2));
        form.addQueryItem(QStringLiteral("password"), QStringLiteral("12345"));
        const QString weak = fetch(service->httpUrl().resolved(QUrl(QStringLiteral("/reset"))),
                                   form.toString(QUrl::FullyEncoded).toUtf8());
        EXPECT_TRUE(weak.contains(k.french ? QStringLiteral("au moins 6 caract\u00e8res")
                                           : QStringLiteral("at least 6 characters")))
            << k.email;
    }
}

class ResetSender : public ServiceTest {
    std::function<void(ServerSettings&)> adjust() override {
        // The configured mailFrom appears verbatim as the From header, and startsWith shows it is
        // the first line of the first mail.
        return [](ServerSettings& s) { s.mailFrom = QStringLiteral("Budget Team <team@example.org>"); };
    }
};

TEST_P(ResetSender, TheMessageComesFromTheConfiguredSender) {
    auto c = client();
    c->signUp("sender@example.com");
    c->ok(ops::resetPassword, Json{{"email", "sender@example.com"}});
    ASSERT_TRUE(service->waitForMail(1));
    EXPECT_TRUE(service->mails().startsWith(QStringLiteral("From: Budget Team <team@example.org>\n")));
}

CLOUD_ENGINES(Accounts);
CLOUD_ENGINES(AccountRecords);
CLOUD_ENGINES(ResetSender);

} // namespace
} // namespace cloudtest
