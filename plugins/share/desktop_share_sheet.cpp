/*
 * Forwards shared text to the presenter given at construction and fails with std::runtime_error
 * when there is none.
 */
#include "share/desktop_share_sheet.h"

#include <stdexcept>
#include <utility>

namespace tallowick::plugins {

DesktopShareSheet::DesktopShareSheet(Presenter present) : present_(std::move(present)) {}

QCoro::Task<void> DesktopShareSheet::share(QString text) {
    if (!present_)
        throw std::runtime_error("nothing to show the share text with");
    co_await present_(std::move(text));
}

} // namespace tallowick::plugins
