// tallowick-cloud: the service, or one admin command.

#include <csignal>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include "admin_commands.h"
#include "cloud_server.h"
#include "open_database.h"
#include "options.h"

using namespace tallowick::cloud;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// Every client holds a descriptor; the common soft limit of 1,024 is reached long
// before the hard one.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        const auto soft = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            QTextStream(stderr) << "tallowick-cloud: the descriptor limit stays at " << soft << '\n';
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Answers of many documents need buffers of a few hundred KiB, made and freed per
    // request. glibc would map and unmap them, or give the top of the heap back, each
    // time, and faulting those pages in again cost milliseconds per answer; freed
    // memory is kept for the next request instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandLine cl;
    try {
        cl = parseCommandLine(app.arguments());
    } catch (const std::exception& e) {
        err << "tallowick-cloud: " << e.what() << '\n';
        return 2;
    }
    if (cl.help) {
        out << helpText();
        return 0;
    }
    const QString url = databaseUrl(cl.settings);
    std::unique_ptr<Database> db;
    std::unique_ptr<Database> writer;
    try {
        // The service's own folder, when it holds the database: made or kept private.
        if (url.startsWith(QStringLiteral("sqlite:")) &&
            QFileInfo(url.mid(7)).absolutePath() == QFileInfo(cl.settings.dataDir).absoluteFilePath()) {
            makePrivateFolder(cl.settings.dataDir);
        }
        db = openDatabase(url);
    } catch (const StorageError& e) {
        err << "tallowick-cloud: " << e.what() << '\n';
        return 1;
    }
    SystemClock clock;
    if (!cl.admin.isEmpty()) {
        return runAdmin(*db, clock, cl.admin, out, err);
    }

    raiseDescriptorLimit();
    try {
        writer = openDatabase(url);
    } catch (const StorageError& e) {
        err << "tallowick-cloud: " << e.what() << '\n';
        return 1;
    }
    CloudServer server(cl.settings, *db, std::move(writer), clock);
    quint16 port = 0;
    try {
        port = server.start();
    } catch (const std::exception& e) {
        err << "tallowick-cloud: " << e.what() << '\n';
        return 2;
    }
    if (::pipe(signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    out << "tallowick-cloud: listening on " << cl.settings.listenHost << ':' << port << " ("
        << server.publicUrl() << ")\n";
    out.flush();
    return app.exec();
}
