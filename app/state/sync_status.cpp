/*
 * Tracks whether the data lives on the device or in the cloud, and the time of the last completed
 * server read per user, stored under "cloud_sync_" followed by the uid. build reruns on each
 * sign-in change and loads that user's stored time. markSynced stores the new time and keeps the
 * mode.
 */
#include "state/sync_status.h"

#include "platform/kv_store.h"
#include "state/auth.h"
#include "state/providers.h"

namespace tallowick {

namespace {

QString keyOf(const QString& uid) {
    return QStringLiteral("cloud_sync_") + uid;
}

// Compares the fields one by one, down to microseconds.
bool sameTime(const LocalDateTime& a, const LocalDateTime& b) {
    return a.date == b.date && a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
           a.microsecond == b.microsecond;
}

} // namespace

bool SyncStatus::operator==(const SyncStatus& other) const {
    if (mode != other.mode || lastSync.has_value() != other.lastSync.has_value())
        return false;
    // Two absent times are equal; otherwise the times themselves decide.
    return !lastSync || sameTime(*lastSync, *other.lastSync);
}

SyncStatus SyncStatusNotifier::build(Ref& ref) {
    const std::optional<AuthUser> user = signedInUser(ref.watch(authUserProvider));
    // Nobody signed in: device mode with no time.
    if (!user)
        return SyncStatus{};
    SyncStatus status{SyncMode::live, std::nullopt};
    if (const std::optional<QString> stored = ref.read(prefsProvider)->getString(keyOf(user->uid)))
        status.lastSync = parseIso(stored->toStdString());
    return status;
}

void SyncStatusNotifier::markSynced(const LocalDateTime& time) {
    // Without a user there is no key to write, so key() below always sees a uid.
    if (!uid())
        return;
    (void)ref().read(prefsProvider)->setString(key(), QString::fromStdString(isoText(time)));
    setState(SyncStatus{state().mode, time});
}

std::optional<QString> SyncStatusNotifier::uid() const {
    // Uses read rather than watch, so a call from a method subscribes to nothing.
    const std::optional<AuthUser> user = signedInUser(ref().read(authUserProvider));
    return user ? std::optional<QString>(user->uid) : std::nullopt;
}

QString SyncStatusNotifier::key() const {
    return keyOf(uid().value_or(QString()));
}

} // namespace tallowick
