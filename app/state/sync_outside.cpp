/*
 * Pushes the current state out to the notifications and the home widgets. syncOutside re-plans the
 * notifications before publishing the widget snapshot, and it waits for neither service.
 */
#include "state/sync_outside.h"

#include "core/currency.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/reminder_settings.h"
#include "state/settings.h"
#include "state/t_provider.h"

namespace tallowick {

void syncWidgets(const Reader& read) {
    const Settings settings = read.read(settingsProvider);
    const AppData data = read.read(dataProvider);
    // While loading, the lists are empty, so publishing now would show empty lists.
    if (data.loading)
        return;
    const Translator t = read.read(tProvider);
    const LocalDateTime now = toLocal(read.read(clockProvider)());
    (void)read.read(servicesProvider)
        ->homeWidgets.publish(widgetSnapshot(data.expenses, data.history, now, settings.savings,
                                             currencyOf(settings.currency).symbol, t));
}

void syncOutside(const Reader& read) {
    syncReminders(read);
    syncWidgets(read);
}

} // namespace tallowick
