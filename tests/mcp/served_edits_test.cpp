// `cvn mcp` answering while its watcher takes edits in: after a body edit
// that moves a file's lines, a renamed function, a new caller, a deleted
// file, a new C function and a second rename in a file already patched
// in, the lookups, callers, callees and searches of
// the running server (whose kept node list and call graph are brought up
// to date file by file) equal those of a fresh server reading the same
// store whole.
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

  std::unique_ptr<mcp_testing::McpChild> start() {
    auto server = std::make_unique<mcp_testing::McpChild>(
        root(), std::map<std::string, std::string>{{"HOME", dir.path().string()},
                                                   {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}});
    mcp_testing::open_session(*server);
    return server;
  }

  std::string ask(mcp_testing::McpChild& server, const std::string& tool, const json& arguments) {
    const int id = next_id++;
    server.send(mcp_testing::tool_call(id, tool, arguments));
    return mcp_testing::text_of(mcp_testing::answer_to(server, id, 60s));
  }

  std::vector<std::string> compared(mcp_testing::McpChild& server) {
    std::vector<std::string> answers;
    for (const auto& [tool, arguments] : kCompared) answers.push_back(ask(server, tool, arguments));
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
  const std::string log = running->stderr_text() + base::read_file(root() / ".cvn" / "mcp.log").value_or("");
  EXPECT_TRUE(has(log, "node list patched")) << log;
  EXPECT_TRUE(has(log, "call graph patched")) << log;
  running.reset();

  // A fresh server with no kept copy file reads the store whole.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "cache"))
    if (entry.path().filename().string().starts_with("navigation.copy")) fs::remove(entry.path());
  auto fresh = start();
  const std::vector<std::string> whole = compared(*fresh);
  ASSERT_EQ(patched.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i)
    EXPECT_EQ(patched[i], whole[i]) << kCompared[i].first << " " << kCompared[i].second.dump();
  // And the answers are the edited files' own.
  EXPECT_TRUE(has(whole[3], "not found") || !has(whole[3], "legacy_total(w, h):")) << whole[3];
  EXPECT_FALSE(has(whole[6], "retired")) << whole[6];
  EXPECT_TRUE(has(whole[5], "plot")) << whole[5];
  EXPECT_TRUE(has(whole[8], "scale")) << whole[8];
  EXPECT_TRUE(has(whole[16], "report.py")) << whole[16];
  EXPECT_TRUE(has(whole[17], "final_total (function)")) << whole[17];
  EXPECT_FALSE(has(whole[13], "grand_total") || has(whole[13], "legacy_total")) << whole[13];
  fresh->close_stdin();
  EXPECT_EQ(fresh->wait_exit(60s), 0);
}

}  // namespace
