#pragma once
// The toolkit's view: the QML engine with the App module and its root view
// (TallowickApp), and the application's entry queued to run once the host has
// finished waking.

#include <memory>

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

namespace tallowick::host {

class ViewController : public QObject {
    Q_OBJECT

  public:
    ViewController();
    ~ViewController() override;

    QQmlEngine& engine() { return engine_; }
    // The root view; null when the module could not be loaded.
    QQuickItem* view() const { return view_.get(); }

  private:
    QQmlEngine engine_;
    std::unique_ptr<QQuickItem> view_;
};

} // namespace tallowick::host
