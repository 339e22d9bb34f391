// Themes: names and aliases, overrides from the theme file, the rule that
// picks the name in force, the colour switch, and the process-wide theme.
#include "squad_ui/theme.h"

#include <gtest/gtest.h>

#include "squad_ui/avatar.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using squad_tui::Theme;
using terminal::Color;
using terminal::Rgb;

class ThemeTest : public ::testing::Test {
 protected:
  // Each of the three can change which theme is picked or whether colours show, so a developer's
  // own settings must not leak into the tests.
  void SetUp() override {
    env.set("HOME", home.path().string());
    env.unset("CVN_THEME");
    env.unset("NO_COLOR");
  }
  testing_support::TempDir home;
  testing_support::ScopedEnv env;
};

TEST_F(ThemeTest, NamesAndAliasesLookUpTheirColours) {
  // Lookup ignores letter case and outer spaces.
  EXPECT_EQ(Theme::builtin(" Nord ").ink, Color(Rgb{0xd8, 0xde, 0xe9}));
  EXPECT_EQ(Theme::builtin("tokyonight"), Theme::builtin("tokyo-night"));
  EXPECT_EQ(Theme::builtin("tokyo-night").code_bg, Color(Rgb{0x1a, 0x1b, 0x26}));
  EXPECT_EQ(Theme::builtin("mocha"), Theme::builtin("catppuccin"));
  EXPECT_EQ(Theme::builtin("solarized_dark"), Theme::builtin("dark"));
  // An empty name falls back to dark, which matters because an empty CVN_THEME is taken as a name.
  EXPECT_EQ(Theme::builtin(""), Theme::builtin("dark"));
  EXPECT_EQ(Theme::builtin("dark").red, Color(Rgb{0xcc, 0x11, 0x11}));
  EXPECT_EQ(Theme::builtin("rose-pine").avatars[7], Color(Rgb{0xe0, 0xde, 0xf4}));
  Theme mono = Theme::builtin("none");
  EXPECT_EQ(mono, Theme::builtin("mono"));
  // The mono theme holds the terminal's reset colour in its slots instead of RGB values.
  EXPECT_EQ(mono.ink, Color::reset());
  EXPECT_EQ(mono.avatars[3], Color::reset());
  // Every picker name is its own theme.
  for (auto name : squad_tui::THEME_NAMES) EXPECT_EQ(squad_tui::canonical_theme_name(name), name);
}

TEST_F(ThemeTest, ColourTexts) {
  struct Case {
    std::string text;
    std::optional<Rgb> rgb;
  };
  // Exactly six hex digits are needed once outer spaces and leading # signs are gone, so three or
  // seven digits fail, as does the letter g.
  const std::vector<Case> cases = {
      {"#abcdef", Rgb{0xab, 0xcd, 0xef}}, {"##AbCdEf", Rgb{0xab, 0xcd, 0xef}}, {" 112233 ", Rgb{0x11, 0x22, 0x33}},
      {"#fff", std::nullopt},            {"reset", std::nullopt},           {"#12345g", std::nullopt},
      {"#1234567", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(squad_tui::parse_color(c.text), c.rgb) << c.text;
}

TEST_F(ThemeTest, OverridesCountAndAvatarsRepeatCyclically) {
  Theme theme = Theme::builtin("dark");
  // The bad "zz" is dropped before the list repeats, so two colours fill the eight slots in turn:
  // even slots get the first, odd ones the second.
  squad_tui::ThemeFile file{.base = "nord", .ink = "##AbCdEf", .accent = "#fff", .avatars = std::vector<std::string>{
                                                                                  "#112233", "zz", "#445566"}};
  // Ink and the avatars list count one each. The unusable accent adds nothing, and neither does
  // base.
  EXPECT_EQ(theme.apply_overrides(file), 2);
  EXPECT_EQ(theme.ink, Color(Rgb{0xab, 0xcd, 0xef}));
  EXPECT_EQ(theme.accent, Theme::builtin("dark").accent);  // three digits leave the slot alone
  EXPECT_EQ(theme.red, Theme::builtin("dark").red);        // base is no colour
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(theme.avatars[i], Color(i % 2 == 0 ? Rgb{0x11, 0x22, 0x33} : Rgb{0x44, 0x55, 0x66})) << i;
  Theme untouched = Theme::builtin("dark");
  // A list without one usable colour counts 0 and leaves the avatars as they were.
  EXPECT_EQ(untouched.apply_overrides(squad_tui::ThemeFile{.avatars = std::vector<std::string>{"no"}}), 0);
  EXPECT_EQ(untouched, Theme::builtin("dark"));
}

TEST_F(ThemeTest, CurrentNameFollowsEnvironmentThenFileThenConfig) {
  EXPECT_EQ(Theme::current_name(), "dark");
  // The config is read leniently: spaces around the key, a doubled quote, the carriage return and
  // the capital all disappear.
  home.write(".cvn/config", "other = 1\n  theme =  \"\"Gruvbox\"\r\n");
  EXPECT_EQ(Theme::current_name(), "gruvbox");
  // The config still names gruvbox from here on, so nord shows that the theme file ranks above it.
  home.write(".cvn/theme.toml", "base = \" Nord \"\nink = \"#010203\"\n");
  EXPECT_EQ(Theme::current_name(), "nord");
  env.set("CVN_THEME", "  LIGHT ");
  EXPECT_EQ(Theme::current_name(), "light");
  // Set but empty is still an answer: the name is "" and the file is not consulted.
  env.set("CVN_THEME", "");
  EXPECT_EQ(Theme::current_name(), "");
  env.set("CVN_THEME", "\xff");  // not UTF-8: the next rule
  EXPECT_EQ(Theme::current_name(), "nord");
  // by_name lays the file's overrides on the named theme.
  EXPECT_EQ(Theme::by_name("light").ink, Color(Rgb{1, 2, 3}));
  EXPECT_EQ(Theme::by_name("light").red, Theme::builtin("light").red);
  home.write(".cvn/theme.toml", "base = [\n");  // unreadable as a theme file: the next rule
  // With the variable gone and the file broken, only the config written earlier is left to answer.
  env.unset("CVN_THEME");
  EXPECT_EQ(Theme::current_name(), "gruvbox");
}

TEST_F(ThemeTest, ColoursOffUnderNoColorOrAColourlessTheme) {
  EXPECT_TRUE(squad_tui::colors_enabled());
  // Being set is enough; the value of NO_COLOR is not looked at.
  env.set("NO_COLOR", "");
  EXPECT_FALSE(squad_tui::colors_enabled());
  env.unset("NO_COLOR");
  env.set("CVN_THEME", "none");
  EXPECT_FALSE(squad_tui::colors_enabled());
  env.set("CVN_THEME", "Mono");
  EXPECT_FALSE(squad_tui::colors_enabled());
}

TEST_F(ThemeTest, CurrentThemeIsSetAndReloadedAndDrivesAvatarColours) {
  Theme::set_current("nord");
  EXPECT_EQ(Theme::current(), Theme::builtin("nord"));
  std::string_view glyph = squad_tui::avatar_glyph("alice");
  Color nord_colour = squad_tui::avatar_color("alice");
  env.set("CVN_THEME", "dracula");
  // Works out the name in force again, and CVN_THEME now decides it, replacing the theme set
  // directly above.
  Theme::reload_current();
  EXPECT_EQ(Theme::current(), Theme::builtin("dracula"));
  // h("alice") mod 8 picks the same slot in every theme; the glyph never changes.
  size_t slot = 0;
  // Finds the slot again from its colour, which relies on nord's avatar colours differing from one
  // another.
  for (; slot < 8; ++slot)
    if (Theme::builtin("nord").avatars[slot] == nord_colour) break;
  EXPECT_EQ(squad_tui::avatar_color("alice"), Theme::builtin("dracula").avatars[slot]);
  EXPECT_EQ(squad_tui::avatar_glyph("alice"), glyph);
}

TEST_F(ThemeTest, AvatarsByNameAlone) {
  // Avatar colours come from the process-wide theme, so it is fixed here rather than left to
  // whichever test ran before.
  Theme::set_current("dark");
  const Theme dark = Theme::builtin("dark");
  EXPECT_EQ(squad_tui::avatar_glyph(""), "◆");
  EXPECT_EQ(squad_tui::avatar_color(""), dark.avatars[0]);
  // "a" is byte 97: colour slot 97 mod 8 = 1; FNV-1a("a") = 0xe40c292c, mod 16 = 12.
  EXPECT_EQ(squad_tui::avatar_color("a"), dark.avatars[1]);
  EXPECT_EQ(squad_tui::avatar_glyph("a"), "◎");
  // "ab": 97·31 + 98 = 3105, mod 8 = 1.
  EXPECT_EQ(squad_tui::avatar_color("ab"), dark.avatars[1]);
  // By the same hash "b" ends in (5 xor 2)·3 = 21, mod 16 = 5, a different glyph slot from the 12
  // of "a".
  EXPECT_NE(squad_tui::avatar_glyph("a"), squad_tui::avatar_glyph("b"));
}

}  // namespace
