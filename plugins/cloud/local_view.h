#pragma once
// What the client shows: the documents last seen from the service with the
// writes not yet confirmed laid over them, in their order. A server timestamp
// still waiting for its commit reads as null.

#include <optional>
#include <string>
#include <vector>

#include "local_cache.h"
#include "protocol/frames.h"

namespace tallowick::plugins::cloudclient {

struct DocumentView {
    bool known = false; // the cache can answer for it
    bool exists = false;
    cloud::Map data;
    bool pendingWrites = false;
    bool operator==(const DocumentView&) const = default;
};

struct QueryView {
    bool known = false;                                        // the service has answered for this collection
    std::vector<std::pair<std::string, cloud::Map>> documents; // path and data, in query order
    bool pendingWrites = false;
};

// Applies one write to a document's state (for Update: only when it exists).
void applyWrite(bool& exists, cloud::Map& data, WriteKind kind, const cloud::Map& written);
// Every server timestamp (at any depth) replaced by null.
cloud::Map withoutServerTimestamps(cloud::Map map);

DocumentView documentView(const LocalCache& cache, const std::string& path);
QueryView queryView(const LocalCache& cache, const cloud::QuerySpec& query);

// The query's order over a set of documents (path, data): the order field's
// values (documents without it left out), ties and unordered by id; then the limit.
void orderAndLimit(std::vector<std::pair<std::string, cloud::Map>>& documents, const cloud::QuerySpec& query);

} // namespace tallowick::plugins::cloudclient
