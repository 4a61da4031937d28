/*
 * Picks the data repository for the sign-in state. A signed-in user gets a new cloud repository
 * from the factory when cloud documents are registered; otherwise the shared device repository is
 * used.
 */
#include "state/repositories.h"

#include <stdexcept>

#include "data/cloud_repository.h"
#include "platform/registry.h"

namespace tallowick {

CloudRepositoryFactory cloudRepositories(Ref& ref) {
    const std::shared_ptr<platform::CloudDocuments> db = platform::registry().cloudDocuments;
    if (!db)
        return {};
    // The documents and clock are captured once; each call makes a fresh repository.
    return [db, clock = ref.read(clockProvider)](QString uid) -> std::shared_ptr<DataRepository> {
        return std::make_shared<CloudRepository>(db, uid.toStdString(), clock);
    };
}

std::shared_ptr<DataRepository> currentRepository(Ref& ref) {
    if (const std::optional<AuthUser> user = signedInUser(ref.watch(authUserProvider))) {
        // With an empty factory, a signed-in user still falls through to the device repository.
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
