#pragma once
// The program's version and build number.

#include <QString>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

struct PackageDetails {
    QString version;     // 1.0.0
    QString buildNumber; // 1
};

class PackageInfo {
  public:
    virtual ~PackageInfo() = default;
    // Fails when the platform cannot tell.
    virtual QCoro::Task<PackageDetails> details() = 0;
};

} // namespace tallowick::platform
