// The cross-file taint pass over a small project on disk and an in-memory
// stored graph: propagation over calls to a fixed point, what gets an edge
// and what does not, removal of the previous run's edges, write failures.
#include "analysis/taint/interproc_pass.h"

#include <set>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include <fmt/format.h>

#include "analysis/taint/function_summary.h"
#include "fixed_def_use.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "support/temp_dir.h"

namespace {

using taint::DefUseEdge;
using taint_testing::FixedDefUse;

// The stored graph as the pass sees it, kept in memory.
class MemoryStore : public taint::InterprocStore {
 public:
  std::vector<std::string> files;
  bool listing_fails = false;
  bool node_writes_fail = false;
  bool edge_writes_fail = false;
  std::map<std::string, parser::CodeNode> nodes;
  std::map<std::tuple<std::string, std::string, parser::EdgeRelation>, parser::CodeEdge> edges;

  base::Result<std::vector<std::string>> stored_file_paths() override {
    if (listing_fails) return base::fail("store is closed");
    return files;
  }
  std::size_t delete_pass_edges(std::string_view target_name) override {
    return std::erase_if(edges, [&](const auto& entry) {
      const parser::CodeEdge& e = entry.second;
      return e.relation == parser::EdgeRelation::Taints && e.target.starts_with("sink:") && e.target_name == target_name;
    });
  }
  base::Status put_nodes(const std::vector<parser::CodeNode>& written) override {
    if (node_writes_fail) return base::fail("disk full");
    for (const auto& n : written) nodes[n.id] = n;
    return {};
  }
  base::Status put_edges(const std::vector<parser::CodeEdge>& written) override {
    if (edge_writes_fail) return base::fail("disk full");
    for (const auto& e : written) edges[{e.source, e.target, e.relation}] = e;
    return {};
  }

  std::vector<std::string> edge_rows() const {
    std::vector<std::string> rows;
    for (const auto& [key, e] : edges)
      rows.push_back(fmt::format("{} -> {} {} {} L{}", e.source, e.target, parser::edge_relation_name(e.relation),
                                 e.target_name.value_or("-"), e.call_line));
    return rows;
  }
};

struct SourceFile {
  const char* path;
  const char* source;
  std::vector<DefUseEdge> pairs;
};

// h calls save in two other files; a calls b calls c across three files;
// d holds an untainted local argument, a tainted one and a kind already
// reached locally.
const SourceFile kProject[] = {
    {"a.py", "def h(request):\n    save(request)\n", {{"h", "request", 1, 2}}},
    {"b.py", "def save(q):\n    cursor.execute(q)\n", {{"save", "q", 1, 2}}},
    {"e.py", "def save(cmd):\n    os.system(cmd)\n", {{"save", "cmd", 1, 2}}},
    {"chain_a.py", "def a(req):\n    b(req)\n", {{"a", "req", 1, 2}}},
    {"chain_b.py", "def b(x):\n    c(x)\n", {{"b", "x", 1, 2}}},
    {"chain_c.py", "def c(y):\n    eval(y)\n", {{"c", "y", 1, 2}}},
    {"d.py",
     "def g(req):\n"
     "    limit = 10\n"
     "    save(limit)\n"
     "def k(request):\n"
     "    data = request.json\n"
     "    save(data)\n"
     "def m(request):\n"
     "    cursor.execute(request)\n"
     "    save(request)\n",
     {{"g", "limit", 2, 3}, {"k", "request", 4, 5}, {"k", "data", 5, 6}, {"m", "request", 7, 8}, {"m", "request", 7, 9}}},
};

class InterprocPass : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const SourceFile& file : kProject) {
      dir.write(file.path, file.source);
      def_use.add(file.source, file.pairs);
      store.files.push_back(std::string("./") + file.path);
    }
    // A duplicate, an empty path and a file that is gone are passed over.
    store.files.push_back("./a.py");
    store.files.push_back("");
    store.files.push_back("./gone.py");
  }

  static std::string edge(std::string_view file, std::string_view function, std::string_view kind) {
    return fmt::format("{} -> sink:{} TAINTS interproc L0",
                       graph::node_id(fmt::format("./{}", file), parser::NodeKind::Function, function), kind);
  }

  testing_support::TempDir dir;
  FixedDefUse def_use;
  MemoryStore store;
};

TEST_F(InterprocPass, PropagatesOverCallsAcrossFilesToAFixedPoint) {
  store.edges[{"old", "sink:sql", parser::EdgeRelation::Taints}] = {"old", "sink:sql", "interproc", 0,
                                                                    parser::EdgeRelation::Taints};
  store.edges[{"x", "y", parser::EdgeRelation::Calls}] = {"x", "y", "save", 3, parser::EdgeRelation::Calls};

  ASSERT_TRUE(taint::taint_interproc(store, dir.path(), def_use.analysis()));

  std::vector<std::string> expected = {
      edge("a.py", "h", "command"),     // save(request) reaches both functions named save
      edge("a.py", "h", "sql"),
      edge("chain_a.py", "a", "eval"),  // a -> b -> c; b and c pass on parameters only
      edge("d.py", "k", "command"),     // data is in k's tainted set; g's limit is not
      edge("d.py", "k", "sql"),
      edge("d.py", "m", "command"),     // m reaches sql by itself: no cross-file edge for it
      "x -> y CALLS save L3",           // the previous run's edge is gone, others stay
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(store.edge_rows(), expected);

  ASSERT_EQ(store.nodes.size(), 3u);
  for (const char* kind : {"command", "eval", "sql"}) {
    const parser::CodeNode& node = store.nodes.at(fmt::format("sink:{}", kind));
    EXPECT_EQ(node.name, kind);
    EXPECT_EQ(node.node_type, "taint_sink");
    EXPECT_EQ(node.file_path, "");
    EXPECT_EQ(node.start_line, 0u);
  }
}

TEST_F(InterprocPass, RerunReplacesTheSameEdges) {
  ASSERT_TRUE(taint::taint_interproc(store, dir.path(), def_use.analysis()));
  const std::vector<std::string> first = store.edge_rows();
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(store.delete_pass_edges("interproc"), 6u);
  ASSERT_TRUE(taint::taint_interproc(store, dir.path(), def_use.analysis()));
  EXPECT_EQ(store.edge_rows(), first);
}

// Summaries handed over by the index run stand in for reading and parsing
// those files: with every file gone from disk but its summaries given, the
// edges are those of a run over the files themselves.
TEST_F(InterprocPass, HandedOverSummariesStandInForTheFiles) {
  ASSERT_TRUE(taint::taint_interproc(store, dir.path(), def_use.analysis()));
  const std::vector<std::string> from_files = store.edge_rows();
  ASSERT_EQ(from_files.size(), 6u);
  store.delete_pass_edges("interproc");

  taint::KnownSummaries known;
  for (const SourceFile& file : kProject) {
    const std::string path = std::string("./") + file.path;
    auto parsed = parser::parse_source_file(path, file.source);
    ASSERT_TRUE(parsed);
    known[path] = taint::summarize_file(*parsed, file.source, def_use.analysis());
    // The index run hands them over compacted.
    for (taint::FunctionSummary& summary : known[path]) taint::compact_for_propagation(summary);
    std::filesystem::remove(dir.path() / file.path);
  }
  ASSERT_TRUE(taint::taint_interproc(store, dir.path(), def_use.analysis(), std::move(known)));
  EXPECT_EQ(store.edge_rows(), from_files);
}

TEST_F(InterprocPass, WriteFailuresAreReturnedAndEdgesFollowNodes) {
  store.node_writes_fail = true;
  auto status = taint::taint_interproc(store, dir.path(), def_use.analysis());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "disk full");
  EXPECT_TRUE(store.edges.empty());

  store.node_writes_fail = false;
  store.edge_writes_fail = true;
  EXPECT_FALSE(taint::taint_interproc(store, dir.path(), def_use.analysis()));
}

TEST_F(InterprocPass, AFailedListingIsReportedAndKeepsThePreviousEdges) {
  store.edges[{"old", "sink:sql", parser::EdgeRelation::Taints}] = {"old", "sink:sql", "interproc", 0,
                                                                    parser::EdgeRelation::Taints};
  store.listing_fails = true;
  auto status = taint::taint_interproc(store, dir.path(), def_use.analysis());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().one_line(), "listing the stored files: store is closed");
  EXPECT_EQ(store.edge_rows(), std::vector<std::string>{"old -> sink:sql TAINTS interproc L0"});
  EXPECT_TRUE(store.nodes.empty());
}

TEST_F(InterprocPass, NoPathLeftRemovesTheOldEdgesAndWritesNothing) {
  store.edges[{"old", "sink:sql", parser::EdgeRelation::Taints}] = {"old", "sink:sql", "interproc", 0,
                                                                    parser::EdgeRelation::Taints};
  store.files = {"./b.py"};
  EXPECT_TRUE(taint::taint_interproc(store, dir.path(), def_use.analysis()));
  EXPECT_TRUE(store.edges.empty());
  EXPECT_TRUE(store.nodes.empty());
}

// Argument texts as the summaries hold them: only an untrusted name or a
// name of the caller's tainted set counts, and an argument that names a
// parameter of the caller passes the callee's reach on to that parameter.
TEST(InterprocPropagation, ArgumentTextsDecideWhatCounts) {
  auto summary = [](std::string name, std::vector<std::string> params, std::set<std::string> tainted,
                    std::vector<taint::SummaryCall> calls) {
    taint::FunctionSummary s;
    s.id = name + "_id";
    s.name = std::move(name);
    s.params = std::move(params);
    s.tainted = std::move(tainted);
    s.calls = std::move(calls);
    return s;
  };
  taint::FunctionSummary sink = summary("run", {"x"}, {}, {});
  sink.param_sinks = {{0, "eval"}};
  // Compacted summaries must reach exactly what the whole ones reach.
  auto reached = [&](std::vector<taint::FunctionSummary> callers) {
    callers.push_back(sink);
    auto rows_of = [](const std::vector<taint::FunctionSummary>& summaries) {
      std::vector<std::string> rows;
      for (const auto& [id, kind] : taint::reached_through_calls(summaries))
        rows.push_back(id + " " + std::string(kind));
      return rows;
    };
    std::vector<std::string> rows = rows_of(callers);
    for (taint::FunctionSummary& summary : callers) taint::compact_for_propagation(summary);
    EXPECT_EQ(rows_of(callers), rows) << "after compaction";
    return rows;
  };
  using Rows = std::vector<std::string>;
  EXPECT_EQ(reached({summary("f", {}, {"req"}, {{"run", {"req.body"}}})}), Rows{});
  EXPECT_EQ(reached({summary("f", {}, {"req.body"}, {{"run", {"req.body"}}})}), Rows{"f_id eval"});
  EXPECT_EQ(reached({summary("f", {}, {}, {{"run", {"$payload"}}})}), Rows{"f_id eval"});
  EXPECT_EQ(reached({summary("f", {}, {}, {{"run", {}}})}), Rows{});  // no argument at the sink's index
  // Only the second argument counts: the first goes empty, the position stays.
  taint::FunctionSummary second = summary("run2", {"a", "b"}, {}, {});
  second.param_sinks = {{1, "sql"}};
  EXPECT_EQ(reached({second, summary("f", {"p"}, {"t", "unused"}, {{"run2", {"other", "t", "more"}}, {"run2", {"x"}}})}),
            Rows{"f_id sql"});
  EXPECT_EQ(reached({second, summary("f", {"p"}, {}, {{"run2", {"q", "p"}}}), summary("top", {}, {}, {{"f", {"$input"}}})}),
            Rows{"top_id sql"});  // through f's parameter p
  // A parameter with an empty name leaves the summary whole.
  EXPECT_EQ(reached({second, summary("f", {""}, {"t"}, {{"run2", {"", "t"}}})}), Rows{"f_id sql"});
  // The caller listed before its callee still learns of it on a later walk.
  EXPECT_EQ(reached({summary("top", {}, {}, {{"mid", {"input"}}}), summary("mid", {"v"}, {}, {{"run", {"v"}}})}),
            Rows{"top_id eval"});
}

}  // namespace
