// `cvn qv strip-markers` through the built binary in a real repository: the
// listing, then `--apply`, which cuts each marker line at its comment sign
// and leaves every other line, and every line whose marker-like text sits
// inside quoted text, byte for byte.
#include <gmock/gmock.h>

#include "base/atomic_file.h"
#include "books/qv_fixture.h"

namespace {

using books_testing::QvRepoTest;

TEST_F(QvRepoTest, StripMarkersCutsRealMarkersAndLeavesQuotedText) {
  const std::string js =
      "const url = \"see // #QV: not a marker\";\n"
      "let x = 1; // #QV(auth): real one\n";
  const std::string py =
      "s = '# #QV: in a string'\r\n"
      "y = 2  # #QV: py note\r\n";
  commit("c.js", js, "js");
  commit("d.py", py, "py");
  auto listed = qv({"strip-markers"});
  EXPECT_EQ(listed.exit_code, 0) << listed.stderr_text;
  EXPECT_EQ(listed.stdout_text, "c.js:2: real one\nd.py:2: py note\n\n2 marker(s) found (dry run \u2014 pass --apply to rewrite)\n");
  auto applied = qv({"strip-markers", "--apply"});
  EXPECT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_EQ(base::read_file(repo() / "c.js").value_or(""), "const url = \"see // #QV: not a marker\";\nlet x = 1;\n");
  EXPECT_EQ(base::read_file(repo() / "d.py").value_or(""), "s = '# #QV: in a string'\r\ny = 2\r\n");
}

}  // namespace
