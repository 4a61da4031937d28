#pragma once
// One page dot of the carousel: a pill in its colour, with the brand gradient
// over it at the given strength (1 for the current page).

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tallowick::ui {

class CarouselDot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal highlight READ highlight WRITE setHighlight NOTIFY highlightChanged)

  public:
    explicit CarouselDot(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // 0 shows the colour alone, 1 the gradient alone.
    qreal highlight() const { return highlight_; }
    void setHighlight(qreal highlight);

    void paint(QPainter* painter) override;

  signals:
    void colorChanged();
    void highlightChanged();

  private:
    QColor color_;
    qreal highlight_ = 0;
};

} // namespace tallowick::ui
