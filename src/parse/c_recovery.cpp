// Reading a lost stretch of C again; see c_recovery.h.
#include "parse/c_recovery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "parse/c_pieces_ahead.h"
#include "parse/grammars.h"
#include "parse/language.h"

namespace parser {
namespace {

struct ParserDelete {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

// The C parser the pieces are read with, one per thread (the indexer
// parses files on several): its included ranges change with every piece.
TSParser* piece_parser() {
  thread_local std::unique_ptr<TSParser, ParserDelete> parser = [] {
    std::unique_ptr<TSParser, ParserDelete> made(ts_parser_new());
    if (!ts_parser_set_language(made.get(), grammar_for(Language::C))) made.reset();
    return made;
  }();
  return parser.get();
}

// Stretches this long are read by a few threads at once: a file of
// definition macros (a clock driver's tables) has one stretch of tens of
// pieces, each read through the grammar's error recovery, which costs
// about as much again as the file's first parse, and an edit of such a
// file is not visible until they are read. A short stretch stays on the
// caller's thread, where starting threads would cost more than it saves.
constexpr std::size_t kPiecesForHelpers = 4;
constexpr uint64_t kBytesForHelpers = 16 * 1024;
constexpr unsigned kMostHelpers = 3;

unsigned helpers_for(const std::vector<TSRange>& ranges, unsigned most_helpers) {
  if (ranges.size() < kPiecesForHelpers) return 0;
  uint64_t bytes = 0;
  for (const TSRange& range : ranges) bytes += range.end_byte - range.start_byte;
  if (bytes < kBytesForHelpers) return 0;
  const unsigned processors = std::thread::hardware_concurrency();
  return std::min<unsigned>({most_helpers, kMostHelpers, processors > 1 ? processors - 1 : 0,
                             static_cast<unsigned>(ranges.size() - 1)});
}

// The text of a parse that stops once `stop` is set (see parse_pieces).
struct StoppableText {
  std::string_view text;
  const std::atomic<bool>* stop;
};

const char* read_stoppable(void* payload, uint32_t byte, TSPoint, uint32_t* bytes_read) {
  const std::string_view text = static_cast<const StoppableText*>(payload)->text;
  if (byte >= text.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<uint32_t>(text.size() - byte);
  return text.data() + byte;
}

bool stop_asked(TSParseState* state) {
  return static_cast<const StoppableText*>(state->payload)->stop->load(std::memory_order_relaxed);
}

TSTree* parse_piece(TSParser* parser, const TSTree* old_tree, std::string_view source,
                    const std::atomic<bool>* stop) {
  if (stop == nullptr)
    return ts_parser_parse_string(parser, old_tree, source.data(), static_cast<uint32_t>(source.size()));
  StoppableText text{source, stop};
  const TSInput input{&text, read_stoppable, TSInputEncodingUTF8, nullptr};
  return ts_parser_parse_with_options(parser, old_tree, input, TSParseOptions{&text, stop_asked});
}

}  // namespace

std::vector<TSRange> ranges_of_pieces(std::string_view source, const std::vector<std::pair<uint32_t, uint32_t>>& pieces,
                                      uint32_t from, TSPoint from_point) {
  // The points are counted once over the text, piece after piece.
  auto point_after = [source](uint32_t from, TSPoint at, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
      if (source[i] == '\n') {
        ++at.row;
        at.column = 0;
      } else {
        ++at.column;
      }
    }
    return at;
  };
  std::vector<TSRange> ranges;
  ranges.reserve(pieces.size());
  uint32_t at = from;
  TSPoint point = from_point;
  for (auto [start, end] : pieces) {
    point = point_after(at, point, start);
    const TSPoint end_point = point_after(start, point, end);
    ranges.push_back(TSRange{point, end_point, start, end});
    at = end;
    point = end_point;
  }
  return ranges;
}

std::vector<TSTree*> parse_pieces(std::string_view source, const std::vector<TSRange>& ranges,
                                  const TSTree* first_tree, unsigned most_helpers, const std::atomic<bool>* stop) {
  std::vector<TSTree*> trees(ranges.size(), nullptr);
  // The longest pieces first: the last piece taken then is a short one,
  // and no thread is left reading a long one while the others wait.
  std::vector<std::size_t> order(ranges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return ranges[a].end_byte - ranges[a].start_byte > ranges[b].end_byte - ranges[b].start_byte;
  });
  std::atomic<std::size_t> next{0};
  auto read_pieces = [&](const TSTree* old_tree) {
    TSParser* parser = piece_parser();
    if (!parser) return;
    for (std::size_t taken = next.fetch_add(1); taken < order.size(); taken = next.fetch_add(1)) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
      const std::size_t i = order[taken];
      if (!ts_parser_set_included_ranges(parser, &ranges[i], 1)) continue;
      TSTree* tree = parse_piece(parser, old_tree, source, stop);
      if (!tree) {
        ts_parser_reset(parser);
        continue;
      }
      trees[i] = tree;
    }
    ts_parser_set_included_ranges(parser, nullptr, 0);
  };
  // (A tree is read by one thread at a time: each helper reads its own
  // shallow copy of the first tree, made and deleted here.)
  std::vector<TSTree*> copies;
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(kMostHelpers);
    for (unsigned h = helpers_for(ranges, most_helpers); h > 0; --h) {
      TSTree* copy = first_tree ? ts_tree_copy(first_tree) : nullptr;
      try {
        helpers.emplace_back(read_pieces, copy);
      } catch (const std::system_error&) {
        if (copy) ts_tree_delete(copy);
        break;  // no thread to be had: the caller reads what is left
      }
      if (copy) copies.push_back(copy);
    }
    read_pieces(first_tree);
  }  // (the helpers are joined here)
  for (TSTree* copy : copies) ts_tree_delete(copy);
  return trees;
}

MarginRereadCounts& margin_reread_counts() {
  thread_local MarginRereadCounts counts;
  return counts;
}

std::vector<std::pair<uint32_t, uint32_t>> margin_brace_pieces(std::string_view source, uint32_t from, uint32_t to) {
  std::vector<std::pair<uint32_t, uint32_t>> pieces;
  to = std::min<uint32_t>(to, static_cast<uint32_t>(source.size()));
  uint32_t start = from;
  for (std::size_t at = source.find("\n}", from); at != std::string_view::npos && at + 1 < to;
       at = source.find("\n}", at + 1)) {
    std::size_t line_end = source.find('\n', at + 1);
    if (line_end == std::string_view::npos || line_end + 1 >= to) break;  // the stretch's own last line
    // A `}` that continues a directive (`} while (0)` ending a `#define`
    // over lines inside a body) ends the macro, not a definition.
    std::size_t before = at;
    while (before > from && (source[before - 1] == ' ' || source[before - 1] == '\t' || source[before - 1] == '\r'))
      --before;
    if (before > from && source[before - 1] == '\\') continue;
    pieces.emplace_back(start, static_cast<uint32_t>(line_end + 1));
    start = static_cast<uint32_t>(line_end + 1);
  }
  if (pieces.empty()) return pieces;
  pieces.emplace_back(start, to);
  return pieces;
}

uint32_t count_definitions(TSNode node) {
  const std::string_view kind = ts_node_type(node);
  if (kind == "function_definition") return 1;
  if (kind != "translation_unit" && !kind.starts_with("preproc_")) return 0;
  uint32_t definitions = 0;
  const uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) definitions += count_definitions(ts_node_child(node, i));
  return definitions;
}

std::vector<TSTree*> reparse_margin_pieces(std::string_view source, uint32_t from, TSPoint from_point, uint32_t to,
                                           uint32_t definitions_before, bool held_error, const TSTree* first_tree) {
  std::vector<TSTree*> trees;
  std::vector<std::pair<uint32_t, uint32_t>> pieces = margin_brace_pieces(source, from, to);
  if (pieces.empty() || !piece_parser()) return trees;
  MarginRereadCounts& counts = margin_reread_counts();
  ++counts.stretches;
  const auto started = std::chrono::steady_clock::now();
  const std::vector<TSRange> ranges = ranges_of_pieces(source, pieces, from, from_point);
  for (const TSRange& range : ranges) {
    ++counts.pieces;
    counts.bytes += range.end_byte - range.start_byte;
  }
  // (Pieces read ahead beside the file's first parse are the trees these
  // ranges give: only the others are parsed here.)
  std::vector<TSTree*> parsed(ranges.size(), nullptr);
  std::vector<TSRange> left;
  PiecesReadAhead* ahead = PiecesReadAhead::current();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ahead) parsed[i] = ahead->take(source, ranges[i].start_byte, ranges[i].end_byte);
    if (!parsed[i]) left.push_back(ranges[i]);
  }
  std::vector<TSTree*> read = parse_pieces(source, left, first_tree, kMostHelpers);
  for (std::size_t i = 0, k = 0; i < ranges.size(); ++i)
    if (!parsed[i]) parsed[i] = read[k++];
  uint32_t definitions = 0;
  for (TSTree* tree : parsed) {
    if (!tree) continue;
    definitions += count_definitions(ts_tree_root_node(tree));
    trees.push_back(tree);
  }
  counts.nanoseconds += static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
  if (!held_error && definitions <= definitions_before) {
    ++counts.dropped;
    counts.dropped_bytes += to - from;
    for (TSTree* tree : trees) ts_tree_delete(tree);
    trees.clear();
  }
  return trees;
}

}  // namespace parser
