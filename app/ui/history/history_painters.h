#pragma once
// The two painted parts of the month chart: the fixed axis column with the amounts of the four
// levels, and the canvas with the grid, the bars and their labels. Both take the same scale.
// The bars canvas may be far wider than the screen; its item covers only the visible part and
// paints the canvas from `offset` on, so no texture grows with the number of months.

#include <vector>

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/common/theme.h"
#include "ui/history/history_chart.h"

namespace tallowick::ui {

// A text laid out left to right, wrapped at `wrapWidth` when that is above 0, and where it goes.
struct PlacedText {
    QString text;
    QFont font;
    qreal lineHeight = 0;
    qreal wrapWidth = 0;
    QRectF box;
};

// The size of a text laid out as a PlacedText is, before it is placed.
QSizeF measureText(const QString& text, const QFont& font, qreal lineHeight, qreal wrapWidth = 0);

class HistoryAxisPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double low READ low WRITE setLow NOTIFY lowChanged)
    Q_PROPERTY(double high READ high WRITE setHigh NOTIFY highChanged)
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(
        tallowick::ui::TextStyle labelStyle READ labelStyle WRITE setLabelStyle NOTIFY labelStyleChanged)
    // Replaces the style's own colour.
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY labelColorChanged)

  public:
    explicit HistoryAxisPainter(QQuickItem* parent = nullptr);

    // The four level labels of a column of the given size, baseline first.
    static std::vector<PlacedText> layOut(const ChartScale& scale, const QString& symbol,
                                          const TextStyle& style, QSizeF column);

    double low() const { return scale_.low; }
    void setLow(double low);
    double high() const { return scale_.high; }
    void setHigh(double high);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    TextStyle labelStyle() const { return style_; }
    void setLabelStyle(const TextStyle& style);
    QColor labelColor() const { return labelColor_; }
    void setLabelColor(const QColor& color);

    void paint(QPainter* painter) override;

  signals:
    void lowChanged();
    void highChanged();
    void symbolChanged();
    void labelStyleChanged();
    void labelColorChanged();

  private:
    ChartScale scale_;
    QString symbol_;
    TextStyle style_;
    QColor labelColor_;
};

class HistoryBarsPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::HistoryBars bars READ bars WRITE setBars NOTIFY barsChanged)
    Q_PROPERTY(double low READ low WRITE setLow NOTIFY lowChanged)
    Q_PROPERTY(double high READ high WRITE setHigh NOTIFY highChanged)
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(
        tallowick::ui::TextStyle labelStyle READ labelStyle WRITE setLabelStyle NOTIFY labelStyleChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY gridColorChanged)
    // The whole canvas's width, and its x at the item's left edge.
    Q_PROPERTY(qreal canvasWidth READ canvasWidth WRITE setCanvasWidth NOTIFY canvasWidthChanged)
    Q_PROPERTY(qreal offset READ offset WRITE setOffset NOTIFY offsetChanged)

  public:
    struct Bar {
        QRectF rect;
        qreal radius = 0; // of the two top corners
        bool current = false;
    };
    struct Layout {
        std::vector<qreal> gridY; // baseline first
        std::vector<Bar> bars;
        std::vector<PlacedText> values;
        std::vector<PlacedText> months;
    };

    explicit HistoryBarsPainter(QQuickItem* parent = nullptr);

    // In canvas coordinates; only the bars whose slot lies near [from, to] are laid out.
    static Layout layOut(const HistoryBars& bars, const ChartScale& scale, const QString& symbol,
                         const TextStyle& style, QSizeF canvas, qreal from, qreal to);

    HistoryBars bars() const { return bars_; }
    void setBars(const HistoryBars& bars);
    double low() const { return scale_.low; }
    void setLow(double low);
    double high() const { return scale_.high; }
    void setHigh(double high);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    TextStyle labelStyle() const { return style_; }
    void setLabelStyle(const TextStyle& style);
    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor& color);
    qreal canvasWidth() const { return canvasWidth_; }
    void setCanvasWidth(qreal width);
    qreal offset() const { return offset_; }
    void setOffset(qreal offset);

    void paint(QPainter* painter) override;

  signals:
    void barsChanged();
    void lowChanged();
    void highChanged();
    void symbolChanged();
    void labelStyleChanged();
    void gridColorChanged();
    void canvasWidthChanged();
    void offsetChanged();

  private:
    HistoryBars bars_;
    ChartScale scale_;
    QString symbol_;
    TextStyle style_;
    QColor gridColor_;
    qreal canvasWidth_ = 0;
    qreal offset_ = 0;
};

} // namespace tallowick::ui
