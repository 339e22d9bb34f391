// An index of a tree that holds hostile and pathological files beside its
// code, as vendored, generated and broken trees do: the run ends, every
// other file is in the graph, each file left out is named with its reason,
// and what is left out until it changes is remembered, so that the
// watcher's first check after the run does not spend on it again.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/graph_service_log_capture.h"
#include "base/atomic_file.h"
#include "index/index_pool.h"
#include "index/index_project_fixture.h"
#include "index/structure_cache.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedVariable;

// One line of Scala on which the grammar's scanner takes several seconds.
std::string slow_scala() {
  std::string text = "object A { ";
  for (int i = 0; i < 4000; ++i) text += "val x" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  return text + "}";
}

std::string utf16_with_bom(std::string_view ascii) {
  std::string out = "\xff\xfe";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

class HostileFilesTest : public testing_support::IndexProjectTest {
 protected:
  ~HostileFilesTest() override { indexing::set_worker_fault_for_testing({}); }
};

TEST_F(HostileFilesTest, TheIndexEndsWithEveryOtherFileInAndEachLeftOutNamed) {
  // Far above what the other files take, far below the slow one.
  ScopedVariable bound("CVN_MAX_PARSE_MS", "1000");
  const bool root_reads_all = ::geteuid() == 0;  // (the permission bits do not bind root)
  struct Case {
    std::string path;
    std::string bytes;
    bool indexed;
    std::string said;  // a line the run prints about it
  };
  const std::vector<Case> cases = {
      {"src/good.py", "def helper(x):\n    return x + 1\n", true, ""},
      {"src/slow.scala", slow_scala(), false,
       "Skipped ./src/slow.scala: parsing took over 1000 ms of processor time (CVN_MAX_PARSE_MS)"},
      {"src/bundle.js", [] {
         std::string text;
         for (int i = 0; text.size() < 400000; ++i)
           text += "function f" + std::to_string(i) + "(a,b){return f" + std::to_string(i / 2) + "(a,b)+" +
                   std::to_string(i) + "}";
         return text;
       }(), true, ""},
      {"src/deep.py", "x = " + std::string(100000, '('), true, ""},
      {"src/deep.js", std::string(100000, '['), true, ""},
      {"src/deep.c", "int f(void) " + std::string(100000, '{'), true, ""},
      {"src/deep.rb", "x = " + std::string(100000, '['), true, ""},
      {"src/nul.py", std::string(4096, '\0'), true, ""},
      {"src/bad_utf8.py", "x = '\xff\xfe'\n", false,
       "Failed to read ./src/bad_utf8.py: stream did not contain valid UTF-8"},
      {"src/utf16.py", utf16_with_bom("def f():\n    return 1\n"), false,
       "Failed to read ./src/utf16.py: stream did not contain valid UTF-8"},
      {"src/crlf.py", "def a():\r\n    return 1\r\n\r\ndef b():\r\n    return a()\r\n", true, ""},
      {"src/cr.py", "def c():\r    return 1\r", true, ""},
      {"src/empty.py", "", true, ""},
      {"src/new\nline.py", "def nl():\n    return 4\n", true, ""},
      {"src/bad\xffname.py", "def badname():\n    return 5\n", false,
       "Skipped ./src/bad\xef\xbf\xbdname.py: its name is not valid UTF-8"},
      {"src/locked.py", "def locked():\n    return 6\n", root_reads_all,
       root_reads_all ? "" : "Failed to read ./src/locked.py: Permission denied"},
  };
  for (const Case& c : cases) write(c.path, c.bytes);
  ASSERT_EQ(::chmod((root() / "src/locked.py").c_str(), 0), 0);
  // Names of sources that are no regular files: none is read.
  ASSERT_EQ(::mkfifo((root() / "src/pipe.py").c_str(), 0644), 0);
  make_socket(root() / "src/sock.py");
  fs::create_symlink("loop_b.py", root() / "src/loop_a.py");
  fs::create_symlink("loop_a.py", root() / "src/loop_b.py");
  fs::create_symlink("..", root() / "src/up");
  temp_.write("outside.py", "def secret():\n    return 42\n");
  fs::create_symlink(temp_.path() / "outside.py", root() / "src/out.py");
  fs::create_symlink("/dev/zero", root() / "src/zero.py");

  const auto graph = open();
  graph_service_testing::LogCapture log;
  const auto run = index(graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message() << run.err;
  std::set<std::string> expected;
  for (const Case& c : cases)
    if (c.indexed) expected.insert("./" + c.path);
  EXPECT_EQ(graph_files(graph), expected) << run.err;
  for (const Case& c : cases)
    if (!c.said.empty()) EXPECT_EQ(log.lines_with(c.said).size(), 1u) << c.said;
  // The files of odd line ends keep their functions.
  std::set<std::string> names;
  if (auto nodes = graph.all_nodes())
    for (const auto& node : *nodes) names.insert(node.name);
  for (const char* name : {"a", "b", "c", "nl", "helper"}) EXPECT_TRUE(names.contains(name)) << name;

  // What is left out until it changes is remembered by the structure file
  // the watcher's first check reads; each change offers it again.
  indexing::StructureCache next_start(root(), {});
  ASSERT_TRUE(next_start.load_or_scan_structure());
  EXPECT_FALSE(next_start.needs_reindex(root() / "src/slow.scala"));
  EXPECT_FALSE(next_start.needs_reindex(root() / "src/bad_utf8.py"));
  EXPECT_FALSE(next_start.needs_reindex(root() / "src/good.py"));
  {
    // A higher bound, or none, lets the slow file in again.
    ScopedVariable none("CVN_MAX_PARSE_MS", "0");
    EXPECT_TRUE(next_start.needs_reindex(root() / "src/slow.scala"));
  }
  write("src/slow.scala", "object A { val x = 1 }\n");
  EXPECT_TRUE(next_start.needs_reindex(root() / "src/slow.scala"));
}

// Files that vanish, shrink or turn into a FIFO between the listing and
// their read cost only themselves: nothing waits, the rest is indexed.
TEST_F(HostileFilesTest, AFileChangedBetweenListingAndReadingCostsOnlyItself) {
  write("src/good.py", "def good():\n    return 1\n");
  write("src/gone.py", "def gone():\n    return 2\n");
  write("src/shrunk.py", "def shrunk():\n    return 3\n");
  write("src/swapped.py", "def swapped():\n    return 4\n");
  const fs::path project = root();
  indexing::set_worker_fault_for_testing([project](const indexing::PoolFile& file) {
    const fs::path path = project / file.key.substr(2);
    std::error_code ec;
    if (file.key == "./src/gone.py") fs::remove(path, ec);
    if (file.key == "./src/shrunk.py") fs::resize_file(path, 0, ec);
    if (file.key == "./src/swapped.py") {
      fs::remove(path, ec);
      ::mkfifo(path.c_str(), 0644);
    }
  });
  const auto graph = open();
  graph_service_testing::LogCapture log;
  const auto run = index(graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message() << run.err;
  EXPECT_EQ(graph_files(graph), (std::set<std::string>{"./src/good.py", "./src/shrunk.py"})) << run.err;
  EXPECT_EQ(log.lines_with("Failed to read ./src/swapped.py: not a regular file (a FIFO)").size(), 1u);
}

}  // namespace
