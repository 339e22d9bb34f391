/*
 * Collects what a note refers to in two separate scans. Symbols come from a hand-written walk over
 * backticks, which skips fenced blocks and reduces each inline span to one identifier. Files come
 * from a regular expression over double-bracket links, filtered to those that look like paths.
 * Both lists then lose their repeats, keeping the order of the text.
 */
#include "memory/note_mentions.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/panic.h"
#include "base/text.h"
#include "base/unicode_class.h"

namespace local_memory {
namespace {

// Compared with the lower-cased symbol, so entries here must be lower case.
constexpr std::array<std::string_view, 23> kStopWords = {"a",  "an", "as", "at", "be", "by",  "if",  "in",
                                                         "is", "it", "no", "of", "on", "or",  "so",  "to",
                                                         "up", "we", "and", "for", "not", "the", "you"};

constexpr std::array<std::string_view, 27> kFileEndings = {
    ".rs",  ".ts",    ".tsx", ".js",     ".jsx", ".py",  ".go",   ".java", ".cs",  ".rb",  ".php", ".kt",   ".swift", ".c",
    ".cc",  ".cpp",   ".h",   ".hpp",    ".md",  ".astro", ".vue", ".svelte", ".yml", ".yaml", ".toml", ".json", ".sql"};

// True for "_x2", false for "2fast" and for empty text. Letters of any script pass, but invalid
// UTF-8 fails the whole name.
bool is_identifier(std::string_view text) {
  bool first = true;
  for (size_t at = 0; at < text.size();) {
    size_t length = base::utf8_sequence_length(text, at);
    if (length == 0) return false;
    char32_t c = base::decode_utf8(text, at, length);
    bool ok = c == '_' || base::is_alphabetic(c) || (!first && base::is_numeric(c));
    if (!ok) return false;
    first = false;
    at += length;
  }
  return !first;
}

// The identifier a code span names: the last piece after "::" or ".".
std::optional<std::string> span_symbol(std::string_view content) {
  // `Foo::bar` and `foo.bar` both give "bar", while `run()` gives nothing because parentheses are
  // no part of an identifier. The 128-byte limit applies to the whole span, before the qualifier
  // is taken off.
  std::string_view span = base::trim_white_space(content);
  if (span.empty() || span.size() > 128) return std::nullopt;
  if (size_t at = span.rfind("::"); at != std::string_view::npos)
    span = span.substr(at + 2);
  else if (size_t dot = span.rfind('.'); dot != std::string_view::npos)
    span = span.substr(dot + 1);
  span = base::trim_white_space(span);
  if (span.empty() || !is_identifier(span)) return std::nullopt;
  std::string lower = base::ascii_lower(span);
  if (std::find(kStopWords.begin(), kStopWords.end(), lower) != kStopWords.end()) return std::nullopt;
  // Lower case served the stop-word test only; the symbol keeps its own spelling.
  return std::string(span);
}

std::vector<std::string> span_symbols(std::string_view text) {
  std::vector<std::string> symbols;
  size_t at = 0;
  while (at < text.size()) {
    size_t tick = text.find('`', at);
    if (tick == std::string_view::npos) break;
    // Tested before inline spans, or the fence's ticks would be read as empty spans and the code
    // inside searched for symbols. A fence that is never closed ends the scan.
    if (text.substr(tick, 3) == "```") {
      size_t close = tick + 3 <= text.size() ? text.find("```", tick + 3) : std::string_view::npos;
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    size_t end = tick + 1;
    while (end < text.size() && text[end] != '`' && text[end] != '\n') ++end;
    if (end >= text.size()) break;
    // A span may not cross a line, so a stray backtick is given up here and cannot pair with one
    // on a later line.
    if (text[end] == '\n') {
      at = end;
      continue;
    }
    if (auto symbol = span_symbol(text.substr(tick + 1, end - tick - 1))) symbols.push_back(std::move(*symbol));
    at = end + 1;
  }
  return symbols;
}

// "src/main" and "README.md" pass, "design notes" does not. The endings are matched
// case-sensitively.
bool looks_like_file(std::string_view link) {
  if (link.find('/') != std::string_view::npos) return true;
  return std::any_of(kFileEndings.begin(), kFileEndings.end(), [&](std::string_view e) { return link.ends_with(e); });
}

}  // namespace

const base::Regex& wiki_link_pattern() {
  static const base::Regex pattern = [] {
    auto compiled = base::Regex::compile(R"(\[\[([^\]\n]+)\]\])");
    if (!compiled) base::panic("wiki-link pattern does not compile: " + compiled.error().message());
    return *compiled;
  }();
  return pattern;
}

NoteMentions extract_mentions(std::string_view text) {
  NoteMentions mentions;
  mentions.symbols = span_symbols(text);
  // Owns the text that the matches are taken from; the links are copied into `files` before it
  // goes away.
  std::string subject = base::is_valid_utf8(text) ? std::string(text) : base::lossy_utf8(text);
  for (const auto& match : wiki_link_pattern().find_all(subject)) {
    std::string_view link = base::trim_white_space(match.group(1));
    if (looks_like_file(link)) mentions.files.emplace_back(link);
  }
  mentions.symbols = dedup_keep_first(std::move(mentions.symbols));
  mentions.files = dedup_keep_first(std::move(mentions.files));
  return mentions;
}

// `insert` copies the text into `seen` before the move empties it, so the two steps must keep this
// order. {"b", "a", "b"} gives {"b", "a"}.
std::vector<std::string> dedup_keep_first(std::vector<std::string> texts) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> out;
  for (auto& text : texts)
    if (seen.insert(text).second) out.push_back(std::move(text));
  return out;
}

}  // namespace local_memory
