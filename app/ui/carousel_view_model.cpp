/*
 * Serves as the base of the carousel view models. It subscribes to the translator and the data,
 * and optionally to the chosen currency. Each notification runs refresh, which lets the derived
 * class recompute and then emits changed.
 */
#include "ui/carousel_view_model.h"

#include "core/currency.h"
#include "state/data_notifier.h"
#include "state/settings.h"
#include "state/t_provider.h"
#include "ui/app_scope.h"

namespace tallowick::ui {

CarouselViewModel::CarouselViewModel(Follows follows, QObject* parent)
    : QObject(parent), reader_(AppScope::reader()) {
    texts_ = reader_.listen(tProvider, [this](const Translator&) { refresh(); });
    data_ = reader_.listen(dataProvider, [this](const AppData&) { refresh(); });
    if (follows == Follows::TextsDataAndCurrency) {
        currency_ = reader_.listen(select(settingsProvider, [](const Settings& s) { return s.currency; }),
                                   [this](const std::string&) { refresh(); });
    }
}

void CarouselViewModel::refresh() {
    // Recomputing first means listeners of changed read the new values.
    recompute();
    emit changed();
}

std::string CarouselViewModel::symbol() const {
    return std::string(currencyOf(reader_.read(settingsProvider).currency).symbol);
}

} // namespace tallowick::ui
