// `cvn prompt run` as a user runs it: on an indexed project, for a symbol
// the graph knows and one it does not, and on a project never indexed.
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "dispatch/indexed_project_fixture.h"

namespace {

namespace fs = std::filesystem;

class PromptRun : public report_testing::IndexedProject {};

TEST_F(PromptRun, FindsNothingWithStatusZeroAndANoteFailsOnAnEmptyGraph) {
  auto known = cvn({"prompt", "run", "explain_function", "helper", "-p", project().string()});
  EXPECT_EQ(known.exit_code, 0) << known.stderr_text;
  EXPECT_NE(known.stdout_text.find("def helper(q):"), std::string::npos) << known.stdout_text;
  EXPECT_EQ(known.stderr_text.find("note: "), std::string::npos) << known.stderr_text;

  // A name the graph does not know: the prompt is still rendered, and the
  // user is told that its slots found nothing.
  auto unknown = cvn({"prompt", "run", "explain_function", "no_such_symbol", "-p", project().string()});
  EXPECT_EQ(unknown.exit_code, 0) << unknown.stderr_text;
  EXPECT_NE(unknown.stdout_text.find("'no_such_symbol' not found in codebase."), std::string::npos);
  EXPECT_NE(unknown.stderr_text.find("note: no symbol 'no_such_symbol' in the code graph of " + project().string()),
            std::string::npos)
      << unknown.stderr_text;

  auto component = cvn({"prompt", "run", "explain", "helper", "-p", project().string()});
  EXPECT_EQ(component.exit_code, 1);
  EXPECT_NE(component.stderr_text.find("Error: Unknown component 'explain'. Available: refactor_safely, "),
            std::string::npos)
      << component.stderr_text;

  // A project nothing has indexed: no prompt that calls every real symbol
  // missing, but a failing status that says what to do.
  const fs::path fresh = project().parent_path() / "fresh";
  ASSERT_TRUE(base::write_file_atomically(fresh / "m.py", "def helper(q):\n    return q\n"));
  auto empty = cvn({"prompt", "run", "explain_function", "helper", "-p", fresh.string()});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.stdout_text, "");
  EXPECT_NE(empty.stderr_text.find("Error: the code graph of " + fresh.string() + " is empty: nothing is indexed yet."),
            std::string::npos)
      << empty.stderr_text;
}

}  // namespace
