/*
 * Checks the parts of the theme that need no window: palette values, stylesheet text, the icon
 * table, the controller that loads and saves the mode, and the easing curves. The applied palette
 * is shared by the whole process, so the tests that switch it to dark end by applying light again.
 * The controller tests put a fake store behind the controller, finish its read by hand and then
 * drain the main loop, because the waiting load resumes only from there. Toggles are run to
 * completion before their result is checked.
 */
#include <gtest/gtest.h>

#include <deque>

#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/easing.h"
#include "app/ui/theme/icons.h"
#include "app/ui/theme/palette.h"
#include "app/ui/theme/theme_controller.h"
#include "app/ui/theme/tone.h"

namespace talvero {
namespace {

TEST(Palette, EveryRoleOfBothBrightnesses) {
  struct Case {
    ColorRole role;
    Color light, dark;
  };
  // The expected colours are written out instead of derived, so a palette change has to be
  // repeated here. The second argument of hex is the opacity, as in the 0.20 of the dark
  // accentSoft.
  const Case cases[] = {
      {ColorRole::pageBackground, Color::hex(0xF7F6FA), Color::hex(0x13111A)},
      {ColorRole::card, Color::hex(0xFFFFFF), Color::hex(0x1D1927)},
      {ColorRole::softBackground, Color::hex(0xF1EFF7), Color::hex(0x272231)},
      {ColorRole::neutralFill, Color::hex(0xE9E6F1), Color::hex(0x312B3E)},
      {ColorRole::text, Color::hex(0x1C1726), Color::hex(0xF1EEF8)},
      {ColorRole::mutedText, Color::hex(0x6B6578), Color::hex(0xA79FB5)},
      {ColorRole::subtleText, Color::hex(0x746E82), Color::hex(0x8C849C)},
      {ColorRole::border, Color::hex(0xEAE7F0), Color::hex(0x2E2939)},
      {ColorRole::strongBorder, Color::hex(0xD9D5E3), Color::hex(0x40394E)},
      {ColorRole::accentColor, Color::hex(0x6C35F2), Color::hex(0xB49BFF)},
      {ColorRole::accentSoft, Color::hex(0xEDE7FF), Color::hex(0x865CFF, 0.20)},
      {ColorRole::accentInk, Color::hex(0x3C168F), Color::hex(0xD8CBFF)},
      {ColorRole::successColor, Color::hex(0x0E764C), Color::hex(0x4ADE80)},
      {ColorRole::warningColor, Color::hex(0x964C08), Color::hex(0xFBBF24)},
      {ColorRole::dangerColor, Color::hex(0xC4243E), Color::hex(0xF87171)},
      {ColorRole::infoColor, Color::hex(0x1D4ED8), Color::hex(0x60A5FA)},
      {ColorRole::badgeBackground, Color::hex(0xEDE7FF), Color::hex(0x865CFF, 0.20)},
      {ColorRole::badgeForeground, Color::hex(0x6C35F2), Color::hex(0xB49BFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(colorRoleName(c.role));
    EXPECT_EQ(roleColor(paletteFor(Brightness::light), c.role), c.light);
    EXPECT_EQ(roleColor(paletteFor(Brightness::dark), c.role), c.dark);
  }
  const auto& l = paletteFor(Brightness::light);
  const auto& d = paletteFor(Brightness::dark);
  EXPECT_EQ(l.softGradient, (Gradient{{{Color::hex(0xF8F5FF), 0}, {Color::hex(0xEDE6FF), 1}}}));
  EXPECT_EQ(d.softGradient, (Gradient{{{Color::hex(0x221D30), 0}, {Color::hex(0x2A2342), 1}}}));
  // The opacity is a fraction of 255, here about 0.051. The .0 matters: 13 / 255 in integers would
  // be 0, an invisible shadow.
  EXPECT_EQ(l.cardShadow, (Shadow{Color::hex(0x28134F, 13 / 255.0), 0, 8, 20}));
  EXPECT_EQ(d.cardShadow, (Shadow{Color::hex(0, 0.20), 0, 8, 20}));
  EXPECT_EQ(l.raisedShadow, (Shadow{Color::hex(0x2C1760, 23 / 255.0), 0, 12, 24}));
  EXPECT_EQ(d.raisedShadow, (Shadow{Color::hex(0, 77 / 255.0), 0, 12, 24}));

  // paletteFor returns either palette at any time, while AppPalette::current() follows the last
  // applyPalette, so both directions of the switch are checked.
  applyPalette(Brightness::dark);
  EXPECT_TRUE(AppPalette::current().isDark);
  EXPECT_EQ(AppPalette::current().card, Color::hex(0x1D1927));
  applyPalette(Brightness::light);
  EXPECT_FALSE(AppPalette::current().isDark);
  EXPECT_EQ(AppPalette::current().card, Color::hex(0xFFFFFF));
}

TEST(Palette, ToneColours) {
  struct Case {
    Tone tone;
    Color light, dark;
  };
  // Neutral has the values of mutedText and accent those of accentInk. Brand stays white in both
  // brightnesses, since its surface does not change with them.
  const Case cases[] = {
      {Tone::neutral, Color::hex(0x6B6578), Color::hex(0xA79FB5)},
      {Tone::accent, Color::hex(0x3C168F), Color::hex(0xD8CBFF)},
      {Tone::brand, Color::hex(0xFFFFFF), Color::hex(0xFFFFFF)},
      {Tone::success, Color::hex(0x0E764C), Color::hex(0x4ADE80)},
      {Tone::warning, Color::hex(0x964C08), Color::hex(0xFBBF24)},
      {Tone::danger, Color::hex(0xC4243E), Color::hex(0xF87171)},
      {Tone::info, Color::hex(0x1D4ED8), Color::hex(0x60A5FA)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toneName(c.tone));
    EXPECT_EQ(toneColor(c.tone, paletteFor(Brightness::light)), c.light);
    EXPECT_EQ(toneColor(c.tone, paletteFor(Brightness::dark)), c.dark);
  }
}

TEST(Stylesheet, BrandButtonsKeepTheirColourInDarkAndRulesAreScoped) {
  std::string dark = darkTheme();
  // Filled buttons keep #6C35F2; text-like buttons and progress follow the dark accent.
  EXPECT_NE(dark.find(".theme-dark button.panel-button.primary {background-color: rgba(108,53,242,1)"), std::string::npos);
  // 180,155,255 is the dark accent 0xB49BFF in decimal. The searched text stops before the closing
  // brace, so further declarations may follow in the rule.
  EXPECT_NE(dark.find(".theme-dark progressbar progress {background-color: rgba(180,155,255,1)"), std::string::npos);
  EXPECT_EQ(dark.find(".theme-light"), std::string::npos);
  // Both brightnesses are built from their own values, whatever is applied.
  applyPalette(Brightness::dark);
  // Dark is applied at this point, so a builder that read the current palette would give 19,17,26
  // here instead of the light page's 247,246,250.
  EXPECT_NE(lightTheme().find("window.theme-light,\n.theme-light .page-background {background-color: rgba(247,246,250,1)"),
            std::string::npos);
  applyPalette(Brightness::light);
}

TEST(Stylesheet, ThemeTransitionsAreLinearOver200Ms) {
  const std::string css = baseStylesheet();
  const auto at = css.find("transition:");
  // Has to stop the test: substr with npos as its start would throw.
  ASSERT_NE(at, std::string::npos);
  // Takes the text from the first transition up to, not including, its semicolon. Later
  // transitions are covered by the search for "ease", which also finds ease-in and ease-out.
  EXPECT_EQ(css.substr(at, css.find(';', at) - at), "transition: all 200ms linear");
  EXPECT_EQ(css.find("ease"), std::string::npos) << "no eased transition anywhere";
}

TEST(Icons, EveryNamedCodePointHasAGlyphOfTheBundledFont) {
  std::size_t n = 0;
  const IconGlyph* table = iconTable(&n);
  // Guards the loop below, which would pass without checking anything on an empty table.
  ASSERT_GT(n, 40u);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_GE(table[i].glyph, 0xE000u);
    EXPECT_LE(table[i].glyph, 0xF8FFu);  // the bundled font's private-use block
    // Looking an entry up by its code must lead back to the same glyph, so two entries with one
    // code and different glyphs fail here.
    EXPECT_EQ(iconGlyph(table[i].code).glyph, table[i].glyph);
  }
  // U+E5CD takes three bytes in UTF-8: the bits 1110, 010111 and 001101 become EE, 97 and 8D.
  EXPECT_EQ(iconText(icons::close), "\xEE\x97\x8D");  // close, U+E5CD
  EXPECT_TRUE(iconMirrorsWithDirection(icons::chevron));
  EXPECT_FALSE(iconMirrorsWithDirection(icons::close));
}

// A settings store whose reads and writes the test completes by hand.
struct FakeThemeStore {
  // A deque, because a pending read keeps waiting on its element: adding another at the end leaves
  // references to the earlier ones valid, which a vector would not.
  std::deque<Completion<std::optional<std::string>>> reads;
  std::vector<std::string> writes;
  bool failWrites = false;
  // The callbacks keep a pointer to this object, so it must outlive the controller. The tests
  // declare it first for that reason.
  ThemeModeStore store() {
    return ThemeModeStore{
        [this]() -> Task<std::optional<std::string>> {
          reads.emplace_back();
          co_return co_await reads.back();
        },
        [this](std::string v) -> Task<void> {
          // Recorded before the possible failure, so a save that fails is listed too.
          writes.push_back(v);
          if (failWrites) throw std::runtime_error("disk full");
          co_return;
        }};
  }
};

// Handles the main-loop work already queued (a resolved read resumes from
// a fresh dispatch), without waiting for more.
void drainQueued() {
  // FALSE means do not block: the loop ends as soon as an iteration finds nothing ready.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(ThemeController, StoredModeToIsDark) {
  struct Case {
    std::optional<std::string> stored;
    bool failRead;
    bool dark;
  };
  // Only the exact text "dark" turns the theme dark; "DARK" and "1" count as light. In the last
  // case the read fails, so its stored value is never delivered.
  const Case cases[] = {
      {std::nullopt, false, false}, {"light", false, false}, {"dark", false, true},
      {"DARK", false, false},       {"1", false, false},     {"dark", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<absent>") + (c.failRead ? " (read fails)" : ""));
    FakeThemeStore fake;
    auto controller = createThemeController(fake.store());
    // Light holds until the read finishes, whatever is stored.
    EXPECT_FALSE(controller->isDark());
    int notified = 0;
    controller->addListener([&] {
      ++notified;
      EXPECT_EQ(AppPalette::current().isDark, controller->isDark()) << "palette applied before listeners";
    });
    // The controller must have started its read on creation, before the main loop ran; reads[0]
    // below relies on it.
    ASSERT_EQ(fake.reads.size(), 1u);
    if (c.failRead) {
      fake.reads[0].fail(std::make_exception_ptr(std::runtime_error("unreadable")));
    } else {
      fake.reads[0].resolve(c.stored);
    }
    drainQueued();
    EXPECT_EQ(controller->isDark(), c.dark);
    // The end of the load is announced exactly once, even when the mode stays light or the read
    // failed.
    EXPECT_EQ(notified, 1);
  }
  applyPalette(Brightness::light);
}

TEST(ThemeController, ToggleBeforeLoadWinsAndTogglesSaveInOrder) {
  FakeThemeStore fake;
  auto controller = createThemeController(fake.store());
  // The stored mode is still unread here, so this goes from the initial light to dark and saves
  // "dark".
  runUntilComplete(controller->toggleThemeMode());
  EXPECT_TRUE(controller->isDark());
  fake.reads[0].resolve(std::optional<std::string>("light"));
  drainQueued();
  EXPECT_TRUE(controller->isDark()) << "the toggle made before the read finished wins";

  runUntilComplete(controller->toggleThemeMode());
  EXPECT_EQ(fake.writes, (std::vector<std::string>{"dark", "light"}));
  EXPECT_FALSE(controller->isDark());
  EXPECT_FALSE(AppPalette::current().isDark);

  fake.failWrites = true;
  // The store throws on this third toggle, and the controller has to absorb it instead of passing
  // it to the caller.
  EXPECT_NO_THROW(runUntilComplete(controller->toggleThemeMode()));
  EXPECT_TRUE(controller->isDark()) << "a failed save keeps the choice";
  applyPalette(Brightness::light);
}

}  // namespace
}  // namespace talvero

TEST(Easing, CurvesKeepTheirEndsShapeAndOrder) {
  using namespace talvero;
  for (auto curve : {&easeInOut, &easeOut}) {
    // Times outside 0 to 1 are clamped to the ends, so a late animation frame cannot overshoot.
    EXPECT_EQ(curve(-1), 0);
    EXPECT_EQ(curve(0), 0);
    EXPECT_EQ(curve(1), 1);
    EXPECT_EQ(curve(2), 1);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
      double v = curve(i / 100.0);
      // Checked in steps of a hundredth: the curve may stand still but must not go back.
      EXPECT_GE(v, previous) << i;
      previous = v;
    }
  }
  EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-9);  // symmetric
  EXPECT_LT(easeInOut(0.2), 0.2);          // slow start
  EXPECT_GT(easeOut(0.2), 0.2);            // fast start
  // CSS's "ease-in-out" at 25 % of the time is about 12.9 % of the way.
  EXPECT_NEAR(easeInOut(0.25), 0.129, 0.002);
}
