#include "url_opener/desktop_url_opener.h"

#include <QDesktopServices>

namespace tallowick::plugins {

QCoro::Task<bool> DesktopUrlOpener::launch(QUrl url) {
    const QString scheme = url.scheme().toLower();
    // Other schemes (file:, mailto:, custom handlers) could start local programs.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

} // namespace tallowick::plugins
