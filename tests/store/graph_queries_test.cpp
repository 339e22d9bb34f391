// The code graph read queries over one small two-file graph, each family
// checked against its table of expected rows.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "graph_fixture.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

// A class name with a quote and a backslash, to prove the quoting.
const std::string odd_type = "Conf\"ig\\";

// All tests of this fixture share one store, filled once before the first of them, so they may
// only read it. A test that needs other rows or deletes some opens a store of its own, as
// FileImports and DeleteEdgesByTargetName do.
class GraphQueries : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto opened = DatalogStore::open_in_memory();
    ASSERT_TRUE(opened);
    // Held by pointer because a static member must exist before there is an opened store to move
    // into it.
    store = new DatalogStore(std::move(*opened));
    auto helper = node("f_helper", "helper", "FUNCTION", "./app.py", 7, 9);
    helper.signature = "def helper()";
    auto user = node("g_user", "use", "METHOD", "./lib.py", 3, 4);
    user.start_col = 4;
    user.end_col = 10;
    // Two functions in different files are both named helper, so lookups by name must deal with
    // more than one node. The CLASS node carries the quoted name, and x_n1 shares its name with
    // the memory note added below.
    ASSERT_TRUE(store->put_nodes({
        node("f_file", "app.py", "FILE", "./app.py"), node("f_main", "main", "FUNCTION", "./app.py", 0, 5), helper,
        node("l_file", "lib.py", "FILE", "./lib.py"), node("g_helper", "helper", "FUNCTION", "./lib.py", 0, 2), user,
        node("t_type", odd_type, "CLASS", "./lib.py", 10, 20), node("imp1", "React", "IMPORT", "./app.py"),
        node("imp2", "react-dom", "IMPORT", "./app.py"), node("imp3", "os", "IMPORT", "./lib.py"),
        node("x_n1", "n1", "FUNCTION", "./lib.py", 30, 31),
    }));
    // main calls both helpers, one in its own file and one in the other. The class is reached once
    // by USES_TYPE and once by REFERENCES, which the type queries must tell apart.
    ASSERT_TRUE(store->put_edges({
        edge("f_main", "f_helper", EdgeRelation::Calls, 2), edge("f_main", "g_helper", EdgeRelation::Calls, 3),
        edge("g_user", "f_helper", EdgeRelation::Calls, 4), edge("g_user", "t_type", EdgeRelation::UsesType),
        edge("f_main", "t_type", EdgeRelation::References), edge("f_file", "imp1", EdgeRelation::Imports),
        edge("f_file", "imp2", EdgeRelation::Imports), edge("l_file", "imp3", EdgeRelation::Imports),
    }));
    ASSERT_TRUE(store->put_memory_node("n1", "note one", "proj", "2024-01-01"));
    // Links name the note by its bare id. The second one points at a path-based target for which
    // no node is stored here.
    ASSERT_TRUE(store->link_memory("n1", "t_type", "ABOUT", odd_type));
    ASSERT_TRUE(store->link_memory("n1", "file:./app.py", "MENTIONS_FILE", "./app.py"));
  }
  // If opening the store failed, the pointer is still null and the delete does nothing.
  static void TearDownTestSuite() { delete store; }

  static DatalogStore* store;
};

DatalogStore* GraphQueries::store = nullptr;

TEST_F(GraphQueries, CallersAndCallees) {
  // Plain name lists merge all nodes of a name and give each name once: main calls two helpers but
  // is listed once as caller, and helper once as its callee.
  EXPECT_EQ(*store->callers_of("helper"), (std::vector<std::string>{"main", "use"}));
  EXPECT_EQ(*store->callees_of("main"), (std::vector<std::string>{"helper"}));
  EXPECT_EQ(*store->callers_of("nobody"), std::vector<std::string>{});
  // With sites there is one row per call edge, so main appears twice. The third field is the
  // caller's start line and the fourth the call line: use starts at 3 and calls at 4.
  EXPECT_EQ(*store->callers_with_sites("helper"),
            (std::vector<CallSite>{{"main", "./app.py", 0, 2}, {"main", "./app.py", 0, 3}, {"use", "./lib.py", 3, 4}}));
  // Here the third field is the start line of the callee, 7 and 0 for the two helpers, while the
  // fourth is still the line of the call.
  EXPECT_EQ(*store->callees_with_sites("main"),
            (std::vector<CallSite>{{"helper", "./app.py", 7, 2}, {"helper", "./lib.py", 0, 3}}));
}

TEST_F(GraphQueries, ReferencesAndTypeUsages) {
  EXPECT_EQ(*store->references_to(odd_type),
            (std::vector<ReferenceSite>{{"main", "./app.py", 0, 0, 5, 0, "REFERENCES"},
                                        {"use", "./lib.py", 3, 4, 4, 10, "USES_TYPE"}}));
  EXPECT_EQ(*store->references_to("helper"),
            (std::vector<ReferenceSite>{{"main", "./app.py", 0, 0, 5, 0, "CALLS"},
                                        {"use", "./lib.py", 3, 4, 4, 10, "CALLS"}}));
  // Only the USES_TYPE edge counts, so main, which merely references the class, is absent. The
  // kind passed in comes back as the row's label, and none given stays none.
  EXPECT_EQ(*store->type_usages(odd_type, "param"),
            (std::vector<TypeUsage>{{"use", "./lib.py", "METHOD", "param", 3}}));
  EXPECT_EQ(store->type_usages(odd_type, std::nullopt)->front().usage_kind, std::nullopt);
}

TEST_F(GraphQueries, SymbolAndEdgeLists) {
  EXPECT_EQ(*store->list_functions(), (std::vector<FunctionEntry>{{"f_helper", "helper", "./app.py", 7, 9},
                                                                   {"f_main", "main", "./app.py", 0, 5},
                                                                   {"g_helper", "helper", "./lib.py", 0, 2},
                                                                   {"g_user", "use", "./lib.py", 3, 4},
                                                                   {"x_n1", "n1", "./lib.py", 30, 31}}));
  auto symbols = *store->list_symbols();
  // The five functions and methods plus the class; file, import and memory nodes are left out.
  ASSERT_EQ(symbols.size(), 6u);
  EXPECT_EQ(symbols[0], (SymbolEntry{"f_helper", "helper", "FUNCTION", "./app.py", "def helper()"}));
  EXPECT_EQ(symbols[4], (SymbolEntry{"t_type", odd_type, "CLASS", "./lib.py", ""}));
  EXPECT_EQ(*store->call_edges(), (std::vector<CallEdge>{{"f_main", "f_helper", 2}, {"f_main", "g_helper", 3},
                                                         {"g_user", "f_helper", 4}}));
  // The call from f_main to f_helper stays inside app.py and gives no pair. The other two calls
  // cross, one in each direction.
  EXPECT_EQ(*store->cross_file_call_pairs(),
            (std::vector<FileCallPair>{{"./app.py", "./lib.py"}, {"./lib.py", "./app.py"}}));
}

TEST_F(GraphQueries, FileImportsMatchAnyCaseSortedOnce) {
  EXPECT_EQ(*store->file_imports("React"),
            (std::vector<FileImport>{{"./app.py", "React"}, {"./app.py", "react-dom"}}));
  // An empty term matches all the stored imports.
  EXPECT_EQ(store->file_imports("")->size(), 3u);
  EXPECT_EQ(store->file_imports("zzz")->size(), 0u);
}

TEST(FileImports, APythonRelativeImportMatchesTheModuleItStandsFor) {
  // In ./pkg/sub/__init__.py the dots count from the file's package; the
  // answer keeps the text as written.
  auto opened = DatalogStore::open_in_memory();
  ASSERT_TRUE(opened);
  DatalogStore& graph = *opened;
  const char* init = "./pkg/sub/__init__.py";
  ASSERT_TRUE(graph.put_nodes({node("init", "__init__.py", "FILE", init),
                               node("i1", "from .errors import Bad, Worse", "IMPORT", init),
                               node("i2", "from . import tools", "IMPORT", init),
                               node("i3", "from ..top import thing", "IMPORT", init),
                               node("script", "run.py", "FILE", "./run.py"),
                               node("i5", "from . import tools", "IMPORT", "./run.py")}));
  ASSERT_TRUE(graph.put_edges({edge("init", "i1", EdgeRelation::Imports), edge("init", "i2", EdgeRelation::Imports),
                               edge("init", "i3", EdgeRelation::Imports),
                               edge("script", "i5", EdgeRelation::Imports)}));
  struct Case {
    std::string term;
    std::vector<FileImport> expected;
  };
  // One dot in this file stands for pkg.sub and two for pkg, so `..top` is pkg.top. A term may
  // name the module alone or go on to any name it imports, even the second in the list, as with
  // Worse.
  const Case cases[] = {
      {"pkg.sub.errors", {{init, "from .errors import Bad, Worse"}}},
      {"pkg.sub.errors.Worse", {{init, "from .errors import Bad, Worse"}}},
      {"pkg.sub.tools", {{init, "from . import tools"}}},
      {"pkg.top", {{init, "from ..top import thing"}}},
      {"pkg.top.thing", {{init, "from ..top import thing"}}},
      // A root file's `from . import` names no package.
      {"tools.x", {}},
  };
  for (const Case& c : cases) {
    auto found = graph.file_imports(c.term);
    ASSERT_TRUE(found) << found.error().one_line();
    EXPECT_EQ(*found, c.expected) << c.term;
  }
}

TEST_F(GraphQueries, OneNodeLookups) {
  EXPECT_EQ(*store->get_symbol_meta("f_helper"), (SymbolMeta{"helper", "FUNCTION", "./app.py", 7, "def helper()"}));
  // The quote must be taken as part of the id. An id that no node has is an empty answer, not an
  // error.
  EXPECT_EQ(*store->get_symbol_meta("\"; nothing"), std::nullopt);
  EXPECT_EQ(*store->unique_node_id("helper"), std::nullopt);  // two nodes bear it
  EXPECT_EQ(*store->unique_node_id("main"), "f_main");
  EXPECT_EQ(*store->unique_node_id("n1"), "x_n1");  // the MEMORY node of that name does not count
  EXPECT_EQ(*store->unique_node_id(odd_type), "t_type");
}

TEST_F(GraphQueries, MemoryNotes) {
  EXPECT_EQ(*store->memory_notes_about(odd_type), (std::vector<MemoryNote>{{"n1", "note one"}}));
  EXPECT_EQ(*store->memory_notes_for_file("./app.py"), (std::vector<MemoryNote>{{"n1", "note one"}}));
  // The path must match whole; the beginning of a stored path finds nothing.
  EXPECT_EQ(*store->memory_notes_for_file("./app"), std::vector<MemoryNote>{});
}

TEST(DeleteEdgesByTargetName, RemovesExactlyTheEdgesWithThatName) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  std::string odd = "in\"ter\\proc";
  // An edge is keyed by source, target and relation, so the four need different targets to stay
  // four rows.
  ASSERT_TRUE(store->put_edges({edge("a", "b", EdgeRelation::Taints, 0, "interproc"),
                                edge("a", "c", EdgeRelation::Taints, 0, "interproc"),
                                edge("a", "d", EdgeRelation::Taints, 0, odd),
                                edge("a", "e", EdgeRelation::Taints, 0, "other")}));
  // The result is the number of edges removed, so repeating the call gives 0, and only the edge
  // named other is left at the end.
  EXPECT_EQ(store->delete_edges_by_target_name("interproc"), 2u);
  EXPECT_EQ(store->delete_edges_by_target_name(odd), 1u);
  EXPECT_EQ(store->delete_edges_by_target_name("interproc"), 0u);
  EXPECT_EQ(store->counts()->edges, 1);
}

// The edges out of thousands of sources: read in batches side by side on
// a store on a file, in one read in memory. Either way every edge of the
// sources asked for comes once, texts and call line whole, in key order,
// and none of a source not asked for.
TEST(EdgesOutOf, ManySourcesGiveEveryEdgeOfThemOnceInKeyOrder) {
  constexpr int kSources = 9000;  // several batches of the reads side by side
  auto id = [](int n) { return fmt::format("./src/module_{:05}.c:function:work_{:05}", n, n); };
  std::vector<parser::CodeEdge> edges;
  for (int n = 0; n < kSources; ++n) {
    // The call line differs for each source, so a line attached to the wrong row shows. The last
    // source wraps round to call the first.
    edges.push_back(edge(id(n), id((n + 1) % kSources), EdgeRelation::Calls, n + 1));
    edges.push_back(edge(id(n), id((n * 7) % kSources), EdgeRelation::References));
  }
  std::vector<std::string> asked;
  std::vector<EdgeEntry> expected;
  for (int n = 0; n < kSources; ++n) {
    // Every third source is not asked for, which leaves 6000 sources and 12000 edges. Such a
    // source may still be a target: the call from 2 to 3 is expected.
    if (n % 3 == 0) continue;
    asked.push_back(id(n));
    expected.push_back({id(n), id((n + 1) % kSources), "CALLS", n + 1});
    expected.push_back({id(n), id((n * 7) % kSources), "REFERENCES", 0});
  }
  // The loop's order is not key order, since targets wrap: source 1286 calls 1287 but references
  // 9002 % 9000 = 2, which sorts first.
  std::sort(expected.begin(), expected.end(), [](const EdgeEntry& a, const EdgeEntry& b) {
    return std::tie(a.source, a.target, a.relation) < std::tie(b.source, b.target, b.relation);
  });
  // Declared outside the loop, so the directory outlives the store opened on a file in it.
  testing_support::TempDir dir;
  for (const bool on_file : {false, true}) {
    SCOPED_TRACE(on_file ? "on a file" : "in memory");
    auto store = on_file ? DatalogStore::open(dir.path() / "graph.datalog") : DatalogStore::open_in_memory();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->put_edges(edges));
    auto read = store->edges_out_of(asked);
    ASSERT_TRUE(read) << read.error().message();
    // Comparing whole vectors catches a missing, repeated or misplaced edge alike.
    EXPECT_EQ(*read, expected);
  }
}

}  // namespace
}  // namespace datalog_store
