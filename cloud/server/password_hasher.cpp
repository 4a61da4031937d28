#include "password_hasher.h"

#include <sodium.h>

#include <QMetaObject>
#include <QPointer>

namespace tallowick::cloud {

namespace {
void wipe(std::string& s) {
    if (!s.empty()) {
        sodium_memzero(s.data(), s.size());
    }
    s.clear();
}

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

PasswordHasher::PasswordHasher(HashLimits limits, int workers, int maxQueued, QObject* parent)
    : QObject(parent), limits_(limits), maxQueued_(maxQueued) {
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

PasswordHasher::~PasswordHasher() {
    pool_.waitForDone();
}

bool PasswordHasher::admit() {
    if (pending_ >= maxQueued_) {
        return false;
    }
    ++pending_;
    return true;
}

bool PasswordHasher::hash(std::string password, std::function<void(std::string)> done) {
    if (!admit()) {
        wipe(password);
        return false;
    }
    QPointer<PasswordHasher> self(this);
    const HashLimits limits = limits_;
    pool_.start([self, limits, password = std::move(password), done = std::move(done)]() mutable {
        std::string result = makeHash(password, limits);
        wipe(password);
        if (!self) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, result = std::move(result), done = std::move(done)]() {
                if (self) {
                    --self->pending_;
                }
                done(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool PasswordHasher::verify(std::string hash, std::string password, std::function<void(bool, bool)> done) {
    if (!admit()) {
        wipe(password);
        return false;
    }
    QPointer<PasswordHasher> self(this);
    const HashLimits limits = limits_;
    pool_.start([self, limits, hash = std::move(hash), password = std::move(password),
                 done = std::move(done)]() mutable {
        const bool ok = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
        const bool rehash =
            ok && crypto_pwhash_str_needs_rehash(hash.c_str(), limits.opsLimit, limits.memLimit) != 0;
        wipe(password);
        if (!self) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, ok, rehash, done = std::move(done)]() {
                if (self) {
                    --self->pending_;
                }
                done(ok, rehash);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace tallowick::cloud
