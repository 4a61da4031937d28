#pragma once
// The address of the cloud service: the build's setting, or TALLOWICK_CLOUD_URL
// when set. Only wss:// is accepted, except ws:// to a loopback host (the local
// service of ./scripts/run and of the tests).

#include <QString>
#include <QUrl>

namespace tallowick::plugins::cloudclient {

struct ServiceAddress {
    QUrl url;        // the WebSocket address, path /v1/ws unless one is given
    QString problem; // why the address cannot be used; empty when it can
};

// `configured` is the build's address; the environment variable overrides it.
ServiceAddress serviceAddress(const QString& configured);
// The check alone, for an address given as text.
ServiceAddress checkServiceAddress(const QString& text);
// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString& host);

} // namespace tallowick::plugins::cloudclient
