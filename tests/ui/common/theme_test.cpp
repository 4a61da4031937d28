/*
 * Checks buildTheme, blendThemes and the Theme singleton. withColoursOf copies every colour, every
 * text style's colour and the dark flag from one theme into another, so equality afterwards shows
 * the two brightnesses share every shape and size. The singleton tests use a transition duration
 * of 0 to make a mode change land at once, and 200 to see a fade begin from the colours shown. The
 * contrast tests compute the WCAG 2 luminance and ratio and require at least 4.5 for each pair of
 * text and background the themes draw, hover, focus and press layers included.
 */
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ui/common/theme.h"

using tallowick::ui::blendThemes;
using tallowick::ui::Brightness;
using tallowick::ui::buildTheme;
using tallowick::ui::TextStyle;
using tallowick::ui::Theme;
using tallowick::ui::ThemeData;

namespace {

// Every colour of `from` put into `into`, so that what remains to compare are shapes and sizes.
ThemeData withColoursOf(ThemeData into, const ThemeData& from) {
    into.dark = from.dark;
    // The lists must name every QColor and TextStyle field; a field left out keeps its light
    // colour and makes BothBrightnessesDifferOnlyInColours fail.
    for (QColor ThemeData::*c :
         {&ThemeData::primary, &ThemeData::onPrimary, &ThemeData::secondary, &ThemeData::surface,
          &ThemeData::onSurfaceVariant, &ThemeData::outline, &ThemeData::error, &ThemeData::onError,
          &ThemeData::background, &ThemeData::cardBackground, &ThemeData::cardBorder, &ThemeData::fieldFill,
          &ThemeData::bodyText, &ThemeData::displayText, &ThemeData::primaryText, &ThemeData::selectedFill,
          &ThemeData::brandTextFill})
        into.*c = from.*c;
    // Only a style's colour is copied, so its size, weight and other fields are still compared.
    for (TextStyle ThemeData::*s :
         {&ThemeData::outlinedButtonLabel, &ThemeData::displayLarge, &ThemeData::displayMedium,
          &ThemeData::displaySmall, &ThemeData::headlineLarge, &ThemeData::headlineMedium,
          &ThemeData::headlineSmall, &ThemeData::titleLarge, &ThemeData::titleMedium, &ThemeData::titleSmall,
          &ThemeData::labelLarge, &ThemeData::labelMedium, &ThemeData::labelSmall, &ThemeData::bodyLarge,
          &ThemeData::bodyMedium, &ThemeData::bodySmall})
        (into.*s).color = (from.*s).color;
    return into;
}

TEST(BuildTheme, BothBrightnessesDifferOnlyInColours) {
    const ThemeData dark = buildTheme(Brightness::Dark);
    const ThemeData light = buildTheme(Brightness::Light);
    EXPECT_TRUE(dark.dark);
    EXPECT_FALSE(light.dark);
    EXPECT_NE(dark.background, light.background);
    // Equal after the colour copy means no shape or size differs between light and dark.
    EXPECT_EQ(withColoursOf(light, dark), dark);

    EXPECT_EQ(dark.cardRadius, 22);
    EXPECT_EQ(dark.buttonRadius, 16);
    EXPECT_EQ(dark.fieldRadius, 14);
    EXPECT_EQ(dark.cardBorderWidth, 1);
    EXPECT_EQ(dark.outlinedButtonMinWidth, 48);
    EXPECT_EQ(dark.outlinedButtonMinHeight, 50);
    EXPECT_EQ(dark.outlinedButtonLabel.size, 15);
    EXPECT_EQ(dark.outlinedButtonLabel.weight, 700);
}

TEST(BuildTheme, BrandColoursAreExactAndTextStylesTakeTheTableColours) {
    for (Brightness b : {Brightness::Dark, Brightness::Light}) {
        const ThemeData t = buildTheme(b);
        // rgba() puts alpha in the top byte, so 0xFF there means opaque; the brand colours are the
        // same in both brightnesses.
        EXPECT_EQ(t.primary.rgba(), 0xFFE11D48u);
        EXPECT_EQ(t.secondary.rgba(), 0xFFFF7A1Au);
        for (const TextStyle& s : {t.displayLarge, t.displaySmall, t.headlineLarge, t.headlineSmall})
            EXPECT_EQ(s.color, t.displayText);
        for (const TextStyle& s : {t.titleLarge, t.bodyLarge, t.bodyMedium, t.bodySmall, t.labelLarge})
            EXPECT_EQ(s.color, t.bodyText);
    }
    // Display and body colours are the same in light, not in dark.
    EXPECT_EQ(buildTheme(Brightness::Dark).displayText.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(buildTheme(Brightness::Dark).bodyText.rgba(), 0xFFF2F3F7u);
}

TEST(BuildTheme, BlendMovesColoursAndKeepsShapes) {
    const ThemeData light = buildTheme(Brightness::Light);
    const ThemeData dark = buildTheme(Brightness::Dark);
    // A factor of 1 gives dark exactly and 0 gives light's colours; at 0.5 each channel is about
    // the mean, while radii and text sizes do not move.
    EXPECT_EQ(blendThemes(light, dark, 1), dark);
    EXPECT_EQ(blendThemes(light, dark, 0).background.rgba(), light.background.rgba());
    const ThemeData half = blendThemes(light, dark, 0.5);
    EXPECT_NEAR(half.background.redF(), (light.background.redF() + dark.background.redF()) / 2, 0.01);
    EXPECT_EQ(half.cardRadius, 22);
    EXPECT_EQ(half.bodyMedium.size, dark.bodyMedium.size);
}

TEST(ThemeSingleton, ModeSwitchesTheThemeInForce) {
    Theme theme;
    theme.setTransitionDuration(0);
    struct Case {
        Theme::Mode mode;
        bool dark;
    };
    // This Qt does not report the platform's colour scheme, so "system" is light.
    for (const Case& c : {Case{Theme::Dark, true}, Case{Theme::Light, false}, Case{Theme::Dark, true},
                          Case{Theme::System, false}}) {
        theme.setMode(c.mode);
        EXPECT_EQ(theme.dark(), c.dark);
        // With a duration of 0, current() equals the freshly built theme of the new brightness.
        EXPECT_EQ(theme.current(), buildTheme(c.dark ? Brightness::Dark : Brightness::Light));
    }
}

TEST(ThemeSingleton, AFadeStartsFromTheColoursShown) {
    Theme theme;
    theme.setTransitionDuration(0);
    theme.setMode(Theme::Light);
    theme.setTransitionDuration(200);
    theme.setMode(Theme::Dark);
    // The target is known at once; the colours follow over the fade.
    EXPECT_TRUE(theme.dark());
    // No events are processed between these calls, and current() still holds light's background.
    EXPECT_EQ(theme.current().background, buildTheme(Brightness::Light).background);
    theme.setTransitionDuration(0);
    // Switching back with a duration of 0 lands exactly on the light theme.
    theme.setMode(Theme::Light);
    EXPECT_EQ(theme.current(), buildTheme(Brightness::Light));
}

// WCAG 2 contrast of two opaque colours.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        // Linearises an sRGB channel: values up to 0.03928 are divided by 12.92, others follow the
        // 2.4 power curve; the three weights sum to 1.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// `over` with `layer` laid on it at that opacity, as the highlights draw it.
QColor under(const QColor& over, const QColor& layer, double opacity) {
    // Each channel moves from over toward layer by opacity: 0 keeps over, 1 gives layer, 0.5 the
    // mean; alpha is not mixed.
    const auto mixed = [&](double a, double b) { return a + (b - a) * opacity; };
    return QColor::fromRgbF(float(mixed(over.redF(), layer.redF())),
                            float(mixed(over.greenF(), layer.greenF())),
                            float(mixed(over.blueF(), layer.blueF())));
}

TEST(ThemeContrast, EveryTextPairReachesAAInBothThemes) {
    for (Brightness b : {Brightness::Dark, Brightness::Light}) {
        const ThemeData t = buildTheme(b);
        const QColor brandRed = QColor::fromRgba(0xFFE11D48);
        struct Pair {
            const char* what;
            QColor text;
            QColor background;
        };
        std::vector<Pair> pairs;
        const std::pair<const char*, QColor> grounds[] = {{"page", t.background},
                                                          {"surface", t.surface},
                                                          {"card", t.cardBackground},
                                                          {"field", t.fieldFill}};
        // Five pairs for each of the four grounds and five more below make 25 pairs per
        // brightness.
        for (const auto& [name, ground] : grounds) {
            pairs.push_back({name, t.bodyText, ground});
            pairs.push_back({name, t.onSurfaceVariant, ground});
            // Text buttons, outlined buttons, a focused field's label.
            pairs.push_back({name, t.primaryText, ground});
            pairs.push_back({name, t.outlinedButtonLabel.color, ground});
            // The hover background is the ground with primaryText laid on at hoverLayer opacity,
            // checked against that same text.
            pairs.push_back({name, t.primaryText, under(ground, t.primaryText, t.hoverLayer)});
        }
        // The selected entry of a drop-down list, also while the keyboard or the pointer is on it.
        pairs.push_back({"selected entry", t.primaryText, t.selectedFill});
        pairs.push_back(
            {"selected entry, focused", t.primaryText, under(t.selectedFill, t.bodyText, t.focusLayer)});
        pairs.push_back(
            {"selected entry, pressed", t.primaryText, under(t.selectedFill, t.bodyText, t.pressLayer)});
        // Texts that keep the brand red ("Back up", the sign-in error, "Delete", "Send request").
        pairs.push_back({"brand red text", brandRed, t.brandTextFill});
        // Filled buttons and the selected language segment.
        pairs.push_back({"filled button", t.onPrimary, t.primary});
        // 4.5 is the AA ratio for normal text; a failure names the brightness, the pair and both
        // colours.
        for (const Pair& p : pairs)
            EXPECT_GE(contrast(p.text, p.background), 4.5)
                << (t.dark ? "dark " : "light ") << p.what << ": " << p.text.name().toStdString() << " on "
                << p.background.name().toStdString();
    }
}

TEST(ThemeContrast, TheRatioIsThatOfTheGuidelines) {
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    // The two brand red pairs pin the computation to reference ratios, both below the 4.5 bound.
    EXPECT_NEAR(contrast(QColor::fromRgba(0xFFE11D48), QColor::fromRgba(0xFF151823)), 3.77, 0.01);
    EXPECT_NEAR(contrast(QColor::fromRgba(0xFFE11D48), QColor::fromRgba(0xFF0A0B10)), 4.19, 0.01);
}

} // namespace
