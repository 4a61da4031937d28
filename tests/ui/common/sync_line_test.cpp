/*
 * Checks the sync line's figures and action: without the cloud it offers a back-up that pushes
 * "/login" and follows the language setting, and with a fake auth service and the cloud ready, a
 * sign-in makes it live with no action.
 */
#include "app_ui_fixture.h"
#include "ui/common/sync_line_view_model.h"

namespace tallowick::test {
namespace {

using ui::SyncLineViewModel;

class SyncLineTest : public AppUiTest {};

TEST_F(SyncLineTest, WithoutTheCloudTheLineOffersABackUpThatOpensSignIn) {
    state();
    SyncLineViewModel line;
    EXPECT_FALSE(line.figures().live);
    EXPECT_EQ(line.figures().text, QStringLiteral("Saved on this device only"));
    EXPECT_EQ(line.figures().action, QStringLiteral("Back up"));
    line.backUp();
    EXPECT_EQ(router().locations(), (QStringList{QStringLiteral("/"), QStringLiteral("/login")}));

    // The line already built takes the new language's texts without being rebuilt.
    state().notifier(settingsProvider).setLang("fr");
    EXPECT_EQ(line.figures().text, QStringLiteral("Enregistré sur cet appareil uniquement"));
    EXPECT_EQ(line.figures().action, QStringLiteral("Sauvegarder"));
}

TEST_F(SyncLineTest, ASignInTurnsTheLineLiveWithoutAction) {
    auto auth = std::make_shared<FakeAuthService>();
    // The fake service and cloudReady are set before state() and the line are created.
    platform::registry().auth = auth;
    cloudReady = true;
    state();
    SyncLineViewModel line;
    EXPECT_FALSE(line.figures().live);

    auth->signIn(QStringLiteral("u1"), QStringLiteral("a@b.c"));
    EXPECT_TRUE(line.figures().live);
    EXPECT_EQ(line.figures().text, QStringLiteral("Live sync on all your devices"));
    EXPECT_EQ(line.figures().action, QString());
    EXPECT_EQ(line.figures().icon, QStringLiteral("cloud_done"));
}

} // namespace
} // namespace tallowick::test
