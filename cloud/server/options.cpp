/*
 * Turns environment variables and command-line arguments into a CommandLine: each entry of the
 * flags table ties an option name to its environment variable and help text, and apply() checks
 * one value and stores it in ServerSettings. parseCommandLine applies the environment first and
 * the arguments after, so an argument overrides its variable, and everything after the first
 * "admin" becomes the admin command, except shared flags. helpText() walks the same table, so a
 * flag added there is both parsed and listed. A bad value throws std::runtime_error with a message
 * naming the flag.
 */
#include "options.h"

#include <algorithm>

#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace tallowick::cloud {

namespace {

// One option: its flag, its environment variable and its help line, read both by parsing and by
// helpText.
struct Flag {
    const char* name;
    const char* env;
    const char* help;
};

// Help texts spanning two lines carry a newline and six spaces so the second line lines up under
// the first in helpText's layout.
const Flag flags[] = {
    {"--listen", "TALLOWICK_CLOUD_LISTEN",
     "HOST:PORT to listen on (default 127.0.0.1:8787; port 0 picks a free one)"},
    {"--database", "TALLOWICK_CLOUD_DATABASE",
     "sqlite:PATH or postgresql://... (default sqlite:<data dir>/cloud.db)"},
    {"--data-dir", "TALLOWICK_CLOUD_DATA_DIR",
     "folder of the service's files (default $XDG_DATA_HOME/tallowick-cloud)"},
    {"--public-url", "TALLOWICK_CLOUD_PUBLIC_URL", "address users reach the service at, for reset links"},
    {"--mail-command", "TALLOWICK_CLOUD_MAIL_COMMAND",
     "command that sends a message given on its standard input (default \"sendmail -t -i\")"},
    {"--mail-from", "TALLOWICK_CLOUD_MAIL_FROM",
     "sender of the reset messages, such as \"Tallowick <no-reply@example.com>\" (default: no-reply at the\n"
     "      public URL's host, or at localhost when that is a numeric address)"},
    {"--tls-cert", "TALLOWICK_CLOUD_TLS_CERT", "PEM certificate; with --tls-key the service speaks TLS"},
    {"--tls-key", "TALLOWICK_CLOUD_TLS_KEY", "PEM private key"},
    {"--hash-limits", "TALLOWICK_CLOUD_HASH_LIMITS",
     "Argon2id limits: interactive (default) or minimum (for tests only)"},
    {"--hash-workers", "TALLOWICK_CLOUD_HASH_WORKERS", "password hashes made at once (default 2)"},
    {"--max-request-line", "TALLOWICK_CLOUD_MAX_REQUEST_LINE",
     "bytes of an HTTP request line; longer is answered 414 and closed (default 4096)"},
    {"--max-header-bytes", "TALLOWICK_CLOUD_MAX_HEADER_BYTES",
     "bytes of an HTTP request's line and headers; more is answered 431 and closed (default 8192)"},
    {"--max-body-bytes", "TALLOWICK_CLOUD_MAX_BODY_BYTES",
     "bytes of an HTTP request body; more is answered 413 and closed (default 4096)"},
    {"--request-timeout", "TALLOWICK_CLOUD_REQUEST_TIMEOUT",
     "seconds a connection has to send a whole HTTP request (default 5)"},
    {"--hello-timeout", "TALLOWICK_CLOUD_HELLO_TIMEOUT",
     "seconds a WebSocket has to send its hello (default 5)"},
    {"--ping-interval", "TALLOWICK_CLOUD_PING_INTERVAL", "seconds between WebSocket pings (default 30)"},
    {"--pong-timeout", "TALLOWICK_CLOUD_PONG_TIMEOUT",
     "seconds a WebSocket has to answer a ping before it is closed (default 10)"},
    {"--max-connections-per-address", "TALLOWICK_CLOUD_MAX_CONNECTIONS_PER_ADDRESS",
     "open connections from one client address (default 64)"},
    {"--max-hashes-per-address", "TALLOWICK_CLOUD_MAX_HASHES_PER_ADDRESS",
     "password hashes waiting or running for one client address (default 4)"},
    {"--max-hashes-per-socket", "TALLOWICK_CLOUD_MAX_HASHES_PER_SOCKET",
     "password hashes waiting or running for one socket (default 2)"},
    {"--max-password-bytes", "TALLOWICK_CLOUD_MAX_PASSWORD_BYTES",
     "longest password accepted, in bytes of UTF-8 (default 1024)"},
    {"--reset-mail-interval", "TALLOWICK_CLOUD_RESET_MAIL_INTERVAL",
     "seconds between two reset mails to one address (default 60)"},
    {"--reset-mails-per-address", "TALLOWICK_CLOUD_RESET_MAILS_PER_ADDRESS",
     "reset mails to one address per hour (default 5)"},
    {"--reset-mails-per-client", "TALLOWICK_CLOUD_RESET_MAILS_PER_CLIENT",
     "reset mails asked for from one client address per hour (default 10)"},
    {"--change-feed-retry", "TALLOWICK_CLOUD_CHANGE_FEED_RETRY",
     "PostgreSQL: longest wait in ms before making a dropped change-feed connection again; the first\n"
     "      wait is 100 ms, doubled after each failed attempt (default 10000)"},
};

// Parses a decimal integer and checks it lies in least..most inclusive; for example
// --max-body-bytes 100 throws because 100 is below 256, and text such as "4k" fails toInt and
// throws too.
int wholeNumber(const QString& name, const QString& value, int least, int most) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < least || n > most) {
        throw std::runtime_error(name.toStdString() + " is a whole number from " + std::to_string(least) +
                                 " to " + std::to_string(most) + ", not \"" + value.toStdString() + "\"");
    }
    return n;
}

// Seconds, fractions allowed, as milliseconds.
int milliseconds(const QString& name, const QString& value) {
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // Written as !(seconds >= 0.001) so a value that compares false to everything, like NaN, is
    // refused as well as one below the floor.
    if (!ok || !(seconds >= 0.001) || seconds > 86400) {
        throw std::runtime_error(name.toStdString() + " is a number of seconds from 0.001 to 86400, not \"" +
                                 value.toStdString() + "\"");
    }
    // Rounds to the nearest millisecond: 0.0015 s gives 1.5 + 0.5 = 2 ms, 2.5 s gives 2500 ms; the
    // largest, 86400 s, gives 86,400,000, which fits an int.
    return static_cast<int>(seconds * 1000 + 0.5);
}

// Checks one flag value and stores it; a name matching no branch is ignored, and a later call for
// the same flag overwrites the earlier value.
void apply(ServerSettings& s, const QString& name, const QString& value) {
    if (name == QStringLiteral("--listen")) {
        // The last colon separates the port, so an IPv6 host works: "[::1]:8787" gives host
        // "[::1]", unwrapped below to "::1", and port 8787. No colon or a colon at index 0 (empty
        // host) is refused, and so is "host:" because an empty port fails toUInt.
        const int colon = value.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = colon > 0 ? value.mid(colon + 1).toUInt(&ok) : 0;
        if (colon <= 0 || !ok || port > 65535) {
            throw std::runtime_error("--listen needs HOST:PORT, not \"" + value.toStdString() + "\"");
        }
        QString host = value.left(colon);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
            host = host.mid(1, host.size() - 2);
        }
        s.listenHost = host;
        s.port = static_cast<quint16>(port);
    } else if (name == QStringLiteral("--database")) {
        // Only the prefix is checked here; the rest of the URL is left to opening the database.
        if (!value.startsWith(QStringLiteral("sqlite:")) &&
            !value.startsWith(QStringLiteral("postgresql://")) &&
            !value.startsWith(QStringLiteral("postgres://"))) {
            throw std::runtime_error("--database needs sqlite:PATH or postgresql://...");
        }
        s.database = value;
    } else if (name == QStringLiteral("--data-dir")) {
        s.dataDir = value;
    } else if (name == QStringLiteral("--public-url")) {
        s.publicUrl = value;
    } else if (name == QStringLiteral("--mail-command")) {
        s.mailCommand = value;
    } else if (name == QStringLiteral("--mail-from")) {
        // It becomes a header line: one line of printable ASCII, nothing a header could hide in.
        const bool printable = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f;
        });
        // An '@' anywhere is enough; the address inside the text is not parsed further.
        if (!printable || !value.contains(QLatin1Char('@'))) {
            throw std::runtime_error("--mail-from needs one line of ASCII with an address, such as "
                                     "\"Tallowick <no-reply@example.com>\"");
        }
        s.mailFrom = value;
    } else if (name == QStringLiteral("--change-feed-retry")) {
        bool ok = false;
        const int ms = value.toInt(&ok);
        // From 100 ms, the first retry wait, up to one hour.
        if (!ok || ms < 100 || ms > 3600 * 1000) {
            throw std::runtime_error("--change-feed-retry is a number of milliseconds from 100 to 3600000");
        }
        s.feedRetryMaxMs = ms;
    } else if (name == QStringLiteral("--tls-cert")) {
        s.tlsCert = value;
    } else if (name == QStringLiteral("--tls-key")) {
        s.tlsKey = value;
    } else if (name == QStringLiteral("--hash-limits")) {
        if (value == QStringLiteral("interactive")) {
            s.hashLimits = HashLimits::interactive();
        } else if (value == QStringLiteral("minimum")) {
            s.hashLimits = HashLimits::minimum();
        } else {
            throw std::runtime_error("--hash-limits is interactive or minimum");
        }
    } else if (name == QStringLiteral("--hash-workers")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        // Values outside 1 to 16 are refused, with a message that does not repeat the value.
        if (!ok || n < 1 || n > 16) {
            throw std::runtime_error("--hash-workers is a number from 1 to 16");
        }
        s.hashWorkers = n;
    } else if (name == QStringLiteral("--max-request-line")) {
        // Byte limits share wholeNumber's range check; 1 << 20 is 1,048,576 bytes.
        s.maxRequestLineBytes = wholeNumber(name, value, 64, 1 << 20);
    } else if (name == QStringLiteral("--max-header-bytes")) {
        s.maxHeaderBytes = wholeNumber(name, value, 256, 1 << 20);
    } else if (name == QStringLiteral("--max-body-bytes")) {
        s.maxBodyBytes = wholeNumber(name, value, 256, 1 << 20);
    } else if (name == QStringLiteral("--request-timeout")) {
        // Timeouts and intervals are stored in milliseconds, e.g. "0.25" becomes 250.
        s.requestTimeoutMs = milliseconds(name, value);
    } else if (name == QStringLiteral("--hello-timeout")) {
        s.helloTimeoutMs = milliseconds(name, value);
    } else if (name == QStringLiteral("--ping-interval")) {
        s.pingIntervalMs = milliseconds(name, value);
    } else if (name == QStringLiteral("--pong-timeout")) {
        s.pongTimeoutMs = milliseconds(name, value);
    } else if (name == QStringLiteral("--max-connections-per-address")) {
        s.maxConnectionsPerAddress = wholeNumber(name, value, 1, 1000000);
    } else if (name == QStringLiteral("--max-hashes-per-address")) {
        s.maxHashesPerAddress = wholeNumber(name, value, 1, 1000);
    } else if (name == QStringLiteral("--max-hashes-per-socket")) {
        s.maxHashesPerSocket = wholeNumber(name, value, 1, 1000);
    } else if (name == QStringLiteral("--max-password-bytes")) {
        s.maxPasswordBytes = wholeNumber(name, value, 64, 1 << 20);
    } else if (name == QStringLiteral("--reset-mail-interval")) {
        // Stored as a thousand times the millisecond count: 60 s gives 60,000 ms and then
        // 60,000,000. The cast to 64 bits comes before the multiplication because 86,400,000 ×
        // 1000 would overflow an int.
        s.resetMailInterval = static_cast<std::int64_t>(milliseconds(name, value)) * 1000;
    } else if (name == QStringLiteral("--reset-mails-per-address")) {
        s.resetMailsPerAddressPerHour = wholeNumber(name, value, 1, 1000000);
    } else if (name == QStringLiteral("--reset-mails-per-client")) {
        s.resetMailsPerClientPerHour = wholeNumber(name, value, 1, 1000000);
    }
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine cl;
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const auto& f : flags) {
        if (env.contains(QString::fromLatin1(f.env))) {
            apply(cl.settings, QString::fromLatin1(f.name), env.value(QString::fromLatin1(f.env)));
        }
    }
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // --help only sets a flag; parsing goes on, so a later bad option still throws.
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            cl.help = true;
            continue;
        }
        // Everything after the first "admin" is consumed by the inner loop, which then breaks out;
        // options before it are parsed normally.
        if (a == QStringLiteral("admin") && cl.admin.isEmpty()) {
            // The rest belongs to the admin command, except the shared flags.
            for (++i; i < arguments.size(); ++i) {
                const QString& b = arguments[i];
                // A shared flag here must be followed by its value as the next argument; the
                // "--flag=value" form matches no name and is passed to the admin command as it is.
                bool shared = false;
                for (const auto& f : flags) {
                    if (b == QString::fromLatin1(f.name)) {
                        if (i + 1 >= arguments.size()) {
                            throw std::runtime_error(b.toStdString() + " needs a value");
                        }
                        apply(cl.settings, b, arguments[++i]);
                        shared = true;
                    }
                }
                if (!shared) {
                    cl.admin << b;
                }
            }
            // "admin" with nothing after it, or with shared flags only, is refused.
            if (cl.admin.isEmpty()) {
                throw std::runtime_error(
                    "admin needs a command: support, deletions, decide, disable or enable");
            }
            break;
        }
        QString name = a;
        QString value;
        // Only "--name=value" is split, at the first '=': "--data-dir=a=b" gives the value "a=b",
        // and "--data-dir=" an empty one. Any other argument keeps its whole text as the name.
        const int eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QStringLiteral("--")) && eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
        }
        bool known = false;
        for (const auto& f : flags) {
            if (name == QString::fromLatin1(f.name)) {
                known = true;
                // Without '=', the value is the next argument, which is consumed so the loop skips
                // it.
                if (eq <= 0) {
                    if (i + 1 >= arguments.size()) {
                        throw std::runtime_error(name.toStdString() + " needs a value");
                    }
                    value = arguments[++i];
                }
                apply(cl.settings, name, value);
            }
        }
        // Anything unmatched, including a bare word or a single-dash option other than -h, ends
        // parsing with an error.
        if (!known) {
            throw std::runtime_error("unknown option \"" + a.toStdString() + "\"; see --help");
        }
    }
    // The default data folder is chosen after all flags so --data-dir and its variable win: with
    // XDG_DATA_HOME unset and home /home/u it is /home/u/.local/share/tallowick-cloud.
    if (cl.settings.dataDir.isEmpty()) {
        const QString base = env.value(QStringLiteral("XDG_DATA_HOME"));
        cl.settings.dataDir = (base.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : base) +
                              QStringLiteral("/tallowick-cloud");
    }
    return cl;
}

// With the default above this gives sqlite:/home/u/.local/share/tallowick-cloud/cloud.db; an
// explicit --database is returned untouched.
QString databaseUrl(const ServerSettings& s) {
    return s.database.isEmpty() ? QStringLiteral("sqlite:") + s.dataDir + QStringLiteral("/cloud.db")
                                : s.database;
}

QString helpText() {
    QString text =
        QStringLiteral("Usage: tallowick-cloud [options]\n"
                       "       tallowick-cloud admin COMMAND [options]\n\n"
                       "The Tallowick cloud service: accounts and documents over a WebSocket at /v1/ws,\n"
                       "GET /healthz, and the password-reset page at /reset.\n\n"
                       "Options (each also read from its environment variable):\n");
    // Each table entry gives three lines: the flag with VALUE, its help, and its environment
    // variable in brackets.
    for (const auto& f : flags) {
        text +=
            QStringLiteral("  %1 VALUE\n      %2\n      [%3]\n")
                .arg(QString::fromLatin1(f.name), QString::fromLatin1(f.help), QString::fromLatin1(f.env));
    }
    // --help and the admin commands are written out here by hand, as they are not entries of the
    // flags table.
    text += QStringLiteral(
        "  --help\n      this text\n\n"
        "Without --tls-cert and --tls-key the service listens on loopback addresses only.\n\n"
        "Admin commands (run against the same --database):\n"
        "  admin support                         list the support messages (one JSON object a line)\n"
        "  admin deletions                       list pending account-deletion requests\n"
        "  admin decide UID approve|reject [--note TEXT]\n"
        "                                        approve: delete the account and its documents;\n"
        "                                        reject: mark the request rejected with the note\n"
        "  admin disable EMAIL                   disable an account (its sessions end)\n"
        "  admin enable EMAIL                    enable it again\n");
    return text;
}

} // namespace tallowick::cloud
