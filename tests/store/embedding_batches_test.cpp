// The embedding pass's batch reads and writes on the embedded store: the
// call names read for many symbols at once are each name's per-name
// answers, so the pass builds the texts it built a symbol at a time; a
// pass after a one-file edit embeds only the symbols whose text changed;
// and the pass's statements do not grow with its symbols.
#include <gtest/gtest.h>

#include <atomic>

#include "graph_fixture.h"
#include "store/embedding_batches.h"
#include "store/embedding_pass.h"
#include "store/symbol_embeddings.h"

namespace embeddings {
namespace {

using datalog_store::DatalogStore;
using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

// Counts the scripts run on the engine it wraps.
class CountingEngine final : public datalog_store::ScriptEngine {
 public:
  explicit CountingEngine(std::shared_ptr<ScriptEngine> inner) : inner_(std::move(inner)) {}
  base::Result<datalog::QueryResult> run_script(std::string_view script, const datalog::Params& params,
                                                datalog::Mode mode) override {
    ++scripts;
    return inner_->run_script(script, params, mode);
  }
  base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                           const std::vector<datalog::Row>& rows) override {
    return inner_->import_rows(relation, headers, rows);
  }
  base::Status backup(const std::string& path) override { return inner_->backup(path); }
  datalog::Database* database() override { return inner_->database(); }

  std::atomic<std::size_t> scripts = 0;

 private:
  std::shared_ptr<ScriptEngine> inner_;
};

class TextRecorder final : public Embedder {
 public:
  base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) override {
    std::vector<std::vector<float>> vectors;
    for (const std::string& text : texts) {
      embedded.push_back(text);
      vectors.push_back({static_cast<float>(text.size())});
    }
    return vectors;
  }
  std::size_t dimension() const override { return 1; }
  std::string model_name() const override { return "recorder"; }
  std::vector<std::string> embedded;
};

// The symbol text as the pass built it before it read in bulk: two
// queries of the symbol's name.
std::string per_symbol_text(DatalogStore& store, const datalog_store::SymbolEntry& symbol) {
  const std::vector<std::string> callers = store.callers_of(symbol.name).value();
  const std::vector<std::string> callees = store.callees_of(symbol.name).value();
  std::optional<std::string_view> signature;
  if (!symbol.signature.empty()) signature = symbol.signature;
  return symbol_text(symbol.node_type, symbol.name, signature, std::nullopt, callees, callers, symbol.file_path);
}

class EmbeddingBatches : public testing::Test {
 protected:
  void SetUp() override {
    auto database = datalog::Database::open("mem");
    ASSERT_TRUE(database);
    engine = std::make_shared<CountingEngine>(datalog_store::database_engine(std::move(*database)));
    store.emplace(DatalogStore::with_engine(engine));
    store->ensure_schema(true);
    services.text_hash = [](std::string_view text) { return std::string(text); };
  }

  // Names shared by symbols of several files and kinds, callers that are
  // no symbol (a module), more callees than a text shows, edges reaching
  // one name twice, and names that need quoting in a script (the store
  // keeps the tab as a blank).
  void write_odd_graph() {
    std::vector<parser::CodeNode> nodes = {
        node("a_run", "run", "FUNCTION", "./a.py"),           node("a_load", "load", "FUNCTION", "./a.py"),
        node("b_load", "load", "METHOD", "./b.py"),           node("b_loader", "Loader", "CLASS", "./b.py"),
        node("a_init", "__init__", "METHOD", "./a.py"),       node("b_init", "__init__", "METHOD", "./b.py"),
        node("a_setup", "setup", "FUNCTION", "./a.py"),       node("a_mod", "a", "MODULE", "./a.py"),
        node("q_odd", "we\"ird\\name", "FUNCTION", "./q.py"), node("q_tab", "tab\tbed", "FUNCTION", "./q.py"),
        node("q_lone", "lone", "FUNCTION", "./q.py"),
    };
    std::vector<parser::CodeEdge> edges = {
        edge("a_mod", "a_run", EdgeRelation::Calls, 1),    edge("a_run", "a_load", EdgeRelation::Calls, 2),
        edge("a_run", "b_load", EdgeRelation::Calls, 3),   edge("a_init", "a_setup", EdgeRelation::Calls, 4),
        edge("b_init", "a_setup", EdgeRelation::Calls, 5), edge("b_loader", "b_init", EdgeRelation::Contains),
        edge("q_odd", "a_run", EdgeRelation::Calls, 6),    edge("q_tab", "q_odd", EdgeRelation::Calls, 7),
    };
    for (int i = 9; i >= 0; --i) {
      std::string id = fmt::format("c_{}", i);
      nodes.push_back(node(id, fmt::format("callee{}", i), "FUNCTION", "./c.py"));
      edges.push_back(edge("a_run", id, EdgeRelation::Calls, 10 + static_cast<std::uint64_t>(i)));
    }
    ASSERT_TRUE(store->put_nodes(nodes));
    ASSERT_TRUE(store->put_edges(edges));
  }

  base::Result<EmbedIndexReport> pass(std::shared_ptr<Embedder> embedder, std::size_t batch = 64) {
    return index_symbol_embeddings(*store, std::move(embedder), batch, false, std::nullopt, services);
  }

  std::shared_ptr<CountingEngine> engine;
  std::optional<DatalogStore> store;
  EmbedPassServices services;
};

TEST_F(EmbeddingBatches, CallNamesOfManyNamesAreEachNamesOwnAnswers) {
  write_odd_graph();
  const std::vector<std::string> names = {"run",   "load",        "Loader",   "__init__", "setup",   "a",
                                          "lone",  "we\"ird\\name", "tab bed", "callee3",  "missing", ""};
  auto bulk = call_names_of(*store, names);
  ASSERT_TRUE(bulk) << bulk.error().message();
  for (const std::string& name : names) {
    CallNames expected{*store->callers_of(name), *store->callees_of(name)};
    auto found = bulk->find(name);
    EXPECT_EQ(found == bulk->end() ? CallNames{} : found->second, expected) << name;
  }
  EXPECT_EQ(bulk->at("run").callees.size(), 11u) << "every callee, not only those a text shows";
}

// More symbols than one read takes, names repeated across the reads: the
// pass's texts are the per-symbol texts, in the listing's order.
TEST_F(EmbeddingBatches, ThePassBuildsThePerSymbolTexts) {
  write_odd_graph();
  std::vector<parser::CodeNode> filler;
  std::vector<parser::CodeEdge> calls;
  const std::size_t count = kSymbolsPerCallRead + 30;
  for (std::size_t i = 0; i < count; ++i) {
    std::string id = fmt::format("f_{:04}", i);
    filler.push_back(node(id, i % 3 == 0 ? "__init__" : fmt::format("step{}", i % 40), "FUNCTION", "./f.py"));
    calls.push_back(edge(id, i % 2 == 0 ? "a_run" : "a_setup", EdgeRelation::Calls, i + 1));
  }
  ASSERT_TRUE(store->put_nodes(filler));
  ASSERT_TRUE(store->put_edges(calls));

  auto recorder = std::make_shared<TextRecorder>();
  auto report = pass(recorder, 100);
  ASSERT_TRUE(report) << report.error().message();
  auto symbols = store->list_symbols();
  ASSERT_TRUE(symbols);
  ASSERT_GT(symbols->size(), kSymbolsPerCallRead);
  std::vector<std::string> expected;
  for (const auto& symbol : *symbols) expected.push_back(per_symbol_text(*store, symbol));
  EXPECT_EQ(recorder->embedded, expected);
  EXPECT_EQ(report->embedded, symbols->size());
}

// The pass after a one-file edit embeds the symbols whose text the edit
// changed (the file's own, and those whose callers or callees it changed),
// and nothing else; the statements it spends do not grow with the symbols.
TEST_F(EmbeddingBatches, APassAfterAnEditEmbedsOnlyTheChangedTexts) {
  std::vector<parser::CodeNode> nodes;
  for (int i = 0; i < 300; ++i)
    nodes.push_back(node(fmt::format("a_{}", i), fmt::format("fn{}", i), "FUNCTION", "./a.py"));
  ASSERT_TRUE(store->put_nodes(nodes));
  ASSERT_TRUE(store->put_edges({edge("a_1", "a_2", EdgeRelation::Calls, 3)}));
  graph::FileGraph b{"./b.py",
                     {node("b_helper", "helper", "FUNCTION", "./b.py"), node("b_other", "other", "FUNCTION", "./b.py")},
                     {edge("b_helper", "a_5", EdgeRelation::Calls, 2)}};
  ASSERT_TRUE(store->replace_file_graph(b));

  auto first = pass(std::make_shared<TextRecorder>());
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->embedded, 302u);

  // helper now calls fn7 instead of fn5 and has a signature; other is as
  // it was.
  b.nodes[0].signature = "def helper(x)";
  b.edges = {edge("b_helper", "a_7", EdgeRelation::Calls, 2)};
  ASSERT_TRUE(store->replace_file_graph(b));
  auto recorder = std::make_shared<TextRecorder>();
  const std::size_t before = engine->scripts;
  auto second = pass(recorder, 2);
  const std::size_t spent = engine->scripts - before;
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->embedded, 3u);
  EXPECT_EQ(second->unchanged, 299u);
  std::sort(recorder->embedded.begin(), recorder->embedded.end());
  EXPECT_EQ(recorder->embedded, (std::vector<std::string>{"FUNCTION fn5\nfile: a.py\n",
                                                          "FUNCTION fn7\ncallers: helper\nfile: a.py\n",
                                                          "FUNCTION helper def helper(x)\ncalls: fn7\nfile: b.py\n"}));
  // The listing, one read of calls and fingerprints, two writes: a
  // statement or more a symbol was 900 here.
  EXPECT_LE(spent, 8u);
  auto hashes = embedding_hashes(*store, {"b_helper", "a_5", "b_other", "nothing"}, "recorder");
  ASSERT_TRUE(hashes);
  EXPECT_EQ(hashes->size(), 3u);
  EXPECT_EQ(hashes->at("a_5"), "FUNCTION fn5\nfile: a.py\n");
}

TEST_F(EmbeddingBatches, ABatchOfVectorsIsWrittenWholeAndReadBackAsStored) {
  const std::vector<float> one = {0.5f, -1.0f}, two = {2.0f, 0.25f};
  const EmbeddingWrite rows[] = {{"s1", &one, "h1"}, {"s2", &two, "h2"}};
  auto written = upsert_embeddings(*store, "m", rows);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 2u);
  EXPECT_EQ(*store->get_embedding_hash("s2", "m"), std::optional<std::string>("h2"));
  EXPECT_EQ(*store->get_embedding_hash("s2", "other"), std::nullopt);
  auto vectors = store->load_embeddings_for_model("m");
  ASSERT_TRUE(vectors);
  EXPECT_EQ(*vectors, (std::vector<datalog_store::SymbolVector>{{"s1", one}, {"s2", two}}));
  // A write with another model replaces the symbol's row, as one by one.
  const EmbeddingWrite again[] = {{"s1", &two, "h3"}};
  ASSERT_TRUE(upsert_embeddings(*store, "n", again));
  EXPECT_EQ(*store->embedding_count("m"), 1);
  EXPECT_EQ(*store->get_embedding_hash("s1", "n"), std::optional<std::string>("h3"));
}

}  // namespace
}  // namespace embeddings
