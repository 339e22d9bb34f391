// The release narrative's texts: anchors, the template prose and the
// prompt with their cut-offs, the section with and without details.
#include "reports/narrate/changelog_text.h"

#include <gtest/gtest.h>

namespace {

// Added symbols come first and the numbering runs on into the modified ones, so `report_with(61,
// 1)` makes s61 the modified one. Only the changed count is set in the stats; the added and
// modified counts stay 0, which the prompt's scope line shows.
analyze::ImpactReport report_with(size_t added, size_t modified) {
  analyze::ImpactReport r;
  r.summary = "S.";
  r.risk.level = "low";
  for (size_t i = 0; i < added + modified; ++i) {
    analyze::TouchedSymbol s;
    s.name = "s" + std::to_string(i);
    s.kind = "FUNCTION";
    s.file = "a.py";
    s.status = i < added ? "added" : "modified";
    r.touched_symbols.push_back(s);
  }
  r.stats.symbols_changed = r.touched_symbols.size();
  return r;
}

TEST(ChangelogText, AnchorSlug) {
  // Each character that is neither letter nor digit becomes its own dash, so the space and the
  // bracket give two. Dashes at the ends are trimmed, which removes the one from the closing
  // bracket.
  EXPECT_EQ(narrate::anchor_slug("Release 2.0 (beta)"), "release-2-0--beta");
  EXPECT_EQ(narrate::anchor_slug("v1.2"), "v1-2");
  EXPECT_EQ(narrate::anchor_slug("Ünïcode Straße!"), "ünïcode-straße");
  EXPECT_EQ(narrate::anchor_slug("--"), "");
  // An invalid UTF-8 byte turns into a single dash. The literal is split because `b` is a hex
  // digit and would otherwise be read as part of the escape.
  EXPECT_EQ(narrate::anchor_slug("a\xff"
                                 "b"),
            "a-b");
}

TEST(ChangelogText, TemplateAndPromptCutOffs) {
  std::vector<std::string> subjects;
  // With 45 subjects and a limit of 40, both texts end at c39, but only the prose adds a line for
  // the 5 left out. Symbols in the prompt stop at 12 of 13.
  for (int i = 0; i < 45; ++i) subjects.push_back("c" + std::to_string(i));
  auto r = report_with(0, 13);
  const std::string prose = narrate::render_commit_list(r, subjects);
  EXPECT_TRUE(prose.starts_with("S.\n\nCommits in this release:\n- c0\n")) << prose;
  EXPECT_TRUE(prose.ends_with("- c39\n- \u2026 and 5 more\n")) << prose;
  const std::string user = narrate::release_notes_user_text({"v2", "", "v1", "v2"}, r, subjects);
  EXPECT_TRUE(user.starts_with("Release: v2\nScope: 13 symbol(s) changed across 0 file(s) (0 added, 0 modified). Risk: "
                               "low.\nChanged symbols (sample):\n- modified `s0` (FUNCTION)\n"))
      << user;
  EXPECT_NE(user.find("- modified `s11` (FUNCTION)\n- \u2026 and 1 more\nCommits:\n"), std::string::npos) << user;
  EXPECT_TRUE(user.ends_with("- c39\n")) << user;
  // Without subjects the prose shows a placeholder, while the prompt drops its heading altogether.
  EXPECT_EQ(narrate::render_commit_list(report_with(0, 0), {}), "S.\n\n_No commit subjects in this range._");
  EXPECT_EQ(narrate::release_notes_user_text({"v2", "", "v1", "v2"}, report_with(0, 0), {}).find("Commits:"),
            std::string::npos);
}

TEST(ChangelogText, SectionDetails) {
  EXPECT_EQ(narrate::render_what_changed({"v2", "", "v1", "v2"}, "  prose \n", report_with(0, 0)), "## v2\n\nprose\n\n");
  // Two symbols are listed but the count is 0, and no details appear: the count decides, not the
  // list.
  auto none_counted = report_with(0, 2);
  none_counted.stats.symbols_changed = 0;
  EXPECT_EQ(narrate::render_what_changed({"v2", "2024-01-02", "v1", "v2"}, "p", none_counted),
            "## v2 \u2014 2024-01-02\n\np\n\n");
  // Each group has its own limit of 60. s60 becomes the "1 more", and the single modified symbol
  // is still shown in full.
  const std::string section = narrate::render_what_changed({"v3", "", "v2", "v3"}, "p", report_with(61, 1));
  EXPECT_NE(section.find("**Added (61)**\n- `s0` (FUNCTION) \u2014 a.py\n"), std::string::npos);
  EXPECT_NE(section.find("- `s59` (FUNCTION) \u2014 a.py\n- \u2026 and 1 more\n\n**Modified (1)**\n- `s61` (FUNCTION) "
                         "\u2014 a.py\n\n</details>\n\n"),
            std::string::npos)
      << section;
}

}  // namespace
