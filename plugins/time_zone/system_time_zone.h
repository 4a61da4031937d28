#pragma once
// The system's time zone: the zone of TZ, else the one /etc/localtime is
// (a link into the zone database, or a copy of one of its files).

#include <QString>

#include "platform/time_zone.h"

namespace tallowick::plugins {

class SystemTimeZone : public platform::TimeZoneSource {
  public:
    // Where the system keeps its zone; tests point these at files of their own.
    struct Files {
        QString localtime = QStringLiteral("/etc/localtime");
        QString timezone = QStringLiteral("/etc/timezone");
        QString database = QStringLiteral("/usr/share/zoneinfo");
    };

    SystemTimeZone() = default;
    explicit SystemTimeZone(Files files) : files_(std::move(files)) {}

    // Fails when the system names no zone, or none that QTimeZone can build.
    QCoro::Task<QString> localTimeZone() override;

  private:
    Files files_;
};

} // namespace tallowick::plugins
