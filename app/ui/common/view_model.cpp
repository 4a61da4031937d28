/*
 * The base view model keeps an optional `Reader`, subscribes `refresh` to providers, and
 * recomputes only when a reader exists. Its accessors throw without one.
 */
#include "ui/common/view_model.h"

#include <stdexcept>

#include "core/currency.h"
#include "state/data_notifier.h"
#include "state/settings.h"
#include "state/t_provider.h"
#include "ui/common/app_scope.h"

namespace tallowick::ui {

ViewModel::ViewModel(QObject* parent) : QObject(parent) {
    if (AppScope::isSet())
        reader_ = AppScope::reader();
}

ViewModel::ViewModel(Reader reader, QObject* parent) : QObject(parent), reader_(reader) {}

void ViewModel::followTextsAndData() {
    follow(tProvider);
    follow(dataProvider);
}

void ViewModel::followCurrency() {
    follow(select(settingsProvider, [](const Settings& s) { return s.currency; }));
}

void ViewModel::refresh() {
    // `changed` is emitted even without state, so QML rereads `figures` as the derived class left
    // them.
    if (reader_)
        recompute();
    emit changed();
}

const Reader& ViewModel::reader() const {
    if (!reader_)
        throw std::logic_error("a view model needs the application's state");
    return *reader_;
}

std::string ViewModel::symbol() const {
    // Reads the currency code from the settings at each call, not from a cached value.
    return std::string(currencyOf(reader().read(settingsProvider).currency).symbol);
}

const AppData& ViewModel::appData() const {
    return reader().notifier(dataProvider).state();
}

} // namespace tallowick::ui
