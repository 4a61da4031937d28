#pragma once
// The history screen's state: the month chart and the month rows, derived from the burn history
// in the language and currency of the settings, again at every change of any of them.

#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "state/container.h"
#include "ui/common/row_list_model.h"
#include "ui/common/view_model.h"
#include "ui/history/history_chart.h"
#include "ui/history/history_content.h"

namespace tallowick::ui {

class HistoryViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::HistoryContent figures READ figures NOTIFY changed)
    // Newest month first, keyed by month: title, subtitle, change (empty without one), icon and
    // iconColor (not valid for the default colour).
    Q_PROPERTY(tallowick::ui::RowListModel* rows READ rows CONSTANT)

  public:
    // Reads the application's state container (AppScope).
    explicit HistoryViewModel(QObject* parent = nullptr);
    HistoryViewModel(Reader reader, QObject* parent = nullptr);

    const HistoryContent& figures() const { return figures_; }
    RowListModel* rows() const { return rows_; }

  private:
    void followState();
    void recompute() override;

    HistoryContent figures_;
    RowListModel* rows_;
};

} // namespace tallowick::ui
