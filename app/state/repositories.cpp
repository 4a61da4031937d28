#include "state/repositories.h"

#include <stdexcept>

namespace tallowick {

std::shared_ptr<DataRepository> currentRepository(Ref& ref) {
    if (const std::optional<AuthUser> user = signedInUser(ref.watch(authUserProvider))) {
        if (const CloudRepositoryFactory factory = ref.read(cloudRepositoryFactoryProvider)) {
            std::shared_ptr<DataRepository> cloud = factory(user->uid);
            if (!cloud)
                throw std::logic_error("the cloud repository factory gave no repository");
            return cloud;
        }
    }
    return ref.watch(localRepoProvider);
}

} // namespace tallowick
