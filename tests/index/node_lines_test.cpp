// Every kind of node the graph builder and the per-file passes store is
// shown at its source line through graph::display_line, whichever line base
// the pass keeps.
#include <gtest/gtest.h>

#include <map>

#include "index/file_passes.h"
#include "parse/file_graph.h"
#include "parse/line_base.h"
#include "parse/parse_source_file.h"

namespace {

constexpr std::string_view kSource = R"(import os
from flask import request


def _noop(arg):
    value = os.environ.get("HOME")
    cur.execute("SELECT id FROM users")
    if arg:
        raise ValueError(value)
    q = request.args
    db.execute(q)
    return value


class Box:
    def open(self, lid):
        return lid
)";

// The one-based line of the first line of kSource holding `text`.
std::int64_t line_of(std::string_view text) {
  std::int64_t line = 1;
  std::size_t start = 0;
  while (start < kSource.size()) {
    std::size_t end = kSource.find('\n', start);
    if (end == std::string_view::npos) end = kSource.size();
    if (kSource.substr(start, end - start).find(text) != std::string_view::npos) return line;
    start = end + 1;
    ++line;
  }
  return 0;
}

TEST(NodeLines, EveryNodeKindIsShownAtItsSourceLine) {
  auto parsed = parser::parse_source_file("./m.py", kSource);
  ASSERT_TRUE(parsed);
  graph::FileGraph g = graph::build_file_graph(*parsed);
  indexing::append_file_passes("/nowhere/m.py", kSource, *parsed, g);

  struct Case {
    const char* node_type;
    const char* name;
    const char* text;  // what the shown line holds; "" for nodes without a line
  };
  const Case cases[] = {
      {"FUNCTION", "_noop", "def _noop(arg):"},
      {"CLASS", "Box", "class Box:"},
      {"METHOD", "open", "def open(self, lid):"},
      {"variable", "arg", "def _noop(arg):"},      // a parameter
      {"variable", "lid", "def open(self, lid):"},  // a method's parameter
      {"variable", "value", "value = os.environ"},
      {"table", "users", "SELECT id FROM users"},
      {"block", "raise_statement", "raise ValueError(value)"},
      {"block", "if", "if arg:"},
      {"block", "return", "return value"},
      {"taint_sink", "sql", "db.execute(q)"},
  };
  std::map<std::pair<std::string, std::string>, const parser::CodeNode*> nodes;
  for (const auto& n : g.nodes) nodes.try_emplace({n.node_type, n.name}, &n);
  std::string listing;
  for (const auto& n : g.nodes) listing += n.node_type + " " + n.name + " " + std::to_string(n.start_line) + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node_type) + " " + c.name);
    auto found = nodes.find({c.node_type, c.name});
    ASSERT_NE(found, nodes.end()) << listing;
    const parser::CodeNode& node = *found->second;
    EXPECT_EQ(graph::display_line(static_cast<std::int64_t>(node.start_line), node.node_type), line_of(c.text))
        << listing;
  }
  // Blocks and variables are stored as rows, as functions are: a reader
  // that adds one to any node of a file's own shows them at their line.
  for (const auto& n : g.nodes)
    if (n.node_type == "block" || n.node_type == "variable" || n.node_type == "FUNCTION")
      EXPECT_EQ(graph::display_line(static_cast<std::int64_t>(n.start_line), n.node_type),
                graph::display_line(static_cast<std::int64_t>(n.start_line)))
          << n.node_type << " " << n.name;
  // The scanning passes' project-wide nodes keep the line they read.
  EXPECT_EQ(graph::display_line(0, "FUNCTION"), 1);
  EXPECT_EQ(graph::display_line(7, "taint_sink"), 7);
}

}  // namespace
