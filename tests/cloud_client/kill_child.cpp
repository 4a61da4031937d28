#include "kill_child.h"

#include <cstdio>

#include "client_harness.h"

namespace tallowick::test {

// --cloud-writer HOME URL FIRST: writes users/{uid}/expenses/k<FIRST>, k<FIRST+1>…
// one after the other and prints "done N" as each task completes, until killed.
int runCloudWriter(int argc, char** argv) {
    if (argc < 5) {
        return 2;
    }
    auto client = makeClient(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (!waitFor([&] { return client->currentUser().has_value(); })) {
        return 3;
    }
    const QString collection = QStringLiteral("users/%1/expenses/").arg(client->currentUser()->uid);
    for (int n = std::atoi(argv[4]);; ++n) {
        run(client->set(collection + QStringLiteral("k%1").arg(n),
                        platform::CloudFields{{"name", "Rent"}, {"amount", 950.5}, {"n", n}}));
        std::printf("done %d\n", n);
        std::fflush(stdout);
    }
}

} // namespace tallowick::test
