/*
 * Turns stored document rows into the wire's JSON and client writes into database mutations. get
 * and query each make one database read and build the answer by copying the stored field text,
 * without re-encoding it; query also sorts by the ordering field and applies the limit. writeAll
 * takes one commit time, gives each Add a new id, resolves server timestamps and builds one
 * database step per request, whose mutation runs inside the database's transaction. write sends a
 * single request through writeAll and rethrows its refusal.
 */
#include "document_service.h"

#include <algorithm>

#include <sodium.h>

#include "access_rules.h"
#include "protocol/error_codes.h"
#include "protocol/limits.h"

namespace tallowick::cloud {

// Unlike appendDocumentText, this parses the stored text into a tree, so the caller can change it
// before encoding.
Json documentJson(const StoredDocument& d) {
    Json j = Json::object();
    j["path"] = d.path;
    j["data"] = Json::parse(d.data);
    j["create_time"] = d.createTime;
    j["update_time"] = d.updateTime;
    return j;
}

void appendDocumentText(std::string& out, const StoredDocument& d) {
    // The stored fields are the text this service encoded when it wrote them.
    out += "{\"path\":";
    // The replace handler encodes invalid UTF-8 in a path as a replacement character instead of
    // throwing.
    out += Json(d.path).dump(-1, ' ', false, Json::error_handler_t::replace);
    out += ",\"data\":";
    out += d.data;
    out += ",\"create_time\":";
    out += std::to_string(d.createTime);
    out += ",\"update_time\":";
    out += std::to_string(d.updateTime);
    out += '}';
}

std::string DocumentService::newId() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (std::size_t i = 0; i < limits::generatedIdLength; ++i) {
        // An unbiased index below 62, the number of letters and digits; the string's terminating
        // null is never picked.
        id += alphabet[randombytes_uniform(62)];
    }
    return id;
}

std::string DocumentService::Read::resultMembers() const {
    return "\"version\":" + std::to_string(version) + "," + members;
}

DocumentService::Read DocumentService::getResult(std::int64_t version,
                                                 const std::optional<StoredDocument>& document) {
    Read r;
    r.version = version;
    r.members = "\"document\":";
    if (document) {
        // For example `"document":{"path":"a/b","data":{...},"create_time":5,"update_time":9}`.
        appendDocumentText(r.members, *document);
    } else {
        r.members += "null";
    }
    return r;
}

DocumentService::Read DocumentService::get(const DocumentPath& path) {
    const auto read = db_.readDocument(path.text());
    return getResult(read.version, read.document);
}

namespace {

// The ordering field of a stored document, or none when it lacks it.
std::optional<Value> orderKey(const std::string& data, const std::string& field) {
    const Json parsed = Json::parse(data);
    const auto it = parsed.find(field);
    if (it == parsed.end()) {
        return std::nullopt;
    }
    return Value::fromJson(*it);
}

} // namespace

DocumentService::Read DocumentService::query(const QuerySpec& spec) {
    const auto read = db_.readCollection(spec.collection.text());
    struct Row {
        const StoredDocument* document;
        Value key;
    };
    std::vector<Row> rows;
    rows.reserve(read.documents.size());
    for (const auto& d : read.documents) {
        // Without an ordering every document is kept, in the path order of the read.
        if (!spec.orderBy) {
            rows.push_back(Row{&d, Value()});
            continue;
        }
        auto key = orderKey(d.data, spec.orderBy->field);
        if (!key) {
            continue; // no such field: not in an ordered query
        }
        rows.push_back(Row{&d, std::move(*key)});
    }
    if (spec.orderBy) {
        const bool descending = spec.orderBy->descending;
        // Rows arrive sorted by path, so a stable sort keeps ties in path order.
        std::stable_sort(rows.begin(), rows.end(), [descending](const Row& a, const Row& b) {
            // Equal keys give false both ways, so ties stay in path order; descending only swaps
            // which side counts as first.
            const auto c = compareValues(a.key, b.key);
            return descending ? c == std::strong_ordering::greater : c == std::strong_ordering::less;
        });
    }
    // The limit applies after sorting: with limit 2, five rows keep the two smallest keys, or the
    // two largest when descending.
    if (spec.limit && rows.size() > static_cast<std::size_t>(*spec.limit)) {
        rows.resize(static_cast<std::size_t>(*spec.limit));
    }
    Read r;
    r.version = read.version;
    // Roughly 16 bytes for the member name and brackets plus 80 per row for the keys, commas and
    // both timestamps; only an estimate to avoid regrowing.
    std::size_t size = 16;
    for (const auto& row : rows) {
        size += row.document->path.size() + row.document->data.size() + 80;
    }
    r.members.reserve(size);
    r.members = "\"documents\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            r.members += ',';
        }
        appendDocumentText(r.members, *rows[i].document);
    }
    r.members += ']';
    return r;
}

Json DocumentService::write(WriteKind kind, const DocumentPath& path, Map data) {
    std::vector<WriteRequest> one;
    one.push_back(WriteRequest{kind, path, std::move(data)});
    auto answers = writeAll(std::move(one));
    // The single request's refusal is rethrown as the mutation threw it, for example CloudError
    // notFound.
    if (answers[0].error) {
        std::rethrow_exception(answers[0].error);
    }
    return std::move(answers[0].result);
}

std::vector<DocumentService::WriteAnswer> DocumentService::writeAll(std::vector<WriteRequest> requests,
                                                                    CommittedWrites* committed) {
    // The same time stamps every request in the batch and resolves server timestamps, so those
    // fields equal the answer's commit_time.
    const std::int64_t commitTime = clock_.nowMicros();
    std::vector<Database::Step> steps;
    steps.reserve(requests.size());
    for (auto& r : requests) {
        if (r.kind == WriteKind::Add) {
            // r.path now names the new document; the answer's "path" reads it back.
            r.path = r.path.child(newId());
        }
        resolveServerTimestamps(r.data, Timestamp{commitTime});
        steps.push_back(Database::Step{
            r.path.text(),
            [&r](const std::optional<StoredDocument>& existing) -> std::optional<std::string> {
                // Returns none even when nothing exists; the database then reports the write as
                // unchanged at the current version.
                if (r.kind == WriteKind::Delete) {
                    return std::nullopt;
                }
                Map next;
                // Merge and Update lay the given top-level fields over the existing ones; Merge
                // starts from empty when none exist. Set and Add replace every field.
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
                // Checked on the exact text to be stored; throwing refuses this step only.
                if (text.size() > limits::maxDocumentBytes) {
                    throw CloudError(codes::resourceExhausted, "the document is larger than 1 MiB");
                }
                return text;
            },
            ownerOf(r.path)});
    }
    const auto outcomes = db_.writeAll(steps, commitTime, committed);
    std::vector<WriteAnswer> answers(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // A StorageError from db_.writeAll already propagated; here each step was either refused
        // with its own exception or written.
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
