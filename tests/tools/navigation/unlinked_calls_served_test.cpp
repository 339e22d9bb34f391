// Calls of a method on objects nothing types have no edge; the "who calls
// this" answers say how many there are and where, never as callers, so a
// method called only so is not read as unused. Through the built `cvn mcp`
// over its pipes, and the note's own rules on a table of cases.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "parse/call_evidence.h"
#include "support/temp_dir.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/served_session.h"
#include "tools/navigation/unlinked_calls.h"

namespace {

using nlohmann::json;
using nav_testing::jsonrpc_request;

const nav_testing::ProjectFiles& project() {
  static const nav_testing::ProjectFiles files = {
      {"lib/message.py",
       "class Message:\n    def get_payload(self):\n        return 1\n\n    def walk(self):\n"
       "        return self.get_payload()\n"},
      // No import says what `msg` is: no edge, yet these call it.
      {"gen.py", "def flatten(msg):\n    return msg.get_payload()\n\n\ndef again(msg, part):\n    msg.get_payload()\n"
                 "    part.get_payload()\n"},
      {"tests/test_gen.py", "def test_it(m):\n    m.get_payload()\n"},
      {"typed.py", "from lib.message import Message\n\n\ndef typed(m: Message):\n    return m.get_payload()\n"},
      {"alone.py", "def lonely():\n    return 2\n"},
      {"walker.py", "def go(msg):\n    return msg.walk()\n"},
  };
  return files;
}

std::string call(int id, const std::string& tool, const std::string& name) {
  return jsonrpc_request(id, "tools/call", {{"name", tool}, {"arguments", {{"name", name}}}});
}

TEST(ServedUnlinkedCalls, CallersAndImpactCountTheCallsOnUntypedObjectsApart) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(dir.path(), {{root, project()}});

  std::string input = nav_testing::session_opening();
  input += call(2, "code_callers", "get_payload");
  input += call(3, "code_impact", "get_payload");
  input += call(4, "code_callers", "lonely");
  input += call(5, "code_callers", "Message.get_payload");
  // A hint matching no file is not applied: its note says no caller was
  // linked, not that nothing was found above the calls it lists.
  input += jsonrpc_request(6, "tools/call",
                           {{"name", "code_callers"}, {"arguments", {{"name", "walk"}, {"file", "nowhere.py"}}}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 6u);
  auto text = [&](int id) { return answers[id]["result"]["content"][0]["text"].get<std::string>(); };
  const std::string note =
      "3 calls of 'get_payload' in 1 other file left unlinked: the object's type is unknown, so they are not "
      "counted as callers:\n  ./gen.py:2, 6, 7";
  EXPECT_EQ(text(2), "Functions that call 'get_payload':\n- typed (./typed.py:4 \u2192 calls at :5)\n"
                     "(1 self/same-file caller omitted)\n\n" + note);
  EXPECT_NE(text(3).find("Changes are relatively isolated.\n\nNot counted above: 1 symbol in its own file that "
                         "reaches it. A change to its signature breaks them too; code_callers lists the direct "
                         "ones.\n\n" + note),
            std::string::npos)
      << text(3);
  EXPECT_EQ(text(4), "No callers found for 'lonely'");
  EXPECT_NE(text(5).find(note), std::string::npos) << text(5);
  EXPECT_EQ(text(6),
            "Note: `file` 'nowhere.py' matches no indexed file ('walk' is defined in ./lib/message.py), so it was not "
            "applied: no caller is linked to any 'walk' either; the notes below name the code that may reach it.\n\n"
            "No callers found for 'walk'\n\n1 call of 'walk' in 1 other file left unlinked: the object's type is "
            "unknown, so it is not counted as a caller:\n  ./walker.py:2");
}

// A C macro is no node of the graph, yet a local or a parameter may bear
// its name (Linux's min, max, swap): the functions that use the macro are
// the answer, never "no callers".
TEST(ServedUnlinkedCalls, CallersOfAMacroThatLocalsAreNamedAfterListTheFunctionsUsingIt) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  const nav_testing::ProjectFiles files = {
      {"include/minmax.h", "#define max(a, b) ((a) > (b) ? (a) : (b))\n"},
      {"lib/calc.c",
       "#include \"../include/minmax.h\"\n\nint limit(int max, int v) {\n  return v > max ? max : v;\n}\n\n"
       "int biggest(int a, int b) {\n  int max = 0;\n  max = max(a, b);\n  return max;\n}\n\n"
       "int widest(int a, int b) {\n  return max(a, b) + 1;\n}\n"},
  };
  nav_testing::write_served_graphs(dir.path(), {{root, files}});
  std::string input = nav_testing::session_opening() + call(2, "code_callers", "max");
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 2u);
  const std::string text = answers[2]["result"]["content"][0]["text"].get<std::string>();
  EXPECT_TRUE(text.starts_with("No definition of 'max' is in the graph (it is a C macro, of which the graph keeps "
                               "no node, or is defined outside the indexed files), so no call of it is linked to "
                               "one. Its calls as recorded: 2 calls from 2 functions in 1 file:\n"
                               "- biggest (./lib/calc.c:7 \u2192 calls at :9)\n"
                               "- widest (./lib/calc.c:13 \u2192 calls at :14)"))
      << text;
}

backend::UnlinkedCall untyped(std::string file, std::vector<std::int64_t> lines, std::string caller = "f") {
  // What a file's linker says of `obj.get_payload()` on an object it knows
  // nothing of: a member call, owned by the object's name alone.
  return {std::move(caller), std::move(file), 0, "obj.get_payload", std::move(lines), "e1\x1fml\x1f" "obj\x1f\x1f"};
}

TEST(UnlinkedCallsNote, SaysWhatItCountsAndNoMore) {
  using handlers_core::render_unlinked_note;
  const std::vector<backend::UnlinkedCall> two = {untyped("./a.py", {3, 9})};
  struct Case {
    const char* what;
    std::vector<backend::UnlinkedCall> calls;
    bool more;
    std::size_t listed;
    std::string want;
  };
  std::vector<backend::UnlinkedCall> many_files;
  for (int i = 0; i < 10; ++i) many_files.push_back(untyped("./f" + std::to_string(i) + ".py", {1}));
  const std::vector<Case> cases = {
      {"none", {}, false, 0, ""},
      {"two calls, no caller", two, false, 0,
       "\n\n2 calls of 'get_payload' in 1 other file left unlinked: the object's type is unknown, so they are not "
       "counted as callers:\n  ./a.py:3, 9"},
      {"more records than read", {untyped("./a.py", {3})}, true, 0,
       "\n\nAt least 1 call of 'get_payload' in 1 other file left unlinked: the object's type is unknown, so it is "
       "not counted as a caller:\n  ./a.py:3"},
      {"many callers listed beside them", two, false, 12, ""},
      {"in the definition's file", {untyped("./lib/message.py", {4})}, false, 0, ""},
      {"in a test folder", {untyped("./tests/t.py", {4})}, false, 0, ""},
      {"a namesake in another file", {untyped("./a.py", {4}, "get_payload")}, false, 0,
       "\n\n1 call of 'get_payload' in 1 other file left unlinked: the object's type is unknown, so it is not "
       "counted as a caller:\n  ./a.py:4"},
      {"an object a module's import types",
       {{"f", "./a.py", 0, "m.get_payload", {5}, "e1\x1f" "dm\x1f\x1f\x1f" "email.message\x1d" "get_payload\x1dm"}},
       false, 0, ""},
      {"lines and files capped", {untyped("./a.py", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}, false, 0,
       "\n\n10 calls of 'get_payload' in 1 other file left unlinked: the object's type is unknown, so they are not "
       "counted as callers:\n  ./a.py:1, 2, 3, 4, 5, 6, 7, 8 and 2 more"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_unlinked_note("get_payload", c.calls, c.more, "./lib/message.py", c.listed), c.want) << c.what;
  const std::string capped = render_unlinked_note("get_payload", many_files, false, "./lib/message.py", 0);
  EXPECT_TRUE(capped.ends_with("\n  ./f7.py:1\n  ... and 2 more files")) << capped;
}

// The calls of a name defined outside the graph, bounded: callers in file
// order up to the count shown, the rest counted, "at least" while the
// store held more records than were read; a member call is no call of it.
TEST(UndefinedCalleeCalls, ListsPlainCallsByFileAndCountsTheRest) {
  using handlers_core::render_undefined_callee_calls;
  const std::vector<backend::UnlinkedCall> calls = {
      {"zeta", "./z.c", 9, "kfree", {12, 14}, ""},
      {"alpha", "./a.c", 0, "kfree", {3}, ""},
      {"beta", "./a.c", 20, "ops->kfree", {22}, ""},
      {"gamma", "./m.c", 4, "kfree", {}, ""},
  };
  EXPECT_EQ(render_undefined_callee_calls("kfree", calls, false, 10),
            "No definition of 'kfree' is in the graph (it is a C macro, of which the graph keeps no node, or is "
            "defined outside the indexed files), so no call of it is linked to one. Its calls as recorded: 4 calls "
            "from 3 functions in 3 files:\n"
            "- alpha (./a.c:1 \u2192 calls at :3)\n- gamma (./m.c:5)\n- zeta (./z.c:10 \u2192 calls at :12, :14)");
  const std::string bounded = render_undefined_callee_calls("kfree", calls, true, 1);
  EXPECT_NE(bounded.find("Its calls as recorded: at least 4 calls from 3 functions in 3 files:\n- alpha"),
            std::string::npos) << bounded;
  EXPECT_TRUE(bounded.ends_with("\n... and at least 2 more calling functions (narrow with code_grep and its path)"))
      << bounded;
  EXPECT_EQ(render_undefined_callee_calls("kfree", {calls[2]}, false, 10), "");
  // Called from other languages too, it is not said to be a C macro.
  EXPECT_TRUE(render_undefined_callee_calls("kfree", {calls[0], {"run", "./r.py", 0, "kfree", {2}, ""}}, false, 10)
                  .starts_with("No definition of 'kfree' is in the graph (it is defined outside the indexed files, "
                               "or made by a macro), so"));
  // A name never called but read as a value (Linux's `current`) lists its
  // readers, when no node of any kind bears it.
  parser::CallEvidence read;
  read.value_use = true;
  const std::vector<backend::UnlinkedCall> reads = {
      {"exit_files", "./k/exit.c", 9, "current", {12, 15}, parser::encode_call_evidence(read)},
      {"fork", "./k/fork.c", 2, "current", {4}, parser::encode_call_evidence(read)},
  };
  EXPECT_EQ(render_undefined_callee_calls("current", reads, false, 10, true),
            "No definition of 'current' is in the graph and no call of it is recorded, but 2 functions in 2 files "
            "read it as a value (3 reads; an object-like C macro, of which the graph keeps no node, or a global "
            "defined outside the indexed files):\n"
            "- exit_files (./k/exit.c:10 \u2192 reads at :12, :15)\n- fork (./k/fork.c:3 \u2192 reads at :4)");
  EXPECT_EQ(render_undefined_callee_calls("current", reads, false, 10, false), "");
  // Beside a plain call, the calls are the answer.
  std::vector<backend::UnlinkedCall> both = reads;
  both.push_back({"sched", "./k/s.c", 0, "current", {2}, ""});
  EXPECT_TRUE(render_undefined_callee_calls("current", both, false, 10, true)
                  .ends_with("1 call from 1 function in 1 file:\n- sched (./k/s.c:1 \u2192 calls at :2)"));
  // A name handed to a macro (`READ_ONCE(jiffies)`) is no call the record
  // can vouch for: only the resolver, reading the macro, links it.
  parser::CallEvidence handed;
  handed.macro_gate = "READ_ONCE:0";
  EXPECT_EQ(render_undefined_callee_calls(
                "jiffies", {{"tick", "./t.c", 2, "jiffies", {5}, parser::encode_call_evidence(handed)}}, false, 10),
            "");
}

}  // namespace
