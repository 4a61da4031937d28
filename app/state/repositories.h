#pragma once
// The repository that fits the sign-in state: the device store, or the signed-in user's cloud account.

#include <functional>
#include <memory>

#include <QString>

#include "data/data_repository.h"
#include "data/local_repository.h"
#include "state/auth.h"
#include "state/container.h"
#include "state/providers.h"

namespace tallowick {

inline const Provider<std::shared_ptr<LocalRepository>> localRepoProvider{[](Ref& ref) {
    return std::make_shared<LocalRepository>(ref.watch(prefsProvider), ref.read(clockProvider));
}};

// Makes the repository of a signed-in user's cloud account (never null). Empty when no cloud
// documents are registered.
using CloudRepositoryFactory = std::function<std::shared_ptr<DataRepository>(QString uid)>;

// A CloudRepository on the registered documents.
CloudRepositoryFactory cloudRepositories(Ref& ref);

inline const Provider<CloudRepositoryFactory> cloudRepositoryFactoryProvider{
    [](Ref& ref) { return cloudRepositories(ref); }};

// A new cloud repository for each signed-in user; the device repository otherwise.
std::shared_ptr<DataRepository> currentRepository(Ref& ref);

inline const Provider<std::shared_ptr<DataRepository>> repoProvider{
    [](Ref& ref) { return currentRepository(ref); }};

} // namespace tallowick
