/*
 * Interface to the icon's quick actions: initialize registers a handler that receives a chosen
 * action's type, and setItems supplies the actions offered.
 */
#pragma once
// Quick actions of the program's icon.

#include <functional>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

struct QuickAction {
    QString type;
    QString title;
    QString icon;
};

class QuickActions {
  public:
    virtual ~QuickActions() = default;
    virtual QCoro::Task<void> initialize(std::function<void(QString type)> onAction) = 0;
    virtual QCoro::Task<void> setItems(std::vector<QuickAction> items) = 0;
};

} // namespace tallowick::platform
