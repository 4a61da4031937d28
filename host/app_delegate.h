#pragma once
// The application's delegate, named by the interface file.

#include <QObject>

namespace tallowick::host {

class AppDelegate : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // Closing the last window quits the program.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // The program declares support for secure coding of its restorable state.
    bool applicationSupportsSecureRestorableState() const { return true; }
};

} // namespace tallowick::host
