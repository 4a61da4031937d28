/*
 * Runs libsodium password hashing and verification on a thread pool while the owning thread keeps
 * all bookkeeping. A request first passes admit(), which refuses it when the admitted jobs in
 * total, those of its address or those of its socket reach their limits; enqueue() then files it
 * in a per-address queue, and startNext() takes addresses in round-robin order from turns_ while
 * workers are free. Each job posts its result back to the hasher's thread, where finished()
 * releases the counts and starts the next job before the caller's callback runs.
 */
#include "password_hasher.h"

#include <algorithm>

#include <sodium.h>

#include <QMetaObject>
#include <QPointer>

namespace tallowick::cloud {

namespace {
// Zeroes the bytes with sodium_memzero before clearing, so the password does not stay in that
// buffer.
void wipe(std::string& s) {
    if (!s.empty()) {
        sodium_memzero(s.data(), s.size());
    }
    s.clear();
}

// Returns an empty string when libsodium fails, e.g. when it cannot get the memory the limit asks
// for.
std::string makeHash(const std::string& password, const HashLimits& limits) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), limits.opsLimit, limits.memLimit) != 0) {
        return {};
    }
    return out;
}
} // namespace

HashLimits HashLimits::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashLimits HashLimits::minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// Makes one hash while constructing, so construction takes about one hash's time; decoy_ is the
// hash of 32 random bytes under the same limits, and those bytes are wiped.
PasswordHasher::PasswordHasher(HashLimits limits, int workers, int maxQueued, int perAddress, int perSocket,
                               QObject* parent)
    : QObject(parent), limits_(limits), workers_(workers), maxQueued_(maxQueued), perAddress_(perAddress),
      perSocket_(perSocket) {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot start");
    }
    pool_.setMaxThreadCount(workers);
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    std::string decoyPassword(reinterpret_cast<const char*>(random), sizeof random);
    decoy_ = makeHash(decoyPassword, limits_);
    wipe(decoyPassword);
}

// Blocks until every job started on the pool has returned; jobs still waiting in waiting_ never
// start.
PasswordHasher::~PasswordHasher() {
    pool_.waitForDone();
}

// Checks in a fixed order: the total first (Busy), then the address, then the socket (ClientFull);
// a client without a socket skips the socket limit. Counts rise only after every check has passed,
// so a refusal changes nothing.
PasswordHasher::Admission PasswordHasher::admit(const HashClient& client) {
    if (pending_ >= maxQueued_) {
        return Admission::Busy;
    }
    const auto address = ofAddress_.find(client.address);
    if (address != ofAddress_.end() && address->second >= perAddress_) {
        return Admission::ClientFull;
    }
    if (client.socket) {
        const auto socket = ofSocket_.find(client.socket);
        if (socket != ofSocket_.end() && socket->second >= perSocket_) {
            return Admission::ClientFull;
        }
        ++ofSocket_[client.socket];
    }
    ++ofAddress_[client.address];
    ++pending_;
    return Admission::Queued;
}

void PasswordHasher::enqueue(Job job) {
    auto& queue = waiting_[job.client.address];
    if (queue.empty()) {
        turns_.push_back(job.client.address);
    }
    queue.push_back(std::move(job));
    startNext();
}

// Example: with 2 workers one address may hold 1, so while its job runs a job from another address
// starts on the second worker; with 1 worker the rule still allows 1, so that address may take the
// only worker.
void PasswordHasher::startNext() {
    // One address never has every worker: a newcomer from elsewhere starts at once
    // instead of waiting for a hash to end.
    const int ownWorkers = std::max(1, workers_ - 1);
    while (running_ < workers_) {
        auto turn = std::find_if(turns_.begin(), turns_.end(), [&](const std::string& a) {
            const auto r = runningOf_.find(a);
            return r == runningOf_.end() || r->second < ownWorkers;
        });
        if (turn == turns_.end()) {
            return;
        }
        // An address with more waiting jobs goes to the back of turns_, so addresses alternate one
        // job at a time.
        const std::string address = std::move(*turn);
        turns_.erase(turn);
        auto it = waiting_.find(address);
        Job job = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) {
            waiting_.erase(it);
        } else {
            turns_.push_back(address);
        }
        ++running_;
        ++runningOf_[address];
        pool_.start(std::move(job.work));
    }
}

// Entries reaching zero are erased, so the maps hold only addresses and sockets with admitted
// work.
void PasswordHasher::finished(const HashClient& client) {
    --running_;
    --pending_;
    if (auto it = runningOf_.find(client.address); it != runningOf_.end() && --it->second <= 0) {
        runningOf_.erase(it);
    }
    if (auto it = ofAddress_.find(client.address); it != ofAddress_.end() && --it->second <= 0) {
        ofAddress_.erase(it);
    }
    if (client.socket) {
        if (auto it = ofSocket_.find(client.socket); it != ofSocket_.end() && --it->second <= 0) {
            ofSocket_.erase(it);
        }
    }
    startNext();
}

// A refused request has its password wiped and returns at once; done is then never called.
PasswordHasher::Admission PasswordHasher::hash(const HashClient& client, std::string password,
                                               std::function<void(std::string)> done) {
    const Admission admission = admit(client);
    if (admission != Admission::Queued) {
        wipe(password);
        return admission;
    }
    QPointer<PasswordHasher> self(this);
    const HashLimits limits = limits_;
    enqueue(
        Job{client, [self, client, limits, password = std::move(password), done = std::move(done)]() mutable {
                std::string result = makeHash(password, limits);
                wipe(password);
                if (!self) {
                    return;
                }
                // Queued onto the hasher's thread: finished() frees the slot before done runs, so
                // done may submit a new request at once.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, client, result = std::move(result), done = std::move(done)]() {
                        if (self) {
                            self->finished(client);
                        }
                        done(result);
                    },
                    Qt::QueuedConnection);
            }});
    return Admission::Queued;
}

PasswordHasher::Admission PasswordHasher::verify(const HashClient& client, std::string hash,
                                                 std::string password, std::function<void(bool, bool)> done) {
    const Admission admission = admit(client);
    if (admission != Admission::Queued) {
        wipe(password);
        return admission;
    }
    QPointer<PasswordHasher> self(this);
    const HashLimits limits = limits_;
    enqueue(Job{client, [self, client, limits, hash = std::move(hash), password = std::move(password),
                         done = std::move(done)]() mutable {
                    const bool ok =
                        crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
                    // rehash is true only when the password matched and the stored hash was made
                    // with limits other than the current ones.
                    const bool rehash = ok && crypto_pwhash_str_needs_rehash(hash.c_str(), limits.opsLimit,
                                                                             limits.memLimit) != 0;
                    wipe(password);
                    if (!self) {
                        return;
                    }
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, client, ok, rehash, done = std::move(done)]() {
                            if (self) {
                                self->finished(client);
                            }
                            done(ok, rehash);
                        },
                        Qt::QueuedConnection);
                }});
    return Admission::Queued;
}

} // namespace tallowick::cloud
