// Calls through C struct fields and function pointers over the built `cvn
// mcp`, told apart by struct: two structs that each have a `reset` field
// (mac_ops and phy_ops) get only their own functions, whether stored in a
// table, an array of tables, a nested table or by assignment through a
// typed parameter. code_callees lists a function's calls through fields,
// locals and parameters with what they run; code_callers of a stored
// function lists the calls through its struct's field alone and says when
// a call's struct is not known; a function that also has direct callers
// names the ops table it is stored in. A store may give its value on the
// line after its field's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

TEST(StructFieldCalls, CallsThroughAFieldAreMatchedToTheStructTheyAreOf) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "p";
  dir.write("p/ops.h",
            "struct hw;\n"
            "struct mac_ops {\n\tint (*reset)(struct hw *);\n\tvoid (*stop)(struct hw *);\n};\n"
            "struct phy_ops {\n\tint (*reset)(struct hw *);\n};\n"
            "struct dev_ops {\n\tstruct mac_ops mac;\n};\n"
            "struct hw {\n\tstruct mac_ops *mac;\n\tstruct phy_ops phy;\n};\n"
            "extern struct mac_ops *global_ops;\n"
            "int mac_stop(struct hw *hw);\n");
  dir.write("p/mac.c",
            "#include \"ops.h\"\n"
            "static int mac_reset(struct hw *hw)\n{\n\treturn 0;\n}\n"            // 2
            "int mac_stop(struct hw *hw)\n{\n\treturn 1;\n}\n"                    // 6
            "static int nested_reset(struct hw *hw)\n{\n\treturn 2;\n}\n"         // 10
            "static int assigned_reset(struct hw *hw)\n{\n\treturn 3;\n}\n"       // 14
            "static const struct mac_ops table = {\n"                              // 18
            "\t.reset = mac_reset,\n\t.stop = mac_stop,\n};\n"
            "static struct dev_ops dev = {\n\t.mac = { .reset = nested_reset },\n};\n"  // 22
            "void setup(struct mac_ops *ops)\n{\n\tops->reset = assigned_reset;\n"  // 25
            "\tops->stop =\n\t\tsplit_stop;\n}\n"                                     // 28
            "static void split_stop(struct hw *hw)\n{\n}\n");                          // 31
  dir.write("p/phy.c",
            "#include \"ops.h\"\n"
            "static int phy_reset_a(struct hw *hw)\n{\n\treturn 0;\n}\n"
            "static int phy_reset_b(struct hw *hw)\n{\n\treturn 1;\n}\n"
            "static const struct phy_ops phy_table[] = {\n"
            "\t{ .reset = phy_reset_a },\n\t{ .reset = phy_reset_b },\n};\n");
  dir.write("p/run.c",
            "#include \"ops.h\"\n"
            "int run(struct hw *hw, int (*cb)(struct hw *))\n{\n"
            "\tint (*fn)(struct hw *) = hw->mac->reset;\n"  // 4
            "\thw->mac->reset(hw); /* mac */\n"             // 5
            "\thw->phy.reset(hw);\n"                       // 6
            "\tfn(hw);\n"                                  // 7
            "\tcb(hw);\n"                                  // 8
            "\tOPS_OF(hw)->reset(hw);\n"                   // 9
            "\tmac_stop(hw);\n"                            // 10
            "\treturn 0;\n}\n"
            "void halt(struct hw *hw)\n{\n\thw->mac->stop(hw);\n"  // 15
            "\tglobal_ops->stop(hw);\n}\n");                         // 16: a global its header declares
  // Objects a function returns, a macro reads or the file declares, a
  // parameter declared as a function, a field a macro of the struct names
  // and one under `#ifdef`.
  dir.write("p/irq.c",
            "#include \"ops.h\"\n"
            "struct irq_ops {\n\tvoid (*fire)(int);\n};\n"
            "struct irq_common {\n\tstruct irq_ops *c_ops;\n};\n"                      // 5
            "struct irq_dev {\n\tstruct irq_common common;\n#define d_ops common.c_ops\n"  // 8
            "#ifdef CONFIG_IRQ\n\tstruct irq_ops *cfg_ops;\n#endif\n"                    // 11
            "\tstruct irq_ops *ops;\n};\n"                                                // 14
            "static struct irq_ops *file_irq_ops;\n"                                       // 16
            "static void irq_fire(int n)\n{\n}\n"                                         // 17
            "static const struct irq_ops irq_table = { .fire = irq_fire };\n"              // 20
            "static struct irq_dev *dev_of(int id)\n{\n\treturn 0;\n}\n"                  // 21
            "void more(int id, int getfrag(struct hw *), struct irq_dev *dev)\n{\n"       // 25
            "\tdev_of(id)->ops->fire(0);\n"                                                // 27
            "\tfile_irq_ops->fire(1);\n"                                                   // 28
            "\tREAD_ONCE(dev_of(id)->ops)->fire(2);\n"                                     // 29
            "\tgetfrag(0);\n"                                                              // 30
            "\tdev->d_ops->fire(3);\n"                                                     // 31
            "\tdev->cfg_ops->fire(4);\n"                                                   // 32
            "}\n");
  // `#if` twins of one function, the second a stub: the first's calls.
  dir.write("p/twins.h",
            "struct twin_ops {\n\tvoid (*go)(int);\n};\n"
            "#ifdef CONFIG_TWIN\n"
            "static inline void twin_go(const struct twin_ops *ops)\n{\n\tops->go(1);\n}\n"  // 7
            "#else\n"
            "static inline void twin_go(const struct twin_ops *ops)\n{\n}\n"
            "#endif\n");
  // A C++ header's method calls are no calls through a field.
  dir.write("p/widget.h",
            "class Widget {\npublic:\n\tvoid clear();\n};\n"
            "inline void use_widget(Widget &w)\n{\n\tw.clear();\n}\n");
  mcp_testing::McpChild child(root, mcp_testing::private_child_env(dir.path()));
  mcp_testing::open_session(child);
  ASSERT_NE(mcp_testing::call_until_found(child, 2, "code_search", R"({"query": "halt"})", "halt (function)")
                .find("halt (function)"),
            std::string::npos);

  const std::string mac_functions = "mac_reset (./mac.c:2), nested_reset (./mac.c:10), assigned_reset (./mac.c:14)";
  struct Case {
    std::string tool, arguments;
    std::vector<std::string> expected;  // each in the answer, in this order
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"code_callees",
       R"({"name": "run"})",
       {"- mac_stop (./mac.c:6 ← called at :10)", "Calls through a field or a function pointer (5;",
        "- hw->mac->reset (called at :5): field `reset` of struct mac_ops, stored there: " + mac_functions + "\n",
        "- hw->phy.reset (called at :6): field `reset` of struct phy_ops, stored there: phy_reset_a (./phy.c:2), "
        "phy_reset_b (./phy.c:6)\n",
        "- fn (called at :7): local `fn`, set from hw->mac->reset; field `reset` of struct mac_ops, stored there: " +
            mac_functions + "\n",
        "- cb (called at :8): parameter `cb`: runs whatever function its caller passes\n",
        "- OPS_OF(hw)->reset (called at :9): field `reset` of a struct not known (what `OPS_OF` returns is no "
        "struct the graph reads",
        "by the field's name alone"},
       {}},
      {"code_callers",
       R"({"name": "mac_reset"})",
       {"  • ./mac.c:19: .reset = mac_reset,\n",
        "Calls through field `reset` of struct mac_ops, in 2 places, 1 of a struct not known (each runs the function "
        "its struct holds there; 1 call through a field `reset` of another struct left out):\n",
        "  • ./run.c:5: hw->mac->reset(hw); /* mac */\n",
        "  • ./run.c:9: OPS_OF(hw)->reset(hw);  (struct not known: what `OPS_OF` returns"},
       {"hw->phy.reset"}},
      {"code_callers",
       R"({"name": "phy_reset_b"})",
       {"  • ./phy.c:12: { .reset = phy_reset_b },\n", "Calls through field `reset` of struct phy_ops, in 2 places",
        "  • ./run.c:6: hw->phy.reset(hw);\n"},
       {"hw->mac->reset"}},
      {"code_callers", R"({"name": "nested_reset"})", {"Calls through field `reset` of struct mac_ops, in 2 places"},
       {"hw->phy.reset"}},
      {"code_impact",
       R"({"name": "assigned_reset"})",
       {"  • ./mac.c:27: ops->reset = assigned_reset;\n", "Calls through field `reset` of struct mac_ops, in 2 places",
        "  • ./run.c:5: hw->mac->reset(hw);"},
       {"hw->phy.reset"}},
      // Called directly and stored in a table: both kinds of caller.
      {"code_callers",
       R"({"name": "mac_stop"})",
       {"- run (./run.c:2 → calls at :10)",
        "Also stored in a struct's field: 'mac_stop' is stored as a function pointer in 1 place",
        "  • ./mac.c:20: .stop = mac_stop,\n", "Calls through field `stop` of struct mac_ops, in 2 places",
        "  • ./run.c:15: hw->mac->stop(hw);\n", "  • ./run.c:16: global_ops->stop(hw);"},
       {}},
      // A store whose value is on the line after its field.
      {"code_callers",
       R"({"name": "split_stop"})",
       {"  • ./mac.c:29: split_stop;\n", "Calls through field `stop` of struct mac_ops, in 2 places",
        "  • ./run.c:15: hw->mac->stop(hw);"},
       {}},
      {"code_callees",
       R"({"name": "halt"})",
       {"- hw->mac->stop (called at :15): field `stop` of struct mac_ops, stored there: mac_stop (./mac.c:6), "
        "split_stop (./mac.c:31)\n",
        "- global_ops->stop (called at :16): field `stop` of struct mac_ops"},
       {"not known"}},
      {"code_callees",
       R"({"name": "more"})",
       {"- dev_of(id)->ops->fire (called at :27): field `fire` of struct irq_ops, stored there: irq_fire (./irq.c:17)\n",
        "- file_irq_ops->fire (called at :28): field `fire` of struct irq_ops, stored there: irq_fire",
        "- READ_ONCE(dev_of(id)->ops)->fire (called at :29): field `fire` of struct irq_ops, stored there: irq_fire",
        "- getfrag (called at :30): parameter `getfrag`: runs whatever function its caller passes",
        "- dev->d_ops->fire (called at :31): field `fire` of struct irq_ops, stored there: irq_fire",
        "- dev->cfg_ops->fire (called at :32): field `fire` of struct irq_ops, stored there: irq_fire"},
       {"not known"}},
      {"code_callees", R"({"name": "use_widget"})", {}, {"Calls through a field"}},
      {"code_callees",
       R"({"name": "twin_go"})",
       {"- ops->go (called at :7): field `go` of struct twin_ops, no function stored there found"},
       {}},
      // A function stored nowhere says nothing more.
      {"code_callers", R"({"name": "run"})", {"No callers found for 'run'"}, {"Also stored", "Calls through"}},
  };
  int id = 3;
  for (const Case& c : cases) {
    const std::string text = mcp_testing::call_text(child, id++, c.tool, c.arguments);
    mcp_testing::expect_in_order(text, c.expected, c.tool + " " + c.arguments);
    for (const std::string& part : c.absent)
      EXPECT_EQ(text.find(part), std::string::npos) << c.tool << " " << c.arguments << ": " << part << "\n" << text;
  }
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

}  // namespace
