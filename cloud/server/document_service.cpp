#include "document_service.h"

#include <algorithm>

#include <sodium.h>

#include "protocol/error_codes.h"
#include "protocol/limits.h"

namespace tallowick::cloud {

Json documentJson(const StoredDocument& d) {
    Json j = Json::object();
    j["path"] = d.path;
    j["data"] = Json::parse(d.data);
    j["create_time"] = d.createTime;
    j["update_time"] = d.updateTime;
    return j;
}

std::string DocumentService::newId() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (std::size_t i = 0; i < limits::generatedIdLength; ++i) {
        id += alphabet[randombytes_uniform(62)];
    }
    return id;
}

Json DocumentService::get(const DocumentPath& path) {
    const auto read = db_.readDocument(path.text());
    Json result = Json::object();
    result["version"] = read.version;
    result["document"] = read.document ? documentJson(*read.document) : Json();
    return result;
}

Json DocumentService::query(const QuerySpec& spec) {
    auto read = db_.readCollection(spec.collection.text());
    struct Row {
        Json document;
        Value key;
    };
    std::vector<Row> rows;
    rows.reserve(read.documents.size());
    for (const auto& d : read.documents) {
        Json doc = documentJson(d);
        Value key;
        if (spec.orderBy) {
            const auto& data = doc["data"];
            const auto it = data.find(spec.orderBy->field);
            if (it == data.end()) {
                continue; // no such field: not in an ordered query
            }
            key = Value::fromJson(*it);
        }
        rows.push_back(Row{std::move(doc), std::move(key)});
    }
    if (spec.orderBy) {
        const bool descending = spec.orderBy->descending;
        // Rows arrive sorted by path, so a stable sort keeps ties in path order.
        std::stable_sort(rows.begin(), rows.end(), [descending](const Row& a, const Row& b) {
            const auto c = compareValues(a.key, b.key);
            return descending ? c == std::strong_ordering::greater : c == std::strong_ordering::less;
        });
    }
    if (spec.limit && rows.size() > static_cast<std::size_t>(*spec.limit)) {
        rows.resize(static_cast<std::size_t>(*spec.limit));
    }
    Json documents = Json::array();
    for (auto& r : rows) {
        documents.push_back(std::move(r.document));
    }
    Json result = Json::object();
    result["version"] = read.version;
    result["documents"] = std::move(documents);
    return result;
}

Json DocumentService::write(WriteKind kind, const DocumentPath& requested, Map data) {
    const DocumentPath path = kind == WriteKind::Add ? requested.child(newId()) : requested;
    const std::int64_t commitTime = clock_.nowMicros();
    resolveServerTimestamps(data, Timestamp{commitTime});
    const auto outcome =
        db_.write(path.text(), commitTime,
                  [&](const std::optional<StoredDocument>& existing) -> std::optional<std::string> {
                      if (kind == WriteKind::Delete) {
                          return std::nullopt;
                      }
                      Map next;
                      if (kind == WriteKind::Merge || kind == WriteKind::Update) {
                          if (!existing && kind == WriteKind::Update) {
                              throw CloudError(codes::notFound,
                                               "no document at \"" + path.text().substr(0, 200) + "\"");
                          }
                          if (existing) {
                              next = mapFromJson(Json::parse(existing->data), false);
                          }
                          for (const auto& f : data.fields()) {
                              next.set(f.name, f.value);
                          }
                      } else {
                          next = std::move(data);
                      }
                      std::string text = mapToJson(next).dump(-1, ' ', false, Json::error_handler_t::replace);
                      if (text.size() > limits::maxDocumentBytes) {
                          throw CloudError(codes::resourceExhausted, "the document is larger than 1 MiB");
                      }
                      return text;
                  });
    Json result = Json::object();
    result["version"] = outcome.version;
    result["commit_time"] = commitTime;
    if (kind == WriteKind::Add) {
        result["path"] = path.text();
    }
    return result;
}

} // namespace tallowick::cloud
