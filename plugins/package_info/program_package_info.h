#pragma once
// The version and build number the program was built with.

#include "platform/package_info.h"

namespace tallowick::plugins {

class ProgramPackageInfo final : public platform::PackageInfo {
  public:
    ProgramPackageInfo(QString version, QString buildNumber);
    QCoro::Task<platform::PackageDetails> details() override;

  private:
    platform::PackageDetails details_;
};

} // namespace tallowick::plugins
