/*
 * Places a tooltip beside its control. It walks the window's item tree from the content item,
 * collecting the scene rectangles of visible texts with text, buttons and combo boxes that lie
 * outside the control's own branch, each cut by every clipping ancestor. It then tries below,
 * above, after and before the control, with each spot pushed inside the window, and takes the
 * first one that overlaps neither the control nor any collected rectangle. The chosen scene point
 * is mapped back into the control's coordinates.
 */
#include "ui/common/tip_placement.h"

#include <algorithm>

#include <QQuickItem>
#include <QQuickWindow>

namespace tallowick::ui {

namespace {

constexpr qreal kGap = 4;    // between the control and its tip
constexpr qreal kMargin = 4; // between the tip and the window's edges

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Types are matched with `inherits`, so subclasses count too. Text items count only when they show
// text; buttons and combo boxes always count.
bool isNeighbour(const QQuickItem* item) {
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return !item->property("text").toString().isEmpty();
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox");
}

void collect(QQuickItem* item, const QQuickItem* control, const QQuickItem* tip, const QRectF& clip,
             QList<QRectF>& found) {
    // A hidden or fully transparent item is skipped along with its whole subtree, and so are the
    // tip and the control.
    if (!item->isVisible() || item->opacity() <= 0 || item == tip || item == control)
        return;
    const QRectF rect = sceneRect(item);
    // Items that contain the control, or that it contains (such as its own label), are never
    // obstacles.
    if (isNeighbour(item) && !control->isAncestorOf(item) && !item->isAncestorOf(control)) {
        const QRectF shown = rect & clip;
        if (!shown.isEmpty())
            found.append(shown);
    }
    // An item's own clip does not cut its own rectangle; it narrows what its children can show.
    const QRectF inner = item->clip() ? clip & rect : clip;
    for (QQuickItem* child : item->childItems())
        collect(child, control, tip, inner, found);
}

} // namespace

QList<QRectF> TipPlacement::neighbours(QQuickItem* control, QQuickItem* tip) {
    QList<QRectF> found;
    // Without a control or window the list stays empty. The first clip is the whole window.
    if (control && control->window())
        collect(control->window()->contentItem(), control, tip,
                QRectF(QPointF(0, 0), control->window()->size()), found);
    return found;
}

QPointF TipPlacement::place(QQuickItem* control, qreal width, qreal height, QQuickItem* tip) const {
    // Without a control or window the result is the origin.
    if (!control || !control->window())
        return {};
    const QRectF window(QPointF(0, 0), control->window()->size());
    const QRectF own = sceneRect(control);
    const QPointF centre = own.center();
    const QPointF corners[] = {
        {centre.x() - width / 2, own.bottom() + kGap},        // below
        {centre.x() - width / 2, own.top() - kGap - height},  // above
        {own.right() + kGap, centre.y() - height / 2},        // after
        {own.left() - kGap - width, centre.y() - height / 2}, // before
    };
    // Clamps x to [kMargin, width − kMargin − tip width]. For example, a 300-wide window and a
    // 100-wide tip give [4, 196]. `qMax` keeps the upper bound at least kMargin, so a tip wider
    // than the window sits at 4.
    const auto inWindow = [&](QPointF at) {
        at.setX(qBound(window.left() + kMargin, at.x(), qMax(kMargin, window.right() - kMargin - width)));
        at.setY(qBound(window.top() + kMargin, at.y(), qMax(kMargin, window.bottom() - kMargin - height)));
        return at;
    };
    const QList<QRectF> others = neighbours(control, tip);
    // The fallback when every side is blocked is the clamped spot below.
    QPointF chosen = inWindow(corners[0]);
    for (const QPointF& corner : corners) {
        const QRectF box(inWindow(corner), QSizeF(width, height));
        // Clamping can push a candidate back over the control, so the moved box is tested.
        if (box.intersects(own))
            continue;
        if (std::none_of(others.begin(), others.end(), [&](const QRectF& r) { return r.intersects(box); })) {
            chosen = box.topLeft();
            break;
        }
    }
    return control->mapFromScene(chosen);
}

} // namespace tallowick::ui
