#pragma once
// The signed-in user, as the state sees it.

#include <optional>

#include "platform/auth_service.h"
#include "state/container.h"
#include "state/providers.h"

namespace tallowick {

using platform::AuthUser;

// The sign-in state of the authentication service: the current user at once, then each change.
ValueStream<std::optional<AuthUser>> signInStates();

// Outer none: no sign-in state yet; inner none: nobody is signed in. Without the cloud it gives
// "nobody" once.
inline const StreamProvider<std::optional<AuthUser>> authUserProvider{[](Ref& ref) {
    if (!ref.watch(cloudReadyProvider))
        return ValueStream<std::optional<AuthUser>>::of(std::nullopt);
    return signInStates();
}};

// The user of a value of authUserProvider, none before the first value and when nobody is signed in.
inline std::optional<AuthUser> signedInUser(const std::optional<std::optional<AuthUser>>& latest) {
    return latest ? *latest : std::nullopt;
}

} // namespace tallowick
