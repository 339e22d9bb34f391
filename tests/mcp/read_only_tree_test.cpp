// A project tree the user may not write is served with every file cvn
// keeps for itself in the project's cache folder: the server's pid file
// (by which cvn kill finds it), the review, agenda and annotation records.
// Plans, which need git worktrees in the repository, are refused with the
// reason. The tree is never written.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/process.h"
#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<std::string> tree_of(const fs::path& root) {
  std::vector<std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    tree.push_back(fs::relative(entry.path(), root).string());
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST(ReadOnlyTree, KeepsThePidFileAndRecordsInTheCacheFolderAndRefusesPlans) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  const fs::path cache = dir.path() / "cache";
  ASSERT_TRUE(base::write_file_atomically(root / "pkg/steps.py",
                                          "def step_1(value):\n    return value\n\n"
                                          "def unused_helper(value):\n    return step_1(value)\n"));
  fs::create_directories(dir.path() / "home");
  fs::create_directories(cache);
  testing_support::hand_over(dir.path());
  testing_support::make_read_only({root / "pkg", root});
  const std::map<std::string, std::string> env{{"HOME", (dir.path() / "home").string()},
                                               {"CVN_CACHE_ROOT", cache.string()}};
  const mcp_testing::McpChildOptions options{.stderr_path = dir.path() / "first.err", .quiet_review = false,
                                             .unprivileged = true};
  // The one project folder below the cache root, once the server made it.
  auto kept_file = [&](const std::string& name) -> std::optional<std::string> {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache / "projects", ec))
      if (auto text = base::read_file(entry.path() / name)) return *text;
    return std::nullopt;
  };

  mcp_testing::McpChild first(root, env, {}, options);
  first.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  ASSERT_TRUE(first.receive(30s)) << first.stderr_text();
  const std::string found = mcp_testing::call_until_found(first, 2, "code_search", R"({"query":"step_1"})", "./pkg/steps.py");
  ASSERT_NE(found.find("./pkg/steps.py"), std::string::npos) << found << "\n" << first.stderr_text();
  EXPECT_EQ(kept_file("cvn.pid"), std::to_string(first.pid()));

  // Each answer says the record was kept; a failed save says so in the answer.
  const std::string scanned = mcp_testing::call_text(first, 3, "code_deadgame", R"({"action":"scan"})");
  EXPECT_NE(scanned.find("unused_helper"), std::string::npos) << scanned;
  EXPECT_EQ(scanned.find("not saved"), std::string::npos) << scanned;
  const std::string dismissed = mcp_testing::call_text(first, 4, "code_deadgame", R"({"action":"dismiss","id":1})");
  EXPECT_NE(dismissed.find("dismissed"), std::string::npos) << dismissed;
  const std::string added = mcp_testing::call_text(first, 5, "code_agenda", R"({"action":"add","text":"read the steps"})");
  EXPECT_NE(added.find("Added item [1]"), std::string::npos) << added;
  const std::string noted = mcp_testing::call_text(first, 6, "code_annotate", R"({"name":"step_1","note":"the first step"})");
  EXPECT_EQ(noted.find("Failed"), std::string::npos) << noted;
  EXPECT_NE(mcp_testing::call_text(first, 7, "code_annotate", R"({"name":"step_1"})").find("the first step"), std::string::npos);
  const std::string planned =
      mcp_testing::call_text(first, 8, "code_plan", R"({"title":"split","sub_plans":[{"name":"one","description":"d"}]})");
  EXPECT_NE(planned.find("cannot be written (a read-only tree)"), std::string::npos) << planned;
  EXPECT_NE(planned.find("git worktree"), std::string::npos) << planned;
  EXPECT_NE(mcp_testing::call_text(first, 9, "code_plan_status", "{}").find("No plans found"), std::string::npos);
  for (const char* name : {"deadgame.json", "agenda.json", "annotations.json"})
    EXPECT_TRUE(kept_file(name)) << name;

  // A command run by the user in the tree (the link of the binary beside
  // the root is the one the server runs, reachable by the unprivileged user).
  auto run_in_tree = [&](std::vector<std::string> args) {
    base::ProcessRequest request;
    request.argv = testing_support::unprivileged_prefix();
    const fs::path linked = root.parent_path() / "project.bin" / "cvn";
    request.argv.push_back(fs::exists(linked) ? linked.string() : testing_support::cvn_binary());
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.cwd = root;
    request.set_env = env;
    request.set_env["CV_NO_DAEMON"] = "1";
    auto ran = base::run_process(request);
    EXPECT_TRUE(ran);
    return ran ? *ran : base::ProcessOutput{};
  };
  // Its answer names the file where it is, not a .cvn the tree cannot hold.
  const auto checkpoint = run_in_tree({"checkpoint", "save"});
  EXPECT_EQ(checkpoint.exit_code, 0) << checkpoint.stderr_text;
  EXPECT_TRUE(checkpoint.stdout_text.starts_with("Checkpoint saved to " + cache.string() + "/projects/project-"))
      << checkpoint.stdout_text;
  EXPECT_TRUE(kept_file("checkpoint.json"));

  // cvn kill finds the server by its pid file.
  auto killed = std::optional<base::ProcessOutput>(run_in_tree({"kill", "-p", root.string()}));
  EXPECT_EQ(killed->exit_code, 0) << killed->stderr_text;
  EXPECT_NE(killed->stdout_text.find(fmt::format("Killing MCP server (pid {})", first.pid())), std::string::npos)
      << killed->stdout_text;
  EXPECT_TRUE(first.output_ended(60s)) << first.stderr_text();
  EXPECT_FALSE(kept_file("cvn.pid"));

  // What was kept is there for the next server.
  mcp_testing::McpChild second(root, env, {"--no-watch"},
                               {.stderr_path = dir.path() / "second.err", .quiet_review = false, .unprivileged = true});
  second.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  ASSERT_TRUE(second.receive(30s)) << second.stderr_text();
  EXPECT_NE(mcp_testing::call_text(second, 2, "code_agenda", R"({"action":"list"})").find("read the steps"), std::string::npos);
  EXPECT_NE(mcp_testing::call_text(second, 3, "code_annotate", R"({"name":"step_1"})").find("the first step"), std::string::npos);
  second.close_stdin();
  EXPECT_EQ(second.wait_exit(), 0) << second.stderr_text();

  EXPECT_EQ(tree_of(root), (std::vector<std::string>{"pkg", "pkg/steps.py"}));
  for (const fs::path& folder : {root, root / "pkg"}) fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
