#pragma once
// Where a tooltip goes: beside its control, on the first side where it covers
// no text and no other control of the window.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace tallowick::ui {

class TipPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    // The tip's top-left corner in the control's coordinates for a tip of that size: below the
    // control, above it, after it or before it, whichever is first clear of the texts and controls
    // around it (below when none is), kept inside the window. `tip` is the tip's own item.
    Q_INVOKABLE QPointF place(QQuickItem* control, qreal width, qreal height, QQuickItem* tip) const;

    // The window's texts and controls, in scene coordinates, that a tip over `control` would cover.
    static QList<QRectF> neighbours(QQuickItem* control, QQuickItem* tip);
};

} // namespace tallowick::ui
