#pragma once
// The cloud application: started once at launch with the options the application was built with,
// before the authentication service or the documents are used.

#include <QString>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

struct CloudOptions {
    QString serviceUrl; // wss://host[:port][/path]; ws:// only for a loopback host
    QString projectId;
    QString appId;          // the application's bundle identifier
    QString googleClientId; // the client identifier of the Google sign-in

    bool operator==(const CloudOptions&) const = default;
};

class CloudApp {
  public:
    virtual ~CloudApp() = default;

    // Prepares the client (its cache, a remembered sign-in) without waiting for the network: the
    // connection is made in the background. Fails when the options are unusable or the client cannot
    // start; the application then runs without the cloud.
    [[nodiscard]] virtual QCoro::Task<void> initialize(CloudOptions options) = 0;
};

} // namespace tallowick::platform
