#include "tools/navigation/value_uses.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "mcp/call_graph.h"
#include "mcp/path_matching.h"
#include "parse/comment_blanking.h"
#include "parse/language.h"
#include "parse/line_base.h"
#include "parse/call_rules.h"
#include "parse/value_use.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/search_child.h"

namespace handlers_core {

namespace {

// Whether the text before `at` leaves a string literal open: a name in
// "use enqueue_task_fair" or 'helper' is prose or a key, not the function.
bool inside_string(std::string_view line, std::size_t at) {
  char open = '\0';
  for (std::size_t i = 0; i < at; ++i) {
    if (line[i] == '\\') ++i;
    else if (open == '\0' && (line[i] == '"' || line[i] == '\'')) open = line[i];
    else if (line[i] == open) open = '\0';
  }
  return open != '\0';
}

// Whether a member is reached through the name (`helper.start()`,
// `ops->open`, `Outer::inner`): the name is then an object, a pointer or a
// scope of that name, not the function as a value.
bool reaches_a_member(std::string_view line, std::size_t end) {
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  const std::string_view rest = line.substr(end);
  return (rest.starts_with('.') && !rest.starts_with("...")) || rest.starts_with("->") || rest.starts_with("::");
}

bool is_word_at(std::string_view text, std::size_t at, std::size_t size) {
  return (at == 0 || !parser::is_identifier_char(text[at - 1])) &&
         (at + size >= text.size() || !parser::is_identifier_char(text[at + size]));
}

// Where `word` stands whole in `text` last, before `until`; npos for none.
std::size_t last_word_before(std::string_view text, std::string_view word, std::size_t until) {
  for (std::size_t at = text.rfind(word, until); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind(word, at - 1))
    if (at + word.size() <= until && is_word_at(text, at, word.size())) return at;
  return std::string_view::npos;
}

// Whether the name at [at, end) of a Python line is bound there, not
// read: a loop's target (`for name in`, `for i, (name, x) in`), what `as`
// names (`with f() as name`), a function's parameter (`def f(self,
// name):`). A local or a parameter of the function's name is not the
// function. (Python's alone: a C `for (p = first_fn; ...)` reads it.)
bool binds_the_name(std::string_view line, std::size_t at, std::size_t end) {
  const std::size_t loop = last_word_before(line, "for", at);
  if (loop != std::string_view::npos) {
    const std::size_t in = last_word_before(line, "in", at);
    if (in == std::string_view::npos || in < loop) return true;
  }
  const std::string_view before = base::trim_white_space(line.substr(0, at));
  if (before.ends_with("as") && is_word_at(before, before.size() - 2, 2)) return true;
  const std::string_view head = base::trim_white_space(line);
  if (head.starts_with("def ") || head.starts_with("async def ")) {
    std::size_t next = end;
    while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
    const char after = next < line.size() ? line[next] : '\0';
    const char open = before.empty() ? '\0' : before.back();
    if ((open == '(' || open == ',' || open == '*') && (after == ',' || after == ')' || after == '\0')) return true;
  }
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether a member is reached just before `at`: `.field`, `->field`.
bool after_member_access(std::string_view line, std::size_t at) {
  while (at > 0 && is_blank(line[at - 1])) --at;
  return at > 0 && (line[at - 1] == '.' || (at >= 2 && line.substr(at - 2, 2) == "->"));
}

// The field a C or C++ line (comments and strings blanked) stores `name`
// in: `.reset_hw = name,`, `ops->stop = name;`, `hw->mac.ops.init =
// &name;`; "" for any other use (an argument, a local pointer, an array
// slot).
std::string stored_in_field(std::string_view line, std::string_view name) {
  for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    if (!is_word_at(line, at, name.size())) continue;
    std::size_t i = at;
    while (i > 0 && is_blank(line[i - 1])) --i;
    if (i > 0 && line[i - 1] == '&') {
      --i;
      while (i > 0 && is_blank(line[i - 1])) --i;
    }
    if (i == 0 || line[i - 1] != '=') continue;
    --i;
    // `==`, `!=`, `<=`, `+=` and the like compare or compute.
    if (i > 0 && std::string_view("=!<>+-*/%&|^").find(line[i - 1]) != std::string_view::npos) continue;
    while (i > 0 && is_blank(line[i - 1])) --i;
    const std::size_t field_end = i;
    while (i > 0 && parser::is_identifier_char(line[i - 1])) --i;
    if (i == field_end || (line[i] >= '0' && line[i] <= '9')) continue;
    if (after_member_access(line, i)) return std::string(line.substr(i, field_end - i));
  }
  return {};
}


// How a line uses `name` as a value, at its first such occurrence.
enum class ValueUseKind { none, plain, through_member };

// Whether some whole-word occurrence of `name` in the line (of a Python
// file, `python`) is a value use, and whether it is reached through a
// module or object (`utils.helper`).
ValueUseKind uses_as_value(std::string_view line, std::string_view name, bool python) {
  // A comment after the code names nothing.
  line = line.substr(0, base::code_before_comment(line, "//"));
  line = line.substr(0, base::code_before_comment(line, "/*"));
  for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if (at > 0 && parser::is_identifier_char(line[at - 1])) continue;
    if (end < line.size() && parser::is_identifier_char(line[end])) continue;
    // `p->name` is a field of that name, not the function.
    if (at >= 2 && line.substr(at - 2, 2) == "->") continue;
    if (inside_string(line, at) || reaches_a_member(line, end)) continue;
    if (python && binds_the_name(line, at, end)) continue;
    if (!parser::used_as_value_at(line, at, end)) continue;
    // `self.helper` is the object's own member: a function of that name
    // reaches it only as a method of its class, which the file defines.
    const std::string_view before = line.substr(0, at);
    const bool on_self = before.ends_with("self.") || before.ends_with("cls.") || before.ends_with("this.");
    return before.ends_with('.') && !on_self ? ValueUseKind::through_member : ValueUseKind::plain;
  }
  return ValueUseKind::none;
}

// Whether a Python file's imports name `name` (`from m import name`, a
// parenthesised list over lines, `import name`, or `*`): a plain name in
// a file that neither defines nor imports it is another thing of the file.
// `text` has its comments and strings blanked.
bool python_imports(std::string_view text, std::string_view name) {
  bool in_list = false;  // inside `from m import (` ... `)`
  const auto names_it = [&](std::string_view part) {
    if (part.find('*') != std::string_view::npos) return true;
    for (std::size_t at = part.find(name); at != std::string_view::npos; at = part.find(name, at + 1))
      if (is_word_at(part, at, name.size())) return true;
    return false;
  };
  for (std::string_view line : base::split_lines(text)) {
    const std::string_view code = base::trim_white_space(line);
    if (in_list) {
      const std::size_t close = code.find(')');
      if (names_it(code.substr(0, close))) return true;
      in_list = close == std::string_view::npos;
      continue;
    }
    std::size_t list = std::string_view::npos;
    if (code.starts_with("from ")) {
      const std::size_t import = code.find(" import ");
      if (import != std::string_view::npos) list = import + 8;
    } else if (code.starts_with("import ")) {
      list = 7;
    }
    if (list == std::string_view::npos) continue;
    const std::string_view part = code.substr(list);
    const std::size_t close = part.find(')');
    if (names_it(part.substr(0, close))) return true;
    in_list = part.starts_with('(') && close == std::string_view::npos;
  }
  return false;
}

// The comment style of the languages whose comments and strings can be
// blanked; none for the others, whose lines are read as rg gives them.
std::optional<parser::CommentStyle> comment_style(parser::Language language) {
  using L = parser::Language;
  switch (language) {
    case L::Python: return parser::CommentStyle::Python;
    case L::JavaScript: case L::TypeScript: case L::Tsx: case L::Rust: case L::Go: case L::CSharp: case L::Java:
    case L::C: case L::Cpp: case L::Swift: case L::Dart: case L::Scala: case L::Zig:
      return parser::CommentStyle::CFamily;
    default: return std::nullopt;
  }
}

// One file's lines with its comments and strings blanked (docstrings and
// comments over several lines included, which a single line cannot show),
// read once for all of its hits.
struct BlankedFile {
  std::string text;
  std::vector<std::string_view> lines;
  std::optional<bool> imports_name;  // read at the first Python use that needs it
};

// The lines of the files that hold `name` as a whole word, in rg's
// "path:line:text" form (lines over 500 bytes left out, as rg is asked):
// a C static's own file or two are read here sooner than a child process
// starts, which a callers answer of every such function would pay.
std::string lines_naming(const std::filesystem::path& root, const std::vector<std::string>& files,
                         std::string_view name) {
  std::string out;
  for (const std::string& file : files) {
    const std::string_view relative = std::string_view(file).starts_with("./") ? std::string_view(file).substr(2) : file;
    auto text = base::read_file(root / relative);
    if (!text) continue;
    const std::vector<std::string_view> lines = base::split_lines(*text);
    for (std::size_t row = 0; row < lines.size(); ++row) {
      const std::string_view line = lines[row];
      if (line.size() > 500) continue;
      for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1))
        if (is_word_at(line, at, name.size())) {
          out += fmt::format("{}:{}:{}\n", file, row + 1, line);
          break;
        }
    }
  }
  return out;
}

}  // namespace

ValueUses value_uses(const mcp::RequestContext& context, const std::filesystem::path& root, std::string_view name,
                     std::size_t limit, const std::vector<std::string>& only_files, bool setter) {
  ValueUses uses;
  // No root (a store read alone): no project text to search.
  if (name.empty() || root.empty()) return uses;
  std::string found;
  if (only_files.empty()) {
    auto run = run_rg(context, root, {"-n", "-w", "-F", "--no-heading", "--with-filename", "--max-columns", "500"},
                      std::string(name));
    if (!run || search_failed(*run)) return uses;
    found = std::move(run->output);
  } else {
    found = lines_naming(root, only_files, name);
  }
  std::map<std::string, BlankedFile, std::less<>> blanked;
  for (std::string_view output_line : output_lines(found)) {
    const std::optional<RgHit> hit = parsed_rg_hit(output_line);
    if (!hit) continue;
    const std::string_view path = hit->path;
    const std::int64_t line = hit->line;
    // Prose in documentation names functions too; only code passes them.
    if (parser::language_of_path(path) == parser::Language::Unknown) continue;
    const std::string_view text = hit->text;
    const std::string_view trimmed = base::trim_white_space(text);
    if (parser::value_bearing_part(text).empty()) continue;
    std::string_view code = text;
    BlankedFile* read_file = nullptr;
    if (const auto style = comment_style(parser::language_of_path(path))) {
      auto [file, fresh] = blanked.try_emplace(std::string(path));
      read_file = &file->second;
      if (fresh)
        if (auto read = base::read_file(root / path)) {
          file->second.text = parser::blank_comments_and_strings(*read, *style);
          file->second.lines = base::split_lines(file->second.text);
        }
      // A file that changed since rg read it (or cannot be read) keeps
      // the line as rg gave it.
      const auto& lines = file->second.lines;
      const std::size_t size = text.ends_with('\r') ? text.size() - 1 : text.size();
      if (line >= 1 && static_cast<std::size_t>(line) <= lines.size() &&
          lines[static_cast<std::size_t>(line - 1)].size() == size)
        code = lines[static_cast<std::size_t>(line - 1)];
    }
    const bool python = parser::language_of_path(path) == parser::Language::Python;
    ValueUseKind kind = uses_as_value(code, name, python);
    if (kind == ValueUseKind::none && setter && parser::assigns_property(code, name)) kind = ValueUseKind::plain;
    if (kind == ValueUseKind::none) continue;
    bool seen = true;
    if (kind == ValueUseKind::plain && read_file != nullptr && python) {
      if (!read_file->imports_name) read_file->imports_name = python_imports(read_file->text, name);
      seen = *read_file->imports_name;
    }
    const parser::Language language = parser::language_of_path(path);
    const bool c_family = language == parser::Language::C || language == parser::Language::Cpp;
    std::string field = c_family ? stored_in_field(code, name) : std::string();
    // `mac->ops.setup_physical_interface =` on the line before the value.
    if (c_family && field.empty() && read_file != nullptr && line >= 2 &&
        static_cast<std::size_t>(line - 1) <= read_file->lines.size() &&
        base::trim_white_space(read_file->lines[static_cast<std::size_t>(line - 2)]).ends_with('='))
      field = stored_in_field(std::string(read_file->lines[static_cast<std::size_t>(line - 2)]) + " " + std::string(code),
                              name);
    if (!field.empty()) uses.stored_in[field].insert("./" + std::string(path));
    uses.shown.push_back({"./" + std::string(path), line, std::string(trimmed), seen, std::move(field), ""});
    if (!uses.shown.back().field.empty()) uses.stores.push_back(uses.shown.back());
  }
  // rg's threads print files in no set order: the first shown are those
  // first by path and line, the same on every call.
  std::sort(uses.shown.begin(), uses.shown.end(), [](const ValueUse& a, const ValueUse& b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  uses.total = uses.shown.size();
  if (uses.shown.size() > limit) uses.shown.resize(limit);
  return uses;
}

namespace {

// Nearest the storing files' folders first (a driver's own calls before
// other drivers'), then by path and line: rg's threads print files in no
// set order, and the answer is the same on every call.
void order_and_cut(FieldCalls& calls, const std::set<std::string>& storing, std::size_t limit) {
  const auto nearness = [&](const ValueUse& call) {
    std::size_t nearest = 0;
    for (const std::string& file : storing) nearest = std::max(nearest, shared_folder_count(call.file, file));
    return nearest;
  };
  std::ranges::sort(calls.shown, [&](const ValueUse& a, const ValueUse& b) {
    const std::size_t near_a = nearness(a), near_b = nearness(b);
    if (near_a != near_b) return near_a > near_b;
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  if (calls.shown.size() > limit) calls.shown.resize(limit);
}

// Files read for the struct each call through the field is of.
constexpr std::size_t kCallFilesRead = 200;

}  // namespace

void add_calls_through_fields(const mcp::RequestContext& context, const std::filesystem::path& root,
                              ValueUses& uses, std::size_t limit) {
  uses.through.clear();
  uses.call_places.clear();
  if (uses.stored_in.empty() || root.empty()) return;
  std::set<std::string> fields;
  for (const auto& [field, files] : uses.stored_in) fields.insert(field);
  uses.call_places = search_field_calls(context, root, fields);
  std::vector<FieldCalls> through;
  for (const std::string& field : fields) {
    FieldCalls calls{field, {}, 0, {}, 0, 0};
    for (const FieldPlace& place : uses.call_places)
      if (place.field == field) calls.shown.push_back({place.file, place.line, place.text, true, "", ""});
    calls.total = calls.shown.size();
    if (calls.total == 0) continue;
    order_and_cut(calls, uses.stored_in.find(field)->second, limit);
    through.push_back(std::move(calls));
  }
  uses.through = std::move(through);
}

void settle_calls_through_fields(const backend::Backend& graph, const std::filesystem::path& root, ValueUses& uses,
                                 std::size_t limit) {
  if (uses.through.empty()) return;
  CFieldReader reader(graph, root);
  for (FieldCalls& calls : uses.through) {
    const std::set<std::string>& storing = uses.stored_in.find(calls.field)->second;
    // The structs of the stores: all must be known for a call of another
    // struct to be left out.
    std::set<std::string> owners;
    bool all_known = true;
    for (const ValueUse& store : uses.stores) {
      if (store.field != calls.field) continue;
      const StructOf owner = reader.owner_at(store.file, store.line, store.field, false);
      if (owner.name.empty()) all_known = false;
      else owners.insert(owner.name);
    }
    if (!all_known || owners.empty()) continue;
    std::vector<FieldPlace> places;
    for (const FieldPlace& place : uses.call_places)
      if (place.field == calls.field) places.push_back(place);
    const std::string near = storing.empty() ? std::string() : *storing.begin();
    const std::size_t unread = settle_owners(reader, places, near, kCallFilesRead);
    FieldCalls kept{calls.field, {}, 0, owners, 0, 0};
    for (const FieldPlace& place : places) {
      if (!place.owner.name.empty() && !owners.contains(place.owner.name)) {
        ++kept.other_structs;
        continue;
      }
      if (place.owner.name.empty()) ++kept.unknown_structs;
      kept.shown.push_back({place.file, place.line, place.text, true, "", place.owner.unknown});
    }
    // (Calls in files past those read are counted, their struct unread.)
    kept.total = kept.shown.size() + unread;
    kept.unknown_structs += unread;
    order_and_cut(kept, storing, limit);
    calls = std::move(kept);
  }
  std::erase_if(uses.through, [](const FieldCalls& calls) { return calls.total == 0 && calls.other_structs == 0; });
}

namespace {

// Whether the C definition whose head begins at row `row` of `text` is
// declared `static` (the word before its name, on its first lines).
bool declared_static(std::string_view text, std::int64_t row, std::string_view name) {
  std::vector<std::string_view> lines = base::split_lines(text);
  if (row < 0 || static_cast<std::size_t>(row) >= lines.size()) return false;
  std::string head;
  for (std::size_t i = static_cast<std::size_t>(row); i < lines.size() && i < static_cast<std::size_t>(row) + 3; ++i) {
    head += lines[i];
    head += ' ';
    if (head.find(name) != std::string::npos) break;
  }
  const std::size_t at = head.find(name);
  const std::size_t word = last_word_before(head, "static", at == std::string::npos ? head.size() : at);
  return word != std::string_view::npos;
}

}  // namespace

std::vector<std::string> own_unit_files(const backend::Backend& graph, const std::filesystem::path& root,
                                        const std::string& name, std::string_view hint) {
  auto rows = graph.nodes_named_or_with_ids({name}, {});
  if (!rows) return {};
  std::vector<std::string> files;
  for (const backend::NodeRow& row : *rows) {
    if (row.name != name || !mcp::is_callable_label(row.node_type)) continue;
    if (!hint.empty() && !mcp::file_matches_hint(row.file_path, hint)) continue;
    // A header's static is every includer's own: only a .c file's is one
    // unit's.
    if (!row.file_path.ends_with(".c")) return {};
    auto text = read_project_file(root, row.file_path);
    if (!text || !declared_static(*text, graph::reader_line(row.start_line, row.node_type) - 1, name)) return {};
    files.push_back(row.file_path);
  }
  // A .c file another includes (gspca's ov519.c takes in w996Xcf.c) is
  // part of that one's unit too.
  std::vector<std::string> includes;
  for (const std::string& file : files)
    includes.push_back("#include " + std::filesystem::path(file).filename().string());
  if (!includes.empty()) {
    auto includers = graph.nodes_named_or_with_ids(includes, {});
    if (!includers) return {};
    for (const backend::NodeRow& row : *includers)
      if (row.node_type == "IMPORT") files.push_back(row.file_path);
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

namespace {

// The languages whose files may name one another's functions: C with C++
// (a header is either), JavaScript with TypeScript and an Astro page's
// script.
parser::Language language_family(std::string_view path) {
  using L = parser::Language;
  switch (const L language = parser::language_of_path(path)) {
    case L::Cpp: return L::C;
    case L::TypeScript: case L::Tsx: case L::Astro: return L::JavaScript;
    default: return language;
  }
}

}  // namespace

ValueUses uses_of_asked_definitions(const backend::Backend& graph, const std::string& name, std::string_view hint,
                                    ValueUses uses, std::size_t shown) {
  const auto trimmed = [](std::string_view path) { return path.starts_with("./") ? path.substr(2) : path; };
  auto rows = graph.nodes_named_or_with_ids({name, std::string(parser::short_callee_name(name))}, {});
  std::set<std::string, std::less<>> asked, others;
  std::set<parser::Language> families;  // of the asked definitions' files
  ValueUses kept;
  if (rows)
    for (const backend::NodeRow& row : *rows) {
      if (!mcp::is_callable_label(row.node_type)) continue;
      const bool is_asked = hint.empty() || mcp::file_matches_hint(row.file_path, hint);
      kept.definitions += is_asked ? 1 : 0;
      (is_asked ? asked : others).emplace(trimmed(row.file_path));
      if (is_asked) families.insert(language_family(row.file_path));
    }
  for (ValueUse& use : uses.shown) {
    const std::string_view file = trimmed(use.file);
    if (others.contains(file) && !asked.contains(file)) continue;
    // A page's script naming a Python function's name names its own thing.
    if (!families.empty() && !families.contains(language_family(file))) continue;
    // Where no definition stands and the name is not imported, it is
    // another thing of that file (a local of the same name).
    if (!use.name_seen && !asked.contains(file) && !others.contains(file)) continue;
    ++kept.total;
    if (!use.field.empty()) {
      kept.stored_in[use.field].insert(use.file);
      kept.stores.push_back(use);
    }
    if (kept.shown.size() < shown) kept.shown.push_back(std::move(use));
  }
  kept.total += uses.total - uses.shown.size();
  return kept;
}

namespace {

std::string listed_lines(const std::vector<ValueUse>& shown, std::size_t total) {
  std::string out;
  for (const ValueUse& use : shown)
    out += fmt::format("  • {}:{}: {}{}\n", use.file, use.line, use.text,
                       use.unknown_struct.empty() ? std::string() : "  (struct not known: " + use.unknown_struct + ")");
  if (total > shown.size()) out += fmt::format("  ... and {} more\n", total - shown.size());
  return out;
}

}  // namespace

std::string listed_value_uses(const ValueUses& uses) {
  std::string out = listed_lines(uses.shown, uses.total);
  for (const FieldCalls& calls : uses.through) {
    if (calls.owners.empty()) {
      out += fmt::format(
                 "Calls through a field named `{}`, in {} place{} (each runs the function its struct holds there; "
                 "a namesake field of another struct is listed too):\n",
                 calls.field, calls.total, calls.total == 1 ? "" : "s") +
             listed_lines(calls.shown, calls.total);
      continue;
    }
    std::string structs;
    for (const std::string& owner : calls.owners) structs += (structs.empty() ? "struct " : " or struct ") + owner;
    const std::string others =
        calls.other_structs == 0
            ? std::string()
            : fmt::format("; {} call{} through a field `{}` of another struct left out", calls.other_structs,
                          calls.other_structs == 1 ? "" : "s", calls.field);
    const std::string unknown =
        calls.unknown_structs == 0 ? std::string() : fmt::format(", {} of a struct not known", calls.unknown_structs);
    out += fmt::format("Calls through field `{}` of {}, in {} place{}{} (each runs the function its struct holds "
                       "there{}):\n",
                       calls.field, structs, calls.total, calls.total == 1 ? "" : "s", unknown, others) +
           listed_lines(calls.shown, calls.total);
  }
  return out;
}

namespace {

// Whether the definition's first line declares an accessor of the name
// with `keyword` ("get" or "set") after a class member's modifiers.
bool defines_accessor(const std::filesystem::path& root, std::string_view file, std::int64_t row,
                      std::string_view name, std::string_view keyword) {
  if (file.empty() || row < 0 || name.empty()) return false;
  const parser::Language language = parser::language_of_path(file);
  if (language != parser::Language::JavaScript && language != parser::Language::TypeScript &&
      language != parser::Language::Tsx)
    return false;
  std::string_view relative = file;
  if (relative.starts_with("./")) relative.remove_prefix(2);
  const std::filesystem::path disk =
      std::filesystem::path(relative).is_absolute() ? std::filesystem::path(relative) : root / relative;
  auto read = base::read_file(disk);
  if (!read) return false;
  const std::vector<std::string_view> lines = base::split_lines(*read);
  if (static_cast<std::size_t>(row) >= lines.size()) return false;
  std::string_view line = base::trim_white_space(lines[static_cast<std::size_t>(row)]);
  // The modifiers a class member's head may carry before `get`.
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view modifier : {"public", "private", "protected", "static", "override", "abstract", "declare"})
      if (line.starts_with(modifier) && line.size() > modifier.size() &&
          (line[modifier.size()] == ' ' || line[modifier.size()] == '\t')) {
        line = base::trim_white_space(line.substr(modifier.size()));
        stripped = true;
      }
  }
  const std::size_t width = keyword.size();
  if (!line.starts_with(keyword) || line.size() <= width || (line[width] != ' ' && line[width] != '\t')) return false;
  line = base::trim_white_space(line.substr(width));
  if (!line.starts_with(name)) return false;
  line = base::trim_white_space(line.substr(name.size()));
  return line.starts_with('(') || line.starts_with('<');
}

}  // namespace

bool defines_getter(const std::filesystem::path& root, std::string_view file, std::int64_t row,
                    std::string_view name) {
  return defines_accessor(root, file, row, name, "get");
}

bool defines_setter(const std::filesystem::path& root, std::string_view file, std::int64_t row,
                    std::string_view name) {
  return defines_accessor(root, file, row, name, "set");
}

std::string callers_value_uses_note(std::string_view name, const ValueUses& uses, bool getter, bool setter) {
  if (uses.total == 0) return {};
  const std::string which =
      uses.definitions > 1 ? fmt::format(" (any of its {} definitions)", uses.definitions) : std::string();
  std::string out =
      setter ? fmt::format(
                   "\n\nAssigned as a property, not called: '{}'{} is a setter: assigning the property runs it, and "
                   "{} line{} a property of that name. No call edge shows an assignment; code_impact follows what "
                   "reaches it.\n",
                   name, which, uses.total, uses.total == 1 ? " uses" : "s use")
      : getter ? fmt::format(
                   "\n\nRead as a property, not called: '{}'{} is a getter: reading the property runs it, and {} "
                   "line{} read a property of that name. No call edge shows a read; code_impact follows what "
                   "reaches it.\n",
                   name, which, uses.total, uses.total == 1 ? "" : "s")
             : fmt::format(
                   "\n\nUsed as a value, not called: '{}'{} is passed or stored (a callback, function pointer or "
                   "table entry) in {} place{}. No call edge ends at it there, yet code that calls through that "
                   "value runs it; code_impact follows what reaches it.\n",
                   name, which, uses.total, uses.total == 1 ? "" : "s");
  out += listed_value_uses(uses);
  out.pop_back();  // the answer ends without a line break
  return out;
}

std::string value_uses_note(std::string_view name, const ValueUses& uses, bool getter, bool setter) {
  if (uses.total == 0) return {};
  std::string out =
      setter ? fmt::format(
                   "⚠️  No call edge ends at {}, a setter: assigning the property runs it, and {} line{} a "
                   "property of that name, so a change to it reaches the code there too.\n",
                   name, uses.total, uses.total == 1 ? " uses" : "s use")
      : getter ? fmt::format(
                   "⚠️  No call edge ends at {}, a getter: reading the property runs it, and {} line{} read a "
                   "property of that name, so a change to it reaches the code there too.\n",
                   name, uses.total, uses.total == 1 ? "" : "s")
             : fmt::format(
                   "⚠️  No call edge ends at {}, but its name is used as a value (a function pointer, callback or "
                   "table entry) in {} place{}: code that calls through that value runs it, so a change to it "
                   "reaches those callers too.\n",
                   name, uses.total, uses.total == 1 ? "" : "s");
  return out + listed_value_uses(uses);
}

}  // namespace handlers_core
