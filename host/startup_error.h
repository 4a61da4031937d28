#pragma once
// What a user who started the program from a menu sees when it cannot start:
// a small window that says what is wrong, where, and what to do.

#include <cstddef>
#include <memory>
#include <optional>

#include <QString>

class QObject;
class QQmlEngine;
class QQuickWindow;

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
void showStartupError(const StartupErrorTexts& texts);

// The texts of the notice shown beside the main window when the settings file
// could not be read and was kept aside under `keptAs`: the program runs on
// with empty settings.
// The window's texts when the interface itself cannot be loaded; `details` holds
// the loader's errors, each with its file and line.
StartupErrorTexts interfaceErrorTexts(const QString& details);

StartupErrorTexts keptAsideTexts(const QString& settingsFile, const QString& keptAs);

// That notice, when the store opened in the registry kept a damaged file
// aside; the window lives as long as the result.
std::unique_ptr<QObject> keptAsideNotice();

// The texts of the notice shown when an account's cloud cache was damaged and kept aside as
// `keptAs`: `recovered` changes not yet sent were read back from it, `lost` could not be (none: the
// file does not say how many it held).
StartupErrorTexts cloudCacheTexts(const QString& keptAs, std::size_t recovered,
                                  std::optional<std::size_t> lost);

// Shows that notice each time the registered cloud client finds such a cache with changes it could
// not read back; the windows live as long as the result.
std::unique_ptr<QObject> cloudCacheNotices();

// The texts shown when another program holds the home's lock and does not answer.
StartupErrorTexts notAnsweringTexts(const QString& lockFile, qint64 process);

// The window itself, shown, made in `engine`; none when it cannot be made.
std::unique_ptr<QQuickWindow> makeMessageWindow(QQmlEngine& engine, const StartupErrorTexts& texts);
std::unique_ptr<QQuickWindow> makeStartupErrorWindow(QQmlEngine& engine, const QString& problem);

} // namespace tallowick::host
