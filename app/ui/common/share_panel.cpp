/*
 * Holds the shared text and its translated button labels for the share dialog. Present opens the
 * dialog and waits, copy puts the text on the clipboard, and close resumes every pending present
 * through closed.
 */
#include "ui/common/share_panel.h"

#include <QClipboard>
#include <QGuiApplication>

#include <qcoro/qcorosignal.h>

#include "ui/common/translated.h"

namespace tallowick::ui {

SharePanel::SharePanel(QObject* parent) : QObject(parent) {}

QCoro::Task<void> SharePanel::present(QString text, Translator t) {
    // The dialog speaks the language in force when it opens.
    const QString closeLabel = translated(t, "close");
    const QString copyLabel = translated(t, "copy");
    // One textChanged covers the text and both labels, since their properties notify on that
    // signal.
    if (text != text_ || closeLabel != closeLabel_ || copyLabel != copyLabel_) {
        text_ = std::move(text);
        closeLabel_ = closeLabel;
        copyLabel_ = copyLabel;
        emit textChanged();
    }
    setCopied(false);
    if (!open_) {
        open_ = true;
        emit openChanged();
    }
    co_await qCoro(this, &SharePanel::closed);
}

void SharePanel::copy() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text_);
        // Copied becomes true only when reading the clipboard back returns the same text.
        setCopied(clipboard->text() == text_);
    }
}

void SharePanel::setCopied(bool copied) {
    if (copied == copied_)
        return;
    copied_ = copied;
    emit copiedChanged();
}

void SharePanel::close() {
    if (!open_)
        return;
    open_ = false;
    emit openChanged();
    emit closed();
}

} // namespace tallowick::ui
