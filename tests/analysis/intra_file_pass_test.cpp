// The per-file taint pass on real parses (entities and calls) with the
// def-use pairs each fixture's code has: sink nodes and TAINTS edges, their
// attribution, and the one step across a same-file call.
#include "analysis/taint/intra_file_pass.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/taint/taint_patterns.h"
#include "fixed_def_use.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"

namespace {

using taint::DefUseEdge;
using taint_testing::FixedDefUse;

// The same string goes to the parser and into the expected ids and rows, so these match only if
// the parsed file path comes back unchanged.
constexpr const char* kPath = "./svc/handlers.py";

std::string fn(std::string_view name) { return graph::node_id(kPath, parser::NodeKind::Function, name); }
std::string file_node() { return graph::node_id(kPath, parser::NodeKind::File, kPath); }

struct Case {
  const char* name;
  std::string source;
  std::vector<DefUseEdge> pairs;
  std::vector<std::string> nodes;  // "id name type path Lstart-end"
  std::vector<std::string> edges;  // "source -> target target_name Lline"
};

TEST(TaintIntraFile, NodesAndEdgesOfLeads) {
  const Case cases[] = {
      {"one node per kind, one edge per function carrying its first lead",
       "def a(request):\n"
       "    q = request.args[\"q\"]\n"
       "    cursor.execute(q)\n"
       "    cursor.execute(q + \"x\")\n"
       "\n"
       "def b(req):\n"
       "    cursor.execute(req)\n",
       {{"a", "request", 1, 2}, {"a", "q", 2, 3}, {"a", "q", 2, 4}, {"b", "req", 6, 7}},
       {fmt::format("sink:sql sql taint_sink {} L3-3", kPath)},
       {fn("a") + " -> sink:sql execute L3", fn("b") + " -> sink:sql execute L7"}},
      {"leads outside functions: file node above, the function just below or before",
       "run = lambda req: os.system(req)\n"
       "near = lambda req: cursor.execute(req)\n"
       "def f(x):\n"
       "    return x\n"
       "late = lambda req: eval(req)\n",
       {{"", "req", 1, 1}, {"", "req", 2, 2}, {"", "req", 5, 5}},
       {fmt::format("sink:command command taint_sink {} L1-1", kPath),
        fmt::format("sink:sql sql taint_sink {} L2-2", kPath), fmt::format("sink:eval eval taint_sink {} L5-5", kPath)},
       {file_node() + " -> sink:command system L1", fn("f") + " -> sink:sql execute L2",
        fn("f") + " -> sink:eval eval L5"}},
      {"an untrusted argument to a same-file function whose parameter reaches a sink",
       "def store(q):\n"
       "    cursor.execute(q)\n"
       "\n"
       "def view(request):\n"
       "    store(request)\n"
       "    obj.store(request)\n"
       "\n"
       "def local(data):\n"
       "    store(data)\n",
       {{"store", "q", 1, 2}, {"view", "request", 4, 5}, {"view", "request", 4, 6}, {"local", "data", 8, 9}},
       {fmt::format("sink:sql sql taint_sink {} L5-5", kPath)},
       {fn("view") + " -> sink:sql execute L5"}},
  };
  for (const Case& c : cases) {
    auto parsed = parser::parse_source_file(kPath, c.source);
    // This has to stop the test, since *parsed is dereferenced below; the cases after a failed one
    // do not run.
    ASSERT_TRUE(parsed.has_value()) << c.name;
    // A new object for each case, so that the count of 1 checked at the end covers this case
    // alone.
    FixedDefUse def_use;
    def_use.add(c.source, c.pairs);
    auto [nodes, edges] = taint::taint_intra_file(parsed->file_path, c.source, *parsed, def_use.analysis());
    std::vector<std::string> node_rows, edge_rows;
    for (const auto& n : nodes)
      node_rows.push_back(fmt::format("{} {} {} {} L{}-{}", n.id, n.name, n.node_type, n.file_path, n.start_line, n.end_line));
    for (const auto& e : edges) {
      EXPECT_EQ(e.relation, parser::EdgeRelation::Taints);
      // The target name is optional, and "-" makes a missing one show up as a mismatch.
      edge_rows.push_back(fmt::format("{} -> {} {} L{}", e.source, e.target, e.target_name.value_or("-"), e.call_line));
    }
    // Whole vectors are compared, so order counts: the second case expects command, sql, eval, in
    // the order of their lines.
    EXPECT_EQ(node_rows, c.nodes) << c.name;
    EXPECT_EQ(edge_rows, c.edges) << c.name;
    EXPECT_EQ(def_use.calls(), 1u) << c.name << ": one def-use extraction per file";
  }
}

TEST(TaintIntraFile, CalleesResolveByShortName) {
  struct Case {
    const char* callee;
    const char* short_name;
  } cases[] = {{"handle", "handle"}, {"obj.handle", "handle"}, {"mod::handle", "handle"}, {"a.b::c", "c"}, {"obj.", ""}};
  // The cut falls after the last "." or "::", so "a.b::c" gives "c" and "obj." gives an empty
  // name.
  for (const Case& c : cases) EXPECT_EQ(taint::callee_short_name(c.callee), c.short_name) << c.callee;
}

}  // namespace
