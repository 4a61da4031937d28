#pragma once
// The desktop's end of the share interface. The desktop has no share sheet of
// its own, so this end shows nothing itself: it hands the text to the dialog
// the application gives it (the host passes the application's share panel).

#include <functional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/share.h"

namespace tallowick::plugins {

class DesktopShareSheet : public platform::ShareSheet {
  public:
    // Shows the text; completes when what shows it has closed.
    using Presenter = std::function<QCoro::Task<void>(QString text)>;

    explicit DesktopShareSheet(Presenter present);

    // Fails (std::runtime_error) without a presenter: nothing could be shown.
    QCoro::Task<void> share(QString text) override;

  private:
    Presenter present_;
};

} // namespace tallowick::plugins
