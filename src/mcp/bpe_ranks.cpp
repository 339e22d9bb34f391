/*
 * Turns the tiktoken JSON text into a lookup table from token bytes to rank, and carries that JSON
 * inside the program. The assembler block embeds the data file between two labels, and
 * embedded_cl100k_json gives the bytes between them as a view. from_tiktoken_json takes such a
 * text, decodes the base64 tokens into one shared buffer, then fills the map with views into it.
 * The buffer must be complete before the first view is made. Malformed data ends the load with an
 * error, so no partly filled table gets out.
 */
#include "mcp/bpe_ranks.h"
#include "base/json_text.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

// The rank data file itself is linked in as read-only bytes; its path comes
// from the build (cmake/bpe_ranks.cmake), which also rebuilds this file when
// the data changes.
#ifndef CVN_CL100K_JSON
#error "CVN_CL100K_JSON must name the cl100k_base rank data file"
#endif

// .incbin copies the file's bytes as they are and adds no terminating zero, so the end label is
// what gives the length. The push and pop of the section put the assembler back where the compiler
// left it.
asm(".pushsection .rodata.cvn_cl100k, \"a\", @progbits\n"
    ".global cvn_cl100k_json_begin\n"
    ".hidden cvn_cl100k_json_begin\n"
    "cvn_cl100k_json_begin:\n"
    ".incbin \"" CVN_CL100K_JSON "\"\n"
    ".global cvn_cl100k_json_end\n"
    ".hidden cvn_cl100k_json_end\n"
    "cvn_cl100k_json_end:\n"
    ".popsection\n");

// C linkage keeps the names unmangled, so that they match the labels above; as arrays, the names
// stand for the addresses themselves.
extern "C" const char cvn_cl100k_json_begin[];
extern "C" const char cvn_cl100k_json_end[];

namespace mcp {
namespace {

// Maps the 64 alphabet characters to 0..63 and every other byte value to -1, which append_base64
// takes as malformed.
constexpr std::array<int8_t, 256> base64_table() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

// Appends the decoded bytes of one padded base64 word; false when malformed.
bool append_base64(std::string_view word, std::string& out) {
  static constexpr auto table = base64_table();
  uint32_t buffer = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : word) {
    if (c == '=') {
      ++padding;
      continue;
    }
    // Padding may stand at the end only: a character after '=' makes the word malformed.
    if (padding > 0) return false;
    int8_t value = table[static_cast<unsigned char>(c)];
    if (value < 0) return false;
    buffer = (buffer << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // On false, `out` may already hold some bytes of the word; the caller then drops the whole
  // table.
  return !word.empty() && padding <= 2;
}

std::vector<std::string_view> split_on_blanks(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    // Skips the empty stretch between neighbouring blanks, so a run of blanks separates words like
    // a single one.
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace

base::Result<BpeRanks> BpeRanks::from_tiktoken_json(std::string_view json) {
  auto data = base::parse_json_or_discarded(json);
  if (data.is_discarded() || !data.is_object()) return base::fail("rank data is not a JSON object");
  const auto pattern = data.find("pat_str");
  const auto specials = data.find("special_tokens");
  const auto ranks = data.find("bpe_ranks");
  if (pattern == data.end() || !pattern->is_string() || ranks == data.end() || !ranks->is_string())
    return base::fail("rank data lacks pat_str or bpe_ranks");

  BpeRanks table;
  table.pattern_ = pattern->get<std::string>();
  if (specials != data.end() && specials->is_object()) {
    for (const auto& [text, rank] : specials->items()) {
      if (!rank.is_number_unsigned()) return base::fail("special token {} has no rank", text);
      table.special_tokens_.emplace_back(text, rank.get<std::uint32_t>());
    }
  }

  // Decode every token first, then index: the byte buffer must not grow
  // once views into it exist.
  const auto& text = ranks->get_ref<const std::string&>();
  std::vector<std::pair<size_t, std::uint32_t>> ends;  // end offset and rank of each token
  table.bytes_ = std::make_unique<std::string>();
  table.bytes_->reserve(text.size());
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    auto words = split_on_blanks(std::string_view(text).substr(line_start, line_end - line_start));
    line_start = line_end + 1;
    if (words.empty()) continue;
    if (words.size() < 2) return base::fail("rank data line without a first rank");
    std::uint32_t rank = 0;
    auto [ptr, ec] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), rank);
    // The pointer test refuses trailing characters, such as "12x", which from_chars alone would
    // read as 12.
    if (ec != std::errc() || ptr != words[1].data() + words[1].size()) return base::fail("bad first rank in rank data");
    // The first word of a line is not looked at, and the second is the rank of the third: "! 5
    // IQ== Ig==" gives '!' rank 5 and '"' rank 6.
    for (size_t i = 2; i < words.size(); ++i, ++rank) {
      if (!append_base64(words[i], *table.bytes_)) return base::fail("bad base64 token in rank data");
      // Offsets, not views, are kept while the buffer grows; the two tokens of that line end at 1
      // and 2.
      ends.emplace_back(table.bytes_->size(), rank);
    }
  }
  if (ends.empty()) return base::fail("rank data holds no tokens");

  table.ranks_.reserve(ends.size());
  std::string_view all(*table.bytes_);
  size_t start = 0;
  for (const auto& [end, rank] : ends) {
    // Each token runs from the previous end to its own. For bytes that occur twice, emplace keeps
    // the first rank.
    table.ranks_.emplace(all.substr(start, end - start), rank);
    start = end;
  }
  return table;
}

std::string_view embedded_cl100k_json() {
  return std::string_view(cvn_cl100k_json_begin, static_cast<size_t>(cvn_cl100k_json_end - cvn_cl100k_json_begin));
}

}  // namespace mcp
