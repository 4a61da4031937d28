/*
 * Checks how Ads paces its two ad kinds against a clock the tests move by hand, first with no ad
 * service in the platform registry and then with a FakeAds installed. Each test drives the async
 * methods through runTask and reads back the held ads, the break count, the last-shown times and
 * what the fake recorded about loads and shows. Ads reads now through the lambda on every call, so
 * moving now is all it takes to pass time.
 */
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "services/ads.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

namespace tallowick {
namespace {

using namespace std::chrono;
using test::runTask;

class AdsPacing : public ::testing::Test {
  protected:
    void SetUp() override { test::ensureCoreApplication(); }

    // Creating the service starts the app-open interval.
    TimePoint start = system_clock::from_time_t(1767225600);
    TimePoint now = start;
    test::ScopedRegistry keepRegistry;
    // ads is declared last, so it is built after now and keepRegistry and destroyed before them.
    Ads ads{[this] { return now; }};
};

TEST_F(AdsPacing, DesktopShowsNothingButStillCounts) {
    // With no service, canShow is false, yet every break is still counted, and nothing is loaded
    // or shown even five hours on.
    platform::registry().ads.reset();
    EXPECT_FALSE(runTask(ads.canShow()));
    EXPECT_EQ(ads.lastAppOpen(), start);
    EXPECT_EQ(ads.lastInterstitial(), TimePoint{});

    for (int i = 1; i <= 5; ++i) {
        now += minutes(10);
        runTask(ads.naturalBreak());
        EXPECT_EQ(ads.breaks(), i);
    }
    now = start + hours(5);
    runTask(ads.onResume());
    runTask(ads._loadAppOpen());
    runTask(ads._loadInterstitial());
    EXPECT_FALSE(ads.hasAppOpen());
    EXPECT_FALSE(ads.hasInterstitial());
    EXPECT_EQ(ads.lastAppOpen(), start);
    EXPECT_EQ(ads.lastInterstitial(), TimePoint{});
}

class AdsWithService : public AdsPacing {
  protected:
    void SetUp() override {
        AdsPacing::SetUp();
        // The fake goes in after ads is built, yet the loads below reach it.
        platform::registry().ads = service;
    }

    std::shared_ptr<test::FakeAds> service = std::make_shared<test::FakeAds>();
};

TEST_F(AdsWithService, FirstTwoBreaksNeverShow) {
    runTask(ads._loadInterstitial());
    ASSERT_EQ(service->interstitialUnits, (std::vector<QString>{AdUnits::interstitial()}));
    const auto first = service->loaded.back();

    runTask(ads.naturalBreak());
    runTask(ads.naturalBreak());
    EXPECT_EQ(first->shows, 0);
    EXPECT_TRUE(ads.hasInterstitial());

    // The third passes at once: the last interstitial starts at the epoch.
    runTask(ads.naturalBreak());
    EXPECT_EQ(first->shows, 1);
    EXPECT_FALSE(ads.hasInterstitial());
    EXPECT_EQ(ads.lastInterstitial(), now);

    // Its end loads the next one, which waits out the 180 seconds.
    first->dismiss();
    ASSERT_TRUE(ads.hasInterstitial());
    const auto second = service->loaded.back();
    // 179 seconds after the last show is one short of the gap, so the fourth break keeps the ad;
    // the fifth, at 180 seconds, shows it.
    now += seconds(179);
    runTask(ads.naturalBreak());
    EXPECT_EQ(second->shows, 0);
    now += seconds(1);
    runTask(ads.naturalBreak());
    EXPECT_EQ(second->shows, 1);
    EXPECT_EQ(ads.breaks(), 5);
}

TEST_F(AdsWithService, AppOpenWaitsFourHours) {
    runTask(ads._loadAppOpen());
    ASSERT_EQ(service->appOpenUnits, (std::vector<QString>{AdUnits::appOpen()}));
    const auto ad = service->loaded.back();

    // One minute short of four hours since start, so onResume keeps the app-open ad.
    now = start + hours(3) + minutes(59);
    runTask(ads.onResume());
    EXPECT_EQ(ad->shows, 0);
    EXPECT_EQ(ads.lastAppOpen(), start);

    now = start + hours(4);
    runTask(ads.onResume());
    EXPECT_EQ(ad->shows, 1);
    EXPECT_FALSE(ads.hasAppOpen());
    EXPECT_EQ(ads.lastAppOpen(), now);

    // A failure to show releases it and asks for another.
    ad->failToShow();
    EXPECT_TRUE(ads.hasAppOpen());
    EXPECT_EQ(service->appOpenUnits.size(), 2u);
}

TEST_F(AdsWithService, FailedLoadLeavesTheKindEmpty) {
    runTask(ads._loadAppOpen());
    ASSERT_TRUE(ads.hasAppOpen());
    // With loads failing, a new load drops the ad already held rather than keeping it.
    service->failLoads = true;
    runTask(ads._loadAppOpen());
    runTask(ads._loadInterstitial());
    EXPECT_FALSE(ads.hasAppOpen());
    EXPECT_FALSE(ads.hasInterstitial());
}

} // namespace
} // namespace tallowick
