#pragma once
// A container on in-memory fakes: key-value store, clock, timers, notifications, time zone and
// home widgets, with the device in English and the cloud off unless a test says otherwise.

#include <chrono>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/dates.h"
#include "core/money.h"
#include "platform/registry.h"
#include "services/notifications.h"
#include "state/container.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/timers.h"
#include "support/fake_platform.h"
#include "support/memory_kv_store.h"
#include "support/run_task.h"
#include "support/state_fakes.h"

namespace tallowick {

inline TimePoint localTime(int y, unsigned m, unsigned d, int h = 12, int min = 0) {
    LocalDateTime t;
    t.date = std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d);
    t.hour = h;
    t.minute = min;
    return fromLocal(t);
}

inline Expense expense(std::string id, double amount, std::optional<int> renewalDay = std::nullopt) {
    Expense e;
    e.id = id;
    e.name = std::move(id);
    e.amount = amount;
    e.createdDate = "2026-01-01T10:00:00.000";
    e.renewalDay = renewalDay;
    return e;
}

inline BurnRecord record(std::string date, double monthly, std::string currency = "USD") {
    return BurnRecord{std::move(date), monthly / 30, monthly, std::move(currency)};
}

class StateTest : public ::testing::Test {
  protected:
    StateTest() {
        test::ensureCoreApplication();
        platform::registry().notifications = notifications;
        platform::registry().timeZone = std::make_shared<test::FakeTimeZone>();
        platform::registry().homeWidgets = widgets;
    }
    ~StateTest() override {
        container_.reset();
        setCurrentLang("en");
    }

    // The container, made on first use with the fixture's overrides and the given ones.
    ProviderContainer& container(std::vector<Override> extra = {}) {
        if (!container_) {
            std::vector<Override> overrides{overrideWithValue(prefsProvider, prefs),
                                            overrideWithValue(clockProvider, clock.clock()),
                                            overrideWithValue(timerFactoryProvider, timers.factory()),
                                            overrideWithValue(deviceLanguageProvider, deviceLanguage)};
            for (Override& o : extra)
                overrides.push_back(std::move(o));
            container_ = std::make_unique<ProviderContainer>(std::move(overrides));
        }
        return *container_;
    }
    void endContainer() { container_.reset(); }

    // Runs the queued calls, such as the first load of a build.
    static void runQueued() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    AppData data() { return container().read(dataProvider); }
    // Reads the data and lets its first load end.
    AppData loaded() {
        (void)container().read(dataProvider);
        runQueued();
        return data();
    }

    test::ScopedRegistry scopedRegistry;
    std::string deviceLanguage = "en"; // code of the device's first preferred language
    std::shared_ptr<test::MemoryKvStore> prefs = std::make_shared<test::MemoryKvStore>();
    test::SettableClock clock{localTime(2026, 3, 10, 12)};
    test::ManualTimers timers;
    std::shared_ptr<test::FakeNotifications> notifications = std::make_shared<test::FakeNotifications>();
    std::shared_ptr<test::FakeHomeWidgetBridge> widgets = std::make_shared<test::FakeHomeWidgetBridge>();

  private:
    std::unique_ptr<ProviderContainer> container_;
};

} // namespace tallowick
