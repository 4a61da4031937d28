// The bounded load test on loopback: 200 sockets, each listening and writing 20
// times a second (3 s here; TALLOWICK_CLOUD_LOAD_SECONDS changes it, and
// bench_cloud_service_bench runs it for 30 s). It checks that nothing is lost and
// prints the figures.

#include "cloud_service_fixture.h"
#include "load_driver.h"
#include "service_test_base.h"

namespace cloudtest {
namespace {

TEST(Load, TwoHundredSocketsWritingAndListeningLoseNothing) {
    const int seconds = qEnvironmentVariableIntValue("TALLOWICK_CLOUD_LOAD_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("TALLOWICK_CLOUD_LOAD_SECONDS")
                            : 3;
    CloudServiceFixture service;
    // The driver's 200 sockets, all from 127.0.0.1, stand for 200 clients.
    ASSERT_TRUE(
        service.start({{}, true, {QStringLiteral("--max-connections-per-address"), QStringLiteral("1000")}}))
        << service.errorString().toStdString();
    TestClient c(service.wsUrl());
    const auto account = c.signUp("load@example.com");
    LoadOptions options;
    options.seconds = seconds;
    const auto r = runLoad(service.wsUrl(), account["token"].get<std::string>(),
                           account["user"]["uid"].get<std::string>(), options);
    std::printf(
        "load: %lld writes, %lld acknowledged, %lld heard; write to listener p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms; to its acknowledgement p99 %.2f ms; driver on %d threads, late by %.2f ms at p99\n",
        static_cast<long long>(r.writes), static_cast<long long>(r.acknowledged),
        static_cast<long long>(r.heard), r.p50Ms, r.p99Ms, r.maxMs, r.ackP99Ms, r.threads, r.sendLateP99Ms);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.acknowledged, r.writes);
    EXPECT_EQ(r.heard, r.writes);
}

} // namespace
} // namespace cloudtest
