#pragma once
// The base of every view model that follows the state: it follows providers
// or selections of them, computes what its view shows again when one of them
// changes, and then emits `changed`.
//
// What a view shows goes to QML as one property, `figures`: a Q_GADGET
// registered with QML_VALUE_TYPE, which QML reads again whole on `changed` and
// qmllint checks field by field. Dialogs hand theirs over the same way.

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "state/app_data.h"
#include "state/container.h"

namespace tallowick::ui {

class ViewModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

  signals:
    void changed();

  protected:
    // Takes the state from AppScope; without one (a view loaded on its own) it follows nothing.
    explicit ViewModel(QObject* parent);
    ViewModel(Reader reader, QObject* parent);

    // From now on a change of the provider's (or the selection's) value calls refresh().
    template <class P> void follow(const P& provider) {
        if (reader_)
            follows_.push_back(reader_->listen(provider, [this](const auto&) { refresh(); }));
    }
    // The translation and the data: what nearly every view shows.
    void followTextsAndData();
    // The currency chosen in the settings, for the views that show its symbol.
    void followCurrency();

    // Computes again and emits changed(); the derived class calls it once it is complete.
    void refresh();
    virtual void recompute() = 0;

    bool hasState() const { return reader_.has_value(); }
    // Throws std::logic_error without one.
    const Reader& reader() const;
    // The symbol of the currency chosen in the settings.
    std::string symbol() const;
    // The data as the state holds it, not a copy: a list can hold 100,000 expenses.
    const AppData& appData() const;

  private:
    std::optional<Reader> reader_;
    std::vector<ProviderSubscription> follows_;
};

} // namespace tallowick::ui
