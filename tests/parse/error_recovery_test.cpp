// The stretches of C the grammar lost, read again piece by piece, must
// come out the same whether the pieces start from the file's first tree or
// from nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parse/c_pieces_ahead.h"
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

// A clock driver's tables: a definition macro a line, which the grammar
// cannot read, between arrays closed at the margin.
std::string tabled_text(std::size_t blocks) {
  std::string text = "#include \"ccu_gate.h\"\n";
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::string n = std::to_string(i);
    text += "static SUNXI_CCU_GATE(bus_" + n + "_clk, \"bus-" + n + "\", \"ahb1\", 0x060, BIT(5), 0);\n";
    text += "static struct ccu_common *clks_" + n + "[] = {\n\t&bus_" + n + "_clk.common,\n};\n";
  }
  return text + "int after(void) { return 2; }\n";
}

TEST(CRecovery, OnlyTextsOfMacroTablesAreReadAhead) {
  const std::string indented = [] {
    std::string text = tabled_text(200);
    constexpr std::string_view kLine = "\nstatic SUNXI";
    for (std::size_t at = text.find(kLine); at != std::string::npos; at = text.find(kLine, at + 2))
      text.insert(at + 1, "\t");
    return text;
  }();
  std::string lower = tabled_text(200);
  for (std::size_t at = lower.find("SUNXI_CCU_GATE"); at != std::string::npos; at = lower.find("SUNXI_CCU_GATE", at))
    lower.replace(at, 14, "sunxi_ccu_gate");
  std::string attributes;
  for (int i = 0; i < 400; ++i)
    attributes += "static DEVICE_ATTR(temp" + std::to_string(i) + "_input, 0444, show_temp, NULL);\n";
  std::string few = tabled_text(15);
  while (few.size() < 20 * 1024) few += "/* padding */\n";
  const struct {
    const char* what;
    std::string text;
    bool tabled;
  } cases[] = {
      {"a long table of definition macros", tabled_text(200), true},
      {"the same table, too short to share", tabled_text(30).substr(0, 8 * 1024), false},
      {"fifteen macro lines in a long text", few, false},
      {"calls of lower-case names", lower, false},
      {"macros of names and numbers, which the grammar reads", attributes, false},
      {"macro lines that do not begin at the margin", indented, false},
  };
  for (const auto& c : cases) EXPECT_EQ(parser::PiecesReadAhead::looks_tabled(c.text), c.tabled) << c.what;
}

// A stretch read again while its pieces were read ahead: the same trees as
// read without, its inner pieces taken from those read ahead, and its
// first one (which starts where the first tree's stretch starts, not at a
// margin) parsed by the walk.
TEST(CRecovery, PiecesReadAheadAreThoseTheStretchReadsAgain) {
  const std::string source = tabled_text(300);
  ASSERT_TRUE(parser::PiecesReadAhead::looks_tabled(source));
  Tree first = parse(parser::Language::C, source);
  ASSERT_TRUE(first);
  const auto from = static_cast<uint32_t>(source.find("static SUNXI_CCU_GATE(bus_1_"));
  const auto to = static_cast<uint32_t>(source.size());
  const auto ranges = parser::margin_brace_pieces(source, from, to);
  ASSERT_GE(ranges.size(), 100u);
  const TSNode at_from = ts_node_descendant_for_byte_range(ts_tree_root_node(first.get()), from, from);
  const TSPoint from_point = ts_node_start_point(at_from);
  auto outlines = [&] {
    std::vector<std::string> out;
    for (TSTree* piece : parser::reparse_margin_pieces(source, from, from_point, to, 0, true, first.get())) {
      out.push_back(outline(piece));
      ts_tree_delete(piece);
    }
    return out;
  };
  const std::vector<std::string> without = outlines();
  parser::PiecesReadAhead ahead(source);
  {
    parser::PiecesReadAhead::Scope taking(&ahead);
    EXPECT_EQ(outlines(), without);
  }
  EXPECT_EQ(ahead.take(source, ranges[1].first, ranges[1].second), nullptr);  // taken by the stretch
  // What no stretch took is still there: the file's own first piece.
  const auto head = parser::margin_brace_pieces(source, 0, to).front();
  Tree untaken(ahead.take(source, head.first, head.second));
  EXPECT_TRUE(untaken);
  // Another text with the same bytes takes nothing.
  const std::string copy = source;
  EXPECT_EQ(ahead.take(copy, ranges[2].first, ranges[2].second), nullptr);
}

}  // namespace
