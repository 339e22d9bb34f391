// Both flow passes in one walk give what the two passes give one after the
// other, on the tree the parse hands back, in every language either serves;
// the choice switches each off; def-use pairs handed in give the same.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "parse/cfg/cfg_pass.h"
#include "parse/dataflow/dfg_pass.h"
#include "parse/dataflow/flow_passes.h"
#include "parse/parse_source_file.h"

namespace {

// Turns nodes first, then edges, into strings in the order the pass gave them, so one EXPECT_EQ
// compares two outputs and a change of order counts as a difference. Only the fields printed here
// take part: a node's end line or signature could differ unnoticed. An edge without a target name
// prints "-".
std::vector<std::string> rows(const cfg::PassOutput& out) {
  std::vector<std::string> rows;
  for (const auto& n : out.first) rows.push_back(n.id + " " + n.name + "@" + std::to_string(n.start_line));
  for (const auto& e : out.second)
    rows.push_back(e.source + " " + std::string(parser::edge_relation_name(e.relation)) + " " + e.target + " " +
                   e.target_name.value_or("-") + "@" + std::to_string(e.call_line));
  return rows;
}

struct Fixture {
  const char* path;
  const char* source;
};

TEST(FlowPasses, OneWalkGivesWhatBothPassesGive) {
  // The path carries the language, which is passed nowhere else.
  const Fixture fixtures[] = {
      {"./a.py",
       "class A:\n    def run(self, xs):\n        total = 0\n        for x in xs:\n            if x:\n"
       "                total += x\n        key = lambda v: v + total\n        return key\n"},
      {"./a.js", "function f(a) {\n  let b = a;\n  items.map((x) => { if (x) { g(b); } });\n  return b;\n}\n"},
      {"./a.go", "package m\nfunc f(n int) int {\n\tx := n\n\tfor x > 0 {\n\t\tx--\n\t}\n\treturn x\n}\n"},
      {"./a.rs", "fn f(a: i32) -> i32 {\n    let b = a;\n    let c = |y: i32| y + b;\n    loop { break; }\n    c(b)\n}\n"},
      {"./A.java", "class A {\n  int f(int a) {\n    int b = a;\n    try { g(b); } catch (Exception e) { h(); }\n    return b;\n  }\n}\n"},
      {"./a.c", "int f(int a) {\n  int b = a;\n  while (b) { b = b - 1; }\n  return b;\n}\n"},
      {"./a.rb", "def f(a)\n  b = a\n  if b\n    g(b)\n  end\nend\n"},
      {"./a.sh", "f() {\n  x=1\n  echo $x\n}\n"},
      {"./a.swift", "func f(a: Int) -> Int {\n  let b = a\n  return b\n}\n"},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.path);
    // Cache and tree are new for each fixture. The parse fills the tree, and the passes below
    // borrow it through get(), so it has to live to the end of the loop body.
    parser::ParserCache cache;
    parser::SyntaxTree tree;
    auto parsed = parser::parse_source_file(cache, f.path, f.source, tree);
    // Ends the whole test, not just this fixture, because parsed is dereferenced below.
    ASSERT_TRUE(parsed.has_value());
    auto both = dataflow::flow_passes(parsed->file_path, f.source, *parsed, tree.get());
    // The reference passes get no tree, so equality also shows that the tree handed back by the
    // parse serves as well as the one they use by themselves.
    EXPECT_EQ(rows(both.def_use), rows(dataflow::dfg_pass(parsed->file_path, f.source, *parsed)));
    EXPECT_EQ(rows(both.control_flow), rows(cfg::cfg_pass(parsed->file_path, f.source, *parsed)));
    // Two empty lists would compare equal above, so this makes sure that there was something to
    // compare. Control flow has no such check: it may be empty wherever cfg_pass is empty too.
    EXPECT_FALSE(both.def_use.first.empty());
    // Pairs worked out beforehand (as the indexer shares them with the
    // taint passes) give the same records.
    const auto pairs = dataflow::def_use_edges(ts_tree_root_node(tree.get()), f.source, parsed->language);
    ASSERT_TRUE(both.def_use_pairs.has_value());
    EXPECT_EQ(*both.def_use_pairs, pairs);
    // The empty braces keep the default choice of passes and are there only to reach the last
    // parameter.
    auto from_pairs = dataflow::flow_passes(parsed->file_path, f.source, *parsed, tree.get(), {}, &pairs);
    EXPECT_EQ(rows(from_pairs.def_use), rows(both.def_use));
    EXPECT_EQ(rows(from_pairs.control_flow), rows(both.control_flow));
    // Pairs are returned only when the walk worked them out itself; a caller that hands them in
    // already holds them.
    EXPECT_FALSE(from_pairs.def_use_pairs.has_value());
  }
}

TEST(FlowPasses, EachPassCanBeSwitchedOff) {
  // The parameter gives the def-use pass a variable and the if gives control flow a branch, so an
  // empty result below comes from the switch and not from the source.
  const std::string source = "def f(a):\n    if a:\n        g(a)\n";
  parser::ParserCache cache;
  parser::SyntaxTree tree;
  auto parsed = parser::parse_source_file(cache, "./m.py", source, tree);
  ASSERT_TRUE(parsed.has_value());
  // The choice lists def-use first and control flow second.
  auto def_use_only = dataflow::flow_passes(parsed->file_path, source, *parsed, tree.get(), {true, false});
  EXPECT_FALSE(def_use_only.def_use.first.empty());
  EXPECT_TRUE(def_use_only.control_flow.first.empty());
  // Without a tree, control flow must still match cfg_pass.
  auto control_flow_only = dataflow::flow_passes(parsed->file_path, source, *parsed, nullptr, {false, true});
  EXPECT_TRUE(control_flow_only.def_use.first.empty());
  EXPECT_EQ(rows(control_flow_only.control_flow), rows(cfg::cfg_pass(parsed->file_path, source, *parsed)));
  auto none = dataflow::flow_passes(parsed->file_path, source, *parsed, tree.get(), {false, false});
  EXPECT_TRUE(none.def_use.first.empty() && none.control_flow.first.empty());
}

}  // namespace
