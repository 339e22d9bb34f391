// Speed of the in-process embedder and of `cvn recall search`'s ranking:
// a generated static model of the default model's size (about 30,000
// tokens × 256 dimensions) loads in under 200 ms and embeds 10,000 texts of
// about 50 words in under 2 s on one thread; ranking 10,000 notes with
// 768-dimension vectors, the namespace file read included, takes under 1 s.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "memory/local_memory.h"
#include "memory/recall_cli.h"
#include "memory/static_model.h"
#include "support/static_model_fixture.h"

namespace {

// Scratch folders, removed when the benchmark process ends.
struct ScratchFolders {
  std::vector<std::filesystem::path> made;
  ~ScratchFolders() {
    // The error_code overload keeps a failed removal from throwing, which inside a destructor
    // would end the process.
    std::error_code ec;
    for (const auto& folder : made) std::filesystem::remove_all(folder, ec);
  }
};

std::filesystem::path scratch_folder() {
  // Built on the first call and destroyed at normal process exit, so a folder outlives the
  // benchmark that asked for it.
  static ScratchFolders folders;
  std::string pattern = (std::filesystem::temp_directory_path() / "cvn-embed-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
  // string; afterwards it holds the created folder's path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folders.made.emplace_back(pattern);
  return pattern;
}

constexpr std::size_t kTokens = 30000;
constexpr std::size_t kDimension = 256;

// Spells each index in base 26, lowest digit first: 1 gives "b", 26 gives "ab", 27 gives "##bb" as
// a multiple of 3. The last letter is the highest digit and so never "a", which keeps the
// spellings distinct. "[UNK]" takes index 0, making kTokens entries in all.
std::vector<std::string> vocabulary() {
  std::vector<std::string> words = {"[UNK]"};
  for (std::size_t i = 1; i < kTokens; ++i) {
    std::string word;
    for (std::size_t n = i; n > 0; n /= 26) word.push_back(static_cast<char>('a' + n % 26));
    words.push_back(i % 3 == 0 ? "##" + word : word);
  }
  return words;
}

// The library may call a benchmark function several times, so the static writes the model once and
// every caller loads the same folder. The fixed seed repeats the weights from run to run.
const std::filesystem::path& model_folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made = scratch_folder();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1, 1);
    testing_support::write_static_model(made, {.vocabulary = vocabulary(),
                                                       .dimension = kDimension,
                                                       .row = [&](std::size_t) {
                                                         std::vector<float> row(kDimension);
                                                         for (auto& v : row) v = value(random);
                                                         return row;
                                                       }});
    return made;
  }();
  return folder;
}

std::vector<std::string> texts(std::size_t count) {
  auto words = vocabulary();
  std::mt19937 random(11);
  // Both bounds are inclusive; starting at 1 leaves out "[UNK]".
  std::uniform_int_distribution<std::size_t> pick(1, words.size() - 1);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    for (int w = 0; w < 50; ++w) {
      std::string word = words[pick(random)];
      // A continuation piece can't stand as a word of its own, so "##d" goes into the text as
      // "dx".
      if (word.starts_with("##")) word = word.substr(2) + "x";
      text += word + (w % 7 == 6 ? ", " : " ");
    }
    out.push_back(std::move(text));
  }
  return out;
}

void BM_LoadStaticModel(benchmark::State& state) {
  const auto& folder = model_folder();
  for (auto _ : state) {
    auto model = embeddings::StaticModel::load_folder(folder);
    if (!model) state.SkipWithError(model.error().one_line().c_str());
    benchmark::DoNotOptimize(model);
  }
}
BENCHMARK(BM_LoadStaticModel)->Unit(benchmark::kMillisecond);

void BM_Embed10kTexts(benchmark::State& state) {
  auto model = embeddings::StaticModel::load_folder(model_folder());
  // Made before the loop, so that generating the texts is not timed.
  auto inputs = texts(10000);
  for (auto _ : state) benchmark::DoNotOptimize((*model)->encode(inputs));
}
BENCHMARK(BM_Embed10kTexts)->Unit(benchmark::kMillisecond);

// The notes are rebuilt at each call, outside the timed loop; the fixed seeds give both arguments
// the same notes and query. HOME stays changed for the rest of the process.
void BM_RecallSearch10kNotes(benchmark::State& state) {
  ::setenv("HOME", scratch_folder().c_str(), 1);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1, 1);
  auto bodies = texts(10000);
  std::string content;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    local_memory::LocalMemoryEntry entry{fmt::format("mem_{}_00000000", i), bodies[i], {"t"}, "2025-01-01T00:00:00+00:00",
                                         "bench", std::vector<float>(768), "nomic-embed-text", "", ""};
    for (auto& v : entry.embedding) v = value(random);
    content += *memory::to_json_line(entry) + "\n";
  }
  auto path = local_memory::namespace_path("bench");
  // The temporary stream closes at the end of this statement, so the whole file is flushed before
  // the first timed read.
  std::ofstream(*path) << content;
  std::vector<float> query(768);
  for (auto& v : query) v = value(random);
  for (auto _ : state) {
    // Read again in each iteration because ranking moves the entries away; the gap between the two
    // arguments' times is therefore roughly the ranking alone.
    auto entries = recall_cli::load_scope(std::string("bench"));
    if (state.range(0) == 1) {
      auto ranked = recall_cli::rank_entries(std::move(*entries), "query", query);
      benchmark::DoNotOptimize(ranked);
    }
    benchmark::DoNotOptimize(entries);
  }
}
// Argument 0: the file read alone; 1: read and ranked (the target).
BENCHMARK(BM_RecallSearch10kNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
