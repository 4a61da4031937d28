#pragma once
// The client's offline store for one account: the documents last seen from the
// service (a missing document is kept as known-missing), the collections whose
// contents the service has given, and the writes not yet confirmed, in order.
// Everything is held in memory for reads and written through to one SQLite file
// (WAL, synchronous=FULL, mode 0600), so that it survives restarts and a kill.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

#include "protocol/value.h"

struct sqlite3;

namespace tallowick::plugins::cloudclient {

class CacheError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CachedDocument {
    std::string path;
    bool exists = false;
    cloud::Map data;
    std::int64_t version = 0; // commit version of the state it was seen at
};

enum class WriteKind { Set, Merge, Update, Add, Delete };

struct PendingWrite {
    std::int64_t sequence = 0; // order of the writes; given by appendWrite
    WriteKind kind = WriteKind::Set;
    std::string path; // the document (for Add: the document under its generated id)
    cloud::Map data;  // may hold server timestamps
    bool kept = true; // false: held in memory only, gone with the cache object
};

// What opening a damaged cache file found.
struct CacheDamage {
    QString keptAs;            // the damaged file's new name
    std::size_t recovered = 0; // writes not yet confirmed that were read back from it
    // Those that could not be read back; none when the file does not say how many it held.
    std::optional<std::size_t> lost;
};

class LocalCache {
  public:
    // Opens or creates the file. A file that SQLite cannot open, whose integrity
    // check fails or that is not of this form is moved aside and a new one is
    // made in its place; the writes not yet confirmed that its pages still give
    // are read back into the new one (`damage` says what was found). Throws
    // CacheError when neither works (the folder cannot be written).
    static std::unique_ptr<LocalCache> open(const QString& path, QString* keptAside = nullptr,
                                            std::optional<CacheDamage>* damage = nullptr);
    // A cache that lives in memory only (nobody signed in).
    static std::unique_ptr<LocalCache> inMemory();
    ~LocalCache();

    LocalCache(const LocalCache&) = delete;
    LocalCache& operator=(const LocalCache&) = delete;

    const CachedDocument* document(const std::string& path) const;
    // The known documents (existing or not) directly in a collection.
    std::vector<const CachedDocument*> collection(const std::string& collectionPath) const;
    // True once the service has answered a query or listener on the collection.
    bool collectionSeen(const std::string& collectionPath) const;
    // True when such an answer held the whole collection (no limit).
    bool collectionComplete(const std::string& collectionPath) const;

    // Stores what the service gave. A document is replaced only by a state of the
    // same or a later version. `seenCollection` marks a collection as answered.
    void store(const std::vector<CachedDocument>& documents, const std::string& seenCollection = {},
               bool complete = false, std::int64_t version = 0);
    // Forgets documents whose state is no longer known.
    void forget(const std::vector<std::string>& paths);

    const std::vector<PendingWrite>& pendingWrites() const { return pending_; }
    // Appends the write (to the file too when it is `kept`) and gives its sequence number.
    std::int64_t appendWrite(PendingWrite write);
    // Removes the write and stores the documents it gave, in one transaction.
    void confirmWrite(std::int64_t sequence, const std::vector<CachedDocument>& documents);
    // Removes the write (refused by the service).
    void dropWrite(std::int64_t sequence);

    // SQLite's full integrity check: "ok" or the problems found.
    std::string integrityCheck() const;
    const QString& filePath() const { return path_; }

  private:
    LocalCache(sqlite3* db, QString path);
    void createSchema();
    void load();
    void exec(const char* sql) const;
    // Writes the row unless a later state is stored; true when written.
    bool upsert(const CachedDocument& document);
    // Inside a transaction: one pending row and the count kept beside them.
    void insertWrite(const PendingWrite& write);
    void deleteWrite(std::int64_t sequence);
    // Writes read back from a damaged file, appended in their order.
    void restoreWrites(std::vector<PendingWrite> writes);

    sqlite3* db_ = nullptr;
    QString path_;
    std::map<std::string, CachedDocument> documents_;
    struct Seen {
        bool complete = false;
        std::int64_t version = 0;
    };
    std::map<std::string, Seen> collections_;
    std::vector<PendingWrite> pending_;
    std::int64_t lastSequence_ = 0; // of every write so far, kept or not
};

// The collection path of a document path ("users/u/expenses/e1" → "users/u/expenses").
std::string collectionOf(const std::string& documentPath);

} // namespace tallowick::plugins::cloudclient
