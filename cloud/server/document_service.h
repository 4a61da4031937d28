#pragma once
// The document operations on the database: reads, queries and the five kinds of write.

#include <exception>
#include <vector>

#include "clock.h"
#include "database.h"
#include "protocol/frames.h"

namespace tallowick::cloud {

enum class WriteKind { Set, Merge, Update, Add, Delete };

class DocumentService {
  public:
    DocumentService(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

    // A read's answer, encoded from the stored text without taking documents apart.
    struct Read {
        std::int64_t version = 0;
        // The answer's members beside "version": `"document":{...}` (null when
        // missing) or `"documents":[...]`.
        std::string members;
        // `"version":V,` + members
        std::string resultMembers() const;
    };
    Read get(const DocumentPath& path);
    static Read getResult(std::int64_t version, const std::optional<StoredDocument>& document);
    // Ordered by one field and limited as the query asks.
    Read query(const QuerySpec& spec);
    // {"version", "commit_time"} (+ "path" for Add). Throws CloudError.
    Json write(WriteKind kind, const DocumentPath& path, Map data);

    struct WriteRequest {
        WriteKind kind;
        DocumentPath path; // the collection for Add
        Map data;
    };
    // The answer of one write of a batch: its result, or why it was refused.
    struct WriteAnswer {
        Json result;
        std::exception_ptr error;
    };
    // Commits the writes in one transaction (one commit time, a version each, in
    // order); each answer is that of write() for its request. Throws StorageError
    // when nothing of them was written. committed: as Database::writeAll.
    std::vector<WriteAnswer> writeAll(std::vector<WriteRequest> requests,
                                      CommittedWrites* committed = nullptr);

    // A new document id: 20 letters and digits from a cryptographic source.
    static std::string newId();

  private:
    Database& db_;
    const Clock& clock_;
};

// One stored row as the wire's document object.
Json documentJson(const StoredDocument& d);
// The same, encoded: the stored fields are copied as they are.
void appendDocumentText(std::string& out, const StoredDocument& d);

} // namespace tallowick::cloud
