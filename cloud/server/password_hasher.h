#pragma once
// Argon2id (libsodium crypto_pwhash_str) on a small worker pool: never on the event
// loop, and at most a few hashes at once so that memory stays bounded. The workers
// take the client addresses in turn, one address never holds every worker, and each
// address and each socket may have only a few hashes waiting, so that one client
// cannot make the others wait.

#include <deque>
#include <functional>
#include <map>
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

// Whose hash it is: the client address, and the socket (or none).
struct HashClient {
    std::string address;
    const void* socket = nullptr;
};

class PasswordHasher : public QObject {
    Q_OBJECT
  public:
    PasswordHasher(HashLimits limits, int workers, int maxQueued, int perAddress, int perSocket,
                   QObject* parent = nullptr);
    ~PasswordHasher() override;

    enum class Admission {
        Queued,
        ClientFull, // this address or socket has its share waiting ("too-many-requests")
        Busy,       // the whole queue is full ("unavailable")
    };
    // done runs on this object's thread, only when Queued; an empty hash means the
    // hash could not be made.
    Admission hash(const HashClient& client, std::string password,
                   std::function<void(std::string hash)> done);
    // done(matches, needsRehash).
    Admission verify(const HashClient& client, std::string hash, std::string password,
                     std::function<void(bool, bool)> done);
    // A hash of a random password, verified against when the e-mail is unknown so
    // that both failures take the same time.
    const std::string& decoyHash() const { return decoy_; }
    void waitForDone() { pool_.waitForDone(); }

  private:
    struct Job {
        HashClient client;
        std::function<void()> work; // runs on a worker
    };
    Admission admit(const HashClient& client);
    void enqueue(Job job);
    // Starts waiting jobs on free workers, one address after the other.
    void startNext();
    void finished(const HashClient& client);

    HashLimits limits_;
    QThreadPool pool_;
    int workers_;
    int maxQueued_;
    int perAddress_;
    int perSocket_;
    int pending_ = 0;
    int running_ = 0;
    std::map<std::string, std::deque<Job>> waiting_;
    std::deque<std::string> turns_;        // addresses with jobs waiting, in the order they are served
    std::map<std::string, int> ofAddress_; // waiting or running
    std::map<std::string, int> runningOf_;
    std::map<const void*, int> ofSocket_;
    std::string decoy_;
};

} // namespace tallowick::cloud
