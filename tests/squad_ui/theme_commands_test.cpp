// The palette's theme command and the picker's Enter, on a temporary home.
#include "squad_ui/theme_commands.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "squad_ui/theme.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using squad_tui::Theme;
namespace fs = std::filesystem;

class ThemeCommands : public ::testing::Test {
 protected:
  // HOME decides where the theme file is looked for, so the tests work in the temporary folder.
  // CVN_THEME must be cleared because it would win over the file's base.
  void SetUp() override {
    env.set("HOME", home.path().string());
    env.unset("CVN_THEME");
    env.unset("NO_COLOR");
  }
  fs::path theme_file() const { return home.path() / ".cvn" / "theme.toml"; }
  // The marker text keeps an absent file apart from an empty one in a failed comparison.
  std::string read_theme() const { return base::read_file(theme_file()).value_or("<missing>"); }
  // Declared before env and so destroyed after it: the folder still exists while the environment
  // object is torn down.
  testing_support::TempDir home;
  testing_support::ScopedEnv env;
};

TEST_F(ThemeCommands, FirstRunWritesTheTemplateInAPrivateFolder) {
  auto result = squad_tui::run_theme_command();
  EXPECT_EQ(result.toast, "created " + theme_file().string() + " — edit the colors, then run /theme again");
  EXPECT_EQ(read_theme(), squad_ui::theme_file_template());
  struct stat info {};
  ASSERT_EQ(::stat((home.path() / ".cvn").c_str(), &info), 0);
  // The mask strips the file type bits and leaves the permissions; 0700 gives access to the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(result.theme_at_open, "dark");
  EXPECT_EQ(result.theme_sel, 0u);
}

TEST_F(ThemeCommands, ReportsOverridesErrorsAndOpensThePicker) {
  // A colour needs six digits, so "#fff" is passed over and the toast reports no overrides.
  home.write(".cvn/theme.toml", "base = \"nord\"\nink = \"#fff\"\n");
  auto nothing = squad_tui::run_theme_command();
  EXPECT_EQ(nothing.toast, "theme applied · base=nord · no color overrides in theme.toml");
  EXPECT_EQ(nothing.theme_sel, 3u);
  EXPECT_EQ(Theme::current(), Theme::by_name("nord"));

  // The avatars list counts as one override whatever its length, so ink and avatars make 2.
  home.write(".cvn/theme.toml", "base = \"nord\"\nink = \"#010203\"\navatars = [\"#112233\"]\n");
  EXPECT_EQ(squad_tui::run_theme_command().toast, "theme applied · base=nord · 2 color(s) overridden");

  home.write(".cvn/theme.toml", "base = [\n");
  auto broken = squad_tui::run_theme_command();
  // Only the frame of the message is checked, because the middle is the parser's own wording.
  EXPECT_TRUE(broken.toast.starts_with("theme.toml has an error: ")) << broken.toast;
  EXPECT_TRUE(broken.toast.ends_with(" — colors unchanged")) << broken.toast;

  // An alias is no picker row: row 0 previewed, the alias kept as the name at open.
  home.write(".cvn/theme.toml", "base = \"mocha\"\n");
  auto alias = squad_tui::run_theme_command();
  EXPECT_EQ(alias.theme_at_open, "mocha");
  EXPECT_EQ(alias.theme_sel, 0u);
  // The preview is really in force: while the alias is remembered by name, the running theme is
  // already that of row 0.
  EXPECT_EQ(Theme::current(), Theme::by_name("dark"));
}

TEST_F(ThemeCommands, WithoutAHomeFolderThePickerStillOpens) {
  env.unset("HOME");
  auto result = squad_tui::run_theme_command();
  EXPECT_EQ(result.toast, "theme: no home dir");
  EXPECT_EQ(result.theme_at_open, "dark");
  // Saving and applying are separate: without a home folder the pick still takes effect for this
  // run.
  EXPECT_EQ(squad_tui::apply_picked_theme(2), "theme set to dracula (not saved: no home dir) — applied live");
}

TEST_F(ThemeCommands, PickingRewritesTheBaseLines) {
  EXPECT_EQ(squad_tui::apply_picked_theme(3), "theme applied: nord — applied live");
  // With no file yet, picking writes the base line alone and not the commented template.
  EXPECT_EQ(read_theme(), "base = \"nord\"\n");
  EXPECT_EQ(Theme::current(), Theme::by_name("nord"));

  // The old lines vary on purpose: a carriage return, an indent, single quotes, a longer key that
  // merely starts with "base", and no final line break.
  home.write(".cvn/theme.toml", "# mine\nbase = \"dark\"\r\n  base= 'dark'\nbaseline = 1\nink = \"#010203\"");
  squad_tui::apply_picked_theme(3);
  // Both base lines replaced whole, "baseline" kept, one final line break.
  EXPECT_EQ(read_theme(), "# mine\nbase = \"nord\"\nbase = \"nord\"\nbaseline = 1\nink = \"#010203\"\n");
  home.write(".cvn/theme.toml", "ink = \"#010203\"\n");
  squad_tui::apply_picked_theme(1);
  // Without a base line to replace, the new one goes in at the top.
  EXPECT_EQ(read_theme(), "base = \"light\"\nink = \"#010203\"\n");
}

TEST_F(ThemeCommands, EnvironmentWinsOverThePickedBase) {
  env.set("CVN_THEME", "light");
  home.write(".cvn/theme.toml", "base = \"nord\"\n");
  // The toast and the file follow the pick, yet the theme in force stays light because CVN_THEME
  // ranks above the file.
  EXPECT_EQ(squad_tui::apply_picked_theme(2), "theme applied: dracula — applied live");
  EXPECT_EQ(read_theme(), "base = \"dracula\"\n");
  EXPECT_EQ(Theme::current(), Theme::by_name("light"));
}

TEST_F(ThemeCommands, TheFileIsReplacedWholeAndALinkOutOfHomeIsRefused) {
  home.write(".cvn/theme.toml", "base = \"dark\"\n");
  struct stat before {};
  ::stat(theme_file().c_str(), &before);
  squad_tui::apply_picked_theme(4);
  struct stat after {};
  ::stat(theme_file().c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
  EXPECT_EQ(read_theme(), "base = \"gruvbox\"\n");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.path() / ".cvn")) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary left behind

  testing_support::TempDir elsewhere;
  // The target lies in a second temporary folder, so the link really leads out of home.
  fs::path outside = elsewhere.write("victim.txt", "precious\n");
  fs::remove(theme_file());
  fs::create_symlink(outside, theme_file());
  std::string toast = squad_tui::apply_picked_theme(3);
  // The pick is still applied; the toast only adds why it was not saved.
  EXPECT_TRUE(toast.starts_with("theme set to nord (not saved: ")) << toast;
  EXPECT_EQ(base::read_file(outside).value_or(""), "precious\n");
  // The link is neither followed nor replaced: a rename over it would have left a regular file
  // here.
  EXPECT_TRUE(fs::is_symlink(theme_file()));
}

TEST(ThemeBaseLine, RebuildTable) {
  EXPECT_EQ(squad_tui::with_base_line("", "nord"), "base = \"nord\"\n");
  // The old value's kind and the spacing do not matter, and the blank line below is kept.
  EXPECT_EQ(squad_tui::with_base_line("base=1\n\nx = 2\n", "mono"), "base = \"mono\"\n\nx = 2\n");
  // A commented base line does not count as one, so it stays and the new line goes above it.
  EXPECT_EQ(squad_tui::with_base_line("# base = old\n", "mono"), "base = \"mono\"\n# base = old\n");
}

}  // namespace
