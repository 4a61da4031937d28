/*
 * Keeps the home page's flags and settings tip in step with two providers. Either one changing
 * triggers recompute, which reads both afresh and emits `changed`. The pull to refresh reloads the
 * data store as a coroutine.
 */
#include "ui/home_view_model.h"

#include "state/data_notifier.h"
#include "state/t_provider.h"
#include "ui/app_scope.h"
#include "ui/router.h"

namespace tallowick::ui {

HomeViewModel::HomeViewModel(QObject* parent) : QObject(parent), reader_(AppScope::reader()) {
    texts_ = reader_.listen(tProvider, [this](const Translator&) { recompute(); });
    data_ = reader_.listen(dataProvider, [this](const AppData&) { recompute(); });
    // The first values come from this call. Until then loading_ keeps its default of true.
    recompute();
}

void HomeViewModel::recompute() {
    const AppData data = reader_.read(dataProvider);
    loading_ = data.loading;
    hasExpenses_ = !data.expenses.empty();
    settingsTip_ = QString::fromStdString(reader_.read(tProvider)("settings"));
    emit changed();
}

void HomeViewModel::refresh() {
    // Ignores a second pull while a reload is under way, so `refreshing` goes false only once.
    if (refreshing_)
        return;
    refreshing_ = true;
    emit refreshingChanged();
    (void)reload(QPointer<HomeViewModel>(this), reader_);
}

QCoro::Task<void> HomeViewModel::reload(QPointer<HomeViewModel> self, Reader reader) {
    co_await reader.notifier(dataProvider).reload();
    // The page may be gone by the time the reload ends; the QPointer is then null and nothing is
    // touched.
    if (self) {
        self->refreshing_ = false;
        emit self->refreshingChanged();
    }
}

void HomeViewModel::openSettings() {
    Router::instance().push(QStringLiteral("/settings"));
}

} // namespace tallowick::ui
