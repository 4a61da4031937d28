/*
 * Gives each parameterised service case a fresh InProcessService on the engine named by its
 * parameter, with a way to open clients against it and a helper that pumps events until a
 * condition holds. CLOUD_ENGINES instantiates a suite once for "sqlite" and once for "postgres".
 */
#pragma once
// Every service case runs on both engines.

#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "in_process_service.h"
#include "test_client.h"

namespace cloudtest {

class ServiceTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // The postgres case is skipped when engines() reports fewer than two entries. GTEST_SKIP
        // returns from SetUp, so service is never built for that case.
        if (GetParam() == "postgres" && engines().size() < 2) {
            GTEST_SKIP() << "PostgreSQL could not start here";
        }
        service = std::make_unique<InProcessService>(freshDatabase(GetParam()), adjust());
    }
    void TearDown() override { service.reset(); }
    // Subclasses override this to change ServerSettings before the service is built. The default
    // is an empty std::function.
    virtual std::function<void(tallowick::cloud::ServerSettings&)> adjust() { return {}; }
    // Each call opens its own connection to the service's WebSocket URL. With hello=false the
    // hello request is left to the test.
    std::unique_ptr<TestClient> client(bool hello = true) {
        return std::make_unique<TestClient>(service->wsUrl(), hello);
    }

    std::unique_ptr<InProcessService> service;
};

// Serves events until `done` holds, or gives false after `timeoutMs`.
template <typename F> bool spinUntil(int timeoutMs, F done) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Each pass waits at most 5 ms for new events, so the deadline is checked about that
        // often.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Names each instance after its engine, for example Engines/Suite.Case/sqlite.
inline std::string engineName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

#define CLOUD_ENGINES(suite)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                                 \
                             ::testing::Values(std::string("sqlite"), std::string("postgres")),              \
                             ::cloudtest::engineName)

} // namespace cloudtest
