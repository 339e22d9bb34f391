#include "terminal/wrap.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "terminal/cell_width.h"

namespace terminal {
namespace {

// A run of a span's text: one blank, or a piece of a word (the characters
// between blanks within one span). A word may go on in the next span.
struct Token {
  std::uint32_t span;
  std::uint32_t offset;  // in the span's text
  std::uint32_t length;  // bytes
  std::int32_t width;
  std::uint32_t space;  // 0 or 1
};

// A place between two characters: a token and a byte offset in it.
struct Position {
  size_t token = 0;
  std::uint32_t byte = 0;
  bool operator==(const Position&) const = default;
};

// The line's tokens, into `tokens` (a buffer the caller reuses: a
// transcript is measured line by line every frame).
void tokens_of(const Line& line, std::vector<Token>& tokens) {
  tokens.clear();
  for (size_t s = 0; s < line.spans.size(); ++s) {
    const std::string_view text = line.spans[s].text;
    const auto span = static_cast<std::uint32_t>(s);
    // The word being gathered: its start, bytes and width.
    size_t word_start = 0, word_end = 0;
    int word_width = 0;
    bool in_word = false;
    // Fields set in place: a token built aside and copied in stalls the
    // store buffer, the slowest step of measuring a transcript.
    auto add = [&](size_t start, size_t length, int width, bool space) {
      Token& token = tokens.emplace_back();
      token.span = span;
      token.offset = static_cast<std::uint32_t>(start);
      token.length = static_cast<std::uint32_t>(length);
      token.width = width;
      token.space = space ? 1 : 0;
    };
    auto end_word = [&] {
      if (in_word) add(word_start, word_end - word_start, word_width, false);
      in_word = false;
    };
    size_t at = 0;
    while (at < text.size()) {
      unsigned char c = static_cast<unsigned char>(text[at]);
      if (c > 0x20 && c < 0x7f) {  // the common case: a run of printable ASCII
        size_t start = at;
        while (at < text.size() && static_cast<unsigned char>(text[at]) > 0x20 && static_cast<unsigned char>(text[at]) < 0x7f) ++at;
        if (!in_word) {
          in_word = true;
          word_start = start;
          word_width = 0;
        }
        word_width += static_cast<int>(at - start);
        word_end = at;
        continue;
      }
      Grapheme g = next_grapheme(text, at);
      if (g.is_space()) {
        end_word();
        add(at, g.length, 1, true);
      } else {
        if (!in_word) {
          in_word = true;
          word_start = at;
          word_width = 0;
        }
        word_width += g.width;
        word_end = at + g.length;
      }
      at += g.length;
    }
    end_word();
  }
}

// The layout routine both the drawing and the counting use: calls
// `row(begin, end)` for each row, in order.
template <typename OnRow>
void layout_rows(const Line& line, const std::vector<Token>& t, int width, OnRow&& row) {
  width = std::max(width, 1);
  const size_t n = t.size();
  size_t i = 0;
  Position row_begin;
  int column = 0;
  bool first_row = true, any = false;
  auto end_row = [&](Position end, Position next_begin) {
    row(row_begin, end);
    any = true;
    row_begin = next_begin;
    column = 0;
    first_row = false;
  };
  while (i < n) {
    size_t j = i;
    if (t[i].space) {
      while (j < n && t[j].space) ++j;
      if (!first_row && column == 0) {  // blanks opening a continuation row
        i = j;
        row_begin = Position{j, 0};
        continue;
      }
      size_t k = i;
      while (k < j && column + 1 <= width) ++k, ++column;
      if (k < j) end_row(Position{k, 0}, Position{j, 0});  // the rest of the blanks fall at the break
      i = j;
      continue;
    }
    int word = 0;
    while (j < n && !t[j].space) word += t[j++].width;
    if (column + word <= width) {
      column += word;
      i = j;
      continue;
    }
    if (column > 0 && word <= width) {
      // The row's trailing blanks are dropped with the break.
      size_t end = i;
      while (end > row_begin.token && t[end - 1].space) --end;
      Position cut{end, 0};
      end_row(cut == row_begin ? Position{i, 0} : cut, Position{i, 0});  // leading blanks alone stay a row
      continue;
    }
    // Longer than the row: cut between characters.
    for (; i < j; ++i) {
      std::string_view text = std::string_view(line.spans[t[i].span].text).substr(t[i].offset, t[i].length);
      for (size_t at = 0; at < text.size();) {
        Grapheme g = next_grapheme(text, at);
        if (g.width > 0 && column > 0 && column + g.width > width) {
          Position here{i, static_cast<std::uint32_t>(at)};
          end_row(here, here);
        }
        column += g.width;
        at += g.length;
      }
    }
  }
  if (!(row_begin == Position{n, 0}) || !any) row(row_begin, Position{n, 0});
}

}  // namespace

std::vector<Line> wrap_line(const Line& line, int width) {
  std::vector<Token> tokens;
  tokens_of(line, tokens);
  std::vector<Line> out;
  layout_rows(line, tokens, width, [&](Position begin, Position end) {
    Line wrapped;
    wrapped.style = line.style;
    wrapped.alignment = line.alignment;
    std::optional<std::uint32_t> last_span;
    for (size_t k = begin.token; k < tokens.size() && (k < end.token || (k == end.token && end.byte > 0)); ++k) {
      const Token& token = tokens[k];
      std::uint32_t from = k == begin.token ? begin.byte : 0;
      std::uint32_t to = k == end.token ? end.byte : token.length;
      if (to <= from) continue;
      const Span& source = line.spans[token.span];
      if (last_span != token.span) wrapped.spans.push_back(Span{"", source.style});
      last_span = token.span;
      wrapped.spans.back().text.append(source.text, token.offset + from, to - from);
    }
    out.push_back(std::move(wrapped));
  });
  return out;
}

namespace {

int count_rows(const Line& line, int width, std::vector<Token>& tokens) {
  tokens_of(line, tokens);
  int rows = 0;
  layout_rows(line, tokens, width, [&](Position, Position) { ++rows; });
  return rows;
}

}  // namespace

int wrapped_row_count(const Line& line, int width) {
  thread_local std::vector<Token> tokens;  // reused: callers count line after line
  return count_rows(line, width, tokens);
}

int wrapped_row_count(const Text& text, int width) {
  std::vector<Token> tokens;
  int rows = 0;
  for (const Line& line : text.lines) rows += count_rows(line, width, tokens);
  return rows;
}

}  // namespace terminal
