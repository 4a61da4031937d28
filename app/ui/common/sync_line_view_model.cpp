#include "ui/common/sync_line_view_model.h"

#include "state/sync_status.h"
#include "state/t_provider.h"
#include "ui/common/app_scope.h"
#include "ui/common/router.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

SyncLineViewModel::SyncLineViewModel(QObject* parent) : ViewModel(parent) {
    follow(tProvider);
    follow(syncStatusProvider);
    refresh();
}

QString SyncLineViewModel::icon() const {
    return live_ ? QStringLiteral("cloud_done") : QStringLiteral("smartphone");
}

void SyncLineViewModel::recompute() {
    const Translator t = reader().read(tProvider);
    live_ = reader().read(syncStatusProvider).mode == SyncMode::live;
    text_ = translated(t, live_ ? "syncLive" : "syncDevice");
    action_ = live_ ? QString() : translated(t, "syncSignIn");
}

void SyncLineViewModel::backUp() {
    if (hasState())
        reader().read(routerProvider)->push(QStringLiteral("/login"));
}

} // namespace tallowick::ui
