/*
 * Tests startCloud and cloudOptions. startCloud must report ready only when the app, auth and
 * documents are all registered and starting the app does not fail. The app is started exactly
 * once, with the given options, whenever all three are present, even if that start then fails; if
 * any part is missing it is not started at all. cloudOptions takes its service address from
 * TALLOWICK_CLOUD_URL when that variable is set.
 */
#include "state/cloud_start.h"

#include <memory>

#include <gtest/gtest.h>

#include "support/fake_cloud.h"
#include "support/run_task.h"

namespace tallowick {
namespace {

TEST(CloudStart, ReadyOnlyWithEveryPartRegisteredAndAStartThatSucceeds) {
    struct Case {
        const char* name;
        bool app, auth, documents;
        bool fails;
        bool ready;
    };
    const Case cases[] = {
        {"all there", true, true, true, false, true},      {"start fails", true, true, true, true, false},
        {"no cloud app", false, true, true, false, false}, {"no auth", true, false, true, false, false},
        {"no documents", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = std::make_shared<test::FakeCloudApp>();
        if (c.fails)
            app->failWith = QStringLiteral("internal");
        // A fresh registry for each case, so parts registered for one case cannot leak into the
        // next.
        platform::Registry services;
        if (c.app)
            services.cloudApp = app;
        if (c.auth)
            services.auth = std::make_shared<test::FakeAuthService>();
        if (c.documents)
            services.cloudDocuments = std::make_shared<test::FakeCloudDocuments>();
        const platform::CloudOptions options{
            QStringLiteral("wss://cloud.example"), QStringLiteral("p"), QStringLiteral("a"), {}};
        EXPECT_EQ(test::runTask(startCloud(services, options)), c.ready);
        if (c.app && c.auth && c.documents) {
            ASSERT_EQ(app->started.size(), 1u);
            EXPECT_EQ(app->started[0], options);
        } else {
            EXPECT_TRUE(app->started.empty());
        }
    }
}

TEST(CloudStart, TheEnvironmentMovesTheServiceAddress) {
    // The variable is cleared first, so built shows the address used when it is unset.
    qunsetenv("TALLOWICK_CLOUD_URL");
    const platform::CloudOptions built = cloudOptions();
    EXPECT_FALSE(built.serviceUrl.isEmpty());
    qputenv("TALLOWICK_CLOUD_URL", "wss://other.example:9443");
    const platform::CloudOptions moved = cloudOptions();
    // Cleared again straight after reading, before any assertion, so later tests see the default
    // address.
    qunsetenv("TALLOWICK_CLOUD_URL");
    EXPECT_EQ(moved.serviceUrl, QStringLiteral("wss://other.example:9443"));
    // Only the service address moves; the project id stays the same as in the default options.
    EXPECT_EQ(moved.projectId, built.projectId);
}

} // namespace
} // namespace tallowick
