/*
 * Supplies the in-memory backend that the parameterised data tests run on, and the event-loop wait
 * they use. FakeBackend hands out FakeCloudDocuments clients that all share one FakeCloudService,
 * so a write from one client reaches the others as it would between devices of one account.
 * waitFor runs the Qt event loop until a condition holds or five seconds pass.
 */
#include "cloud_backends.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include "support/fake_cloud.h"

namespace tallowick::test {

namespace {

class FakeBackend : public CloudBackend {
  public:
    std::shared_ptr<platform::CloudDocuments> client() override {
        auto c = std::make_shared<FakeCloudDocuments>(service_);
        // Each client is kept for the backend's lifetime, even after the test drops its own
        // pointer.
        clients_.push_back(c);
        return c;
    }
    QString uid() override { return QStringLiteral("u1"); }
    void settle() override {
        // It makes several passes, so deliveries queued by earlier deliveries also get to run.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    void expectNoListeners(platform::CloudDocuments& client) override {
        EXPECT_EQ(dynamic_cast<FakeCloudDocuments&>(client).activeListeners(), 0);
    }

  private:
    std::shared_ptr<FakeCloudService> service_ = std::make_shared<FakeCloudService>();
    std::vector<std::shared_ptr<FakeCloudDocuments>> clients_;
};

} // namespace

std::vector<CloudBackendFactory> cloudBackends() {
    return {{"InMemory", [] { return std::unique_ptr<CloudBackend>(std::make_unique<FakeBackend>()); }}};
}

bool waitFor(const std::function<bool()>& done) {
    // The deadline only guards against a hang, and a false return tells the caller the condition
    // never held.
    const QDeadlineTimer guard(5000);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        // Each pass processes pending events for at most 10 ms, and then done() is checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace tallowick::test
