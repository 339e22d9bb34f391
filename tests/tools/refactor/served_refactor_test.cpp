// The refactoring tools served by the built `cvn mcp` over its pipes: a
// batch, its history and its revert answer through tools/call, a revert
// over a file edited since in a git repository refused until forced, and two
// clients of one daemon batching one file lose no edit. Every daemon a
// test starts is killed at its end.
#include <signal.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"
#include "support/test_git.h"
#include "workspace/process_signals.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using mcp_testing::answer_to;
using mcp_testing::open_session;
using mcp_testing::text_of;
using mcp_testing::tool_call;

// Every answer with one of the ids, in whatever order they come.
std::map<int, nlohmann::json> answers(mcp_testing::McpChild& child, std::vector<int> ids) {
  // Answers are keyed by their id, so the caller need not care about order; a repeated id replaces
  // the earlier entry.
  std::map<int, nlohmann::json> found;
  // The loop stops once as many distinct ids have answered as were asked for. The bound of 200
  // lines keeps a child that talks without answering from holding the test forever, and a receive
  // that yields nothing within 30 seconds ends it early.
  for (int i = 0; i < 200 && found.size() < ids.size(); ++i) {
    auto line = child.receive(30s);
    if (!line) break;
    // With exceptions off, a line that is not JSON becomes a discarded value, which is not an
    // object and is skipped, as are messages without an integer id.
    auto value = nlohmann::json::parse(*line, nullptr, false);
    if (value.is_object() && value.contains("id") && value["id"].is_number_integer()) found[value["id"].get<int>()] = value;
  }
  // A non-fatal check: the map is returned even when answers are missing, and the child's stderr
  // is printed to help explain why.
  EXPECT_EQ(found.size(), ids.size()) << child.stderr_text();
  return found;
}

// Home, runtime directory, cache and project all lie under one temporary directory, so a daemon
// started here shares no state with the user's own or with another test's.
class ServedRefactor : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project());
    fs::create_directories(dir_.path() / "run");
  }
  // A daemon can outlive the child that started it, so it is looked for in /proc by its command
  // line: words 1 and 2 are `daemon _serve` and word 4 is this test's project path. That path
  // belongs to this test alone, so other daemons keep running. This happens before dir_ is
  // destroyed, while the path is still valid.
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      auto pid = workspace::parse_pid(entry.path().filename().native());
      if (!pid || !workspace::process_exists(*pid)) continue;
      auto words = workspace::process_command_line(*pid);
      if (words.size() >= 5 && words[1] == "daemon" && words[2] == "_serve" && words[4] == project().native())
        ::kill(*pid, SIGKILL);
    }
  }
  fs::path project() const { return dir_.path() / "p"; }
  std::map<std::string, std::string> env() const {
    return {{"HOME", (dir_.path() / "h").string()},
            {"XDG_RUNTIME_DIR", (dir_.path() / "run").string()},
            {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
            {"CVN_NO_TELEMETRY", "1"}};
  }
  testing_support::TempDir dir_;
};

TEST_F(ServedRefactor, BatchHistoryAndRevertOverThePipes) {
  dir_.write("p/a.py", "x = 1\n");
  mcp_testing::McpChild child(project(), env());
  open_session(child);
  child.send(tool_call(2, "code_apply_batch",
                       {{"message", "served"}, {"edits", {{{"file", "a.py"}, {"line", 1}, {"old", "1"}, {"new", "2"}}}}}));
  const std::string applied = text_of(answer_to(child, 2));
  // Fatal, because the op id is cut out of this text next and a failed batch has none.
  ASSERT_NE(applied.find("\u2705 APPLY_BATCH \u2014 1 edits across 1 files"), std::string::npos) << applied;
  EXPECT_EQ(*base::read_file(project() / "a.py"), "x = 2\n");
  // "op_id: " is 7 characters long, and the id after it is taken as exactly 31 characters. A
  // change in the id's length would break the history and revert checks that search for it.
  const std::string op = applied.substr(applied.find("op_id: ") + 7, 31);
  child.send(tool_call(3, "code_history", nlohmann::json::object()));
  EXPECT_NE(text_of(answer_to(child, 3)).find(op + "  1 edits / 1 files  \"served\""), std::string::npos);
  child.send(tool_call(4, "code_revert", {{"op_id", op}}));
  EXPECT_NE(text_of(answer_to(child, 4)).find("REVERTED \u2014 1 files restored from op " + op), std::string::npos);
  EXPECT_EQ(*base::read_file(project() / "a.py"), "x = 1\n");
  // The calls also leave a provenance log inside the project, and it must name the agent behind
  // them.
  auto provenance = *base::read_file(project() / ".cvn/provenance.jsonl");
  EXPECT_NE(provenance.find("\"agent\":\"agent@2\""), std::string::npos) << provenance;
  // End of input is the child's signal to finish, and it must leave with status 0 rather than be
  // killed.
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

// An agent's batch over two committed files, then the user's own edit of
// one of them: the revert names it and changes neither file; with force it
// puts both back, and git shows the user's edit as gone only then.
TEST_F(ServedRefactor, RevertOverALaterEditIsRefusedUntilForced) {
  dir_.write("p/shapes.py", "def area(r):\n    return 3 * r * r\n");
  dir_.write("p/main.py", "from shapes import area\nprint(area(2))\n");
  // The commit fixes the text from before the batch, which the git diff at the end compares
  // against.
  testing_support::run_test_git(project(), {"init", "-q"});
  testing_support::run_test_git(project(), {"add", "shapes.py", "main.py"});
  testing_support::run_test_git(project(), {"commit", "-q", "-m", "fixture"});
  mcp_testing::McpChild child(project(), env());
  open_session(child);
  child.send(tool_call(2, "code_apply_batch",
                       {{"message", "rename area"},
                        {"edits",
                         {{{"file", "shapes.py"}, {"line", 1}, {"old", "area"}, {"new", "surface"}},
                          {{"file", "main.py"}, {"line", 1}, {"old", "area"}, {"new", "surface"}},
                          {{"file", "main.py"}, {"line", 2}, {"old", "area"}, {"new", "surface"}}}}}));
  const std::string applied = text_of(answer_to(child, 2));
  ASSERT_NE(applied.find("\u2705 APPLY_BATCH \u2014 3 edits across 2 files"), std::string::npos) << applied;
  const std::string op = applied.substr(applied.find("op_id: ") + 7, 31);
  // This text keeps the batch's rename and adds a docstring, so it equals neither the text before
  // the batch nor the one the batch wrote. It goes straight to disk, not through the server.
  const std::string edited = "def surface(r):\n    \"\"\"The user's docstring.\"\"\"\n    return 3 * r * r\n";
  ASSERT_TRUE(base::write_file_atomically(project() / "shapes.py", edited));

  child.send(tool_call(3, "code_revert", {{"op_id", op}}));
  const nlohmann::json refused = answer_to(child, 3);
  // The refusal arrives as a protocol error, not as tool text, so the raw reply is examined
  // instead of text_of.
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_NE(refused["error"].value("message", "").find("1 file(s) changed since op " + op + " wrote them: shapes.py. Nothing was reverted."),
            std::string::npos)
      << refused.dump();
  EXPECT_EQ(*base::read_file(project() / "shapes.py"), edited);
  // main.py was not touched after the batch, yet it keeps the batch's text: one changed file stops
  // the whole revert.
  EXPECT_EQ(*base::read_file(project() / "main.py"), "from shapes import surface\nprint(surface(2))\n");

  child.send(tool_call(4, "code_revert", {{"op_id", op}, {"force", true}}));
  const std::string forced = text_of(answer_to(child, 4));
  EXPECT_NE(forced.find("REVERTED \u2014 2 files restored from op " + op), std::string::npos) << forced;
  EXPECT_NE(forced.find("\"overwritten_changes\": [\n    \"shapes.py\""), std::string::npos) << forced;
  // With --quiet, git diff exits non-zero if either file differs from what was staged, so this
  // covers both files byte for byte.
  testing_support::run_test_git(project(), {"diff", "--quiet", "--", "shapes.py", "main.py"});
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST_F(ServedRefactor, TwoClientsOfOneDaemonLoseNoEdit) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "v" + std::to_string(i) + " = 0\n";
  dir_.write("p/a.py", text);
  mcp_testing::McpChildOptions options{.through_launcher = true};
  // Each client gets its own stderr file; the options are reused, so the path must change before
  // the second child is built.
  options.stderr_path = dir_.path() / "first.err";
  mcp_testing::McpChild first(project(), env(), {}, options);
  options.stderr_path = dir_.path() / "second.err";
  mcp_testing::McpChild second(project(), env(), {}, options);
  open_session(first);
  open_session(second);
  auto batch = [](int i) {
    const std::string v = "v" + std::to_string(i);
    return tool_call(10 + i, "code_apply_batch",
                     {{"edits", {{{"file", "a.py"}, {"line", i + 1}, {"old", v + " = 0"}, {"new", v + " = 1"}}}}});
  };
  // The requests go out without waiting for answers, so batches from both clients can be pending
  // on the same file at once. The first client takes the even lines, the second the odd ones.
  for (int i = 0; i < 10; i += 2) {
    first.send(batch(i));
    second.send(batch(i + 1));
  }
  auto from_first = answers(first, {10, 12, 14, 16, 18});
  auto from_second = answers(second, {11, 13, 15, 17, 19});
  // The two id sets do not overlap, so the merge moves every answer across and one loop checks
  // them all.
  from_first.merge(from_second);
  for (const auto& [id, reply] : from_first)
    EXPECT_NE(text_of(reply).find("\u2705 APPLY_BATCH"), std::string::npos) << text_of(reply);
  // A batch that wrote back a stale copy of the file would return another batch's line to `= 0`,
  // so the full text is compared, not just the answers.
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "v" + std::to_string(i) + " = 1\n";
  EXPECT_EQ(*base::read_file(project() / "a.py"), expected);
  first.close_stdin();
  second.close_stdin();
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_EQ(second.wait_exit(), 0);
}

}  // namespace
