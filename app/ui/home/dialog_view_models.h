#pragma once
// The two dialogs of the insights card. Each reads its texts and values once,
// when it opens, and does not follow changes made while it is open.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/burn.h"
#include "l10n/translations.h"
#include "ui/common/dialog_request.h"

namespace tallowick::ui {

// What the savings dialog shows; the balance set is offered as `initialText`.
struct SavingsDialogFigures {
    Q_GADGET
    QML_VALUE_TYPE(savingsDialogFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString prefix MEMBER prefix)
    Q_PROPERTY(QString initialText MEMBER initialText)
    Q_PROPERTY(bool canRemove MEMBER canRemove)
    Q_PROPERTY(QString removeLabel MEMBER removeLabel)
    Q_PROPERTY(QString cancelLabel MEMBER cancelLabel)
    Q_PROPERTY(QString saveLabel MEMBER saveLabel)

  public:
    QString title, prefix, initialText;
    bool canRemove = false;
    QString removeLabel, cancelLabel, saveLabel;
};

// Answers: "save", "remove" or none.
class SavingsDialogViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the insights card")
    Q_PROPERTY(tallowick::ui::SavingsDialogFigures figures READ figures CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

  public:
    SavingsDialogViewModel(const Translator& t, const std::string& symbol, std::optional<double> savings);

    const SavingsDialogFigures& figures() const { return figures_; }
    QString text() const { return text_; }
    void setText(const QString& text);

  signals:
    void textChanged();

  private:
    SavingsDialogFigures figures_;
    QString text_;
};

// The worth-it dialog's texts and, while the price is a positive amount, the price in burn.
struct WorthItDialogFigures {
    Q_GADGET
    QML_VALUE_TYPE(worthItDialogFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString hint MEMBER hint)
    Q_PROPERTY(QString priceLabel MEMBER priceLabel)
    Q_PROPERTY(QString prefix MEMBER prefix)
    Q_PROPERTY(QString suffix MEMBER suffix)
    Q_PROPERTY(QString closeLabel MEMBER closeLabel)
    Q_PROPERTY(QString noBurn MEMBER noBurn)
    Q_PROPERTY(QString days MEMBER days)
    Q_PROPERTY(QString hours MEMBER hours)

  public:
    QString title, hint, priceLabel, prefix, suffix, closeLabel, noBurn, days, hours;
};

// The price typed, in the user's own burn.
class WorthItDialogViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the insights card")
    Q_PROPERTY(tallowick::ui::WorthItDialogFigures figures READ figures NOTIFY resultChanged)
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY resultChanged)
    Q_PROPERTY(Result result READ result NOTIFY resultChanged)

  public:
    enum Result { Nothing, NoBurn, Figures };
    Q_ENUM(Result)

    WorthItDialogViewModel(const Translator& t, const Burn& burn, const std::string& symbol);

    const WorthItDialogFigures& figures() const { return figures_; }
    QString price() const { return price_; }
    void setPrice(const QString& price);
    Result result() const { return result_; }

  signals:
    void resultChanged();

  private:
    Translator t_;
    Burn burn_;
    Result result_ = Nothing;
    QString price_;
    WorthItDialogFigures figures_;
};

} // namespace tallowick::ui
