#pragma once
// In-memory fakes of the notification, time-zone, home-widget and ad services.
// Every call completes at once. A fake fails (throws PlatformError) where a
// test arms it to, and records what it was asked so a test can look.
//
// ScopedRegistry puts fakes into the process-wide registry for the length of a
// test and restores the previous slots afterwards.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>
#include <QUrl>
#include <QVariant>

#include "platform/ads_service.h"
#include "platform/home_widget_bridge.h"
#include "platform/local_notifications.h"
#include "platform/registry.h"
#include "platform/time_zone.h"

namespace tallowick::test {

class PlatformError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class FakeNotifications : public platform::LocalNotifications {
  public:
    QCoro::Task<void> initialize(std::function<void(QString payload)> onTap) override;
    QCoro::Task<std::optional<QString>> launchPayload() override;
    QCoro::Task<std::optional<bool>> requestPermission(bool alert, bool sound) override;
    QCoro::Task<void> cancelAll() override;
    QCoro::Task<void> schedule(platform::ScheduledNotification notification) override;

    // A tap on a shown notification: the handler given to initialize receives the payload.
    void tap(const QString& payload) const;

    // Armed failures.
    bool failInitialize = false;
    bool failLaunchPayload = false;
    bool failCancel = false;
    std::optional<int> failScheduleOfId; // scheduling this id fails
    bool failPermission = false;

    // Answers.
    std::optional<QString> launch;         // payload of the launching tap
    std::optional<bool> permission = true; // none: the platform gives no answer

    // What was asked, in order.
    int initializeCalls = 0;
    int cancelCalls = 0;
    std::vector<std::pair<bool, bool>> permissionAsked; // alert, sound
    std::vector<platform::ScheduledNotification> scheduleCalls;
    // What is scheduled now: cancelAll empties it, a schedule replaces the same id.
    std::vector<platform::ScheduledNotification> scheduled;

  private:
    std::function<void(QString)> onTap_;
};

class FakeTimeZone : public platform::TimeZoneSource {
  public:
    QCoro::Task<QString> localTimeZone() override;

    QString zoneId = QStringLiteral("Europe/Paris");
    bool fail = false;
};

class FakeHomeWidgetBridge : public platform::HomeWidgetBridge {
  public:
    QCoro::Task<void> setAppGroupId(QString groupId) override;
    QCoro::Task<std::optional<QUrl>> initiallyLaunchedFromWidget() override;
    void onWidgetClicked(std::function<void(std::optional<QUrl>)> handler) override;
    QCoro::Task<void> saveWidgetData(QString key, QVariant value) override;
    QCoro::Task<void> updateWidget(QString kindName) override;

    // A later tap on the widget, as the platform reports it.
    void click(const std::optional<QUrl>& link) const;
    std::size_t clickHandlers() const { return handlers_.size(); }

    bool failSetAppGroup = false;
    bool failLaunchLink = false;
    std::optional<QString> failSaveOfKey; // saving this key fails
    bool failUpdate = false;

    std::optional<QUrl> launchLink;

    std::vector<QString> appGroups;
    int launchLinkReads = 0;
    std::vector<std::pair<QString, QVariant>> saved; // in call order
    std::vector<QString> updated;                    // kind names, in call order

  private:
    std::vector<std::function<void(std::optional<QUrl>)>> handlers_;
};

class FakeFullScreenAd : public platform::FullScreenAd {
  public:
    void setCallbacks(std::function<void()> onDismissed, std::function<void()> onFailedToShow) override;
    QCoro::Task<void> show() override;

    // The platform's ends of a shown ad. Each callback runs from a copy, as a
    // platform must: the callback may release the ad.
    void dismiss() const;
    void failToShow() const;

    int shows = 0;

  private:
    std::function<void()> onDismissed_;
    std::function<void()> onFailedToShow_;
};

class FakeAds : public platform::AdsService {
  public:
    QCoro::Task<std::shared_ptr<platform::FullScreenAd>> loadAppOpen(QString unitId) override;
    QCoro::Task<std::shared_ptr<platform::FullScreenAd>> loadInterstitial(QString unitId) override;

    bool failLoads = false;

    std::vector<QString> appOpenUnits; // units asked for, in order
    std::vector<QString> interstitialUnits;
    std::vector<std::shared_ptr<FakeFullScreenAd>> loaded; // every ad handed out, in order
};

class ScopedRegistry {
  public:
    ScopedRegistry() : saved_(platform::registry()) {}
    ~ScopedRegistry() { platform::registry() = saved_; }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

  private:
    platform::Registry saved_;
};

} // namespace tallowick::test
