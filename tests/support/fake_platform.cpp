/*
 * In-memory fakes of the platform services whose coroutines finish without suspending. Each call
 * is counted or recorded first, then throws PlatformError when its armed flag, id or key matches,
 * and only after that changes the fake's state. Notifications keep one tap handler from initialize
 * and a list of scheduled entries keyed by id. The widget bridge keeps every click handler and
 * replays a click to all of them. The ad service hands out FakeFullScreenAd objects and keeps each
 * in loaded, so a test can later call dismiss or failToShow on it.
 */
#include "support/fake_platform.h"

// A co_return of a member would move from it (QCoro takes any non-const lvalue
// as movable), so every answer below returns a copy.

#include <algorithm>

namespace tallowick::test {

QCoro::Task<void> FakeNotifications::initialize(std::function<void(QString payload)> onTap) {
    // Counted before the failure check, so an armed failure still shows as a call.
    ++initializeCalls;
    if (failInitialize) {
        throw PlatformError("initialize failed");
    }
    // Stored only on success, so a failed initialize leaves any earlier handler in place and tap
    // keeps reaching it.
    onTap_ = std::move(onTap);
    co_return;
}

QCoro::Task<std::optional<QString>> FakeNotifications::launchPayload() {
    if (failLaunchPayload) {
        throw PlatformError("launch details failed");
    }
    co_return std::optional<QString>(launch);
}

QCoro::Task<std::optional<bool>> FakeNotifications::requestPermission(bool alert, bool sound) {
    // Recorded even when the request then fails.
    permissionAsked.emplace_back(alert, sound);
    if (failPermission) {
        throw PlatformError("permission request failed");
    }
    co_return std::optional<bool>(permission);
}

QCoro::Task<void> FakeNotifications::cancelAll() {
    ++cancelCalls;
    if (failCancel) {
        throw PlatformError("cancel failed");
    }
    // A failed cancel throws before this, so scheduled is left untouched.
    scheduled.clear();
    co_return;
}

QCoro::Task<void> FakeNotifications::schedule(platform::ScheduledNotification notification) {
    // Every attempt goes into scheduleCalls, including the failing one; scheduled holds only those
    // that succeeded.
    scheduleCalls.push_back(notification);
    if (failScheduleOfId == notification.id) {
        throw PlatformError("schedule failed");
    }
    const auto same = std::find_if(scheduled.begin(), scheduled.end(),
                                   [&](const auto& s) { return s.id == notification.id; });
    // An id already present is overwritten in place and keeps its position; e.g. scheduling ids 1,
    // 2, then 1 again leaves two entries, with the new 1 first.
    if (same != scheduled.end()) {
        *same = std::move(notification);
    } else {
        scheduled.push_back(std::move(notification));
    }
    co_return;
}

void FakeNotifications::tap(const QString& payload) const {
    // Before initialize has succeeded there is no handler, and the tap is dropped.
    if (onTap_) {
        onTap_(payload);
    }
}

QCoro::Task<QString> FakeTimeZone::localTimeZone() {
    if (fail) {
        throw PlatformError("no time zone");
    }
    co_return QString(zoneId);
}

QCoro::Task<void> FakeHomeWidgetBridge::setAppGroupId(QString groupId) {
    if (failSetAppGroup) {
        throw PlatformError("app group failed");
    }
    appGroups.push_back(std::move(groupId));
    co_return;
}

QCoro::Task<std::optional<QUrl>> FakeHomeWidgetBridge::initiallyLaunchedFromWidget() {
    // Counted before the failure check, like the other recorded calls.
    ++launchLinkReads;
    if (failLaunchLink) {
        throw PlatformError("launch link failed");
    }
    co_return std::optional<QUrl>(launchLink);
}

void FakeHomeWidgetBridge::onWidgetClicked(std::function<void(std::optional<QUrl>)> handler) {
    // Handlers accumulate and are never replaced, so registering twice makes each click call both.
    handlers_.push_back(std::move(handler));
}

QCoro::Task<void> FakeHomeWidgetBridge::saveWidgetData(QString key, QVariant value) {
    // An unset failSaveOfKey never equals a key, so saves fail only for the armed key, and a
    // failed save is not recorded in saved.
    if (failSaveOfKey == key) {
        throw PlatformError("save failed");
    }
    saved.emplace_back(std::move(key), std::move(value));
    co_return;
}

QCoro::Task<void> FakeHomeWidgetBridge::updateWidget(QString kindName) {
    if (failUpdate) {
        throw PlatformError("update failed");
    }
    updated.push_back(std::move(kindName));
    co_return;
}

void FakeHomeWidgetBridge::click(const std::optional<QUrl>& link) const {
    for (const auto& handler : handlers_) {
        handler(link);
    }
}

void FakeFullScreenAd::setCallbacks(std::function<void()> onDismissed, std::function<void()> onFailedToShow) {
    onDismissed_ = std::move(onDismissed);
    onFailedToShow_ = std::move(onFailedToShow);
}

QCoro::Task<void> FakeFullScreenAd::show() {
    ++shows;
    co_return;
}

void FakeFullScreenAd::dismiss() const {
    // An unset callback makes this do nothing.
    if (auto callback = onDismissed_) {
        callback();
    }
}

void FakeFullScreenAd::failToShow() const {
    if (auto callback = onFailedToShow_) {
        callback();
    }
}

QCoro::Task<std::shared_ptr<platform::FullScreenAd>> FakeAds::loadAppOpen(QString unitId) {
    // The unit is recorded before the failure check, so failed loads appear too; each success
    // returns a new ad, which loaded also holds, keeping it alive and reachable.
    appOpenUnits.push_back(std::move(unitId));
    if (failLoads) {
        throw PlatformError("no ad");
    }
    auto ad = std::make_shared<FakeFullScreenAd>();
    loaded.push_back(ad);
    co_return ad;
}

QCoro::Task<std::shared_ptr<platform::FullScreenAd>> FakeAds::loadInterstitial(QString unitId) {
    interstitialUnits.push_back(std::move(unitId));
    if (failLoads) {
        throw PlatformError("no ad");
    }
    auto ad = std::make_shared<FakeFullScreenAd>();
    loaded.push_back(ad);
    co_return ad;
}

} // namespace tallowick::test
