/*
 * Checks a cloud-service address and normalises it: it must parse strictly as a URL with a host,
 * use ws or wss, use plain ws only for a loopback host, and hold nothing but host, port and path.
 * On success the scheme is lowercased and an empty or "/" path becomes /v1/ws; on failure only
 * `problem` is filled. serviceAddress prefers the environment variable over the configured text.
 */
#include "service_address.h"

#include <QHostAddress>

namespace tallowick::plugins::cloudclient {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    // A host name other than "localhost" does not parse as an address here, so it counts as not
    // loopback.
    return address.setAddress(host) && address.isLoopback();
}

ServiceAddress checkServiceAddress(const QString& text) {
    ServiceAddress result;
    // Surrounding spaces are ignored when parsing, but the messages quote the text as given.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        result.problem = QStringLiteral("the cloud address \"%1\" is not a valid address").arg(text);
        return result;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("wss") && scheme != QLatin1String("ws")) {
        result.problem = QStringLiteral("the cloud address \"%1\" must start with wss://").arg(text);
        return result;
    }
    if (scheme == QLatin1String("ws") && !isLoopbackHost(url.host())) {
        // Sessions and passwords cross this connection: plain text only where it
        // never leaves the machine.
        result.problem =
            QStringLiteral(
                "the cloud address \"%1\" must use wss:// (TLS) for a host that is not this machine")
                .arg(text);
        return result;
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        result.problem =
            QStringLiteral("the cloud address \"%1\" may hold only a host, a port and a path").arg(text);
        return result;
    }
    result.url = url;
    result.url.setScheme(scheme);
    if (url.path().isEmpty() || url.path() == QLatin1String("/")) {
        result.url.setPath(QStringLiteral("/v1/ws"));
    }
    return result;
}

ServiceAddress serviceAddress(const QString& configured) {
    const QByteArray fromEnvironment = qgetenv("TALLOWICK_CLOUD_URL");
    // An unset or empty variable falls back to the configured address.
    return checkServiceAddress(fromEnvironment.isEmpty() ? configured : QString::fromUtf8(fromEnvironment));
}

} // namespace tallowick::plugins::cloudclient
