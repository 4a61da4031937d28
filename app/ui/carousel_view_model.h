#pragma once
// The base of the carousel's view models: each one follows the translation,
// the data and (when it shows amounts) the currency symbol, and emits
// `changed` whenever it has computed its texts again.

#include <string>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "state/container.h"

namespace tallowick::ui {

class CarouselViewModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

  public:
    enum class Follows { TextsAndData, TextsDataAndCurrency };

  signals:
    void changed();

  protected:
    // Takes the state from AppScope; the derived class calls refresh() once it is complete.
    CarouselViewModel(Follows follows, QObject* parent);

    // Reads what the view shows and emits changed().
    void refresh();
    virtual void recompute() = 0;

    // The symbol of the currency chosen in the settings.
    std::string symbol() const;
    Reader& reader() { return reader_; }
    const Reader& reader() const { return reader_; }

  private:
    Reader reader_;
    ProviderSubscription texts_;
    ProviderSubscription data_;
    ProviderSubscription currency_;
};

} // namespace tallowick::ui
