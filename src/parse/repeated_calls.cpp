// Folding a caller's calls of one callee into one edge; see repeated_calls.h.
#include "parse/repeated_calls.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>

namespace parser {

namespace {

std::string_view optional_text(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace

void merge_call_lines(CodeEdge& into, std::uint64_t call_line, const std::vector<std::uint64_t>& later_lines) {
  std::vector<std::uint64_t> lines = into.later_lines;
  if (into.call_line != 0) lines.push_back(into.call_line);
  if (call_line != 0) lines.push_back(call_line);
  lines.insert(lines.end(), later_lines.begin(), later_lines.end());
  std::erase(lines, 0);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  if (lines.empty()) return;
  into.call_line = lines.front();
  into.later_lines.assign(lines.begin() + 1, lines.end());
}

namespace {

bool is_placeholder(const CodeEdge& edge) { return edge.target.starts_with("call_"); }

// A placeholder id of its own for a callee written otherwise than another
// whose id it shares: the id folds case, punctuation and leading
// underscores, so `__zone_watermark_ok` and `zone_watermark_ok` of one
// caller would otherwise be one edge (the graph keys an edge by its two
// ends), the first name's, and the other call lost.
std::string distinct_placeholder(std::string_view target, std::string_view written) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the callee as written
  for (unsigned char c : written) hash = (hash ^ c) * 1099511628211ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(target);
  id += "_x";
  for (int shift = 60; shift >= 0; shift -= 4) id += kHex[(hash >> shift) & 0xf];
  return id;
}

}  // namespace

void fold_repeated_calls(std::vector<CodeEdge>& edges) {
  // A placeholder's written callee is part of its key: two callees of one
  // placeholder id are two calls (see distinct_placeholder).
  using Key = std::tuple<std::string_view, std::string_view, std::string_view, std::string_view, std::string_view>;
  std::map<Key, std::size_t> first;
  std::vector<bool> folded(edges.size(), false);
  bool any = false;
  std::map<std::pair<std::string_view, std::string_view>, std::string_view> written_of;  // (source, placeholder)
  std::vector<std::pair<std::size_t, std::string>> renamed;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const CodeEdge& edge = edges[i];
    if (edge.relation != EdgeRelation::Calls) continue;
    const std::string_view written = is_placeholder(edge) ? optional_text(edge.target_name) : std::string_view();
    Key key{edge.source, edge.target, optional_text(edge.super_base), optional_text(edge.call_evidence), written};
    auto [at, fresh] = first.try_emplace(key, i);
    if (fresh) {
      if (is_placeholder(edge)) {
        auto [owner, new_pair] = written_of.try_emplace({edge.source, edge.target}, written);
        if (!new_pair && owner->second != written) renamed.emplace_back(i, distinct_placeholder(edge.target, written));
      }
      continue;
    }
    merge_call_lines(edges[at->second], edge.call_line, edge.later_lines);
    folded[i] = true;
    any = true;
  }
  // Renamed once every key is read: the keys view the targets.
  for (auto& [index, id] : renamed) edges[index].target = std::move(id);
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (!folded[i]) {
      if (kept != i) edges[kept] = std::move(edges[i]);
      ++kept;
    }
  edges.resize(kept);
}

std::string encode_later_lines(const std::vector<std::uint64_t>& lines) {
  std::string text;
  for (std::uint64_t line : lines) {
    if (!text.empty()) text += ',';
    text += std::to_string(line);
  }
  return text;
}

std::vector<std::uint64_t> decode_later_lines(std::string_view text) {
  std::vector<std::uint64_t> lines;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    std::uint64_t line = 0;
    auto [next, error] = std::from_chars(at, end, line);
    if (error == std::errc() && line != 0) lines.push_back(line);
    if (next == at) ++next;
    while (next < end && *next != ',') ++next;
    at = next + (next < end ? 1 : 0);
  }
  return lines;
}

std::vector<std::int64_t> all_call_lines(std::int64_t call_line, std::string_view later_lines) {
  std::vector<std::int64_t> lines = {call_line};
  for (std::uint64_t line : decode_later_lines(later_lines)) lines.push_back(static_cast<std::int64_t>(line));
  return lines;
}

}  // namespace parser
