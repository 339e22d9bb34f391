// The stale digest cache hint against a real git checkout.
#include "index/digest_cache_check.h"

#include <gtest/gtest.h>

#include "base/process.h"
#include "support/temp_dir.h"

namespace {

// Makes a one-commit repository in a temporary directory, then rewrites one cache file three times
// and asks for the stale warning after each. The commit must come first, as its hash is what the
// entries are compared with.
void git(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "git");
  base::ProcessRequest request{.argv = args, .cwd = dir};
  // An identity in the environment lets the commit work where git has no user configured.
  request.set_env = {{"GIT_AUTHOR_NAME", "t"}, {"GIT_AUTHOR_EMAIL", "t@t"}, {"GIT_COMMITTER_NAME", "t"},
                     {"GIT_COMMITTER_EMAIL", "t@t"}};
  auto out = base::run_process(request);
  ASSERT_TRUE(out && out->success()) << (out ? out->stderr_text : out.error().message());
}

TEST(DigestCacheCheck, AnEntryOfAnotherCommitIsReported) {
  if (!base::program_on_path("git")) GTEST_SKIP() << "git is not installed";
  testing_support::TempDir dir;
  auto file = dir.write("src/a.py", "");
  git(dir.path(), {"init", "-q"});
  git(dir.path(), {"add", "."});
  git(dir.path(), {"commit", "-q", "-m", "one"});
  const std::string& commit = indexing::current_commit(dir.path());
  ASSERT_FALSE(commit.empty());

  dir.write(".cvn/digests.json", R"({"x": {"git_hash": ")" + commit + R"("}})");
  EXPECT_FALSE(indexing::warn_stale_digests(file));
  // One differing hash is enough, though x still matches; the bare number z must not upset the
  // check.
  dir.write(".cvn/digests.json", R"({"x": {"git_hash": ")" + commit + R"("}, "y": {"git_hash": "0000000"}, "z": 3})");
  EXPECT_TRUE(indexing::warn_stale_digests(file));
  // The same differing hash inside a top-level array gives no warning.
  dir.write(".cvn/digests.json", R"([{"git_hash": "0000000"}])");
  EXPECT_FALSE(indexing::warn_stale_digests(file));
}

}  // namespace
