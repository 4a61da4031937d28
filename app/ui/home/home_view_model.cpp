/*
 * Keeps the home page's loading flag, has-expenses flag and settings tip in step with the data and
 * translations. It also runs the pull to refresh as a coroutine that clears `refreshing` once the
 * store's reload has finished.
 */
#include "ui/home/home_view_model.h"

#include "state/data_notifier.h"
#include "state/t_provider.h"
#include "ui/common/app_scope.h"
#include "ui/common/router.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

HomeViewModel::HomeViewModel(QObject* parent) : ViewModel(parent) {
    followTextsAndData();
    // The figures only: the pull's refresh() of this class would reload the store.
    ViewModel::refresh();
}

void HomeViewModel::recompute() {
    const AppData& data = appData();
    loading_ = data.loading;
    hasExpenses_ = !data.expenses.empty();
    settingsTip_ = translated(reader().read(tProvider), "settings");
}

void HomeViewModel::refresh() {
    // A pull made while a reload is running is dropped, so only one reload runs at a time.
    if (refreshing_)
        return;
    refreshing_ = true;
    emit refreshingChanged();
    (void)reload(QPointer<HomeViewModel>(this), reader());
}

// Static and given a QPointer and its own Reader, because the page may be destroyed while the
// reload is awaited. The flag is touched only if `self` still exists afterwards.
QCoro::Task<void> HomeViewModel::reload(QPointer<HomeViewModel> self, Reader reader) {
    co_await reader.notifier(dataProvider).reload();
    if (self) {
        self->refreshing_ = false;
        emit self->refreshingChanged();
    }
}

void HomeViewModel::openSettings() {
    // Without provider state there is no router to reach, so the tap does nothing.
    if (hasState())
        reader().read(routerProvider)->push(QStringLiteral("/settings"));
}

} // namespace tallowick::ui
