#pragma once
// The toolkit's view: the QML engine with the App module and its root view
// (TallowickApp), and the application's entry queued to run once the host has
// finished waking. The root's files and the modules they import load on the
// engine's loader thread while the caller's own start-up work runs.

#include <functional>
#include <memory>
#include <stdexcept>

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

namespace tallowick::host {

// The root view could not be made; what() holds each error with its file and line.
class InterfaceLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ViewController : public QObject {
    Q_OBJECT

  public:
    // Throws InterfaceLoadError when the root view cannot be made. whileLoading runs
    // on this thread while the root loads, before the root is made.
    explicit ViewController(const QUrl& root = QUrl(QStringLiteral("qrc:/App/TallowickApp.qml")),
                            const std::function<void()>& whileLoading = {});
    ~ViewController() override;

    QQmlEngine& engine() { return engine_; }
    QQuickItem* view() const { return view_.get(); }

  private:
    QQmlEngine engine_;
    std::unique_ptr<QQuickItem> view_;
};

} // namespace tallowick::host
