#pragma once
// The home-screen widget: the snapshot of the current figures, the service that
// hands it to the widget, and the routes of widget taps.

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include "core/dates.h"
#include "core/records.h"
#include "l10n/translations.h"
#include "services/route_holder.h"

namespace tallowick {

// Keyed values in the order the widget receives them; each value holds a bool,
// a QString, a double or a qint64.
using WidgetSnapshot = std::vector<std::pair<QString, QVariant>>;

WidgetSnapshot widgetSnapshot(const std::vector<Expense>& expenses, const std::vector<BurnRecord>& history,
                              const LocalDateTime& now, std::optional<double> savings,
                              std::string_view symbol, const Translator& t);

class HomeWidgets {
  public:
    HomeWidgets() = default;
    HomeWidgets(const HomeWidgets&) = delete;
    HomeWidgets& operator=(const HomeWidgets&) = delete;

    // Prepares the bridge once per run, whatever the outcome; never fails.
    QCoro::Task<void> init();
    // Saves every value in order, then updates the widget; the first failure ends it silently.
    QCoro::Task<void> publish(WidgetSnapshot snapshot);
    // The path of a widget link ("/" when empty) becomes the tapped route; no link does nothing.
    void _route(const std::optional<QUrl>& link);

    RouteHolder& tappedRoute() { return tappedRoute_; }
    bool initialised() const { return initialised_; }

  private:
    bool initialised_ = false;
    RouteHolder tappedRoute_;
};

} // namespace tallowick
