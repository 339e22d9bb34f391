// Speed target of the embedding search tools: with 50,000 stored
// 768-dimension embeddings on the embedded store and a local fake provider,
// `code_semantic_search` and `code_similar` each answer in under 1 s.
// Loading, scoring and the metadata look-ups are also timed apart.
//
// Usage: semantic_bench [FUNCTIONS]
// A generated Python project of FUNCTIONS functions (default 50000) is
// indexed into a temp CVN_CACHE_ROOT and embedded with deterministic
// vectors; nothing outside the temp folder is written.
//
// Figures (p50, ms; a shared machine under parallel builds), 50,000
// embeddings: load 242, score and rank 41, 10 metadata look-ups 0.3, the
// symbol listing 86; code_semantic_search 359, code_similar 380 (its
// target the last symbol in load order: the names come from one listing,
// not one look-up per row).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "backend/symbol_embedding_pass.h"
#include "base/output.h"
#include "bench_timing.h"
#include "index/auto_index.h"
#include "index/content_digest.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "support/fake_http_server.h"
#include "tools/source/embedding_ranking.h"
#include "tools/source/embedding_tools.h"

namespace {

namespace fs = std::filesystem;
using bench_timing::Clock;
using bench_timing::milliseconds_since;

constexpr std::size_t kDimension = 768;
constexpr const char* kModel = "bench-embed";

// A vector that depends only on the text, so runs are repeatable.
std::vector<float> vector_of(std::string_view text) {
  std::uint64_t seed = std::hash<std::string_view>{}(text) | 1;
  std::vector<float> vector(kDimension);
  for (float& value : vector) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    value = static_cast<float>(seed % 2001) / 1000.0f - 1.0f;
  }
  return vector;
}

class BenchEmbedder : public embeddings::Embedder {
 public:
  base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) override {
    std::vector<std::vector<float>> out;
    for (const auto& text : texts) out.push_back(vector_of(text));
    return out;
  }
  std::size_t dimension() const override { return kDimension; }
  std::string model_name() const override { return kModel; }
};

template <typename Body>
double p50_ms(int runs, Body body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(milliseconds_since(start));
  }
  return bench_timing::percentiles(times).p50;
}

int run(std::size_t functions) {
  const fs::path temp = fs::temp_directory_path() / fmt::format("cvn-semanticbench-{}", getpid());
  const fs::path root = temp / "project";
  fs::create_directories(root);
  fs::create_directories(temp / "cache");
  setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  setenv("QUIET_INDEX", "1", 1);
  constexpr std::size_t kPerFile = 100;
  for (std::size_t file = 0; file * kPerFile < functions; ++file) {
    std::ofstream out(root / fmt::format("module_{}.py", file));
    for (std::size_t i = file * kPerFile; i < std::min(functions, (file + 1) * kPerFile); ++i)
      out << fmt::format("def handler_{}(value):\n    return value + {}\n\n\n", i, i);
  }

  const backend::WatchConfig config{.root = root};
  auto opened = backend::Backend::connect("datalog", root, config);
  if (!opened) return base::eprint("opening the store: {}\n", opened.error().one_line()), 1;
  auto graph = std::make_shared<backend::Backend>(std::move(*opened));
  auto start = Clock::now();
  if (auto indexed = backend::auto_index(*graph, config); !indexed)
    return base::eprint("indexing: {}\n", indexed.error().one_line()), 1;
  base::print("indexed in {:.0f} ms\n", milliseconds_since(start));
  start = Clock::now();
  const embeddings::EmbedPassServices services{
      .text_hash = [](std::string_view text) { return indexing::blake3_hex(text); }};
  auto report = embeddings::index_symbol_embeddings(*graph, std::make_shared<BenchEmbedder>(), 256, false,
                                                    std::nullopt, services);
  if (!report) return base::eprint("embedding: {}\n", report.error().one_line()), 1;
  base::print("embedded {} symbols in {:.0f} ms\n", report->embedded, milliseconds_since(start));

  testing_support::FakeHttpServer ollama;
  ollama.on("POST", "/api/embed", [](const testing_support::FakeRequest&) {
    return testing_support::FakeReply{.body = nlohmann::json{{"embeddings", {vector_of("payment retry")}}}.dump()};
  });
  setenv("CV_EMBED_PROVIDER", "ollama", 1);
  setenv("OLLAMA_URL", ollama.url().c_str(), 1);
  setenv("CV_OLLAMA_EMBED_MODEL", kModel, 1);

  // The parts apart.
  std::vector<backend::EmbeddingRow> rows;
  const double load_ms = p50_ms(5, [&] { rows = graph->load_embeddings(kModel).value_or(std::vector<backend::EmbeddingRow>{}); });
  std::vector<handlers_smart::ScoredRow> ranked;
  const auto query = vector_of("payment retry");
  const double score_ms = p50_ms(5, [&] { ranked = handlers_smart::rank_rows(rows, query); });
  const double meta_ms = p50_ms(5, [&] {
    for (std::size_t i = 0; i < 10 && i < ranked.size(); ++i) (void)graph->symbol_meta(rows[ranked[i].row].symbol_id);
  });
  const double listing_ms = p50_ms(5, [&] { (void)graph->list_symbols(); });

  auto state = std::make_shared<mcp::McpServerState>();
  state->root = root;
  state->backend = graph;
  auto context = mcp::RequestContext::unlimited();
  const double search_ms = p50_ms(5, [&] {
    auto answer = handlers_smart::handle_code_semantic_search(*state, {{"query", "payment retry"}}, context);
    if (!answer) base::eprint("search: {}\n", answer.error());
  });
  const std::string target = fmt::format("handler_{}", functions - 1);  // the last in load order at worst
  const double similar_ms = p50_ms(5, [&] {
    auto answer = handlers_smart::handle_code_similar(*state, {{"name", target}}, context);
    if (!answer) base::eprint("similar: {}\n", answer.error());
  });

  base::print("{} embeddings of {} dimensions\n", rows.size(), kDimension);
  base::print("load embeddings        p50 {:8.1f} ms\n", load_ms);
  base::print("score and rank         p50 {:8.1f} ms\n", score_ms);
  base::print("10 metadata look-ups   p50 {:8.1f} ms\n", meta_ms);
  base::print("symbol listing         p50 {:8.1f} ms\n", listing_ms);
  base::print("code_semantic_search   p50 {:8.1f} ms   (target < 1000 ms)\n", search_ms);
  base::print("code_similar           p50 {:8.1f} ms   (target < 1000 ms)\n", similar_ms);
  state.reset();
  graph.reset();
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t functions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000;
  return run(functions == 0 ? 50000 : functions);
}
