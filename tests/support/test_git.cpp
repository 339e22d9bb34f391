// See test_git.h.
#include "support/test_git.h"

#include <gtest/gtest.h>

#include "base/process.h"

namespace testing_support {

// Puts `git` ahead of the arguments, runs it with a fixed environment and asserts that it both
// started and succeeded. A failed ASSERT returns from this helper alone, so the calling test is
// marked failed but runs on.
void run_test_git(const std::filesystem::path& folder, std::vector<std::string> args) {
  args.insert(args.begin(), "git");
  base::ProcessRequest request{.argv = args, .cwd = folder};
  request.set_env = {{"GIT_AUTHOR_NAME", "t"},     {"GIT_AUTHOR_EMAIL", "t@t"},
                     {"GIT_COMMITTER_NAME", "t"},  {"GIT_COMMITTER_EMAIL", "t@t"},
                     {"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
  auto out = base::run_process(request);
  ASSERT_TRUE(out && out->success()) << (out ? out->stderr_text : out.error().message());
}

}  // namespace testing_support
