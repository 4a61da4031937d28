#pragma once
// Argon2id (libsodium crypto_pwhash_str) on a small worker pool: never on the event
// loop, and at most a few hashes at once so that memory stays bounded.

#include <functional>
#include <string>

#include <QObject>
#include <QThreadPool>

namespace tallowick::cloud {

struct HashLimits {
    unsigned long long opsLimit;
    std::size_t memLimit;
    static HashLimits interactive();
    // For tests: libsodium's minimum, fast.
    static HashLimits minimum();
};

class PasswordHasher : public QObject {
    Q_OBJECT
  public:
    PasswordHasher(HashLimits limits, int workers, int maxQueued, QObject* parent = nullptr);
    ~PasswordHasher() override;

    // False when the queue is full (the caller answers "unavailable"). done runs on
    // this object's thread; an empty hash means the hash could not be made.
    bool hash(std::string password, std::function<void(std::string hash)> done);
    // done(matches, needsRehash).
    bool verify(std::string hash, std::string password, std::function<void(bool, bool)> done);
    // A hash of a random password, verified against when the e-mail is unknown so
    // that both failures take the same time.
    const std::string& decoyHash() const { return decoy_; }
    void waitForDone() { pool_.waitForDone(); }

  private:
    bool admit();
    HashLimits limits_;
    QThreadPool pool_;
    int maxQueued_;
    int pending_ = 0;
    std::string decoy_;
};

} // namespace tallowick::cloud
