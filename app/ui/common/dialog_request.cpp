/*
 * Tracks one dialog's closing: finish records it once with any non-empty answer and emits
 * finished, which closeWithout ties to a page's destruction and closed() awaits.
 */
#include "ui/common/dialog_request.h"

#include <qcoro/qcorosignal.h>

namespace tallowick::ui {

void DialogRequest::finish(const QString& answer) {
    if (done_)
        return;
    done_ = true;
    if (!answer.isEmpty())
        answer_ = answer;
    emit finished();
}

void DialogRequest::closeWithout(QObject* page) {
    if (!page) {
        finish(QString());
        return;
    }
    connect(page, &QObject::destroyed, this, [this] { finish(QString()); });
}

QCoro::Task<std::optional<QString>> DialogRequest::closed() {
    // Skipping the wait once done avoids awaiting a signal that has already been emitted.
    if (!done_)
        co_await qCoro(this, &DialogRequest::finished);
    co_return std::optional<QString>(answer_);
}

} // namespace tallowick::ui
