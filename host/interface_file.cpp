/*
 * Turns a JSON interface file into an InterfaceDescription: the delegate's class name and one
 * WindowDescription per entry of its "windows" array, in file order.
 */
#include "interface_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallowick::host {

InterfaceDescription readInterfaceFile(const QString& path) {
    QFile file(path);
    InterfaceDescription description;
    // An unreadable file gives the default, empty description.
    if (!file.open(QIODevice::ReadOnly))
        return description;
    // Unparsable or non-object JSON gives an empty object here, so the result holds no delegate
    // and no windows.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    description.delegateClass = root.value(u"delegate").toString();
    for (const QJsonValue& entry : root.value(u"windows").toArray()) {
        const QJsonObject w = entry.toObject();
        const QJsonObject frame = w.value(u"frame").toObject();
        const QJsonObject minimum = w.value(u"minimumSize").toObject();
        WindowDescription window;
        window.className = w.value(u"class").toString();
        window.title = w.value(u"title").toString();
        window.frame = QRect(frame.value(u"x").toInt(), frame.value(u"y").toInt(),
                             frame.value(u"width").toInt(), frame.value(u"height").toInt());
        window.minimumSize = QSize(minimum.value(u"width").toInt(), minimum.value(u"height").toInt());
        // Absent means shown; absent frame and size numbers read as 0.
        window.visibleAtLaunch = w.value(u"visibleAtLaunch").toBool(true);
        description.windows.append(window);
    }
    return description;
}

} // namespace tallowick::host
