/*
 * Checks the expense sheet with the fixture's fake notifications: a refused permission sends a
 * notice through the editor page while the chosen day is kept, and a stored category outside the
 * chips selects none and stays until a chip is picked.
 */
#include "app_ui_fixture.h"
#include "ui/editor/editor_view_models.h"

namespace tallowick::test {
namespace {

using ui::ExpenseEditorViewModel;
using ui::ExpenseSheetViewModel;

class EditorSheetTest : public AppUiTest {};

TEST_F(EditorSheetTest, ADayAsksForPermissionAndARefusalShowsNotifDeniedWhileTheSheetIsOpen) {
    state();
    ExpenseEditorViewModel page;
    QStringList snacks;
    QObject::connect(&page, &ExpenseEditorViewModel::snackBarRequested, &page,
                     [&](const QString& t) { snacks.append(t); });
    notifications->permission = false;

    // The page is handed to the sheet, and notices arrive through the page's snackBarRequested.
    ExpenseSheetViewModel sheet(Translator("en"), std::nullopt, &page);
    sheet.chooseRenewal(31);
    sheet.chooseRenewal(0);
    // Two choices before settle() lead to one permission request and one notice; day 0 ends with
    // no renewal and index 0.
    settle();
    EXPECT_EQ(notifications->permissionAsked.size(), 1u);
    EXPECT_EQ(sheet.renewalIndex(), 0);
    EXPECT_EQ(sheet.input().renewalDay, std::nullopt);
    EXPECT_EQ(
        snacks,
        QStringList{QStringLiteral(
            "Notifications are off for Tallowick. Turn them on in your phone settings to get reminders.")});

    // Refused again: the day stays chosen all the same.
    sheet.chooseRenewal(15);
    settle();
    EXPECT_EQ(sheet.input().renewalDay, std::optional<int>(15));
    EXPECT_EQ(snacks.size(), 2);

    // Granted: no notice.
    notifications->permission = true;
    sheet.chooseRenewal(20);
    settle();
    EXPECT_EQ(snacks.size(), 2);
}

TEST_F(EditorSheetTest, AStoredCategoryOutsideTheNineSelectsNoChipAndStaysUntilOneIsPicked) {
    state();
    Expense odd;
    odd.id = "x";
    odd.name = "Odd";
    odd.amount = 30;
    odd.category = "Pets";
    ExpenseSheetViewModel sheet(Translator("en"), odd, nullptr);
    // -1 means no chip is selected, while the stored "Pets" stays in the input.
    EXPECT_EQ(sheet.categoryIndex(), -1);
    EXPECT_EQ(sheet.input().category, "Pets");
    EXPECT_EQ(sheet.amount(), QStringLiteral("30"));
    EXPECT_EQ(sheet.figures().title, QStringLiteral("Edit expense"));
    EXPECT_EQ(sheet.figures().saveLabel, QStringLiteral("Save"));

    sheet.selectCategory(0);
    EXPECT_EQ(sheet.input().category, "Rent");
    int changes = 0;
    QObject::connect(&sheet, &ExpenseSheetViewModel::categoryChanged, &sheet, [&] { ++changes; });
    // Picking the chip already chosen emits no categoryChanged.
    sheet.selectCategory(0);
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace tallowick::test
