#pragma once
// Where the user's data lives, in one line, and while it lives on the device
// only, the action that backs it up by signing in.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "state/container.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

struct SyncLineFigures {
    Q_GADGET
    QML_VALUE_TYPE(syncLineFigures)
    Q_PROPERTY(bool live MEMBER live)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString text MEMBER text)
    // Empty when the line has no action.
    Q_PROPERTY(QString action MEMBER action)

  public:
    bool live = false;
    QString icon, text, action;
};

class SyncLineViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::SyncLineFigures figures READ figures NOTIFY changed)

  public:
    explicit SyncLineViewModel(QObject* parent = nullptr);

    const SyncLineFigures& figures() const { return figures_; }

    // Opens the sign-in screen on top of the current one.
    Q_INVOKABLE void backUp();

  private:
    void recompute() override;

    SyncLineFigures figures_;
};

} // namespace tallowick::ui
