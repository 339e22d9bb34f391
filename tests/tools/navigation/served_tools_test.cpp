// The navigation tools as a client meets them: the built `cvn mcp` serving
// an indexed fixture project over its standard input and output.
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/served_session.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using nlohmann::json;

using nav_testing::jsonrpc_request;

TEST(ServedNavigationTools, CodeGetAnswersOverTheServersPipes) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(dir.path(), {{root, nav_testing::fixture_files()}});

  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call", {{"name", "code_get"}, {"arguments", {{"name", "charge"}}}});
  input += jsonrpc_request(3, "tools/call", {{"name", "code_get"}, {"arguments", json::object()}});
  input += jsonrpc_request(4, "tools/call",
                   {{"name", "code_error_context"}, {"arguments", {{"file", "../../etc/passwd"}, {"line", 1}}}});

  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[2]["result"]["content"][0]["text"],
            "// File: ./src/payments.py:17-18\n\n  17 | def charge(amount):\n  18 |     return amount * 2");
  EXPECT_EQ(answers[3]["error"], (json{{"code", -32603}, {"message", "Missing 'name' argument"}}));
  const std::string refused = answers[4]["error"]["message"];
  EXPECT_TRUE(refused.starts_with("Failed to read ")) << refused;
  EXPECT_TRUE(refused.ends_with("/../../etc/passwd: path is outside the project root")) << refused;
}

// A local variable of the bare name in another function of the hinted file
// is a node of the def-use pass: the member defined there is the answer,
// for code_get and for code_changelog's lines alike, not that variable.
TEST(ServedNavigationTools, AFileHintPicksTheQualifiedMemberOverALocalOfItsBareName) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(), {{root,
                    {{"src/linker.cpp",
                      "int Linker::other(int x) {\n  int link = x + 1;\n  return link;\n}\n"
                      "int Linker::link(int x) {\n  return x;\n}\n"}}}});
  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call",
                           {{"name", "code_get"}, {"arguments", {{"name", "link"}, {"file", "linker.cpp"}}}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[2]["result"]["content"][0]["text"],
            "// File: ./src/linker.cpp:5-7\n\n   5 | int Linker::link(int x) {\n   6 |   return x;\n   7 | }");
}

// A name defined more than once (a C++ member's overloads, a C function's
// stub in the other branch of an #ifdef): the definition shown says where
// the others are, a line picks one, and a line no definition holds is an
// error naming them all. A name no definition bears (a syscall the kernel
// defines through a macro as sys_<name>) shows the first name holding it,
// and says so.
TEST(ServedNavigationTools, SameNamedDefinitionsAreNamedAndALinePicksOne) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(),
      {{root,
        {{"src/store.cpp",
          "int Store::run(int x) {\n  return x;\n}\n\nint Store::run(int x, int y) {\n  return run(x) + y;\n}\n"},
         {"src/lock.c", "void double_lock(int a, int b) {\n  (void)a;\n  (void)b;\n}\n"},
         {"src/lock.h", "#ifdef SMP\nvoid double_lock(int a, int b);\n#else\n"
                        "static inline void double_lock(int a, int b) {\n}\n#endif\n"},
         {"src/sched.c", "static void do_yield(void) {\n}\nlong sys_yield(void) {\n  do_yield();\n  return 0;\n}\n"}}}});
  std::string input = nav_testing::session_opening();
  const auto call = [&](int id, const char* tool, const json& arguments) {
    input += jsonrpc_request(id, "tools/call", {{"name", tool}, {"arguments", arguments}});
  };
  call(2, "code_get", {{"name", "Store::run"}, {"line", 6}});
  call(3, "code_signature", {{"name", "Store::run"}, {"line", 2}});
  call(4, "code_get", {{"name", "double_lock"}, {"file", "lock.c"}});
  call(5, "code_get", {{"name", "double_lock"}});
  call(6, "code_get", {{"name", "Store::run"}, {"line", 4}});
  call(7, "code_get", {{"name", "yield"}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 7u);
  const auto text = [&](int id) { return answers[id]["result"]["content"][0].value("text", ""); };
  EXPECT_EQ(text(2),
            "// File: ./src/store.cpp:5-7\n\n   5 | int Store::run(int x, int y) {\n   6 |   return run(x) + y;\n   7 | }"
            "\n\n// Also defined: ./src/store.cpp:1-3 (pass file and line to read another)");
  EXPECT_NE(text(3).find("'Store::run' in ./src/store.cpp:1-3\n"), std::string::npos) << text(3);
  EXPECT_TRUE(text(3).ends_with("\n\n// Also defined: ./src/store.cpp:5-7 (pass file and line to read another)"))
      << text(3);
  // The file hint chose the file: nothing else of the name lies there.
  EXPECT_EQ(text(4).find("Also defined"), std::string::npos) << text(4);
  // The prototype declares, the stub defines.
  EXPECT_TRUE(text(5).ends_with("\n\n// Also defined: ./src/lock.h:4-5 (pass file and line to read another)"))
      << text(5);
  const std::string refused = answers[6]["error"]["message"];
  EXPECT_TRUE(refused.starts_with("No definition of 'Store::run' holds line 4; it is defined at ")) << refused;
  EXPECT_NE(refused.find("./src/store.cpp:1-3"), std::string::npos) << refused;
  EXPECT_NE(refused.find("./src/store.cpp:5-7"), std::string::npos) << refused;
  EXPECT_TRUE(text(7).ends_with("\n\n// No definition is named 'yield': this is do_yield, the first name holding it; "
                                "other names holding it: sys_yield"))
      << text(7);
}

}  // namespace
