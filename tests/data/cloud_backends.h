#pragma once
// The cloud backends the data tests run on: the in-memory cloud always; others when they can start.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "platform/cloud_documents.h"

namespace tallowick::test {

class CloudBackend {
  public:
    virtual ~CloudBackend() = default;
    // A new client ("device") of the same service, signed in to the same account.
    virtual std::shared_ptr<platform::CloudDocuments> client() = 0;
    virtual QString uid() = 0;
    // Returns once what the service has done so far has reached every client's listeners.
    virtual void settle() = 0;
    // The client holds no listener any more (where the backend can tell).
    virtual void expectNoListeners(platform::CloudDocuments& client) = 0;
};

struct CloudBackendFactory {
    std::string name;
    // None when the backend cannot run here.
    std::function<std::unique_ptr<CloudBackend>()> make;
};

// Test names and failures show the backend's name, not its bytes.
inline void PrintTo(const CloudBackendFactory& factory, std::ostream* out) {
    *out << factory.name;
}

std::vector<CloudBackendFactory> cloudBackends();

// Runs the event loop until done() or, as a guard against a hang only, a few seconds.
bool waitFor(const std::function<bool()>& done);

} // namespace tallowick::test
