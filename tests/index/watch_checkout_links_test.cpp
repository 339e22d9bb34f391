// `git checkout` unlinks each file it changes and writes it again at once.
// The served callers of a library's functions must stay whole through a
// switch between two commits that rewrite the library (one function gained
// or lost) and its users, while a test that calls the library is left as it
// is: asked again and again while the checkout lands, and once the
// server's relinking after it has run. A removal applied between the
// unlink and the write took every link into the library with it, and the
// test's calls were missing from the answers until that relinking.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"
#include "support/test_git.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kFunctions = 6;

std::string library_header(bool extra) {
  std::string text = "#pragma once\nnamespace lib {\n";
  for (int i = 0; i < kFunctions; ++i) text += fmt::format("int step_{}(int x);\n", i);
  if (extra) text += "int extra_step(int x);\n";
  return text + "}\n";
}

std::string library_source(bool extra) {
  std::string text = "#include \"lib.h\"\nnamespace lib {\n";
  if (extra) text += "int extra_step(int x) {\n  return x * 3;\n}\n\n";
  for (int i = 0; i < kFunctions; ++i) text += fmt::format("int step_{0}(int x) {{\n  return x + {0};\n}}\n\n", i);
  return text + "}\n";
}

std::string user_source(int user, bool extra) {
  std::string text = "#include \"lib.h\"\n";
  for (int i = 0; i < kFunctions; ++i)
    text += fmt::format("int use_{0}_{1}(int v) {{\n  return lib::step_{1}(v){2};\n}}\n", user, i,
                        extra ? " + lib::extra_step(v)" : "");
  return text;
}

std::string test_source() {
  std::string text = "#include \"lib.h\"\nint run_all(int v) {\n  int total = 0;\n";
  for (int i = 0; i < kFunctions; ++i) text += fmt::format("  total += lib::step_{}(v);\n", i);
  return text + "  return total;\n}\n";
}

// A source defining out of its class a method whose declaration (reader.h,
// written by each test) takes one parameter.
constexpr const char* kReaderSource =
    "#include \"reader.h\"\nint Reader::error(std::string message) const {\n  return int(message.size());\n}\n";

class CheckoutLinks : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path() / "project"; }

  void write(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(base::write_file_atomically(root() / relative, text));
  }

  // Commit `one`, then `two`, whose library gains `extra_step` and whose
  // users call it; lib_test.cpp is the same in both.
  void make_history() {
    fs::create_directories(root());
    testing_support::run_test_git(root(), {"init", "-q"});
    for (const bool extra : {false, true}) {
      write("lib.h", library_header(extra));
      write("lib.cpp", library_source(extra));
      for (int user = 0; user < 3; ++user) write(fmt::format("user_{}.cpp", user), user_source(user, extra));
      if (!extra) write("lib_test.cpp", test_source());
      testing_support::run_test_git(root(), {"add", "lib.h", "lib.cpp", "lib_test.cpp", "user_0.cpp", "user_1.cpp",
                                             "user_2.cpp"});
      testing_support::run_test_git(root(), {"commit", "-q", "-m", extra ? "two" : "one"});
      testing_support::run_test_git(root(), {"branch", extra ? "two" : "one"});
    }
  }

  // One commit per entry, each a branch of its name, writing its files.
  void commit_all(const std::vector<std::pair<std::string, std::map<std::string, std::string>>>& commits) {
    fs::create_directories(root());
    testing_support::run_test_git(root(), {"init", "-q"});
    for (const auto& [name, files] : commits) {
      for (const auto& [relative, text] : files) write(relative, text);
      testing_support::run_test_git(root(), {"add", "-A"});
      testing_support::run_test_git(root(), {"commit", "-q", "-m", name});
      testing_support::run_test_git(root(), {"branch", name});
    }
  }
  void start_server() {
    server = std::make_unique<mcp_testing::McpChild>(
        root(), std::map<std::string, std::string>{{"HOME", dir.path().string()},
                                                   {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}});
    mcp_testing::open_session(*server);
  }

  std::string ask(const std::string& tool, const nlohmann::json& arguments) {
    const int id = next_id++;
    server->send(mcp_testing::tool_call(id, tool, arguments));
    return mcp_testing::text_of(mcp_testing::answer_to(*server, id, 60s));
  }
  std::string callers() { return ask("code_callers", {{"name", "step_3"}}); }
  bool holds_extra() { return ask("code_get", {{"name", "extra_step"}}).find("lib.cpp") != std::string::npos; }

  static bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
  std::size_t relinkings() const {
    const std::string log = server->stderr_text() + base::read_file(root() / ".cvn" / "mcp.log").value_or("");
    std::size_t found = 0;
    for (std::size_t at = log.find("Cross-file call resolution"); at != std::string::npos;
         at = log.find("Cross-file call resolution", at + 1))
      ++found;
    return found;
  }
  // Waits for the server's own progress: `done` asked until it holds (the
  // bound is only a safety net on a loaded machine).
  static bool eventually(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < limit) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  // After a checkout to a branch: `answer` asked until `landed` holds
  // (the checkout's files are in) and on until the relinking that follows
  // its writes has run; the first answer without `caller`, if any.
  std::string first_answer_without(const std::function<std::string()>& answer, std::string_view caller,
                                   const std::function<bool()>& landed) {
    std::size_t answers = 0;
    std::string first_without;
    auto whole_until = [&](const std::function<bool()>& done) {
      return eventually([&] {
        const std::string text = answer();
        ++answers;
        if (first_without.empty() && !has(text, caller))
          first_without = fmt::format("answer {} after the checkout:\n{}", answers, text);
        return done();
      });
    };
    if (!whole_until(landed)) return "the checkout's files never landed";
    const std::size_t relinked = relinkings();
    if (!whole_until([&] { return relinkings() > relinked; })) return "no relinking followed the checkout";
    return first_without;
  }

  // Checks out `branch` and waits until `landed` holds (its files are in)
  // and the relinking that follows their writes has run.
  void checkout_relinked(const char* branch, const std::function<bool()>& landed) {
    testing_support::run_test_git(root(), {"checkout", "-q", branch});
    ASSERT_TRUE(eventually(landed)) << "the checkout of " << branch << " never landed";
    const std::size_t relinked = relinkings();
    ASSERT_TRUE(eventually([&] { return relinkings() > relinked; })) << "no relinking followed the checkout";
  }

  testing_support::TempDir dir;
  std::unique_ptr<mcp_testing::McpChild> server;
  int next_id = 10;
};

TEST_F(CheckoutLinks, CallersStayWholeWhileACheckoutRewritesTheLibrary) {
  make_history();
  start_server();
  ASSERT_TRUE(eventually([&] {
    const std::string text = callers();
    return has(text, "run_all") && has(text, "use_2_3") && !has(text, "still being linked");
  })) << callers();
  ASSERT_TRUE(eventually([&] { return relinkings() > 0; }));

  for (const char* branch : {"one", "two", "one"}) {
    SCOPED_TRACE(branch);
    const bool extra = std::string(branch) == "two";
    testing_support::run_test_git(root(), {"checkout", "-q", branch});
    // Every answer holds the unchanged test's call: while the checkout
    // lands, up to the one that shows the library as checked out, and on
    // until the relinking that follows the checkout's writes has run.
    EXPECT_EQ(first_answer_without([&] { return callers(); }, "run_all", [&] { return holds_extra() == extra; }), "");
    const std::string text = callers();
    EXPECT_TRUE(has(text, "run_all")) << text;
    EXPECT_TRUE(has(text, "use_1_3")) << text;
  }
  server->close_stdin();
  EXPECT_EQ(server->wait_exit(60s), 0);
}

// An overload's id carries its line. A checkout back to a commit where a
// header's method has one more parameter, on a line moved by one put above
// it, brings it back under a new id and another signature: the test's call
// of it went with the old node until the relinking (about 8 s on this
// repository's own history), while every other link into the header was
// carried. It is carried too, in the same write.
TEST_F(CheckoutLinks, ACallIntoAnOverloadThatGainsAParameterStaysThroughTheCheckout) {
  auto header = [](bool wider) {
    return std::string("#pragma once\n") + (wider ? "// pick(int) takes a step too\n" : "") +
           "namespace lib {\nstruct Engine {\n" +
           (wider ? "  int pick(int x, int step = 1) {\n    return x + step;\n  }\n"
                  : "  int pick(int x) {\n    return x;\n  }\n") +
           "  int pick(double x) {\n    return 2;\n  }\n};\n}  // namespace lib\n";
  };
  const std::string test = "#include \"lib.h\"\nint run_all(lib::Engine& engine) {\n  return engine.pick(1);\n}\n";
  commit_all({{"one", {{"lib.h", header(false)}, {"lib_test.cpp", test}}}, {"two", {{"lib.h", header(true)}}}});
  start_server();
  auto pick_callers = [&] { return ask("code_callers", {{"name", "pick"}}); };
  ASSERT_TRUE(eventually([&] {
    const std::string text = pick_callers();
    return has(text, "run_all") && !has(text, "still being linked");
  })) << pick_callers();
  ASSERT_TRUE(eventually([&] { return relinkings() > 0; }));

  for (const char* branch : {"one", "two", "one", "two"}) {
    SCOPED_TRACE(branch);
    const bool wider = std::string(branch) == "two";
    testing_support::run_test_git(root(), {"checkout", "-q", branch});
    EXPECT_EQ(first_answer_without(pick_callers, "run_all",
                                   [&] { return has(ask("code_get", {{"name", "pick"}}), "step") == wider; }),
              "");
    EXPECT_TRUE(has(pick_callers(), "run_all")) << pick_callers();
  }
  server->close_stdin();
  EXPECT_EQ(server->wait_exit(60s), 0);
}

// A header's path says C, while its code may be C++: its call of
// `written.error()` on an object nothing types must not reach a C++
// method whose class declares a parameter without a default, whichever
// other callers the run happens to decide first. The header's call read
// no declaration itself: only where a source's call of the name (user.cpp)
// had been decided before it did it end at library.h's `error()`; a
// relinking of the header alone, as after a checkout that rewrites it,
// ended it at reader.cpp's `Reader::error(std::string)`, which no call
// passing nothing runs.
TEST_F(CheckoutLinks, AHeadersCallAfterACheckoutSkipsAMethodItsClassDeclaresWithMoreParameters) {
  const std::string reader_header =
      "#pragma once\n#include <string>\nclass Reader {\n public:\n  int error(std::string message) const;\n};\n";
  const std::string library_header =
      "#pragma once\nclass Library {\n public:\n  const char* error() const { return error_; }\n\n private:\n"
      "  const char* error_ = \"\";\n};\n";
  const std::string user_source =
      "#include \"library.h\"\nint user_check() {\n  if (auto opened = open_all(); !opened) return opened.error() ? 1 : 0;\n"
      "  return 0;\n}\n";
  auto report_header = [](bool again) {
    return std::string("#pragma once\n#include <string>\n\n#include \"reader.h\"\n\ninline bool report() {\n") +
           "  if (auto written = save_all(); !written) return written.error() != nullptr;\n  return true;\n}\n" +
           (again ? "\ninline bool report_again() {\n  return report();\n}\n" : "");
  };
  commit_all({{"one",
               {{"reader.h", reader_header},
                {"reader.cpp", kReaderSource},
                {"library.h", library_header},
                {"user.cpp", user_source},
                {"report.h", report_header(false)}}},
              {"two", {{"report.h", report_header(true)}}}});
  start_server();
  auto callees = [&] { return ask("code_callees", {{"name", "report"}}); };
  ASSERT_TRUE(eventually([&] { return has(callees(), "error"); })) << callees();
  ASSERT_TRUE(eventually([&] { return relinkings() > 0; }));
  EXPECT_TRUE(has(callees(), "library.h")) << callees();
  EXPECT_FALSE(has(callees(), "reader.cpp")) << callees();

  for (const char* branch : {"one", "two"}) {
    SCOPED_TRACE(branch);
    const bool again = std::string(branch) == "two";
    checkout_relinked(branch, [&] { return has(ask("code_get", {{"name", "report_again"}}), "report.h") == again; });
    const std::string text = callees();
    EXPECT_TRUE(has(text, "library.h")) << text;
    EXPECT_FALSE(has(text, "reader.cpp")) << text;
  }
  server->close_stdin();
  EXPECT_EQ(server->wait_exit(60s), 0);
}

// A class's declaration gives a method's parameter count a definition out
// of the class does not show: a checkout that adds a default there (and
// changes nothing else) makes a call passing fewer arguments the method's,
// and one that takes the default away makes it no call of the method.
TEST_F(CheckoutLinks, ADefaultAddedToADeclarationRelinksTheCallsItLetsIn) {
  auto reader_header = [](bool defaulted) {
    return std::string("#pragma once\n#include <string>\nclass Reader {\n public:\n  int error(std::string message") +
           (defaulted ? " = \"\") const;\n  int size_hint() const { return 0; }\n" : ") const;\n") + "};\n";
  };
  const std::string user_source =
      "#include <string>\nint user_check() {\n  if (auto opened = open_all(); !opened) return opened.error();\n"
      "  return 0;\n}\n";
  commit_all({{"one", {{"reader.h", reader_header(false)}, {"reader.cpp", kReaderSource}, {"user.cpp", user_source}}},
              {"two", {{"reader.h", reader_header(true)}}}});
  start_server();
  auto callees = [&] { return ask("code_callees", {{"name", "user_check"}}); };
  ASSERT_TRUE(eventually([&] { return relinkings() > 0; }));
  EXPECT_TRUE(has(callees(), "reader.cpp")) << callees();

  for (const char* branch : {"one", "two"}) {
    SCOPED_TRACE(branch);
    const bool defaulted = std::string(branch) == "two";
    checkout_relinked(branch, [&] { return has(ask("code_get", {{"name", "size_hint"}}), "reader.h") == defaulted; });
    EXPECT_EQ(has(callees(), "reader.cpp"), defaulted) << callees();
  }
  server->close_stdin();
  EXPECT_EQ(server->wait_exit(60s), 0);
}

}  // namespace
