#pragma once
// The home page: whether the data is still loading, whether there are
// expenses (which cards lead the page), and the pull to refresh.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "state/container.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

class HomeViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasExpenses READ hasExpenses NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QString settingsTip READ settingsTip NOTIFY changed)

  public:
    explicit HomeViewModel(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    bool hasExpenses() const { return hasExpenses_; }
    bool refreshing() const { return refreshing_; }
    QString settingsTip() const { return settingsTip_; }

    // Reloads the data; `refreshing` holds until the reload has ended.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openSettings();

  signals:
    void refreshingChanged();

  private:
    void recompute() override;
    static QCoro::Task<void> reload(QPointer<HomeViewModel> self, Reader reader);

    bool loading_ = true;
    bool hasExpenses_ = false;
    bool refreshing_ = false;
    QString settingsTip_;
};

} // namespace tallowick::ui
