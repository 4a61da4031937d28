// Reading the account's 500 expenses from the cloud client's cache (a cache-only
// query, as the data state's reload after a write makes it), against the floor
// of one turn of the event loop that every answer takes. Target: 10 ms or less.
// Also: opening a cache file of that size (the first read after start).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include "cloud/cloud_client.h"
#include "cloud/local_cache.h"
#include "protocol/value.h"

namespace {

using namespace tallowick;
using plugins::cloudclient::CachedDocument;
using plugins::cloudclient::CloudClient;
using plugins::cloudclient::LocalCache;

// Creates the QCoreApplication that the client's event-driven code needs, and only if none exists,
// so every benchmark can call it.
void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // Static because QCoreApplication keeps references to argc and argv for its whole life, and
    // this application object is never deleted.
    static int argc = 1;
    static char name[] = "bench_cloud_client_cache_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Must match the uid in the session file that Home writes, or the client would look for another
// cache.
const QString kUid = QStringLiteral("benchUser0000000000001");

// Builds count expense documents in kUid's expenses collection, with ids from e100000 upward so
// all ids have one length. renewal_day cycles through 1..28, so i = 30 gives 3.
std::vector<CachedDocument> expenses(int count) {
    std::vector<CachedDocument> documents;
    for (int i = 0; i < count; ++i) {
        cloud::Map data;
        data.set("name", cloud::Value(std::string("Expense number ") + std::to_string(i)));
        data.set("amount", cloud::Value(12.5 + i));
        data.set("category", cloud::Value("subscriptions"));
        data.set("currency", cloud::Value("EUR"));
        data.set("created_date", cloud::Value("2026-03-01T14:05:09.123"));
        data.set("renewal_day", cloud::Value(i % 28 + 1));
        documents.push_back({"users/" + kUid.toStdString() + "/expenses/e" + std::to_string(100000 + i), true,
                             std::move(data), 7});
    }
    return documents;
}

// A throwaway home with the keyring off. It holds the client's data and config folders and a
// session file naming kUid, and the temporary directory removes all of it when Home is destroyed.
struct Home {
    QTemporaryDir dir;
    plugins::cloudclient::ClientSettings settings;
    Home() {
        settings.dataDir = dir.filePath(QStringLiteral("data"));
        settings.configDir = dir.filePath(QStringLiteral("config"));
        settings.useKeyring = false;
        QDir().mkpath(settings.configDir);
        QFile session(QDir(settings.configDir).filePath(QStringLiteral("cloud_session.json")));
        session.open(QIODevice::WriteOnly);
        session.write(R"({"uid": "benchUser0000000000001", "email": "b@example.com", "token": "t"})");
    }
    // Asks a client built on these settings where kUid's cache lives, so the benchmarks seed the
    // very file the client reads.
    QString cacheFile() const { return CloudClient(settings).cachePath(kUid); }
};

// Drives a task to its end from plain code: the wrapper coroutine stores the result, and the loop
// turns the event loop until it is there.
template <typename T> T finish(QCoro::Task<T> task) {
    std::optional<T> value;
    auto run = [&]() -> QCoro::Task<void> { value = co_await task; };
    auto running = run();
    while (!value) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return std::move(*value);
}

// The cheapest answer: an already resolved deferred, so the time is the coroutine machinery plus
// the event-loop turns in finish.
QCoro::Task<int> oneTurn() {
    plugins::cloudclient::Deferred<void> turn;
    turn.resolve();
    co_await turn;
    co_return 0;
}

void BM_EventLoopTurn(benchmark::State& state) {
    ensureApplication();
    for (auto _ : state) {
        benchmark::DoNotOptimize(finish(oneTurn()));
    }
}
BENCHMARK(BM_EventLoopTurn)->Unit(benchmark::kMicrosecond);

void BM_CacheQuery500(benchmark::State& state) {
    ensureApplication();
    Home home;
    // Seeds the cache file with the 500 expenses before any client opens it.
    LocalCache::open(home.cacheFile())
        ->store(expenses(500), "users/" + kUid.toStdString() + "/expenses", true, 7);
    CloudClient client(home.settings);
    // Nothing answers there: the client stays offline and reads the cache.
    finish([&]() -> QCoro::Task<int> {
        co_await client.initialize(platform::CloudOptions{QStringLiteral("ws://127.0.0.1:9"), {}, {}, {}});
        co_return 0;
    }());
    const auto query = platform::CloudQuery::of(QStringLiteral("users/%1/expenses").arg(kUid));
    for (auto _ : state) {
        // Cache only, so each iteration times the cache read plus the event-loop turns that finish
        // waits for.
        platform::QuerySnapshot snapshot = finish(client.getQuery(query, platform::CloudSource::cache));
        // Any other count means the figure would not be a 500-document read, so the run stops with
        // an error.
        if (snapshot.documents.size() != 500) {
            state.SkipWithError("the cache did not give 500 documents");
            break;
        }
    }
}
BENCHMARK(BM_CacheQuery500)->Unit(benchmark::kMillisecond);

void BM_OpenCache500(benchmark::State& state) {
    ensureApplication();
    Home home;
    LocalCache::open(home.cacheFile())
        ->store(expenses(500), "users/" + kUid.toStdString() + "/expenses", true, 7);
    for (auto _ : state) {
        // Opens the file anew each iteration, as the first read after start does; reading the size
        // keeps the work from being optimized away.
        auto cache = LocalCache::open(home.cacheFile());
        benchmark::DoNotOptimize(cache->collection("users/" + kUid.toStdString() + "/expenses").size());
    }
}
BENCHMARK(BM_OpenCache500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
