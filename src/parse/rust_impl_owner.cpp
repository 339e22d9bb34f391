// The self type of a Rust impl block; see rust_impl_owner.h.
#include "parse/rust_impl_owner.h"

#include <vector>

#include "base/text.h"

namespace parser {
namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The offset just past a literal or comment starting at `at`, or `at`
// when none starts there. A quote is a char literal only when a closing
// quote follows one character (or an escape) later: `'a` is a lifetime.
std::size_t past_literal(std::string_view text, std::size_t at) {
  if (text.compare(at, 2, "//") == 0) {
    const std::size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end;
  }
  if (text.compare(at, 2, "/*") == 0) {
    int depth = 0;
    for (std::size_t i = at; i + 1 < text.size(); ++i) {
      if (text.compare(i, 2, "/*") == 0) ++depth, ++i;
      else if (text.compare(i, 2, "*/") == 0 && --depth == 0) return i + 2;
      else if (text.compare(i, 2, "*/") == 0) ++i;
    }
    return text.size();
  }
  if (text[at] == 'r' && (at == 0 || !is_name_char(text[at - 1]))) {
    // A raw string: r"..." or r#"..."#.
    std::size_t i = at + 1;
    std::size_t hashes = 0;
    while (i < text.size() && text[i] == '#') ++hashes, ++i;
    if (i < text.size() && text[i] == '"') {
      const std::string close = "\"" + std::string(hashes, '#');
      const std::size_t end = text.find(close, i + 1);
      return end == std::string_view::npos ? text.size() : end + close.size();
    }
    return at;
  }
  if (text[at] == '"') {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == '\\') ++i;
      else if (text[i] == '"') return i + 1;
    }
    return text.size();
  }
  if (text[at] == '\'') {
    if (at + 2 < text.size() && text[at + 1] != '\\' && text[at + 2] == '\'') return at + 3;
    if (at + 1 < text.size() && text[at + 1] == '\\') {
      const std::size_t end = text.find('\'', at + 2);
      return end == std::string_view::npos ? text.size() : end + 1;
    }
  }
  return at;
}

// Past a `<...>` group opening at `at` (an arrow's `>` is not a close).
std::size_t past_angles(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '<') ++depth;
    else if (text[i] == '>' && (i == 0 || text[i - 1] != '-') && --depth == 0) return i + 1;
  }
  return text.size();
}

// "IndexMap" of an impl header's text after `impl`.
std::string self_type_of(std::string_view header) {
  header = base::trim(header);
  if (header.starts_with('<')) header = base::trim(header.substr(past_angles(header, 0)));
  // `Trait for Type`: the type follows the first top-level " for ".
  int depth = 0;
  for (std::size_t i = 0; i + 5 <= header.size(); ++i) {
    const char c = header[i];
    if (c == '<' || c == '(' || c == '[') ++depth;
    else if ((c == '>' && (i == 0 || header[i - 1] != '-')) || c == ')' || c == ']') --depth;
    else if (depth == 0 && header.compare(i, 5, " for ") == 0) {
      header = base::trim(header.substr(i + 5));
      break;
    }
  }
  if (const std::size_t where = header.find(" where"); where != std::string_view::npos) header = header.substr(0, where);
  if (const std::size_t where = header.find("\nwhere"); where != std::string_view::npos) header = header.substr(0, where);
  while (true) {
    header = base::trim(header);
    if (header.starts_with('&')) header.remove_prefix(1);
    else if (header.starts_with('\'')) {
      std::size_t i = 1;
      while (i < header.size() && is_name_char(header[i])) ++i;
      header.remove_prefix(i);
    } else if (header.starts_with("mut ")) header.remove_prefix(4);
    else if (header.starts_with("dyn ")) header.remove_prefix(4);
    else break;
  }
  // The path's last segment, before its generic arguments.
  std::size_t end = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header.compare(i, 2, "::") == 0) {
      start = i + 2;
      ++i;
      continue;
    }
    if (!is_name_char(header[i])) break;
    end = i + 1;
  }
  return end > start ? std::string(header.substr(start, end - start)) : std::string();
}

}  // namespace

std::string rust_impl_type_at(std::string_view text, std::int64_t row) {
  if (row < 0) return {};
  // The offset where the row starts.
  std::size_t limit = 0;
  for (std::int64_t seen = 0; seen < row; ++seen) {
    const std::size_t newline = text.find('\n', limit);
    if (newline == std::string_view::npos) return {};
    limit = newline + 1;
  }
  // Each open brace before the row with where its header began (just past
  // the last `;`, `{` or `}` before it).
  struct Open {
    std::size_t header_start, brace;
  };
  std::vector<Open> open;
  std::size_t statement_start = 0;
  for (std::size_t i = 0; i < limit;) {
    if (const std::size_t past = past_literal(text, i); past != i) {
      i = past;
      continue;
    }
    const char c = text[i];
    if (c == '{') {
      open.push_back({statement_start, i});
      statement_start = i + 1;
    } else if (c == '}') {
      if (!open.empty()) open.pop_back();
      statement_start = i + 1;
    } else if (c == ';') {
      statement_start = i + 1;
    }
    ++i;
  }
  if (open.empty()) return {};
  std::string_view header = base::trim(text.substr(open.back().header_start, open.back().brace - open.back().header_start));
  // Attributes and doc comments above the header.
  while (header.starts_with("#[") || header.starts_with("//") || header.starts_with("/*")) {
    std::size_t past = past_literal(header, 0);
    if (header.starts_with("#[")) {
      int depth = 0;
      past = header.size();
      for (std::size_t i = 1; i < header.size(); ++i) {
        if (header[i] == '[') ++depth;
        else if (header[i] == ']' && --depth == 0) {
          past = i + 1;
          break;
        }
      }
    }
    header = base::trim(header.substr(past));
  }
  for (std::string_view modifier : {"unsafe ", "default "})
    if (header.starts_with(modifier)) header = base::trim(header.substr(modifier.size()));
  if (!header.starts_with("impl") || (header.size() > 4 && is_name_char(header[4]))) return {};
  return self_type_of(header.substr(4));
}

}  // namespace parser
