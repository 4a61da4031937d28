#include "startup_error.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tallowick::host {

namespace {

// Plain controls and the system's font: nothing of the application's own
// module is needed, so the window shows whatever failed.
const char kWindow[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window
    required property string heading
    required property string problem
    required property string advice
    required property string closeText
    title: "Tallowick"
    width: 520
    height: Math.min(Math.max(content.implicitHeight + 48, 220), 600)
    minimumWidth: 320
    visible: true

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Label {
            text: window.heading
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            text: window.problem
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            Layout.fillWidth: true
        }
        Label {
            text: window.advice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }
        Button {
            text: window.closeText
            Layout.alignment: Qt.AlignRight
            focus: true
            onClicked: window.close()
            Keys.onReturnPressed: window.close()
            Keys.onEscapePressed: window.close()
        }
    }
}
)";

} // namespace

StartupErrorTexts startupErrorTexts(const QString& problem) {
    QString text = problem.trimmed();
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    if (!text.endsWith(u'.'))
        text += u'.';
    return {
        QStringLiteral("Tallowick cannot open its settings"),
        text,
        QStringLiteral("Make sure the file named above is an ordinary file you can read and that its folder "
                       "can be written to. If the file should not be there, move it elsewhere. Then start "
                       "Tallowick again. Nothing was changed or removed."),
        QStringLiteral("Close"),
    };
}

void showStartupError(const QString& problem) {
    const StartupErrorTexts texts = startupErrorTexts(problem);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArray(kWindow), QUrl(QStringLiteral("qrc:/host/StartupError.qml")));
    QObject* made = component.createWithInitialProperties({
        {QStringLiteral("heading"), texts.title},
        {QStringLiteral("problem"), texts.problem},
        {QStringLiteral("advice"), texts.advice},
        {QStringLiteral("closeText"), texts.close},
    });
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (window == nullptr) {
        delete made;
        return;
    }
    QEventLoop loop;
    QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible)
            loop.quit();
    });
    loop.exec();
    delete window;
}

} // namespace tallowick::host
