#include "register_plugins.h"

#include <memory>
#include <utility>

#include "cloud/cloud_client.h"
#include "kv_store/json_kv_store.h"
#include "main.h"
#include "notifications/desktop_notifications.h"
#include "package_info/program_package_info.h"
#include "platform/registry.h"
#include "share/desktop_share_sheet.h"
#include "time_zone/system_time_zone.h"
#include "url_opener/desktop_url_opener.h"

namespace tallowick::host {

void registerGeneratedPlugins(platform::Registry& registry) {
    // In the platform's plugin order. Home widgets, quick actions and ads have
    // no native end on the desktop: their slots stay empty.
    registry.notifications = std::make_shared<plugins::DesktopNotifications>();
    registry.timeZone = std::make_shared<plugins::SystemTimeZone>();
    registry.packageInfo = std::make_shared<plugins::ProgramPackageInfo>(
        QStringLiteral(TALLOWICK_VERSION), QStringLiteral(TALLOWICK_BUILD_NUMBER));
    // The desktop has no share sheet: the application's own panel shows the text.
    registry.share = std::make_shared<plugins::DesktopShareSheet>(
        [](QString text) { return presentShareText(std::move(text)); });
    registry.keyValueStore = plugins::JsonKeyValueStore::openDefault();
    registry.urlOpener = std::make_shared<plugins::DesktopUrlOpener>();
    // One client serves the cloud start-up, the account and the documents. It
    // does nothing until the entry initialises it, and connects in the background
    // once launch() releases it, after the window's first frame.
    plugins::cloudclient::ClientSettings cloudSettings = plugins::cloudclient::CloudClient::defaultSettings();
    cloudSettings.holdConnection = true;
    auto cloud = std::make_shared<plugins::cloudclient::CloudClient>(std::move(cloudSettings));
    registry.cloudApp = cloud;
    registry.auth = cloud;
    registry.cloudDocuments = cloud;
}

} // namespace tallowick::host
