/*
 * Tests the home screen's savings dialog, its worth-it price dialog and the insights card as view
 * models over app state from AppUiTest, with no QML page loaded. The savings dialog is driven
 * through InsightsCardViewModel::editSavingsFlow: the flow emits savingsDialogRequested with a
 * dialog, the test answers it with setText and finish, and the settings provider's savings value
 * is read afterwards. The worth-it dialog and the card are checked through figures() after each
 * input or settings change.
 */
#include <functional>

#include "app_ui_fixture.h"
#include "ui/home/card_view_models.h"
#include "ui/home/dialog_view_models.h"

namespace tallowick::test {
namespace {

using ui::InsightsCardViewModel;
using ui::SavingsDialogViewModel;
using ui::WorthItDialogViewModel;

class HomeDialogsTest : public AppUiTest {
  protected:
    // Runs the savings dialog; `answer` plays the user on the open dialog.
    void editSavings(const std::function<void(SavingsDialogViewModel&)>& answer) {
        state();
        InsightsCardViewModel card;
        // The handler runs inside the flow when it opens the dialog, so the answer is given before
        // runTask drives the flow to its end. Using the card as context disconnects the handler
        // once the card is gone.
        QObject::connect(&card, &InsightsCardViewModel::savingsDialogRequested, &card,
                         [&](SavingsDialogViewModel* dialog) { answer(*dialog); });
        runTask(InsightsCardViewModel::editSavingsFlow(&card, reader()));
    }
    // Reads straight from the settings provider, so nullopt means no savings stored.
    std::optional<double> savings() { return state().read(settingsProvider).savings; }
};

TEST_F(HomeDialogsTest, TheSavingsDialogSavesOnlyAPositiveAmount) {
    editSavings([](SavingsDialogViewModel& d) {
        EXPECT_EQ(d.figures().initialText, QString());
        EXPECT_FALSE(d.figures().canRemove);
        EXPECT_EQ(d.figures().prefix, QStringLiteral("$ "));
        // Space-grouped digits with a comma decimal are read as 1234.5.
        d.setText(QStringLiteral("1 234,5"));
        d.finish(QStringLiteral("save"));
    });
    EXPECT_EQ(savings(), std::optional<double>(1234.5));

    // Zero, a negative, non-numeric text, empty text and 1e400, which overflows a double, are each
    // rejected, and the saved 1234.5 stays.
    for (const char16_t* typed : {u"0", u"-3", u"abc", u"", u"1e400"}) {
        editSavings([&](SavingsDialogViewModel& d) {
            d.setText(QString::fromUtf16(typed));
            d.finish(QStringLiteral("save"));
        });
        EXPECT_EQ(savings(), std::optional<double>(1234.5)) << QString::fromUtf16(typed).toStdString();
    }
    // Closed without an answer: nothing changes, whatever was typed.
    editSavings([](SavingsDialogViewModel& d) {
        d.setText(QStringLiteral("5"));
        // A null answer is the dialog closed without a choice, so the typed 5 is ignored.
        d.finish(QString());
    });
    EXPECT_EQ(savings(), std::optional<double>(1234.5));
}

TEST_F(HomeDialogsTest, TheSavingsDialogOffersTheBalanceShortAndRemovesIt) {
    state().notifier(settingsProvider).setSavings(1234.56);
    editSavings([](SavingsDialogViewModel& d) {
        // The stored balance is offered rounded to a whole number, so 1234.56 shows as 1235;
        // removing is offered because a balance exists.
        EXPECT_EQ(d.figures().initialText, QStringLiteral("1235"));
        EXPECT_TRUE(d.figures().canRemove);
        d.finish(QStringLiteral("remove"));
    });
    EXPECT_EQ(savings(), std::nullopt);
    // Removing clears the setting and also deletes its stored key.
    EXPECT_FALSE(prefs->contains(QStringLiteral("savings_balance")));
}

TEST_F(HomeDialogsTest, ThePageGoingAwayClosesTheDialogWithoutAnAnswer) {
    state();
    auto card = std::make_unique<InsightsCardViewModel>();
    SavingsDialogViewModel* open = nullptr;
    QObject::connect(card.get(), &InsightsCardViewModel::savingsDialogRequested, card.get(),
                     [&](SavingsDialogViewModel* dialog) { open = dialog; });
    // The flow is started but not yet run; its dialog is already open and captured.
    auto flow = InsightsCardViewModel::editSavingsFlow(card.get(), reader());
    ASSERT_TRUE(open);
    open->setText(QStringLiteral("50"));
    // Destroying the card while the dialog waits ends the dialog with no answer, so running the
    // flow afterwards saves nothing, not even the typed 50.
    card.reset();
    runTask(std::move(flow));
    EXPECT_EQ(savings(), std::nullopt);
}

TEST_F(HomeDialogsTest, WorthItShowsAPriceInDaysAndHoursOfTheBurn) {
    const Burn burn{3000}; // 100 a day
    WorthItDialogViewModel dialog(Translator("en"), burn, "$");
    EXPECT_EQ(dialog.result(), WorthItDialogViewModel::Nothing);
    EXPECT_EQ(dialog.figures().prefix, QStringLiteral("$ "));
    EXPECT_EQ(dialog.figures().suffix, QString());

    dialog.setPrice(QStringLiteral("50"));
    EXPECT_EQ(dialog.result(), WorthItDialogViewModel::Figures);
    // 50 at 100 a day is 0.5 days, and 0.5 × 24 is 12 hours; 1500 gives 15 days and 360 hours.
    EXPECT_EQ(dialog.figures().days, QStringLiteral("0.5 days of your burn"));
    EXPECT_EQ(dialog.figures().hours, QStringLiteral("12 hours of your burn"));
    dialog.setPrice(QStringLiteral("1500"));
    EXPECT_EQ(dialog.figures().days, QStringLiteral("15 days of your burn"));
    EXPECT_EQ(dialog.figures().hours, QStringLiteral("360 hours of your burn"));
    // Zero, negative, non-numeric, empty and infinite prices all give Nothing.
    for (const char16_t* typed : {u"0", u"-2", u"x", u"", u"inf"}) {
        dialog.setPrice(QString::fromUtf16(typed));
        EXPECT_EQ(dialog.result(), WorthItDialogViewModel::Nothing)
            << QString::fromUtf16(typed).toStdString();
    }

    // With no burn the result is NoBurn whatever the price. The symbol "FCFA" goes after the
    // amount with no prefix, whereas "$" went before it followed by a space.
    WorthItDialogViewModel noBurn(Translator("en"), Burn{0}, "FCFA");
    noBurn.setPrice(QStringLiteral("50"));
    EXPECT_EQ(noBurn.result(), WorthItDialogViewModel::NoBurn);
    EXPECT_EQ(noBurn.figures().noBurn, QStringLiteral("Add your expenses first to compare."));
    EXPECT_EQ(noBurn.figures().prefix, QString());
    EXPECT_EQ(noBurn.figures().suffix, QStringLiteral("FCFA"));
}

TEST_F(HomeDialogsTest, TheInsightsCardShowsFreedomDaysAndTheTrend) {
    seed("Rent", 3000); // 100 a day
    state().notifier(settingsProvider).setSavings(1000);
    InsightsCardViewModel card;
    EXPECT_TRUE(card.figures().hasDays);
    // 1000 of savings at 100 a day is 10 days, so cover ends ten days after today, March 10, 2026.
    EXPECT_EQ(card.figures().days, QStringLiteral("10 days"));
    EXPECT_EQ(card.figures().until, QStringLiteral("Your savings cover your burn until Mar 20, 2026."));
    EXPECT_EQ(card.figures().trendText, QStringLiteral("7-Day History"));
    EXPECT_FALSE(card.figures().trendTinted());

    state().notifier(settingsProvider).setSavings(50);
    // 50 covers half a day, shown as 0 days, and the end date is today itself.
    EXPECT_EQ(card.figures().days, QStringLiteral("0 days"));
    EXPECT_EQ(card.figures().until, QStringLiteral("Your savings cover your burn until Mar 10, 2026."));

    state().notifier(settingsProvider).setSavings(std::nullopt);
    // Clearing the savings hides the days figure; the same card follows each settings change
    // without being rebuilt.
    EXPECT_FALSE(card.figures().hasDays);
}

} // namespace
} // namespace tallowick::test
