/*
 * Gathers the build-time cloud options and starts the cloud application, reporting the outcome as
 * a bool.
 */
#include "state/cloud_start.h"

#include <QtGlobal>

namespace tallowick {

platform::CloudOptions cloudOptions() {
    platform::CloudOptions options{
        QStringLiteral(TALLOWICK_CLOUD_URL),
        QStringLiteral(TALLOWICK_CLOUD_PROJECT),
        QStringLiteral(TALLOWICK_BUNDLE_ID),
        QStringLiteral(TALLOWICK_GOOGLE_CLIENT_ID),
    };
    // An unset or empty variable keeps the built-in address.
    const QString url = qEnvironmentVariable("TALLOWICK_CLOUD_URL");
    if (!url.isEmpty())
        options.serviceUrl = url;
    return options;
}

QCoro::Task<bool> startCloud(platform::Registry services, platform::CloudOptions options) {
    // When any of the three services is missing, the start is refused before anything is
    // initialised.
    if (!services.cloudApp || !services.auth || !services.cloudDocuments)
        co_return false;
    try {
        co_await services.cloudApp->initialize(std::move(options));
    } catch (...) {
        co_return false;
    }
    co_return true;
}

} // namespace tallowick
