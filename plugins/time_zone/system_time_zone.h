#pragma once
// The system's time zone: the zone of TZ, else the one /etc/localtime names.

#include "platform/time_zone.h"

namespace tallowick::plugins {

class SystemTimeZone : public platform::TimeZoneSource {
  public:
    // Fails when the system names no zone or one the zone database lacks.
    QCoro::Task<QString> localTimeZone() override;
};

} // namespace tallowick::plugins
