#pragma once
// An SVG asset of the module drawn at the item's size; with a tint, the tint's
// colour replaces the image's own colours within its shape.

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace tallowick::ui {

class SvgLogo : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A resource path: ":/assets/icons/apple_logo.svg".
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    // Fully transparent (the default): no tint.
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY sourceChanged)

  public:
    explicit SvgLogo(QQuickItem* parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString& source);
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);
    bool valid() const { return valid_; }

    void paint(QPainter* painter) override;

  signals:
    void sourceChanged();
    void tintChanged();

  private:
    QString source_;
    QColor tint_ = Qt::transparent;
    bool valid_ = false;
};

} // namespace tallowick::ui
