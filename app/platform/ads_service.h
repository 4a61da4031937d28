#pragma once
// Full-screen and banner ads.

#include <functional>
#include <memory>

#include <QString>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

class FullScreenAd {
  public:
    virtual ~FullScreenAd() = default;
    virtual void setCallbacks(std::function<void()> onDismissed, std::function<void()> onFailedToShow) = 0;
    virtual QCoro::Task<void> show() = 0;
};

class AdsService {
  public:
    virtual ~AdsService() = default;
    // Fails when no ad could be loaded.
    virtual QCoro::Task<std::shared_ptr<FullScreenAd>> loadAppOpen(QString unitId) = 0;
    virtual QCoro::Task<std::shared_ptr<FullScreenAd>> loadInterstitial(QString unitId) = 0;
};

} // namespace tallowick::platform
