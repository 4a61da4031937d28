#include "listener_hub.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tallowick::cloud {

namespace {

// Equal exactly for queries that ask the same: paths hold no control characters and
// the field goes with its length, so the parts cannot run together.
std::string queryKey(const QuerySpec& q) {
    std::string key = q.collection.text();
    key += '\n';
    key += q.limit ? std::to_string(*q.limit) : std::string("*");
    if (q.orderBy) {
        key += q.orderBy->descending ? "\n-" : "\n+";
        key += std::to_string(q.orderBy->field.size()) + ":" + q.orderBy->field;
    }
    return key;
}

} // namespace

ListenerHub::ListenerHub(Database& db, DocumentService& documents, Send send, Ended ended)
    : db_(db), documents_(documents), send_(std::move(send)), ended_(std::move(ended)) {
    seen_ = db_.currentVersion();
}

int ListenerHub::add(const void* owner, std::optional<DocumentPath> document, std::optional<QuerySpec> query,
                     const std::function<void(int)>& announce) {
    const int id = nextId_++;
    Listener l{owner, id, std::move(document), std::move(query), {}, -1};
    // Read before registering: a failed read leaves no listener behind.
    auto first = l.document ? documents_.get(*l.document) : documents_.query(*l.query);
    auto [it, inserted] = listeners_.emplace(std::make_pair(owner, id), std::move(l));
    announce(id);
    deliver(it->second, std::move(first));
    return id;
}

bool ListenerHub::remove(const void* owner, int id) {
    return listeners_.erase({owner, id}) > 0;
}

void ListenerHub::removeAll(const void* owner) {
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        it = it->first.first == owner ? listeners_.erase(it) : std::next(it);
    }
}

int ListenerHub::count(const void* owner) const {
    int n = 0;
    for (const auto& [key, l] : listeners_) {
        n += key.first == owner ? 1 : 0;
    }
    return n;
}

std::vector<int> ListenerHub::retain(const void* owner,
                                     const std::function<bool(const DocumentPath&)>& keep) {
    std::vector<int> removed;
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        const Listener& l = it->second;
        if (l.owner == owner && !keep(l.document ? *l.document : l.query->collection)) {
            removed.push_back(l.id);
            it = listeners_.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

void ListenerHub::deliver(Listener& l, std::optional<DocumentService::Read> read) {
    DocumentService::Read body = read         ? std::move(*read)
                                 : l.document ? documents_.get(*l.document)
                                              : documents_.query(*l.query);
    if (body.version <= l.lastVersion || body.members == l.lastPayload) {
        l.lastVersion = std::max(l.lastVersion, body.version);
        return;
    }
    l.lastVersion = body.version;
    const std::string head =
        "\"listener\":" + std::to_string(l.id) + ",\"version\":" + std::to_string(body.version) + ",";
    send_(l.owner, encodeEventMembers(events::snapshot, head + body.members));
    l.lastPayload = std::move(body.members);
}

std::vector<std::pair<const void*, int>>
ListenerHub::dirty(const std::unordered_set<std::string>& paths) const {
    std::unordered_set<std::string> parents;
    for (const auto& path : paths) {
        const auto slash = path.rfind('/');
        parents.insert(slash == std::string::npos ? std::string() : path.substr(0, slash));
    }
    std::vector<std::pair<const void*, int>> keys;
    for (const auto& [key, l] : listeners_) {
        if ((l.document && paths.count(l.document->text())) ||
            (l.query && parents.count(l.query->collection.text()))) {
            keys.push_back(key);
        }
    }
    return keys;
}

void ListenerHub::deliverAll(const std::vector<std::pair<const void*, int>>& keys,
                             const ReadDocuments& readDocuments) {
    std::vector<std::string> documentPaths;
    for (const auto& key : keys) {
        const auto& l = listeners_.at(key);
        if (l.document) {
            documentPaths.push_back(l.document->text());
        }
    }
    std::sort(documentPaths.begin(), documentPaths.end());
    documentPaths.erase(std::unique(documentPaths.begin(), documentPaths.end()), documentPaths.end());
    const auto [documentsVersion, found] = readDocuments(documentPaths);
    // Listeners of one document or of one query share its result: read and
    // encoded once per round.
    std::unordered_map<std::string, DocumentService::Read> documentResults;
    std::unordered_map<std::string, DocumentService::Read> queryResults;
    for (const auto& key : keys) {
        // A send may close a socket and remove its listeners.
        const auto it = listeners_.find(key);
        if (it == listeners_.end()) {
            continue;
        }
        Listener& l = it->second;
        if (l.document) {
            auto [r, fresh] = documentResults.try_emplace(l.document->text());
            if (fresh) {
                const auto d = found.find(l.document->text());
                r->second = DocumentService::getResult(
                    documentsVersion,
                    d == found.end() ? std::nullopt : std::optional<StoredDocument>(d->second));
            }
            deliver(l, r->second);
        } else {
            auto [r, fresh] = queryResults.try_emplace(queryKey(*l.query));
            if (fresh) {
                r->second = documents_.query(*l.query);
            }
            deliver(l, r->second);
        }
    }
}

void ListenerHub::poll() {
    while (true) {
        const auto changes = db_.changesSince(seen_);
        if (changes.empty()) {
            return;
        }
        std::unordered_set<std::string> paths;
        std::set<std::string> endedAccounts;
        std::int64_t newest = seen_;
        for (const auto& c : changes) {
            if (auto uid = endedAccountOf(c.path)) {
                endedAccounts.insert(std::move(*uid));
            } else {
                paths.insert(c.path);
            }
            newest = std::max(newest, c.version);
        }
        // The sessions end first, so that their listeners hear the end and not the
        // emptied results.
        if (!endedAccounts.empty() && ended_) {
            ended_(endedAccounts);
        }
        const auto keys = dirty(paths);
        // One snapshot for all new results, and one read for all listened documents.
        db_.inOneSnapshot([&] {
            deliverAll(keys, [&](const std::vector<std::string>& listened) {
                auto read = db_.readDocuments(listened);
                DocumentsAt at{read.version, {}};
                for (auto& d : read.documents) {
                    std::string path = d.path;
                    at.found.emplace(std::move(path), std::move(d));
                }
                return at;
            });
        });
        // Only once delivered: after a failed read the next poll reads these changes
        // again (listeners already served skip a result they have).
        seen_ = newest;
        if (changes.size() < 5000) {
            return;
        }
    }
}

void ListenerHub::committed(const CommittedWrites& writes) {
    if (writes.last <= seen_) {
        return; // a poll has delivered it already
    }
    if (writes.after != seen_) {
        // Changes of other processes come first; the log has them all in order.
        poll();
        return;
    }
    // Every version up to this commit's is delivered, and the commit holds all the
    // ones after, so what it wrote is the state at its last version.
    std::unordered_set<std::string> paths;
    for (const auto& [path, state] : writes.states) {
        paths.insert(path);
    }
    const auto keys = dirty(paths);
    bool queries = false;
    for (const auto& key : keys) {
        queries = queries || listeners_.at(key).query.has_value();
    }
    const auto run = [&] {
        deliverAll(keys, [&](const std::vector<std::string>& listened) {
            DocumentsAt at{writes.last, {}};
            for (const auto& [path, state] : writes.states) {
                if (state && std::binary_search(listened.begin(), listened.end(), path)) {
                    at.found.emplace(path, *state);
                }
            }
            return at;
        });
    };
    // Queries are read from the database, in one snapshot; a document's new result
    // needs no read at all.
    if (queries) {
        db_.inOneSnapshot(run);
    } else {
        run();
    }
    seen_ = writes.last;
}

} // namespace tallowick::cloud
