/*
 * Paces full-screen ads: each show takes the preloaded ad out of its slot, stamps the time and
 * keeps it as showing through present; its dismissal or failure releases it and loads the next.
 * Without a registered ad service, canShow is false and every load leaves its slot empty.
 */
#include "services/ads.h"

#include <stdexcept>
#include <utility>

#include "platform/ads_service.h"
#include "platform/registry.h"

namespace tallowick {

namespace {

std::shared_ptr<platform::AdsService> service() {
    return platform::required(platform::registry().ads);
}

} // namespace

// lastAppOpen_ starts at construction, so no app-open ad shows in the first four hours.
Ads::Ads(Clock clock) : lastAppOpen_(clock()), clock_(std::move(clock)) {}

QCoro::Task<void> Ads::onResume() {
    // A rejected resume returns before lastAppOpen_ is touched, so the interval keeps counting
    // from the last actual show.
    if (clock_() - lastAppOpen_ < appOpenInterval) {
        co_return;
    }
    if (!appOpen_) {
        co_return;
    }
    if (!co_await canShow()) {
        co_return;
    }
    // Taking the ad out of its slot means a later resume finds nothing until the reload that
    // follows this ad's end.
    const std::shared_ptr<platform::FullScreenAd> ad = std::exchange(appOpen_, nullptr);
    lastAppOpen_ = clock_();
    present(&Ads::showingAppOpen_, ad, &Ads::_loadAppOpen);
    co_await ad->show();
}

QCoro::Task<void> Ads::naturalBreak() {
    // The counter is never reset, so every break from the third on is eligible once 180 seconds
    // have passed since the last interstitial.
    ++breaks_;
    if (breaks_ < 3) {
        co_return;
    }
    if (clock_() - lastInterstitial_ < interstitialInterval) {
        co_return;
    }
    if (!interstitial_) {
        co_return;
    }
    if (!co_await canShow()) {
        co_return;
    }
    const std::shared_ptr<platform::FullScreenAd> ad = std::exchange(interstitial_, nullptr);
    lastInterstitial_ = clock_();
    present(&Ads::showingInterstitial_, ad, &Ads::_loadInterstitial);
    co_await ad->show();
}

QCoro::Task<bool> Ads::canShow() {
    co_return platform::registry().ads != nullptr;
}

// Where no ad service is registered, required throws NoNativeEnd; the catch turns that, like any
// load failure, into an empty slot.
QCoro::Task<void> Ads::_loadAppOpen() {
    try {
        appOpen_ = co_await service()->loadAppOpen(AdUnits::appOpen());
    } catch (...) {
        appOpen_ = nullptr;
    }
}

QCoro::Task<void> Ads::_loadInterstitial() {
    try {
        interstitial_ = co_await service()->loadInterstitial(AdUnits::interstitial());
    } catch (...) {
        interstitial_ = nullptr;
    }
}

void Ads::present(std::shared_ptr<platform::FullScreenAd> Ads::*showing,
                  const std::shared_ptr<platform::FullScreenAd>& ad, QCoro::Task<void> (Ads::*reload)()) {
    // Held while it is on screen; either end of it releases it and loads the next one.
    this->*showing = ad;
    auto done = [this, showing, reload, shown = ad.get()] {
        std::shared_ptr<platform::FullScreenAd> released;
        // Clears the slot only while it still holds this ad; a newer ad presented since is left in
        // place.
        if ((this->*showing).get() == shown) {
            released = std::exchange(this->*showing, nullptr);
        }
        (this->*reload)();
        // Only now may the ad, and with it this callback, go away.
    };
    ad->setCallbacks(done, done);
}

void BannerSlot::setHidden(bool hidden) {
    if (hidden == hidden_) {
        return;
    }
    hidden_ = hidden;
    emit hiddenChanged();
}

} // namespace tallowick
