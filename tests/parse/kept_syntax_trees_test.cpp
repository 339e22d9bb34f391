// Kept syntax trees: the edit worked out between two texts, the test of a
// tree read from an old one against the old tree's errors, the bounds on
// what is kept, and a parse from a kept tree giving what a parse of the
// text alone gives, edit after edit of a C file with and without errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/grammars.h"
#include "parse/kept_syntax_trees.h"
#include "parse/parse_source_file.h"
#include "parse_test_support.h"

namespace {

using parser::KeptSyntaxTrees;
using parser::Language;
using parser::SyntaxErrorSpan;

TEST(EditBetween, CoversTheStretchBetweenTheCommonStartAndEnd) {
  struct Case {
    const char* before;
    const char* after;
    std::uint32_t start, old_end, new_end;
    TSPoint start_point, old_end_point, new_end_point;
  };
  const Case cases[] = {
      {"a;\n", "b();\na;\n", 0, 0, 5, {0, 0}, {0, 0}, {1, 0}},                    // put on top
      {"a\nb\nc\n", "a\nb\nX\nc\n", 4, 4, 6, {2, 0}, {2, 0}, {3, 0}},              // a line put in
      {"a\nbb\nc\n", "a\nc\n", 2, 5, 2, {1, 0}, {2, 0}, {1, 0}},                    // a line taken out
      {"f(x1);", "f(x22);", 3, 4, 5, {0, 3}, {0, 4}, {0, 5}},                       // replaced
      {"same\n", "same\n", 5, 5, 5, {1, 0}, {1, 0}, {1, 0}},                        // unchanged
      {"aa", "aaa", 2, 2, 3, {0, 2}, {0, 2}, {0, 3}},                               // grew by a repeat
      {"", "x\n", 0, 0, 2, {0, 0}, {0, 0}, {1, 0}},                                 // from nothing
  };
  for (const Case& c : cases) {
    const TSInputEdit edit = parser::edit_between(c.before, c.after);
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    EXPECT_EQ(edit.start_byte, c.start);
    EXPECT_EQ(edit.old_end_byte, c.old_end);
    EXPECT_EQ(edit.new_end_byte, c.new_end);
    EXPECT_EQ(edit.start_point.row, c.start_point.row);
    EXPECT_EQ(edit.start_point.column, c.start_point.column);
    EXPECT_EQ(edit.old_end_point.row, c.old_end_point.row);
    EXPECT_EQ(edit.old_end_point.column, c.old_end_point.column);
    EXPECT_EQ(edit.new_end_point.row, c.new_end_point.row);
    EXPECT_EQ(edit.new_end_point.column, c.new_end_point.column);
  }
}

TEST(SameErrorsAfterEdit, TakesOnlyTheOldErrorsMovedByTheEditAndNoneBesideIt) {
  // The edit: bytes 100..110 became 100..130 (20 bytes put in).
  TSInputEdit edit{};
  edit.start_byte = 100;
  edit.old_end_byte = 110;
  edit.new_end_byte = 130;
  using Spans = std::vector<SyntaxErrorSpan>;
  struct Case {
    const char* what;
    Spans before, after;
    bool same;
  };
  const Case cases[] = {
      {"no errors", {}, {}, true},
      {"one before, one after, moved", {{10, 20}, {200, 210, true}}, {{10, 20}, {220, 230, true}}, true},
      {"one after, not moved", {{200, 210}}, {{200, 210}}, false},
      {"an error came", {}, {{120, 125}}, false},
      {"an error went", {{10, 20}}, {}, false},
      {"an old error in the stretch", {{105, 108}}, {{105, 108}}, false},
      {"an old error touching it", {{90, 100}}, {{90, 100}}, false},
      {"missing became error", {{10, 20, true}}, {{10, 20, false}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(parser::same_errors_after_edit(c.before, c.after, edit), c.same) << c.what;
}

KeptSyntaxTrees::Tree tree_of(std::string_view text) {
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, parser::grammar_for(Language::C));
  TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
  ts_parser_delete(parser);
  return KeptSyntaxTrees::Tree(tree);
}

TEST(KeptSyntaxTrees, KeepsTheLatestWithinTheirBoundsAndHandsEachOverOnce) {
  KeptSyntaxTrees kept(/*most_files=*/2, /*most_bytes=*/20);
  kept.keep("./a.c", Language::C, "int a;", tree_of("int a;"));
  kept.keep("./b.c", Language::C, "int b;", tree_of("int b;"));
  kept.keep("./c.c", Language::C, "int c;", tree_of("int c;"));  // a.c goes: two files at most
  EXPECT_EQ(kept.size(), 2u);
  // (Its tree waits to be freed until the caller lets go of it, or the next keep.)
  EXPECT_EQ(kept.set_aside(), 1u);
  kept.let_go_of_set_aside();
  EXPECT_EQ(kept.set_aside(), 0u);
  EXPECT_FALSE(kept.take("./a.c", Language::C));
  EXPECT_FALSE(kept.take("./b.c", Language::Cpp));  // another grammar's tree is no use
  auto b = kept.take("./b.c", Language::C);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->text, "int b;");
  EXPECT_FALSE(kept.take("./b.c", Language::C));  // handed over
  kept.keep("./c.c", Language::C, "int c2;", tree_of("int c2;"));  // the path's newer tree replaces its older
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.set_aside(), 1u);
  EXPECT_EQ(kept.take("./c.c", Language::C)->text, "int c2;");
  kept.keep("./d.c", Language::C, std::string(21, ' '), tree_of(std::string(21, ' ')));  // over the bytes alone
  EXPECT_EQ(kept.size(), 0u);
  EXPECT_EQ(kept.set_aside(), 0u);  // c.c's older tree was freed by this keep
  kept.keep("./e.c", Language::C, std::string(12, ' '), tree_of(std::string(12, ' ')));
  kept.keep("./f.c", Language::C, std::string(12, ' '), tree_of(std::string(12, ' ')));  // 24 bytes: e.c goes
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept.take("./f.c", Language::C));
}

// Every node of the tree: its type, its bytes, its field, missing or not.
void add_shape(TSNode node, const char* field, std::string& out) {
  out += std::string(ts_node_type(node)) + (field ? std::string(":") + field : "") + "[" +
         std::to_string(ts_node_start_byte(node)) + "," + std::to_string(ts_node_end_byte(node)) + "]" +
         (ts_node_is_missing(node) ? "!" : "") + "(";
  for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i)
    add_shape(ts_node_child(node, i), ts_node_field_name_for_child(node, i), out);
  out += ")";
}
std::string shape(const parser::SyntaxTree& tree) {
  std::string out;
  add_shape(ts_tree_root_node(tree.get()), nullptr, out);
  return out;
}

TEST(KeptSyntaxTrees, AParseFromTheKeptTreeGivesWhatAParseOfTheTextAloneGives) {
  const std::string base =
      "#include <linux/kernel.h>\n"
      "struct dev { int id; struct dev *next; };\n"
      "static int count(struct dev *d)\n{\n\tint n = 0;\n"
      "\tfor (; d; d = d->next)\n\t\tn++;\n\treturn n;\n}\n"
      "DEFINE_SPINLOCK(lock) = { 1 2 };\n"  // an error the grammar recovers from
      "int first(struct dev *d)\n{\n\treturn d ? d->id : count(d);\n}\n";
  const std::size_t body = base.find("\tint n = 0;");
  const std::vector<std::string> texts = {
      base,
      "int cvn_probe_1(void) { return 1; }\n" + base,  // the watch bench's edit
      "int cvn_probe_2(void) { return 2; }\n" + base,
      base.substr(0, body) + "\tint extra = count(d);\n" + base.substr(body),
      base.substr(0, body) + "}\n" + base.substr(body),  // a brace put in: new errors
      base,
      base + "static int last(void) { return first(0); }\n",
      base.substr(0, base.find("DEFINE_SPINLOCK")) + base.substr(base.find("int first")),  // the error goes
      "",
      base,
  };
  parser::ParserCache keeping;
  keeping.keep_trees(4, 1 << 20);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    parser::SyntaxTree from_kept, alone;
    auto parsed = parser::parse_source_file(keeping, "./drivers/dev.c", text, from_kept);
    parser::ParserCache fresh;
    auto expected = parser::parse_source_file(fresh, "./drivers/dev.c", text, alone);
    ASSERT_TRUE(parsed && expected);
    EXPECT_EQ(shape(from_kept), shape(alone));
    EXPECT_EQ(parse_testing::entity_rows(*parsed), parse_testing::entity_rows(*expected));
    EXPECT_EQ(parse_testing::call_rows(*parsed), parse_testing::call_rows(*expected));
    EXPECT_EQ(keeping.kept_trees()->size(), 1u);
  }
  // Other languages' trees are not kept, nor is anything without the ask.
  parser::SyntaxTree tree;
  ASSERT_TRUE(parser::parse_source_file(keeping, "./tool.py", "def f():\n    return 1\n", tree));
  EXPECT_EQ(keeping.kept_trees()->size(), 1u);
  parser::ParserCache plain;
  ASSERT_TRUE(parser::parse_source_file(plain, "./drivers/dev.c", base, tree));
  EXPECT_EQ(plain.kept_trees(), nullptr);
}

}  // namespace
