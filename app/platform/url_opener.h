#pragma once
// Opens a web link outside the program (on the desktop, the default browser).

#include <QUrl>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // True when the link was handed on; only http and https links are opened.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

} // namespace tallowick::platform
