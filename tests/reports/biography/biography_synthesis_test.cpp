// The function level of `cvn synthesize` on a real store without a text
// provider (hashes only): each symbol's stored hash is the one made from
// its own callers and callees as the per-name queries give them, the calls
// being read for many symbols at once; a rerun skips them all.
#include "reports/biography/biography_synthesis.h"

#include <gtest/gtest.h>

#include "backend/embedded_graph_store.h"
#include "reports/biography/biography_texts.h"
#include "store/embedding_batches.h"

namespace {

parser::CodeNode node(std::string id, std::string name, std::string type, std::string file) {
  parser::CodeNode n;
  n.id = std::move(id);
  n.name = std::move(name);
  n.node_type = std::move(type);
  n.file_path = std::move(file);
  return n;
}

parser::CodeEdge call(std::string source, std::string target) {
  parser::CodeEdge e;
  e.source = std::move(source);
  e.target = std::move(target);
  e.relation = parser::EdgeRelation::Calls;
  e.call_line = 1;
  return e;
}

TEST(BiographySynthesis, FunctionHashesAreMadeFromEachSymbolsOwnCalls) {
  auto store = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  backend::Backend graph(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  // A name shared by two files, more symbols than one read of calls takes.
  graph::FileGraph a{"./a.py",
                     {node("a_run", "run", "FUNCTION", "./a.py"), node("a_load", "load", "FUNCTION", "./a.py")},
                     {call("a_run", "a_load")}};
  graph::FileGraph b{"./b.py", {node("b_load", "load", "METHOD", "./b.py")}, {call("b_load", "a_run")}};
  for (std::size_t i = 0; i < embeddings::kSymbolsPerCallRead + 5; ++i) {
    std::string id = fmt::format("b_step{}", i);
    b.nodes.push_back(node(id, fmt::format("step{}", i % 7), "FUNCTION", "./b.py"));
    b.edges.push_back(call(id, i % 2 ? "a_run" : "b_load"));
  }
  ASSERT_TRUE(graph.put_graph(a));
  ASSERT_TRUE(graph.put_graph(b));
  synthesize::SynthesisContext context{std::move(graph), nullptr, nullptr, {true, false, false}};

  auto report = synthesize::synthesize_biographies(context, false);
  ASSERT_TRUE(report) << report.error().message();
  auto symbols = context.backend.list_symbols();
  ASSERT_TRUE(symbols);
  EXPECT_EQ(report->functions_synthesized, symbols->size());
  for (const backend::SymbolRow& symbol : *symbols) {
    const auto callers = context.backend.callers_of(symbol.name).value();
    const auto callees = context.backend.callees_of(symbol.name).value();
    auto stored = context.backend.get_biography_hash(symbol.id, "function");
    ASSERT_TRUE(stored && *stored) << symbol.id;
    EXPECT_EQ(**stored, synthesize::function_hash(symbol, callees, callers)) << symbol.id;
  }
  auto again = synthesize::synthesize_biographies(context, false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->functions_skipped, symbols->size());
  EXPECT_EQ(again->functions_synthesized, 0u);
}

}  // namespace
