/*
 * Builds what the client shows for one document or one query by starting from the cache's
 * last-seen state and replaying each pending write for that path or collection, in the cache's
 * order, through applyWrite. Any server timestamp left in the result then reads as null, and a
 * document that ends up missing shows empty data. Query results are finally sorted and cut to the
 * limit by orderAndLimit.
 */
#include "local_view.h"

#include <algorithm>
#include <map>

namespace tallowick::plugins::cloudclient {

namespace {

// Recurses into maps and arrays so timestamps at any depth become null; every other value comes
// back unchanged.
cloud::Value withoutServerTimestamps(cloud::Value value) {
    switch (value.type()) {
    case cloud::Value::Type::ServerTimestamp:
        return cloud::Value(nullptr);
    case cloud::Value::Type::Map:
        return cloud::Value(withoutServerTimestamps(value.asMap()));
    case cloud::Value::Type::Array: {
        cloud::Array items;
        for (const cloud::Value& item : value.asArray()) {
            items.push_back(withoutServerTimestamps(item));
        }
        return cloud::Value(std::move(items));
    }
    default:
        return value;
    }
}

// The last path segment, "users/u/expenses/e1" → "e1"; a path with no slash is its own id.
std::string idOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

cloud::Map withoutServerTimestamps(cloud::Map map) {
    // A map without any server timestamp is returned as it is, skipping the rebuild.
    if (!cloud::hasServerTimestamp(map)) {
        return map;
    }
    cloud::Map result;
    for (const cloud::Field& field : map.fields()) {
        result.set(field.name, withoutServerTimestamps(field.value));
    }
    return result;
}

void applyWrite(bool& exists, cloud::Map& data, WriteKind kind, const cloud::Map& written) {
    switch (kind) {
    case WriteKind::Set:
    case WriteKind::Add:
        exists = true;
        data = written;
        return;
    // Merge on a missing document acts as Set; on an existing one it falls through and overwrites
    // only the written fields, as Update does.
    case WriteKind::Merge:
        if (!exists) {
            exists = true;
            data = written;
            return;
        }
        [[fallthrough]];
    case WriteKind::Update:
        // Update on a missing document changes nothing, so it stays missing.
        if (exists) {
            for (const cloud::Field& field : written.fields()) {
                data.set(field.name, field.value);
            }
        }
        return;
    case WriteKind::Delete:
        exists = false;
        data = cloud::Map();
        return;
    }
}

DocumentView documentView(const LocalCache& cache, const std::string& path) {
    DocumentView view;
    if (const CachedDocument* seen = cache.document(path)) {
        view.known = true;
        view.exists = seen->exists;
        view.data = seen->data;
    } else {
        // With no cached state the document is still known when its collection was seen complete,
        // since its absence then means it does not exist.
        view.known = cache.collectionComplete(collectionOf(path));
    }
    for (const PendingWrite& write : cache.pendingWrites()) {
        if (write.path != path) {
            continue;
        }
        view.pendingWrites = true;
        // Every kind but Update settles the document's state whatever the service held; an Update
        // alone leaves an unknown document unknown.
        if (write.kind != WriteKind::Update) {
            view.known = true;
        }
        applyWrite(view.exists, view.data, write.kind, write.data);
    }
    view.data = withoutServerTimestamps(std::move(view.data));
    if (!view.exists) {
        view.data = cloud::Map();
    }
    return view;
}

void orderAndLimit(std::vector<std::pair<std::string, cloud::Map>>& documents,
                   const cloud::QuerySpec& query) {
    if (!query.orderBy) {
        std::sort(documents.begin(), documents.end(),
                  [](const auto& a, const auto& b) { return idOf(a.first) < idOf(b.first); });
    } else {
        const std::string& field = query.orderBy->field;
        // Documents without the order field are dropped first, so the comparator below can
        // dereference find without a null check.
        std::erase_if(documents, [&](const auto& d) { return d.second.find(field) == nullptr; });
        const bool descending = query.orderBy->descending;
        // Example: descending on a field with values 5 and 3 puts 5 first; equal values fall back
        // to ascending id.
        std::stable_sort(documents.begin(), documents.end(), [&](const auto& a, const auto& b) {
            const auto order = cloud::compareValues(*a.second.find(field), *b.second.find(field));
            if (order != std::strong_ordering::equal) {
                return descending ? order == std::strong_ordering::greater
                                  : order == std::strong_ordering::less;
            }
            return idOf(a.first) < idOf(b.first);
        });
    }
    // The limit is applied after ordering, so it keeps the first documents in query order.
    if (query.limit && documents.size() > static_cast<std::size_t>(*query.limit)) {
        documents.resize(static_cast<std::size_t>(*query.limit));
    }
}

QueryView queryView(const LocalCache& cache, const cloud::QuerySpec& query) {
    QueryView view;
    const std::string& collection = query.collection.text();
    view.known = cache.collectionSeen(collection);
    // Keyed by path so each document appears once and its pending writes land on its cached state.
    std::map<std::string, std::pair<bool, cloud::Map>> state;
    for (const CachedDocument* seen : cache.collection(collection)) {
        state.emplace(seen->path, std::make_pair(seen->exists, seen->data));
    }
    for (const PendingWrite& write : cache.pendingWrites()) {
        if (collectionOf(write.path) != collection) {
            continue;
        }
        view.pendingWrites = true;
        // operator[] makes an entry (missing, empty data) for a document the cache never saw, so a
        // Set or Add makes it appear while an Update leaves it out.
        auto& [exists, data] = state[write.path];
        applyWrite(exists, data, write.kind, write.data);
    }
    view.documents.reserve(state.size());
    for (auto& [path, entry] : state) {
        if (entry.first) {
            view.documents.emplace_back(path, withoutServerTimestamps(std::move(entry.second)));
        }
    }
    orderAndLimit(view.documents, query);
    return view;
}

} // namespace tallowick::plugins::cloudclient
