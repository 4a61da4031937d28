/*
 * `ExpenseEditorViewModel` starts the `editExpense` coroutine to add or edit an expense.
 * `editExpense` hands an `ExpenseSheetViewModel` to QML through `sheetRequested` and awaits the
 * close answer, then deletes, saves or shows a snack bar. After the first expense is saved it runs
 * `offerReminders`, which shows its offer at most once (guarded by a stored flag) and, on "yes",
 * asks for notification permission and syncs. Choosing a renewal day on the sheet runs
 * `askPermission`. Each object handed to QML is owned by a `unique_ptr` in the coroutine frame, so
 * it lives until that coroutine returns.
 */
#include "ui/editor/editor_view_models.h"

#include <memory>

#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/sync_outside.h"
#include "state/t_provider.h"
#include "ui/common/app_scope.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

namespace {

// The stored flag that marks the reminders offer as made. Once it is true, the offer never shows
// again.
const QString notifAsked = QStringLiteral("notif_asked");

} // namespace

ExpenseEditorViewModel::ExpenseEditorViewModel(QObject* parent)
    : QObject(parent), reader_(AppScope::reader()) {}

// The task is not awaited. The `QPointer` lets the flow notice when this view model is gone.
void ExpenseEditorViewModel::add() {
    (void)editExpense(QPointer<ExpenseEditorViewModel>(this), reader_, std::nullopt);
}

// A linear search over the current expenses. An unknown id does nothing. The match is copied into
// the flow's parameter.
void ExpenseEditorViewModel::edit(const QString& id) {
    const std::string wanted = id.toStdString();
    for (const Expense& e : reader_.read(dataProvider).expenses) {
        if (e.id == wanted) {
            (void)editExpense(QPointer<ExpenseEditorViewModel>(this), reader_, e);
            return;
        }
    }
}

// Every label is translated once, at construction.
ExpenseSheetViewModel::ExpenseSheetViewModel(const Translator& t, const std::optional<Expense>& edited,
                                             QPointer<ExpenseEditorViewModel> page)
    : page_(std::move(page)), notifDenied_(translated(t, "notifDenied")) {
    figures_.editing = edited.has_value();
    figures_.title = translated(t, edited ? "editExpense" : "addExpense");
    figures_.nameLabel = translated(t, "expenseName");
    // Joins the two translations with a space.
    figures_.amountLabel = translated(t, "amount") + u' ' + translated(t, "perMonthShort");
    figures_.categoryLabel = translated(t, "category");
    figures_.renewalLabel = translated(t, "renewalDay");
    figures_.renewalHelp = translated(t, "renewalHelp");
    figures_.saveLabel = translated(t, edited ? "save" : "addExpense");
    figures_.deleteLabel = translated(t, "delete");
    // Only an edit pre-fills the input. A new expense keeps the `EditorInput` defaults: empty
    // texts, "Other" and no renewal day.
    if (edited) {
        input_.name = QString::fromStdString(edited->name);
        input_.amount = amountFieldText(edited->amount);
        input_.category = edited->category;
        input_.renewalDay = edited->renewalDay;
    }
    // Index 0 is "none" and index d is day d, giving 32 items whose indices match the argument of
    // `chooseRenewal`.
    figures_.renewalItems.append(translated(t, "renewalNone"));
    for (int day = 1; day <= 31; ++day)
        figures_.renewalItems.append(translated(t, "renewalOnDay", {{"day", std::to_string(day)}}));
    // The chips follow the order of `categories`, so a chip's index is what `categoryIndex`
    // returns.
    for (std::string_view category : categories) {
        QVariantMap chip;
        chip[QStringLiteral("icon")] = catIcon(category);
        chip[QStringLiteral("label")] = translated(t, categoryKey(category));
        figures_.chips.append(chip);
    }
}

void ExpenseSheetViewModel::setName(const QString& name) {
    if (name == input_.name)
        return;
    input_.name = name;
    emit nameChanged();
}

void ExpenseSheetViewModel::setAmount(const QString& amount) {
    if (amount == input_.amount)
        return;
    input_.amount = amount;
    emit amountChanged();
}

int ExpenseSheetViewModel::categoryIndex() const {
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (categories[i] == input_.category)
            return static_cast<int>(i);
    }
    // An edited expense stored under a name outside the nine gets -1, so no chip is selected.
    return -1;
}

void ExpenseSheetViewModel::selectCategory(int index) {
    // An out-of-range index, or the current one, changes nothing and emits nothing.
    if (index < 0 || index >= static_cast<int>(categories.size()) || index == categoryIndex())
        return;
    input_.category = std::string(categories[static_cast<std::size_t>(index)]);
    emit categoryChanged();
}

void ExpenseSheetViewModel::chooseRenewal(int index) {
    if (index < 0 || index > 31)
        return;
    // Index 0 clears the day; 1 to 31 set it.
    const std::optional<int> day = index == 0 ? std::nullopt : std::optional<int>(index);
    if (day != input_.renewalDay) {
        input_.renewalDay = day;
        emit renewalChanged();
    }
    // Permission is asked on every choice of a day, including the same day chosen again.
    if (day)
        (void)askPermission(QPointer<ExpenseSheetViewModel>(this));
}

QCoro::Task<void> ExpenseSheetViewModel::askPermission(QPointer<ExpenseSheetViewModel> sheet) {
    // The question goes through the services of the editor page's state.
    const std::shared_ptr<AppServices> services =
        sheet && sheet->page_ ? sheet->page_->reader().read(servicesProvider) : nullptr;
    if (!services)
        co_return;
    const bool granted = co_await services->notifications.requestPermission();
    // The sheet and the page are checked again because either may have been destroyed during the
    // await.
    if (!granted && sheet && !sheet->done() && sheet->page_)
        emit sheet->page_->snackBarRequested(sheet->notifDenied_);
}

RemindersOfferViewModel::RemindersOfferViewModel(const Translator& t)
    : figures_{.title = translated(t, "stayOnTrackTitle"),
               .body = translated(t, "stayOnTrackBody"),
               .notNowLabel = translated(t, "notNow"),
               .allowLabel = translated(t, "allow")} {}

QCoro::Task<void> editExpense(QPointer<ExpenseEditorViewModel> page, Reader reader,
                              std::optional<Expense> expense) {
    // The translator is read before the page check.
    const Translator t = reader.read(tProvider);
    if (!page)
        co_return;
    // The sheet is owned here, so the pointer QML receives stays valid while the flow awaits the
    // close.
    auto sheet = std::make_unique<ExpenseSheetViewModel>(t, expense, page);
    sheet->closeWithout(page);
    emit page->sheetRequested(sheet.get());
    const std::optional<QString> answer = co_await sheet->closed();

    // "delete" acts only on an edit. For a new expense it falls to the next check and ends the
    // flow.
    if (answer == QStringLiteral("delete") && expense) {
        co_await reader.notifier(dataProvider).deleteExpense(expense->id);
        co_return;
    }
    // Any other answer, including no answer, ends the flow without saving.
    if (answer != QStringLiteral("save"))
        co_return;

    // The currency is the one set at the moment of saving.
    const std::string currency = reader.read(settingsProvider).currency;
    const std::optional<Expense> saved =
        buildExpense(expense, sheet->input(), currency, toLocal(reader.read(clockProvider)()));
    if (!saved) {
        if (page)
            emit page->snackBarRequested(translated(t, "fillNameAmount"));
        co_return;
    }
    // This is checked before saving, so it is true only when the list was empty before this save.
    const bool first = reader.read(dataProvider).expenses.empty();
    co_await reader.notifier(dataProvider).saveExpense(*saved);
    // The page is checked after the save because it may have gone during the await.
    if (first && page)
        co_await offerReminders(page, reader);
    else
        (void)reader.read(servicesProvider)->ads.naturalBreak();
}

QCoro::Task<void> offerReminders(QPointer<ExpenseEditorViewModel> page, Reader reader) {
    const std::shared_ptr<platform::KeyValueStore> store = reader.read(prefsProvider);
    // A missing value counts as not asked.
    if (store->getBool(notifAsked).value_or(false))
        co_return;
    // The flag is set before the offer shows, so the offer never repeats, even when it is
    // dismissed or the page has gone.
    co_await store->setBool(notifAsked, true);
    if (!page)
        co_return;
    auto offer = std::make_unique<RemindersOfferViewModel>(reader.read(tProvider));
    offer->closeWithout(page);
    emit page->offerRequested(offer.get());
    // The result of the permission request is not used; `syncOutside` runs either way.
    if (co_await offer->closed() != QStringLiteral("yes"))
        co_return;
    (void)co_await reader.read(servicesProvider)->notifications.requestPermission();
    syncOutside(reader);
}

} // namespace tallowick::ui
