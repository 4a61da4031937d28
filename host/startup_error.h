#pragma once
// What a user who started the program from a menu sees when it cannot start:
// a small window that says what is wrong, where, and what to do.

#include <QString>

namespace tallowick::host {

// Shows the problem (its text names the file or folder) until the user closes
// the window. Needs the application object.
void showStartupError(const QString& problem);

// The window's texts, in the order shown.
struct StartupErrorTexts {
    QString title;
    QString problem;
    QString advice;
    QString close;
};
StartupErrorTexts startupErrorTexts(const QString& problem);

} // namespace tallowick::host
