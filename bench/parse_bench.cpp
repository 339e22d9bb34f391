// Parsing throughput: a corpus of source files (CVN_PARSE_CORPUS, a folder;
// default the Python standard library) parsed on N threads, side by side: a
// bare tree-sitter parse with a full cursor walk (the floor), and
// parse_source_file with extraction. Reports bytes per second; the
// extraction should cost at most 30% more than the floor.
//
// Second figure: parse-and-extract followed by the control-flow and def-use
// passes on the same corpus; the passes should add at most 50% to
// parse-and-extract. The CPU column (all threads of the process) is the
// steadier figure on a busy machine.
//
// Third figure: parse, the file's graph records and both flow passes, as a
// parser thread of the index pool runs them before the analysis passes.
//
// Figures on /usr/lib/python3.11, 8 threads, CPU ms, a shared machine (old
// and new binaries side by side, two runs each):
//                                       before         after
//   bare parse and walk (floor)         1776-1825      1863-1921
//   parse and extract                   2144-2345      1974-2101
//   parse, extract, flow passes         3089-3157      2501-3096
//   parse, graph records, flow passes   -              2290-2998
// Where the extraction's time went: reading decorators asked for the i-th
// sibling each time, which grew with the square of a class body.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "parse/dataflow/flow_passes.h"
#include "parse/file_graph.h"
#include "parse/grammars.h"
#include "parse/parse_source_file.h"

namespace {

struct SourceFile {
  std::filesystem::path path;
  std::string text;
  parser::Language language;
};

const std::vector<SourceFile>& corpus() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> out;
    const char* env = std::getenv("CVN_PARSE_CORPUS");
    std::filesystem::path root = env ? env : "/usr/lib/python3.11";
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      auto language = parser::language_from_extension(parser::source_extension(it->path()));
      if (!parser::grammar_for(language)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      out.push_back({it->path(), buffer.str(), language});
    }
    return out;
  }();
  return files;
}

template <typename ParseOne>
void run_on_threads(benchmark::State& state, ParseOne parse_one) {
  const auto& files = corpus();
  if (files.empty()) {
    state.SkipWithError("empty corpus: set CVN_PARSE_CORPUS to a folder of source files");
    return;
  }
  std::size_t bytes = 0;
  for (const auto& f : files) bytes += f.text.size();
  int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        for (std::size_t i = next++; i < files.size(); i = next++) parse_one(files[i]);
      });
    for (auto& t : pool) t.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_BareParseAndWalk(benchmark::State& state) {
  run_on_threads(state, [](const SourceFile& f) {
    thread_local parser::ParserCache cache;
    TSParser* p = cache.get_or_create(f.language);
    TSTree* tree = ts_parser_parse_string(p, nullptr, f.text.data(), static_cast<uint32_t>(f.text.size()));
    TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
    std::size_t visited = 0;
    for (;;) {
      ++visited;
      if (ts_tree_cursor_goto_first_child(&cursor)) continue;
      while (!ts_tree_cursor_goto_next_sibling(&cursor))
        if (!ts_tree_cursor_goto_parent(&cursor)) goto done;
    }
  done:
    benchmark::DoNotOptimize(visited);
    ts_tree_cursor_delete(&cursor);
    ts_tree_delete(tree);
  });
}

void BM_ParseSourceFile(benchmark::State& state) {
  run_on_threads(state, [](const SourceFile& f) {
    auto result = parser::parse_source_file(f.path, f.text);
    benchmark::DoNotOptimize(result);
  });
}

// The passes walk the tree the parse hands back, both in one walk, as the
// indexing pipeline runs them; parsing the text again would alone cost more
// than the whole budget.
void BM_ParseSourceFileAndFlowPasses(benchmark::State& state) {
  run_on_threads(state, [](const SourceFile& f) {
    thread_local parser::ParserCache cache;
    parser::SyntaxTree tree;
    auto result = parser::parse_source_file(cache, f.path, f.text, tree);
    if (!result) return;
    auto passes = dataflow::flow_passes(result->file_path, f.text, *result, tree.get());
    benchmark::DoNotOptimize(passes);
  });
}

// What a parser thread of the index pool does with a file before the
// analysis passes: parse and extract, the file's graph records, then both
// flow passes over the same tree.
void BM_ParseGraphAndFlowPasses(benchmark::State& state) {
  run_on_threads(state, [](const SourceFile& f) {
    thread_local parser::ParserCache cache;
    parser::SyntaxTree tree;
    auto result = parser::parse_source_file(cache, f.path, f.text, tree);
    if (!result) return;
    auto graph = graph::build_file_graph(*result);
    auto passes = dataflow::flow_passes(result->file_path, f.text, *result, tree.get());
    benchmark::DoNotOptimize(graph);
    benchmark::DoNotOptimize(passes);
  });
}

BENCHMARK(BM_BareParseAndWalk)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ParseSourceFile)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ParseSourceFileAndFlowPasses)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ParseGraphAndFlowPasses)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
