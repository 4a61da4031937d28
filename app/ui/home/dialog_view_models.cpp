#include "ui/home/dialog_view_models.h"

#include "core/insights.h"
#include "ui/common/amount_input.h"
#include "ui/common/translated.h"
#include "ui/home/home_texts.h"

namespace tallowick::ui {

SavingsDialogViewModel::SavingsDialogViewModel(const Translator& t, const std::string& symbol,
                                               std::optional<double> savings)
    : title_(translated(t, "savingsAmount")), prefix_(QString::fromStdString(symbol) + u' '),
      initialText_(savings ? shortNumber(*savings) : QString()), removeLabel_(translated(t, "remove")),
      cancelLabel_(translated(t, "cancel")), saveLabel_(translated(t, "save")), text_(initialText_),
      canRemove_(savings.has_value()) {}

void SavingsDialogViewModel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
}

WorthItDialogViewModel::WorthItDialogViewModel(const Translator& t, const Burn& burn,
                                               const std::string& symbol)
    : t_(t), burn_(burn), title_(translated(t, "worthIt")), hint_(translated(t, "worthItHint")),
      priceLabel_(translated(t, "price")), closeLabel_(translated(t, "close")),
      noBurn_(translated(t, "worthNoBurn")) {
    // This one currency's symbol stands after the amount.
    if (symbol == "FCFA")
        suffix_ = QString::fromStdString(symbol);
    else
        prefix_ = QString::fromStdString(symbol) + u' ';
    setPrice(QString());
}

void WorthItDialogViewModel::setPrice(const QString& price) {
    price_ = price;
    if (!(burn_.daily() > 0)) {
        result_ = NoBurn;
    } else if (const std::optional<double> amount = readAmount(price); amount && *amount > 0) {
        const PriceInBurn inBurn(burn_, *amount);
        result_ = Figures;
        days_ = translated(t_, "worthDays", {{"n", shortNumber(inBurn.days).toStdString()}});
        hours_ = translated(t_, "worthHours", {{"n", shortNumber(inBurn.hours).toStdString()}});
    } else {
        result_ = Nothing;
    }
    emit resultChanged();
}

} // namespace tallowick::ui
