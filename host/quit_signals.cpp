/*
 * Turns SIGTERM, SIGINT and SIGHUP into a quit of the Qt loop through a self-pipe, and bounds how
 * long ending may take. The handler writes the signal number to the pipe, and the socket notifier
 * runs onSignal on the event loop, which records the first signal and quits. startWatch, reached
 * from onSignal or aboutToQuit, starts one thread that calls _exit unless the destructor sets
 * done_ within wait_.
 */
#include "quit_signals.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>

namespace tallowick::host {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int signalPipe = -1; // the write end, for the handler

// Only async-signal-safe work here: write() and restoring errno, so the interrupted code sees its
// errno unchanged.
extern "C" void onQuitSignal(int number) {
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &byte, 1);
    errno = saved;
}

} // namespace

std::chrono::milliseconds QuitOnSignals::quitWait() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("TALLOWICK_QUIT_WAIT").toDouble(&ok);
    // NaN fails both comparisons and falls back as well; 0.25 gives 250 ms.
    if (!ok || !(seconds >= 0.1 && seconds <= 600))
        return std::chrono::seconds(5);
    return std::chrono::milliseconds(qint64(seconds * 1000));
}

QuitOnSignals::QuitOnSignals(std::chrono::milliseconds wait) : wait_(wait) {
    // Non-blocking, so a full pipe never stalls the handler and onSignal's read loop ends once
    // drained.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalPipe = pipe_[1];
        notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignals::onSignal);
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : kSignals)
            ::sigaction(number, &action, nullptr);
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QuitOnSignals::startWatch);
}

QuitOnSignals::~QuitOnSignals() {
    for (const int number : kSignals)
        ::signal(number, SIG_DFL);
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_all();
    if (watch_.joinable())
        watch_.join();
    delete notifier_;
    signalPipe = -1;
    for (const int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

void QuitOnSignals::onSignal() {
    char bytes[16];
    ssize_t n;
    // Several signals may be queued; only the first sets the exit status.
    while ((n = ::read(pipe_[0], bytes, sizeof bytes)) > 0) {
        if (signal_ == 0)
            signal_ = bytes[0];
    }
    startWatch();
    QCoreApplication::quit();
}

void QuitOnSignals::startWatch() {
    if (watch_.joinable())
        return;
    // SIGTERM (15) gives 143; a quit not caused by a signal gives 1.
    const int status = signal_ ? 128 + signal_ : 1;
    watch_ = std::thread([this, status] {
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, wait_, [this] { return done_; }))
            return;
        std::fprintf(stderr,
                     "Tallowick: the program did not end within %lld ms of being asked to; it ends now.\n",
                     static_cast<long long>(wait_.count()));
        std::fflush(stderr);
        ::_exit(status);
    });
}

} // namespace tallowick::host
