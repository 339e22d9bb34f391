// See declaration_heads.h.
#include "tools/source/declaration_heads.h"

#include <algorithm>

#include "base/text.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/parse_source_file.h"

namespace handlers_git {

namespace {

bool is_declaration(parser::NodeKind kind) {
  using parser::NodeKind;
  switch (kind) {
    case NodeKind::Class: case NodeKind::Function: case NodeKind::Method: case NodeKind::Interface:
    case NodeKind::Struct: case NodeKind::Enum: case NodeKind::Controller: case NodeKind::Service:
    case NodeKind::Repository: case NodeKind::Type:
      return true;
    default:
      return false;
  }
}

// Languages whose bodies do not open with a brace: a head ends at the end
// of its line (outside brackets).
bool braceless(parser::Language language) {
  using parser::Language;
  return language == Language::Ruby || language == Language::Lua || language == Language::Elixir ||
         language == Language::Julia || language == Language::Haskell;
}

struct HeadTexts {
  std::string head, signature;
};

// Drops the spelling two versions of one signature may differ in: a blank
// right inside a bracket and a comma closing the parameter list.
std::string respelled(std::string_view collapsed) {
  std::string out;
  for (size_t i = 0; i < collapsed.size(); ++i) {
    const char c = collapsed[i];
    if (c == ' ' && !out.empty() && (out.back() == '(' || out.back() == '[')) continue;
    if (c == ' ' && i + 1 < collapsed.size() && (collapsed[i + 1] == ')' || collapsed[i + 1] == ']')) continue;
    out += c;
  }
  return out;
}

// From `begin` to the body: the first "{", ";" or "=>" outside brackets
// (Python: the ":" outside brackets, or the end of a statement that has
// none, as `alias = function`), or the end of the line outside brackets
// once a parameter list closed (or at once in a braceless language).
// Strings are skipped whole, and so are comments (a quote in one opens no
// string). The head is that text with its white space collapsed; the
// signature leaves out its comments and the comma before the bracket that
// closes the parameter list too, so a reformatted head reads alike.
HeadTexts head_text(std::string_view text, size_t begin, size_t limit, parser::Language language) {
  const bool python = language == parser::Language::Python;
  const bool line_ends = braceless(language);
  const bool slash_comments = !python && !line_ends;
  int depth = 0;
  bool closed_group = false;
  size_t i = begin;
  size_t line_begin = begin;
  std::string spelled;
  for (; i < limit; ++i) {
    const char c = text[i];
    if (python && c == '\n' && depth == 0) {
      // A Python statement ends with its line outside brackets, unless the
      // line ends in a backslash; a decorator's line leads to its def.
      const std::string_view line = base::trim_white_space(text.substr(line_begin, i - line_begin));
      if (!line.empty() && !line.ends_with('\\') && !line.starts_with('@') && !line.starts_with('#')) break;
      line_begin = i + 1;
      spelled += c;
      continue;
    }
    const bool line_comment = (python && c == '#') || (slash_comments && c == '/' && i + 1 < limit && text[i + 1] == '/');
    if (line_comment) {
      while (i + 1 < limit && text[i + 1] != '\n') ++i;
      continue;
    }
    if (slash_comments && c == '/' && i + 1 < limit && text[i + 1] == '*') {
      const size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos || close + 1 >= limit ? limit - 1 : close + 1;
      spelled += ' ';
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      const size_t opened = i;
      for (++i; i < limit && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      spelled.append(text.substr(opened, std::min(i + 1, limit) - opened));
      continue;
    }
    if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      if (depth == 1) {
        // The parameter list's own closing bracket: a comma before it is spelling.
        while (!spelled.empty() && (spelled.back() == ' ' || spelled.back() == '\t' || spelled.back() == '\n' ||
                                    spelled.back() == '\r'))
          spelled.pop_back();
        if (!spelled.empty() && spelled.back() == ',') spelled.pop_back();
      }
      if (--depth <= 0) {
        depth = 0;
        closed_group = true;
      }
    } else if (depth == 0) {
      if (python ? c == ':' : (c == '{' || c == ';')) break;
      if (c == '=' && i + 1 < limit && text[i + 1] == '>') break;
      if (c == '\n' && (line_ends || (closed_group && !python))) break;
    }
    spelled += c;
  }
  return {base::collapse_white_space(text.substr(begin, std::min(i, limit) - begin)),
          respelled(base::collapse_white_space(spelled))};
}

}  // namespace

bool has_declaration_parser(std::string_view path) {
  const parser::Language language = cfg::pass_language(path);
  return language != parser::Language::Unknown && language != parser::Language::Astro;
}

std::vector<DeclarationHead> declaration_heads(std::string_view path, std::string_view text) {
  std::vector<DeclarationHead> heads;
  if (!has_declaration_parser(path)) return heads;
  auto parsed = parser::parse_source_file(std::filesystem::path(std::string(path)), text);
  if (!parsed) return heads;
  std::vector<size_t> line_starts = {0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') line_starts.push_back(i + 1);
  auto offset_of = [&](std::uint64_t line, std::uint64_t column) {
    if (line >= line_starts.size()) return text.size();
    return std::min(text.size(), line_starts[line] + static_cast<size_t>(column));
  };
  using Position = std::pair<std::uint64_t, std::uint64_t>;
  auto owner_of = [&](const auto& entity) {
    const Position begin{entity.start_line, entity.start_col}, end{entity.end_line, entity.end_col};
    const parser::ParsedEntity* owner = nullptr;
    for (const auto& around : parsed->entities) {
      if (&around == &entity || !parser::is_class_like_kind(around.kind) || around.name.empty() ||
          parser::is_inheritance_marker(around.name))
        continue;
      const Position around_begin{around.start_line, around.start_col}, around_end{around.end_line, around.end_col};
      if (around_begin > begin || end > around_end || (around_begin == begin && around_end == end)) continue;
      // The innermost: the one starting last.
      if (!owner || Position{owner->start_line, owner->start_col} < around_begin) owner = &around;
    }
    return owner ? owner->name : std::string();
  };
  auto is_local = [&](const auto& entity) {
    const Position begin{entity.start_line, entity.start_col}, end{entity.end_line, entity.end_col};
    for (const auto& around : parsed->entities) {
      if (&around == &entity || around.name.empty() ||
          (around.kind != parser::NodeKind::Function && around.kind != parser::NodeKind::Method))
        continue;
      const Position around_begin{around.start_line, around.start_col}, around_end{around.end_line, around.end_col};
      if (around_begin <= begin && end <= around_end && !(around_begin == begin && around_end == end)) return true;
    }
    return false;
  };
  for (const auto& entity : parsed->entities) {
    if (!is_declaration(entity.kind) || entity.name.empty()) continue;
    // The walkers' inheritance links ("Thread::extends::models.Model") are
    // no declarations.
    if (parser::is_inheritance_marker(entity.name)) continue;
    const size_t begin = offset_of(entity.start_line, entity.start_col);
    size_t limit = std::max(begin, offset_of(entity.end_line, entity.end_col));
    if (limit == begin) limit = text.size();
    HeadTexts written = head_text(text, begin, limit, parsed->language);
    // A function stored on an object (`this.email = (message) => ...` in a
    // constructor, `exports.parse = function` in a module's wrapper) is
    // reached through that object, whatever function wrote it there.
    const size_t equals = written.head.find('=');
    const bool stored_on_object =
        equals != std::string::npos && written.head.substr(0, equals).find('.') != std::string::npos;
    const bool local = !stored_on_object && is_local(entity);
    heads.push_back({entity.name, std::string(parser::node_kind_label(entity.kind)), std::move(written.head),
                     static_cast<std::int64_t>(entity.start_line) + 1, owner_of(entity), local,
                     std::move(written.signature)});
  }
  std::stable_sort(heads.begin(), heads.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  return heads;
}

std::vector<size_t> match_declarations(const std::vector<DeclarationHead>& before,
                                       const std::vector<DeclarationHead>& after) {
  std::vector<size_t> matched(before.size(), std::string::npos);
  std::vector<bool> taken(after.size(), false);
  auto same = [](const DeclarationHead& a, const DeclarationHead& b) {
    return a.name == b.name && a.kind == b.kind && a.owner == b.owner;
  };
  for (size_t i = 0; i < before.size(); ++i)
    for (size_t j = 0; j < after.size(); ++j)
      if (!taken[j] && same(before[i], after[j]) && before[i].head == after[j].head) {
        matched[i] = j;
        taken[j] = true;
        break;
      }
  for (size_t i = 0; i < before.size(); ++i) {
    if (matched[i] != std::string::npos) continue;
    for (size_t j = 0; j < after.size(); ++j)
      if (!taken[j] && same(before[i], after[j])) {
        matched[i] = j;
        taken[j] = true;
        break;
      }
  }
  return matched;
}

bool same_declaration(const DeclarationHead& a, const DeclarationHead& b) {
  return a.name == b.name && a.kind == b.kind && a.owner == b.owner && a.head == b.head;
}

std::vector<bool> unpaired_after(const std::vector<size_t>& matched, std::size_t after_count) {
  std::vector<bool> unpaired(after_count, true);
  for (size_t j : matched)
    if (j != std::string::npos && j < after_count) unpaired[j] = false;
  return unpaired;
}

}  // namespace handlers_git
