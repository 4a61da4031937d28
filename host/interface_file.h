#pragma once
// The program's interface file: which delegate the application gets and which
// windows it opens, with their frames.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace tallowick::host {

struct WindowDescription {
    QString className;
    QString title;
    QRect frame;
    QSize minimumSize;
    bool visibleAtLaunch = true;
};

struct InterfaceDescription {
    QString delegateClass;
    QList<WindowDescription> windows;
};

// The program's own file, built into it.
inline constexpr char16_t mainInterfaceFile[] = u":/host/main_window.json";

// Reads an interface file; members it lacks keep their defaults.
InterfaceDescription readInterfaceFile(const QString& path);

} // namespace tallowick::host
