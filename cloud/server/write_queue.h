#pragma once
// Group commit: the writes read in one turn of the event loop (or within maxDelay of
// the first of them) are committed in one transaction, so they share one flush to
// disk; each is answered only after that commit, so an answered write is durable.

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include <QObject>

#include "document_service.h"

namespace tallowick::cloud {

class WriteQueue : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const DocumentService::WriteAnswer&)>;
    // committed runs after each commit that wrote something (the listeners' turn).
    WriteQueue(DocumentService& documents, std::function<void()> committed, QObject* parent = nullptr);

    // Queues one write; bytes is the size of its frame, which bounds what one
    // transaction holds.
    void enqueue(DocumentService::WriteRequest request, std::size_t bytes, Done done);
    // Commits and answers what is queued now: for a request that must come after
    // the writes already received.
    void flush();
    bool empty() const { return requests_.empty(); }

    static constexpr std::size_t maxWrites = 500;
    static constexpr std::size_t maxBytes = 16u << 20;
    static constexpr std::chrono::microseconds maxDelay{2000};

  private:
    DocumentService& documents_;
    std::function<void()> committed_;
    std::vector<DocumentService::WriteRequest> requests_;
    std::vector<Done> done_;
    std::size_t bytes_ = 0;
    std::chrono::steady_clock::time_point firstQueuedAt_;
    bool scheduled_ = false;
};

} // namespace tallowick::cloud
