#pragma once
// Where the user's data lives, in one line, and while it lives on the device
// only, the action that backs it up by signing in.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "state/container.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

class SyncLineViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // Empty when the line has no action.
    Q_PROPERTY(QString action READ action NOTIFY changed)

  public:
    explicit SyncLineViewModel(QObject* parent = nullptr);

    bool live() const { return live_; }
    QString icon() const;
    QString text() const { return text_; }
    QString action() const { return action_; }

    // Opens the sign-in screen on top of the current one.
    Q_INVOKABLE void backUp();

  private:
    void recompute() override;

    bool live_ = false;
    QString text_;
    QString action_;
};

} // namespace tallowick::ui
