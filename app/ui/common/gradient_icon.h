#pragma once
// A Material Icons glyph, named by its ligature ("local_fire_department"),
// painted with the brand gradient over the icon's square.

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tallowick::ui {

class GradientIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)

  public:
    // The glyph's outline, centred in a square of the given side.
    static QPainterPath glyph(const QString& name, qreal size);

    explicit GradientIcon(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    qreal size() const { return size_; }
    void setSize(qreal size);

    void paint(QPainter* painter) override;

  signals:
    void nameChanged();
    void sizeChanged();

  private:
    void rebuild();

    QString name_;
    qreal size_ = 24;
    QPainterPath glyph_;
};

} // namespace tallowick::ui
