// The theme file: what reads as a `ThemeFile`, the errors with their
// positions, and the template written for new users.
#include "squad_ui/theme_file.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(ThemeFile, KeysAreOptionalAndUnknownKeysSkipped) {
  auto empty = squad_ui::read_theme_file("");
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(*empty, squad_ui::ThemeFile{});

  // Reading checks kinds, not colours: "zz" and the doubled # come through as written and are
  // judged only when the theme is built.
  auto file = squad_ui::read_theme_file("base = \"nord\"\nink = \"##AbCdEf\"\nsparkle = 3\navatars = [\"#112233\", \"zz\"]\n");
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->base, "nord");
  EXPECT_EQ(file->ink, "##AbCdEf");
  // An absent key stays unset, which is different from an empty text.
  EXPECT_FALSE(file->accent);
  EXPECT_EQ(file->avatars, (std::vector<std::string>{"#112233", "zz"}));
}

TEST(ThemeFile, AWrongKindFailsTheWholeFileWithItsPosition) {
  // The column counts from 1 and points at the value: "ink = " takes six characters, so 5 stands
  // in column 7.
  EXPECT_EQ(squad_ui::read_theme_file("base = \"dark\"\nink = 5\n").error().message(),
            "invalid type: integer `5`, expected a string at line 2 column 7");
  EXPECT_EQ(squad_ui::read_theme_file("avatars = \"#112233\"\n").error().message(),
            "invalid type: string \"#112233\", expected a sequence at line 1 column 11");
  auto syntax = squad_ui::read_theme_file("base = dark\n");
  ASSERT_FALSE(syntax);
  EXPECT_NE(syntax.error().message().find("at line 1 column"), std::string::npos) << syntax.error().message();
}

TEST(ThemeFile, TemplateReadsAsBaseDarkWithNothingOverridden) {
  std::string text = squad_ui::theme_file_template();
  // The line break and # in the search text show that the key is there but commented out.
  EXPECT_NE(text.find("\n# ink     = \"#e6e2da\"\n"), std::string::npos);
  EXPECT_NE(text.find("\n# code_fg = \"#cdd6e0\"\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\"#98c379\"]\n"));
  auto file = squad_ui::read_theme_file(text);
  ASSERT_TRUE(file) << file.error().message();
  // Comparing the whole struct proves that no colour key slipped through uncommented.
  EXPECT_EQ(*file, squad_ui::ThemeFile{.base = "dark"});
}

TEST(ThemeFile, LoadedFromTheHomeFolder) {
  testing_support::TempDir home;
  const char* old = std::getenv("HOME");
  // Copied before setenv runs, since that call may invalidate the pointer from getenv. Afterwards
  // old only tells whether HOME was set.
  std::string saved = old ? old : "";
  setenv("HOME", home.path().c_str(), 1);
  EXPECT_FALSE(squad_ui::load_theme_file());
  home.write(".cvn/theme.toml", "base = \"light\"\n");
  auto file = squad_ui::load_theme_file();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->base, "light");
  home.write(".cvn/theme.toml", "base = [\n");
  // A broken file gives the same empty result as a missing one.
  EXPECT_FALSE(squad_ui::load_theme_file());
  if (old) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace
