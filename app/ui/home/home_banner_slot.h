#pragma once
// The ads service's banner slot, as the home screen's BannerSlot view holds it.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "services/ads.h"

namespace tallowick::ui {

struct BannerSlotForeign {
    Q_GADGET
    QML_FOREIGN(tallowick::BannerSlot)
    QML_NAMED_ELEMENT(BannerSlotState)
};

} // namespace tallowick::ui
