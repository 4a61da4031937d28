#pragma once
// Our own share sheet for the desktop, which has none: the text in a small
// dialog (ShareDialog.qml) with a Copy button. The native end of the share
// interface hands its text to present().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class QJSEngine;
class QQmlEngine;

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

  public:
    static SharePanel& instance();
    static SharePanel* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    QString text() const { return text_; }
    bool isOpen() const { return open_; }
    bool copied() const { return copied_; }
    QString closeLabel() const { return closeLabel_; }

    // Shows the text; completes when the dialog has closed. A text given while
    // the dialog is open replaces the one shown.
    QCoro::Task<void> present(QString text);

    // Puts the text on the clipboard.
    Q_INVOKABLE void copy();
    Q_INVOKABLE void close();

  signals:
    void textChanged();
    void openChanged();
    void copiedChanged();
    void closed();

  private:
    SharePanel() = default;

    void setCopied(bool copied);

    QString text_;
    QString closeLabel_;
    bool open_ = false;
    bool copied_ = false;
};

} // namespace tallowick::ui
