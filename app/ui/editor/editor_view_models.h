#pragma once
// The expense editor: the bottom sheet's model, the flow from opening the
// sheet to the save (or delete) and the one-time reminders offer.
//
// The page that shows the editor creates one ExpenseEditorViewModel; its cards call
// add() and edit(). The flows hand sheets, dialogs and snack bar texts to the
// page through the editor's signals, and stop asking the page for anything
// once it has gone.

#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "core/records.h"
#include "l10n/translations.h"
#include "state/container.h"
#include "ui/common/dialog_request.h"
#include "ui/editor/editor_rules.h"

namespace tallowick::ui {

class ExpenseEditorViewModel;

// Answers: "save", "delete" or none.
class ExpenseSheetViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the expense editor")
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString nameLabel READ nameLabel CONSTANT)
    Q_PROPERTY(QString amountLabel READ amountLabel CONSTANT)
    Q_PROPERTY(QString categoryLabel READ categoryLabel CONSTANT)
    Q_PROPERTY(QString renewalLabel READ renewalLabel CONSTANT)
    Q_PROPERTY(QString renewalHelp READ renewalHelp CONSTANT)
    // "No reminder", then the days 1 to 31.
    Q_PROPERTY(QStringList renewalItems READ renewalItems CONSTANT)
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    Q_PROPERTY(QString deleteLabel READ deleteLabel CONSTANT)
    // One map per category in chip order: icon and label.
    Q_PROPERTY(QVariantList chips READ chips CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY amountChanged)
    // The chip of the current category; -1 for a stored category outside the nine.
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY categoryChanged)
    // 0: no reminder; otherwise the day of the month.
    Q_PROPERTY(int renewalIndex READ renewalIndex NOTIFY renewalChanged)

  public:
    ExpenseSheetViewModel(const Translator& t, const std::optional<Expense>& edited,
                          QPointer<ExpenseEditorViewModel> page);

    bool editing() const { return editing_; }
    QString title() const { return title_; }
    QString nameLabel() const { return nameLabel_; }
    QString amountLabel() const { return amountLabel_; }
    QString categoryLabel() const { return categoryLabel_; }
    QString renewalLabel() const { return renewalLabel_; }
    QString renewalHelp() const { return renewalHelp_; }
    QStringList renewalItems() const { return renewalItems_; }
    QString saveLabel() const { return saveLabel_; }
    QString deleteLabel() const { return deleteLabel_; }
    QVariantList chips() const { return chips_; }
    QString name() const { return input_.name; }
    void setName(const QString& name);
    QString amount() const { return input_.amount; }
    void setAmount(const QString& amount);
    int categoryIndex() const;
    int renewalIndex() const { return input_.renewalDay.value_or(0); }

    // Selecting the current chip again changes nothing.
    Q_INVOKABLE void selectCategory(int index);
    // A day asks for notification permission; a refusal while the sheet is
    // open shows notifDenied on the page. The choice stands either way.
    Q_INVOKABLE void chooseRenewal(int index);

    const EditorInput& input() const { return input_; }

  signals:
    void nameChanged();
    void amountChanged();
    void categoryChanged();
    void renewalChanged();

  private:
    static QCoro::Task<void> askPermission(QPointer<ExpenseSheetViewModel> sheet);

    QPointer<ExpenseEditorViewModel> page_;
    QString notifDenied_;
    bool editing_ = false;
    EditorInput input_;
    QStringList renewalItems_;
    QVariantList chips_;
    QString title_, nameLabel_, amountLabel_, categoryLabel_, renewalLabel_, renewalHelp_, saveLabel_,
        deleteLabel_;
};

// Answers: "yes" or none.
class RemindersOfferViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the expense editor")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(QString notNowLabel READ notNowLabel CONSTANT)
    Q_PROPERTY(QString allowLabel READ allowLabel CONSTANT)

  public:
    explicit RemindersOfferViewModel(const Translator& t);

    QString title() const { return title_; }
    QString body() const { return body_; }
    QString notNowLabel() const { return notNowLabel_; }
    QString allowLabel() const { return allowLabel_; }

  private:
    QString title_, body_, notNowLabel_, allowLabel_;
};

class ExpenseEditorViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

  public:
    explicit ExpenseEditorViewModel(QObject* parent = nullptr);

    // A new expense; an expense of the current list, by id (gone: nothing opens).
    Q_INVOKABLE void add();
    Q_INVOKABLE void edit(const QString& id);

    const Reader& reader() const { return reader_; }

  signals:
    void sheetRequested(tallowick::ui::ExpenseSheetViewModel* sheet);
    void offerRequested(tallowick::ui::RemindersOfferViewModel* offer);
    void snackBarRequested(const QString& text);

  private:
    Reader reader_;
};

// The whole editor flow for a new expense (none) or the given one: the sheet,
// then the delete, or the validated save and either the reminders offer
// (after a first expense) or a natural break. A failed save or delete ends it
// with the repository's error.
[[nodiscard]] QCoro::Task<void> editExpense(QPointer<ExpenseEditorViewModel> page, Reader reader,
                                            std::optional<Expense> expense);

// Made once per installation: "notif_asked" is stored before the dialog opens.
[[nodiscard]] QCoro::Task<void> offerReminders(QPointer<ExpenseEditorViewModel> page, Reader reader);

} // namespace tallowick::ui
