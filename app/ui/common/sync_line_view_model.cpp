/*
 * Builds the sync line's figures from the translator and sync status it follows. Live mode shows a
 * cloud icon and no action; any other mode shows a device icon and a sign-in action.
 */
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

void SyncLineViewModel::recompute() {
    const Translator t = reader().read(tProvider);
    const bool live = reader().read(syncStatusProvider).mode == SyncMode::live;
    figures_ = {.live = live,
                .icon = live ? QStringLiteral("cloud_done") : QStringLiteral("smartphone"),
                .text = translated(t, live ? "syncLive" : "syncDevice"),
                .action = live ? QString() : translated(t, "syncSignIn")};
}

void SyncLineViewModel::backUp() {
    // The router is read through reader(), so the push happens only while hasState() holds.
    if (hasState())
        reader().read(routerProvider)->push(QStringLiteral("/login"));
}

} // namespace tallowick::ui
