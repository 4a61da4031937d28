#pragma once
// Many sockets on one account, each listening to the next one's document and
// writing its own at a fixed rate; measures the time from a write to the listener
// result that shows it, and checks that nothing is lost.
//
// The sockets are spread over several threads, each with its own event loop, so
// that a frame waits for the driver as little as possible: the figures are the
// service's, not those of one busy driver thread. Each result is timestamped when
// it is received and matched with its write only after the run.

#include <cstdint>
#include <string>

#include <QUrl>

namespace cloudtest {

struct LoadResult {
    std::int64_t writes = 0;
    std::int64_t acknowledged = 0;
    std::int64_t errors = 0;
    std::int64_t heard = 0; // writes seen by the listener of their document
    // From sending a write to receiving the listener result that shows it.
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    // From sending a write to receiving its acknowledgement.
    double ackP50Ms = 0;
    double ackP99Ms = 0;
    // From the commit time the service stamped on the document to receiving the
    // result (both the machine's wall clock): the part after the commit started.
    double afterCommitP50Ms = 0;
    double afterCommitP99Ms = 0;
    // How late the driver sent its writes against their due times: a high figure
    // means the driver itself could not keep up.
    double sendLateP99Ms = 0;
    int threads = 0;
    double seconds = 0;    // of writing
    bool complete = false; // every write acknowledged, every last value heard
};

struct LoadOptions {
    int sockets = 200;
    int perSecond = 20;
    int seconds = 30;
    int threads = 4;
};

LoadResult runLoad(const QUrl& url, const std::string& token, const std::string& uid,
                   const LoadOptions& options);

} // namespace cloudtest
