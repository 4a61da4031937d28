#pragma once
// Our own share sheet for the desktop, which has none: the text in a small
// dialog (ShareDialog.qml) with a Copy button. The native end of the share
// interface hands its text to the entry (presentShareText), which gives it to
// the panel of the engine whose views the state serves.

#include <stdexcept>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "l10n/translations.h"
#include "state/container.h"

namespace tallowick::ui {

class SharePanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // True once the text shown has been copied.
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY textChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY textChanged)

  public:
    explicit SharePanel(QObject* parent = nullptr);

    QString text() const { return text_; }
    bool isOpen() const { return open_; }
    bool copied() const { return copied_; }
    QString closeLabel() const { return closeLabel_; }
    QString copyLabel() const { return copyLabel_; }

    // Shows the text, the buttons in the language of `t`; completes when the
    // dialog has closed. A text given while the dialog is open replaces the one shown.
    QCoro::Task<void> present(QString text, Translator t);

    // Puts the text on the clipboard.
    Q_INVOKABLE void copy();
    Q_INVOKABLE void close();

  signals:
    void textChanged();
    void openChanged();
    void copiedChanged();
    void closed();

  private:
    void setCopied(bool copied);

    QString text_;
    QString closeLabel_;
    QString copyLabel_;
    bool open_ = false;
    bool copied_ = false;
};

// The panel of the engine whose views the state serves; every read fails until the entry (or a
// test) overrides it.
inline const Provider<SharePanel*> sharePanelProvider{
    [](Ref&) -> SharePanel* { throw std::logic_error("no share panel is given"); }};

} // namespace tallowick::ui
