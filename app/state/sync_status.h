#pragma once
// Where the user's data lives, and when the signed-in account was last read from the server.

#include <optional>

#include <QString>

#include "core/dates.h"
#include "state/container.h"

namespace tallowick {

enum class SyncMode {
    device, // nobody signed in: the data is in the device's store only
    live,   // a user is signed in: the data is in the cloud account
};

struct SyncStatus {
    SyncMode mode = SyncMode::device;
    std::optional<LocalDateTime> lastSync; // local time of the last completed server read

    bool operator==(const SyncStatus& other) const;
};

class SyncStatusNotifier : public Notifier<SyncStatus> {
  public:
    // Built again for every change of the signed-in user, from that user's stored time.
    SyncStatus build(Ref& ref) override;

    // Remembers a completed server read of the signed-in account; nothing without a user.
    void markSynced(const LocalDateTime& time);

    std::optional<LocalDateTime> lastSync() const { return state().lastSync; }

  private:
    std::optional<QString> uid() const;
    QString key() const;
};

inline const NotifierProvider<SyncStatusNotifier> syncStatusProvider;

} // namespace tallowick
