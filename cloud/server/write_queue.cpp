#include "write_queue.h"

#include "sql_connection.h"

namespace tallowick::cloud {

WriteQueue::WriteQueue(DocumentService& documents, std::function<void()> committed, QObject* parent)
    : QObject(parent), documents_(documents), committed_(std::move(committed)) {}

void WriteQueue::enqueue(DocumentService::WriteRequest request, std::size_t bytes, Done done) {
    const auto now = std::chrono::steady_clock::now();
    if (requests_.empty()) {
        firstQueuedAt_ = now;
    }
    requests_.push_back(std::move(request));
    done_.push_back(std::move(done));
    bytes_ += bytes;
    // Under a steady stream of frames the loop may read for a long while before the
    // posted flush runs; the oldest write waits at most maxDelay.
    if (requests_.size() >= maxWrites || bytes_ >= maxBytes || now - firstQueuedAt_ >= maxDelay) {
        flush();
        return;
    }
    if (!scheduled_) {
        // Posted, so every frame already read in this turn joins the same commit.
        scheduled_ = true;
        QMetaObject::invokeMethod(this, &WriteQueue::flush, Qt::QueuedConnection);
    }
}

void WriteQueue::flush() {
    scheduled_ = false;
    if (requests_.empty()) {
        return;
    }
    auto requests = std::move(requests_);
    auto done = std::move(done_);
    requests_.clear();
    done_.clear();
    bytes_ = 0;
    const std::size_t count = requests.size();
    std::vector<DocumentService::WriteAnswer> answers;
    bool wrote = false;
    try {
        answers = documents_.writeAll(std::move(requests));
        wrote = true;
    } catch (...) {
        // Nothing of the batch was kept; each write is refused with the same cause.
        answers.assign(count, DocumentService::WriteAnswer{Json(), std::current_exception()});
    }
    for (std::size_t i = 0; i < count; ++i) {
        done[i](answers[i]);
    }
    if (wrote) {
        committed_();
    }
}

} // namespace tallowick::cloud
