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

// What the invitation shows.
struct EmptyBurnFigures {
    Q_GADGET
    QML_VALUE_TYPE(emptyBurnFigures)
    Q_PROPERTY(QString youBurn MEMBER youBurn)
    Q_PROPERTY(QString zero MEMBER zero)
    Q_PROPERTY(QString perDay MEMBER perDay)
    Q_PROPERTY(QString invitation MEMBER invitation)
    Q_PROPERTY(QString addFirst MEMBER addFirst)

  public:
    QString youBurn, zero, perDay, invitation, addFirst;
};

class EmptyBurnViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::EmptyBurnFigures figures READ figures NOTIFY changed)

  public:
    explicit EmptyBurnViewModel(QObject* parent = nullptr);

    const EmptyBurnFigures& figures() const { return figures_; }

  private:
    void recompute() override;

    EmptyBurnFigures figures_;
};

// The expenses card's texts and the currency in force; the tiles are a list model of their own.
struct ExpensesCardFigures {
    Q_GADGET
    QML_VALUE_TYPE(expensesCardFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(int currencyIndex MEMBER currencyIndex)
    Q_PROPERTY(QString totalLabel MEMBER totalLabel)
    Q_PROPERTY(QString total MEMBER total)
    Q_PROPERTY(QString addLabel MEMBER addLabel)

  public:
    QString title, subtitle;
    int currencyIndex = 0; // in `currencies`
    QString totalLabel, total, addLabel;
};

class ExpensesCardViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::ExpensesCardFigures figures READ figures NOTIFY changed)
    Q_PROPERTY(QStringList currencies READ currencies CONSTANT)
    // One row per expense, in list order, keyed by its id: name, glyph,
    // category, renewal (empty without a renewal day) and amount; glyph is the
    // category icon.
    Q_PROPERTY(tallowick::ui::RowListModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(bool hasExpenses READ hasExpenses NOTIFY changed)

  public:
    explicit ExpensesCardViewModel(QObject* parent = nullptr);

    const ExpensesCardFigures& figures() const { return figures_; }
    QStringList currencies() const { return currencies_; }
    RowListModel* tiles() const { return tiles_; }
    bool hasExpenses() const { return tiles_->count() > 0; }

    // The entry picked in the currency picker; an index outside the table does nothing.
    Q_INVOKABLE void pickCurrency(int index);

  private:
    void recompute() override;

    QStringList currencies_;
    RowListModel* tiles_;
    ExpensesCardFigures figures_;
};

// What the insights card shows: the freedom runway, the month's trend and the worth-it row.
struct InsightsCardFigures {
    Q_GADGET
    QML_VALUE_TYPE(insightsCardFigures)
    Q_PROPERTY(QString freedomTitle MEMBER freedomTitle)
    Q_PROPERTY(QString editTip MEMBER editTip)
    Q_PROPERTY(bool hasDays MEMBER hasDays)
    Q_PROPERTY(QString days MEMBER days)
    Q_PROPERTY(QString until MEMBER until)
    Q_PROPERTY(QString hint MEMBER hint)
    Q_PROPERTY(QString prompt MEMBER prompt)
    Q_PROPERTY(QString setLabel MEMBER setLabel)
    Q_PROPERTY(QString trendIcon MEMBER trendIcon)
    Q_PROPERTY(QString trendText MEMBER trendText)
    // False: the icon takes the default icon colour.
    Q_PROPERTY(bool trendTinted READ trendTinted)
    Q_PROPERTY(QColor trendColor MEMBER trendColor)
    Q_PROPERTY(QString worthItLabel MEMBER worthItLabel)

  public:
    QString freedomTitle, editTip;
    bool hasDays = false;
    QString days, until, hint, prompt, setLabel, trendIcon, trendText;
    QColor trendColor; // not valid: the default icon colour
    QString worthItLabel;

    bool trendTinted() const { return trendColor.isValid(); }
};

class InsightsCardViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::InsightsCardFigures figures READ figures NOTIFY changed)

  public:
    explicit InsightsCardViewModel(QObject* parent = nullptr);

    const InsightsCardFigures& figures() const { return figures_; }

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

    InsightsCardFigures figures_;
};

} // namespace tallowick::ui
