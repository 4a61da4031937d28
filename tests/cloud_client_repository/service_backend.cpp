// The cloud backend of the repository cases: the real client, each "device" on
// a home of its own, against a tallowick-cloud started for the test.

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "client_harness.h"
#include "cloud_backends.h"
#include "test_environment.h"

namespace tallowick::test {

namespace {

class ServiceBackend : public CloudBackend {
  public:
    ServiceBackend() { service_.start(); }

    std::shared_ptr<platform::CloudDocuments> client() override {
        homes_.push_back(std::make_unique<QTemporaryDir>());
        std::shared_ptr<plugins::cloudclient::CloudClient> c =
            makeClient(homes_.back()->path(), service_.url());
        EXPECT_TRUE(waitFor([&] { return c->isReady(); }, std::chrono::seconds(10)));
        const QString email = QStringLiteral("repository@example.com");
        const QString password = QStringLiteral("secret-1");
        const platform::AuthUser user = clients_.empty() ? run(c->createAccount(email, password))
                                                         : run(c->signInWithPassword(email, password));
        uid_ = user.uid;
        clients_.push_back(c);
        return c;
    }
    QString uid() override { return uid_; }
    void settle() override {
        waitFor(
            [&] {
                for (const auto& c : clients_) {
                    if (!c->cache()->pendingWrites().empty()) {
                        return false;
                    }
                }
                return true;
            },
            std::chrono::seconds(10));
        // Snapshots of what was confirmed are on their way from the service.
        spin(std::chrono::milliseconds(150));
    }
    void expectNoListeners(platform::CloudDocuments& client) override {
        EXPECT_EQ(dynamic_cast<plugins::cloudclient::CloudClient&>(client).listenerCount(), 0u);
    }

  private:
    ServiceProcess service_;
    std::vector<std::unique_ptr<QTemporaryDir>> homes_;
    std::vector<std::shared_ptr<plugins::cloudclient::CloudClient>> clients_;
    QString uid_;
};

} // namespace

std::vector<CloudBackendFactory> cloudBackends() {
    return {{"Service", []() -> std::unique_ptr<CloudBackend> {
                 if (!QFileInfo::exists(QString::fromUtf8(TALLOWICK_CLOUD_PROGRAM))) {
                     return nullptr;
                 }
                 return std::make_unique<ServiceBackend>();
             }}};
}

bool waitFor(const std::function<bool()>& done) {
    return waitFor(done, std::chrono::seconds(10));
}

} // namespace tallowick::test

int main(int argc, char** argv) {
    tallowick::test::useTestEnvironment(tallowick::test::SessionBus::None);
    // On a real service the first snapshot of a listener may already hold a write
    // made right after listening (the case writes without waiting for the
    // listeners to start), so that case is timing-bound here; it runs on the
    // in-memory cloud in data_tests.
    ::testing::GTEST_FLAG(filter) = "-*FirstSnapshotsGiveNoEventLaterChangesDo/Service*";
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
