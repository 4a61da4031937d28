#pragma once
// The two dialogs of the insights card. Each reads its texts and values once,
// when it opens, and does not follow changes made while it is open.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/burn.h"
#include "l10n/translations.h"
#include "ui/common/dialog_request.h"

namespace tallowick::ui {

// Answers: "save", "remove" or none.
class SavingsDialogViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the insights card")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString prefix READ prefix CONSTANT)
    Q_PROPERTY(QString initialText READ initialText CONSTANT)
    Q_PROPERTY(bool canRemove READ canRemove CONSTANT)
    Q_PROPERTY(QString removeLabel READ removeLabel CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

  public:
    SavingsDialogViewModel(const Translator& t, const std::string& symbol, std::optional<double> savings);

    QString title() const { return title_; }
    QString prefix() const { return prefix_; }
    QString initialText() const { return initialText_; }
    bool canRemove() const { return canRemove_; }
    QString removeLabel() const { return removeLabel_; }
    QString cancelLabel() const { return cancelLabel_; }
    QString saveLabel() const { return saveLabel_; }
    QString text() const { return text_; }
    void setText(const QString& text);

  signals:
    void textChanged();

  private:
    QString title_, prefix_, initialText_, removeLabel_, cancelLabel_, saveLabel_, text_;
    bool canRemove_ = false;
};

// The price typed, in the user's own burn.
class WorthItDialogViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the insights card")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString priceLabel READ priceLabel CONSTANT)
    Q_PROPERTY(QString prefix READ prefix CONSTANT)
    Q_PROPERTY(QString suffix READ suffix CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY resultChanged)
    Q_PROPERTY(Result result READ result NOTIFY resultChanged)
    Q_PROPERTY(QString noBurn READ noBurn CONSTANT)
    Q_PROPERTY(QString days READ days NOTIFY resultChanged)
    Q_PROPERTY(QString hours READ hours NOTIFY resultChanged)

  public:
    enum Result { Nothing, NoBurn, Figures };
    Q_ENUM(Result)

    WorthItDialogViewModel(const Translator& t, const Burn& burn, const std::string& symbol);

    QString title() const { return title_; }
    QString hint() const { return hint_; }
    QString priceLabel() const { return priceLabel_; }
    QString prefix() const { return prefix_; }
    QString suffix() const { return suffix_; }
    QString closeLabel() const { return closeLabel_; }
    QString price() const { return price_; }
    void setPrice(const QString& price);
    Result result() const { return result_; }
    QString noBurn() const { return noBurn_; }
    QString days() const { return days_; }
    QString hours() const { return hours_; }

  signals:
    void resultChanged();

  private:
    Translator t_;
    Burn burn_;
    Result result_ = Nothing;
    QString title_, hint_, priceLabel_, prefix_, suffix_, closeLabel_, price_, noBurn_, days_, hours_;
};

} // namespace tallowick::ui
