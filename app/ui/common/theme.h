#pragma once
// The application's look for one brightness (`buildTheme`), and `Theme`, the
// QML singleton holding the look in force in one engine's views.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QVariantAnimation;

namespace tallowick::ui {

enum class Brightness { Light, Dark };

// A style of the typography. QML takes `font` whole, or its parts one by one.
class TextStyle {
    Q_GADGET
    QML_VALUE_TYPE(textStyle)
    Q_PROPERTY(QFont font READ font)
    Q_PROPERTY(qreal size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(qreal letterSpacing MEMBER letterSpacing)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight)
    Q_PROPERTY(QColor color MEMBER color)

  public:
    qreal size = 14;         // logical pixels
    int weight = 400;        // 100 to 900
    qreal letterSpacing = 0; // logical pixels
    qreal lineHeight = 20;   // logical pixels, for Text.FixedHeight
    QColor color;

    // The default family at this size, weight and spacing.
    QFont font() const;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

class ThemeData {
    Q_GADGET
    QML_VALUE_TYPE(themeData)
    Q_PROPERTY(bool dark MEMBER dark)

    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor cardBackground MEMBER cardBackground)
    Q_PROPERTY(QColor cardBorder MEMBER cardBorder)
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill)
    Q_PROPERTY(QColor bodyText MEMBER bodyText)
    Q_PROPERTY(QColor displayText MEMBER displayText)
    Q_PROPERTY(QColor primaryText MEMBER primaryText)
    Q_PROPERTY(QColor selectedFill MEMBER selectedFill)
    Q_PROPERTY(QColor brandTextFill MEMBER brandTextFill)
    Q_PROPERTY(qreal hoverLayer MEMBER hoverLayer)
    Q_PROPERTY(qreal focusLayer MEMBER focusLayer)
    Q_PROPERTY(qreal pressLayer MEMBER pressLayer)

    Q_PROPERTY(qreal cardRadius MEMBER cardRadius)
    Q_PROPERTY(qreal cardBorderWidth MEMBER cardBorderWidth)
    Q_PROPERTY(qreal buttonRadius MEMBER buttonRadius)
    Q_PROPERTY(qreal fieldRadius MEMBER fieldRadius)
    Q_PROPERTY(qreal filledButtonMinWidth MEMBER filledButtonMinWidth)
    Q_PROPERTY(qreal filledButtonMinHeight MEMBER filledButtonMinHeight)
    Q_PROPERTY(qreal outlinedButtonMinWidth MEMBER outlinedButtonMinWidth)
    Q_PROPERTY(qreal outlinedButtonMinHeight MEMBER outlinedButtonMinHeight)
    Q_PROPERTY(tallowick::ui::TextStyle outlinedButtonLabel MEMBER outlinedButtonLabel)

    Q_PROPERTY(tallowick::ui::TextStyle displayLarge MEMBER displayLarge)
    Q_PROPERTY(tallowick::ui::TextStyle displayMedium MEMBER displayMedium)
    Q_PROPERTY(tallowick::ui::TextStyle displaySmall MEMBER displaySmall)
    Q_PROPERTY(tallowick::ui::TextStyle headlineLarge MEMBER headlineLarge)
    Q_PROPERTY(tallowick::ui::TextStyle headlineMedium MEMBER headlineMedium)
    Q_PROPERTY(tallowick::ui::TextStyle headlineSmall MEMBER headlineSmall)
    Q_PROPERTY(tallowick::ui::TextStyle titleLarge MEMBER titleLarge)
    Q_PROPERTY(tallowick::ui::TextStyle titleMedium MEMBER titleMedium)
    Q_PROPERTY(tallowick::ui::TextStyle titleSmall MEMBER titleSmall)
    Q_PROPERTY(tallowick::ui::TextStyle labelLarge MEMBER labelLarge)
    Q_PROPERTY(tallowick::ui::TextStyle labelMedium MEMBER labelMedium)
    Q_PROPERTY(tallowick::ui::TextStyle labelSmall MEMBER labelSmall)
    Q_PROPERTY(tallowick::ui::TextStyle bodyLarge MEMBER bodyLarge)
    Q_PROPERTY(tallowick::ui::TextStyle bodyMedium MEMBER bodyMedium)
    Q_PROPERTY(tallowick::ui::TextStyle bodySmall MEMBER bodySmall)

  public:
    bool dark = false;

    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor surface;
    QColor onSurfaceVariant; // muted text and icons
    QColor outline;
    QColor error;
    QColor onError;
    QColor background; // of the pages
    QColor cardBackground;
    QColor cardBorder;
    QColor fieldFill;
    QColor bodyText;
    QColor displayText;
    // Text in the primary hue: a shade of the brand red that reads on every
    // background of the brightness (the brand red itself does not on the dark ones).
    QColor primaryText;
    // The selected entry of a list, the primary at a low opacity over the surface, made opaque.
    QColor selectedFill;
    // Behind a text that keeps the brand red itself: a background on which it reads.
    QColor brandTextFill;
    // Opacities of the highlight that a hovered, keyboard-focused or pressed control lays
    // over its background, in the body text colour (or the control's label colour).
    qreal hoverLayer = 0;
    qreal focusLayer = 0;
    qreal pressLayer = 0;

    qreal cardRadius = 0;
    qreal cardBorderWidth = 0;
    qreal buttonRadius = 0;
    qreal fieldRadius = 0;
    qreal filledButtonMinWidth = 0;
    qreal filledButtonMinHeight = 0;
    qreal outlinedButtonMinWidth = 0;
    qreal outlinedButtonMinHeight = 0;
    TextStyle outlinedButtonLabel;

    TextStyle displayLarge;
    TextStyle displayMedium;
    TextStyle displaySmall;
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;

    friend bool operator==(const ThemeData&, const ThemeData&) = default;
};

ThemeData buildTheme(Brightness brightness);

// The colours of `from` moved toward those of `to` by t (0 to 1); shapes and
// sizes are those of `to`.
ThemeData blendThemes(const ThemeData& from, const ThemeData& to, qreal t);

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(tallowick::ui::ThemeData current READ current NOTIFY currentChanged)
    Q_PROPERTY(int transitionDuration READ transitionDuration WRITE setTransitionDuration NOTIFY
                   transitionDurationChanged)
    Q_PROPERTY(QColor brandRed READ brandRedColor CONSTANT)
    Q_PROPERTY(QColor brandOrange READ brandOrangeColor CONSTANT)

  public:
    // The values are the stored theme mode's index.
    enum Mode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(Mode)

    // Each QML engine builds its own (engine_singleton.h); the look of that engine's views.
    explicit Theme(QObject* parent = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    bool dark() const { return dark_; }
    // Follows the target theme over `transitionDuration` milliseconds.
    const ThemeData& current() const { return current_; }
    int transitionDuration() const { return transitionDuration_; }
    void setTransitionDuration(int milliseconds);

    QColor brandRedColor() const;
    QColor brandOrangeColor() const;

  signals:
    void modeChanged();
    void darkChanged();
    void currentChanged();
    void transitionDurationChanged();

  private:
    void update();
    static bool platformPrefersDark();

    Mode mode_ = System;
    bool dark_ = false;
    int transitionDuration_ = 0;
    ThemeData from_;
    ThemeData target_;
    ThemeData current_;
    QVariantAnimation* fade_ = nullptr;
};

} // namespace tallowick::ui
