#pragma once
// Listeners of all sockets of this process. After each committed change the hub
// sends a new result to each listener whose result changed, in commit order: a
// commit of this process from what it wrote, changes of other server processes and
// admin commands from the change log.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "database.h"
#include "document_service.h"
#include "protocol/frames.h"

namespace tallowick::cloud {

class ListenerHub {
  public:
    // send(owner, text) delivers one event to the socket that owns the listener.
    using Send = std::function<void(const void* owner, const std::string& text)>;
    // ended(uids) is told, before the documents' results, of accounts that the log
    // says were deleted or disabled.
    using Ended = std::function<void(const std::set<std::string>& uids)>;
    ListenerHub(Database& db, DocumentService& documents, Send send, Ended ended = {});

    // Registers, calls announce with the new id, then sends the first snapshot.
    int add(const void* owner, std::optional<DocumentPath> document, std::optional<QuerySpec> query,
            const std::function<void(int)>& announce);
    bool remove(const void* owner, int id);
    void removeAll(const void* owner);
    int count(const void* owner) const;
    // Ids of a socket's listeners whose paths satisfy keep; the others are removed
    // and returned (the socket tells its client).
    std::vector<int> retain(const void* owner, const std::function<bool(const DocumentPath&)>& keep);

    // Reads changes since the last poll and delivers new results.
    void poll();
    // Delivers the results of a commit made through this process from what it wrote,
    // without reading the change log again when everything before it has been
    // delivered; otherwise (another process committed in between) it polls.
    void committed(const CommittedWrites& writes);
    std::int64_t seenVersion() const { return seen_; }

  private:
    struct Listener {
        const void* owner;
        int id;
        std::optional<DocumentPath> document;
        std::optional<QuerySpec> query;
        std::string lastPayload;
        std::int64_t lastVersion = -1;
    };
    void deliver(Listener& l, std::optional<DocumentService::Read> read = std::nullopt);
    // The listeners whose results these changed paths may alter.
    std::vector<std::pair<const void*, int>> dirty(const std::unordered_set<std::string>& paths) const;
    // New results for dirty listeners: readDocuments is called once with the listened
    // paths (sorted) and gives the version its documents reflect and those that exist.
    struct DocumentsAt {
        std::int64_t version = 0;
        std::unordered_map<std::string, StoredDocument> found;
    };
    using ReadDocuments = std::function<DocumentsAt(const std::vector<std::string>&)>;
    void deliverAll(const std::vector<std::pair<const void*, int>>& keys, const ReadDocuments& readDocuments);

    Database& db_;
    DocumentService& documents_;
    Send send_;
    Ended ended_;
    std::map<std::pair<const void*, int>, Listener> listeners_;
    int nextId_ = 1;
    std::int64_t seen_ = 0;
};

} // namespace tallowick::cloud
