/*
 * Keeps a LISTEN connection to PostgreSQL open and turns its notifications into calls of changed_.
 * connectNow opens the connection, watches its socket with a QSocketNotifier and calls changed_
 * once. readable drains the notifications and hands a lost connection to dropped. dropped tears
 * both down and arms the single-shot retry timer, which calls connectNow again after a delay that
 * doubles up to a bound.
 */
#include "change_feed.h"

#include <QSocketNotifier>

#include "postgres_connection.h"

namespace tallowick::cloud {

// firstRetryMs is held to at least 1 so that doubling grows it, and the bound is held to at least
// the first wait. With 500 and 8000 the waits run 500, 1000, 2000, 4000, 8000, 8000.
ChangeFeed::ChangeFeed(std::string conninfo, std::function<int()> ownPid, std::function<void()> changed,
                       int firstRetryMs, int maxRetryMs, QObject* parent)
    : QObject(parent), conninfo_(std::move(conninfo)), ownPid_(std::move(ownPid)),
      changed_(std::move(changed)), firstRetryMs_(std::max(1, firstRetryMs)),
      maxRetryMs_(std::max(firstRetryMs_, maxRetryMs)), nextRetryMs_(firstRetryMs_) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &ChangeFeed::connectNow);
}

ChangeFeed::~ChangeFeed() = default;

void ChangeFeed::start() {
    connectNow();
}

void ChangeFeed::connectNow() {
    try {
        // connection_ is set only once listen succeeds, so listening() stays false after a failed
        // attempt.
        auto connection = std::make_unique<PostgresConnection>(conninfo_);
        connection->listen();
        connection_ = std::move(connection);
    } catch (const StorageError&) {
        retry_.start(nextRetryMs_);
        nextRetryMs_ = std::min(maxRetryMs_, nextRetryMs_ * 2);
        return;
    }
    // A success restarts the waits from firstRetryMs.
    nextRetryMs_ = firstRetryMs_;
    ++connections_;
    notifier_ = std::make_unique<QSocketNotifier>(connection_->socket(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ChangeFeed::readable);
    // What was committed while no one listened is in the log.
    changed_();
}

void ChangeFeed::readable() {
    // Without an ownPid function, 0 is passed. Notifications taken before the loss is noticed
    // still reach changed_ below.
    const bool any = connection_->takeNotifications(ownPid_ ? ownPid_() : 0);
    if (!connection_->connected()) {
        dropped();
    }
    if (any) {
        changed_();
    }
}

void ChangeFeed::dropped() {
    // Called from the notifier's own signal: it goes once the signal has returned.
    notifier_->setEnabled(false);
    // release hands the notifier to deleteLater, so the unique_ptr no longer owns it when it is
    // deleted.
    notifier_.release()->deleteLater();
    connection_.reset();
    retry_.start(nextRetryMs_);
    nextRetryMs_ = std::min(maxRetryMs_, nextRetryMs_ * 2);
}

} // namespace tallowick::cloud
