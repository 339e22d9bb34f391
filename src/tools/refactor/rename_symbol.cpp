// See rename_symbol.h.
#include "tools/refactor/rename_symbol.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "backend/backend.h"
#include "backend/filtered_rows.h"
#include "base/regex.h"
#include "base/text.h"
#include "parse/call_rules.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/python_root_package.h"
#include "parse/repeated_calls.h"
#include "snapshot/project_path.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/writer_lock.h"
#include "store/datalog_store.h"
#include "tools/navigation/conventions.h"
#include "tools/refactor/danger_zone.h"
#include "tools/refactor/moved_span_check.h"
#include "tools/refactor/parse_errors.h"
#include "tools/refactor/refactor_common.h"
#include "tools/refactor/rename_clash.h"
#include "tools/refactor/rename_plan.h"
#include "tools/refactor/rename_tokens.h"

namespace handlers_refactor {

namespace {

const std::vector<std::string> kSearchGlobs = {"*.ts", "*.tsx", "*.js", "*.jsx", "*.rs", "*.go", "*.py"};

// Kinds of graph node a rename can name: what is declared with a name of
// its own, never a file, an import or a route.
bool renamable(const std::string& type) {
  return type == "FUNCTION" || type == "METHOD" || type == "CLASS" || type == "INTERFACE" || type == "STRUCT" ||
         type == "ENUM" || type == "TYPE" || type == "CONTROLLER" || type == "SERVICE" || type == "REPOSITORY" ||
         type == "TEST" || type == "TYPED_TEST";
}

bool encloses(const backend::NodeRow& outer, const backend::NodeRow& inner) {
  return outer.id != inner.id && outer.file_path == inner.file_path && outer.start_line <= inner.start_line &&
         outer.end_line >= inner.end_line && (outer.start_line < inner.start_line || outer.end_line > inner.end_line);
}

std::string without_dot_slash(std::string path) {
  if (path.starts_with("./")) path.erase(0, 2);
  return path;
}

// Definitions of one file around the same enclosing node are one symbol:
// overload signatures, a definition chosen by a condition.
// So are C and C++ definitions at the top of their files: a header's
// declaration and the definition it declares.
using SymbolKey = std::tuple<std::string, std::string, std::int64_t>;
SymbolKey symbol_key(const RenameDefinition& d) {
  if (d.global_linkage) return {"", "", 0};
  if (d.enclosing_type.empty() && !d.owner.empty()) return {d.file, "\x01" + d.owner, 0};
  return {d.file, d.enclosing_type, d.enclosing_start};
}

bool c_family(const std::string& file) {
  const std::string extension = std::filesystem::path(file).extension().string();
  if (extension.size() < 2) return false;
  const parser::Language language = parser::language_from_extension(extension.substr(1));
  return language == parser::Language::C || language == parser::Language::Cpp;
}

struct Scanned {
  snapshot::ProjectPath path;
  std::string text;
  std::optional<std::string> failure;  // why the file could not be read or parsed
};

constexpr std::size_t kListedSkips = 200;
// Far more than real code leaves on one name; only a bound on the answer.
constexpr std::size_t kListedUntied = 2000;

// A file's text with the rename's edits made; `index` points into the
// scanned files.
struct Rewrite {
  std::size_t index;
  std::string text;
  std::size_t count;
};

// "file (n new syntax errors)" for each rewrite that parses worse than the
// text it replaces, in the order given; languages without a grammar are not
// judged.
std::vector<std::string> files_broken_by(const std::vector<Rewrite>& rewrites, const std::vector<Scanned>& scanned,
                                         const std::vector<RenameFile>& files) {
  std::vector<std::optional<std::uint64_t>> added(rewrites.size());
  for_each_in_parallel(rewrites.size(), [&](std::size_t i) {
    const std::string& file = files[rewrites[i].index].file;
    const auto before = count_syntax_errors_in(file, scanned[rewrites[i].index].text);
    const auto after = count_syntax_errors_in(file, rewrites[i].text);
    if (before && after && *after > *before) added[i] = *after - *before;
  }, parse_threads());
  std::vector<std::string> broken;
  for (std::size_t i = 0; i < rewrites.size(); ++i)
    if (added[i])
      broken.push_back(fmt::format("{} ({} new syntax error{})", files[rewrites[i].index].file, *added[i],
                                   plural(*added[i])));
  return broken;
}

// Whether an unnamed namespace ("namespace {") holds the text's offset:
// comments and string or character literals are passed over, and every
// other brace opens or closes a block of its own.
bool inside_unnamed_namespace(std::string_view text, std::size_t offset) {
  std::vector<bool> unnamed_blocks;
  bool after_namespace_word = false;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '{') {
      unnamed_blocks.push_back(after_namespace_word);
      after_namespace_word = false;
    } else if (c == '}') {
      if (!unnamed_blocks.empty()) unnamed_blocks.pop_back();
      after_namespace_word = false;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t end = i;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      after_namespace_word = text.substr(i, end - i) == "namespace";
      i = end - 1;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      after_namespace_word = false;
    }
  }
  return std::find(unnamed_blocks.begin(), unnamed_blocks.end(), true) != unnamed_blocks.end();
}

// Whether the definition is its file's own: the word `static` before its
// name (its storage class, on the definition's first line or the next
// few), or, in C++, an unnamed namespace around it. Such a name is no
// declaration a header shares with other files.
bool file_local_linkage(const snapshot::ProjectPathResolver& resolver, const RenameDefinition& definition,
                        const std::string& name) {
  auto path = resolver.confine(definition.file);
  if (!path) return false;
  auto text = base::read_file(path->disk);
  if (!text) return false;
  std::size_t at = 0;
  for (std::int64_t row = 0; row < definition.start_row && at != std::string::npos; ++row) {
    at = text->find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return false;
  if (inside_unnamed_namespace(*text, at)) return true;
  const std::size_t until = text->find(name, at);
  const std::string_view head = std::string_view(*text).substr(at, (until == std::string::npos ? at : until) - at);
  for (std::size_t found = head.find("static"); found != std::string_view::npos; found = head.find("static", found + 1)) {
    const bool starts = found == 0 || !std::isalnum(static_cast<unsigned char>(head[found - 1])) && head[found - 1] != '_';
    const std::size_t end = found + 6;
    const bool ends = end >= head.size() || (!std::isalnum(static_cast<unsigned char>(head[end])) && head[end] != '_');
    if (starts && ends) return true;
  }
  return false;
}

// One identifier (the rename writes it in place of each token of the old
// name); a trailing "?", "!" or "=" (Ruby, Elixir) or primes (Haskell) allowed.
bool reads_as_one_name(std::string_view name) {
  while (!name.empty() && name.back() == '\'') name.remove_suffix(1);
  if (!name.empty() && (name.back() == '?' || name.back() == '!' || name.back() == '=')) name.remove_suffix(1);
  return parser::is_identifier(name) && !(name.front() >= '0' && name.front() <= '9');
}

// Where a C++ member defined out of its class takes part in a virtual
// family ("box.h:2"), or nothing: its declaration says `virtual`,
// `override` or `final`, or a class above or below it in the scanned base
// lists declares a member of the name. The rename follows neither the
// bases nor the other overrides, so renaming it alone would leave code
// that no longer builds.
std::optional<std::string> virtual_family_site(const RenameDefinition& main, const std::vector<RenameFile>& files,
                                               const std::vector<Scanned>& scanned) {
  std::map<std::string, std::set<std::string>> bases_of;
  for (const RenameFile& file : files)
    if (c_family(file.file))
      for (const NameToken& token : file.tokens)
        if (!token.class_name.empty())
          bases_of[token.class_name].insert(token.class_bases.begin(), token.class_bases.end());
  std::set<std::string> related = {main.enclosing_name};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [name, bases] : bases_of) {
      const bool below = std::any_of(bases.begin(), bases.end(), [&](const std::string& b) { return related.contains(b); });
      if (below && related.insert(name).second) grew = true;
      if (related.contains(name))
        for (const std::string& base : bases)
          if (bases_of.contains(base) && related.insert(base).second) grew = true;
    }
  }
  static const auto keyword = base::Regex::compile(R"(\b(?:virtual|override|final)\b)");
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!c_family(files[i].file)) continue;
    for (const NameToken& token : files[i].tokens) {
      if (token.role != TokenRole::Member || !token.receiver.empty() || token.in_function || token.class_name.empty())
        continue;
      const std::string& text = scanned[i].text;
      const std::size_t begin = text.rfind('\n', token.offset) == std::string::npos ? 0 : text.rfind('\n', token.offset) + 1;
      const std::size_t end = std::min(text.find('\n', token.offset), text.size());
      const bool own = token.class_name == main.enclosing_name;
      if ((own && keyword && keyword->is_match(std::string_view(text).substr(begin, end - begin))) ||
          (!own && related.contains(token.class_name)))
        return fmt::format("{}:{} in class {}", files[i].file, token.row + 1, token.class_name);
    }
  }
  return std::nullopt;
}

// Languages whose definitions carry their name in a `name` field of the
// syntax tree, so a definition's rows can be checked against the text.
bool rows_name_their_definition(parser::Language language) {
  using parser::Language;
  return language == Language::Python || language == Language::JavaScript || language == Language::TypeScript ||
         language == Language::Tsx || language == Language::Java || language == Language::Go ||
         language == Language::Rust;
}

}  // namespace

mcp::ToolResult handle_code_rename_symbol(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto old_name = handlers_core::optional_text(arguments, "old_name");
  if (!old_name || old_name->empty()) return std::unexpected(std::string("Missing old_name"));
  // `Class::method` names a C++ member by its class: the name written in
  // the code is the last part, the class picks among the members of that
  // name.
  std::optional<std::string> wanted_class;
  if (const std::size_t colons = old_name->rfind("::"); colons != std::string::npos && colons > 0 &&
                                                         colons + 2 < old_name->size()) {
    std::string owner = old_name->substr(0, colons);
    if (const std::size_t outer = owner.rfind("::"); outer != std::string::npos) owner.erase(0, outer + 2);
    wanted_class = std::move(owner);
    old_name->erase(0, colons + 2);
  } else if (const std::size_t dot = old_name->rfind('.'); dot != std::string::npos && dot > 0 &&
                                                          dot + 1 < old_name->size() &&
                                                          reads_as_one_name(old_name->substr(dot + 1))) {
    // `Class.method`, as Python and script code write a member (and
    // `pkg.mod.Class.method`): the class picks among the members of the
    // name, as `Class::method` does. The whole text is no one identifier,
    // so it never named a symbol of its own.
    std::string owner = old_name->substr(0, dot);
    if (const std::size_t outer = owner.rfind('.'); outer != std::string::npos) owner.erase(0, outer + 1);
    wanted_class = std::move(owner);
    old_name->erase(0, dot + 1);
  }
  auto new_name = handlers_core::optional_text(arguments, "new_name");
  if (!new_name) return std::unexpected(std::string("Missing new_name"));
  // The new name is written in place of every use: an empty one would
  // delete them and a path or an expression would leave code that no longer
  // parses, so only something that reads as one name is taken.
  if (!reads_as_one_name(*new_name))
    return std::unexpected(fmt::format(
        "new_name '{}' is not a name: a rename writes it in place of each use of '{}', so it must be an "
        "identifier (letters, digits, '_' or '$', not starting with a digit)",
        *new_name, *old_name));
  const bool dry_run = handlers_core::boolean_or(arguments, "dry_run", true);
  const std::optional<std::string> wanted_file = handlers_core::optional_text(arguments, "file");
  const std::optional<std::int64_t> wanted_line = handlers_core::optional_integer(arguments, "line");
  const bool comments_and_strings = handlers_core::boolean_or(arguments, "comments_and_strings", false);
  if (!dry_run)
    if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);

  const std::string rule = separator();
  std::string out = "\U0001f504 RENAME SYMBOL\n" + rule + "\n\n" +
                    fmt::format("Renaming: {} \u2192 {}\n", *old_name, *new_name) +
                    fmt::format("Mode: {}\n\n", dry_run ? "DRY RUN (preview)" : "APPLY CHANGES");

  const snapshot::ProjectPathResolver resolver(state.root);
  std::vector<std::pair<std::string, std::string>> errors;
  std::map<std::string, std::optional<std::string>> admitted;
  // A graph or search path in one root-relative form, or none (listed as an
  // error) when it lies outside the project root.
  auto admit = [&](const std::string& raw) -> std::optional<std::string> {
    if (auto known = admitted.find(raw); known != admitted.end()) return known->second;
    auto path = resolver.confine(raw);
    if (!path) {
      std::string reason = path.error().one_line();
      if (reason.starts_with(raw + ": ")) reason.erase(0, raw.size() + 2);
      errors.emplace_back(raw, reason);
      return admitted[raw] = std::nullopt;
    }
    return admitted[raw] = path->rel;
  };

  // The definitions of the name, with what encloses each, and the lines of
  // the calls the graph ties to them.
  std::vector<RenameDefinition> definitions;
  std::vector<std::pair<std::string, std::pair<std::string, std::uint64_t>>> calls;  // target id -> (file, row)
  bool every_call_recorded = false;
  std::vector<RenameDefinition> taken_definitions;  // of the new name
  std::map<std::string, std::set<std::string>> owner_type_files;  // Go type name -> files naming it
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    // The graph's definitions of `name`, each with what encloses it and the
    // type it belongs to; `place` gives a graph path's root-relative form,
    // or none to leave the definition out.
    auto definitions_named = [&](const std::string& name, auto&& place)
        -> std::expected<std::vector<RenameDefinition>, std::string> {
      std::vector<backend::NodeRow> own;
      std::set<std::string> files;
      // A C++ member defined out of its class is stored as `Class::name`.
      auto named = (*access)->nodes_named_or_with_ids({name}, {});
      if (!named) return handlers_core::backend_failure(named.error());
      const std::string member_suffix = "::" + name;
      auto qualified = backend::nodes_where(**access, [&](const backend::NodeView& node) {
        return node.name.ends_with(member_suffix) && renamable(std::string(node.node_type)) &&
               c_family(std::string(node.file_path));
      });
      if (!qualified) return handlers_core::backend_failure(qualified.error());
      named->insert(named->end(), qualified->begin(), qualified->end());
      for (auto& node : *named)
        if ((node.name == name || node.name.ends_with(member_suffix)) && renamable(node.node_type)) {
          files.insert(node.file_path);
          own.push_back(node);
        }
      auto around = (*access)->nodes_of_files(std::vector<std::string>(files.begin(), files.end()));
      if (!around) return handlers_core::backend_failure(around.error());
      std::vector<RenameDefinition> found;
      for (const auto& node : own) {
        std::optional<std::string> rel = place(node.file_path);
        if (!rel) continue;
        RenameDefinition definition{node.id, *rel, node.node_type, node.start_line, node.end_line, "", "", 0, 0};
        const backend::NodeRow* innermost = nullptr;
        for (const auto& other : *around)
          if (renamable(other.node_type) && encloses(other, node) &&
              (!innermost || other.start_line > innermost->start_line || other.end_line < innermost->end_line))
            innermost = &other;
        if (innermost) {
          definition.enclosing_type = innermost->node_type;
          definition.enclosing_name = innermost->name;
          definition.enclosing_start = innermost->start_line;
          definition.enclosing_end = innermost->end_line;
        }
        // Defined out of its class (`Class::name`): a member of that class,
        // whose body (in a header, mostly) declares it.
        if (node.name != name) {
          std::string owner = node.name.substr(0, node.name.size() - member_suffix.size());
          if (const std::size_t outer = owner.rfind("::"); outer != std::string::npos) owner.erase(0, outer + 2);
          definition.enclosing_type = "CLASS";
          definition.enclosing_name = std::move(owner);
          definition.enclosing_start = node.start_line;
          definition.enclosing_end = node.end_line;
          definition.declared_out_of_class = true;
        }
        definition.global_linkage =
            definition.top_level() && c_family(definition.file) && !file_local_linkage(resolver, definition, name);
        found.push_back(std::move(definition));
      }
      // Methods no node encloses: a Go method names its type by its
      // receiver, a Rust method of an inherent impl by its type's HAS_METHOD
      // link (an impl block is no node).
      bool rust_unowned = false;
      for (auto& definition : found) {
        if (!definition.enclosing_type.empty() || definition.node_type != "METHOD") continue;
        const parser::Language language = parser::language_of_path(definition.file);
        if (language == parser::Language::Go) {
          auto meta = (*access)->symbol_meta(definition.id);
          if (meta && *meta) definition.owner = parser::go_receiver_type((*meta)->signature);
        } else if (language == parser::Language::Rust) {
          rust_unowned = true;
        }
      }
      if (rust_unowned) {
        auto links = backend::edges_of(**access, {"HAS_METHOD"});
        if (!links) return handlers_core::backend_failure(links.error());
        std::set<std::string> wanted;
        for (const auto& definition : found) wanted.insert(definition.id);
        std::map<std::string, std::string> owner_of;
        std::vector<std::string> owners;
        for (const auto& link : *links)
          if (wanted.contains(link.target)) {
            owner_of[link.target] = link.source;
            owners.push_back(link.source);
          }
        auto owner_nodes = (*access)->nodes_named_or_with_ids({}, owners);
        if (!owner_nodes) return handlers_core::backend_failure(owner_nodes.error());
        std::map<std::string, std::string> name_of;
        for (const auto& node : *owner_nodes) name_of.emplace(node.id, node.name);
        for (auto& definition : found)
          if (auto owner = owner_of.find(definition.id); owner != owner_of.end() && definition.enclosing_type.empty())
            if (auto type = name_of.find(owner->second); type != name_of.end()) {
              definition.owner = type->second;
              definition.owner_id = owner->second;
            }
      }
      return found;
    };
    auto found = definitions_named(*old_name, admit);
    if (!found) return std::unexpected(found.error());
    definitions = std::move(*found);
    std::vector<std::string> ids;
    for (const auto& definition : definitions) ids.push_back(definition.id);
    // The files defining each Go method's receiver type, whose fields take
    // names from its methods.
    std::vector<std::string> go_owners;
    for (const auto& definition : definitions)
      if (!definition.owner.empty() && parser::language_of_path(definition.file) == parser::Language::Go)
        go_owners.push_back(definition.owner);
    if (!go_owners.empty() && *new_name != *old_name) {
      auto types = (*access)->nodes_named_or_with_ids(go_owners, {});
      if (!types) return handlers_core::backend_failure(types.error());
      for (const auto& type : *types)
        if (type.node_type != "METHOD" && type.node_type != "FUNCTION")
          if (auto path = resolver.confine(type.file_path))
            owner_type_files[type.name].insert(path->rel);
    }
    // The members already named `new_name`: a rename of a method into one
    // of its own type's is refused below. Only methods need them, and the
    // look-up walks every node for `Class::name`.
    if (*new_name != *old_name && std::any_of(definitions.begin(), definitions.end(), [](const RenameDefinition& d) {
          return !d.owner.empty() || d.member_of_class();
        })) {
      auto taken = definitions_named(*new_name, [&](const std::string& raw) -> std::optional<std::string> {
        auto path = resolver.confine(raw);
        if (!path) return std::nullopt;
        return path->rel;
      });
      if (!taken) return std::unexpected(taken.error());
      taken_definitions = std::move(*taken);
    }
    if (!ids.empty()) {
      auto edges = (*access)->call_edges_touching({}, ids);
      if (!edges) return handlers_core::backend_failure(edges.error());
      std::vector<std::string> sources;
      for (const auto& edge : *edges) sources.push_back(edge.source);
      auto callers = (*access)->nodes_named_or_with_ids({}, sources);
      if (!callers) return handlers_core::backend_failure(callers.error());
      std::map<std::string, std::string> file_of;
      for (const auto& caller : *callers) file_of.emplace(caller.id, caller.file_path);
      for (const auto& edge : *edges) {
        auto file = file_of.find(edge.source);
        if (file == file_of.end()) continue;
        // Call lines are one-based; tokens count rows from zero.
        for (std::int64_t line : parser::all_call_lines(edge.call_line, edge.later_lines))
          if (line > 0) calls.push_back({edge.target, {file->second, static_cast<std::uint64_t>(line - 1)}});
      }
      // A graph an older build wrote keeps only each edge's first call.
      if (datalog_store::DatalogStore* store = (*access)->embedded_store())
        every_call_recorded = store->every_call_line_recorded().value_or(false);
    }
  }

  // One symbol: the definitions `file` and `line` pick, or the only one.
  std::map<SymbolKey, std::vector<RenameDefinition>> symbols;
  for (const auto& definition : definitions) symbols[symbol_key(definition)].push_back(definition);
  if (wanted_class) {
    std::erase_if(symbols, [&](const auto& entry) {
      return std::none_of(entry.second.begin(), entry.second.end(), [&](const RenameDefinition& d) {
        return d.member_of_class() && d.enclosing_name == *wanted_class;
      });
    });
    if (symbols.empty()) {
      out += fmt::format("\u274c No member {} of a class {} in the graph.\n", *old_name, *wanted_class);
      if (dry_run) return out;
      return std::unexpected(out);
    }
  }
  // A name the graph keeps no definition of (a module constant, `MAX = 10`)
  // is renamed as a whole-word rename: `file` and `line` then only say
  // where it stands, and the rename goes ahead when the file holds the name
  // there.
  if (wanted_file && symbols.empty() && !wanted_class) {
    auto path = resolver.confine(*wanted_file);
    if (!path) return std::unexpected(fmt::format("file: {}", path.error().one_line()));
    auto text = base::read_file(path->disk);
    if (!text) return std::unexpected(fmt::format("reading {}: {}", path->rel, text.error().one_line()));
    const auto tokens = name_tokens(cfg::pass_language(path->rel, *text), *text, *old_name);
    const bool there = tokens && std::ranges::any_of(*tokens, [&](const NameToken& token) {
      return !wanted_line || static_cast<std::int64_t>(token.row) + 1 == *wanted_line;
    });
    if (!there) {
      out += fmt::format("\u274c No {} in {}{}.\n", *old_name, path->rel,
                         wanted_line ? fmt::format(" at line {}", *wanted_line) : "");
      if (dry_run) return out;
      return std::unexpected(out);
    }
  } else if (wanted_file) {
    auto rel = resolver.confine(*wanted_file);
    const std::string file = rel ? rel->rel : without_dot_slash(*wanted_file);
    std::erase_if(symbols, [&](const auto& entry) {
      return std::none_of(entry.second.begin(), entry.second.end(), [&](const RenameDefinition& d) { return d.file == file; });
    });
    if (wanted_line) {
      // The innermost definition holding the line.
      const RenameDefinition* best = nullptr;
      for (const auto& [key, group] : symbols)
        for (const auto& d : group)
          if (d.file == file && *wanted_line >= d.start_row + 1 && *wanted_line <= d.end_row + 1 &&
              (!best || d.start_row > best->start_row || d.end_row < best->end_row))
            best = &d;
      // A line the graph keeps in no definition (an overload signature, a
      // decorator above): the nearest definition of the file.
      auto distance = [&](const RenameDefinition& d) {
        const std::int64_t row = *wanted_line - 1;
        return row < d.start_row ? d.start_row - row : row > d.end_row ? row - d.end_row : 0;
      };
      if (!best)
        for (const auto& [key, group] : symbols)
          for (const auto& d : group)
            if (d.file == file && (!best || distance(d) < distance(*best))) best = &d;
      if (best) {
        const SymbolKey keep = symbol_key(*best);
        std::erase_if(symbols, [&](const auto& entry) { return entry.first != keep; });
      } else {
        symbols.clear();
      }
    }
    if (symbols.empty()) {
      out += fmt::format("\u274c No definition of {} in {}{}.\n", *old_name, file,
                         wanted_line ? fmt::format(" at line {}", *wanted_line) : "");
      if (dry_run) return out;
      return std::unexpected(out);
    }
  }
  if (symbols.size() > 1) {
    out += fmt::format("\u26a0\ufe0f  {} symbols are named {}; give `file` (and `line`) of the one to rename:\n",
                       symbols.size(), *old_name);
    for (const auto& [key, group] : symbols)
      out += fmt::format("  \u2022 {}:{} [{}{}]\n", group.front().file, group.front().start_row + 1,
                         group.front().node_type,
                         group.front().declared_out_of_class ? " of " + group.front().enclosing_name
                         : group.front().owner.empty()       ? std::string()
                                                             : " of " + group.front().owner);
    out += "\n" + rule + "\nNo changes made.\n";
    if (dry_run) return out;
    return std::unexpected(out);
  }
  std::vector<RenameDefinition> symbol;
  std::vector<RenameDefinition> others;
  if (!symbols.empty()) {
    symbol = symbols.begin()->second;
    for (const auto& d : definitions)
      if (symbol_key(d) != symbols.begin()->first) others.push_back(d);
  }
  std::set<std::string> symbol_ids;
  for (const auto& d : symbol) symbol_ids.insert(d.id);

  // The files to read: the symbol's, its callers', and every file of a
  // searched kind (and of the symbol's own kinds) holding the whole word.
  std::vector<std::string> rg_args = {"-l", "--word-regexp"};
  std::vector<std::string> globs = kSearchGlobs;
  for (const auto& d : symbol) {
    std::vector<std::string> extensions = {std::filesystem::path(d.file).extension().string()};
    // A C or C++ name is declared in headers and used in sources alike.
    if (c_family(d.file)) extensions.insert(extensions.end(), {".h", ".c", ".hh", ".hpp", ".cc", ".cpp", ".cxx"});
    for (const std::string& extension : extensions)
      if (!extension.empty() && std::find(globs.begin(), globs.end(), "*" + extension) == globs.end())
        globs.push_back("*" + extension);
  }
  for (const std::string& glob : globs) {
    rg_args.push_back("--glob");
    rg_args.push_back(glob);
  }
  rg_args.push_back("--");
  rg_args.push_back(escape_pattern(*old_name));
  std::vector<std::string> candidates;
  for (const auto& d : symbol) candidates.push_back(d.file);
  std::map<std::string, std::set<std::uint64_t>> call_rows, other_call_rows;
  for (const auto& [target, site] : calls) {
    auto rel = admit(site.first);
    if (!rel) continue;
    if (!symbol_ids.contains(target)) {
      other_call_rows[*rel].insert(site.second);
      continue;
    }
    call_rows[*rel].insert(site.second);
    candidates.push_back(*rel);
  }
  if (const auto searched = run_rg(state.root, rg_args))
    for (const std::string& line : output_lines(searched->stdout_text))
      if (auto rel = admit(line)) candidates.push_back(*rel);
  // A barrel file re-exporting a module whole (`export * from "./common"`,
  // `from .loader import *`) never spells the name, yet every file
  // importing the name from it imports the symbol.
  if (symbol.empty() || (symbol.front().top_level() && symbol.front().node_type != "METHOD")) {
    std::vector<std::string> star_args = {"-l"};
    star_args.insert(star_args.end(), rg_args.begin() + 2, rg_args.end() - 2);
    star_args.insert(star_args.end(),
                     {"-e", R"(^[ \t]*(export[ \t]*\*[ \t]*from|from[ \t]+[.\w]+[ \t]+import[ \t]+\*))"});
    if (const auto searched = run_rg(state.root, star_args))
      for (const std::string& line : output_lines(searched->stdout_text))
        if (auto rel = admit(line)) candidates.push_back(*rel);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  std::vector<Scanned> scanned(candidates.size());
  std::vector<RenameFile> files(candidates.size());
  for_each_in_parallel(candidates.size(), [&](std::size_t i) {
    Scanned& scan = scanned[i];
    files[i].file = candidates[i];
    auto path = resolver.confine(candidates[i]);
    if (!path) {
      scan.failure = path.error().one_line();
      return;
    }
    scan.path = *path;
    auto text = base::read_file(path->disk);
    if (text && !base::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
    if (!text) {
      scan.failure = text.error().one_line();
      return;
    }
    scan.text = std::move(*text);
    auto tokens = name_tokens(cfg::pass_language(candidates[i], scan.text), scan.text, *old_name);
    if (!tokens) {
      scan.failure = "no grammar reads this file, so it is left as it is";
      return;
    }
    files[i].tokens = std::move(*tokens);
    if (auto rows = call_rows.find(candidates[i]); rows != call_rows.end()) files[i].call_rows = rows->second;
    if (auto rows = other_call_rows.find(candidates[i]); rows != other_call_rows.end())
      files[i].other_call_rows = rows->second;
    files[i].every_call_row = every_call_recorded;
    files[i].global_linkage = c_family(candidates[i]);
    files[i].star_modules = star_import_modules(scan.text);
    files[i].module_aliases = module_aliases(scan.text);
    files[i].constructed = constructed_variables(scan.text);
  }, parse_threads());
  for (std::size_t i = 0; i < scanned.size(); ++i)
    if (scanned[i].failure) errors.emplace_back(candidates[i], *scanned[i].failure);

  // The graph's rows pick the symbol's definitions among the file's
  // tokens: in a file edited since it was indexed they may hold another
  // symbol of the name, or none, so the rename waits for the index.
  for (const RenameDefinition& d : symbol) {
    const auto at = std::lower_bound(candidates.begin(), candidates.end(), d.file);
    if (at == candidates.end() || *at != d.file) continue;
    const Scanned& scan = scanned[static_cast<std::size_t>(at - candidates.begin())];
    if (scan.failure || !rows_name_their_definition(cfg::pass_language(d.file, scan.text))) continue;
    if (auto stale = stale_declaration_rows(d.file, scan.text, *old_name, d.start_row, d.end_row)) {
      out += "\u274c " + *stale + "\n";
      if (dry_run) return out;
      return std::unexpected(out);
    }
  }

  std::vector<TokenVerdict> verdicts;
  if (!symbol.empty()) {
    verdicts = judge_rename(symbol, others, files, comments_and_strings, parser::python_root_package(state.root));
  } else {
    verdicts = judge_unlisted_rename(files, comments_and_strings, parser::python_root_package(state.root));
  }

  std::string virtual_block;
  if (!symbol.empty() && symbol.front().declared_out_of_class)
    if (auto site = virtual_family_site(symbol.front(), files, scanned))
      virtual_block = fmt::format(
          "\u274c {}::{} is virtual ({}): renaming it alone would leave its base or its other overrides with the "
          "old name, and the code would no longer build. Rename the whole family by hand.\n",
          symbol.front().enclosing_name, *old_name, *site);

  auto error_block = [&] {
    std::string block = "\n\u274c Errors:\n";
    for (const auto& [file, message] : errors) block += fmt::format("  \u2022 {}: {}\n", file, message);
    return block;
  };
  // Uses left that the graph ties to no symbol (members of objects whose
  // type the file does not show) are the user's to check: each is named
  // in the warning, apart from the comments and other symbols' uses, whose
  // list is cut short on a common name and would hide them.
  std::vector<const TokenVerdict*> edits, skips, untied;
  for (const auto& verdict : verdicts)
    (verdict.edit                                                    ? edits
     : verdict.why == kUntiedMember || verdict.why == kUntiedUse ? untied
                                                                     : skips)
        .push_back(&verdict);
  auto place_lines = [](const std::vector<const TokenVerdict*>& places, std::size_t most) {
    std::string block;
    for (std::size_t i = 0; i < places.size() && i < most; ++i)
      block += fmt::format("  \u2022 {}:{}, Col {} \u2014 {}\n", places[i]->file->file, places[i]->token->row + 1,
                           places[i]->token->column, places[i]->why);
    if (places.size() > most) block += fmt::format("  \u2026 and {} more\n", places.size() - most);
    return block;
  };
  auto skip_block = [&] {
    if (skips.empty()) return std::string();
    return fmt::format("Left unchanged: {} occurrence{}:\n", skips.size(), plural(skips.size())) +
           place_lines(skips, kListedSkips) + "\n";
  };
  auto untied_block = [&] {
    if (untied.empty()) return std::string();
    return fmt::format("\u26a0\ufe0f  {} use{} of the name could not be tied to this symbol or another, and {} left "
                       "unchanged: check {} before building:\n",
                       untied.size(), plural(untied.size()), untied.size() == 1 ? "is" : "are",
                       untied.size() == 1 ? "it" : "them") +
           place_lines(untied, kListedUntied) + "\n";
  };
  if (symbol.empty() && !verdicts.empty())
    out += fmt::format("No definition of {} in the graph: every identifier of the name is renamed.\n\n", *old_name);
  if (edits.empty()) {
    out += "\u274c No references found for symbol.\n";
    if (!skips.empty() || !untied.empty()) out += "\n" + skip_block() + untied_block();
    if (!errors.empty()) out += error_block();
    // An apply that renamed nothing failed, as every other refusal here.
    if (dry_run) return out;
    return std::unexpected(out + "No file was written.\n");
  }
  out += fmt::format("Found {} locations:\n\n", edits.size());
  std::vector<std::size_t> touched;  // indexes into `files`, in order
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (i == 0 || edits[i]->file != edits[i - 1]->file) {
      if (i) out += "\n";
      out += fmt::format("## {}\n", edits[i]->file->file);
      touched.push_back(static_cast<std::size_t>(edits[i]->file - files.data()));
    }
    out += fmt::format("  \u2022 Line {}, Col {} [{}]\n", edits[i]->token->row + 1, edits[i]->token->column,
                       edits[i]->why);
  }
  out += "\n" + skip_block() + untied_block();

  // Every touched file's renamed text, in `touched` order; the edits of
  // one file follow each other in offset order (tokens are found so).
  std::vector<Rewrite> rewrites;
  for (std::size_t next = 0; std::size_t index : touched) {
    const std::string& text = scanned[index].text;
    std::string replaced;
    std::size_t copied = 0, count = 0;
    for (; next < edits.size() && edits[next]->file == &files[index]; ++next) {
      replaced.append(text, copied, edits[next]->token->offset - copied);
      replaced += *new_name;
      copied = edits[next]->token->offset + old_name->size();
      ++count;
    }
    replaced.append(text, copied);
    if (replaced != text) rewrites.push_back({index, std::move(replaced), count});
  }
  // A name the language reserves (`lambda`, `class`, `delete` for a
  // function) reads as one name but leaves code that no longer parses: the
  // preview says so and the apply run writes nothing.
  const std::vector<std::string> unparsable = files_broken_by(rewrites, scanned, files);
  std::string unparsable_block;
  if (!unparsable.empty()) {
    unparsable_block = fmt::format("\u274c The renamed code would not parse in {} file{}:\n", unparsable.size(),
                                   plural(unparsable.size()));
    for (const std::string& line : unparsable) unparsable_block += "  \u2022 " + line + "\n";
    unparsable_block += fmt::format("'{}' cannot stand where '{}' stands (a reserved word of the language?).\n",
                                    *new_name, *old_name);
  }

  if (!virtual_block.empty()) unparsable_block = virtual_block + unparsable_block;
  // A new name already taken where the rename writes it gives code that
  // parses but means something else: two definitions of one name, a
  // builtin call that now calls the renamed function, a local hiding it.
  std::string clash_block;
  if (!symbol.empty() && *new_name != *old_name) {
    std::vector<TouchedFile> written;
    for (std::size_t next = 0; std::size_t index : touched) {
      TouchedFile file{files[index].file, scanned[index].text, {}};
      for (; next < edits.size() && edits[next]->file == &files[index]; ++next) file.edits.push_back(edits[next]->token);
      written.push_back(std::move(file));
    }
    const RenameDefinition& main = symbol.front();
    std::vector<std::string> clashes;
    if (!main.declared_out_of_class && (main.member_of_class() || (main.top_level() && main.owner.empty())))
      clashes = rename_clashes(written, *old_name, *new_name,
                               main.member_of_class() ? RenamedScope::ClassMember : RenamedScope::TopLevel);
    // Members of the method's own type anywhere: out-of-class C++ members,
    // Go methods of its receiver type, Rust methods of its other impls.
    std::vector<std::string> type_texts;
    std::vector<TouchedFile> type_files;
    if (auto named = owner_type_files.find(main.owner); !main.owner.empty() && named != owner_type_files.end()) {
      std::vector<std::string> same_package;
      for (const std::string& file : named->second)
        if (std::filesystem::path(file).parent_path() == std::filesystem::path(main.file).parent_path())
          same_package.push_back(file);
      type_texts.reserve(same_package.size());
      for (const std::string& file : same_package)
        if (auto path = resolver.confine(file))
          if (auto text = base::read_file(path->disk)) {
            type_texts.push_back(std::move(*text));
            type_files.push_back({file, type_texts.back(), {}});
          }
    }
    for (std::string& clash : same_type_members(main, taken_definitions, written, type_files, *new_name))
      if (std::find(clashes.begin(), clashes.end(), clash) == clashes.end()) clashes.push_back(std::move(clash));
    if (!clashes.empty()) {
      clash_block = fmt::format("\u274c '{}' is already taken where the rename would write it ({} place{}):\n",
                                *new_name, clashes.size(), plural(clashes.size()));
      for (const std::string& line : clashes) clash_block += "  \u2022 " + line + "\n";
      clash_block += "Pick a name that is free there, or rename the other one first.\n";
    }
  }
  unparsable_block = clash_block + unparsable_block;
  if (dry_run) {
    if (!errors.empty()) out += error_block().substr(1) + "\n";
    if (!unparsable_block.empty()) out += unparsable_block + "Applying this rename would be refused.\n\n";
    out += rule + "\n\u26a0\ufe0f  DRY RUN - No changes made.\nSet dry_run=false to apply changes.\n";
    return out;
  }
  if (!unparsable_block.empty()) return std::unexpected(out + rule + "\n" + unparsable_block + "No file was written.\n");

  std::vector<std::string> touched_files;
  for (std::size_t index : touched) touched_files.push_back(files[index].file);
  if (auto refusal = check_danger_zone(state, touched_files)) return std::unexpected(*refusal);

  auto lock = snapshot::WriterLock::acquire(state.root);
  if (!lock) return std::unexpected(lock.error().one_line());
  // A file changed since it was read stops the whole rename before
  // anything is written, since editing the rest would leave the symbol half
  // renamed.
  bool stopped = false;
  for (const Rewrite& rewrite : rewrites) {
    auto now = base::read_file(scanned[rewrite.index].path.disk);
    if (!now || *now != scanned[rewrite.index].text) {
      errors.emplace_back(files[rewrite.index].file, "changed while the rename ran; nothing was written");
      stopped = true;
    }
  }
  // A write that fails puts back the files written before it: the rename
  // applies to every file or to none.
  std::vector<std::pair<std::string, std::size_t>> modified;
  std::size_t rolled_back = 0;
  if (!stopped)
    for (const Rewrite& rewrite : rewrites) {
      const Scanned& scan = scanned[rewrite.index];
      if (auto ok = snapshot::write_project_file(scan.path.disk, rewrite.text); !ok) {
        errors.emplace_back(files[rewrite.index].file, ok.error().one_line());
        for (const Rewrite& done : rewrites) {
          if (&done == &rewrite) break;
          if (auto back = snapshot::write_project_file(scanned[done.index].path.disk, scanned[done.index].text); !back)
            errors.emplace_back(files[done.index].file, "could not be put back: " + back.error().one_line());
          else
            ++rolled_back;
        }
        modified.clear();
        break;
      }
      modified.emplace_back(files[rewrite.index].file, rewrite.count);
    }

  out += rule + "\n";
  if (!modified.empty()) {
    std::vector<std::string> names;
    for (const auto& [file, count] : modified) names.push_back(file);
    record_provenance(state, "rename_symbol", "", fmt::format("rename {} -> {}", *old_name, *new_name), names,
                      modified.size(), "ok");
    out += fmt::format("\u2705 APPLIED \u2014 {} file(s) edited:\n", modified.size());
    for (const auto& [file, count] : modified)
      out += fmt::format("  \u2022 {} ({} occurrence{})\n", file, count, plural(count));
  } else if (!errors.empty()) {
    out += "\u274c NOT APPLIED \u2014 0 file(s) edited:\n";
  }
  if (!errors.empty()) out += error_block();
  if (rolled_back) out += fmt::format("\nPut back {} file{} written before the failure.\n", rolled_back, plural(rolled_back));
  if (!modified.empty() || !errors.empty())
    out += "\nReindex with `cvn watch .` (or restart MCP) to refresh the graph.\n";
  else
    out += "\u26a0\ufe0f  No files were modified \u2014 symbol may already use the new name.\n";
  return out;
}

}  // namespace handlers_refactor
