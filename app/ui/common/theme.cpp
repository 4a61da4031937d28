/*
 * Builds the light and dark looks from two colour tables that share every shape, size and
 * typography value, blends two looks colour by colour, and drives the `Theme` singleton that fades
 * from one look to the other. `Theme` keeps three looks: `from_` is what showed when a switch
 * began, `target_` is the look for the new brightness, and `current_` is what QML reads. Each
 * animation step sets `current_` to `blendThemes(from_, target_, progress)`. A switch comes from
 * `setMode` or, on Qt 6.5 and later, from a platform scheme change in System mode. Both go through
 * `update()`, which acts only when the brightness actually changes.
 */
#include "ui/common/theme.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QVariantAnimation>

#include "ui/common/brand.h"

namespace tallowick::ui {

QFont TextStyle::font() const {
    QFont font;
    // Rounds to the nearest whole pixel and never goes below 1. For example, 0.4 rounds to 0 and
    // is raised to 1, and 14.5 becomes 15.
    font.setPixelSize(qMax(1, qRound(size)));
    // The stored weight is cast as is. Qt 6's weights use the same 100 to 900 scale, so 400 is
    // Normal and 700 is Bold.
    font.setWeight(QFont::Weight(weight));
    // Absolute spacing adds `letterSpacing` pixels per character rather than a percentage.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Set, so that a control's own style (Material's upper-case buttons) does not show through.
    font.setCapitalization(QFont::MixedCase);
    return font;
}

namespace {

// The initialisers of `darkColours` and `lightColours` fill these fields by position, so
// reordering the fields silently moves colours between roles.
struct Colours {
    QRgb background;
    QRgb surface;
    QRgb cardBackground;
    QRgb cardBorder;
    QRgb fieldFill;
    QRgb bodyText;
    QRgb displayText;
    QRgb primaryText;
    // Roles the brand hue's tonal palettes give; they are not brand choices.
    QRgb onSurfaceVariant;
    QRgb outline;
    QRgb error;
    QRgb onError;
};

// Twelve values per table, in field order from `background` to `onError`.
constexpr Colours darkColours{0xFF0A0B10, 0xFF12141C, 0xFF151823, 0xFF232838, 0xFF1B1F2C, 0xFFF2F3F7,
                              0xFFFFFFFF, 0xFFFB7185, 0xFFD8C2BF, 0xFFA08C8A, 0xFFFFB4AB, 0xFF690005};
constexpr Colours lightColours{0xFFFFF7F2, 0xFFFFFBF8, 0xFFFFFFFF, 0xFFF1E4DC, 0xFFFFF1EA, 0xFF1A1420,
                               0xFF1A1420, 0xFF9F1239, 0xFF534341, 0xFF857371, 0xFFBA1A1A, 0xFFFFFFFF};

TextStyle style(qreal size, qreal lineHeight, int weight, qreal letterSpacing, QRgb colour) {
    TextStyle s;
    s.size = size;
    s.lineHeight = lineHeight;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    s.color = QColor::fromRgba(colour);
    return s;
}

// Interpolates each channel, alpha included, as floats. t = 0 gives a and t = 1 gives b; for a red
// of 0.0 and 1.0, t = 0.25 gives 0.25.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

// Only the colour blends; size, weight, spacing and line height are b's from the first step.
TextStyle mixStyle(const TextStyle& a, const TextStyle& b, qreal t) {
    TextStyle s = b;
    s.color = mix(a.color, b.color, t);
    return s;
}

} // namespace

// Only the colour table depends on brightness. Primary, on-primary, secondary, the layer
// opacities, the shapes and the type sizes are the same in both.
ThemeData buildTheme(Brightness brightness) {
    const bool dark = brightness == Brightness::Dark;
    const Colours& c = dark ? darkColours : lightColours;

    ThemeData t;
    t.dark = dark;
    t.primary = QColor::fromRgba(brandRed);
    t.onPrimary = QColor(Qt::white);
    t.secondary = QColor::fromRgba(brandOrange);
    t.surface = QColor::fromRgba(c.surface);
    t.onSurfaceVariant = QColor::fromRgba(c.onSurfaceVariant);
    t.outline = QColor::fromRgba(c.outline);
    t.error = QColor::fromRgba(c.error);
    t.onError = QColor::fromRgba(c.onError);
    t.background = QColor::fromRgba(c.background);
    t.cardBackground = QColor::fromRgba(c.cardBackground);
    t.cardBorder = QColor::fromRgba(c.cardBorder);
    t.fieldFill = QColor::fromRgba(c.fieldFill);
    t.bodyText = QColor::fromRgba(c.bodyText);
    t.displayText = QColor::fromRgba(c.displayText);
    t.primaryText = QColor::fromRgba(c.primaryText);
    // Moves 12% of the way from the surface toward the primary, channel by channel, so it differs
    // between the two brightnesses.
    t.selectedFill = mix(t.surface, t.primary, 0.12);
    // The brand red on white reaches 4.7:1; no background of the dark theme lets it read.
    t.brandTextFill = QColor(Qt::white);
    t.hoverLayer = 0.08;
    t.focusLayer = 0.10;
    t.pressLayer = 0.12;

    t.cardRadius = 22;
    t.cardBorderWidth = 1;
    t.buttonRadius = 16;
    t.fieldRadius = 14;
    t.filledButtonMinWidth = 64;
    t.filledButtonMinHeight = 40;
    t.outlinedButtonMinWidth = 48;
    t.outlinedButtonMinHeight = 50;
    // Unlike the typography below, this label is drawn in `primaryText`.
    t.outlinedButtonLabel = style(15, 20, 700, 0.1, c.primaryText);

    // The 2021 Material typography (size, line height, weight, letter spacing).
    const QRgb display = c.displayText;
    const QRgb body = c.bodyText;
    // Display and headline styles take `displayText`; title, label and body styles take
    // `bodyText`.
    t.displayLarge = style(57, 64, 400, -0.25, display);
    t.displayMedium = style(45, 52, 400, 0, display);
    t.displaySmall = style(36, 44, 400, 0, display);
    t.headlineLarge = style(32, 40, 400, 0, display);
    t.headlineMedium = style(28, 36, 400, 0, display);
    t.headlineSmall = style(24, 32, 400, 0, display);
    t.titleLarge = style(22, 28, 400, 0, body);
    t.titleMedium = style(16, 24, 500, 0.15, body);
    t.titleSmall = style(14, 20, 500, 0.1, body);
    t.labelLarge = style(14, 20, 500, 0.1, body);
    t.labelMedium = style(12, 16, 500, 0.5, body);
    t.labelSmall = style(11, 16, 500, 0.5, body);
    t.bodyLarge = style(16, 24, 400, 0.5, body);
    t.bodyMedium = style(14, 20, 400, 0.25, body);
    t.bodySmall = style(12, 16, 400, 0.4, body);
    return t;
}

// At t >= 1 it returns `to` itself, so the last fade step equals the target exactly. Below that it
// starts from a copy of `to`, so non-colour fields (`dark`, layers, radii, sizes) jump at once.
// Only the members listed in the two loops blend; a colour field missing from these lists would
// jump too. t = 0 is not special-cased: `mix` then yields `from`'s colours.
ThemeData blendThemes(const ThemeData& from, const ThemeData& to, qreal t) {
    if (t >= 1)
        return to;
    ThemeData b = to;
    for (QColor ThemeData::*colour :
         {&ThemeData::primary, &ThemeData::onPrimary, &ThemeData::secondary, &ThemeData::surface,
          &ThemeData::onSurfaceVariant, &ThemeData::outline, &ThemeData::error, &ThemeData::onError,
          &ThemeData::background, &ThemeData::cardBackground, &ThemeData::cardBorder, &ThemeData::fieldFill,
          &ThemeData::bodyText, &ThemeData::displayText, &ThemeData::primaryText, &ThemeData::selectedFill,
          &ThemeData::brandTextFill})
        b.*colour = mix(from.*colour, to.*colour, t);
    for (TextStyle ThemeData::*s :
         {&ThemeData::outlinedButtonLabel, &ThemeData::displayLarge, &ThemeData::displayMedium,
          &ThemeData::displaySmall, &ThemeData::headlineLarge, &ThemeData::headlineMedium,
          &ThemeData::headlineSmall, &ThemeData::titleLarge, &ThemeData::titleMedium, &ThemeData::titleSmall,
          &ThemeData::labelLarge, &ThemeData::labelMedium, &ThemeData::labelSmall, &ThemeData::bodyLarge,
          &ThemeData::bodyMedium, &ThemeData::bodySmall})
        b.*s = mixStyle(from.*s, to.*s, t);
    return b;
}

// Reads the platform scheme once. `dark_` is declared before `target_`, so it is set before
// `buildTheme` uses it. The first look shows without any fade.
Theme::Theme(QObject* parent)
    : QObject(parent), dark_(platformPrefersDark()),
      target_(buildTheme(dark_ ? Brightness::Dark : Brightness::Light)), current_(target_),
      fade_(new QVariantAnimation(this)) {
    // `from_` is declared before `current_`, so it cannot be copied from it in the initialiser
    // list.
    from_ = current_;
    // The animated value is used directly as the blend fraction.
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    // `from_` and `target_` stay fixed during a fade; only `update()` changes them, and it stops
    // the animation first.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        current_ = blendThemes(from_, target_, progress.toReal());
        emit currentChanged();
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] {
        // Light and Dark modes ignore the platform's scheme.
        if (mode_ == System)
            update();
    });
#endif
}

bool Theme::platformPrefersDark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#else
    // This Qt does not tell the platform's colour scheme.
    return false;
#endif
}

// `modeChanged` is emitted before `update()`, so any `darkChanged` and `currentChanged` follow it.
void Theme::setMode(Mode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    emit modeChanged();
    update();
}

void Theme::setTransitionDuration(int milliseconds) {
    // Negative values become 0, which means an instant switch. A running fade keeps its duration,
    // because `update()` reads the value only when it starts a fade.
    milliseconds = qMax(0, milliseconds);
    if (milliseconds == transitionDuration_)
        return;
    transitionDuration_ = milliseconds;
    emit transitionDurationChanged();
}

void Theme::update() {
    const bool dark = mode_ == Dark || (mode_ == System && platformPrefersDark());
    // For example, going from System on a dark platform to Dark keeps the look: no signal, no
    // fade.
    if (dark == dark_)
        return;
    dark_ = dark;
    // Stops first so that no further step writes `current_` while `from_` and `target_` are
    // replaced.
    fade_->stop();
    from_ = current_; // a change in the middle of a fade starts from what shows
    target_ = buildTheme(dark ? Brightness::Dark : Brightness::Light);
    emit darkChanged();
    // Without a duration, `current_` jumps straight to the target.
    if (transitionDuration_ == 0) {
        current_ = target_;
        emit currentChanged();
        return;
    }
    fade_->setDuration(transitionDuration_);
    fade_->start();
}

// Neither brand colour depends on brightness.
QColor Theme::brandRedColor() const {
    return QColor::fromRgba(brandRed);
}

QColor Theme::brandOrangeColor() const {
    return QColor::fromRgba(brandOrange);
}

} // namespace tallowick::ui
