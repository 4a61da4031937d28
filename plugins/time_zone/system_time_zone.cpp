#include "time_zone/system_time_zone.h"

#include <stdexcept>

#include <QByteArray>
#include <QTimeZone>

namespace tallowick::plugins {

QCoro::Task<QString> SystemTimeZone::localTimeZone() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty())
        throw std::runtime_error("the system names no time zone");
    if (!QTimeZone::isTimeZoneIdAvailable(id))
        throw std::runtime_error("the system time zone " + id.toStdString() + " is not in the zone database");
    co_return QString::fromUtf8(id);
}

} // namespace tallowick::plugins
