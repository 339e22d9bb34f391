// The navigation tools as a client meets them: the built `cvn mcp` serving
// an indexed fixture project over its standard input and output.
#include <cstdlib>
#include <sstream>

#include <fmt/format.h>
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
// defines through a macro as sys_<name>) shows the closest name holding it,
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
  EXPECT_TRUE(text(7).ends_with("\n\n// No definition is named 'yield': this is do_yield, the closest name holding it; "
                                "other names holding it: sys_yield"))
      << text(7);
}

// A C macro has no node of its own: asked by its name, the closest name
// holding it is shown (the wrapped `__journal_start`), not a longer one
// the list meets first (`__journal_start_reserved`), whose body and
// signature are another function's; a name holding it as a whole part
// (`map_sg_attrs`) before a shorter one that holds it inside a word.
TEST(ServedNavigationTools, AMacroNameShowsTheClosestNameHoldingIt) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(),
      {{root,
        {{"src/journal.c",
          "int __journal_start_reserved(int n) {\n  return n;\n}\n"
          "int __journal_start_sb(int n) {\n  return n + 1;\n}\n"},
         {"src/journal.h",
          "#define journal_start(n) __journal_start((n), __LINE__)\n"
          "static inline int __journal_start(int n, int line) {\n  return n + line;\n}\n"},
         {"src/inode.c", "#include \"journal.h\"\nint write_inode(int n) {\n  return journal_start(n);\n}\n"},
         {"src/map.h", "#define map_sg(d) map_sg_attrs((d), 0)\n"},
         {"src/map.c", "int map_sgtable(int d) {\n  return d;\n}\nint map_sg_attrs(int d, int a) {\n  return d + a;\n}\n"}}}});
  std::string input = nav_testing::session_opening();
  const auto call = [&](int id, const char* tool, const json& arguments) {
    input += jsonrpc_request(id, "tools/call", {{"name", tool}, {"arguments", arguments}});
  };
  call(2, "code_get", {{"name", "journal_start"}});
  call(3, "code_signature", {{"name", "journal_start"}});
  call(4, "code_get", {{"name", "map_sg"}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 4u);
  const auto text = [&](int id) {
    const json& answer = answers[id];
    return answer.contains("result") ? answer["result"]["content"][0].value("text", "") : answer.dump();
  };
  EXPECT_TRUE(text(2).starts_with("// File: ./src/journal.h:2-4\n")) << text(2);
  EXPECT_NE(text(2).find("// No definition is named 'journal_start': this is __journal_start, the closest name "
                         "holding it; other names holding it: __journal_start_reserved, __journal_start_sb"),
            std::string::npos)
      << text(2);
  EXPECT_NE(text(3).find("'__journal_start' in ./src/journal.h:2-4"), std::string::npos) << text(3);
  // A shorter name holding it inside a word of its own is another function.
  EXPECT_TRUE(text(4).starts_with("// File: ./src/map.c:4-6\n")) << text(4);
}

// C keeps struct tags apart from functions: `struct map_blocks` and the
// function map_blocks are two names, and the bare one is the function (in
// C++ too, where the function hides the tag). Listed first, the struct was
// shown, and its callers and trace were empty. A tag alone, a type lookup
// and a C++ struct whose constructor lies inside it (a method of the
// struct's name) keep the struct.
TEST(ServedNavigationTools, ACStructNamedLikeAFunctionLeavesTheBareNameToTheFunction) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(),
      {{root,
        {{"src/a_types.h", "struct map_blocks {\n  long pblk;\n  int len;\n};\nstruct extent {\n  int len;\n};\n"},
         {"src/b_point.hpp", "struct Point {\n  Point() {}\n  int x;\n};\n"},
         {"src/z_map.c", "#include \"a_types.h\"\n\nint map_blocks(struct map_blocks *map) {\n  return map->len;\n}\n"},
         {"src/z_read.c", "#include \"a_types.h\"\n\nint read_pages(struct map_blocks *map) {\n  return map_blocks(map);\n}\n"}}}});
  std::string input = nav_testing::session_opening();
  const auto call = [&](int id, const char* tool, const json& arguments) {
    input += jsonrpc_request(id, "tools/call", {{"name", tool}, {"arguments", arguments}});
  };
  call(2, "code_get", {{"name", "map_blocks"}});
  call(3, "code_context", {{"name", "map_blocks"}});
  call(4, "code_trace", {{"name", "map_blocks"}, {"direction", "up"}});
  call(5, "code_related", {{"name", "map_blocks"}});
  call(6, "code_get", {{"name", "extent"}});
  call(7, "code_get", {{"name", "Point"}});
  call(8, "code_type", {{"name", "map_blocks"}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 8u);
  const auto text = [&](int id) { return answers[id]["result"]["content"][0].value("text", ""); };
  EXPECT_TRUE(text(2).starts_with("// File: ./src/z_map.c:3-5\n\n   3 | int map_blocks(struct map_blocks *map) {"))
      << text(2);
  EXPECT_TRUE(text(3).starts_with("// File: ./src/z_map.c:3-5\n")) << text(3);
  EXPECT_NE(text(3).find("--- Called by ---\nFunctions that call 'map_blocks':\n- read_pages"), std::string::npos)
      << text(3);
  EXPECT_NE(text(4).find("read_pages"), std::string::npos) << text(4);
  EXPECT_EQ(text(4).find("No callers found"), std::string::npos) << text(4);
  EXPECT_TRUE(text(5).starts_with("=== map_blocks (FUNCTION) ===\n")) << text(5);
  EXPECT_TRUE(text(6).starts_with("// File: ./src/a_types.h:5-7\n")) << text(6);
  EXPECT_TRUE(text(7).starts_with("// File: ./src/b_point.hpp:1-4\n")) << text(7);
  EXPECT_NE(text(8).find("struct map_blocks {"), std::string::npos) << text(8);
}

// A subtree calls functions it does not define (kfree in a driver folder):
// "no callers" read as unused code. The recorded calls answer instead; a
// name nothing calls or defines keeps the hint to look the name up.
TEST(ServedNavigationTools, CallersOfAFunctionDefinedOutsideTheTreeAreItsRecordedCalls) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(),
      {{root,
        {{"src/a.c", "void drop(void *p) {\n  ext_free(p);\n}\n"},
         {"src/b.c", "struct ops { void (*ext_free)(void *); };\nvoid put(struct ops *o, void *p) {\n  o->ext_free(p);\n"
                     "  ext_free(p);\n  ext_free(p);\n}\n"}}}});
  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call", {{"name", "code_callers"}, {"arguments", {{"name", "ext_free"}}}});
  input += jsonrpc_request(3, "tools/call", {{"name", "code_callers"}, {"arguments", {{"name", "ext_gone"}}}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 3u);
  const auto text = [&](int id) { return answers[id]["result"]["content"][0].value("text", ""); };
  EXPECT_EQ(text(2),
            "No definition of 'ext_free' is in the graph (it is a C macro, of which the graph keeps no node, or is "
            "defined outside the indexed files), so no call of it is linked to one. Its calls as recorded: 3 calls "
            "from 2 functions in 2 files:\n"
            "- drop (./src/a.c:1 \u2192 calls at :2)\n- put (./src/b.c:2 \u2192 calls at :4, :5)");
  EXPECT_EQ(text(3), "No callers found for 'ext_gone'\n(no symbol named 'ext_gone' is in the graph: find the exact name "
                     "with code_search(query=\"ext_gone\"))");
}

// The callers of a function called from everywhere stop at the answer's
// size limit with the count of those left out, instead of being cut by
// the output cap mid-line with no count at all.
TEST(ServedNavigationTools, AListOfCallersPastTheSizeLimitCountsTheCallersLeftOut) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  std::map<std::string, std::string> files = {{"src/priv.c", "int priv(int x) {\n  return x;\n}\n"}};
  for (int i = 0; i < 120; ++i)
    files.emplace(fmt::format("src/user{:03}.c", i), fmt::format("int user_{:03}(int x) {{\n  return priv(x);\n}}\n", i));
  nav_testing::write_served_graphs(dir.path(), {{root, files}});
  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call", {{"name", "code_callers"}, {"arguments", {{"name", "priv"}}}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input, {{"CV_MAX_OUTPUT_CHARS", "3000"}});
  ASSERT_EQ(answers.size(), 2u);
  const std::string text = answers[2]["result"]["content"][0].value("text", "");
  EXPECT_EQ(text.find("OUTPUT TRUNCATED"), std::string::npos) << text;
  std::size_t listed = 0;
  for (std::size_t at = text.find("\n- "); at != std::string::npos; at = text.find("\n- ", at + 1)) ++listed;
  ASSERT_GT(listed, 5u) << text;
  ASSERT_LT(listed, 120u) << text;
  EXPECT_NE(text.find(fmt::format("\n... and {} more callers not listed (120 in all): the list passes the answer's "
                                  "size limit.",
                                  120 - listed)),
            std::string::npos)
      << text;
}

// The notes after a long list (here: more calls on objects of unknown
// type than callers listed) survive the list's cut.
TEST(ServedNavigationTools, ACutListOfCallersKeepsItsNotes) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  std::map<std::string, std::string> files = {
      {"priv.py", "def priv(x):\n    return x\n"}, {"ops.py", "def use_ops(o):\n"}};
  for (int i = 0; i < 130; ++i) files["ops.py"] += "    o.priv(1)\n";
  for (int i = 0; i < 120; ++i)
    files.emplace(fmt::format("user{:03}.py", i),
                  fmt::format("from priv import priv\n\n\ndef user_{:03}(x):\n    return priv(x)\n", i));
  nav_testing::write_served_graphs(dir.path(), {{root, files}});
  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call", {{"name", "code_callers"}, {"arguments", {{"name", "priv"}}}});
  std::map<int, json> whole = nav_testing::serve_requests(dir.path(), root, input, {{"CV_MAX_OUTPUT_CHARS", "200000"}});
  std::map<int, json> cut = nav_testing::serve_requests(dir.path(), root, input, {{"CV_MAX_OUTPUT_CHARS", "3000"}});
  ASSERT_EQ(whole.size(), 2u);
  ASSERT_EQ(cut.size(), 2u);
  const std::string whole_text = whole[2]["result"]["content"][0].value("text", "");
  const std::string cut_text = cut[2]["result"]["content"][0].value("text", "");
  const std::size_t last_caller = whole_text.rfind("user_119");
  ASSERT_NE(last_caller, std::string::npos) << whole_text;
  const std::size_t notes_begin = whole_text.find("\n\n", last_caller);
  ASSERT_NE(notes_begin, std::string::npos) << whole_text;
  const std::string notes = whole_text.substr(notes_begin);
  ASSERT_NE(notes.find("130 calls of 'priv' in 1 other file left unlinked"), std::string::npos) << whole_text;
  EXPECT_TRUE(cut_text.ends_with(notes)) << cut_text;
  EXPECT_NE(cut_text.find("more callers not listed (120 in all)"), std::string::npos) << cut_text;
  EXPECT_EQ(cut_text.find("OUTPUT TRUNCATED"), std::string::npos) << cut_text;
}

// Locals and parameters the def-use pass records bear common names
// (`lock`): a search lists every definition before them, and a page too
// long for the answer ends at a line with the count left out.
TEST(ServedNavigationTools, ASearchListsDefinitionsBeforeThePassesLocals) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  std::map<std::string, std::string> files;
  for (int i = 0; i < 30; ++i)
    files.emplace(fmt::format("src/a{:02}.c", i),
                  fmt::format("int use_{:02}(int lock) {{\n  int held = lock;\n  return held;\n}}\n", i));
  files.emplace("src/z.c", "int lock_page(int p) {\n  return p;\n}\nint try_lock(int p) {\n  return p;\n}\n");
  nav_testing::write_served_graphs(dir.path(), {{root, files}});
  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call", {{"name", "code_search"}, {"arguments", {{"query", "lock"}, {"limit", 2}}}});
  input += jsonrpc_request(3, "tools/call",
                           {{"name", "code_search"}, {"arguments", {{"query", "lock"}, {"limit", 1000000000}}}});
  std::map<int, json> answers =
      nav_testing::serve_requests(dir.path(), root, input, {{"CV_MAX_OUTPUT_CHARS", "1500"}});
  ASSERT_EQ(answers.size(), 3u);
  const auto text = [&](int id) { return answers[id]["result"]["content"][0].value("text", ""); };
  const std::string first = text(2);
  EXPECT_NE(first.find(":\n  lock_page (function) ./src/z.c:1\n  try_lock (function) ./src/z.c:4\n... 30 more"),
            std::string::npos)
      << first;
  const std::string all = text(3);
  EXPECT_EQ(all.find("OUTPUT TRUNCATED"), std::string::npos) << all;
  EXPECT_NE(all.find(" more not shown: the list reached the answer's size limit"), std::string::npos) << all;
}

// Two classes of one module each define `close`: code_context shows one
// (Loop's), and its calls are that method's alone, as code_callees of
// `Loop.close` lists them; the other's `wakeup` is no call of it.
TEST(ServedNavigationTools, ContextOfANameItsFileDefinesTwiceListsTheShownMethodsCalls) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(), {{root,
                    {{"pkg/loop.py",
                      "def wakeup():\n    pass\n\n\ndef is_running():\n    return False\n\n\n"
                      "class Server:\n    def close(self):\n        wakeup()\n\n\n"
                      "class Loop:\n    def close(self):\n        is_running()\n"}}}});
  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call", {{"name", "code_context"}, {"arguments", {{"name", "close"}}}});
  input += jsonrpc_request(3, "tools/call", {{"name", "code_callees"}, {"arguments", {{"name", "Loop.close"}}}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 3u);
  const std::string context = answers[2]["result"]["content"][0]["text"];
  const std::string callees = answers[3]["result"]["content"][0]["text"];
  ASSERT_TRUE(context.starts_with("// File: ./pkg/loop.py:15-16\n")) << context;
  ASSERT_NE(callees.find("- is_running ("), std::string::npos) << callees;
  EXPECT_NE(context.find("\n\n--- Calls ---\n" + callees), std::string::npos) << context;
  EXPECT_EQ(context.find("wakeup"), std::string::npos) << context;
}

}  // namespace
