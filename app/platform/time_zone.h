#pragma once
// The device's time-zone identifier (a database name such as Europe/Paris).

#include <QString>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

class TimeZoneSource {
  public:
    virtual ~TimeZoneSource() = default;
    virtual QCoro::Task<QString> localTimeZone() = 0;
};

} // namespace tallowick::platform
