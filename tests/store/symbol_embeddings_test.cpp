// The symbol text and the embedding pass over a real store with a fake
// embedder and clock: unchanged symbols skipped, force, the limit, failed
// and short batches, and the slow-batch guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "graph_fixture.h"
#include "store/symbol_embeddings.h"

namespace embeddings {
namespace {

using datalog_store::DatalogStore;
using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

// The signature is trimmed, a repeated call is named once, and the leading "./" of the path is
// dropped.
TEST(SymbolText, FixedLayout) {
  EXPECT_EQ(symbol_text("FUNCTION", "parse", " fn parse(s: &str) ", std::nullopt, {"tokenize", "tokenize", "emit"},
                        {"main"}, "./src/lib.rs"),
            "FUNCTION parse fn parse(s: &str)\ncalls: tokenize, emit\ncallers: main\nfile: src/lib.rs\n");
  // An empty kind becomes "symbol", and a path loses each leading "./". A signature of blanks
  // still leaves the space after the name, unlike an absent one in the cases below.
  EXPECT_EQ(symbol_text("", "x", "   ", std::nullopt, {}, {}, "././a.py"), "symbol x \nfile: a.py\n");
  // Comment marks and line breaks are taken out of the docstring, and of eight callers the first
  // six are kept.
  EXPECT_EQ(symbol_text("CLASS", "C", std::nullopt, "  /** Makes\n *  things */ ", {}, {"a", "b", "c", "d", "e", "f", "g", "h"},
                        std::nullopt),
            "CLASS C\ndocstring: Makes things\ncallers: a, b, c, d, e, f\n");
  // A docstring of 300 characters is cut to 240 and gets an ellipsis; one that is blank after
  // trimming has no line at all.
  std::string long_doc(300, 'd');
  std::string text = symbol_text("F", "f", std::nullopt, long_doc, {}, {}, std::nullopt);
  EXPECT_EQ(text, "F f\ndocstring: " + std::string(240, 'd') + "\u2026\n");
  EXPECT_EQ(symbol_text("F", "f", std::nullopt, " \n ", {}, {}, std::nullopt), "F f\n");
}

// Zero is a value of its own and is kept, and a plus sign or spaces around the number are
// accepted. A negative number, text without digits, an empty value and a number too large for the
// type all fall back to 15, the same as when the variable is unset.
TEST(SlowBatchLimit, ReadFromTheEnvironment) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"0", 0}, {"+20", 20}, {" 20 ", 20}, {"+5", 5}, {"-3", 15}, {"abc", 15}, {"+", 15}, {"", 15},
      {"99999999999999999999999", 15},
  };
  for (const auto& [value, seconds] : cases) {
    setenv("CV_EMBED_SLOW_BATCH_S", value, 1);
    EXPECT_EQ(slow_batch_limit_seconds(), seconds) << value;
  }
  unsetenv("CV_EMBED_SLOW_BATCH_S");
  EXPECT_EQ(slow_batch_limit_seconds(), 15u);
}

// Answers each batch with one vector per text (or fewer, or an error), and
// moves the fake clock by the batch's scripted duration.
class FakeEmbedder final : public Embedder {
 public:
  // The batch is recorded first, so its index is its place since batches was last cleared. A test
  // that clears batches therefore starts failing and durations again from index 0. The clock moves
  // before the failure check, so a failing batch takes its time too.
  base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) override {
    batches.push_back(texts);
    std::size_t index = batches.size() - 1;
    if (index < durations.size()) clock += durations[index];
    if (failing.contains(index)) return base::fail("provider down {}", index);
    std::vector<std::vector<float>> vectors;
    // The sizes are unsigned, so a plain subtraction would wrap for a batch smaller than short_by.
    // Here such a batch gets no vectors.
    std::size_t count = texts.size() > short_by ? texts.size() - short_by : 0;
    for (std::size_t i = 0; i < count; ++i) vectors.push_back({static_cast<float>(texts[i].size()), 1.0f});
    return vectors;
  }
  std::size_t dimension() const override { return 2; }
  std::string model_name() const override { return "fake-model"; }
  base::Status reachable() override {
    if (down) return base::fail("nothing listens");
    return {};
  }
  // Read by reachable() alone; embed_batch does not look at it, so a test has to use failing to
  // make batches fail.
  bool down = false;

  std::vector<std::vector<std::string>> batches;
  std::vector<std::chrono::milliseconds> durations;
  std::set<std::size_t> failing;
  std::size_t short_by = 0;
  std::chrono::steady_clock::duration clock{};
};

class EmbeddingPass : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("CV_EMBED_SLOW_BATCH_S");
    auto opened = DatalogStore::open_in_memory();
    ASSERT_TRUE(opened);
    store.emplace(std::move(*opened));
    std::vector<parser::CodeNode> nodes;
    // The ids are padded to two digits so that their text order is their number order. The limit
    // test relies on this when it expects f09 to be embedded and f10 not.
    for (int i = 0; i < 25; ++i) nodes.push_back(node(fmt::format("f{:02}", i), fmt::format("fn{:02}", i), "FUNCTION", "./a.py"));
    // Symbols of this kind are not embedded, which is why the tests count 25 and not 26.
    nodes.push_back(node("v", "value", "VARIABLE", "./a.py"));
    ASSERT_TRUE(store->put_nodes(nodes));
    ASSERT_TRUE(store->put_edges({edge("f00", "f01", EdgeRelation::Calls, 3)}));
    services.text_hash = [](std::string_view text) { return fmt::format("{}:{}", text.size(), std::hash<std::string_view>{}(text)); };
    // Reads the embedder's clock at each call, so the time a batch adds to it shows as the time
    // that batch took.
    services.now = [this] { return std::chrono::steady_clock::time_point{} + embedder->clock; };
  }
  base::Result<EmbedIndexReport> run(std::size_t batch, bool force, std::optional<std::size_t> limit = std::nullopt) {
    return index_symbol_embeddings(*store, embedder, batch, force, limit, services);
  }

  std::optional<DatalogStore> store;
  std::shared_ptr<FakeEmbedder> embedder = std::make_shared<FakeEmbedder>();
  EmbedPassServices services;
};

// With batches of 10, the 25 functions go out as 10, 10 and 5. The second run finds the stored
// hashes equal and sends nothing; force sends all of them again although no text changed.
TEST_F(EmbeddingPass, SecondRunFindsEverythingUnchangedAndForceRedoesAll) {
  auto first = run(10, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->model, "fake-model");
  EXPECT_EQ(first->embedded, 25u);
  EXPECT_EQ(embedder->batches.size(), 3u);
  EXPECT_EQ(embedder->batches[0][0], "FUNCTION fn00\ncalls: fn01\nfile: a.py\n");
  EXPECT_EQ(*store->embedding_count("fake-model"), 25);

  auto second = run(10, false);
  EXPECT_EQ(second->embedded, 0u);
  EXPECT_EQ(second->unchanged, 25u);
  EXPECT_EQ(embedder->batches.size(), 3u) << "no provider call";

  auto forced = run(10, true);
  EXPECT_EQ(forced->embedded, 25u);
  EXPECT_EQ(forced->unchanged, 0u);
}

// The limit counts symbols, not batches: with batches of 4, ten symbols are embedded and the other
// 15 are reported as deferred. A deferred symbol has no stored hash, so a later run does not take
// it for unchanged.
TEST_F(EmbeddingPass, LimitDefersTheRest) {
  auto report = run(4, false, 10);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->embedded, 10u);
  EXPECT_EQ(report->deferred, 15u);
  EXPECT_TRUE(*store->get_embedding_hash("f09", "fake-model"));
  EXPECT_FALSE(*store->get_embedding_hash("f10", "fake-model"));
}

// The batches hold 10, 10 and 5 symbols. The first and third fail, which makes 15, and the second
// brings 7 vectors for 10 texts. The three symbols without a vector appear in no count, so the
// counts add up to 22.
TEST_F(EmbeddingPass, FailedAndShortBatchesAreCounted) {
  embedder->failing = {0, 2};
  embedder->short_by = 3;
  auto report = run(10, false);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->failed, 15u);
  EXPECT_EQ(report->first_error, std::optional<std::string>("provider down 0"));
  EXPECT_EQ(report->embedded, 7u) << "the three surplus entries are neither embedded nor failed";
  EXPECT_EQ(report_text(*report), "Embedded 7 symbols with `fake-model`; 0 unchanged, 15 failed");
  // The line about the provider appears when nothing was embedded. The report above has a first
  // error too, but 7 embedded symbols, and its text leaves the error out.
  EXPECT_EQ(report_text({"m", "down", 0, 0, 2, 0}),
            "Embedded 0 symbols with `m`; 0 unchanged, 2 failed\n\u26a0 embedding provider unreachable: down");
}

// A provider that is down is asked three batches, not every one, and a
// forced run then keeps the vectors stored before; a failure after
// something was embedded does not end the run.
TEST_F(EmbeddingPass, AProviderThatFailsTheFirstBatchesIsAskedNoMore) {
  // Batches of 5 would make five calls. The run ends after three failures from the start, and the
  // ten symbols never sent are counted as failed as well, so failed is 25.
  embedder->failing = {0, 1, 2, 3, 4};
  auto down = run(5, false);
  ASSERT_TRUE(down);
  EXPECT_EQ(embedder->batches.size(), 3u);
  EXPECT_EQ(down->failed, 25u);
  EXPECT_EQ(down->embedded, 0u);
  EXPECT_EQ(down->first_error, std::optional<std::string>("provider down 0"));

  // A forced run with the provider down keeps the vectors stored before.
  embedder->batches.clear();
  embedder->failing.clear();
  // Fills the store through one good batch, so the forced run below has vectors it could lose.
  ASSERT_TRUE(run(25, false));
  embedder->batches.clear();
  embedder->failing = {0, 1, 2, 3, 4};
  ASSERT_TRUE(run(5, true));
  EXPECT_EQ(*store->embedding_count("fake-model"), 25);

  embedder->batches.clear();
  // The first batch succeeds, so the four failures after it do not end the run and all five
  // batches are asked. That success also lets the forced run drop the old vectors, leaving the
  // five new ones.
  embedder->failing = {1, 2, 3, 4};
  auto later = run(5, true);
  ASSERT_TRUE(later);
  EXPECT_EQ(embedder->batches.size(), 5u);
  EXPECT_EQ(later->embedded, 5u);
  EXPECT_EQ(later->failed, 20u);
  EXPECT_EQ(*store->embedding_count("fake-model"), 5) << "the forced run dropped the old vectors once one batch came";
}

// A provider that says it is down is asked for no batch, and no symbol's
// text is read; a forced run keeps what is stored.
TEST_F(EmbeddingPass, AProviderDownBeforeThePassIsAskedNothing) {
  // Stores 25 vectors first, so the last check can tell whether the forced run dropped them before
  // it found the provider down.
  ASSERT_TRUE(run(25, false));
  embedder->batches.clear();
  embedder->down = true;
  auto report = run(5, true);
  ASSERT_TRUE(report);
  EXPECT_EQ(embedder->batches.size(), 0u);
  EXPECT_EQ(report->failed, 25u) << "every symbol the pass would have read";
  EXPECT_EQ(report->first_error, std::optional<std::string>("nothing listens"));
  EXPECT_EQ(*store->embedding_count("fake-model"), 25);
}

TEST_F(EmbeddingPass, ASlowBatchIsDiscardedAndEndsTheRun) {
  using namespace std::chrono_literals;
  // The limit is compared in whole seconds: 15.9 s counts as 15 and passes, while 16 s is over.
  // The vectors of the second batch are thrown away although they came, and the third batch is
  // never asked.
  embedder->durations = {15900ms, 16000ms, 1000ms};
  testing::internal::CaptureStderr();
  auto report = run(10, false);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->embedded, 10u);
  EXPECT_EQ(embedder->batches.size(), 2u);
  EXPECT_EQ(err,
            "Embed batch took 16s (> 15s limit) \u2014 provider too slow, deferring the rest. 10 embedded so far; run "
            "code_embed_index when the provider is warm, or raise CV_EMBED_SLOW_BATCH_S.\n");

  // Zero turns the guard off, so batches of 100 s are accepted. The ten symbols embedded by the
  // first run are unchanged, and the other 15, including those of the discarded batch, are
  // embedded now.
  setenv("CV_EMBED_SLOW_BATCH_S", "0", 1);
  embedder->durations.clear();
  embedder->durations.resize(5, 100s);
  embedder->batches.clear();
  auto unguarded = run(10, false);
  EXPECT_EQ(unguarded->embedded, 15u);
  EXPECT_EQ(unguarded->unchanged, 10u);
  unsetenv("CV_EMBED_SLOW_BATCH_S");
}

}  // namespace
}  // namespace embeddings
