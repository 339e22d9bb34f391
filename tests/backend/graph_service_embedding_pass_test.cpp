// The embedding pass through a Backend: on the graph service with its own
// statements, and on the embedded store through the store's pass.
#include <gtest/gtest.h>

#include "backend/embedded_graph_store.h"
#include "backend/symbol_embedding_pass.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"

namespace graph_service_testing {
namespace {

// One vector per text: its length, so the stored vector shows which text
// was embedded.
class LengthEmbedder final : public embeddings::Embedder {
 public:
  // The batch is counted before the failure check, so a failing provider still shows how many
  // times it was called.
  base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) override {
    ++batches;
    if (fail) return base::fail("provider unreachable");
    std::vector<std::vector<float>> vectors;
    // A text of 40 characters becomes the one-element vector [40], in keeping with a dimension of
    // 1.
    for (const auto& text : texts) vectors.push_back({static_cast<float>(text.size())});
    return vectors;
  }
  std::size_t dimension() const override { return 1; }
  // The apostrophe is deliberate: each statement that carries the model name must escape it as
  // len\'model, while the report gives it back unescaped.
  std::string model_name() const override { return "len'model"; }
  int batches = 0;
  bool fail = false;
};

// The fingerprint depends on length alone, so a 40-character text hashes to "h40". Expected values
// can then be written from text.size(), but two texts of equal length would look unchanged to the
// pass.
embeddings::EmbedPassServices services() {
  embeddings::EmbedPassServices s;
  s.text_hash = [](std::string_view text) { return fmt::format("h{}", text.size()); };
  return s;
}

// The header is the single column "c" however wide the rows are, so the cells have meaning by
// position only and must follow the order of the RETURN clause.
ReplyValue rows(std::vector<std::vector<ReplyValue>> rows) { return rows_reply({"c"}, std::move(rows)); }

// Compared word for word, paging included. Only the page at SKIP 0 is scripted, so a page with
// fewer than 5000 rows has to end the listing.
constexpr std::string_view symbols_statement =
    "MATCH (n) WHERE labels(n)[0] IN ['FUNCTION', 'METHOD', 'CLASS', 'STRUCT'] RETURN n.id, n.name, labels(n)[0], "
    "n.file_path, n.signature ORDER BY id(n) SKIP 0 LIMIT 5000";

TEST(GraphServiceEmbeddingPass, SkipsUnchangedSymbolsAndStoresTheRestAsEmbeddingNodes) {
  // The last two lists are callees, then callers: run calls load, so "load" stands in the first
  // list here, and "run" stands in the second list of load_text. Swapping them would change the
  // text and could change the expected fingerprint.
  std::string run_text = embeddings::symbol_text("FUNCTION", "run", std::nullopt, std::nullopt, {"load"}, {}, "./a.py");
  std::string load_text =
      embeddings::symbol_text("FUNCTION", "load", "def load()", std::nullopt, {}, {"run"}, "./b.py");
  FakeGraphService fake;
  ScriptedReplies replies;
  // The write carries a timestamp and cannot be scripted word for word, so it is left out of the
  // read check and compared by prefix further down.
  replies.ignore_reads_starting_with("MERGE (e:Embedding");
  replies.on(std::string(symbols_statement),
             {rows({{bulk("a'run"), bulk("run"), bulk("FUNCTION"), bulk("./a.py"), nil()},
                    {bulk("b_load"), bulk("load"), bulk("FUNCTION"), bulk("./b.py"), bulk("def load()")}})});
  replies.on("MATCH (caller)-[:CALLS]->(callee) WHERE callee.name = 'run' RETURN caller.name", {rows({})});
  replies.on("MATCH (caller)-[:CALLS]->(callee) WHERE caller.name = 'run' RETURN callee.name",
             {rows({{bulk("load")}})});
  replies.on("MATCH (caller)-[:CALLS]->(callee) WHERE callee.name = 'load' RETURN caller.name", {rows({{bulk("run")}})});
  replies.on("MATCH (caller)-[:CALLS]->(callee) WHERE caller.name = 'load' RETURN callee.name", {rows({})});
  // run's stored fingerprint is current; load has none for this model.
  replies.on("MATCH (e:Embedding {symbol_id: 'a\\'run', model: 'len\\'model'}) RETURN e.hash LIMIT 1",
             {rows({{bulk(fmt::format("h{}", run_text.size()))}})});
  // No row means no stored fingerprint for this symbol and model, which sends load to the
  // embedder.
  replies.on("MATCH (e:Embedding {symbol_id: 'b_load', model: 'len\\'model'}) RETURN e.hash LIMIT 1", {rows({})});
  fake.answer_with(replies.script());
  backend::Backend backend = service_backend(fake.port());
  auto embedder = std::make_shared<LengthEmbedder>();

  // The arguments after the embedder are the batch size, the force flag and the limit on symbols;
  // here that is batches of up to 32, no forced run and no limit.
  auto report = embeddings::index_symbol_embeddings(backend, embedder, 32, false, std::nullopt, services());
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->model, "len'model");
  EXPECT_EQ(report->unchanged, 1u);
  EXPECT_EQ(report->embedded, 1u);
  EXPECT_EQ(report->failed, 0u);
  // Only load needed a vector, so one batch was enough; run was settled by its fingerprint alone.
  EXPECT_EQ(embedder->batches, 1);
  // The write must be the last statement sent. The expected text stops at the opening quote of
  // updated_at because the time differs from run to run.
  std::string stored = fake.statements().back();
  EXPECT_TRUE(stored.starts_with(fmt::format(
      "MERGE (e:Embedding {{symbol_id: 'b_load'}}) SET e.model = 'len\\'model', e.vector_json = '[{}]', e.hash = "
      "'h{}', e.dim = 1, e.updated_at = '",
      load_text.size(), load_text.size())))
      << stored;
  EXPECT_EQ(replies.unscripted_reads(), std::vector<std::string>{});
  EXPECT_EQ(replies.unused(), std::vector<std::string>{});
}

TEST(GraphServiceEmbeddingPass, AFailedResetUnderForceEndsThePass) {
  FakeGraphService fake;
  fake.answer_with([](std::string_view statement, std::size_t) {
    // Only the reset fails. Every other statement gets a statistics reply, so the symbol listing
    // comes back without rows and the reset's error is the one that can end the pass.
    return statement == "MATCH (e:Embedding) DELETE e" ? FakeAction::error("errMsg: read only")
                                                       : FakeAction::reply(statistics_reply());
  });
  backend::Backend backend = service_backend(fake.port());
  auto report = embeddings::index_symbol_embeddings(backend, std::make_shared<LengthEmbedder>(), 32, true,
                                                    std::nullopt, services());
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(), "errMsg: read only");
  // The reset comes once the symbols are listed (none here): a forced run
  // drops the stored vectors only when it has something to replace them.
  EXPECT_EQ(fake.statements().back(), "MATCH (e:Embedding) DELETE e");
}

TEST(GraphServiceEmbeddingPass, FailedBatchesAreCountedAndTheLimitDefersTheRest) {
  FakeGraphService fake;
  std::vector<std::vector<ReplyValue>> symbols;
  for (int i = 0; i < 5; ++i)
    symbols.push_back({bulk(fmt::format("s{}", i)), bulk(fmt::format("f{}", i)), bulk("FUNCTION"), bulk("./a.py"),
                       nil()});
  ReplyValue listing = rows(std::move(symbols));
  // The listing is captured by reference. Locals are destroyed in reverse order, so the backend
  // that sends statements is gone before the listing is.
  fake.answer_with([&](std::string_view statement, std::size_t) {
    // Every other read gets no rows: no callers, no callees and no stored fingerprint, so none of
    // the symbols can count as unchanged.
    return FakeAction::reply(statement == symbols_statement ? listing : rows({}));
  });
  backend::Backend backend = service_backend(fake.port());
  auto embedder = std::make_shared<LengthEmbedder>();
  embedder->fail = true;
  // With five symbols and a limit of 3, two are deferred. The remaining three go out in batches of
  // 2 and 1.
  auto report = embeddings::index_symbol_embeddings(backend, embedder, 2, false, 3, services());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->deferred, 2u);
  EXPECT_EQ(report->failed, 3u);
  EXPECT_EQ(report->embedded, 0u);
  EXPECT_EQ(report->first_error, std::optional<std::string>("provider unreachable"));
  // The second batch is tried although the first one failed, which is how failed reaches 3 and not
  // 2.
  EXPECT_EQ(embedder->batches, 2);
}

TEST(GraphServiceEmbeddingPass, TheEmbeddedStoreKeepsItsOwnPass) {
  auto store = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  backend::Backend backend(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  parser::CodeNode node;
  node.id = "a_fn_run";
  node.name = "run";
  node.node_type = "FUNCTION";
  node.file_path = "./a.py";
  ASSERT_TRUE(backend.put_graph({"./a.py", {node}, {}}));
  auto embedder = std::make_shared<LengthEmbedder>();
  auto first = embeddings::index_symbol_embeddings(backend, embedder, 8, false, std::nullopt, services());
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->embedded, 1u);
  // The model name is passed with its bare apostrophe, so the store must find the vector under
  // exactly that name.
  EXPECT_EQ(*backend.embedding_count("len'model"), 1);
  auto second = embeddings::index_symbol_embeddings(backend, embedder, 8, false, std::nullopt, services());
  ASSERT_TRUE(second);
  // The node has not changed, so its text gives the same fingerprint, and the batch count stays at
  // the 1 left by the first pass.
  EXPECT_EQ(second->unchanged, 1u);
  EXPECT_EQ(embedder->batches, 1);
}

}  // namespace
}  // namespace graph_service_testing
