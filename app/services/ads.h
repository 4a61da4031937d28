#pragma once
// Pacing of full-screen ads (app-open on return, interstitial at natural breaks)
// and the banner slot of the home screen. The desktop registers no ad service,
// so nothing is ever loaded or shown there; the pacing still counts.

#include <chrono>
#include <memory>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/dates.h"

namespace tallowick {

namespace platform {
class FullScreenAd;
}

// Fixed when the application is built.
struct AdUnits {
    static QString appOpen() { return QStringLiteral(TALLOWICK_AD_UNIT_APP_OPEN); }
    static QString interstitial() { return QStringLiteral(TALLOWICK_AD_UNIT_INTERSTITIAL); }
};

class Ads {
  public:
    static constexpr std::chrono::hours appOpenInterval{4};
    static constexpr std::chrono::seconds interstitialInterval{180};

    // Creating it starts the app-open interval.
    explicit Ads(Clock clock = systemClock());
    Ads(const Ads&) = delete;
    Ads& operator=(const Ads&) = delete;

    // The start-up call of the entry: there is no ad engine to start on this platform.
    void init() {}

    QCoro::Task<void> onResume();
    QCoro::Task<void> naturalBreak();
    // True only where the platform has an ad service; false on the desktop.
    [[nodiscard]] QCoro::Task<bool> canShow();
    QCoro::Task<void> _loadAppOpen();
    QCoro::Task<void> _loadInterstitial();

    bool hasInterstitial() const { return interstitial_ != nullptr; }
    bool hasAppOpen() const { return appOpen_ != nullptr; }
    TimePoint lastInterstitial() const { return lastInterstitial_; }
    TimePoint lastAppOpen() const { return lastAppOpen_; }
    int breaks() const { return breaks_; }

  private:
    void present(std::shared_ptr<platform::FullScreenAd> Ads::*showing,
                 const std::shared_ptr<platform::FullScreenAd>& ad, QCoro::Task<void> (Ads::*reload)());

    std::shared_ptr<platform::FullScreenAd> interstitial_;
    std::shared_ptr<platform::FullScreenAd> appOpen_;
    TimePoint lastInterstitial_{}; // the epoch: the first eligible break passes at once
    TimePoint lastAppOpen_;
    int breaks_ = 0;
    Clock clock_;
    // The ads on screen, kept until they end.
    std::shared_ptr<platform::FullScreenAd> showingInterstitial_;
    std::shared_ptr<platform::FullScreenAd> showingAppOpen_;
};

// The place for a banner at the bottom of the home screen.
class BannerSlot : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY hiddenChanged)

  public:
    using QObject::QObject;

    // A hidden slot is an empty box that takes no room.
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden);

    // Runs when the slot's dependencies change; this platform has no banner to load.
    Q_INVOKABLE void _load() {}

  signals:
    void hiddenChanged();

  private:
    bool hidden_ = false;
};

} // namespace tallowick
