#pragma once
// The one place through which the application reaches platform services.
// The host (or a test) fills it before the application's entry runs; a slot
// left empty means the platform has no native end for that service.

#include <memory>
#include <stdexcept>

namespace tallowick::platform {

class KeyValueStore;      // kv_store.h
class LocalNotifications; // local_notifications.h
class TimeZoneSource;     // time_zone.h
class HomeWidgetBridge;   // home_widget_bridge.h
class QuickActions;       // quick_actions.h
class AdsService;         // ads_service.h
class UrlOpener;          // url_opener.h
class ShareSheet;         // share.h
class PackageInfo;        // package_info.h
class AuthService;        // auth_service.h
class CloudDocuments;     // cloud_documents.h
class CloudApp;           // cloud_app.h

struct Registry {
    std::shared_ptr<KeyValueStore> keyValueStore;
    std::shared_ptr<LocalNotifications> notifications;
    std::shared_ptr<TimeZoneSource> timeZone;
    std::shared_ptr<HomeWidgetBridge> homeWidgets;
    std::shared_ptr<QuickActions> quickActions;
    std::shared_ptr<AdsService> ads;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<ShareSheet> share;
    std::shared_ptr<PackageInfo> packageInfo;
    std::shared_ptr<AuthService> auth;
    std::shared_ptr<CloudDocuments> cloudDocuments;
    // Started by the entry before the two above are used; without it the program runs local-only.
    std::shared_ptr<CloudApp> cloudApp;
};

// The process-wide registry.
Registry& registry();

// What a service throws when its slot is empty: this platform has no native end for it.
class NoNativeEnd : public std::runtime_error {
  public:
    NoNativeEnd() : std::runtime_error("no native end") {}
};

// The slot's service, or NoNativeEnd.
template <typename T> std::shared_ptr<T> required(const std::shared_ptr<T>& slot) {
    if (!slot)
        throw NoNativeEnd();
    return slot;
}

} // namespace tallowick::platform
