// A watcher far behind (a checkout of thousands of files queued before
// an edit) finds many events of one file waiting for it. Taken one by one,
// the first, a save that moved the file in, had the file read while a
// later write of it was under way: half a file went into the graph, then
// the whole one at the next events. Its events make one job, which waits
// for the newest writer's close and reads the file once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string functions(const std::string& prefix, int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += fmt::format("int {}_{}(int x) {{\n  return x + {};\n}}\n", prefix, i, i);
  return text;
}

std::size_t occurrences(const std::string& text, std::string_view part, std::size_t from = 0) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// Waits for the server's own progress (the bound is only a safety net on a
// loaded machine).
bool eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < limit) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

TEST(WatchBacklog, AFileRewrittenBehindABacklogIsReadOnceItsLastWriterCloses) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  fs::create_directories(root);
  ASSERT_TRUE(base::write_file_atomically(root / "lib.cpp", functions("old", 0, 4)));
  // Every worker takes no job until zz_marker.cpp's event is routed, which
  // the test writes after the rest; the settle bound is out of reach, so
  // only the writer's close lets the half-written file be read.
  mcp_testing::McpChildOptions options;
  options.global_args = {"-v"};
  mcp_testing::McpChild server(root,
                               {{"HOME", dir.path().string()},
                                {"CVN_CACHE_ROOT", (dir.path() / "cache").string()},
                                {"CVN_HOLD_JOBS_UNTIL", "./zz_marker.cpp"},
                                {"CVN_SETTLE_AT_MOST_MS", "600000"}},
                               {}, options);
  mcp_testing::open_session(server);
  int next_id = 10;
  auto ask = [&](const std::string& name) {
    const int id = next_id++;
    server.send(mcp_testing::tool_call(id, "code_get", {{"name", name}}));
    return mcp_testing::text_of(mcp_testing::answer_to(server, id, 60s));
  };
  ASSERT_TRUE(eventually([&] { return ask("old_3").find("lib.cpp") != std::string::npos; })) << ask("old_3");

  // A save by rename, then a rewrite begun and not finished: the file
  // holds the first half of the new text when the backlog lets go.
  ASSERT_TRUE(base::write_file_atomically(root / "lib.cpp", functions("mid", 0, 4)));
  std::ofstream rewrite(root / "lib.cpp", std::ios::trunc);
  rewrite << functions("new", 0, 3) << std::flush;
  ASSERT_TRUE(base::write_file_atomically(root / "zz_marker.cpp", "int marker() {\n  return 0;\n}\n"));

  const std::string let_go = "Jobs held for a test let go";
  auto log_after_let_go = [&]() -> std::string {
    const std::string log = server.stderr_text() + base::read_file(root / ".cvn" / "mcp.log").value_or("");
    const std::size_t at = log.find(let_go);
    return at == std::string::npos ? std::string() : log.substr(at);
  };
  // The worker has taken the file's job: it waits for the writer, or (one
  // event at a time) has read it.
  ASSERT_TRUE(eventually([&] {
    const std::string log = log_after_let_go();
    return log.find("./lib.cpp waits to settle") != std::string::npos || log.find("Indexed lib.cpp") != std::string::npos;
  })) << server.stderr_text() << base::read_file(root / ".cvn" / "mcp.log").value_or("");
  rewrite << functions("new", 3, 6);
  rewrite.close();

  ASSERT_TRUE(eventually([&] { return ask("new_5").find("lib.cpp") != std::string::npos; })) << ask("new_5");
  const std::string log = log_after_let_go();
  EXPECT_EQ(occurrences(log, "Indexed lib.cpp"), 1u) << "read once, whole:\n" << log;
  EXPECT_EQ(ask("mid_0").find("lib.cpp"), std::string::npos);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(60s), 0);
}

}  // namespace
