#pragma once
// The view models of the home screen's cards: the invitation shown without
// expenses, the expenses card and the insights card.

#include <optional>
#include <string>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "core/dates.h"
#include "state/container.h"
#include "ui/common/row_list_model.h"
#include "ui/common/view_model.h"
#include "ui/home/dialog_view_models.h"

namespace tallowick::ui {

// The date the savings last until: now plus that many whole days on the time
// line, in local time. None past the year 9999, which no date text can hold.
std::optional<Date> freedomUntilDate(TimePoint now, long long days);

class EmptyBurnViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString youBurn READ youBurn NOTIFY changed)
    Q_PROPERTY(QString zero READ zero NOTIFY changed)
    Q_PROPERTY(QString perDay READ perDay NOTIFY changed)
    Q_PROPERTY(QString invitation READ invitation NOTIFY changed)
    Q_PROPERTY(QString addFirst READ addFirst NOTIFY changed)

  public:
    explicit EmptyBurnViewModel(QObject* parent = nullptr);

    QString youBurn() const { return youBurn_; }
    QString zero() const { return zero_; }
    QString perDay() const { return perDay_; }
    QString invitation() const { return invitation_; }
    QString addFirst() const { return addFirst_; }

  private:
    void recompute() override;

    QString youBurn_, zero_, perDay_, invitation_, addFirst_;
};

class ExpensesCardViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QStringList currencies READ currencies CONSTANT)
    Q_PROPERTY(int currencyIndex READ currencyIndex NOTIFY changed)
    // One row per expense, in list order, keyed by its id: name, glyph,
    // category, renewal (empty without a renewal day) and amount; glyph is the
    // category icon.
    Q_PROPERTY(tallowick::ui::RowListModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(bool hasExpenses READ hasExpenses NOTIFY changed)
    Q_PROPERTY(QString totalLabel READ totalLabel NOTIFY changed)
    Q_PROPERTY(QString total READ total NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)

  public:
    explicit ExpensesCardViewModel(QObject* parent = nullptr);

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QStringList currencies() const { return currencies_; }
    int currencyIndex() const { return currencyIndex_; }
    RowListModel* tiles() const { return tiles_; }
    bool hasExpenses() const { return tiles_->count() > 0; }
    QString totalLabel() const { return totalLabel_; }
    QString total() const { return total_; }
    QString addLabel() const { return addLabel_; }

    // The entry picked in the currency picker; an index outside the table does nothing.
    Q_INVOKABLE void pickCurrency(int index);

  private:
    void recompute() override;

    QStringList currencies_;
    int currencyIndex_ = 0;
    RowListModel* tiles_;
    QString title_, subtitle_, totalLabel_, total_, addLabel_;
};

class InsightsCardViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString freedomTitle READ freedomTitle NOTIFY changed)
    Q_PROPERTY(QString editTip READ editTip NOTIFY changed)
    Q_PROPERTY(bool hasDays READ hasDays NOTIFY changed)
    Q_PROPERTY(QString days READ days NOTIFY changed)
    Q_PROPERTY(QString until READ until NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(QString setLabel READ setLabel NOTIFY changed)
    Q_PROPERTY(QString trendIcon READ trendIcon NOTIFY changed)
    Q_PROPERTY(QString trendText READ trendText NOTIFY changed)
    // False: the icon takes the default icon colour.
    Q_PROPERTY(bool trendTinted READ trendTinted NOTIFY changed)
    Q_PROPERTY(QColor trendColor READ trendColor NOTIFY changed)
    Q_PROPERTY(QString worthItLabel READ worthItLabel NOTIFY changed)

  public:
    explicit InsightsCardViewModel(QObject* parent = nullptr);

    QString freedomTitle() const { return freedomTitle_; }
    QString editTip() const { return editTip_; }
    bool hasDays() const { return hasDays_; }
    QString days() const { return days_; }
    QString until() const { return until_; }
    QString hint() const { return hint_; }
    QString prompt() const { return prompt_; }
    QString setLabel() const { return setLabel_; }
    QString trendIcon() const { return trendIcon_; }
    QString trendText() const { return trendText_; }
    bool trendTinted() const { return trendColor_.isValid(); }
    QColor trendColor() const { return trendColor_; }
    QString worthItLabel() const { return worthItLabel_; }

    // The two dialogs; each flow ends when its dialog has closed.
    Q_INVOKABLE void editSavings();
    Q_INVOKABLE void worthIt();
    Q_INVOKABLE void openHistory();

    // The savings dialog: a set balance is offered as a short number; "save"
    // with a positive amount sets it, "remove" clears it, anything else keeps it.
    [[nodiscard]] static QCoro::Task<void> editSavingsFlow(QPointer<InsightsCardViewModel> context,
                                                           Reader reader);
    [[nodiscard]] static QCoro::Task<void> worthItFlow(QPointer<InsightsCardViewModel> context,
                                                       Reader reader);

  signals:
    void savingsDialogRequested(tallowick::ui::SavingsDialogViewModel* dialog);
    void worthItDialogRequested(tallowick::ui::WorthItDialogViewModel* dialog);

  private:
    void recompute() override;

    bool hasDays_ = false;
    QColor trendColor_;
    QString freedomTitle_, editTip_, days_, until_, hint_, prompt_, setLabel_, trendIcon_, trendText_,
        worthItLabel_;
};

} // namespace tallowick::ui
