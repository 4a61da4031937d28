#include "package_info/program_package_info.h"

#include <utility>

namespace tallowick::plugins {

ProgramPackageInfo::ProgramPackageInfo(QString version, QString buildNumber)
    : details_{std::move(version), std::move(buildNumber)} {}

QCoro::Task<platform::PackageDetails> ProgramPackageInfo::details() {
    // A copy: co_return of an lvalue would move the member out.
    co_return platform::PackageDetails(details_);
}

} // namespace tallowick::plugins
