/*
 * Holds the state of the two insights dialogs. The savings dialog takes its texts and its starting
 * value when made and then only tracks the edited text. The worth-it dialog keeps the translator
 * and the burn it was made with, and each new price recomputes which result shows and, for a
 * readable positive price, its day and hour texts.
 */
#include "ui/home/dialog_view_models.h"

#include "core/insights.h"
#include "ui/common/amount_input.h"
#include "ui/common/translated.h"
#include "ui/home/home_texts.h"

namespace tallowick::ui {

SavingsDialogViewModel::SavingsDialogViewModel(const Translator& t, const std::string& symbol,
                                               std::optional<double> savings)
    : figures_{.title = translated(t, "savingsAmount"),
               .prefix = QString::fromStdString(symbol) + u' ',
               .initialText = savings ? shortNumber(*savings) : QString(),
               .canRemove = savings.has_value(),
               .removeLabel = translated(t, "remove"),
               .cancelLabel = translated(t, "cancel"),
               .saveLabel = translated(t, "save")},
      text_(figures_.initialText) {}

void SavingsDialogViewModel::setText(const QString& text) {
    // Setting an equal text emits nothing.
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
}

WorthItDialogViewModel::WorthItDialogViewModel(const Translator& t, const Burn& burn,
                                               const std::string& symbol)
    : t_(t), burn_(burn) {
    figures_.title = translated(t, "worthIt");
    figures_.hint = translated(t, "worthItHint");
    figures_.priceLabel = translated(t, "price");
    figures_.closeLabel = translated(t, "close");
    figures_.noBurn = translated(t, "worthNoBurn");
    // This one currency's symbol stands after the amount.
    if (symbol == "FCFA")
        figures_.suffix = QString::fromStdString(symbol);
    else
        figures_.prefix = QString::fromStdString(symbol) + u' ';
    // Runs the price logic once so result_ holds a value from the start.
    setPrice(QString());
}

void WorthItDialogViewModel::setPrice(const QString& price) {
    price_ = price;
    // Without a daily burn above 0 the result is NoBurn whatever the price, which also keeps the
    // division into days and hours out of reach.
    if (!(burn_.daily() > 0)) {
        result_ = NoBurn;
    } else if (const std::optional<double> amount = readAmount(price); amount && *amount > 0) {
        const PriceInBurn inBurn(burn_, *amount);
        result_ = Figures;
        // The day and hour texts change only when a price gives Figures; for other results they
        // keep their last values.
        figures_.days = translated(t_, "worthDays", {{"n", shortNumber(inBurn.days).toStdString()}});
        figures_.hours = translated(t_, "worthHours", {{"n", shortNumber(inBurn.hours).toStdString()}});
    } else {
        result_ = Nothing;
    }
    // Emitted on every call, even when the result stays the same.
    emit resultChanged();
}

} // namespace tallowick::ui
