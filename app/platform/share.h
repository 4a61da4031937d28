#pragma once
// Shares one text through the platform's share sheet.

#include <QString>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

class ShareSheet {
  public:
    virtual ~ShareSheet() = default;
    // Completes when the sheet has closed; fails when it could not be shown.
    virtual QCoro::Task<void> share(QString text) = 0;
};

} // namespace tallowick::platform
