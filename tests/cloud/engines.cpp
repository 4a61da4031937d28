/*
 * Lists the database engines the cloud tests run against: sqlite always, and postgres only when
 * the shared cluster is available.
 */
#include "in_process_service.h"
#include "postgres_cluster.h"

#include <cstdio>

namespace cloudtest {

std::vector<std::string> engines() {
    // Built once, so an unavailable cluster is reported on stderr a single time.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l = {"sqlite"};
        if (PostgresCluster::shared()) {
            l.push_back("postgres");
        } else {
            std::fprintf(stderr, "PostgreSQL cases are not run: %s\n",
                         PostgresCluster::lastError().toLocal8Bit().constData());
        }
        return l;
    }();
    return list;
}

QString freshDatabase(const std::string& engine) {
    if (engine == "postgres") {
        return PostgresCluster::shared()->createDatabase();
    }
    // Empty for sqlite.
    return {};
}

} // namespace cloudtest
