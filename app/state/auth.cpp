/*
 * Wraps the registered authentication service as a stream of sign-in states.
 */
#include "state/auth.h"

#include <stdexcept>

#include "platform/registry.h"

namespace tallowick {

ValueStream<std::optional<AuthUser>> signInStates() {
    auto auth = platform::registry().auth;
    if (!auth)
        throw std::logic_error("the cloud is ready but no authentication service is registered");
    // Each subscriber gets the current user at once, then one value for each userChanged signal;
    // the function returned disconnects that subscriber's connection.
    return ValueStream<std::optional<AuthUser>>([auth](auto sink) {
        sink(auth->currentUser());
        const QMetaObject::Connection connection =
            QObject::connect(auth.get(), &platform::AuthService::userChanged,
                             [service = auth.get(), sink] { sink(service->currentUser()); });
        return std::function<void()>([connection] { QObject::disconnect(connection); });
    });
}

} // namespace tallowick
