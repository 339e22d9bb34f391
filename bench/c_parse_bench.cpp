// The C parse of single files, without a store: what an edit of one file
// costs the watcher before its write, file by file.
//
//   c_parse_bench LIST [REPS]          (default 3 repetitions)
//   c_parse_bench --edited ROOT EDITS FIRST...
//
// LIST names one file a line. Each file is parsed REPS times and the
// fastest kept, of: a bare tree-sitter parse; parse_source_file (the walk,
// with the second reading of the stretches the grammar lost); the file's
// graph records and both flow passes over that tree. One line a file, tab
// separated: path, bytes, bare ms, parse ms, graph and passes ms, the
// stretches read again, their pieces, the bytes parsed again, the
// stretches whose pieces were dropped, a digest of everything the file
// gives (its parse records, graph nodes and edges, flow nodes and edges),
// to compare two builds' outputs file by file, the bytes of the dropped
// stretches and the ms the second reading took (the mean of the
// repetitions).
//
// The digest is of the text as read. watch_bench --tree edits its ROOT's
// files in place and puts them back: a run over the same tree beside it
// reads some files mid-edit (their bytes differ by the edit's line too),
// and their digests differ from run to run though the parse is the same.
// Compare the bytes column before suspecting the parse.
//
// --edited prints the files watch_bench --tree edits on ROOT (EDITS edits
// after each FIRST), in its order, one a line.
//
// Linux 6.1, the 1,111 files watch_bench --tree edits with FIRST 0-9 and
// 61 (100 edits each), 5 repetitions, load 19-24 (ms; parse_source_file of
// one file): p50 2.1-2.3, p90 8.7-9.3, p99 20.1-26.0, worst 60, sum
// 4,159-4,495. Where it goes: macro-heavy files (a clock driver's tables of
// definition macros) are mostly the grammar's error recovery, which looks
// each terminal of the grammar up at every error (the runtime's own cost,
// ccu-sun8i-h3.c's bare parse 24.3 ms of its 48.3), and their stretches
// read again piece by piece then cost about as much again. Over the whole
// tree (55,414 .c and .h files, one repetition, load 20-30) 9,353 files
// read 12,807 stretches again, 11,966 of them dropped as reading no better;
// the pieces took 17.4 s of CPU, 12.5 s once they take over what the first
// tree read cleanly. Every file's digest is the same before and after that.
// Then a stretch of 4 pieces or more and 16 KB or more was read by up to
// four threads (the caller and three beside it), the longest pieces first,
// and a file of definition-macro tables (16 lines or more of `static
// NAME(..."`, a string among the arguments, and 16 KB or more: 24 of
// Linux's .c files) has the pieces between its `}` lines read from nothing
// by three threads beside its first parse, which the stretch then takes
// (see parse/c_pieces_ahead.h). Tables of names and numbers alone
// (`static SENSOR_DEVICE_ATTR(...)`, which the grammar reads) are left
// out: there the threads only took processor time from the first parse
// (ina209.c 3.8 -> 8.4 ms at load 30). 7 repetitions, load 14-16, parse ms
// before -> after (the second reading's part in brackets):
// ccu-sun20i-d1.c 63.4 (25.5) -> 38.6 (0.2), ccu-sun4i-a10.c 36.1 (14.1)
// -> 19.9 (0.3), ccu-sun6i-a31.c 34.3 (16.5) -> 19.9 (0.4), owl-s900.c
// 37.7 (13.1) -> 25.6 (0.5), ccu-sun50i-h616.c 31.5 (11.7) -> 22.9 (3.7),
// ccu-sun50i-a100.c 35.3 (13.8) -> 30.3 (8.3); jz4780-cgu.c (no such
// lines, 4 pieces) 25.3 -> 26.0, and the attribute tables as before. What
// is left of them is the grammar's error recovery in the first parse.
// Every file's digest the same before and after over 7,699 files: the
// 2,323 watch_bench --tree edited in 23 runs, the 1,317 over 16 KB of
// drivers/clk, drivers/pinctrl, sound/soc/codecs, drivers/net/wireless
// and amd's display core, and the 4,713 with a line of `static NAME(`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "parse/c_recovery.h"
#include "parse/dataflow/flow_passes.h"
#include "parse/file_graph.h"
#include "parse/grammars.h"
#include "parse/parse_source_file.h"
#include "tree_edit_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every field of the records, written out with separators a field's text
// cannot end in by accident, then hashed (FNV-1a, 64 bits).
class Digest {
 public:
  void add(std::string_view text) {
    for (unsigned char c : text) step(c);
    step(0x1f);
  }
  void add(const std::string& text) { add(std::string_view(text)); }
  void add(const char* text) { add(std::string_view(text)); }
  void add(uint64_t value) { add(std::to_string(value)); }
  void add(bool value) { add(value ? "1" : "0"); }
  void add(const std::optional<std::string>& text) {
    if (text) add("+" + *text);
    else add("-");
  }
  uint64_t value() const { return hash_; }

 private:
  void step(unsigned char c) {
    hash_ ^= c;
    hash_ *= 1099511628211ull;
  }
  uint64_t hash_ = 14695981039346656037ull;
};

void add_nodes(Digest& d, const std::vector<parser::CodeNode>& nodes) {
  d.add(nodes.size());
  for (const auto& n : nodes) {
    d.add(n.id), d.add(n.name), d.add(n.node_type), d.add(n.file_path);
    for (const auto& dec : n.decorators) d.add(dec);
    d.add(n.signature), d.add(n.return_type), d.add(n.framework_role);
    d.add(n.start_line), d.add(n.end_line), d.add(n.start_col), d.add(n.end_col);
  }
}

void add_edges(Digest& d, const std::vector<parser::CodeEdge>& edges) {
  d.add(edges.size());
  for (const auto& e : edges) {
    d.add(e.source), d.add(e.target), d.add(e.target_name), d.add(e.call_line);
    d.add(static_cast<uint64_t>(e.relation)), d.add(e.super_base), d.add(e.call_evidence);
    for (uint64_t line : e.later_lines) d.add(line);
    d.add("|");
  }
}

void add_parsed(Digest& d, const parser::ParsedFile& file) {
  d.add(file.file_path);
  d.add(file.entities.size());
  for (const auto& e : file.entities) {
    d.add(e.name);
    for (const auto& t : e.targets) d.add(t);
    for (const auto& p : e.parameters) {
      d.add(p.name), d.add(p.type_annotation), d.add(p.default_value), d.add(p.start_col), d.add(p.end_col);
    }
    for (const auto& dec : e.decorators) {
      d.add(dec.name);
      for (const auto& a : dec.arguments) d.add(a);
      d.add(dec.start_line), d.add(dec.end_line);
    }
    d.add(e.parent), d.add(e.return_type), d.add(e.signature);
    d.add(e.framework_role ? parser::framework_role_text(*e.framework_role) : std::optional<std::string>{});
    d.add(e.start_line), d.add(e.end_line), d.add(e.start_col), d.add(e.end_col);
    d.add(static_cast<uint64_t>(e.kind)), d.add(e.property_only), d.add(e.return_type_inferred);
  }
  for (const auto& i : file.imports) d.add(i);
  d.add(file.calls.size());
  for (const auto& c : file.calls) {
    d.add(c.caller), d.add(c.callee), d.add(c.line), d.add(c.argument_kinds);
    for (const auto& a : c.arguments) d.add(a);
    d.add("|");
  }
  d.add(file.locals.size());
  for (const auto& l : file.locals) d.add(l.scope), d.add(l.name), d.add(l.line), d.add(l.type), d.add(l.last_line);
  d.add(file.bindings.size());
  for (const auto& b : file.bindings) d.add(b.local), d.add(b.module);
}

template <typename Run>
double fastest_ms(int reps, Run run) {
  double best = 1e300;
  for (int i = 0; i < reps; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

int measure(const fs::path& list, int reps) {
  std::ifstream in(list);
  parser::ParserCache cache;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const fs::path path = line;
    const std::string text = read_text(path);
    const auto language = parser::language_from_extension(parser::source_extension(path));
    TSParser* bare = cache.get_or_create(language);
    if (!bare) continue;
    const double bare_ms = fastest_ms(reps, [&] {
      TSTree* tree = ts_parser_parse_string(bare, nullptr, text.data(), static_cast<uint32_t>(text.size()));
      ts_tree_delete(tree);
    });
    parser::margin_reread_counts() = {};
    const double parse_ms = fastest_ms(reps, [&] {
      parser::SyntaxTree tree;
      auto parsed = parser::parse_source_file(cache, path, text, tree);
      (void)parsed;
    });
    parser::MarginRereadCounts counts = parser::margin_reread_counts();
    parser::SyntaxTree tree;
    auto parsed = parser::parse_source_file(cache, path, text, tree);
    if (!parsed) {
      fmt::print("{}\t{}\terror: {}\n", line, text.size(), parsed.error().one_line());
      continue;
    }
    graph::FileGraph file_graph;
    dataflow::FlowPassOutputs flows;
    const double passes_ms = fastest_ms(reps, [&] {
      file_graph = graph::build_file_graph(*parsed);
      flows = dataflow::flow_passes(parsed->file_path, text, *parsed, tree.get());
    });
    Digest digest;
    add_parsed(digest, *parsed);
    add_nodes(digest, file_graph.nodes), add_edges(digest, file_graph.edges);
    add_nodes(digest, flows.def_use.first), add_edges(digest, flows.def_use.second);
    add_nodes(digest, flows.control_flow.first), add_edges(digest, flows.control_flow.second);
    const auto per_rep = [&](uint64_t n) { return n / static_cast<uint64_t>(reps); };
    fmt::print("{}\t{}\t{:.3f}\t{:.3f}\t{:.3f}\t{}\t{}\t{}\t{}\t{:016x}\t{}\t{:.3f}\n", line, text.size(), bare_ms,
               parse_ms, passes_ms, per_rep(counts.stretches), per_rep(counts.pieces), per_rep(counts.bytes),
               per_rep(counts.dropped), digest.value(), per_rep(counts.dropped_bytes),
               static_cast<double>(per_rep(counts.nanoseconds)) / 1e6);
  }
  return 0;
}

// The same choice and order of files as watch_bench --tree.
int edited(const fs::path& given_root, std::size_t edits, const std::vector<std::size_t>& firsts) {
  const fs::path root = fs::canonical(given_root);
  const std::vector<fs::path> sources = bench_tree::edit_candidates(root);
  if (sources.empty()) return 1;
  for (std::size_t first : firsts)
    for (std::size_t round = 0; round <= edits; ++round)
      fmt::print("{}\n", bench_tree::edited_in_round(sources, round, first).string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 4 && std::string_view(argv[1]) == "--edited") {
    std::vector<std::size_t> firsts;
    for (int i = 4; i < argc; ++i) firsts.push_back(std::strtoul(argv[i], nullptr, 10));
    return edited(argv[2], std::strtoul(argv[3], nullptr, 10), firsts);
  }
  if (argc < 2) {
    fmt::print(stderr, "usage: c_parse_bench LIST [REPS] | --edited ROOT EDITS FIRST...\n");
    return 2;
  }
  return measure(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
}
