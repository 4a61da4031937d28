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
    for (QColor ThemeData::*c :
         {&ThemeData::primary, &ThemeData::onPrimary, &ThemeData::secondary, &ThemeData::surface,
          &ThemeData::onSurfaceVariant, &ThemeData::outline, &ThemeData::error, &ThemeData::onError,
          &ThemeData::background, &ThemeData::cardBackground, &ThemeData::cardBorder, &ThemeData::fieldFill,
          &ThemeData::bodyText, &ThemeData::displayText})
        into.*c = from.*c;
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
    EXPECT_EQ(theme.current().background, buildTheme(Brightness::Light).background);
    theme.setTransitionDuration(0);
    theme.setMode(Theme::Light);
    EXPECT_EQ(theme.current(), buildTheme(Brightness::Light));
}

} // namespace
