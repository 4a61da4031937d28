#include "package_info/program_package_info.h"

#include <utility>

namespace tallowick::plugins {

ProgramPackageInfo::ProgramPackageInfo(QString version, QString buildNumber)
    : details_{std::move(version), std::move(buildNumber)} {}

QCoro::Task<platform::PackageDetails> ProgramPackageInfo::details() {
    co_return details_;
}

} // namespace tallowick::plugins
