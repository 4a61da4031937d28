/*
 * Builds the texts and small QML windows that report start-up problems. Each *Texts function fills
 * a StartupErrorTexts, and makeMessageWindow turns it into a window from the inline kWindow QML,
 * which needs no module of the application. showStartupError blocks in a local event loop until
 * that window is hidden. keptAsideNotice and cloudCacheNotices instead return a QObject that owns
 * both the engine and its windows, so the notices stay up exactly as long as the caller keeps that
 * object.
 */
#include "startup_error.h"

#include <vector>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "cloud/cloud_client.h"
#include "kv_store/json_kv_store.h"
#include "platform/registry.h"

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
    title: heading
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

// The notice and the engine that runs it; the window goes first.
class Notice : public QObject {
  public:
    // Declared before window, so the window is destroyed before the engine that created it.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// Holds every cloud-cache notice made during the run. windows is declared after engine, so all of
// them go before the engine.
class Notices : public QObject {
  public:
    QQmlEngine engine;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
};

// Examples: 1 gives "1 change", and 3 gives "3 changes".
QString changes(std::size_t n) {
    return n == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(n);
}

} // namespace

// Only a store registered as a JsonKeyValueStore can report a file kept aside; any other store, or
// none at all, gives no notice.
std::unique_ptr<QObject> keptAsideNotice() {
    const auto store =
        std::dynamic_pointer_cast<plugins::JsonKeyValueStore>(platform::registry().keyValueStore);
    if (!store || store->keptAside().isEmpty())
        return nullptr;
    auto notice = std::make_unique<Notice>();
    notice->window = makeMessageWindow(notice->engine, keptAsideTexts(store->filePath(), store->keptAside()));
    // A window that cannot be made yields no notice rather than a holder with an empty window.
    if (!notice->window)
        return nullptr;
    return notice;
}

// Nothing is shown at the time of the call; it only connects to cacheDamaged. Because shown is the
// connection's context object, the connection ends when the returned object is destroyed.
std::unique_ptr<QObject> cloudCacheNotices() {
    const auto client =
        std::dynamic_pointer_cast<plugins::cloudclient::CloudClient>(platform::registry().cloudApp);
    if (!client)
        return nullptr;
    auto notices = std::make_unique<Notices>();
    Notices* shown = notices.get();
    // A weak pointer, so the connection's lambda does not keep the client alive.
    const std::weak_ptr<plugins::cloudclient::CloudClient> weak = client;
    QObject::connect(client.get(), &plugins::cloudclient::CloudClient::cacheDamaged, shown, [shown, weak] {
        const auto c = weak.lock();
        // cacheDamage may already be gone by the time the queued signal arrives; then nothing is
        // shown.
        if (!c || !c->cacheDamage())
            return;
        const plugins::cloudclient::CacheDamage& damage = *c->cacheDamage();
        // Everything read back: nothing for the user to do.
        if (damage.lost && *damage.lost == 0)
            return;
        if (auto window = makeMessageWindow(shown->engine,
                                            cloudCacheTexts(damage.keptAs, damage.recovered, damage.lost)))
            shown->windows.push_back(std::move(window));
    });
    return notices;
}

// Example: lost = 2 and recovered = 1 give "2 changes could not be recovered: they were made on
// this device and had not reached the cloud service yet. 1 change could be read back and is
// sent.", followed by the closing sentence.
StartupErrorTexts cloudCacheTexts(const QString& keptAs, std::size_t recovered,
                                  std::optional<std::size_t> lost) {
    QString advice;
    if (!lost)
        advice = QStringLiteral("Changes made on this device that had not reached the cloud service yet, if "
                                "there were any, could not be recovered. ");
    else
        advice =
            QStringLiteral("%1 could not be recovered: %2 made on this device and had not reached the "
                           "cloud service yet. ")
                .arg(changes(*lost), *lost == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
    // With no changes read back, that sentence is left out.
    if (recovered > 0)
        advice += QStringLiteral("%1 could be read back and %2 sent. ")
                      .arg(changes(recovered), recovered == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    advice +=
        QStringLiteral("Make again what is missing; everything else comes back from the cloud service.");
    return {
        QStringLiteral("Tallowick could not read its cloud cache"),
        QStringLiteral("The cloud cache of the signed-in account was damaged. It was kept, as it was, as %1.")
            .arg(keptAs),
        advice,
        QStringLiteral("OK"),
    };
}

// The text is trimmed, its first letter is upper-cased and a final period is added if missing.
// Example: "  cannot open /x/settings.json" becomes "Cannot open /x/settings.json.".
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

// The details go in unchanged after a line break. The problem Label uses WrapAnywhere, so long
// paths in the details still wrap.
StartupErrorTexts interfaceErrorTexts(const QString& details) {
    return {
        QStringLiteral("Tallowick cannot show its window"),
        QStringLiteral("Its interface could not be loaded:\n%1").arg(details),
        QStringLiteral(
            "The installed files are incomplete or damaged. Install Tallowick again, then start it "
            "again. Your settings and lists were not changed."),
        QStringLiteral("Close"),
    };
}

StartupErrorTexts keptAsideTexts(const QString& settingsFile, const QString& keptAs) {
    return {
        QStringLiteral("Tallowick could not read its settings"),
        QStringLiteral("The settings file %1 could not be read. It was kept, as it was, as %2.")
            .arg(settingsFile, keptAs),
        QStringLiteral("Tallowick starts with empty settings and lists. The kept file is not changed: "
                       "move it back in place of the settings file only when you know it is whole."),
        QStringLiteral("OK"),
    };
}

// Kept as a shortcut for the settings-error texts shown in a caller's own engine.
std::unique_ptr<QQuickWindow> makeStartupErrorWindow(QQmlEngine& engine, const QString& problem) {
    return makeMessageWindow(engine, startupErrorTexts(problem));
}

// Each call compiles kWindow again in the given engine. The URL only gives the component a
// location; the QML comes from the string.
std::unique_ptr<QQuickWindow> makeMessageWindow(QQmlEngine& engine, const StartupErrorTexts& texts) {
    QQmlComponent component(&engine);
    component.setData(QByteArray(kWindow), QUrl(QStringLiteral("qrc:/host/StartupError.qml")));
    // The four properties are declared required in kWindow, so they must be given at creation;
    // plain creation would fail.
    QObject* made = component.createWithInitialProperties({
        {QStringLiteral("heading"), texts.title},
        {QStringLiteral("problem"), texts.problem},
        {QStringLiteral("advice"), texts.advice},
        {QStringLiteral("closeText"), texts.close},
    });
    // ApplicationWindow yields a QQuickWindow. If creation failed, made is null and the delete
    // does nothing. A non-window object is deleted here so that it does not leak.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(made));
    if (!window)
        delete made;
    return window;
}

// A process of 0 or less, as otherProcess reports when the lock's owner is unknown, leaves the
// number out. Example: 4211 gives "Another Tallowick (process 4211)".
StartupErrorTexts notAnsweringTexts(const QString& lockFile, qint64 process) {
    const QString who = process > 0 ? QStringLiteral("Another Tallowick (process %1)").arg(process)
                                    : QStringLiteral("Another Tallowick");
    return {
        QStringLiteral("Tallowick is already running"),
        QStringLiteral("%1 holds %2 and did not answer when asked to show its window.").arg(who, lockFile),
        QStringLiteral("Switch to that window, or end that program if it no longer responds, then start "
                       "Tallowick again. Two programs on the same files would undo each other's changes."),
        QStringLiteral("Close"),
    };
}

void showStartupError(const QString& problem) {
    showStartupError(startupErrorTexts(problem));
}

// The engine is declared before the window, so the window is destroyed first on return.
void showStartupError(const StartupErrorTexts& texts) {
    QQmlEngine engine;
    const std::unique_ptr<QQuickWindow> window = makeMessageWindow(engine, texts);
    if (!window)
        return;
    QEventLoop loop;
    // The Close button and the Return and Escape keys call window.close(), which hides the window.
    // That visibility change ends the loop and returns control to the caller.
    QObject::connect(window.get(), &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible)
            loop.quit();
    });
    loop.exec();
}

} // namespace tallowick::host
