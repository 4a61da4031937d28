#pragma once
// The reminder switches and evening time, kept in the key-value store, and the re-plan of the
// notifications from the current state.

#include "services/reminder_plan.h"
#include "state/container.h"

namespace tallowick {

class ReminderSettingsNotifier : public Notifier<ReminderSettings> {
  public:
    // From the store, read once.
    ReminderSettings build(Ref& ref) override;

    // Starts the six writes, replaces the state and re-plans at once.
    void set(ReminderSettings settings);
};

inline const NotifierProvider<ReminderSettingsNotifier> reminderSettingsProvider;

// Builds the whole plan from the settings, reminder settings, data and language of `read`, and hands
// it to the notification service without waiting. Also while the data is loading (its lists are
// empty then).
void syncReminders(const Reader& read);

} // namespace tallowick
