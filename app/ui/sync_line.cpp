/*
 * Keeps the sync line's view state: it listens to the translation and sync status providers
 * through the app's reader. When either changes, it recomputes whether sync is live, the line's
 * text and the optional sign-in action, then emits changed(). backUp only sends the router to the
 * login page.
 */
#include "ui/sync_line.h"

#include "state/sync_status.h"
#include "state/t_provider.h"
#include "ui/app_scope.h"
#include "ui/router.h"

namespace tallowick::ui {

SyncLineModel::SyncLineModel(QObject* parent) : QObject(parent), reader_(AppScope::reader()) {
    texts_ = reader_.listen(tProvider, [this](const Translator&) { refresh(); });
    status_ = reader_.listen(syncStatusProvider, [this](const SyncStatus&) { refresh(); });
    // Fills the fields once at construction instead of waiting for a provider to change.
    refresh();
}

QString SyncLineModel::icon() const {
    return live_ ? QStringLiteral("cloud_done") : QStringLiteral("smartphone");
}

void SyncLineModel::refresh() {
    const Translator t = reader_.read(tProvider);
    live_ = reader_.read(syncStatusProvider).mode == SyncMode::live;
    text_ = QString::fromStdString(t(live_ ? "syncLive" : "syncDevice"));
    // A live line has no action, so an empty action string stands for none.
    action_ = live_ ? QString() : QString::fromStdString(t("syncSignIn"));
    emit changed();
}

void SyncLineModel::backUp() {
    Router::instance().push(QStringLiteral("/login"));
}

} // namespace tallowick::ui
