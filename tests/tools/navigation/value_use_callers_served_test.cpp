// A function only handed on as a value (a callback passed, a `key=`, a C
// ops table's entry) has no call edge: "who calls it" says where it is
// used so, marked as uses and not callers; a twin static's table in
// another file is that twin's, and a Python local of the name or a page
// script's own name is not it. Through the built
// `cvn mcp` over its pipes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/served_session.h"

namespace {

using nlohmann::json;
using nav_testing::jsonrpc_request;

const nav_testing::ProjectFiles& project() {
  static const nav_testing::ProjectFiles files = {
      {"hooks.py",
       "def on_click(e):\n    return e\n\n\ndef by_length(s):\n    return len(s)\n\n\n"
       "def wire(register):\n    register(on_click)\n    return sorted(['a'], key=by_length)\n"},
      // Imported, the name is the function; bound or unimported, another
      // thing of the file (a loop's target, a parameter, a local).
      {"other.py", "from hooks import on_click\n\n\ndef bind(b):\n    b(on_click)\n"},
      {"page.js", "document.body.replaceWith(on_click);\n"},
      // A static is its unit's alone, and a .c file included is in the unit.
      {"c/part.c", "static int part_open(int x) { return x; }\n"},
      {"c/unit.c", "#include \"part.c\"\nstruct ops { int (*open)(int); };\n"
                   "static const struct ops u_ops = { .open = part_open };\n"
                   "int walk(void) { int (*f)(int); for (f = part_open; f; f = 0) {} return 0; }\n"},
      {"c/elsewhere.c", "extern int part_open(int);\nint (*hook)(int) = part_open;\n"},
      {"locals.py",
       "def sort_all(items, by_length):\n    for on_click in items:\n        pass\n"
       "    return sorted(items, key=by_length)\n"},
      {"a/dev_a.c",
       "struct ops { int (*open)(int); };\nstatic int dev_open(int x) { return x; }\n"
       "static const struct ops a_ops = { .open = dev_open };\n"},
      {"b/dev_b.c",
       "struct ops { int (*open)(int); };\nstatic int dev_open(int x) { return x + 1; }\n"
       "static const struct ops b_ops = { .open = dev_open };\n"},
  };
  return files;
}

TEST(ServedValueUseCallers, AFunctionUsedOnlyAsAValueIsSaidToBeUsedWhereItIs) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(dir.path(), {{root, project()}});
  const std::vector<std::pair<std::string, json>> calls = {
      {"code_callers", {{"name", "on_click"}}},
      {"code_callers", {{"name", "by_length"}}},
      {"code_callers", {{"name", "dev_open"}, {"file", "a/dev_a.c"}}},
      {"code_callers", {{"name", "dev_open"}}},
      {"code_impact", {{"name", "dev_open"}, {"file", "b/dev_b.c"}}},
      {"code_callers", {{"name", "wire"}}},
      {"code_context", {{"name", "by_length"}, {"compact", true}}},
      {"code_callers", {{"name", "part_open"}}},
  };
  std::string input = nav_testing::session_opening();
  for (std::size_t i = 0; i < calls.size(); ++i)
    input += jsonrpc_request(static_cast<int>(i) + 2, "tools/call",
                             {{"name", calls[i].first}, {"arguments", calls[i].second}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), calls.size() + 1);
  auto text = [&](int id) { return answers[id]["result"]["content"][0]["text"].get<std::string>(); };
  const auto used = [](const std::string& name, const std::string& which, const std::string& places,
                       const std::string& lines) {
    return "No callers found for '" + name + "'\n\nUsed as a value, not called: '" + name + "'" + which +
           " is passed or stored (a callback, function pointer or table entry) in " + places +
           ". No call edge ends at it there, yet code that calls through that value runs it; code_impact follows "
           "what reaches it.\n" + lines;
  };
  EXPECT_EQ(text(2), used("on_click", "", "2 places",
                          "  • ./hooks.py:10: register(on_click)\n  • ./other.py:5: b(on_click)"));
  EXPECT_EQ(text(3), used("by_length", "", "1 place", "  • ./hooks.py:11: return sorted(['a'], key=by_length)"));
  EXPECT_EQ(text(4), used("dev_open", "", "1 place",
                          "  • ./a/dev_a.c:3: static const struct ops a_ops = { .open = dev_open };"));
  const std::string both = text(5);
  EXPECT_TRUE(both.starts_with(used("dev_open", " (any of its 2 definitions)", "2 places", ""))) << both;
  EXPECT_NE(both.find("./a/dev_a.c:3:"), std::string::npos) << both;
  EXPECT_NE(both.find("./b/dev_b.c:3:"), std::string::npos) << both;
  EXPECT_NE(text(6).find("in 1 place: "), std::string::npos) << text(6);
  EXPECT_NE(text(6).find("./b/dev_b.c:3:"), std::string::npos) << text(6);
  EXPECT_EQ(text(6).find("./a/dev_a.c:3:"), std::string::npos) << text(6);
  EXPECT_EQ(text(7), "No callers found for 'wire'");
  EXPECT_NE(text(8).find("--- Called by (compact) ---\n" +
                         used("by_length", "", "1 place", "  • ./hooks.py:11: return sorted(['a'], key=by_length)") +
                         "\n\n--- Calls (compact) ---\n"),
            std::string::npos)
      << text(8);
  EXPECT_EQ(text(9), used("part_open", "", "2 places",
                          "  • ./c/unit.c:3: static const struct ops u_ops = { .open = part_open };\n"
                          "  • ./c/unit.c:4: int walk(void) { int (*f)(int); for (f = part_open; f; f = 0) {} "
                          "return 0; }"));
}

}  // namespace
