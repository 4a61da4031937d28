#pragma once
// Group commit on a thread of its own: the writes that arrive while one transaction
// is being made durable are committed together in the next one, so they share one
// flush to disk, and the event loop goes on reading requests and delivering results
// meanwhile. A lone write while nothing is being committed is committed on the event
// loop itself: handing it to the thread and back would cost two wake-ups and gain
// nothing. Each write is answered, on the event loop, only after its transaction has
// committed, so an answered write is durable.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>

#include "document_service.h"

namespace tallowick::cloud {

class WriteQueue : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const DocumentService::WriteAnswer&)>;
    // db is the commit thread's own connection; committed runs on the event loop
    // after the answers of each commit that wrote something (the listeners' turn),
    // with what that commit holds, in commit order.
    using Committed = std::function<void(const CommittedWrites&)>;
    WriteQueue(std::unique_ptr<Database> db, const Clock& clock, Committed committed,
               QObject* parent = nullptr);
    // Commits and answers what is queued, then ends the thread.
    ~WriteQueue() override;

    // Queues one write; bytes is the size of its frame, which bounds what one
    // transaction holds. done runs on the event loop, in the order of enqueue.
    void enqueue(DocumentService::WriteRequest request, std::size_t bytes, Done done);
    // Waits until everything queued so far is committed, and answers it.
    void flush();
    // The commit thread's connection (its identity only: the thread uses it).
    const SqlConnection& connection() const { return db_->connection(); }
    // Writes queued and not yet answered.
    std::size_t waiting() const { return done_.size(); }

    static constexpr std::size_t maxWrites = 500;
    static constexpr std::size_t maxBytes = 16u << 20;

  private:
    struct Pending {
        DocumentService::WriteRequest request;
        std::size_t bytes;
    };
    struct Finished {
        std::vector<DocumentService::WriteAnswer> answers;
        bool wrote = false;
        CommittedWrites committed;
    };
    void run();
    // On the event loop, once the frames read in this turn are queued: commits a lone
    // write here, or hands what is queued to the thread.
    void startCommit();
    std::vector<DocumentService::WriteRequest> takeBatch();
    Finished commit(std::vector<DocumentService::WriteRequest> batch);
    // With the lock held: commits the next batch with the lock released meanwhile,
    // and queues its result for delivery.
    void commitNext(std::unique_lock<std::mutex>& lock);
    // On the event loop: answers the commits that have finished, in order.
    void deliver();

    std::unique_ptr<Database> db_;
    DocumentService documents_;
    Committed committed_;
    std::deque<Done> done_; // the event loop's alone, as is delivering_
    bool delivering_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;     // something to commit, or the end
    std::condition_variable finished_; // a commit has finished
    std::deque<Pending> pending_;
    std::deque<Finished> results_;
    bool committing_ = false; // the connection is in use (by the thread or the loop)
    bool go_ = false;         // the thread may take what is queued
    bool startPosted_ = false;
    bool deliveryPosted_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace tallowick::cloud
