#pragma once
// SIGTERM (a session that logs out, a service manager that stops the program,
// kill), SIGINT and SIGHUP (the terminal goes) quit the application loop as
// closing the window does, so the stores finish their writes while the
// program ends. The handler only writes the signal's number to a pipe that
// the loop watches.
//
// From the moment the loop is asked to quit, however that came, the program
// has `quitWait()` to end; past it, it ends at once (status 128 + the signal,
// or 1), so that a hung write cannot keep a logout or a stop waiting.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QObject>
#include <QSocketNotifier>

namespace tallowick::host {

class QuitOnSignals : public QObject {
  public:
    // TALLOWICK_QUIT_WAIT, in seconds (default 5, at least 0.1, at most 600).
    static std::chrono::milliseconds quitWait();

    // Needs the application object; one at a time.
    explicit QuitOnSignals(std::chrono::milliseconds wait = quitWait());
    // Restores the default handling and stops the watch: everything has ended.
    ~QuitOnSignals() override;

    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // A signal asked for the end (perhaps before the loop ran).
    bool requested() const { return signal_ != 0; }

  private:
    void onSignal();
    void startWatch();

    std::chrono::milliseconds wait_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    int signal_ = 0;

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watch_;
};

} // namespace tallowick::host
