#include "ui/common/share_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>

#include <qcoro/qcorosignal.h>

namespace tallowick::ui {

SharePanel& SharePanel::instance() {
    // Never destroyed: QML engines may hold it until the very end of the process.
    static SharePanel* panel = new SharePanel;
    return *panel;
}

SharePanel* SharePanel::create(QQmlEngine*, QJSEngine*) {
    SharePanel* panel = &instance();
    QJSEngine::setObjectOwnership(panel, QJSEngine::CppOwnership);
    return panel;
}

QCoro::Task<void> SharePanel::present(QString text) {
    if (text != text_) {
        text_ = std::move(text);
        emit textChanged();
    }
    if (!open_) {
        open_ = true;
        emit openChanged();
    }
    co_await qCoro(this, &SharePanel::closed);
}

void SharePanel::copy() const {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text_);
}

void SharePanel::close() {
    if (!open_)
        return;
    open_ = false;
    emit openChanged();
    emit closed();
}

} // namespace tallowick::ui
