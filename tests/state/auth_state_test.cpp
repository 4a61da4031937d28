/*
 * Checks that each way of signing in through the fake auth service leaves that same user signed in
 * afterwards. For every case the returned user, the service's currentUser and the user read from a
 * newly built provider container must all match. The fixture puts the fake into the platform
 * registry with one password account on construction, and clears the registry entry on destruction
 * so later tests do not inherit it.
 */
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "state/auth.h"
#include "state_fixture.h"
#include "support/fake_cloud.h"

namespace tallowick {
namespace {

class AuthStateTest : public StateTest {
  protected:
    AuthStateTest() {
        platform::registry().auth = auth;
        auth->addAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), QStringLiteral("ada"));
    }
    ~AuthStateTest() override { platform::registry().auth = nullptr; }

    // Builds a new container each time, with cloud readiness forced to true, so the user comes
    // from the current sign-in state rather than a value held by an earlier container.
    std::optional<AuthUser> stateUser() {
        ProviderContainer fresh({overrideWithValue(cloudReadyProvider, true)});
        return signedInUser(fresh.read(authUserProvider));
    }

    std::shared_ptr<test::FakeAuthService> auth = std::make_shared<test::FakeAuthService>();
};

// The user a sign-in gives stays the signed-in user after it returns: a state built later and a
// second sign-in see the same account.
TEST_F(AuthStateTest, EachSignInLeavesTheUserItGaveSignedIn) {
    using SignIn = std::function<QCoro::Task<AuthUser>(test::FakeAuthService&)>;
    struct Case {
        const char* name;
        SignIn signIn;
        AuthUser expected;
    };
    // The Apple case takes its expected user from the fake itself, while the new account expects
    // uid-2 for the address it registers.
    const Case cases[] = {
        {"password",
         [](auto& a) {
             return a.signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("secret1"));
         },
         AuthUser{QStringLiteral("ada"), QStringLiteral("ada@example.com")}},
        {"apple",
         [](auto& a) {
             return a.signInWithProvider(platform::IdentityProvider::apple,
                                         {QStringLiteral("email"), QStringLiteral("name")});
         },
         auth->appleUser},
        {"new account",
         [](auto& a) {
             return a.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("secret2"));
         },
         AuthUser{QStringLiteral("uid-2"), QStringLiteral("bob@example.com")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::runTask(c.signIn(*auth)), c.expected) << c.name;
        EXPECT_EQ(auth->currentUser(), c.expected) << c.name;
        EXPECT_EQ(stateUser(), c.expected) << c.name;
        // Signing out between cases means each sign-in starts with no user, so a match cannot come
        // from the previous case's account.
        test::runTask(auth->signOut());
    }
    // Twice in a row: the second answer is the account again.
    EXPECT_EQ(test::runTask(cases[0].signIn(*auth)), cases[0].expected);
    EXPECT_EQ(test::runTask(cases[0].signIn(*auth)), cases[0].expected);
    EXPECT_EQ(stateUser(), cases[0].expected);
}

} // namespace
} // namespace tallowick
