// Cross-file call resolution over small real graphs: each case stores a few
// nodes and one file's placeholder calls, resolves, and compares the CALLS
// edges written. Then the pending list's fate when a run fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "failing_engine.h"
#include "graph_fixture.h"
#include "parse/call_rules.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "parse/repeated_calls.h"
#include "store/call_targets.h"
#include "store/datalog_store.h"
#include "store/link_write_chunk.h"
#include "store/store_call_reader.h"
#include "support/temp_dir.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

struct Call {
  std::string source, callee;
};

struct Case {
  const char* what;
  std::vector<parser::CodeNode> nodes;
  std::vector<Call> calls;
  std::vector<CallEdge> expected;  // sorted
};

std::vector<CallEdge> call_edges_of(DatalogStore& store) {
  auto edges = store.call_edges();
  EXPECT_TRUE(edges);
  std::vector<CallEdge> out = edges ? *edges : std::vector<CallEdge>{};
  std::sort(out.begin(), out.end(), [](const CallEdge& a, const CallEdge& b) {
    return std::tie(a.source, a.target) < std::tie(b.source, b.target);
  });
  return out;
}

void record_calls(DatalogStore& store, const std::vector<Call>& calls) {
  std::vector<parser::CodeEdge> edges;
  for (const Call& call : calls)
    edges.push_back(edge(call.source, "call_" + call.callee, EdgeRelation::Calls, 7, call.callee));
  ASSERT_TRUE(store.put_edges(edges));
}

// The graph of one source file put in the store as the indexer writes it.
void put_source(DatalogStore& store, const std::string& path, const std::string& source) {
  auto parsed = parser::parse_source_file(path, source);
  ASSERT_TRUE(parsed) << path;
  ASSERT_TRUE(store.put_graph(graph::build_file_graph(*parsed)));
}

TEST(CallResolution, ResolvesByNameFamilyAndCase) {
  const Case cases[] = {
      {"stop-list names and short or macro callees are never resolved",
       {node("c", "main", "FUNCTION", "./a.ts"), node("t1", "toLowerCase", "FUNCTION", "./b.ts"),
        node("t2", "len", "FUNCTION", "./b.ts"), node("t3", "unwrap", "FUNCTION", "./b.ts"),
        node("t4", "log", "FUNCTION", "./b.ts"), node("t5", "ab", "FUNCTION", "./b.ts"),
        node("t6", "println!", "FUNCTION", "./b.ts"), node("t7", "toString", "FUNCTION", "./b.ts")},
       {{"c", "TOLOWERCASE"}, {"c", "len"}, {"c", "unwrap"}, {"c", "log"}, {"c", "ab"}, {"c", "println!"},
        {"c", "toString"}},
       {{"c", "t7", 7}}},
      {"a .ts caller takes the .tsx candidate over an earlier .py one",
       {node("c", "main", "FUNCTION", "./a.ts"), node("a_py", "render", "FUNCTION", "./a.py"),
        node("b_tsx", "render", "FUNCTION", "./b.tsx")},
       {{"c", "render"}},
       {{"c", "b_tsx", 7}}},
      {"a .rb caller resolves in another folder's .rb file",
       {node("c", "main", "METHOD", "./app/a.rb"), node("r", "render", "METHOD", "./lib/b.rb")},
       {{"c", "render"}},
       {{"c", "r", 7}}},
      {"a .erb candidate has no family and another extension",
       {node("c", "main", "METHOD", "./app/a.rb"), node("r", "render", "METHOD", "./views/b.erb")},
       {{"c", "render"}},
       {}},
      {"a candidate in the caller's own file is never taken",
       {node("c", "main", "METHOD", "./app/a.rb"), node("r", "render", "METHOD", "./app/a.rb")},
       {{"c", "render"}},
       {}},
      {"two family-less files of one extension match; .vue never matches .ts",
       {node("c", "setup", "FUNCTION", "./A.vue"), node("v", "mount", "FUNCTION", "./B.vue"),
        node("t", "paint", "FUNCTION", "./c.ts")},
       {{"c", "mount"}, {"c", "paint"}},
       {{"c", "v", 7}}},
      {"every callee needs the exact case",
       {node("c", "main", "FUNCTION", "./a.py"), node("w", "widget", "CLASS", "./b.py"),
        node("h", "Helper", "FUNCTION", "./b.py")},
       {{"c", "Widget"}, {"c", "helper"}},
       {}},
      {"str(x) is no call of a class Str",
       {node("c", "main", "FUNCTION", "./a.py"), node("s", "Str", "CLASS", "./ast.py"),
        node("g", "Group", "CLASS", "./re.py")},
       {{"c", "str"}, {"c", "group"}},
       {}},
      {"foo() with a def foo and a class Foo is the function",
       {node("c", "main", "FUNCTION", "./a.py"), node("a_foo", "Foo", "CLASS", "./b.py"),
        node("b_foo", "foo", "FUNCTION", "./c.py")},
       {{"c", "foo"}},
       {{"c", "b_foo", 7}}},
      {"PHP names ignore case",
       {node("c", "main", "FUNCTION", "./a.php"), node("f", "foo", "FUNCTION", "./lib/b.php"),
        node("k", "Mailer", "CLASS", "./lib/m.php")},
       {{"c", "FOO"}, {"c", "mailer"}},
       {{"c", "f", 7}, {"c", "k", 7}}},
      {"a call never ends at a variable, a block or an import",
       {node("c", "main", "FUNCTION", "./a.py"), node("dfvar:x:render", "render", "variable", "./b.py"),
        node("cfgblk:x:1", "render", "block", "./b.py"), node("import_render", "render", "IMPORT", "./b.py"),
        node("z_render", "render", "FUNCTION", "./z.py"), node("v_only", "paint", "variable", "./b.py")},
       {{"c", "render"}, {"c", "paint"}},
       {{"c", "z_render", 7}}},
      {"of several candidates, the one whose file shares the most folders with the caller's",
       {node("c", "start", "FUNCTION", "./init/main.c"), node("a1", "setup", "FUNCTION", "./arch/alpha/setup.c"),
        node("t1", "setup", "FUNCTION", "./tools/testing/setup.c"), node("z1", "setup", "FUNCTION", "./init/setup.c"),
        node("d", "start_deep", "FUNCTION", "./init/sub/deep/x.c"),
        node("q1", "probe", "FUNCTION", "./init/sub/deep/probe.c"), node("q2", "probe", "FUNCTION", "./init/sub/probe.c")},
       {{"c", "setup"}, {"d", "probe"}},
       {{"c", "z1", 7}, {"d", "q1", 7}}},
      {"among candidates equally near, the first in id order",
       {node("c", "start", "FUNCTION", "./x/main.c"), node("k2", "setup", "FUNCTION", "./a/setup.c"),
        node("k1", "setup", "FUNCTION", "./b/setup.c")},
       {{"c", "setup"}},
       {{"c", "k1", 7}}},
      {"of one C file's functions of a name (the branches of an #if) the first, as in that file; of a C++ "
       "file's overloads the arguments do not tell apart, the last",
       {node("c", "show_irq", "FUNCTION", "./kernel/irq/proc.c"),
        node("./kernel/irq/irqdesc.c_irq_to_desc", "irq_to_desc", "FUNCTION", "./kernel/irq/irqdesc.c"),
        node("./kernel/irq/irqdesc.c_irq_to_desc__l612", "irq_to_desc", "FUNCTION", "./kernel/irq/irqdesc.c"),
        node("p", "paint", "FUNCTION", "./src/app.cpp"), node("./src/draw.cpp_draw", "draw", "FUNCTION", "./src/draw.cpp"),
        node("./src/draw.cpp_draw__l30", "draw", "FUNCTION", "./src/draw.cpp")},
       {{"c", "irq_to_desc"}, {"p", "draw"}},
       {{"c", "./kernel/irq/irqdesc.c_irq_to_desc", 7}, {"p", "./src/draw.cpp_draw__l30", 7}}},
      {"a capitalised callee takes the first exact-case candidate of the caller's family",
       {node("c", "main", "FUNCTION", "./a.py"), node("w1", "widget", "CLASS", "./b.py"),
        node("w2", "Widget", "CLASS", "./c.ts"), node("w3", "Widget", "CLASS", "./d.py")},
       {{"c", "Widget"}},
       {{"c", "w3", 7}}},
      {"a C call never ends at a struct: C calls no types (a C++ call constructs one)",
       {node("c", "cliAuth", "FUNCTION", "./src/redis-cli.c"),
        node("s", "redisCommand", "STRUCT", "./src/server.h"),
        node("k", "check", "STRUCT", "./src/syscheck.c"), node("p", "cliMain", "FUNCTION", "./src/cli.cpp"),
        node("w", "Widget", "STRUCT", "./src/widget.h")},
       {{"c", "redisCommand"}, {"c", "check"}, {"p", "Widget"}},
       {{"p", "w", 7}}},
      {"a header's call of a name that is a struct and a function is the function's, even a farther one",
       {node("h", "audit_fn", "FUNCTION", "./kernel/audit.h"),
        node("s", "audit_context", "STRUCT", "./kernel/audit_types.h"),
        node("f", "audit_context", "FUNCTION", "./include/linux/audit.h")},
       {{"h", "audit_context"}},
       {{"h", "f", 7}}},
      {"a caller outside the graph gets no edge: it would point from nothing",
       {node("a", "paint", "FUNCTION", "./a.go"), node("b", "Paint", "FUNCTION", "./b.rs"),
        node("x", "render", "FUNCTION", "./z.go")},
       {{"ghost", "Paint"}, {"ghost", "render"}},
       {}},
      {"a candidate that is the caller itself is skipped",
       {node("c", "render", "FUNCTION", "./a.go")},
       {{"c", "render"}},
       {}},
      {"a repeated (source, callee) pair gives one edge",
       {node("c", "main", "FUNCTION", "./a.go"), node("d", "draw", "FUNCTION", "./b.go")},
       {{"c", "draw"}, {"c", "draw"}},
       {{"c", "d", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = DatalogStore::open_in_memory();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->put_nodes(c.nodes));
    record_calls(*store, c.calls);
    auto resolved = store->resolve_calls();
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(*resolved, c.expected.size());
    EXPECT_EQ(call_edges_of(*store), c.expected);
    EXPECT_TRUE(store->pending_calls().empty());
    EXPECT_EQ(*store->resolve_calls(), 0u) << "a second run finds nothing pending";
  }
}

// A super call the file could not bind names its base class: it ends at a
// method of that name in a class of the base's name (of the caller's
// family, nearest by folders), never at another class's method, a function
// of the name or the caller itself.
TEST(CallResolution, SuperCallsTakeOnlyAMethodOfTheBaseClass) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_nodes(
      {node("b_next", "next", "METHOD", "./app/b.ts"), node("c_next", "next", "METHOD", "./app/c.ts"),
       node("a1", "A", "CLASS", "./lib/a.ts"), node("a1_next", "next", "METHOD", "./lib/a.ts"),
       node("a2", "A", "CLASS", "./app/sub/a.ts"), node("a2_next", "next", "METHOD", "./app/sub/a.ts"),
       node("a3", "A", "CLASS", "./app/a.py"), node("a3_next", "next", "FUNCTION", "./app/a.py"),
       node("o", "Other", "CLASS", "./app/o.ts"), node("o_next", "next", "METHOD", "./app/o.ts"),
       node("f_next", "next", "FUNCTION", "./app/f.ts")}));
  ASSERT_TRUE(store->put_edges({edge("a1", "a1_next", EdgeRelation::HasMethod),
                                edge("a2", "a2_next", EdgeRelation::HasMethod),
                                edge("a3", "a3_next", EdgeRelation::HasMethod),
                                edge("o", "o_next", EdgeRelation::HasMethod)}));
  auto super_call = [](std::string source, std::string base) {
    parser::CodeEdge call = edge(std::move(source), "call_super_next", EdgeRelation::Calls, 9, "super.next");
    call.super_base = std::move(base);
    return call;
  };
  ASSERT_TRUE(store->put_edges({super_call("b_next", "A"), super_call("c_next", "Missing"),
                                super_call("a2_next", "A"), super_call("o_next", "a")}));
  auto resolved = store->resolve_calls();
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"a2_next", "a1_next", 9}, {"b_next", "a2_next", 9}}));
  EXPECT_TRUE(store->pending_calls().empty());
}

TEST(CallResolution, ResolvedEdgesAreMarkedAsTheResolversGuess) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_nodes({node("c", "main", "FUNCTION", "./a.go"), node("d", "draw", "FUNCTION", "./b.go")}));
  record_calls(*store, {{"c", "draw"}});
  ASSERT_EQ(*store->resolve_calls(), 1u);
  auto rows = store->run_script("?[tier, confidence, extractor, target_name] := *code_edge{source: 'c', target: 'd', "
                                "tier, confidence, extractor, target_name}",
                                datalog::Mode::ReadOnly);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->rows.size(), 1u);
  EXPECT_EQ(rows->rows[0][0], datalog::Value("may"));
  EXPECT_EQ(rows->rows[0][1], datalog::Value(0.6));
  EXPECT_EQ(rows->rows[0][2], datalog::Value("cross-file-resolver"));
  EXPECT_EQ(rows->rows[0][3], datalog::Value("draw"));
}

// A store holding a placeholder call edge of an older write, opened again
// over the same engine (a store whose edges its own open created holds none).
datalog_store::DatalogStore reopened_with_placeholder(const std::shared_ptr<store_testing::FailingEngine>& engine) {
  auto first = store_testing::store_over(engine);
  EXPECT_TRUE(first.import_rows("code_edge", {"source", "target", "relation"}, {{"c", "call_old", "CALLS"}}));
  return store_testing::store_over(engine);
}

TEST(CallResolution, StoredPlaceholderEdgesAreRemoved) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = reopened_with_placeholder(engine);
  EXPECT_EQ(*store.resolve_calls(), 0u);
  EXPECT_TRUE(store.all_edges()->empty());
}

TEST(CallResolution, AFailedPlaceholderRemovalIsTriedAgain) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = reopened_with_placeholder(engine);
  engine->fail_script = [](std::string_view script) { return store_testing::contains(script, ":rm code_edge"); };
  (void)store.resolve_calls();
  EXPECT_EQ(store.all_edges()->size(), 1u);
  engine->fail_script = nullptr;
  EXPECT_EQ(*store.resolve_calls(), 0u);
  EXPECT_TRUE(store.all_edges()->empty());
}

TEST(CallResolution, AFailedReadOrWriteKeepsThePendingCalls) {
  // The failing step: one of the three reads through the index on names
  // (by a part of its script), the one pass over the nodes that replaces
  // them while the indexes are dropped, or the write after either.
  struct Step {
    const char* failing;
    bool indexes_dropped;
  };
  for (const Step step : {Step{"*code_node{name}", false}, Step{"is_in(name", false}, Step{"is_in(id", false},
                          Step{"write", false}, Step{"scan", true}, Step{"write", true}}) {
    SCOPED_TRACE(fmt::format("{}{}", step.failing, step.indexes_dropped ? ", indexes dropped" : ""));
    const std::string_view failing = step.failing;
    auto engine = std::make_shared<store_testing::FailingEngine>();
    auto store = store_testing::store_over(engine);
    if (step.indexes_dropped) {
      ASSERT_TRUE(store_testing::drop_graph_indexes(store));
    }
    ASSERT_TRUE(store.put_nodes({node("c", "main", "FUNCTION", "./a.go"), node("d", "draw", "FUNCTION", "./b.go")}));
    record_calls(store, {{"c", "draw"}, {"c", "new"}});
    std::vector<PendingCall> recorded = store.pending_calls();
    ASSERT_EQ(recorded.size(), 2u);

    if (failing == "write") engine->fail_import = [](std::string_view relation) { return relation == "code_edge"; };
    else if (failing == "scan") engine->fail_scan = [](std::string_view relation) { return relation == "code_node"; };
    else engine->fail_script = [failing](std::string_view script) { return store_testing::contains(script, failing); };
    auto failed = store.resolve_calls();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), failing == "write" ? "Datalog import(code_edge) error: disk I/O error"
                                                           : "Datalog error: disk I/O error");
    EXPECT_EQ(store.pending_calls(), recorded);

    engine->fail_import = nullptr;
    engine->fail_scan = nullptr;
    engine->fail_script = nullptr;
    EXPECT_EQ(*store.resolve_calls(), 1u);
    EXPECT_EQ(call_edges_of(store), (std::vector<CallEdge>{{"c", "d", 7}}));
  }
}

// A run over every caller with more resolved calls than one write takes
// lands them in chunks of one transaction: a chunk that fails takes the earlier ones
// back with it, and every call waits for the next run.
TEST(CallResolution, ChunksOfAManyCallRunLandTogetherOrNotAtAll) {
  constexpr std::size_t kChunk = 100;
  const SmallerLinkChunks small_chunks(kChunk);
  constexpr std::size_t kCalls = 2 * kChunk + kChunk / 2;
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  std::vector<parser::CodeNode> nodes = {node("d", "draw", "FUNCTION", "./b.go")};
  std::vector<Call> calls;
  for (std::size_t i = 0; i < kCalls; ++i) {
    calls.push_back({fmt::format("caller_{}", i), "draw"});
    nodes.push_back(node(calls.back().source, "main", "FUNCTION", "./a.go"));
  }
  ASSERT_TRUE(store.put_nodes(nodes));
  record_calls(store, calls);
  // Every caller due at once (as after a load): one group, in chunks.
  ASSERT_TRUE(store.mark_all_links_due());
  ASSERT_EQ(store.pending_calls().size(), kCalls);

  int edge_writes = 0;
  engine->fail_import = [&](std::string_view relation) { return relation == "code_edge" && ++edge_writes == 2; };
  ASSERT_FALSE(store.resolve_calls());
  EXPECT_GE(edge_writes, 2);
  EXPECT_TRUE(call_edges_of(store).empty()) << "the first chunk went back with the failed one";
  EXPECT_EQ(store.pending_calls().size(), kCalls);

  engine->fail_import = nullptr;
  EXPECT_EQ(*store.resolve_calls(), kCalls);
  EXPECT_EQ(call_edges_of(store).size(), kCalls);
  EXPECT_TRUE(store.pending_calls().empty());
}

// Two recorded calls of one caller that end at one target (PHP folds the
// callee's case) hold one link with both lines, also when a chunk of the
// run's writes ends between them: the last written must not lose the
// first's line. Callers sorted before it fill the first chunk up to the
// first of the two.
TEST(CallResolution, ALinkWhoseCallsLandInTwoChunksHoldsTheLinesOfBoth) {
  constexpr std::size_t kChunk = 100;
  const SmallerLinkChunks small_chunks(kChunk);
  constexpr std::size_t kFillers = kChunk - 1;  // a chunk's writes, less the first of the two
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  std::vector<parser::CodeNode> nodes = {node("d", "draw", "FUNCTION", "./b.go"),
                                         node("php:main", "main", "FUNCTION", "./web/p.php"),
                                         node("php:render", "render", "FUNCTION", "./web/q.php")};
  std::vector<Call> calls;
  for (std::size_t i = 0; i < kFillers; ++i) {
    calls.push_back({fmt::format("caller_{:06}", i), "draw"});
    nodes.push_back(node(calls.back().source, "main", "FUNCTION", "./a.go"));
  }
  ASSERT_TRUE(store.put_nodes(nodes));
  record_calls(store, calls);
  ASSERT_TRUE(store.put_edges({edge("php:main", "call_Render", EdgeRelation::Calls, 10, "Render"),
                               edge("php:main", "call_RENDER", EdgeRelation::Calls, 20, "RENDER")}));
  ASSERT_TRUE(store.mark_all_links_due());

  int edge_writes = 0;
  engine->fail_import = [&](std::string_view relation) {
    if (relation == "code_edge") ++edge_writes;
    return false;
  };
  ASSERT_EQ(*store.resolve_calls(), kFillers + 2);
  EXPECT_GE(edge_writes, 2) << "the run wrote in more than one chunk";
  auto edges = call_edges_of(store);
  ASSERT_EQ(edges.size(), kFillers + 1);
  const CallEdge& folded = edges.back();
  EXPECT_EQ(folded.source, "php:main");
  EXPECT_EQ(folded.target, "php:render");
  EXPECT_EQ(parser::all_call_lines(folded.call_line, folded.later_lines), (std::vector<std::int64_t>{10, 20}));
}

// Many due callers (each marked by its own write) go in groups, each
// written in a transaction of its own. A run stopped between groups, or
// one whose group fails, keeps the later groups' callers due, and the
// failed group's; the groups landed stay. Once every group has landed the
// edges are those of one run over every caller at once.
TEST(CallResolution, DueCallersGoInGroupsThatEndAsOneRunOverThemAll) {
  constexpr std::size_t kCallers = 1'500;
  std::vector<parser::CodeNode> nodes = {node("d0", "draw", "FUNCTION", "./b.go"),
                                         node("d1", "paint", "FUNCTION", "./c.go")};
  std::vector<Call> calls;
  for (std::size_t i = 0; i < kCallers; ++i) {
    calls.push_back({fmt::format("caller_{:04}", i), i % 3 == 0 ? "paint" : "draw"});
    nodes.push_back(node(calls.back().source, "main", "FUNCTION", "./a.go"));
  }
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  ASSERT_TRUE(store.put_nodes(nodes));
  record_calls(store, calls);

  auto reference = DatalogStore::open_in_memory();
  ASSERT_TRUE(reference);
  ASSERT_TRUE(reference->put_nodes(nodes));
  record_calls(*reference, calls);
  ASSERT_TRUE(reference->mark_all_links_due());
  std::size_t reference_groups = 0;
  ASSERT_EQ(*reference->resolve_calls(nullptr, nullptr,
                                      {.stop_requested = {}, .landed = [&](const auto&) { ++reference_groups; }}),
            kCallers);
  EXPECT_EQ(reference_groups, 1u) << "every caller at once is one group";

  // Stopped after the first group.
  std::size_t groups = 0;
  std::size_t first_written = 0;
  auto stopped = store.resolve_calls(nullptr, nullptr,
                                     {.stop_requested = [&] { return groups > 0; },
                                      .landed = [&](const DatalogStore::CallGroupOutcome& group) {
                                        ++groups;
                                        first_written = group.written;
                                      }});
  ASSERT_TRUE(stopped);
  EXPECT_EQ(groups, 1u);
  EXPECT_GT(*stopped, 0u);
  EXPECT_LT(*stopped, kCallers);
  EXPECT_EQ(*stopped, first_written);
  EXPECT_EQ(call_edges_of(store).size(), *stopped);
  EXPECT_EQ(store.pending_calls().size(), kCallers - *stopped) << "the groups not run stay due";

  // The second group's write fails: the first of this run stays, the
  // failed one and those after it stay due.
  int edge_writes = 0;
  engine->fail_import = [&](std::string_view relation) { return relation == "code_edge" && ++edge_writes == 2; };
  groups = 0;
  std::size_t landed = 0;
  auto failed = store.resolve_calls(nullptr, nullptr,
                                    {.stop_requested = {}, .landed = [&](const DatalogStore::CallGroupOutcome& group) {
                                       ++groups;
                                       landed += group.written;
                                     }});
  ASSERT_FALSE(failed);
  EXPECT_EQ(groups, 1u);
  EXPECT_EQ(call_edges_of(store).size(), *stopped + landed);
  EXPECT_EQ(store.pending_calls().size(), kCallers - *stopped - landed);

  engine->fail_import = nullptr;
  EXPECT_EQ(*store.resolve_calls(), kCallers - *stopped - landed);
  EXPECT_TRUE(store.pending_calls().empty());
  EXPECT_EQ(call_edges_of(store), call_edges_of(*reference));
}

// A reader that hands every read to another; a test's reader overrides
// only the reads it changes.
class ForwardingReader : public call_targets::CallGraphReader {
 public:
  explicit ForwardingReader(call_targets::CallGraphReader& inner) : inner_(inner) {}
  base::Status nodes_named(const std::vector<std::string>& names, const std::function<void(call_targets::Node)>& found) override {
    return inner_.nodes_named(names, found);
  }
  base::Status nodes_by_id(const std::vector<std::string>& ids, const std::function<void(call_targets::Node)>& found) override {
    return inner_.nodes_by_id(ids, found);
  }
  base::Status import_texts(const std::vector<std::string>& files,
                            const std::function<void(std::string_view, std::string_view, bool)>& found) override {
    return inner_.import_texts(files, found);
  }
  base::Status existing_files(const std::vector<std::string>& paths, const std::function<void(std::string_view)>& found) override {
    return inner_.existing_files(paths, found);
  }
  base::Status file_node_ids(const std::vector<std::string>& paths,
                             const std::function<void(std::string_view, std::string_view)>& found) override {
    return inner_.file_node_ids(paths, found);
  }
  base::Status headers(const std::function<void(std::string_view)>& found) override { return inner_.headers(found); }
  base::Status every_file(const std::function<void(std::string_view)>& found) override { return inner_.every_file(found); }
  base::Status class_members(const std::vector<std::string>& ids,
                             const std::function<void(std::string_view, call_targets::Node)>& method,
                             const std::function<void(std::string_view, std::string_view)>& base,
                             const std::function<void(std::string_view, std::string_view)>& fields) override {
    return inner_.class_members(ids, method, base, fields);
  }

 protected:
  call_targets::CallGraphReader& inner_;
};

// The embedded store's reads, with each file's import texts handed back
// in reverse: the order a graph service gives them in is the order they
// were written.
class ImportsReversed final : public ForwardingReader {
 public:
  using ForwardingReader::ForwardingReader;
  base::Status import_texts(const std::vector<std::string>& files,
                            const std::function<void(std::string_view, std::string_view, bool)>& found) override {
    std::vector<std::tuple<std::string, std::string, bool>> texts;
    auto status = inner_.import_texts(files, [&](std::string_view file, std::string_view text, bool in_function) {
      texts.emplace_back(file, text, in_function);
    });
    for (auto text = texts.rbegin(); text != texts.rend(); ++text)
      found(std::get<0>(*text), std::get<1>(*text), std::get<2>(*text));
    return status;
  }
};

// A name a module imports from either of two modules (Twisted's stdio,
// under a platform test) ends at the same one whatever order the store
// hands the module's imports back in.
TEST(CallResolution, AModulesImportsAreTriedInOneOrderWhateverOrderTheStoreGivesThem) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"./tw/__init__.py", ""},
      {"./tw/internet/__init__.py", ""},
      {"./tw/internet/stdio.py", "import sys\n\nif sys.platform == 'win32':\n"
                                 "    from tw.internet._win32stdio import StandardIO\nelse:\n"
                                 "    from tw.internet._posixstdio import StandardIO\n"},
      {"./tw/internet/_posixstdio.py", "class StandardIO:\n    pass\n"},
      {"./tw/internet/_win32stdio.py", "class StandardIO:\n    pass\n"},
      {"./tw/conch/stdio.py", "from tw.internet import stdio\n\ndef serve(proto):\n    stdio.StandardIO(proto)\n"}};
  for (const auto& [path, source] : files) ASSERT_NO_FATAL_FAILURE(put_source(*store, path, source));
  const std::vector<PendingCall> pending = store->pending_calls();
  std::vector<const PendingCall*> calls;
  for (const PendingCall& call : pending)
    if (call.callee == "StandardIO") calls.push_back(&call);
  ASSERT_EQ(calls.size(), 1u);
  auto stored = store_call_reader(
      [&](const std::string& script, const datalog::Params& params) -> base::Result<std::vector<datalog::Row>> {
        auto rows = store->execute(script, params);
        if (!rows) return std::unexpected(rows.error());
        return std::move(rows->rows);
      },
      [](const auto&, const auto&) -> base::Status { return base::fail("no passes over the nodes here"); },
      [] { return true; });
  auto target_file = [&](call_targets::CallGraphReader& reader) {
    std::string file;
    call_targets::Resolver resolver(reader);
    auto run = resolver.run(calls, [&](const PendingCall&, const call_targets::Node&, const call_targets::Node& target) {
      file = target.file;
      return base::Status{};
    });
    EXPECT_TRUE(run) << run.error().message();
    return file;
  };
  ImportsReversed reversed(*stored);
  const std::string as_stored = target_file(*stored);
  EXPECT_EQ(as_stored, "./tw/internet/_posixstdio.py");
  EXPECT_EQ(target_file(reversed), as_stored);
}

// Keeps what a resolver made of the C headers, as the store keeps it under
// its includes counter (`listing_moved`: the counter moved), and counts
// the headers whose includes a resolver asked for.
class KeepingHeaderTables final : public ForwardingReader {
 public:
  using ForwardingReader::ForwardingReader;
  std::shared_ptr<const call_targets::HeaderTables> kept;
  bool listing_moved = false;
  std::size_t header_texts_asked = 0;

  base::Status import_texts(const std::vector<std::string>& files,
                            const std::function<void(std::string_view, std::string_view, bool)>& found) override {
    header_texts_asked += static_cast<std::size_t>(std::ranges::count_if(files, [](const std::string& file) { return parser::is_c_header_path(file); }));
    return inner_.import_texts(files, found);
  }
  std::shared_ptr<const call_targets::HeaderTables> kept_header_tables() override {
    return listing_moved ? nullptr : kept;
  }
  bool keeps_header_tables() const override { return true; }
  void keep_header_tables(std::shared_ptr<const call_targets::HeaderTables> tables) override {
    kept = std::move(tables);
    listing_moved = false;
  }
};

// The groups of a relinking each run a resolver of their own: what the
// first made of the headers (their includes, and those resolved into
// closures) serves the next while the headers stay as they were, with the
// targets a resolver that reads them all gives; once they moved, the next
// resolver reads them again. The call to `inner_step` ends at the inline
// the header's closure brings, not at the namesake in another source.
TEST(CallResolution, WhatAResolverMadeOfTheHeadersServesTheNextWhileTheyStayAsTheyWere) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"./include/lib.h", "#include \"lib_inner.h\"\nint shared_work(int n);\n"},
      {"./include/lib_inner.h", "static inline int inner_step(int n) { return n + 1; }\n"},
      {"./lib/work.c", "#include \"../include/lib.h\"\nint shared_work(int n) { return inner_step(n); }\n"},
      {"./app/main.c", "#include \"../include/lib.h\"\nint run(void) { return shared_work(2) + inner_step(3); }\n"},
      {"./other/dup.c", "int inner_step(int n) { return n - 1; }\n"}};
  for (const auto& [path, source] : files) ASSERT_NO_FATAL_FAILURE(put_source(*store, path, source));
  const std::vector<PendingCall> pending = store->pending_calls();
  std::vector<const PendingCall*> calls;
  for (const PendingCall& call : pending) calls.push_back(&call);
  ASSERT_FALSE(calls.empty());
  auto stored = store_call_reader(
      [&](const std::string& script, const datalog::Params& params) -> base::Result<std::vector<datalog::Row>> {
        auto rows = store->execute(script, params);
        if (!rows) return std::unexpected(rows.error());
        return std::move(rows->rows);
      },
      [](const auto&, const auto&) -> base::Status { return base::fail("no passes over the nodes here"); },
      [] { return true; });
  using Targets = std::set<std::tuple<std::string, std::string, std::string>>;  // caller, callee, target file
  auto targets = [&](call_targets::CallGraphReader& reader) {
    Targets out;
    call_targets::Resolver resolver(reader);
    auto run = resolver.run(calls, [&](const PendingCall& call, const call_targets::Node&, const call_targets::Node& target) {
      out.emplace(call.source, call.callee, target.file);
      return base::Status{};
    });
    EXPECT_TRUE(run) << run.error().message();
    return out;
  };
  const Targets read_whole = targets(*stored);
  EXPECT_TRUE(std::ranges::any_of(read_whole, [](const auto& t) {
    return std::get<1>(t) == "inner_step" && std::get<2>(t) == "./include/lib_inner.h";
  })) << fmt::format("{}", read_whole.size());

  KeepingHeaderTables keeping(*stored);
  EXPECT_EQ(targets(keeping), read_whole);
  EXPECT_GT(keeping.header_texts_asked, 0u);
  ASSERT_NE(keeping.kept, nullptr);
  for (int group = 0; group < 2; ++group) {
    keeping.header_texts_asked = 0;
    EXPECT_EQ(targets(keeping), read_whole) << "group " << group;
    EXPECT_EQ(keeping.header_texts_asked, 0u) << "group " << group << " read the headers again";
  }
  keeping.listing_moved = true;
  keeping.header_texts_asked = 0;
  EXPECT_EQ(targets(keeping), read_whole);
  EXPECT_GT(keeping.header_texts_asked, 0u) << "the headers moved: they are read again";
}

// The store's reader, counting the headers whose includes it is asked
// for, with what it keeps handed on as the store hands it.
class CountingHeaderTexts final : public ForwardingReader {
 public:
  using ForwardingReader::ForwardingReader;
  std::size_t header_texts_asked = 0;

  base::Status import_texts(const std::vector<std::string>& files,
                            const std::function<void(std::string_view, std::string_view, bool)>& found) override {
    header_texts_asked += static_cast<std::size_t>(
        std::ranges::count_if(files, [](const std::string& file) { return parser::is_c_header_path(file); }));
    return inner_.import_texts(files, found);
  }
  std::shared_ptr<const call_targets::HeaderTables> kept_header_tables() override { return inner_.kept_header_tables(); }
  bool keeps_header_tables() const override { return inner_.keeps_header_tables(); }
  bool c_sources(const std::function<void(std::string_view)>& found) override { return inner_.c_sources(found); }
  bool c_sources_in(const std::set<std::string_view>& folders,
                    const std::function<void(std::string_view)>& found) override {
    return inner_.c_sources_in(folders, found);
  }
  void keep_header_tables(std::shared_ptr<const call_targets::HeaderTables> tables) override {
    inner_.keep_header_tables(std::move(tables));
  }
};

// An edit burst of new .c files moves the store's includes counter at
// every write, but no header: the runs after it take what the first made
// of the headers, with the targets a reader that reads them all gives;
// a header's changed include makes the next run read them again.
TEST(CallResolution, NewCSourcesLeaveWhatARunMadeOfTheHeadersToTheNextRuns) {
  // On a file: a store in memory keeps no counters.
  testing_support::TempDir dir;
  auto store = DatalogStore::open(dir.path() / "graph.datalog");
  ASSERT_TRUE(store);
  auto put = [&](const std::string& path, const std::string& source) { put_source(*store, path, source); };
  put("./include/lib.h", "#include \"lib_inner.h\"\nint shared_work(int n);\n");
  put("./include/lib_inner.h", "static inline int inner_step(int n) { return n + 1; }\n");
  put("./include/other.h", "static inline int other_step(int n) { return n; }\n");
  put("./lib/work.c", "#include \"../include/lib.h\"\nint shared_work(int n) { return inner_step(n); }\n");
  put("./app/main.c", "#include \"../include/lib.h\"\nint run(void) { return shared_work(2) + inner_step(3); }\n");
  ASSERT_TRUE(store->keep_counts());
  ASSERT_TRUE(store->headers_label().has_value() && store->headers_label()->has_value()) << "no counters kept";

  auto kept = std::make_shared<KeptHeaders>();
  auto read_rows = [&](const std::string& script, const datalog::Params& params) -> base::Result<std::vector<datalog::Row>> {
    auto rows = store->execute(script, params);
    if (!rows) return std::unexpected(rows.error());
    return std::move(rows->rows);
  };
  auto no_passes = [](const auto&, const auto&) -> base::Status { return base::fail("no passes over the nodes here"); };
  using Targets = std::set<std::tuple<std::string, std::string, std::string>>;  // caller, callee, target file
  // One run, as one group of a relinking makes it: its own reader over
  // the store, keeping the headers in `kept` or in nothing (`keeping`).
  auto run = [&](bool keeping, std::size_t* asked) {
    auto stored = keeping ? store_call_reader(read_rows, no_passes, [] { return true; }, {}, kept,
                                              [&] { return store->headers_label(); })
                          : store_call_reader(read_rows, no_passes, [] { return true; });
    CountingHeaderTexts counting(*stored);
    const std::vector<PendingCall> pending = store->pending_calls();
    std::vector<const PendingCall*> calls;
    for (const PendingCall& call : pending) calls.push_back(&call);
    Targets out;
    call_targets::Resolver resolver(counting);
    auto ran = resolver.run(calls, [&](const PendingCall& call, const call_targets::Node&, const call_targets::Node& target) {
      out.emplace(call.source, call.callee, target.file);
      return base::Status{};
    });
    EXPECT_TRUE(ran) << ran.error().message();
    if (asked) *asked = counting.header_texts_asked;
    return out;
  };
  std::size_t asked = 0;
  EXPECT_EQ(run(true, &asked), run(false, nullptr));
  EXPECT_GT(asked, 0u);

  struct Step {
    const char* what;
    std::string path;
    std::string source;
    bool headers_read_again;
  };
  const Step steps[] = {
      {"a new .c file", "./drivers/new.c", "#include \"../include/lib.h\"\nint go(void) { return inner_step(1); }\n",
       false},
      {"another, including another header", "./drivers/more.c",
       "#include \"../include/other.h\"\nint more(void) { return other_step(1); }\n", false},
      {"a .c file's include changed", "./lib/work.c",
       "#include \"../include/lib.h\"\n#include \"../include/other.h\"\nint shared_work(int n) { return inner_step(n); }\n",
       false},
      {"a header's include changed", "./include/lib.h",
       "#include \"lib_inner.h\"\n#include \"other.h\"\nint shared_work(int n);\n", true},
      {"a new header", "./include/fresh.h", "int fresh(void);\n", true},
  };
  for (const Step& step : steps) {
    put(step.path, step.source);
    const Targets whole = run(false, nullptr);
    EXPECT_EQ(run(true, &asked), whole) << step.what;
    if (step.headers_read_again)
      EXPECT_GT(asked, 0u) << step.what << ": the headers were not read again";
    else
      EXPECT_EQ(asked, 0u) << step.what << ": the headers were read again";
  }
}

}  // namespace
}  // namespace datalog_store
