#include "write_queue.h"

#include "sql_connection.h"

namespace tallowick::cloud {

WriteQueue::WriteQueue(std::unique_ptr<Database> db, const Clock& clock, Committed committed, QObject* parent)
    : QObject(parent), db_(std::move(db)), documents_(*db_, clock), committed_(std::move(committed)) {
    thread_ = std::thread([this] { run(); });
}

WriteQueue::~WriteQueue() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WriteQueue::enqueue(DocumentService::WriteRequest request, std::size_t bytes, Done done) {
    done_.push_back(std::move(done));
    std::lock_guard lock(mutex_);
    pending_.push_back(Pending{std::move(request), bytes});
    // While a commit runs, the thread takes this one next on its own.
    if (!committing_ && !startPosted_) {
        startPosted_ = true;
        // Posted, so every frame already read in this turn is queued first.
        QMetaObject::invokeMethod(this, &WriteQueue::startCommit, Qt::QueuedConnection);
    }
}

void WriteQueue::startCommit() {
    std::unique_lock lock(mutex_);
    startPosted_ = false;
    if (committing_ || pending_.empty()) {
        return;
    }
    if (pending_.size() > 1) {
        go_ = true;
        lock.unlock();
        wake_.notify_one();
        return;
    }
    // Only the event loop queues writes, so nothing arrives while it commits this one.
    commitNext(lock);
    lock.unlock();
    finished_.notify_all();
    deliver();
}

void WriteQueue::flush() {
    {
        std::unique_lock lock(mutex_);
        if (!pending_.empty() && !committing_) {
            go_ = true;
            wake_.notify_one();
        }
        finished_.wait(lock, [this] { return pending_.empty() && !committing_; });
    }
    deliver();
}

std::vector<DocumentService::WriteRequest> WriteQueue::takeBatch() {
    std::vector<DocumentService::WriteRequest> batch;
    std::size_t bytes = 0;
    while (!pending_.empty() && batch.size() < maxWrites && (batch.empty() || bytes < maxBytes)) {
        bytes += pending_.front().bytes;
        batch.push_back(std::move(pending_.front().request));
        pending_.pop_front();
    }
    return batch;
}

WriteQueue::Finished WriteQueue::commit(std::vector<DocumentService::WriteRequest> batch) {
    const std::size_t count = batch.size();
    Finished done;
    try {
        done.answers = documents_.writeAll(std::move(batch), &done.committed);
        // Refusals alone (or deleting what is missing) leave no version behind.
        done.wrote = done.committed.last > done.committed.after;
    } catch (...) {
        // Nothing of the batch was kept; each write is refused with the same cause.
        done.answers.assign(count, DocumentService::WriteAnswer{Json(), std::current_exception()});
    }
    return done;
}

void WriteQueue::commitNext(std::unique_lock<std::mutex>& lock) {
    auto batch = takeBatch();
    committing_ = true;
    lock.unlock();
    Finished done = commit(std::move(batch));
    lock.lock();
    results_.push_back(std::move(done));
    committing_ = false;
}

void WriteQueue::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || (go_ && !committing_ && !pending_.empty()); });
        if (pending_.empty()) {
            return; // stopping, and everything is committed
        }
        // Everything that arrived during the last commit, within the bounds.
        commitNext(lock);
        // What arrived meanwhile goes in the next commit at once.
        go_ = !pending_.empty();
        const bool post = !deliveryPosted_;
        deliveryPosted_ = true;
        finished_.notify_all();
        if (post) {
            QMetaObject::invokeMethod(this, &WriteQueue::deliver, Qt::QueuedConnection);
        }
    }
}

void WriteQueue::deliver() {
    // An answer may lead to a flush; the commits it waits for are answered here, in
    // order, once that answer returns.
    if (delivering_) {
        return;
    }
    delivering_ = true;
    while (true) {
        Finished next;
        {
            std::lock_guard lock(mutex_);
            if (results_.empty()) {
                deliveryPosted_ = false;
                break;
            }
            next = std::move(results_.front());
            results_.pop_front();
        }
        for (const auto& answer : next.answers) {
            // Taken off first: an answer may queue further writes.
            Done done = std::move(done_.front());
            done_.pop_front();
            done(answer);
        }
        if (next.wrote) {
            committed_(next.committed);
        }
    }
    delivering_ = false;
}

} // namespace tallowick::cloud
