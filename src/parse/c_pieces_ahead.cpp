// Pieces of a tabled C file read beside its first parse; see c_pieces_ahead.h.
#include "parse/c_pieces_ahead.h"

#include <algorithm>
#include <system_error>

#include "parse/c_recovery.h"

namespace parser {
namespace {

// Lines of `static NAME(..."` a file needs to be read ahead, and its least
// size: below either, the pieces cost less than the threads take from the
// first parse on a busy machine.
constexpr std::size_t kTabledLines = 16;
constexpr std::size_t kTabledBytes = 16 * 1024;
// Threads beside the first parse: the reader and the helpers it starts.
constexpr unsigned kReaderHelpers = 2;

thread_local PiecesReadAhead* installed = nullptr;

bool is_macro_name_byte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

bool PiecesReadAhead::looks_tabled(std::string_view source) {
  if (source.size() < kTabledBytes) return false;
  constexpr std::string_view kHead = "\nstatic ";
  std::size_t lines = 0;
  for (std::size_t at = source.find(kHead); at != std::string_view::npos; at = source.find(kHead, at + 1)) {
    std::size_t name = at + kHead.size();
    if (name >= source.size() || source[name] < 'A' || source[name] > 'Z') continue;
    std::size_t end = name;
    while (end < source.size() && is_macro_name_byte(source[end])) ++end;
    if (end >= source.size() || source[end] != '(') continue;
    // (Names and strings for arguments, `static SUNXI_CCU_GATE(bus_clk,
    // "bus", ...)`: no declarator the grammar knows. A macro of names and
    // numbers alone, `static DEVICE_ATTR(name, 0444, show, NULL)`, reads as
    // a declaration and loses nothing.)
    const std::size_t line_end = std::min(source.find('\n', end), source.size());
    if (source.substr(end, line_end - end).find('"') != std::string_view::npos && ++lines >= kTabledLines) return true;
  }
  return false;
}

PiecesReadAhead::PiecesReadAhead(std::string_view source) : source_(source) {
  if (!looks_tabled(source)) return;
  const auto size = static_cast<uint32_t>(source.size());
  ranges_ = ranges_of_pieces(source, margin_brace_pieces(source, 0, size), 0, TSPoint{0, 0});
  if (ranges_.size() < 2) {
    ranges_.clear();
    return;
  }
  try {
    reader_ = std::jthread(
        [this, source] { trees_ = parse_pieces(source, ranges_, nullptr, kReaderHelpers, &stop_); });
  } catch (const std::system_error&) {
    ranges_.clear();  // no thread to be had: the walk reads its stretches itself
  }
}

PiecesReadAhead::~PiecesReadAhead() {
  if (!taken_from_) stop_.store(true, std::memory_order_relaxed);
  wait();
  for (TSTree* tree : trees_)
    if (tree) ts_tree_delete(tree);
}

void PiecesReadAhead::wait() {
  if (reader_.joinable()) reader_.join();
}

TSTree* PiecesReadAhead::take(std::string_view source, uint32_t start, uint32_t end) {
  if (source.data() != source_.data() || source.size() != source_.size()) return nullptr;
  taken_from_ = true;
  wait();
  auto found = std::lower_bound(ranges_.begin(), ranges_.end(), start,
                                [](const TSRange& range, uint32_t byte) { return range.start_byte < byte; });
  if (found == ranges_.end() || found->start_byte != start || found->end_byte != end) return nullptr;
  const auto index = static_cast<std::size_t>(found - ranges_.begin());
  if (index >= trees_.size()) return nullptr;
  TSTree* tree = trees_[index];
  trees_[index] = nullptr;
  return tree;
}

PiecesReadAhead* PiecesReadAhead::current() { return installed; }

PiecesReadAhead::Scope::Scope(PiecesReadAhead* ahead) : previous_(installed) { installed = ahead; }

PiecesReadAhead::Scope::~Scope() { installed = previous_; }

}  // namespace parser
