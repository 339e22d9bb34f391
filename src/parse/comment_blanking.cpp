// Comments blanked out; see comment_blanking.h.
#include "parse/comment_blanking.h"

#include "parse/logical_lines.h"

namespace parser {
namespace {

void blank(std::string& out, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < out.size(); ++i)
    if (out[i] != '\n' && out[i] != '\r') out[i] = ' ';
}

// The offset after the string that opens at `i` (its quote), escapes
// honoured; a one-line string ends at the line break.
std::size_t string_end(std::string_view text, std::size_t i, bool multiline) {
  const char quote = text[i];
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == quote) return i + 1;
    if (text[i] == '\n' && !multiline) return i;
  }
  return text.size();
}

// Whether a '/' at `i` starts a regular-expression literal: the last code
// byte before it is an operator or an opening bracket (or there is none).
bool starts_regex(std::string_view text, std::size_t i) {
  while (i > 0) {
    const char c = text[--i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    return std::string_view("(,=:[!&|?{};+-*%<>~^").find(c) != std::string_view::npos;
  }
  return true;
}

std::size_t regex_end(std::string_view text, std::size_t i) {
  bool in_class = false;
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') ++i;
    else if (c == '\n') return i;
    else if (c == '[') in_class = true;
    else if (c == ']') in_class = false;
    else if (c == '/' && !in_class) return i + 1;
  }
  return text.size();
}

thread_local BlankedCommentsReuse* current_reuse = nullptr;

std::string blanked(std::string_view text, CommentStyle style);

}  // namespace

BlankedCommentsReuse::BlankedCommentsReuse(std::string_view text) : text_(text), outer_(current_reuse) {
  current_reuse = this;
}

BlankedCommentsReuse::~BlankedCommentsReuse() { current_reuse = outer_; }

const std::string* BlankedCommentsReuse::find(std::string_view text, CommentStyle style) {
  // (Compared byte for byte, not by address: another text may have come to
  // lie where this one lay.)
  if (style != CommentStyle::CFamily || text.size() != text_.size() || text != text_) return nullptr;
  if (!blanked_) blanked_ = blanked(text_, style);
  return &*blanked_;
}

BlankedCommentsReuse* BlankedCommentsReuse::current() { return current_reuse; }

const BlankedCommentsReuse::Spans* BlankedCommentsReuse::directive_lines(std::string_view blanked) {
  if (!blanked_ || blanked.size() != blanked_->size() || blanked != *blanked_) return nullptr;
  if (!directive_lines_) {
    const std::string_view text = *blanked_;
    Spans& spans = directive_lines_.emplace();
    for (std::size_t line = 0; line < text.size();) {
      const std::size_t end = logical_line_end(text, line);
      const std::string_view logical = text.substr(line, end - line);
      line = end + 1;
      const std::size_t first = logical.find_first_not_of(" \t");
      if (first != std::string_view::npos && logical[first] == '#')
        spans.emplace_back(static_cast<std::size_t>(logical.data() - text.data()), logical.size());
    }
  }
  return &*directive_lines_;
}

std::string blank_comments(std::string_view text, CommentStyle style) {
  // (The innermost scope alone: a nested one is for another text.)
  if (current_reuse != nullptr)
    if (const std::string* found = current_reuse->find(text, style)) return *found;
  return blanked(text, style);
}

namespace {

std::string blanked(std::string_view text, CommentStyle style) {
  std::string out(text);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (style == CommentStyle::Python) {
      if (c == '#') {
        const std::size_t end = text.find('\n', i);
        blank(out, i, end == std::string_view::npos ? n : end);
        i = end == std::string_view::npos ? n : end;
      } else if ((c == '"' || c == '\'') && text.substr(i, 3) == std::string(3, c)) {
        const std::size_t close = text.find(std::string(3, c), i + 3);
        const std::size_t end = close == std::string_view::npos ? n : close + 3;
        blank(out, i, end);
        i = end;
      } else if (c == '"' || c == '\'') {
        i = string_end(text, i, false);
      } else {
        ++i;
      }
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const std::size_t end = text.find('\n', i);
      blank(out, i, end == std::string_view::npos ? n : end);
      i = end == std::string_view::npos ? n : end;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? n : close + 2;
      blank(out, i, end);
      i = end;
    } else if (c == '/' && starts_regex(text, i)) {
      i = regex_end(text, i);
    } else if (c == '"' || c == '\'' || c == '`') {
      i = string_end(text, i, c == '`');
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

}  // namespace parser
