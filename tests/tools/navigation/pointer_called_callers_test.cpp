// `code_callers` of a C function no call edge reaches, over the built `cvn
// mcp`: one stored in an ops table or a struct's field is run through that
// pointer, and the answer names where it is stored and the C calls made
// through that field (the storing driver's own folder first); comments,
// strings and other languages' calls do not count, and one only named in
// comments stays "no callers"; one called in its own file alone says so
// first. code_impact's note names the same calls. Where the struct a
// table or a call is of is not known, every field of the name is listed.
#include <string>

#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

TEST(PointerCalledCallers, AFunctionStoredInAnOpsTableSaysWhereItsPointerIsSet) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "p";
  dir.write("p/chip.h",
            "struct chip_ops {\n"
            "\tint (*reset)(int);\n"
            "\tvoid (*stop)(int);\n"
            "};\n");
  dir.write("p/chip.c",
            "#include \"chip.h\"\n"
            "static int chip_reset(int id)\n{\n\treturn id;\n}\n\n"
            "static void chip_stop(int id)\n{\n}\n\n"
            "/* unused_helper and \"chip_lonely\" are only named here */\n"
            "static int unused_helper(void)\n{\n\treturn 0;\n}\n\n"
            "static const struct chip_ops fast_ops = {\n"
            "\t.reset\t\t= chip_reset,\n"
            "};\n\n"
            "void chip_setup(struct chip_ops *ops)\n{\n"
            "\tops->stop = chip_stop;\n"
            "\tops->reset(1);\n"
            "}\n");
  dir.write("p/run.c",
            "#include \"chip.h\"\n"
            "/*\n * ops->stop(0) is said here only\n */\n"
            "void chip_run(struct chip_ops ops)\n{\n"
            "\tops.stop (2); // ops->reset(3) in a comment\n"
            "\tops.reset_all(4);\n"
            "\tif (ops.stop == 0) stop(5);\n"
            "}\n");
  dir.write("p/tool.py", "def stop_all(ops):\n    ops.stop(1)\n");
  // A field named alike in another driver's struct: its calls come after
  // those of the storing driver's own folder.
  dir.write("p/drv/b/core.c", "void b_stop(struct b_dev *x)\n{\n\tx->halt(1);\n}\n");
  dir.write("p/drv/a/ops.c", "static void a_halt(int id)\n{\n}\n\nstatic struct a_ops ops = { .halt = a_halt };\n");
  dir.write("p/drv/a/core.c", "void a_stop(struct a_hw *hw)\n{\n\thw->ops.halt(hw);\n}\n");
  // Called in its own file too, and stored in a table.
  dir.write("p/drv/c/open.c",
            "static int c_close(int id)\n{\n\treturn id;\n}\n\n"
            "void c_shut(void)\n{\n\tc_close(0);\n}\n\n"
            "static struct c_ops c = { .open = 0, .close = c_close };\n"
            "void c_end(struct c_ops *o)\n{\n\to->close(1);\n}\n");
  mcp_testing::McpChild child(root, mcp_testing::private_child_env(dir.path()));
  mcp_testing::open_session(child);
  ASSERT_NE(mcp_testing::call_until_found(child, 2, "code_search", R"({"query": "chip_setup"})", "chip_setup (function)")
                .find("chip_setup (function)"),
            std::string::npos);

  struct Case {
    std::string tool, arguments;
    std::vector<std::string> expected;  // each in the answer, in this order
  };
  const Case cases[] = {
      {"code_callers",
       R"({"name": "chip_reset"})",
       {"No callers found for 'chip_reset'", "Used as a value, not called: 'chip_reset' is passed or stored",
        "in 1 place.", "  • ./chip.c:18: .reset\t\t= chip_reset,\n",
        "Calls through field `reset` of struct chip_ops, in 1 place (each runs the function its struct holds there",
        "  • ./chip.c:24: ops->reset(1);"}},
      {"code_callers",
       R"({"name": "chip_reset", "file": "chip.c"})",
       {"  • ./chip.c:18: .reset\t\t= chip_reset,\n", "Calls through field `reset` of struct chip_ops, in 1 place"}},
      {"code_callers",
       R"({"name": "chip_stop"})",
       {"  • ./chip.c:23: ops->stop = chip_stop;\n", "Calls through field `stop` of struct chip_ops, in 1 place",
        "  • ./run.c:7: ops.stop (2); // ops->reset(3) in a comment"}},
      {"code_callers",
       R"({"name": "a_halt"})",
       {"Calls through a field named `halt`, in 2 places", "  • ./drv/a/core.c:3: hw->ops.halt(hw);\n",
        "  • ./drv/b/core.c:3: x->halt(1);"}},
      {"code_callers",
       R"({"name": "c_close"})",
       {"No external callers found for 'c_close' (1 self/same-file caller omitted).", "in 1 place.",
        "  • ./drv/c/open.c:11: static struct c_ops c = { .open = 0, .close = c_close };\n",
        "Calls through a field named `close`, in 1 place", "  • ./drv/c/open.c:14: o->close(1);"}},
      {"code_impact",
       R"({"name": "chip_stop"})",
       {"⚠️  No call edge ends at chip_stop, but its name is used as a value", "  • ./chip.c:23: ops->stop = chip_stop;\n",
        "Calls through field `stop` of struct chip_ops, in 1 place", "  • ./run.c:7: ops.stop (2);"}},
  };
  int id = 3;
  for (const Case& c : cases) {
    const std::string text = mcp_testing::call_text(child, id++, c.tool, c.arguments);
    mcp_testing::expect_in_order(text, c.expected, c.tool + " " + c.arguments);
    // Calls in comments, a comparison and a Python call run nothing here.
    for (const std::string absent : {"ops->stop(0)", "./run.c:9:", "./run.c:3:", "tool.py", "reset_all"})
      EXPECT_EQ(text.find(absent), std::string::npos) << c.arguments << ": " << absent << "\n" << text;
  }
  // Named in a comment alone, or not at all: nothing is used as a value.
  for (const std::string name : {"unused_helper", "chip_lonely"}) {
    const std::string text = mcp_testing::call_text(child, id++, "code_callers", "{\"name\": \"" + name + "\"}");
    EXPECT_EQ(text.find("Used as a value"), std::string::npos) << text;
    EXPECT_EQ(text.find("Calls through a field"), std::string::npos) << text;
  }
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

}  // namespace
