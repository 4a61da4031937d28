#pragma once
// Many sockets on one account, each listening to the next one's document and
// writing its own at a fixed rate; measures the time from a write to the listener
// result that shows it, and checks that nothing is lost.

#include <cstdint>
#include <string>

#include <QUrl>

namespace cloudtest {

struct LoadResult {
    std::int64_t writes = 0;
    std::int64_t acknowledged = 0;
    std::int64_t errors = 0;
    std::int64_t heard = 0; // writes seen by the listener of their document
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    bool complete = false; // every write acknowledged, every last value heard
};

LoadResult runLoad(const QUrl& url, const std::string& token, const std::string& uid, int sockets,
                   int perSecond, int seconds);

} // namespace cloudtest
