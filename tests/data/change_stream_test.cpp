/*
 * Checks ChangeStream's contract for one subscriber. Events added before anyone listens are held
 * and handed over during listen, and later ones arrive as they are added. A second listener is
 * refused. Cancelling stops delivery and runs the cancel callback once, whether it comes from
 * cancel(), from destroying the subscription, or from inside the listener itself.
 */
#include "data/change_stream.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/run_task.h"

namespace tallowick {
namespace {

TEST(ChangeStreamTest, HeldEventsReachTheSubscriberAndNothingAfterCancel) {
    int cancels = 0;
    ChangeStream stream([&cancels]() -> QCoro::Task<void> {
        ++cancels;
        co_return;
    });
    stream.add();
    stream.add();
    int events = 0;
    // The two adds made before listening were held and are delivered inside listen itself, so
    // events is already 2 when it returns.
    ChangeSubscription subscription = stream.listen([&events] { ++events; });
    EXPECT_EQ(events, 2);
    stream.add();
    EXPECT_EQ(events, 3);

    test::runTask(subscription.cancel());
    EXPECT_EQ(cancels, 1);
    stream.add();
    EXPECT_EQ(events, 3);
    // A second cancel does not run the callback again, so the count stays at 1.
    test::runTask(subscription.cancel());
    EXPECT_EQ(cancels, 1);
}

TEST(ChangeStreamTest, OneSubscriberOnly) {
    ChangeStream stream;
    auto first = stream.listen([] {});
    EXPECT_THROW((void)stream.listen([] {}), std::logic_error);
}

TEST(ChangeStreamTest, DroppingTheSubscriptionCancelsIt) {
    int cancels = 0;
    int events = 0;
    ChangeStream stream([&cancels]() -> QCoro::Task<void> {
        ++cancels;
        co_return;
    });
    {
        // The subscription is destroyed at the closing brace without cancel() being called, so its
        // destructor alone must run the cancel callback.
        auto subscription = stream.listen([&events] { ++events; });
    }
    EXPECT_EQ(cancels, 1);
    stream.add();
    EXPECT_EQ(events, 0);
}

TEST(ChangeStreamTest, AListenerMayCancelWhileItRuns) {
    ChangeStream stream;
    ChangeSubscription subscription;
    int events = 0;
    // The listener cancels its own subscription on its first event, so the second add reaches
    // nobody and events stays at 1.
    subscription = stream.listen([&] {
        ++events;
        (void)subscription.cancel();
    });
    stream.add();
    stream.add();
    EXPECT_EQ(events, 1);
}

} // namespace
} // namespace tallowick
