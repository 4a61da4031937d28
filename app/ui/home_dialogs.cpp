/*
 * Builds the models of the insights card's two dialogs from the translator and currency symbol.
 * The savings dialog starts with the stored savings in short form and offers removal only when
 * savings exist. The worth-it dialog re-runs setPrice on each edit and turns a positive price into
 * days and hours of the user's burn.
 */
#include "ui/home_dialogs.h"

#include "core/insights.h"
#include "ui/amount_input.h"
#include "ui/home_texts.h"

namespace tallowick::ui {

namespace {

QString translated(const Translator& t, std::string_view key, const Params& params = {}) {
    return QString::fromStdString(t(key, params));
}

} // namespace

SavingsDialogModel::SavingsDialogModel(const Translator& t, const std::string& symbol,
                                       std::optional<double> savings)
    : title_(translated(t, "savingsAmount")), prefix_(QString::fromStdString(symbol) + u' '),
      initialText_(savings ? shortNumber(*savings) : QString()), removeLabel_(translated(t, "remove")),
      cancelLabel_(translated(t, "cancel")), saveLabel_(translated(t, "save")), text_(initialText_),
      canRemove_(savings.has_value()) {}

void SavingsDialogModel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
}

// The translator and burn are kept as members because setPrice needs them on every later edit, not
// only here.
WorthItDialogModel::WorthItDialogModel(const Translator& t, const Burn& burn, const std::string& symbol)
    : t_(t), burn_(burn), title_(translated(t, "worthIt")), hint_(translated(t, "worthItHint")),
      priceLabel_(translated(t, "price")), closeLabel_(translated(t, "close")),
      noBurn_(translated(t, "worthNoBurn")) {
    // This one currency's symbol stands after the amount.
    if (symbol == "FCFA")
        suffix_ = QString::fromStdString(symbol);
    else
        prefix_ = QString::fromStdString(symbol) + u' ';
    // Runs the same rules as a user edit, so the result is already NoBurn or Nothing before the
    // dialog first shows.
    setPrice(QString());
}

void WorthItDialogModel::setPrice(const QString& price) {
    price_ = price;
    // Written as a negated `> 0` so that a NaN daily burn also counts as no burn.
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
    // Emitted on every call, even when the result is unchanged, so the bound figures and price are
    // re-read.
    emit resultChanged();
}

} // namespace tallowick::ui
