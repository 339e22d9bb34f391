#include "cli/error_report.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorReport, MessageThenCausesOutermostFirst) {
  struct Case {
    base::Error error;
    std::string expected;
  };
  const Case cases[] = {
      {base::Error("no project here"), "Error: no project here\n"},
      {base::Error("disk full").context("saving plan"), "Error: saving plan\n\nCaused by:\n    disk full\n"},
      {base::Error("disk full").context("writing state").context("saving plan"),
       "Error: saving plan\n\nCaused by:\n    0: writing state\n    1: disk full\n"},
      {base::Error("line one\nline two").context("outer"),
       "Error: outer\n\nCaused by:\n    line one\n    line two\n"},
      {base::Error("a\nb").context("mid").context("outer"),
       "Error: outer\n\nCaused by:\n    0: mid\n    1: a\n       b\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::error_report(c.error), c.expected);
}

}  // namespace
