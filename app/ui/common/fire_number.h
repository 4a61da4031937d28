#pragma once
// One big figure painted with the brand gradient: the heaviest weight, tight
// letter spacing, digits in equal cells, one line scaled down (never up) to the
// width it is given.

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace tallowick::ui {

class FireNumber : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)

  public:
    // The text at its natural size: glyph outlines, the line's box and where
    // each character starts.
    struct Layout {
        QPainterPath glyphs;
        QSizeF box;
        QVector<qreal> starts;
    };
    static Layout layOut(const QString& text, qreal size);

    explicit FireNumber(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    qreal size() const { return size_; }
    void setSize(qreal size);

    // The factor the text is painted at: 1 when it fits, less when it does not.
    qreal fitScale() const;

    void paint(QPainter* painter) override;

  signals:
    void textChanged();
    void sizeChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private:
    void relayOut();
    void updateImplicitHeight();

    QString text_;
    qreal size_ = 72;
    Layout layout_;
};

} // namespace tallowick::ui
