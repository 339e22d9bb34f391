// `cvn mcp` answering while its watcher takes edits in: after a body edit
// that moves a file's lines, a renamed function, a new caller, a deleted
// file, a new C function and a second rename in a file already patched
// in, the lookups, callers, callees and searches of
// the running server (whose kept node list and call graph are brought up
// to date file by file) equal those of a fresh server reading the same
// store whole; and after the watcher's idle work (the links across files
// and the cross-file taint refresh) the kept call graph is patched, never
// built whole again.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kShapes = R"(def area(width, height):
    return width * height


def perimeter(width, height):
    return 2 * (width + height)


class Box:
    def volume(self, depth):
        return area(self.width, self.height) * depth
)";

constexpr const char* kReport = R"(from pkg.shapes import area, perimeter


def summary(w, h):
    return str(area(w, h)) + str(perimeter(w, h))


def legacy_total(w, h):
    return area(w, h) + 1
)";

constexpr const char* kExtra = R"(from pkg.shapes import perimeter


def fence(w, h):
    return perimeter(w, h) * 3
)";

constexpr const char* kOld = R"(from pkg.shapes import perimeter


def retired(w):
    return perimeter(w, w)
)";

constexpr const char* kOps = R"(static int scale(int x) { return x * 2; }

int apply(int x) { return scale(x) + 1; }
)";

// The calls whose answers are compared, each as (tool, arguments).
const std::vector<std::pair<std::string, json>> kCompared = {
    {"code_get", {{"name", "area"}}},
    {"code_get", {{"name", "volume"}}},
    {"code_get", {{"name", "grand_total"}}},
    {"code_get", {{"name", "legacy_total"}}},
    {"code_get", {{"name", "retired"}}},
    {"code_callers", {{"name", "area"}}},
    {"code_callers", {{"name", "perimeter"}}},
    {"code_callers", {{"name", "apply"}}},
    {"code_callees", {{"name", "twice"}}},
    {"code_callees", {{"name", "summary"}}},
    {"code_callees", {{"name", "plot"}}},
    {"code_callees", {{"name", "volume"}}},
    {"code_search", {{"query", "area"}}},
    {"code_search", {{"query", "total"}}},
    {"code_search", {{"query", "retired"}}},
    {"code_search", {{"query", "twice"}}},
    {"code_get", {{"name", "final_total"}}},
    {"code_search", {{"query", "final_total"}}},
};

class ServedEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    write("pkg/__init__.py", "");
    write("pkg/shapes.py", kShapes);
    write("pkg/report.py", kReport);
    write("pkg/extra.py", kExtra);
    write("pkg/old.py", kOld);
    write("kernel/ops.c", kOps);
  }

  fs::path root() const { return dir.path() / "project"; }
  void write(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(base::write_file_atomically(root() / relative, text));
  }

  std::unique_ptr<mcp_testing::McpChild> start(std::map<std::string, std::string> environment = {}) {
    environment["HOME"] = dir.path().string();
    environment["CVN_CACHE_ROOT"] = (dir.path() / "cache").string();
    auto server = std::make_unique<mcp_testing::McpChild>(root(), std::move(environment));
    mcp_testing::open_session(*server);
    return server;
  }

  std::string ask(mcp_testing::McpChild& server, const std::string& tool, const json& arguments) {
    const int id = next_id++;
    server.send(mcp_testing::tool_call(id, tool, arguments));
    return mcp_testing::text_of(mcp_testing::answer_to(server, id, 60s));
  }

  using Calls = std::vector<std::pair<std::string, json>>;
  std::vector<std::string> compared(mcp_testing::McpChild& server, const Calls& calls = kCompared) {
    std::vector<std::string> answers;
    for (const auto& [tool, arguments] : calls) answers.push_back(ask(server, tool, arguments));
    return answers;
  }

  // Asks until `done` holds of the answer (the watcher and the resolver
  // work beside the server); false after the safety limit.
  bool eventually(mcp_testing::McpChild& server, const std::string& tool, const json& arguments,
                  const std::function<bool(const std::string&)>& done) {
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < limit) {
      if (done(ask(server, tool, arguments))) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  static bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
  static std::size_t count(const std::string& text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
  }
  // The server's log: what it wrote to stderr and to its log file.
  std::string log_of(mcp_testing::McpChild& server) const {
    return server.stderr_text() + base::read_file(root() / ".cvn" / "mcp.log").value_or("");
  }
  // Waits until the log holds `part` more than `seen` times.
  bool log_grows(mcp_testing::McpChild& server, std::string_view part, std::size_t seen,
                 std::chrono::seconds wait = 120s) {
    const auto limit = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < limit) {
      if (count(log_of(server), part) > seen) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  // The answers of a fresh server with no kept copy file, which reads the
  // store whole (the running one stopped first).
  std::vector<std::string> fresh_answers(const Calls& calls) {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "cache"))
      if (entry.path().filename().string().starts_with("navigation.copy")) fs::remove(entry.path());
    auto fresh = start();
    // The files the running server wrote after its last recorded state are
    // taken in (and their calls linked) again at this start: answers come
    // once that is done, when none carries the take-in's notice.
    for (const char* tool : {"code_get", "code_callers"})
      EXPECT_TRUE(eventually(*fresh, tool, {{"name", "area"}},
                             [](const std::string& text) { return !has(text, "while no server ran"); }));
    std::vector<std::string> answers = compared(*fresh, calls);
    fresh->close_stdin();
    EXPECT_EQ(fresh->wait_exit(60s), 0);
    return answers;
  }
  static void expect_equal_answers(const Calls& calls, const std::vector<std::string>& patched,
                                   const std::vector<std::string>& whole) {
    ASSERT_EQ(patched.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
      EXPECT_EQ(patched[i], whole[i]) << calls[i].first << " " << calls[i].second.dump();
  }

  testing_support::TempDir dir;
  int next_id = 10;
};

TEST_F(ServedEdits, AnswersAfterEditsEqualAFreshServersOnTheSameFiles) {
  auto running = start();
  // The kept copies exist before the edits: the answers below come from
  // copies brought up to date, not from a first read.
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "perimeter"}},
                         [](const std::string& text) { return has(text, "retired"); }));
  // (Asked until it shows: on a loaded machine the first lookups after the
  // start-up index may answer that the whole graph is still being read.)
  ASSERT_TRUE(eventually(*running, "code_get", {{"name", "area"}},
                         [](const std::string& text) { return has(text, "shapes.py:1-"); }));

  // A body edit moving every line of shapes.py, a rename, a new caller, a
  // deleted file and a new C function.
  write("pkg/shapes.py", std::string("# Geometry helpers.\n# Kept small.\n\n") + kShapes);
  write("pkg/report.py", std::string(kReport).replace(std::string(kReport).find("legacy_total"), 12, "grand_total"));
  write("pkg/extra.py", std::string(kExtra) + "\n\ndef plot(w, h):\n    return area(w, h)\n");
  fs::remove(root() / "pkg/old.py");
  write("kernel/ops.c", std::string(kOps) + "\nint twice(int x) { return apply(scale(x)); }\n");

  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "area"}},
                         [](const std::string& text) { return has(text, "plot"); }));
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "perimeter"}},
                         [](const std::string& text) { return !has(text, "retired"); }));
  ASSERT_TRUE(eventually(*running, "code_callees", {{"name", "twice"}},
                         [](const std::string& text) { return has(text, "apply"); }));
  ASSERT_TRUE(eventually(*running, "code_get", {{"name", "grand_total"}},
                         [](const std::string& text) { return has(text, "report.py"); }));
  ASSERT_TRUE(eventually(*running, "code_get", {{"name", "area"}},
                         [](const std::string& text) { return has(text, "shapes.py:4-"); }));
  // A second edit of a file already patched in, taken into the list
  // patched by the first: the search finds the new name and no longer the
  // one it replaced.
  (void)compared(*running);
  write("pkg/report.py", std::string(kReport).replace(std::string(kReport).find("legacy_total"), 12, "final_total"));
  ASSERT_TRUE(eventually(*running, "code_search", {{"query", "total"}}, [](const std::string& text) {
    return has(text, "final_total (function)") && !has(text, "grand_total");
  }));
  const std::vector<std::string> patched = compared(*running);
  running->close_stdin();
  ASSERT_EQ(running->wait_exit(60s), 0) << running->stderr_text();
  const std::string log = log_of(*running);
  EXPECT_TRUE(has(log, "node list patched")) << log;
  EXPECT_TRUE(has(log, "call graph patched")) << log;
  running.reset();

  const std::vector<std::string> whole = fresh_answers(kCompared);
  expect_equal_answers(kCompared, patched, whole);
  // And the answers are the edited files' own.
  EXPECT_TRUE(has(whole[3], "not found") || !has(whole[3], "legacy_total(w, h):")) << whole[3];
  EXPECT_FALSE(has(whole[6], "retired")) << whole[6];
  EXPECT_TRUE(has(whole[5], "plot")) << whole[5];
  EXPECT_TRUE(has(whole[8], "scale")) << whole[8];
  EXPECT_TRUE(has(whole[16], "report.py")) << whole[16];
  EXPECT_TRUE(has(whole[17], "final_total (function)")) << whole[17];
  EXPECT_FALSE(has(whole[13], "grand_total") || has(whole[13], "legacy_total")) << whole[13];
}

// The edited file's symbols commit before the links of its calls into
// other files, which the linking thread makes (here held back a while, as
// a large tree's run with a cold page cache is): a callers answer asked
// once the new name shows waits for those links instead of leaving the
// renamed caller out, and a callees answer of it lists what it calls.
TEST_F(ServedEdits, ARenamedCallerShowsInTheFirstCallersAnswerAfterItsNameDoes) {
  auto running = start({{"CVN_SLOW_OWN_LINKS_MS", "1500"}});
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "area"}},
                         [](const std::string& text) { return has(text, "legacy_total"); }));
  write("pkg/report.py", std::string(kReport).replace(std::string(kReport).find("legacy_total"), 12, "final_total"));
  ASSERT_TRUE(eventually(*running, "code_search", {{"query", "final_total"}},
                         [](const std::string& text) { return has(text, "final_total (function)"); }));
  const std::string callers = ask(*running, "code_callers", {{"name", "area"}});
  EXPECT_TRUE(has(callers, "final_total (./pkg/report.py:8")) << callers;
  EXPECT_FALSE(has(callers, "legacy_total")) << callers;
  const std::string callees = ask(*running, "code_callees", {{"name", "final_total"}});
  EXPECT_TRUE(has(callees, "area")) << callees;
  running->close_stdin();
  ASSERT_EQ(running->wait_exit(60s), 0) << running->stderr_text();
}

// A function defined twice carries its line in its id: an edit above it
// writes it under new ids, and its callers in other files lose their links
// until the watcher relinks them once the edits pause (held back here, as a
// burst or a loaded machine holds it). The callers list says they are
// being linked; the impact report said "no downstream dependencies" and
// "minimal impact", a safe change, without a word of them.
TEST_F(ServedEdits, AnImpactReportWhileCallersAreRelinkedSaysSo) {
  const std::string compat =
      "import sys\n\nif sys.version_info >= (3,):\n    def encode(text):\n        return text\nelse:\n"
      "    def encode(text):\n        return text.encode()\n";
  write("pkg/compat.py", compat);
  write("pkg/user.py", "from pkg.compat import encode\n\n\ndef save(text):\n    return encode(text)\n");
  auto running = start({{"CVN_SLOW_RELINKING_MS", "600000"}});
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "encode"}},
                         [](const std::string& text) { return has(text, "save (./pkg/user.py:4"); }));
  const std::string whole = ask(*running, "code_impact", {{"name", "encode"}});
  EXPECT_TRUE(has(whole, "save (FUNCTION)")) << whole;
  EXPECT_FALSE(has(whole, "being linked")) << whole;
  // The watcher's first links after the start-up index are not held: the
  // edit comes after them.
  ASSERT_TRUE(log_grows(*running, "Cross-file inheritance resolution:", 0)) << log_of(*running);

  write("pkg/compat.py", "# moved down\n" + compat);
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "encode"}},
                         [](const std::string& text) { return has(text, "still being linked"); }));
  const std::string during = ask(*running, "code_impact", {{"name", "encode"}});
  EXPECT_TRUE(has(during, "save (FUNCTION)") ||
              has(during, "1 caller of 'encode' in ./pkg/user.py is still being linked after an edit"))
      << during;
  running->close_stdin();
  ASSERT_EQ(running->wait_exit(60s), 0) << running->stderr_text();
}

// A restart with no kept copy file reads its copies from the store once
// the files changed meanwhile are taken in (here one, edited as it
// starts); a second edit lands as it reads them (while the list's lookups
// are made, held a while, before its first call graph, which is then made
// over the list that edit patched). The answers once the edits show are a
// fresh server's over the same files, whichever step of the start each
// edit met on a loaded machine.
TEST_F(ServedEdits, EditsLandingDuringARestartsReadAheadAnswerAsAFreshServer) {
  {
    auto first = start();
    ASSERT_TRUE(eventually(*first, "code_callers", {{"name", "perimeter"}},
                           [](const std::string& text) { return has(text, "retired"); }));
    first->close_stdin();
    ASSERT_EQ(first->wait_exit(60s), 0) << first->stderr_text();
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "cache"))
    if (entry.path().filename().string().starts_with("navigation.copy")) fs::remove(entry.path());
  auto running = start({{"CVN_SLOW_NODE_LOOKUPS_MS", "5000"}});
  write("pkg/extra.py", std::string(kExtra) + "\n\ndef plot(w, h):\n    return area(w, h)\n");
  // (Found by the change check, the first edit holds the copies back until
  // it is taken in; met by the watcher after it, there is no wait to see.)
  (void)log_grows(*running, "copies of the graph read from the store", 0, 10s);
  write("pkg/report.py", std::string(kReport).replace(std::string(kReport).find("legacy_total"), 12, "grand_total"));
  // (An edit that came before the change check is taken in by it, and the
  // answers say so until its calls are linked.)
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "area"}}, [](const std::string& text) {
    return has(text, "plot") && has(text, "grand_total") && !has(text, "while no server ran");
  }));
  ASSERT_TRUE(eventually(*running, "code_get", {{"name", "grand_total"}},
                         [](const std::string& text) { return has(text, "report.py"); }));
  const Calls calls = {
      {"code_callers", {{"name", "area"}}},        {"code_callers", {{"name", "perimeter"}}},
      {"code_callees", {{"name", "plot"}}},        {"code_callees", {{"name", "summary"}}},
      {"code_get", {{"name", "legacy_total"}}},    {"code_search", {{"query", "total"}}},
      {"code_search", {{"query", "plot"}}},
  };
  const std::vector<std::string> answers = compared(*running, calls);
  running->close_stdin();
  ASSERT_EQ(running->wait_exit(60s), 0) << running->stderr_text();
  running.reset();
  expect_equal_answers(calls, answers, fresh_answers(calls));
}

// A file with a lead of a taint kind the pass already reaches from another
// file is edited to call into a third: its write puts its own copy on the
// pass's sink node, the idle linking relinks its calls and the refresh
// puts the pass's node back. Each of those writes names what it changed,
// so the call graph kept from before the edit is patched after each, and
// the callers then equal a fresh server's.
TEST_F(ServedEdits, TheIdleLinkingAndTheTaintRefreshLeaveTheCallGraphPatchable) {
  write("pkg/handler.py", "from pkg.store import save\n\n\ndef handle(request):\n    save(request)\n");
  constexpr const char* kStore = "def save(q):\n    cursor.execute(q)\n";
  write("pkg/store.py", kStore);
  auto running = start();
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "perimeter"}},
                         [](const std::string& text) { return has(text, "retired"); }));
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "save"}},
                         [](const std::string& text) { return has(text, "handle"); }));
  // The first call graph is built whole by the server's background thread
  // while the first callers answer from the store: the count starts after it.
  ASSERT_TRUE(log_grows(*running, "call graph built whole", 0)) << log_of(*running);
  const std::string before = log_of(*running);
  const std::size_t refreshes = count(before, "Cross-file taint refresh:");
  const std::size_t whole_builds = count(before, "call graph built whole");

  // A lead of its own (direct) gives store.py a copy of the sink node,
  // which the node then shows until the refresh puts the pass's back.
  write("pkg/store.py", std::string("from pkg.shapes import area\n\n\n") + kStore +
                            "\n\ndef direct(request):\n    cursor.execute(request)\n"
                            "\n\ndef stored_area(w, h):\n    return area(w, h)\n");
  ASSERT_TRUE(eventually(*running, "code_callers", {{"name", "area"}},
                         [](const std::string& text) { return has(text, "stored_area"); }));
  ASSERT_TRUE(log_grows(*running, "Cross-file taint refresh:", refreshes)) << log_of(*running);
  const Calls calls = {
      {"code_callers", {{"name", "area"}}},
      {"code_callers", {{"name", "save"}}},
      {"code_callers", {{"name", "perimeter"}}},
      {"code_callees", {{"name", "stored_area"}}},
      {"code_get", {{"name", "save"}}},
  };
  const std::vector<std::string> answers = compared(*running, calls);
  const std::string after = log_of(*running);
  EXPECT_EQ(count(after, "call graph built whole"), whole_builds) << after;
  EXPECT_GT(count(after, "call graph patched"), count(before, "call graph patched")) << after;
  running->close_stdin();
  ASSERT_EQ(running->wait_exit(60s), 0) << running->stderr_text();
  running.reset();
  expect_equal_answers(calls, answers, fresh_answers(calls));
}

// Two methods of one name in one file share a call graph key. A whole
// build listed the key's callees caller by caller in the store's order,
// a patch after an edit of the callees' file merged them by the callees'
// ids, so the same lines came in another order. Whichever way the graph
// was made (patched, loaded from the kept copies at a restart, built
// whole), callees come in the order the bodies call them and callers by
// file and line.
TEST_F(ServedEdits, CallsListInOneOrderAfterAPatchARestartAndAWholeBuild) {
  write("pkg/env.py",
        "from pkg.zhelp import zeta, zulu\nfrom pkg.ahelp import alpha, amber\n\n\n"
        "class First:\n    def __init__(self):\n        zeta()\n        alpha()\n\n\n"
        "class Second:\n    def __init__(self):\n        zulu()\n        amber()\n        alpha()\n");
  const std::string zhelp = "def zeta():\n    return 1\n\n\ndef zulu():\n    return 2\n";
  write("pkg/zhelp.py", zhelp);
  write("pkg/ahelp.py", "def alpha():\n    return 1\n\n\ndef amber():\n    return 2\n");
  // (The twins' own listing, a search whose matches tie and the impact of
  // a function both methods call answer alike too.)
  const Calls calls = {{"code_callees", {{"name", "__init__"}}}, {"code_callers", {{"name", "alpha"}}},
                       {"code_get", {{"name", "__init__"}}},     {"code_search", {{"query", "__init__"}}},
                       {"code_search", {{"query", "a"}}},         {"code_impact", {{"name", "alpha"}}}};
  const std::string callees =
      "Note: 2 definitions are named __init__ (./pkg/env.py:6, ./pkg/env.py:12); the callees below are of any of "
      "them. Pass `file`, or `Owner.name` for a method, to list one's.\n\n"
      "Functions called by '__init__':\n"
      "- zeta (./pkg/zhelp.py:3 ← called at :7)\n"
      "- alpha (./pkg/ahelp.py:1 ← called at :8)\n"
      "- zulu (./pkg/zhelp.py:7 ← called at :13)\n"
      "- amber (./pkg/ahelp.py:5 ← called at :14)\n"
      "- alpha (./pkg/ahelp.py:1 ← called at :15)";
  const std::string callers =
      "Functions that call 'alpha':\n"
      "- __init__ (./pkg/env.py:6 → calls at :8)\n"
      "- __init__ (./pkg/env.py:12 → calls at :15)";

  auto running = start();
  ASSERT_TRUE(eventually(*running, "code_callees", {{"name", "__init__"}}, [](const std::string& text) {
    return has(text, "amber (") && !has(text, "still being linked");
  }));
  // The callees' file edited: its functions move two lines down.
  write("pkg/zhelp.py", "\n\n" + zhelp);
  ASSERT_TRUE(eventually(*running, "code_callees", {{"name", "__init__"}},
                         [](const std::string& text) { return has(text, "zhelp.py:3 "); }));
  const std::vector<std::string> patched = compared(*running, calls);
  EXPECT_EQ(patched[0], callees);
  EXPECT_EQ(patched[1], callers);
  running->close_stdin();
  ASSERT_EQ(running->wait_exit(60s), 0) << running->stderr_text();
  running.reset();

  auto restarted = start();
  ASSERT_TRUE(eventually(*restarted, "code_get", {{"name", "area"}},
                         [](const std::string& text) { return !has(text, "while no server ran"); }));
  expect_equal_answers(calls, patched, compared(*restarted, calls));
  restarted->close_stdin();
  ASSERT_EQ(restarted->wait_exit(60s), 0) << restarted->stderr_text();
  restarted.reset();
  expect_equal_answers(calls, patched, fresh_answers(calls));
}

}  // namespace
