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

Json DocumentService::getResult(std::int64_t version, const std::optional<StoredDocument>& document) {
    Json result = Json::object();
    result["version"] = version;
    result["document"] = document ? documentJson(*document) : Json();
    return result;
}

Json DocumentService::get(const DocumentPath& path) {
    const auto read = db_.readDocument(path.text());
    return getResult(read.version, read.document);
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

Json DocumentService::write(WriteKind kind, const DocumentPath& path, Map data) {
    std::vector<WriteRequest> one;
    one.push_back(WriteRequest{kind, path, std::move(data)});
    auto answers = writeAll(std::move(one));
    if (answers[0].error) {
        std::rethrow_exception(answers[0].error);
    }
    return std::move(answers[0].result);
}

std::vector<DocumentService::WriteAnswer> DocumentService::writeAll(std::vector<WriteRequest> requests) {
    const std::int64_t commitTime = clock_.nowMicros();
    std::vector<Database::Step> steps;
    steps.reserve(requests.size());
    for (auto& r : requests) {
        if (r.kind == WriteKind::Add) {
            r.path = r.path.child(newId());
        }
        resolveServerTimestamps(r.data, Timestamp{commitTime});
        steps.push_back(Database::Step{
            r.path.text(), [&r](const std::optional<StoredDocument>& existing) -> std::optional<std::string> {
                if (r.kind == WriteKind::Delete) {
                    return std::nullopt;
                }
                Map next;
                if (r.kind == WriteKind::Merge || r.kind == WriteKind::Update) {
                    if (!existing && r.kind == WriteKind::Update) {
                        throw CloudError(codes::notFound,
                                         "no document at \"" + r.path.text().substr(0, 200) + "\"");
                    }
                    if (existing) {
                        next = mapFromJson(Json::parse(existing->data), false);
                    }
                    for (const auto& f : r.data.fields()) {
                        next.set(f.name, f.value);
                    }
                } else {
                    next = std::move(r.data);
                }
                std::string text = mapToJson(next).dump(-1, ' ', false, Json::error_handler_t::replace);
                if (text.size() > limits::maxDocumentBytes) {
                    throw CloudError(codes::resourceExhausted, "the document is larger than 1 MiB");
                }
                return text;
            }});
    }
    const auto outcomes = db_.writeAll(steps, commitTime);
    std::vector<WriteAnswer> answers(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (outcomes[i].refused) {
            answers[i].error = outcomes[i].refused;
            continue;
        }
        Json result = Json::object();
        result["version"] = outcomes[i].written.version;
        result["commit_time"] = commitTime;
        if (requests[i].kind == WriteKind::Add) {
            result["path"] = requests[i].path.text();
        }
        answers[i].result = std::move(result);
    }
    return answers;
}

} // namespace tallowick::cloud
