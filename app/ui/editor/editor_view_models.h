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

// What the sheet shows besides the fields, fixed while it is open.
struct ExpenseSheetFigures {
    Q_GADGET
    QML_VALUE_TYPE(expenseSheetFigures)
    Q_PROPERTY(bool editing MEMBER editing)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString nameLabel MEMBER nameLabel)
    Q_PROPERTY(QString amountLabel MEMBER amountLabel)
    Q_PROPERTY(QString categoryLabel MEMBER categoryLabel)
    Q_PROPERTY(QString renewalLabel MEMBER renewalLabel)
    Q_PROPERTY(QString renewalHelp MEMBER renewalHelp)
    Q_PROPERTY(QStringList renewalItems MEMBER renewalItems)
    Q_PROPERTY(QString saveLabel MEMBER saveLabel)
    Q_PROPERTY(QString deleteLabel MEMBER deleteLabel)
    Q_PROPERTY(QVariantList chips MEMBER chips)

  public:
    bool editing = false;
    QString title, nameLabel, amountLabel, categoryLabel, renewalLabel, renewalHelp;
    QStringList renewalItems; // "No reminder", then the days 1 to 31
    QString saveLabel, deleteLabel;
    QVariantList chips; // one map per category in chip order: icon and label
};

// Answers: "save", "delete" or none.
class ExpenseSheetViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the expense editor")
    Q_PROPERTY(tallowick::ui::ExpenseSheetFigures figures READ figures CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY amountChanged)
    // The chip of the current category; -1 for a stored category outside the nine.
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY categoryChanged)
    // 0: no reminder; otherwise the day of the month.
    Q_PROPERTY(int renewalIndex READ renewalIndex NOTIFY renewalChanged)

  public:
    ExpenseSheetViewModel(const Translator& t, const std::optional<Expense>& edited,
                          QPointer<ExpenseEditorViewModel> page);

    const ExpenseSheetFigures& figures() const { return figures_; }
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
    ExpenseSheetFigures figures_;
    EditorInput input_;
};

struct RemindersOfferFigures {
    Q_GADGET
    QML_VALUE_TYPE(remindersOfferFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString notNowLabel MEMBER notNowLabel)
    Q_PROPERTY(QString allowLabel MEMBER allowLabel)

  public:
    QString title, body, notNowLabel, allowLabel;
};

// Answers: "yes" or none.
class RemindersOfferViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the expense editor")
    Q_PROPERTY(tallowick::ui::RemindersOfferFigures figures READ figures CONSTANT)

  public:
    explicit RemindersOfferViewModel(const Translator& t);

    const RemindersOfferFigures& figures() const { return figures_; }

  private:
    RemindersOfferFigures figures_;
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
