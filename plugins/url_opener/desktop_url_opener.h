#pragma once
// Web links go to the desktop's default browser.

#include "platform/url_opener.h"

namespace tallowick::plugins {

class DesktopUrlOpener final : public platform::UrlOpener {
  public:
    // Anything but an http or https link with a host is refused without opening.
    QCoro::Task<bool> launch(QUrl url) override;
};

} // namespace tallowick::plugins
