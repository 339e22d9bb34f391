// The symbol source tools; see symbol_source.h.
#include "tools/navigation/symbol_source.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "mcp/enum_argument.h"
#include "mcp/graph_snapshot.h"
#include "mcp/path_matching.h"
#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "parse/header_language.h"
#include "parse/line_base.h"
#include "parse/python_stub.h"
#include "parse/rust_features.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/import_second_names.h"
#include "tools/navigation/interface_member_source.h"
#include "tools/navigation/leading_decorators.h"
#include "tools/navigation/leading_overloads.h"
#include "tools/navigation/left_out_files.h"
#include "tools/navigation/module_variables.h"
#include "tools/navigation/namesake_definitions.h"
#include "tools/navigation/python_overloads.h"
#include "tools/navigation/symbol_annotations.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

// Numbered text longer than this answers with the signature only unless a
// section is asked for, so one huge symbol cannot flood an agent's context.
constexpr size_t kLargeSymbolBytes = 32000;


std::vector<std::string_view> split_numbered(std::string_view numbered) {
  std::vector<std::string_view> lines;
  if (numbered.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t end = numbered.find('\n', start);
    lines.push_back(numbered.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string_view>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

bool is_blank_source(std::string_view line) { return base::trim_white_space(numbered_source_text(line)).empty(); }

// How far past its first line of code a symbol's name may still be looked
// for: a return type, template header or a few decorators above it.
constexpr std::size_t kSignatureLeadLines = 5;

// How many lines past the one naming the symbol its parameter list may run.
constexpr std::size_t kSignatureParameterLines = 40;

// The depth of open round and square brackets after a line of code, from
// `depth` before it; brackets in string literals and in a line comment
// ("//" or "#": the language is not known here) do not count.
int bracket_depth_after(std::string_view code, int depth) {
  const std::string_view before_slashes = code.substr(0, base::code_before_comment(code, "//"));
  base::code_before_comment(before_slashes, "#", [&](char c) {
    if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
  });
  return depth;
}

// The lines that introduce a symbol: its first line of code and, when that
// line does not name the symbol (a C return type on a line of its own, a
// decorator, a template header), the lines down to the first one that does,
// and on to the end of its parameter list.
// The first line of code alone when no near line names it.
// `decorator_rows` lines of decorators above the definition's own first
// line widen the reach by as many.
std::string signature_lines(std::string_view numbered, std::string_view name, std::size_t decorator_rows = 0) {
  if (std::size_t at = name.rfind("::"); at != std::string_view::npos) name.remove_prefix(at + 2);
  if (std::size_t at = name.rfind('.'); at != std::string_view::npos) name.remove_prefix(at + 1);
  const std::vector<std::string_view> lines = split_numbered(numbered);
  std::size_t first = 0;
  while (first < lines.size() && is_blank_source(lines[first])) ++first;
  if (first == lines.size()) return "";
  for (std::size_t i = first; i < lines.size() && i <= first + kSignatureLeadLines + decorator_rows; ++i)
    if (base::contains_as_name(numbered_source_text(lines[i]), name)) {
      // On to the line that closes the parameter list: a signature cut at
      // "def addCallbacks(" or "pick_next(struct rq *rq," shows no
      // parameters, which is what a caller asks the signature for.
      int depth = 0;
      for (std::size_t j = first; j <= i; ++j) depth = bracket_depth_after(numbered_source_text(lines[j]), depth);
      std::size_t last = i;
      while (depth > 0 && last + 1 < lines.size() && last - i < kSignatureParameterLines)
        depth = bracket_depth_after(numbered_source_text(lines[++last]), depth);
      return join(lines, first, last + 1);
    }
  return std::string(lines[first]);
}

std::string body_section(std::string_view numbered) {
  const std::vector<std::string_view> lines = split_numbered(numbered);
  if (lines.empty()) return "";
  // The body starts after the line that opens the block (at the top when
  // nothing opens one) and ends before a last line that only closes it.
  std::ptrdiff_t start = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find('{') != std::string_view::npos) {
      start = static_cast<std::ptrdiff_t>(i) + 1;
      break;
    }
  }
  std::ptrdiff_t end = static_cast<std::ptrdiff_t>(lines.size()) - 1;
  if (base::trim_white_space(numbered_source_text(lines.back())) == "}") --end;
  if (end >= start) return join(lines, static_cast<size_t>(start), static_cast<size_t>(end) + 1);
  return join(lines, 1, lines.size());
}

// The one of two nodes that comes first in list (id) order.
std::optional<std::size_t> earlier_of(const mcp::SnapshotNodes& nodes, std::optional<std::size_t> a,
                                      std::optional<std::size_t> b) {
  if (a && b) return nodes.id(*b) < nodes.id(*a) ? b : a;
  return a ? a : b;
}

// Whether `node_name` is `...name::name`: the constructor of a class `name`.
bool is_constructor_of(std::string_view node_name, std::string_view name) {
  const std::string own = std::string(name) + "::" + std::string(name);
  return node_name == own || (node_name.ends_with(own) && node_name[node_name.size() - own.size() - 1] == ':');
}

// A C++ constructor written in its class is a method stored under the
// class's own name, and its id may sort before the class's: the name asks
// for the class, as for a constructor defined outside it below.
std::size_t class_over_its_constructor(const mcp::SnapshotNodes& nodes, std::size_t found) {
  const mcp::KeptNode method = nodes.node(found);
  if (method.node_type != "METHOD") return found;
  std::optional<std::size_t> holder;
  nodes.for_each_named(method.name, [&](std::size_t index) {
    const mcp::KeptNode other = nodes.node(index);
    if (holder || index == found || other.file_path != method.file_path) return;
    if ((other.node_type == "CLASS" || other.node_type == "STRUCT") && other.start_line <= method.start_line &&
        method.end_line <= other.end_line)
      holder = index;
  });
  return holder.value_or(found);
}

// A Python stub (`.pyi`) declares what a module defines elsewhere: a name
// asked without a file is its definition, where the project holds one
// outside the stubs (jedi ships Django's stubs, whose `QuerySet.using`
// came before pygments' own `using` in the list).
std::size_t source_over_stub(const mcp::SnapshotNodes& nodes, std::size_t found, std::string_view name) {
  if (!parser::is_python_stub_path(nodes.node(found).file_path)) return found;
  std::optional<std::size_t> source;
  nodes.for_each_named(name, [&](std::size_t index) {
    if (nodes.is_pass_node(index)) return;
    const mcp::KeptNode other = nodes.node(index);
    if (other.node_type == "FILE" || parser::is_python_stub_path(other.file_path)) return;
    if (!source || nodes.id(index) < nodes.id(*source)) source = index;
  });
  return source.value_or(found);
}

// The first row whose name is the given one or ends with "::" and it (both
// tests on each row in turn, so the earlier of the two firsts wins, but
// for a constructor of a class of the name), else the closest row
// containing it. Definitions are tried before the nodes of
// the passes: `code_get final` is the function, not a parameter of that
// name met earlier in the list.
std::optional<mcp::KeptNode> find_symbol_row(const mcp::SnapshotNodes& nodes, std::string_view name) {
  std::optional<std::size_t> named = nodes.first_definition_named(name);
  if (named)
    named = source_over_stub(nodes, class_over_its_constructor(nodes, function_over_c_tag(nodes, *named)), name);
  std::optional<std::size_t> qualified = nodes.first_definition_qualified_by(name);
  // A C++ constructor (`Backend::Backend`, defined in a source listed
  // before its class's header) bears the class's name as its last part;
  // the name asks for the class.
  if (named && qualified && is_constructor_of(nodes.node(*qualified).name, name)) qualified.reset();
  std::optional<std::size_t> found = earlier_of(nodes, named, qualified);
  if (!found) found = earlier_of(nodes, nodes.first_named(name), nodes.first_qualified_by(name));
  if (!found) found = closest_containing(nodes, name);
  if (!found) return std::nullopt;
  return nodes.node(*found);
}

// The innermost definition whose lines hold the line of the file named:
// a method rather than its class, so a line of `Script.goto` is inside
// `goto`. A pass's node (a block, a variable) is taken only where no
// definition holds the line, the earliest in list order. The file is the
// one named whole where the graph holds it (`tree.py` is in
// `parso/python/tree.py` too, whose definitions are not this file's), or
// else every file whose path contains it.
// Whether a stored node type holds methods (a class, a struct, an
// interface...).
bool is_class_like_type(std::string_view node_type) {
  const auto& labels = parser::node_kind_labels();
  const auto label = std::ranges::find(labels, node_type);
  return label != labels.end() && parser::is_class_like_kind(static_cast<parser::NodeKind>(label - labels.begin()));
}

struct EnclosingNodes {
  std::optional<std::size_t> innermost;
  std::optional<std::size_t> owner;  // the innermost class-like definition around it
};
EnclosingNodes enclosing_nodes(const mcp::SnapshotNodes& nodes, std::string_view file, std::int64_t line) {
  std::vector<std::size_t> files;
  for (std::size_t index = 0; index < nodes.file_count(); ++index)
    if (mcp::file_is_hint(nodes.file_path(index), file)) files.push_back(index);
  if (files.empty())
    for (std::size_t index = 0; index < nodes.file_count(); ++index)
      if (nodes.file_path(index).find(file) != std::string_view::npos) files.push_back(index);
  std::vector<std::uint32_t> holding;  // definitions
  std::optional<std::size_t> any;
  // List order is id order (a list patched after edits numbers its own
  // nodes after its base's).
  auto before = [&](std::size_t a, std::size_t b) { return nodes.id(a) < nodes.id(b); };
  for (std::size_t index : files) {
    for (std::uint32_t node : nodes.nodes_of_file(index)) {
      const mcp::KeptNode row = nodes.node(node);
      if (row.node_type == "FILE" || parser::is_inheritance_marker(row.name)) continue;
      if (graph::display_line(row.start_line, row.node_type) > line || graph::display_line(row.end_line, row.node_type) < line) continue;
      if (nodes.is_pass_node(node)) {
        if (!any || before(node, *any)) any = node;
      } else {
        holding.push_back(node);
      }
    }
  }
  // Nested definitions start later, or end sooner, than what holds them.
  auto inner = [&](std::uint32_t a, std::uint32_t b) {
    const mcp::KeptNode x = nodes.node(a), y = nodes.node(b);
    if (x.start_line != y.start_line) return x.start_line > y.start_line;
    if (x.end_line != y.end_line) return x.end_line < y.end_line;
    return before(a, b);
  };
  std::sort(holding.begin(), holding.end(), inner);
  EnclosingNodes found;
  if (holding.empty()) {
    found.innermost = any;
    return found;
  }
  found.innermost = holding.front();
  for (std::size_t i = 1; i < holding.size(); ++i)
    if (is_class_like_type(nodes.node(holding[i]).node_type)) {
      found.owner = holding[i];
      break;
    }
  return found;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  if (a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
  return a + b;
}

// The definition a symbol tool shows: the one picked, or with a `line` the
// one of its name holding that line; with the note on the others. A member
// asked through its owner ("Runner.start", stored as "start") is that
// owner's: the other classes' members of the name are not what was asked.
struct ShownNamesake {
  mcp::KeptNode node;
  std::string note;
  // The definitions the note names, in its order.
  std::vector<mcp::KeptNode> others;
};
std::expected<ShownNamesake, std::string> shown_namesake(const PickedNode& picked, std::string_view asked,
                                                         std::string_view file_hint, const nlohmann::json& arguments,
                                                         const ReceiverOf& receiver_of) {
  ShownNamesake shown{*picked.node, {}};
  const mcp::SnapshotNodes* list = picked_list(picked);
  if (!list) return shown;
  if (shown.node.name != asked && split_owner_member(asked)) {
    // Asked through its owner: the owner's other members of the name (a
    // Java overload beside it) and those of other owners of that name (a
    // type of the name in another module) are what remains to tell.
    std::vector<mcp::KeptNode> others;
    for (const OwnedMember& member : members_of_owner(*list, asked, file_hint, receiver_of))
      if (list->node(member.member).id != shown.node.id) others.push_back(list->node(member.member));
    if (const std::optional<std::int64_t> line = optional_integer(arguments, "line")) {
      others.push_back(shown.node);
      auto holds = [&](const mcp::KeptNode& node) {
        return graph::display_line(node.start_line, node.node_type) <= *line &&
               *line <= graph::display_line(node.end_line, node.node_type);
      };
      auto at = std::ranges::find_if(others, holds);
      if (at == others.end())
        return std::unexpected(fmt::format("No definition of '{}' holds line {}", asked, *line));
      shown.node = *at;
      others.erase(at);
    }
    shown.note = namesakes_note(others);
    shown.others = std::move(others);
    return shown;
  }
  if (std::string note = containing_match_note(*list, shown.node, asked); !note.empty()) {
    shown.note = std::move(note);
    return shown;
  }
  if (const std::optional<std::int64_t> line = optional_integer(arguments, "line")) {
    auto at = definition_at_line(*list, shown.node, file_hint, *line);
    if (!at) return std::unexpected(at.error());
    shown.node = *at;
  }
  // A file hint has chosen the file: the others there are what remains to
  // tell (overloads, another preprocessor branch).
  std::vector<mcp::KeptNode> namesakes = namesake_definitions(*list, shown.node);
  if (!file_hint.empty())
    std::erase_if(namesakes, [&](const mcp::KeptNode& node) { return !mcp::file_matches_hint(node.file_path, file_hint); });
  shown.note = namesakes_note(namesakes);
  shown.others = std::move(namesakes);
  return shown;
}

bool is_callable_node(const mcp::KeptNode& node) {
  return node.lowered_type == "function" || node.lowered_type == "method";
}

// A Python function declared with `@overload` stubs is found at its first
// stub, the first `def` of the name; what a reader asks for is the `def`
// that runs. It is shown in the stub's place, and the stubs join the
// namesakes the note names (a line picks one).
void show_overload_implementation(ShownNamesake& shown, std::string_view content) {
  std::vector<std::size_t> same_file;
  std::vector<std::uint64_t> rows;
  for (std::size_t index = 0; index < shown.others.size(); ++index) {
    const mcp::KeptNode& other = shown.others[index];
    if (other.file_path != shown.node.file_path || !is_callable_node(other)) continue;
    same_file.push_back(index);
    rows.push_back(graph::reader_line(other.start_line, other.node_type) - 1);
  }
  if (rows.empty() || !is_callable_node(shown.node)) return;
  const std::optional<std::size_t> at = overload_implementation(
      shown.node.file_path, content, graph::reader_line(shown.node.start_line, shown.node.node_type) - 1, rows);
  if (!at) return;
  std::swap(shown.node, shown.others[same_file[*at]]);
  // The stubs in the order of their lines, as the file gives them.
  std::ranges::stable_sort(shown.others, {}, [&](const mcp::KeptNode& node) {
    return std::pair(node.file_path != shown.node.file_path, node.file_path == shown.node.file_path ? node.start_line : 0);
  });
  shown.note = namesakes_note(shown.others);
}

// The classes around a definition in its file, outermost first, by the
// rows of the file's class nodes ("" for a module's own definition).
std::string holder_classes(const mcp::SnapshotNodes& nodes, const mcp::KeptNode& node) {
  std::vector<mcp::KeptNode> around;
  for (std::size_t file = 0; file < nodes.file_count(); ++file) {
    if (nodes.file_path(file) != node.file_path) continue;
    for (std::uint32_t index : nodes.nodes_of_file(file)) {
      const mcp::KeptNode row = nodes.node(index);
      if (row.lowered_type == "class" && row.id != node.id && row.start_line <= node.start_line &&
          node.end_line <= row.end_line && !(row.start_line == node.start_line && row.end_line == node.end_line))
        around.push_back(row);
    }
    break;
  }
  std::ranges::stable_sort(around, {}, [](const mcp::KeptNode& row) { return row.start_line; });
  std::string chain;
  for (const mcp::KeptNode& row : around) chain += std::string(row.name) + ".";
  return chain;
}

// A name a Python module defines and a `.pyi` stub declares is found at
// whichever the list holds first; a reader asking for it wants the
// definition that runs (as of `@overload` stubs), of the same kind in the
// same classes: the module's own beside its stub, else another module's
// (a package's `__init__.pyi` declaring what `__init__.py` imports from
// elsewhere). The stub joins the namesakes the note names. Gives the path
// of the stub the name was found in, "" when nothing changed.
std::string show_running_definition(const mcp::SnapshotNodes* nodes, ShownNamesake& shown) {
  if (!nodes || !parser::is_python_stub_path(shown.node.file_path)) return {};
  const std::string module = parser::stub_module_path(shown.node.file_path);
  const std::string holders = holder_classes(*nodes, shown.node);
  std::optional<std::size_t> chosen;
  for (std::size_t index = 0; index < shown.others.size(); ++index) {
    const mcp::KeptNode& other = shown.others[index];
    if (parser::is_python_stub_path(other.file_path) || other.lowered_type != shown.node.lowered_type ||
        parser::language_of_path(other.file_path) != parser::Language::Python ||
        holder_classes(*nodes, other) != holders)
      continue;
    if (!chosen || other.file_path == module) chosen = index;
    if (other.file_path == module) break;
  }
  if (!chosen) return {};
  std::string found(shown.node.file_path);
  std::swap(shown.node, shown.others[*chosen]);
  shown.note = namesakes_note(shown.others);
  return found;
}

// Rust twins of one name under opposite `#[cfg]` switches (two `fn imp`
// of a module, a `struct` beside its stand-in) are found at whichever the
// list holds first; a reader asking for the name wants the one the
// crate's default build makes first, the other joining the note. Which
// one the build leaves out its stored signature's mark says.
void show_built_rust_twin(mcp::McpServerState& state, const mcp::SnapshotNodes* nodes, ShownNamesake& shown) {
  if (!nodes || shown.others.empty() || parser::language_of_path(shown.node.file_path) != parser::Language::Rust)
    return;
  auto access = lock_backend(state);
  if (!access) return;
  const auto left_out = [&](const mcp::KeptNode& node) {
    auto meta = (*access)->symbol_meta(node.id);
    return meta && *meta && parser::rust_signature_left_out((*meta)->signature);
  };
  if (!left_out(shown.node)) return;
  const std::string holders = holder_classes(*nodes, shown.node);
  for (mcp::KeptNode& other : shown.others) {
    if (other.lowered_type != shown.node.lowered_type ||
        parser::language_of_path(other.file_path) != parser::Language::Rust ||
        holder_classes(*nodes, other) != holders || left_out(other))
      continue;
    std::swap(shown.node, other);
    shown.note = namesakes_note(shown.others);
    return;
  }
}

// The lines code_get shows of a definition: from its decorators and a
// TypeScript function's overload signatures above its own first line (a
// reader of the code wants them with it; the stored first line stays the
// `def` line) to its last, numbered, with the range its file line names.
struct DefinitionLines {
  std::uint64_t definition_line = 0;
  std::uint64_t first_line = 0;
  std::uint64_t last_line = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::string numbered;
};
DefinitionLines definition_lines(const mcp::KeptNode& row, std::string_view content) {
  DefinitionLines lines;
  lines.definition_line = graph::reader_line(row.start_line, row.node_type);
  lines.first_line =
      lines.definition_line == 0
          ? 0
          : first_decorator_row(row.file_path, content,
                                first_overload_row(row.file_path, content, lines.definition_line - 1, row.name)) +
                1;
  lines.last_line = graph::reader_line(row.end_line, row.node_type);
  lines.first = graph::display_line(row.start_line, row.node_type) -
                static_cast<std::int64_t>(lines.definition_line - lines.first_line);
  lines.last = graph::display_line(row.end_line, row.node_type);
  lines.numbered = number_lines(content, lines.first_line, lines.last_line);
  return lines;
}

// One definition's section under its file line (and its kind line when
// verbose). The line numbers of the file line are the definition's own,
// whatever section was cut.
std::string headed_section(const mcp::KeptNode& row, const DefinitionLines& lines, std::string_view content,
                           std::string_view section, bool verbose) {
  std::string text;
  if (section == "signature") text = signature_lines(lines.numbered, row.name, lines.definition_line - lines.first_line);
  else if (section == "body") text = body_section(number_lines(content, lines.definition_line, lines.last_line));
  else if (section == "code") text = strip_comment_lines(lines.numbered);
  else text = lines.numbered;
  if (verbose)
    return fmt::format("// {} '{}'\n// File: {}:{}-{}\n\n{}", row.node_type, row.name, row.file_path, lines.first,
                       lines.last, text);
  return fmt::format("// File: {}:{}-{}\n\n{}", row.file_path, lines.first, lines.last, text);
}

// The extension of a stored path, without its dot; empty for none.
std::string_view file_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

std::string strip_comment_lines(std::string_view numbered) {
  std::string_view open_docstring;  // empty: none open
  bool in_block_comment = false;
  std::vector<std::string_view> kept;
  for (std::string_view line : split_numbered(numbered)) {
    const std::string_view text = base::trim_white_space(numbered_source_text(line));
    if (!open_docstring.empty()) {
      if (text.find(open_docstring) != std::string_view::npos) open_docstring = {};
      continue;
    }
    if (in_block_comment) {
      if (text.find("*/") != std::string_view::npos) in_block_comment = false;
      continue;
    }
    if (text.size() >= 3 && (text.starts_with("\"\"\"") || text.starts_with("'''"))) {
      const std::string_view delimiter = text.starts_with("\"\"\"") ? "\"\"\"" : "'''";
      if (text.substr(3).find(delimiter) == std::string_view::npos) open_docstring = delimiter;
      continue;
    }
    if (text.empty()) {
      kept.push_back(line);
      continue;
    }
    if (text.starts_with('#') || text.starts_with("//")) continue;
    if (text.starts_with("/*")) {
      if (text.find("*/") == std::string_view::npos) in_block_comment = true;
      continue;
    }
    kept.push_back(line);
  }
  return join(kept, 0, kept.size());
}

std::optional<std::string> shown_definition_file(mcp::McpServerState& state, std::string_view name,
                                                 std::string_view file_hint) {
  auto picked = picked_node(state, name, find_symbol_row, file_hint);
  if (!picked || !picked->node) return std::nullopt;
  return std::string(picked->node->file_path);
}

std::optional<std::string> shown_definition_owner_name(mcp::McpServerState& state, std::string_view name,
                                                       std::string_view file_hint) {
  if (name.find('.') != std::string_view::npos || name.find("::") != std::string_view::npos) return std::nullopt;
  auto picked = picked_node(state, name, find_symbol_row, file_hint);
  if (!picked || !picked->node) return std::nullopt;
  const mcp::KeptNode& shown = *picked->node;
  std::optional<KeptDefinitions> kept = kept_definitions(state);
  if (!kept) return std::nullopt;
  std::size_t namesakes = 0;
  const backend::NodeView* owner = nullptr;
  for (const backend::NodeView& node : kept->nodes) {
    if (node.file_path != shown.file_path) continue;
    if (node.name == name) ++namesakes;
    if (!is_class_like_type(node.node_type) || parser::is_inheritance_marker(node.name)) continue;
    if (static_cast<std::int64_t>(node.start_line) > shown.start_line ||
        static_cast<std::int64_t>(node.end_line) < shown.end_line || node.id == shown.id)
      continue;
    // The innermost class around it: of those, the one that starts last.
    if (owner == nullptr || node.start_line > owner->start_line) owner = &node;
  }
  if (namesakes < 2 || owner == nullptr) return std::nullopt;
  return fmt::format("{}.{}", owner->name, name);
}

namespace {

constexpr int kSecondNameSteps = 3;

// code_get of a second name an import or export gives another definition
// (see import_second_names.h): that definition, as code_get of its own
// name shows it (in the module it is taken from, where the graph defines
// it there), and what the second name is. None when the name is no such
// second name or its definition is not in the graph either.
std::optional<std::string> second_name_source(mcp::McpServerState& state, const std::string& name,
                                              const nlohmann::json& arguments) {
  // (Second names of second names are followed a few steps, never round a
  // ring: `from x import a as b` beside `from y import b as a`.)
  static thread_local int following = 0;
  if (following >= kSecondNameSteps) return std::nullopt;
  const std::optional<SecondName> second = second_name_of(state.root, name);
  if (!second) return std::nullopt;
  struct Step {
    Step() { ++following; }
    ~Step() { --following; }
  } step;
  nlohmann::json asked = arguments;
  asked["name"] = second->target;
  asked.erase("file");
  if (!second->file.empty()) asked["file"] = second->file;
  mcp::ToolResult shown = handle_code_get(state, asked);
  // (A re-export's module may take the definition from a third one.)
  if (shown && shown->starts_with("'" + second->target + "' not found") && !second->file.empty()) {
    asked.erase("file");
    shown = handle_code_get(state, asked);
  }
  if (!shown || shown->starts_with("'" + second->target + "' not found")) return std::nullopt;
  const std::string what = second->default_export
                               ? fmt::format("the default export of {}, which {} imports as '{}'", second->file,
                                             second->written_at, name)
                               : fmt::format("'{}' is the name {} gives it", name, second->written_at);
  return fmt::format("// {}: {}\n\n{}", second->target, what, *shown);
}

}  // namespace

mcp::ToolResult handle_code_get(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto name = required_name(arguments, "name");
  if (!name) return std::unexpected(name.error());
  auto section_argument = mcp::enum_argument(arguments, "section", {"signature", "body", "code", "full"});
  if (!section_argument) return std::unexpected(section_argument.error());
  const std::string section = section_argument->value_or("full");
  const bool verbose = boolean_or(arguments, "verbose", false);

  auto hint = file_hint_argument(state.root, arguments);
  if (!hint) return std::unexpected(hint.error());
  const std::string& file_hint = *hint;
  auto picked = picked_node(state, *name, find_symbol_row, file_hint);
  if (!picked) return std::unexpected(picked.error());
  if (!picked->node && picked->deferred) return *picked->deferred;
  if (!picked->node)
    if (auto member = interface_member_source(state, *name, file_hint)) return std::move(*member);
  if (!picked->node)
    if (auto binding = module_binding_source(state, *name, file_hint)) return std::move(*binding);
  if (!picked->node && file_hint.empty())
    if (auto second = second_name_source(state, *name, arguments)) return std::move(*second);
  if (!picked->node)
    return fmt::format(
               "'{}' not found in codebase. Try code_search(query=\"{}\") to resolve the exact symbol name.", *name,
               *name) +
           left_out_files_note(state, *name);
  auto shown = shown_namesake(*picked, *name, file_hint, arguments, stored_receiver_of(state, nullptr));
  if (!shown) return std::unexpected(shown.error());
  // Only a name holding the one asked was found (`old_visible_prompt_func`
  // for `visible_prompt_func`), or an assignment inside a function (C's
  // `ext4_es_cachep = kmem_cache_create(..)` in its init function): a
  // module-level variable of the very name is what was meant.
  if (!names_the_symbol(shown->node.name, *name) || mcp::is_pass_node_type(shown->node.node_type))
    if (auto binding = module_binding_source(state, *name, file_hint)) return std::move(*binding);
  // (`getFileTypeIcon` found only as the module of its name, whose default
  // export the name stands for where it is imported.)
  if (!names_the_symbol(shown->node.name, *name) && file_hint.empty())
    if (auto second = second_name_source(state, *name, arguments)) return std::move(*second);
  const bool line_asked = optional_integer(arguments, "line").has_value();
  const bool section_given = optional_text(arguments, "section").has_value();

  if (!line_asked) show_running_definition(picked_list(*picked), *shown);
  if (!line_asked) show_built_rust_twin(state, picked_list(*picked), *shown);
  auto content = read_project_file(state.root, shown->node.file_path);
  if (!content) return std::unexpected(content.error());
  if (!line_asked) show_overload_implementation(*shown, *content);
  const DefinitionLines lines = definition_lines(shown->node, *content);

  // C++ overloads of one name in one file (`concat_length(const char*)`
  // beside `concat_length(const StringType&)`): a name alone cannot say
  // which one a caller means, so all of them are shown, each under its
  // own file line, unless a line picked one or together they are large.
  std::vector<mcp::KeptNode> rest;
  std::vector<std::pair<mcp::KeptNode, DefinitionLines>> overloads;
  if (!line_asked && parser::language_of_source(file_extension(shown->node.file_path), *content) ==
                         parser::Language::Cpp) {
    std::size_t bytes = lines.numbered.size();
    overloads.emplace_back(shown->node, lines);
    for (const mcp::KeptNode& other : shown->others) {
      if (other.file_path != shown->node.file_path || !is_callable_node(other)) {
        rest.push_back(other);
        continue;
      }
      overloads.emplace_back(other, definition_lines(other, *content));
      bytes += overloads.back().second.numbered.size();
    }
    if (overloads.size() < 2 || bytes > kLargeSymbolBytes) overloads.clear();
  }
  if (!overloads.empty()) {
    std::ranges::sort(overloads, {}, [](const auto& overload) { return overload.second.first; });
    std::string text;
    for (const auto& [row, shown_lines] : overloads) {
      if (!text.empty()) text += "\n\n";
      text += headed_section(row, shown_lines, *content, section, verbose);
    }
    return text + namesakes_note(rest);
  }

  // Any section text given, the empty one included, asks for the code.
  if (!section_given && lines.numbered.size() > kLargeSymbolBytes)
    return fmt::format(
        "{} is large (~{}k tokens) — showing its signature to avoid a token loss vs reading the file. Pass "
        "section=\"full\" for the whole body, or section=\"code\" for the body with docstrings/comments "
        "stripped.\n\n{}",
        *name, lines.numbered.size() / 4000,
        signature_lines(lines.numbered, shown->node.name, lines.definition_line - lines.first_line)) +
           shown->note;
  return headed_section(shown->node, lines, *content, section, verbose) + shown->note;
}

namespace {

// One definition's kind, place and first lines, as code_signature answers.
mcp::ToolResult signature_block(mcp::McpServerState& state, const mcp::KeptNode& row) {
  const std::uint64_t first = graph::reader_line(row.start_line, row.node_type);
  const std::uint64_t last_row_line = static_cast<std::uint64_t>(graph::display_line(row.end_line, row.node_type));
  // A short definition ends before six lines do: the lines after it are
  // the next definition's, which are not this one's signature.
  const std::uint64_t shown_last = last_row_line >= first ? std::min(first + 5, last_row_line) : first + 5;
  auto numbered = read_numbered_lines(state.root, row.file_path, first, shown_last);
  if (!numbered) return numbered;
  // Six lines cut a long parameter list short (werkzeug's run_simple names
  // sixteen, one a line): the answer then runs on to the line that closes it.
  if (last_row_line > first + 5) {
    auto reach = read_numbered_lines(state.root, row.file_path, first,
                                     std::min(last_row_line, first + kSignatureLeadLines + kSignatureParameterLines));
    if (reach) {
      const std::string signature = signature_lines(*reach, row.name);
      const std::size_t at = reach->find(signature);
      if (!signature.empty() && at != std::string::npos && at + signature.size() > numbered->size())
        numbered = reach->substr(0, at + signature.size());
    }
  }
  // A TypeScript overloaded function is called by its overload
  // signatures, which the stored lines (the implementation's) leave out:
  // they come first, as the file writes them.
  if (first > 1 && is_callable_node(row)) {
    const parser::Language language = parser::language_of_path(row.file_path);
    if (language == parser::Language::TypeScript || language == parser::Language::Tsx) {
      auto content = read_project_file(state.root, row.file_path);
      if (!content) return std::unexpected(content.error());
      const std::uint64_t overloads_first = first_overload_row(row.file_path, *content, first - 1, row.name) + 1;
      // Only the signatures: their documentation, which may run to dozens
      // of lines each (RxJS's `timer`), is code_get's to show.
      const std::vector<std::string_view> rows = base::split_lines(*content);
      std::string signatures;
      for (std::uint64_t line = overloads_first; line < first && line <= rows.size(); ++line)
        if (!between_overloads_row(rows[line - 1])) signatures += numbered_line(line, rows[line - 1]) + "\n";
      *numbered = signatures + *numbered;
    }
  }
  return fmt::format("{} '{}' in {}:{}-{}\n\nSignature:\n{}", row.node_type, row.name, row.file_path,
                     graph::display_line(row.start_line, row.node_type),
                     graph::display_line(row.end_line, row.node_type), *numbered);
}

// The typed signatures of the `@overload` stubs among `others` whose
// implementation is `shown` (a Python function answered by the `def` that
// runs), each from its `def` line to the line closing its parameters, in
// the order of the file; empty when it has none. A caller reads the types
// from these, the `def` that runs often taking bare parameters.
std::string overload_stub_signatures(const mcp::KeptNode& shown, const std::vector<mcp::KeptNode>& others,
                                     std::string_view content) {
  const std::uint64_t shown_first = graph::reader_line(shown.start_line, shown.node_type);
  if (shown_first == 0 || !is_callable_node(shown)) return {};
  const std::uint64_t shown_row[] = {shown_first - 1};
  std::vector<mcp::KeptNode> stubs;
  for (const mcp::KeptNode& other : others) {
    if (other.file_path != shown.file_path || !is_callable_node(other)) continue;
    const std::uint64_t first = graph::reader_line(other.start_line, other.node_type);
    if (first != 0 && overload_implementation(other.file_path, content, first - 1, shown_row) == 0)
      stubs.push_back(other);
  }
  std::ranges::stable_sort(stubs, {}, [](const mcp::KeptNode& stub) { return stub.start_line; });
  std::string text;
  for (const mcp::KeptNode& stub : stubs) {
    const std::uint64_t first = graph::reader_line(stub.start_line, stub.node_type);
    const std::uint64_t last = std::max<std::uint64_t>(first, graph::reader_line(stub.end_line, stub.node_type));
    const std::string signature = signature_lines(number_lines(content, first, last), stub.name);
    if (!signature.empty()) text += "\n" + signature;
  }
  return text.empty() ? text : "\n\nOverloads:" + text;
}

// The typed declarations a module's `.pyi` stub gives the shown
// definition of the module (`m.pyi` beside `m.py`, the same name in the
// same classes; several where the stub declares `@overload`s), each from
// its first line to the line closing its parameters; empty when there is
// no such stub or it declares none. The module's own `def` often takes
// bare parameters: the stub is where a caller reads their types.
std::string twin_stub_signatures(mcp::McpServerState& state, const mcp::SnapshotNodes* nodes,
                                 const mcp::KeptNode& shown, const std::vector<mcp::KeptNode>& others,
                                 std::string_view found_stub) {
  if (!nodes || parser::language_of_path(shown.file_path) != parser::Language::Python ||
      parser::is_python_stub_path(shown.file_path))
    return {};
  // The module's own stub, else the stub the name was found in (a
  // package's `__init__.pyi` declaring what `__init__.py` imports).
  std::string stub = std::string(shown.file_path) + "i";
  if (std::ranges::none_of(others, [&](const mcp::KeptNode& other) { return other.file_path == stub; }))
    stub = std::string(found_stub);
  std::vector<mcp::KeptNode> declared;
  std::optional<std::string> holders;
  for (const mcp::KeptNode& other : others) {
    if (stub.empty() || other.file_path != stub || other.lowered_type != shown.lowered_type) continue;
    if (!holders) holders = holder_classes(*nodes, shown);
    if (holder_classes(*nodes, other) == *holders) declared.push_back(other);
  }
  if (declared.empty()) return {};
  auto content = read_project_file(state.root, stub);
  if (!content) return {};
  std::ranges::stable_sort(declared, {}, [](const mcp::KeptNode& row) { return row.start_line; });
  std::string text;
  for (const mcp::KeptNode& row : declared) {
    const std::uint64_t first = graph::reader_line(row.start_line, row.node_type);
    const std::uint64_t last = std::max<std::uint64_t>(first, graph::reader_line(row.end_line, row.node_type));
    const std::string signature = signature_lines(number_lines(*content, first, last), row.name);
    if (!signature.empty()) text += "\n" + signature;
  }
  return text.empty() ? text : fmt::format("\n\nDeclared in the stub {}:{}", stub, text);
}

// C++ overloads of the shown name in its file, the shown one included, in
// line order, when there are several and a line argument picked none; the
// namesakes elsewhere go to `rest`. Empty when the file is no C++.
std::vector<mcp::KeptNode> same_file_overloads(mcp::McpServerState& state, const mcp::KeptNode& shown,
                                               const std::vector<mcp::KeptNode>& others,
                                               std::vector<mcp::KeptNode>& rest) {
  std::vector<mcp::KeptNode> overloads{shown};
  for (const mcp::KeptNode& other : others) {
    if (other.file_path == shown.file_path && is_callable_node(other)) overloads.push_back(other);
    else rest.push_back(other);
  }
  if (overloads.size() < 2) return {};
  auto content = read_project_file(state.root, shown.file_path);
  if (!content || parser::language_of_source(file_extension(shown.file_path), *content) != parser::Language::Cpp)
    return {};
  std::ranges::stable_sort(overloads, {}, [](const mcp::KeptNode& node) { return node.start_line; });
  return overloads;
}

}  // namespace

mcp::ToolResult handle_code_signature(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto name = required_name(arguments, "name");
  if (!name) return std::unexpected(name.error());

  auto hint = file_hint_argument(state.root, arguments);
  if (!hint) return std::unexpected(hint.error());
  const std::string& file_hint = *hint;
  auto picked = picked_node(state, *name, resolve_name, file_hint);
  if (!picked) return std::unexpected(picked.error());
  if (!picked->node && picked->deferred) return *picked->deferred;
  std::string note;
  std::optional<mcp::KeptNode> row = picked->node;
  std::vector<mcp::KeptNode> others;
  std::string stub_signatures;
  if (row) {
    auto shown = shown_namesake(*picked, *name, file_hint, arguments, stored_receiver_of(state, nullptr));
    if (!shown) return std::unexpected(shown.error());
    std::string found_stub;
    if (!optional_integer(arguments, "line")) found_stub = show_running_definition(picked_list(*picked), *shown);
    if (!optional_integer(arguments, "line")) show_built_rust_twin(state, picked_list(*picked), *shown);
    // As code_get: a Python function declared with `@overload` stubs is
    // answered by the `def` that runs, its stubs' signatures after it
    // (whether the name found a stub or the implementation itself).
    const bool has_file_namesake = std::ranges::any_of(shown->others, [&](const mcp::KeptNode& other) {
      return other.file_path == shown->node.file_path && is_callable_node(other);
    });
    if (has_file_namesake && is_callable_node(shown->node) &&
        parser::language_of_path(shown->node.file_path) == parser::Language::Python) {
      auto content = read_project_file(state.root, shown->node.file_path);
      if (!content) return std::unexpected(content.error());
      if (!optional_integer(arguments, "line")) show_overload_implementation(*shown, *content);
      stub_signatures = overload_stub_signatures(shown->node, shown->others, *content);
    }
    stub_signatures += twin_stub_signatures(state, picked_list(*picked), shown->node, shown->others, found_stub);
    row = shown->node;
    note = std::move(shown->note);
    others = std::move(shown->others);
  }
  // While the start-up index of an empty graph writes, the name may only
  // be not written yet: an answer from the part written (the server adds
  // how far the index is), as code_get gives, not a failure.
  if (!row && mcp::follows_start_up_index(state))
    return fmt::format("Function/class '{}' not found in the part of the graph written so far.", *name);
  if (!row)
    if (auto binding = module_binding_signature(state, *name, file_hint)) return std::move(*binding);
  if (!row) return std::unexpected(fmt::format("Function/class '{}' not found", *name) + left_out_files_note(state, *name));

  // As code_get: a name alone cannot say which of a C++ file's overloads a
  // caller means, so each is answered, unless a line picked one or
  // together they pass the size a symbol's answer keeps to.
  std::string text;
  if (!optional_integer(arguments, "line")) {
    std::vector<mcp::KeptNode> rest;
    for (const mcp::KeptNode& overload : same_file_overloads(state, *row, others, rest)) {
      auto block = signature_block(state, overload);
      if (!block) return block;
      text += (text.empty() ? "" : "\n\n") + *block;
    }
    if (text.size() > kLargeSymbolBytes) text.clear();
    if (!text.empty()) note = namesakes_note(rest);
  }
  if (text.empty()) {
    auto block = signature_block(state, *row);
    if (!block) return block;
    text = std::move(*block) + stub_signatures;
  }
  // A note code_annotate keeps on the name, as that tool promises.
  std::optional<std::string> annotation = annotation_of(state.root, *name);
  if (!annotation && *name != row->name) annotation = annotation_of(state.root, row->name);
  const std::string annotated = annotation ? fmt::format("\n\n📌 Annotation: {}", *annotation) : std::string();
  return text + note + annotated;
}

mcp::ToolResult handle_code_error_context(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto file = required_text(arguments, "file");
  if (!file) return std::unexpected(file.error());
  auto line = required_integer(arguments, "line");
  if (!line) return std::unexpected(line.error());

  // A line at or below zero reads from the first line; the range after it
  // may then be empty.
  const std::uint64_t first = *line <= 10 ? 1 : static_cast<std::uint64_t>(*line - 10);
  const std::int64_t last_signed = saturating_add(*line, 10);
  const std::uint64_t last = last_signed < 0 ? 0 : static_cast<std::uint64_t>(last_signed);
  auto whole = read_project_file(state.root, *file);
  if (!whole) return std::unexpected(whole.error());
  // A line past the end (a trace from another version of the file) is not
  // shown as if it were there, with the file's last lines around nothing.
  const std::size_t count = base::split_lines(*whole).size();
  if (*line > 0 && static_cast<std::uint64_t>(*line) > count)
    return std::unexpected(fmt::format("Line {} is past the end of {}, which has {} line(s).", *line, *file, count));
  const std::string numbered = number_lines(*whole, first, last);

  auto nodes = symbol_nodes(state);
  if (!nodes) return std::unexpected(nodes.error());

  std::string text = fmt::format("Error context for {}:{}\n\n", *file, *line);
  // A traceback names files by absolute path: the graph's paths are the
  // project's, so the function around the line is looked up by that form.
  const auto relative = file_hint_argument(state.root, arguments);
  const EnclosingNodes enclosing = enclosing_nodes(**nodes, relative && !relative->empty() ? *relative : *file, *line);
  if (enclosing.innermost) {
    const mcp::KeptNode row = (*nodes)->node(*enclosing.innermost);
    text += fmt::format("Inside {} '{}'", base::to_lower_unicode(row.node_type), row.name);
    if (enclosing.owner) {
      const mcp::KeptNode owner = (*nodes)->node(*enclosing.owner);
      text += fmt::format(" of {} '{}'", base::to_lower_unicode(owner.node_type), owner.name);
    }
    text += "\n\n";
  }
  text += fmt::format("Code around line {}:\n```\n{}\n```", *line, numbered);
  return text;
}

void register_symbol_source_tools(mcp::ToolTable& table) {
  table.set_handler("code_get", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext&) { return handle_code_get(state, arguments); });
  table.set_handler("code_signature", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                         mcp::RequestContext&) { return handle_code_signature(state, arguments); });
  table.set_handler("code_error_context",
                    [](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
                      return handle_code_error_context(state, arguments);
                    });
}

}  // namespace handlers_core
