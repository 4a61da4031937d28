/*
 * Tests the home page's dialog models without QML. The savings dialog is driven through
 * InsightsCardModel's edit flow: a slot on savingsDialogRequested plays the user on the dialog it
 * receives, and the outcome is read back from the settings state. The worth-it dialog model is
 * built directly from a translator, a burn and a currency symbol. The insights card model is read
 * while the settings change under it.
 */
#include <functional>

#include "app_ui_fixture.h"
#include "ui/home_cards.h"
#include "ui/home_dialogs.h"

namespace tallowick::test {
namespace {

using ui::InsightsCardModel;
using ui::SavingsDialogModel;
using ui::WorthItDialogModel;

class HomeDialogsTest : public AppUiTest {
  protected:
    // Runs the savings dialog; `answer` plays the user on the open dialog.
    void editSavings(const std::function<void(SavingsDialogModel&)>& answer) {
        // Called for its effect before the card model is created.
        state();
        InsightsCardModel card;
        // The connection lives on the card, so the answer runs while the flow waits on the dialog,
        // and runTask carries the flow to its end.
        QObject::connect(&card, &InsightsCardModel::savingsDialogRequested, &card,
                         [&](SavingsDialogModel* dialog) { answer(*dialog); });
        runTask(InsightsCardModel::editSavingsFlow(&card, reader()));
    }
    std::optional<double> savings() { return state().read(settingsProvider).savings; }
};

TEST_F(HomeDialogsTest, TheSavingsDialogSavesOnlyAPositiveAmount) {
    editSavings([](SavingsDialogModel& d) {
        EXPECT_EQ(d.initialText(), QString());
        EXPECT_FALSE(d.canRemove());
        EXPECT_EQ(d.prefix(), QStringLiteral("$ "));
        // Space-grouped with a decimal comma, read as 1234.5.
        d.setText(QStringLiteral("1 234,5"));
        d.finish(QStringLiteral("save"));
    });
    EXPECT_EQ(savings(), std::optional<double>(1234.5));

    // Zero, negative, non-numeric, empty and out-of-range input (1e400 exceeds a double) are each
    // refused and leave the balance as it was.
    for (const char16_t* typed : {u"0", u"-3", u"abc", u"", u"1e400"}) {
        editSavings([&](SavingsDialogModel& d) {
            d.setText(QString::fromUtf16(typed));
            d.finish(QStringLiteral("save"));
        });
        EXPECT_EQ(savings(), std::optional<double>(1234.5)) << QString::fromUtf16(typed).toStdString();
    }
    // Closed without an answer: nothing changes, whatever was typed.
    editSavings([](SavingsDialogModel& d) {
        d.setText(QStringLiteral("5"));
        // An empty answer stands for a dialog closed without a choice.
        d.finish(QString());
    });
    EXPECT_EQ(savings(), std::optional<double>(1234.5));
}

TEST_F(HomeDialogsTest, TheSavingsDialogOffersTheBalanceShortAndRemovesIt) {
    state().notifier(settingsProvider).setSavings(1234.56);
    editSavings([](SavingsDialogModel& d) {
        // The balance is offered in short form: 1234.56 is 10 or more, so it has no decimals and
        // becomes 1235.
        EXPECT_EQ(d.initialText(), QStringLiteral("1235"));
        EXPECT_TRUE(d.canRemove());
        d.finish(QStringLiteral("remove"));
    });
    EXPECT_EQ(savings(), std::nullopt);
    // Removal also deletes the preference key, not only the value in the state.
    EXPECT_FALSE(prefs->contains(QStringLiteral("savings_balance")));
}

TEST_F(HomeDialogsTest, ThePageGoingAwayClosesTheDialogWithoutAnAnswer) {
    state();
    auto card = std::make_unique<InsightsCardModel>();
    SavingsDialogModel* open = nullptr;
    QObject::connect(card.get(), &InsightsCardModel::savingsDialogRequested, card.get(),
                     [&](SavingsDialogModel* dialog) { open = dialog; });
    // The dialog request is already out once the flow is created, before the task is run.
    auto flow = InsightsCardModel::editSavingsFlow(card.get(), reader());
    ASSERT_TRUE(open);
    open->setText(QStringLiteral("50"));
    // The card is destroyed while its dialog is open; the flow then ends without an answer, and
    // the typed 50 is not saved.
    card.reset();
    runTask(std::move(flow));
    EXPECT_EQ(savings(), std::nullopt);
}

TEST_F(HomeDialogsTest, WorthItShowsAPriceInDaysAndHoursOfTheBurn) {
    const Burn burn{3000}; // 100 a day
    WorthItDialogModel dialog(Translator("en"), burn, "$");
    EXPECT_EQ(dialog.result(), WorthItDialogModel::Nothing);
    EXPECT_EQ(dialog.prefix(), QStringLiteral("$ "));
    EXPECT_EQ(dialog.suffix(), QString());

    // 50 at 100 a day is 0.5 days, or 12 hours; 1500 is 15 days, or 360 hours.
    dialog.setPrice(QStringLiteral("50"));
    EXPECT_EQ(dialog.result(), WorthItDialogModel::Figures);
    EXPECT_EQ(dialog.days(), QStringLiteral("0.5 days of your burn"));
    EXPECT_EQ(dialog.hours(), QStringLiteral("12 hours of your burn"));
    dialog.setPrice(QStringLiteral("1500"));
    EXPECT_EQ(dialog.days(), QStringLiteral("15 days of your burn"));
    EXPECT_EQ(dialog.hours(), QStringLiteral("360 hours of your burn"));
    // inf is refused just like zero, negative, empty and non-numeric prices.
    for (const char16_t* typed : {u"0", u"-2", u"x", u"", u"inf"}) {
        dialog.setPrice(QString::fromUtf16(typed));
        EXPECT_EQ(dialog.result(), WorthItDialogModel::Nothing) << QString::fromUtf16(typed).toStdString();
    }

    // Without a burn, a price brings a message instead of figures. FCFA is written after the
    // amount, whereas $ goes before it.
    WorthItDialogModel noBurn(Translator("en"), Burn{0}, "FCFA");
    noBurn.setPrice(QStringLiteral("50"));
    EXPECT_EQ(noBurn.result(), WorthItDialogModel::NoBurn);
    EXPECT_EQ(noBurn.noBurn(), QStringLiteral("Add your expenses first to compare."));
    EXPECT_EQ(noBurn.prefix(), QString());
    EXPECT_EQ(noBurn.suffix(), QStringLiteral("FCFA"));
}

TEST_F(HomeDialogsTest, TheInsightsCardShowsFreedomDaysAndTheTrend) {
    seed("Rent", 3000); // 100 a day
    state().notifier(settingsProvider).setSavings(1000);
    InsightsCardModel card;
    EXPECT_TRUE(card.hasDays());
    // 1000 of savings at 100 a day lasts 10 days, and the until-date lies ten days after the
    // current day.
    EXPECT_EQ(card.days(), QStringLiteral("10 days"));
    EXPECT_EQ(card.until(), QStringLiteral("Your savings cover your burn until Mar 20, 2026."));
    // With no history seeded, the trend line shows a plain title, untinted.
    EXPECT_EQ(card.trendText(), QStringLiteral("7-Day History"));
    EXPECT_FALSE(card.trendTinted());

    state().notifier(settingsProvider).setSavings(50);
    // 50 of savings is half a day, shown as 0 days and ending on the current day, so days are
    // never given with a decimal.
    EXPECT_EQ(card.days(), QStringLiteral("0 days"));
    EXPECT_EQ(card.until(), QStringLiteral("Your savings cover your burn until Mar 10, 2026."));

    state().notifier(settingsProvider).setSavings(std::nullopt);
    EXPECT_FALSE(card.hasDays());
}

} // namespace
} // namespace tallowick::test
