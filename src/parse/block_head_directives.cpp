#include "parse/block_head_directives.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "base/text.h"
#include "parse/comment_blanking.h"

namespace parser {
namespace {

struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;  // before the line break
  std::string_view text;
};

std::vector<Line> lines_of(std::string_view source) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin <= source.size()) {
    std::size_t end = source.find('\n', begin);
    if (end == std::string_view::npos) end = source.size();
    lines.push_back({begin, end, source.substr(begin, end - begin)});
    if (end == source.size()) break;
    begin = end + 1;
  }
  return lines;
}

// The directive a line holds (`if`, `ifdef`, `endif`, ...), "" for a line
// of code.
std::string_view directive_of(std::string_view line) {
  line = base::trim(line);
  if (!line.starts_with('#')) return {};
  line = base::trim(line.substr(1));
  std::size_t end = 0;
  while (end < line.size() && line[end] >= 'a' && line[end] <= 'z') ++end;
  return line.substr(0, end);
}

bool opens_conditional(std::string_view directive) { return directive.starts_with("if"); }

// Whether a code line leaves a statement's head open: it ends with none of
// the marks that close a statement, a block or a list item. (A comment at
// its end is not read past: such a line is left alone.)
bool unfinished_head(std::string_view line) {
  line = base::trim(line);
  if (line.empty() || line.find("//") != std::string_view::npos || line.find("/*") != std::string_view::npos ||
      line.find("*/") != std::string_view::npos)
    return false;
  const char last = line.back();
  return last != ';' && last != '{' && last != '}' && last != ',' && last != ':' && last != '\\';
}

void blank(std::string& text, const Line& line) {
  for (std::size_t at = line.begin; at < line.end; ++at)
    if (text[at] != '\r') text[at] = ' ';
}

bool identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name a type head on the lines [from, to) declares: its last word,
// when a `class`, `struct` or `union` keyword stands before it (alone or
// as a macro's argument); "" for anything else (an `if` head, a head with
// bases, a template, a comment).
std::string_view type_head_name(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
  bool keyword = false;
  std::string_view last;
  for (std::size_t at = from; at < to; ++at) {
    const std::string_view text = lines[at].text;
    for (std::size_t i = 0; i < text.size();) {
      if (!identifier_byte(text[i])) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '(' && text[i] != ')') return {};
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < text.size() && identifier_byte(text[end])) ++end;
      last = text.substr(i, end - i);
      if (last == "class" || last == "struct" || last == "union") keyword = true;
      i = end;
    }
  }
  if (!keyword || last == "class" || last == "struct" || last == "union") return {};
  return last;
}

// Whether the text may hold a conditional at all: most files hold none.
bool may_hold_conditionals(std::string_view source) {
  return source.find("#if") != std::string_view::npos || source.find("# if") != std::string_view::npos;
}

// The first line from `from` on that is a directive (lines.size() when none).
std::size_t next_directive(const std::vector<Line>& lines, std::size_t from) {
  while (from < lines.size() && directive_of(lines[from].text).empty()) ++from;
  return from;
}

// Whether the first line from `from` on that is not blank opens a block.
bool block_opens_after(const std::vector<Line>& lines, std::size_t from) {
  while (from < lines.size() && base::trim(lines[from].text).empty()) ++from;
  return from < lines.size() && base::trim(lines[from].text).starts_with('{');
}

}  // namespace

std::optional<std::string> blank_block_head_directives(std::string_view source) {
  if (!may_hold_conditionals(source)) return std::nullopt;
  const std::vector<Line> lines = lines_of(source);
  std::optional<std::string> out;
  for (std::size_t open = 0; open < lines.size(); ++open) {
    if (!opens_conditional(directive_of(lines[open].text)) || base::trim(lines[open].text).ends_with('\\')) continue;
    // The group's `#endif`, with no other directive before it.
    const std::size_t close = next_directive(lines, open + 1);
    if (close >= lines.size() || directive_of(lines[close].text) != "endif") continue;
    std::size_t last_code = close;
    for (std::size_t at = close; at-- > open + 1;)
      if (!base::trim(lines[at].text).empty()) {
        last_code = at;
        break;
      }
    if (last_code == close || !unfinished_head(lines[last_code].text) || !block_opens_after(lines, close + 1)) continue;
    if (!out) out.emplace(source);
    blank(*out, lines[open]);
    blank(*out, lines[close]);
    open = close;
  }
  return out;
}

std::optional<std::string> blank_twin_class_heads(std::string_view source) {
  if (!may_hold_conditionals(source)) return std::nullopt;
  const std::vector<Line> lines = lines_of(source);
  std::optional<std::string> out;
  for (std::size_t open = 0; open < lines.size(); ++open) {
    if (!opens_conditional(directive_of(lines[open].text)) || base::trim(lines[open].text).ends_with('\\')) continue;
    const std::size_t middle = next_directive(lines, open + 1);
    if (middle >= lines.size() || directive_of(lines[middle].text) != "else") continue;
    const std::size_t close = next_directive(lines, middle + 1);
    if (close >= lines.size() || directive_of(lines[close].text) != "endif" || !block_opens_after(lines, close + 1))
      continue;
    const std::string_view name = type_head_name(lines, open + 1, middle);
    if (name.empty() || name != type_head_name(lines, middle + 1, close)) continue;
    if (!out) out.emplace(source);
    blank(*out, lines[open]);
    for (std::size_t at = middle; at <= close; ++at) blank(*out, lines[at]);
    open = close;
  }
  return out;
}

namespace {

// The code lines of [from, to) that are not blank.
std::vector<std::string_view> code_lines(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
  std::vector<std::string_view> code;
  for (std::size_t at = from; at < to; ++at)
    if (!base::trim(lines[at].text).empty()) code.push_back(base::trim(lines[at].text));
  return code;
}

struct BraceBalance {
  int net = 0;     // opened less closed
  int lowest = 0;  // the least depth at a line's end
  int least = 0;   // the least depth anywhere (`} else {` goes below its line's)
};

// The braces of code lines (comments blanked), those inside string and
// character literals aside; none when a literal does not end on its line.
std::optional<BraceBalance> brace_balance(const std::vector<std::string_view>& code) {
  BraceBalance balance;
  for (std::string_view line : code) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"' || c == '\'') {
        std::size_t end = i + 1;
        while (end < line.size() && line[end] != c) end += line[end] == '\\' ? 2 : 1;
        if (end >= line.size()) return std::nullopt;
        i = end;
        continue;
      }
      balance.net += c == '{' ? 1 : c == '}' ? -1 : 0;
      balance.least = std::min(balance.least, balance.net);
    }
    balance.lowest = std::min(balance.lowest, balance.net);
  }
  return balance;
}

// The braces a branch opens and does not close (ivtv's `if (debug) {` /
// `IVTV_WARN("...");` / `} else {` against `if (1) {`); -1 when it closes
// more than it opens or a literal does not end on its line.
int open_braces(const std::vector<std::string_view>& code) {
  const std::optional<BraceBalance> balance = brace_balance(code);
  return !balance || balance->lowest < 0 ? -1 : balance->net;
}

// How a branch ends a head: 1 when it opens the block itself (`for (..)
// {` as its last line, one brace left open), 0 when the block opens after
// the conditional (`SYSCALL_DEFINE5(clone, ...)`, `if (x)`), -1 when it
// ends no head.
int head_end(const std::vector<std::string_view>& code) {
  if (code.empty() || code.back().ends_with('\\')) return -1;
  // (A literal in the head itself, `f("a")`, is read as no head.)
  if (code.back().find('"') != std::string_view::npos || code.back().find('\'') != std::string_view::npos) return -1;
  const int braces = open_braces(code);
  if (braces == 1 && code.back().ends_with('{')) return 1;
  if (braces == 0 && code.back().ends_with(')')) return 0;
  return -1;
}

}  // namespace

std::optional<std::string> blank_twin_block_heads(std::string_view source) {
  if (!may_hold_conditionals(source)) return std::nullopt;
  // (Read with comments blanked, same offsets: a branch's head may end in
  // one, `if (eof) { /* force stored file */`.)
  const std::string uncommented = blank_comments(source, CommentStyle::CFamily);
  if (uncommented.size() != source.size()) return std::nullopt;
  const std::vector<Line> lines = lines_of(uncommented);
  std::optional<std::string> out;
  for (std::size_t open = 0; open < lines.size(); ++open) {
    if (!opens_conditional(directive_of(lines[open].text)) || base::trim(lines[open].text).ends_with('\\')) continue;
    // The directives of one conditional with nothing nested: `#elif`s or
    // `#else`s up to its `#endif`.
    std::vector<std::size_t> marks{open};
    std::size_t at = next_directive(lines, open + 1);
    while (at < lines.size() && (directive_of(lines[at].text) == "elif" || directive_of(lines[at].text) == "else") &&
           !base::trim(lines[at].text).ends_with('\\')) {
      marks.push_back(at);
      at = next_directive(lines, at + 1);
    }
    if (at >= lines.size() || directive_of(lines[at].text) != "endif" || marks.size() < 2) continue;
    marks.push_back(at);
    int ends = -2;
    bool twins = true;
    for (std::size_t branch = 0; branch + 1 < marks.size() && twins; ++branch) {
      const int end = head_end(code_lines(lines, marks[branch] + 1, marks[branch + 1]));
      twins = end >= 0 && (ends == -2 || end == ends);
      ends = end;
    }
    if (!twins && marks.size() == 3) {
      // (perf's `trace__syscall_info`: one head alone in the first branch,
      // the `#else` branch the same block's other head and the block's
      // first statements. That branch is kept whole, as the build without
      // the switch reads it: its head opens the block the first's would.)
      const std::vector<std::string_view> first = code_lines(lines, open + 1, marks[1]);
      const std::vector<std::string_view> second = code_lines(lines, marks[1] + 1, at);
      const std::optional<BraceBalance> balance = brace_balance(second);
      if (first.size() == 1 && head_end(first) == 1 && second.size() > 1 && head_end({second.front()}) == 1 &&
          balance && balance->net == 1 && balance->least >= 0) {
        if (!out) out.emplace(source);
        for (std::size_t line = open; line <= marks[1]; ++line) blank(*out, lines[line]);
        blank(*out, lines[at]);
        open = at;
        continue;
      }
    }
    if (!twins || (ends == 0 && !block_opens_after(lines, at + 1))) continue;
    if (!out) out.emplace(source);
    blank(*out, lines[open]);
    for (std::size_t line = marks[1]; line <= at; ++line) blank(*out, lines[line]);
    open = at;
  }
  return out;
}

std::optional<std::string> blank_defines_before_bodies(std::string_view source) {
  if (source.find(")\n#") == std::string_view::npos && source.find(")\r\n#") == std::string_view::npos)
    return std::nullopt;
  const std::vector<Line> lines = lines_of(source);
  std::optional<std::string> out;
  for (std::size_t head = 0; head + 2 < lines.size(); ++head) {
    const std::string_view text = base::trim(lines[head].text);
    if (text.empty() || !text.ends_with(')') || !directive_of(text).empty()) continue;
    // `#define`s and `#undef`s, continuations included, then the body.
    std::size_t at = head + 1;
    bool defines = false;
    while (at < lines.size()) {
      const std::string_view directive = directive_of(lines[at].text);
      if (directive != "define" && directive != "undef") break;
      defines = true;
      while (at < lines.size() && base::trim(lines[at].text).ends_with('\\')) ++at;
      ++at;
    }
    if (!defines || at >= lines.size() || base::trim(lines[at].text) != "{" || !lines[at].text.starts_with('{'))
      continue;
    if (!out) out.emplace(source);
    for (std::size_t line = head + 1; line < at; ++line) blank(*out, lines[line]);
    head = at;
  }
  return out;
}

std::optional<std::string> blank_split_block_directives(std::string_view source) {
  if (!may_hold_conditionals(source)) return std::nullopt;
  const std::string uncommented = blank_comments(source, CommentStyle::CFamily);
  if (uncommented.size() != source.size()) return std::nullopt;
  const std::vector<Line> lines = lines_of(uncommented);
  struct Part {
    std::size_t open = 0;
    std::size_t close = 0;
    BraceBalance balance;
  };
  // The unbalanced conditionals of each condition, in the file's order.
  std::map<std::string_view, std::vector<Part>> parts;
  for (std::size_t open = 0; open < lines.size(); ++open) {
    if (!opens_conditional(directive_of(lines[open].text)) || base::trim(lines[open].text).ends_with('\\')) continue;
    const std::size_t close = next_directive(lines, open + 1);
    if (close >= lines.size() || directive_of(lines[close].text) != "endif") continue;
    const std::optional<BraceBalance> balance = brace_balance(code_lines(lines, open + 1, close));
    if (balance && (balance->net != 0 || balance->least < 0))
      parts[base::trim(lines[open].text)].push_back({open, close, *balance});
    open = close;
  }
  std::optional<std::string> out;
  for (const auto& [condition, group] : parts) {
    int depth = 0;
    bool nested = true;
    for (const Part& part : group) {
      nested = nested && depth + part.balance.least >= 0;
      depth += part.balance.net;
    }
    if (!nested || depth != 0) continue;
    if (!out) out.emplace(source);
    for (const Part& part : group) {
      blank(*out, lines[part.open]);
      blank(*out, lines[part.close]);
    }
  }
  return out;
}

}  // namespace parser
