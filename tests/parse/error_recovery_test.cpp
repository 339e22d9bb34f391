// The stretches of C the grammar lost, read again piece by piece, must
// come out the same whether the pieces start from the file's first tree or
// from nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parse/c_recovery.h"
#include "parse/grammars.h"
#include "parse/language.h"

namespace {

struct TreeDelete {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using Tree = std::unique_ptr<TSTree, TreeDelete>;

Tree parse(parser::Language language, std::string_view text) {
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> p(ts_parser_new(), ts_parser_delete);
  EXPECT_TRUE(ts_parser_set_language(p.get(), parser::grammar_for(language)));
  return Tree(ts_parser_parse_string(p.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
}

// Every node in order with what a walker reads of it: kind, field, bytes,
// rows and columns, and whether it is missing or holds an error.
std::string outline(const TSTree* tree) {
  std::string out;
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
  for (;;) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    const char* field = ts_tree_cursor_current_field_name(&cursor);
    out += std::string(ts_node_type(node)) + " " + (field ? field : "-") + " " +
           std::to_string(ts_node_start_byte(node)) + "-" + std::to_string(ts_node_end_byte(node)) + " " +
           std::to_string(ts_node_start_point(node).row) + ":" + std::to_string(ts_node_start_point(node).column) +
           "-" + std::to_string(ts_node_end_point(node).row) + ":" + std::to_string(ts_node_end_point(node).column) +
           (ts_node_is_missing(node) ? " missing" : "") + (ts_node_has_error(node) ? " error" : "") + "\n";
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    while (!ts_tree_cursor_goto_next_sibling(&cursor))
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        ts_tree_cursor_delete(&cursor);
        return out;
      }
  }
}

// Kernel-style C the grammar cannot read: definition macros at the top
// level, a declaration attribute, a macro loop, a directive inside a
// condition and a missing semicolon.
constexpr std::string_view kMacroC =
    "static SUNXI_CCU_GATE(bus_ce_clk, \"bus-ce\", \"ahb1\", 0x060, BIT(5), 0);\n"
    "static const char * const ahb2_parents[] = { \"ahb1\", \"pll-periph0\" };\n"
    "static SUNXI_CCU_MUX(ahb2_clk, \"ahb2\", ahb2_parents, 0x05c, 0, 1, 0)\n"
    "static struct ccu_common *sun8i_clks[] __initdata = {\n"
    "\t&bus_ce_clk.common,\n"
    "\tCLK_MUX(0, \"x\", parents, 0x10, 0, 2),\n"
    "};\n"
    "\n"
    "static int probe(struct platform_device *pdev)\n"
    "{\n"
    "\tlist_for_each_entry(pos, &head, list) {\n"
    "\t\tif (pos->x\n"
    "#ifdef CONFIG_Y\n"
    "\t\t    && pos->y\n"
    "#endif\n"
    "\t\t   )\n"
    "\t\t\treturn 1;\n"
    "\t}\n"
    "\treturn 0\n"
    "}\n"
    "\n"
    "int after(void) { return 2; }\n";

TEST(CRecovery, PiecesTakenFromTheFirstTreeEqualPiecesParsedFromNothing) {
  const std::string source = std::string(kMacroC) + std::string(kMacroC);
  Tree first = parse(parser::Language::C, source);
  ASSERT_TRUE(first);
  const auto to = static_cast<uint32_t>(source.size());
  auto outlines = [&](const TSTree* old_tree) {
    std::vector<TSTree*> pieces = parser::reparse_margin_pieces(source, 0, TSPoint{0, 0}, to, 0, true, old_tree);
    std::vector<std::string> out;
    for (TSTree* piece : pieces) {
      out.push_back(outline(piece));
      ts_tree_delete(piece);
    }
    return out;
  };
  const std::vector<std::string> afresh = outlines(nullptr);
  ASSERT_GE(afresh.size(), 4u);  // split after each `}` at the margin
  EXPECT_EQ(outlines(first.get()), afresh);
  // The first tree is only read: it comes out as it went in.
  EXPECT_EQ(outline(first.get()), outline(parse(parser::Language::C, source).get()));
}

// The point of each byte of `text`, for the ranges a piece is parsed in.
TSPoint point_at(std::string_view text, uint32_t byte) {
  TSPoint point{0, 0};
  for (uint32_t i = 0; i < byte; ++i) {
    if (text[i] == '\n') {
      ++point.row;
      point.column = 0;
    } else {
      ++point.column;
    }
  }
  return point;
}

// A stretch long enough to be read by several threads: its pieces come
// back in the file's order, each the tree of that piece parsed alone.
TEST(CRecovery, PiecesOfALongStretchComeInOrderEachAsParsedAlone) {
  std::string source;
  while (source.size() < 64 * 1024) source += kMacroC;
  Tree first = parse(parser::Language::C, source);
  ASSERT_TRUE(first);
  const auto to = static_cast<uint32_t>(source.size());
  const auto ranges = parser::margin_brace_pieces(source, 0, to);
  ASSERT_GE(ranges.size(), 100u);
  std::vector<std::string> alone;
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> p(ts_parser_new(), ts_parser_delete);
  ASSERT_TRUE(ts_parser_set_language(p.get(), parser::grammar_for(parser::Language::C)));
  for (auto [start, end] : ranges) {
    const TSRange range{point_at(source, start), point_at(source, end), start, end};
    ASSERT_TRUE(ts_parser_set_included_ranges(p.get(), &range, 1));
    Tree piece(ts_parser_parse_string(p.get(), nullptr, source.data(), to));
    ASSERT_TRUE(piece);
    alone.push_back(outline(piece.get()));
  }
  std::vector<TSTree*> pieces = parser::reparse_margin_pieces(source, 0, TSPoint{0, 0}, to, 0, true, first.get());
  std::vector<std::string> read;
  for (TSTree* piece : pieces) {
    read.push_back(outline(piece));
    ts_tree_delete(piece);
  }
  EXPECT_EQ(read, alone);
}

}  // namespace
