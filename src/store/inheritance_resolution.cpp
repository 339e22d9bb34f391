// Inheritance resolution: EXTENDS and IMPLEMENTS links are stored pointing
// at a placeholder ("class_" + lower-cased base name, ...) because the base
// may live in another file; their source is due until the indexing queue
// is idle, and each placeholder is then tied to a real type node.
//
// In the languages whose names come from imports (Python, the JavaScript
// family) a base is the class a constructor call of that name, written in
// the heir's file, would make: the one resolver (call_targets.h) follows
// the file's imports, re-exports and relative modules, and a base the file
// takes from outside the project (`typing.Generic`, `list`, a library's
// class) gets no edge to a project class, where a match by name would tie
// it to any project class of that name in any letter case. A Python base
// the file's import takes from outside (`from enum import Enum`, or a
// project module's star import handing such an import on) is linked to
// the library's name for it instead (parser::library_base_id), so that no
// project class of its simple name stands for it. The other languages
// keep the match by name.
//
// The due heirs and their placeholders are read beside the writer; the
// write takes those still due as read, removes their old links and writes
// the new ones in one transaction (see link_records.cpp). A run whose
// read or write fails writes nothing, and the heirs stay due.
#include "store/datalog_store.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "parse/call_evidence.h"
#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "parse/cpp_class_scope.h"
#include "parse/csharp_project_file.h"
#include "parse/import_bindings.h"
#include "parse/language_family.h"
#include "parse/written_base.h"
#include "store/call_targets.h"
#include "store/name_folding.h"
#include "store/store_call_reader.h"
#include "store/touched_names.h"

namespace datalog_store {

namespace {

// A type node the scan kept: its id and stored file (none when that is
// not a text).
struct KeptType {
  std::string id;
  std::string name;
  std::optional<std::string> file;
  bool interface = false;
};

std::vector<PendingInheritance> without_repeats(const std::vector<PendingInheritance>& taken) {
  std::vector<PendingInheritance> kept;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const PendingInheritance& link : taken)
    if (seen.emplace(link.source, link.name, link.relation).second) kept.push_back(link);
  return kept;
}

// Whether a heir in `path` names its bases the way its calls name
// functions: through what its file imports.
bool bases_follow_imports(std::string_view path) {
  const std::optional<std::string_view> family = parser::language_family(path);
  return family == "py" || family == "js";
}

// A base as its heir's file wrote it ("core.Command", "Base<T>",
// "Generic[T]"): the name it starts at, the names between, the class.
struct WrittenBase {
  std::string_view root, rest, name;
};

WrittenBase split_base(std::string_view written) {
  // Type arguments say nothing about which class is meant.
  if (std::size_t open = written.find_first_of("<["); open != std::string_view::npos) written = written.substr(0, open);
  written = base::trim(written);
  WrittenBase out;
  const std::size_t first = written.find('.');
  const std::size_t last = written.rfind('.');
  if (first == std::string_view::npos) {
    out.root = out.name = written;
    return out;
  }
  out.root = written.substr(0, first);
  out.name = written.substr(last + 1);
  if (last > first) out.rest = written.substr(first + 1, last - first - 1);
  return out;
}

// What a heir's file says about the names it uses: its imports and its
// inheritance markers ("{class}::extends::{base as written}").
struct HeirFile {
  parser::Language language = parser::Language::Python;
  std::unordered_map<std::string, std::vector<parser::ImportBinding>> imported;
  std::vector<std::string> star_modules;
  std::vector<std::string> markers;
};

void add_import(HeirFile& file, parser::ImportBinding binding) {
  if (binding.own_package || binding.local == "*") file.star_modules.push_back(binding.module);
  else if (!binding.local.empty()) file.imported[binding.local].push_back(std::move(binding));
}

// Where a base written in a heir's file is looked for, as a constructor
// call of it written there would be: a type of the file itself, the
// modules the file imports it from (the evidence alone decides), a name of
// the language or of a module outside the project (no edge), or, when the
// file says nothing, the match by name of the call resolver.
struct BaseLookup {
  // The file's types of that name, in id order.
  std::vector<const KeptType*> here;
  bool outside = false;
  parser::CallEvidence evidence;
};

BaseLookup look_up_base(const WrittenBase& base, const HeirFile& file, std::string_view heir, std::string_view path,
                        const std::vector<const KeptType*>& named) {
  BaseLookup out;
  auto defined_here = [&](std::string_view name) {
    for (const KeptType* type : named)
      if (type->id != heir && type->file == path && type->name == name) out.here.push_back(type);
    return !out.here.empty();
  };
  const parser::CallRules& rules = parser::call_rules(file.language);
  if (base.name.empty()) {
    out.outside = true;
    return out;
  }
  if (base.root.data() == base.name.data()) {  // a bare name
    if (defined_here(base.name)) return out;
    if (auto imported = file.imported.find(std::string(base.name)); imported != file.imported.end()) {
      for (const parser::ImportBinding& binding : imported->second) {
        // A name only `import m` binds is a module, no class.
        if (!rules.modules_callable && parser::member_of(binding).empty()) continue;
        out.evidence.modules.push_back({binding.module, std::string(parser::member_of(binding)), std::string(base.name)});
      }
      out.evidence.decisive = true;
      out.outside = out.evidence.modules.empty();
      return out;
    }
    if (rules.builtins && rules.builtins->contains(base.name)) {
      out.outside = true;
      return out;
    }
    for (const std::string& module : file.star_modules) out.evidence.modules.push_back({module, std::string(base.name), {}});
    return out;
  }
  if (auto imported = file.imported.find(std::string(base.root)); imported != file.imported.end()) {
    for (const parser::ImportBinding& binding : imported->second)
      out.evidence.modules.push_back(
          {binding.module, parser::joined_path({parser::member_of(binding), base.rest, base.name}), std::string(base.root)});
    out.evidence.decisive = true;
    return out;
  }
  // `Outer.Inner` of the file's own classes.
  if (defined_here(base.name)) return out;
  if (rules.builtins && rules.builtins->contains(base.root)) out.outside = true;
  return out;
}

using Candidates = std::unordered_map<std::string_view, std::vector<const KeptType*>>;

// Of a file's types that bear a heir's base name (a class defined in both
// branches of a version test), the one a name at the heir's line is bound
// to: the last defined above it, else the first.
base::Result<const KeptType*> nearest_above(const std::vector<const KeptType*>& types, const std::string& heir,
                                            const ReadRows& read) {
  if (types.size() == 1) return types.front();
  datalog::List ids;
  ids.emplace_back(heir);
  for (const KeptType* type : types) ids.emplace_back(type->id);
  auto rows = read("?[id, start_line] := is_in(id, $ids), *code_node{id, start_line}", {{"ids", datalog::Value(std::move(ids))}});
  if (!rows) return std::unexpected(rows.error());
  std::unordered_map<std::string, std::int64_t> lines;
  for (const datalog::Row& row : *rows)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_int()) lines.emplace(row[0].as_string(), row[1].as_int());
  auto heir_line = lines.find(heir);
  if (heir_line == lines.end()) return types.front();
  const KeptType* chosen = nullptr;
  std::int64_t chosen_line = -1;
  for (const KeptType* type : types)
    if (auto line = lines.find(type->id); line != lines.end() && line->second <= heir_line->second &&
                                          line->second > chosen_line) {
      chosen = type;
      chosen_line = line->second;
    }
  return chosen ? chosen : types.front();
}

// Which class a C# or Java heir's base names where the heir's file says
// which namespace or package it comes from. By link, the type chosen, or
// none (nullptr) where the file takes the name from outside the project.
// Links the file says nothing of are left out (the first by id stays).
//  - C#: of the classes bearing the name, the first the heir's file sees
//    (parser::csharp_scope_sees): `class File : TagLib.File` in
//    `namespace TagLib.Mpeg4` extends TagLib's `File`, never
//    `TagLib.Aac.File`, which comes first by id. Where it sees none and
//    opens namespaces (`using Lib.Reactive;` over a library's `Subject`),
//    the base is a library's.
//  - Java: a class imported by its full name (`import org.lib.Subject;`)
//    is the class of that package and name, which a project class of the
//    name in another package is not.
//  - PHP: a class a `use` statement names (`use Lib\Rx\Subject;`) is the
//    class of that namespace (its file's `namespace` statement) and name.
//  - C++ and Ruby: a base written with its namespace or module
//    (`public lib::Subject`, `< Rx::Subject`, as the heir's marker keeps
//    it) is the first class of the name that qualifier may name
//    (parser::qualified_base_may_be), none where no project class may be.
// A read's failure ends the run.
using SeenBases = std::unordered_map<const PendingInheritance*, const KeptType*>;
// By link, the other types that are parts of the class chosen for it.
using OtherDeclarations = std::unordered_map<const PendingInheritance*, std::vector<const KeptType*>>;

// Whether two C# files declare their types in the same one namespace (or
// both in the global one): a class of one name in both is one class,
// declared in parts (`partial class Service` over service.cs and
// asyncservice.cs), each part's base list adding to the others'.
bool same_csharp_namespace(const parser::CSharpScopes& a, const parser::CSharpScopes& b) {
  return a.declared.size() <= 1 && a.declared == b.declared;
}

// C++ and Ruby heirs' links whose marker writes a qualifier: the class
// chosen by link, as seen_bases gives it.
base::Status qualified_bases(const std::vector<PendingInheritance>& links,
                                   const std::unordered_map<std::string, call_targets::Node>& heirs,
                                   const std::function<std::vector<const KeptType*>(const PendingInheritance&)>& others,
                                   const ReadRows& read, SeenBases& chosen) {
  datalog::List heir_paths;
  std::set<std::string> asked;
  for (const auto& [id, heir] : heirs)
    if (asked.insert(heir.file).second) heir_paths.emplace_back(heir.file);
  if (asked.empty()) return {};
  auto markers = read("?[file_path, name, return_type] := is_in(file_path, $files), "
                      "*code_node{file_path, name, node_type, return_type}, node_type = 'TYPE'",
                      {{"files", datalog::Value(std::move(heir_paths))}});
  if (!markers) return std::unexpected(markers.error());
  // By link, its qualifier as the heir's marker writes it; or, for a C++
  // base written bare, the lookup its marker keeps.
  std::unordered_map<const PendingInheritance*, std::string> qualifiers, lookups;
  std::string buffer;
  for (const PendingInheritance& link : links) {
    if (link.relation != "EXTENDS") continue;
    auto heir = heirs.find(link.source);
    if (heir == heirs.end()) continue;
    for (const datalog::Row& row : *markers) {
      if (row.size() < 2 || !row[0].is_string() || !row[1].is_string() || row[0].as_string() != heir->second.file)
        continue;
      const auto base = parser::marked_base(row[1].as_string());
      if (!base || base->heir != heir->second.name || fold_name(base->name, buffer) != link.name) continue;
      if (base->qualifier.empty()) {
        const auto lookup = row.size() >= 3 && row[2].is_string()
                                ? parser::stored_base_lookup(row[2].as_string())
                                : std::nullopt;
        if (!lookup) continue;
        lookups.emplace(&link, std::string(*lookup));
      } else {
        qualifiers.emplace(&link, std::string(base->qualifier));
      }
      break;
    }
  }
  if (qualifiers.empty() && lookups.empty()) return {};
  // What the project says of each class of those names: its C++ scope,
  // and the names its file declares (a Ruby qualifier's module).
  datalog::List ids, files;
  std::set<std::string> seen_files;
  for (const auto* named : {&qualifiers, &lookups})
    for (const auto& [link, qualifier] : *named)
      for (const KeptType* type : others(*link)) {
        ids.emplace_back(type->id);
        if (type->file && seen_files.insert(*type->file).second) files.emplace_back(*type->file);
      }
  std::unordered_map<std::string, std::string> scopes;
  auto held = read("?[id, return_type] := is_in(id, $ids), *code_node{id, return_type}", {{"ids", datalog::Value(std::move(ids))}});
  if (!held) return std::unexpected(held.error());
  for (const datalog::Row& row : *held)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string())
      for (const auto& [name, type] : parser::decode_field_types(row[1].as_string()))
        if (name == parser::class_scope_key()) scopes.emplace(row[0].as_string(), type);
  std::set<std::pair<std::string, std::string>> declared;  // (file, name)
  if (std::ranges::any_of(qualifiers, [&](const auto& entry) {
        const auto heir = heirs.find(entry.first->source);
        return heir != heirs.end() && parser::language_of_path(heir->second.file) == parser::Language::Ruby;
      })) {
    auto names = read("?[file_path, name] := is_in(file_path, $files), *code_node{file_path, name, node_type}, "
                      "is_in(node_type, ['CLASS', 'MODULE'])",
                      {{"files", datalog::Value(std::move(files))}});
    if (!names) return std::unexpected(names.error());
    for (const datalog::Row& row : *names)
      if (row.size() >= 2 && row[0].is_string() && row[1].is_string()) {
        const std::string& name = row[1].as_string();
        const std::size_t cut = name.rfind("::");
        declared.emplace(row[0].as_string(), cut == std::string::npos ? name : name.substr(cut + 2));
      }
  }
  for (const auto& [link, qualifier] : qualifiers) {
    const parser::Language language = parser::language_of_path(heirs.at(link->source).file);
    const KeptType* match = nullptr;
    for (const KeptType* type : others(*link)) {
      auto scope = scopes.find(type->id);
      parser::BaseCandidate candidate;
      candidate.scope = scope == scopes.end() ? std::string_view() : std::string_view(scope->second);
      candidate.name = type->name;
      candidate.file_declares_qualifier =
          type->file && declared.contains({*type->file, std::string(parser::qualifier_last_name(qualifier))});
      if (parser::qualified_base_may_be(language, qualifier, candidate)) {
        match = type;
        break;
      }
    }
    chosen.emplace(link, match);
  }
  for (const auto& [link, lookup] : lookups) {
    const std::vector<const KeptType*> types = others(*link);
    std::vector<std::string_view> type_scopes;
    for (const KeptType* type : types) {
      auto scope = scopes.find(type->id);
      type_scopes.push_back(scope == scopes.end() ? std::string_view() : std::string_view(scope->second));
    }
    const parser::BareBaseChoice choice = parser::bare_base_choice(lookup, type_scopes);
    // (Of several a lookup cannot tell apart, the run's own choice stands.)
    if (choice.decided && choice.meant.size() <= 1)
      chosen.emplace(link, choice.meant.empty() ? nullptr : types[choice.meant.front()]);
  }
  return {};
}

// Of a Java base's candidates, the class nested as the heir's file writes
// it (`ImmutableMap.Builder`: a `Builder` whose own path is that or ends
// with it); none where the project holds no class nested so (a library's
// `Map.Entry`), which no project class of the simple name stands for.
const KeptType* java_class_nested_so(std::string_view written, const std::vector<const KeptType*>& types,
                                     const std::unordered_map<std::string, std::string>& nested) {
  for (const KeptType* type : types) {
    auto path = nested.find(type->id);
    if (path == nested.end()) continue;
    const std::string_view held = path->second;
    if (held == written || (held.ends_with(written) && held[held.size() - written.size() - 1] == '.')) return type;
  }
  return nullptr;
}

// Java heirs' links whose marker writes the base through its outer
// classes (`Builder::extends::ImmutableMap.Builder`): that path, by link,
// and in `nested` each candidate's own path (its node's signature, "" for
// a top-level class).
base::Status java_written_paths(const std::vector<PendingInheritance>& links,
                                const std::unordered_map<std::string, std::string>& heir_names,
                                const std::unordered_map<std::string, std::string>& heir_files,
                                const std::function<std::vector<const KeptType*>(const PendingInheritance&)>& others,
                                const ReadRows& read, std::unordered_map<const PendingInheritance*, std::string>& paths,
                                std::unordered_map<std::string, std::string>& nested) {
  datalog::List files;
  std::set<std::string> asked;
  for (const auto& [id, name] : heir_names)
    if (auto file = heir_files.find(id); file != heir_files.end() && asked.insert(file->second).second)
      files.emplace_back(file->second);
  if (asked.empty()) return {};
  auto markers = read("?[file_path, name, return_type] := is_in(file_path, $files), "
                      "*code_node{file_path, name, node_type, return_type}, node_type = 'TYPE'",
                      {{"files", datalog::Value(std::move(files))}});
  if (!markers) return std::unexpected(markers.error());
  // By (heir file, marker name), the path the marker keeps.
  std::map<std::pair<std::string_view, std::string_view>, std::string_view> written;
  for (const datalog::Row& row : *markers)
    if (row.size() >= 3 && row[0].is_string() && row[1].is_string() && row[2].is_string())
      written.emplace(std::pair<std::string_view, std::string_view>(row[0].as_string(), row[1].as_string()),
                      row[2].as_string());
  std::string buffer;
  for (const PendingInheritance& link : links) {
    auto name = heir_names.find(link.source);
    auto file = heir_files.find(link.source);
    if (name == heir_names.end() || file == heir_files.end()) continue;
    const std::string head = name->second + (link.relation == "IMPLEMENTS" ? "::implements::" : "::extends::");
    for (auto at = written.lower_bound({file->second, head});
         at != written.end() && at->first.first == file->second && at->first.second.starts_with(head); ++at) {
      const std::string_view path = at->second;
      const std::size_t dot = path.rfind('.');
      if (dot == std::string_view::npos || path.find_first_of("<>(: ") != std::string_view::npos ||
          fold_name(path.substr(dot + 1), buffer) != link.name ||
          fold_name(at->first.second.substr(head.size()), buffer) != link.name)
        continue;
      paths.emplace(&link, std::string(path));
      break;
    }
  }
  if (paths.empty()) return {};
  datalog::List ids;
  std::set<std::string> asked_ids;
  for (const auto& [link, path] : paths)
    for (const KeptType* type : others(*link))
      if (asked_ids.insert(type->id).second) ids.emplace_back(type->id);
  auto held = read("?[id, signature] := is_in(id, $ids), *code_node{id, signature}",
                   {{"ids", datalog::Value(std::move(ids))}});
  if (!held) return std::unexpected(held.error());
  for (const datalog::Row& row : *held)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string()) nested[row[0].as_string()] = row[1].as_string();
  return {};
}

base::Result<SeenBases> seen_bases(const std::vector<PendingInheritance>& links, const Candidates& candidates,
                                   call_targets::CallGraphReader& reader, const ReadRows& read, OtherDeclarations& parts) {
  SeenBases chosen;
  const auto others = [&](const PendingInheritance& link) {
    std::vector<const KeptType*> kept;
    if (auto named = candidates.find(link.name); named != candidates.end())
      for (const KeptType* type : named->second)
        if (type->id != link.source) kept.push_back(type);
    return kept;
  };
  std::set<std::string> heir_ids;
  for (const PendingInheritance& link : links)
    if (!others(link).empty()) heir_ids.insert(link.source);
  if (heir_ids.empty()) return chosen;
  std::unordered_map<std::string, std::string> heir_files;
  std::unordered_map<std::string, call_targets::Node> qualifying_heirs;
  // PHP heirs' names, whose markers may write a base by its full name;
  // Java heirs', whose markers may write one by its outer classes.
  std::unordered_map<std::string, std::string> php_heir_names, java_heir_names;
  if (auto status = reader.nodes_by_id({heir_ids.begin(), heir_ids.end()},
                                       [&](call_targets::Node node) {
                                         const bool php = parser::language_of_path(node.file) == parser::Language::Php;
                                         if (php) php_heir_names.emplace(node.id, node.name);
                                         if (node.file.ends_with(".java")) java_heir_names.emplace(node.id, node.name);
                                         if (node.file.ends_with(".cs") || node.file.ends_with(".java") || php)
                                           heir_files.emplace(node.id, node.file);
                                         else if (parser::keeps_base_qualifier(parser::language_of_path(node.file)))
                                           qualifying_heirs.emplace(node.id, std::move(node));
                                       });
      !status)
    return std::unexpected(status.error());
  if (auto status = qualified_bases(links, qualifying_heirs, others, read, chosen); !status)
    return std::unexpected(status.error());
  if (heir_files.empty()) return chosen;
  std::set<std::string> paths;
  for (const auto& [id, file] : heir_files) paths.insert(file);
  for (const PendingInheritance& link : links)
    if (heir_files.contains(link.source))
      for (const KeptType* type : others(link))
        if (type->file) paths.insert(*type->file);
  // C#: what the build opens to every file (the project files' usings) and
  // every file's `global using` lines are in sight of an heir's base list
  // as of its calls: read where a C# heir is in play.
  std::map<std::string, std::string> project_items;
  if (std::ranges::any_of(heir_files, [](const auto& entry) { return entry.second.ends_with(".cs"); })) {
    std::vector<std::string> every;
    if (auto listed = reader.every_file([&](std::string_view path) { every.emplace_back(path); }); !listed)
      return std::unexpected(listed.error());
    for (const std::string& file : every)
      if (file.ends_with(".cs")) paths.insert(file);
    if (auto status = call_targets::read_csharp_project_items(reader, every, project_items); !status)
      return std::unexpected(status.error());
  }
  std::unordered_map<std::string, parser::CSharpScopes> scopes;
  // Java: a file's package, and its single-type imports by simple name.
  std::unordered_map<std::string, std::vector<parser::ImportBinding>> java_imports;
  // PHP: a file's `use` and `namespace` statements.
  std::unordered_map<std::string, std::vector<std::string>> php_statements;
  auto texts_read = reader.import_texts({paths.begin(), paths.end()}, [&](std::string_view path, std::string_view text, bool) {
    if (path.ends_with(".cs")) {
      parser::add_csharp_scope(scopes[std::string(path)], text);
      return;
    }
    if (parser::language_of_path(path) == parser::Language::Php) {
      php_statements[std::string(path)].emplace_back(text);
      return;
    }
    if (!path.ends_with(".java")) return;
    for (parser::ImportBinding& binding : parser::type_import_bindings(parser::Language::Java, text))
      java_imports[std::string(path)].push_back(std::move(binding));
  });
  if (!texts_read) return std::unexpected(texts_read.error());
  {
    std::set<std::string> global;
    for (const auto& [path, file_scopes] : scopes)
      global.insert(file_scopes.opened_globally.begin(), file_scopes.opened_globally.end());
    std::set<std::string> heirs_files;
    for (const auto& [id, file] : heir_files)
      if (file.ends_with(".cs")) heirs_files.insert(file);
    for (const std::string& file : heirs_files) {
      parser::CSharpScopes& heir_scopes = scopes[file];
      parser::CSharpScopes project;
      for (const std::string& line : parser::csharp_project_usings_of(project_items, file))
        parser::add_csharp_scope(project, line);
      heir_scopes.opened_by_project = std::move(project.opened);
      heir_scopes.opened_by_project.insert(heir_scopes.opened_by_project.end(), global.begin(), global.end());
      heir_scopes.aliases.insert(heir_scopes.aliases.end(), project.aliases.begin(), project.aliases.end());
    }
  }
  // PHP: by heir file, the full names its markers write (`extends
  // \Lib\Rx\Subject`) as (heir, folded simple name, full name).
  std::unordered_map<std::string, std::vector<std::tuple<std::string, std::string, std::string>>> php_written;
  if (!php_heir_names.empty()) {
    datalog::List php_paths;
    std::set<std::string> asked;
    for (const auto& [id, name] : php_heir_names)
      if (auto file = heir_files.find(id); file != heir_files.end() && asked.insert(file->second).second)
        php_paths.emplace_back(file->second);
    auto markers = read("?[file_path, name] := is_in(file_path, $files), *code_node{file_path, name, node_type}, "
                        "node_type = 'TYPE'",
                        {{"files", datalog::Value(std::move(php_paths))}});
    if (!markers) return std::unexpected(markers.error());
    std::string buffer;
    for (const datalog::Row& row : *markers) {
      if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
      const auto base = parser::marked_base(row[1].as_string());
      if (!base) continue;
      std::string full = parser::php_full_base_name(base->qualifier, base->name);
      if (!full.empty())
        php_written[row[0].as_string()].emplace_back(std::string(base->heir), std::string(fold_name(base->name, buffer)),
                                                     std::move(full));
    }
  }
  std::unordered_map<const PendingInheritance*, std::string> java_paths;
  std::unordered_map<std::string, std::string> java_nested;
  if (auto status = java_written_paths(links, java_heir_names, heir_files, others, read, java_paths, java_nested);
      !status)
    return std::unexpected(status.error());
  static const parser::CSharpScopes none;
  const auto scopes_of = [&](const std::string& path) -> const parser::CSharpScopes& {
    auto found = scopes.find(path);
    return found == scopes.end() ? none : found->second;
  };
  for (const PendingInheritance& link : links) {
    auto heir = heir_files.find(link.source);
    if (heir == heir_files.end()) continue;
    const std::vector<const KeptType*> types = others(link);
    if (parser::language_of_path(heir->second) == parser::Language::Php) {
      static const std::vector<std::string> no_statements;
      auto found_statements = php_statements.find(heir->second);
      const std::vector<std::string>& statements =
          found_statements == php_statements.end() ? no_statements : found_statements->second;
      std::string used;
      // (A base written by its full name is that class, whatever the `use`
      // lines say.)
      if (auto written = php_written.find(heir->second); written != php_written.end())
        for (const auto& [heir_name, folded, full] : written->second)
          if (heir_name == php_heir_names[link.source] && folded == link.name) used = full;
      for (const KeptType* type : types) {
        if (!used.empty()) break;
        for (const std::string& statement : statements)
          if (used = parser::php_used_class(statement, type->name); !used.empty()) break;
      }
      if (used.empty()) continue;
      const KeptType* match = nullptr;
      for (const KeptType* type : types) {
        std::string space;
        if (auto declared = type->file ? php_statements.find(*type->file) : php_statements.end();
            declared != php_statements.end())
          for (const std::string& statement : declared->second)
            if (space = parser::php_declared_namespace(statement); !space.empty()) break;
        if (parser::php_full_name_is(used, space, type->name)) {
          match = type;
          break;
        }
      }
      chosen.emplace(&link, match);
      continue;
    }
    if (heir->second.ends_with(".java")) {
      if (auto path = java_paths.find(&link); path != java_paths.end()) {
        chosen.emplace(&link, java_class_nested_so(path->second, types, java_nested));
        continue;
      }
      auto imports = java_imports.find(heir->second);
      if (imports == java_imports.end()) continue;
      // (The import names the class as written; the link holds it folded.)
      std::string_view imported;
      for (const KeptType* type : types) {
        const std::string_view simple = std::string_view(type->name).substr(type->name.find_last_of(".:") + 1);
        if (imported = parser::java_imported_class(imports->second, simple); !imported.empty()) break;
      }
      static const std::vector<parser::ImportBinding> no_bindings;
      const auto package_of = [&](const KeptType* type) {
        auto declared = type->file ? java_imports.find(*type->file) : java_imports.end();
        return parser::java_package_of(declared == java_imports.end() ? no_bindings : declared->second);
      };
      if (imported.empty()) {
        // A base named alone that no import names is the heir's own
        // package's class where that package declares one: a test's
        // `ColorEnum extends Enum` beside the main code's package of that
        // name, in another source root, whatever other package's `Enum`
        // was read first.
        const std::string_view own = parser::java_package_of(imports->second);
        const KeptType* mine = nullptr;
        int count = 0;
        for (const KeptType* type : types)
          if (!own.empty() && package_of(type) == own) mine = type, ++count;
        if (count == 1) chosen.emplace(&link, mine);
        continue;
      }
      const KeptType* match = nullptr;
      for (const KeptType* type : types) {
        auto declared = type->file ? java_imports.find(*type->file) : java_imports.end();
        if (parser::java_import_names(
                imported, parser::java_package_of(declared == java_imports.end() ? no_bindings : declared->second),
                type->name)) {
          match = type;
          break;
        }
      }
      chosen.emplace(&link, match);
      continue;
    }
    const parser::CSharpScopes& from = scopes_of(heir->second);
    bool placed = false;
    for (const KeptType* type : types)
      if (type->file && parser::csharp_scope_sees(from, scopes_of(*type->file))) {
        chosen.emplace(&link, type);
        // An heir of one part is an heir of the whole class: the bases and
        // interfaces another part lists are its own too.
        for (const KeptType* other : types)
          if (other != type && other->file && *other->file != *type->file && other->name == type->name &&
              other->file->ends_with(".cs") && same_csharp_namespace(scopes_of(*type->file), scopes_of(*other->file)))
            parts[&link].push_back(other);
        placed = true;
        break;
      }
    if (placed) continue;
    // (`using Subject = App.Model.Subject;`, of the file or its project,
    // names a class by an alias: the match by name stands.)
    if (std::ranges::any_of(from.aliases, [&](const std::string& alias) {
          return std::ranges::any_of(types, [&](const KeptType* type) { return type->name == alias; });
        }))
      continue;
    // None seen: a class of a namespace the file opens that is none of
    // theirs (a library's), where it opens one; a file that opens none
    // keeps the first by id, as a project-wide `global using` it does not
    // show may bring the class.
    const bool opens_other = std::ranges::any_of(from.opened, [&](const std::string& space) {
      return std::ranges::none_of(types, [&](const KeptType* type) {
        if (!type->file) return false;
        const parser::CSharpScopes& in = scopes_of(*type->file);
        return std::ranges::find(in.declared, space) != in.declared.end();
      });
    });
    if (opens_other) chosen.emplace(&link, nullptr);
  }
  return chosen;
}

// The type the match by name ties a link to: the first of its name but
// the heir, or the one the heir's file was seen to choose.
const KeptType* picked_type(const PendingInheritance& link, const Candidates& candidates, const SeenBases& seen) {
  auto named = candidates.find(link.name);
  if (named == candidates.end()) return nullptr;
  const auto chosen = seen.find(&link);
  if (chosen != seen.end() && chosen->second == nullptr) return nullptr;
  for (const KeptType* type : named->second)
    if (type->id != link.source && (chosen == seen.end() || type == chosen->second)) return type;
  return nullptr;
}

// Ruby reopens a class wherever `class Feed` is written again in the same
// module: each such declaration in another file is the class its heirs
// extend, and the one that writes `< Handler` gives them that base. By
// link, the other declarations of the picked class's full name (its
// modules and classes around it, by line, and its own name) go to
// `parts`. A read's failure ends the run.
base::Status ruby_reopened_parts(const std::vector<PendingInheritance>& links, const Candidates& candidates,
                                 const SeenBases& seen, const ReadRows& read, OtherDeclarations& parts) {
  std::unordered_map<const PendingInheritance*, std::pair<const KeptType*, std::vector<const KeptType*>>> asked;
  std::set<std::string> files;
  for (const PendingInheritance& link : links) {
    const KeptType* picked = picked_type(link, candidates, seen);
    if (!picked || !picked->file || !picked->file->ends_with(".rb")) continue;
    std::vector<const KeptType*> others;
    for (const KeptType* type : candidates.at(link.name))
      if (type != picked && type->id != link.source && type->file && type->file->ends_with(".rb") &&
          *type->file != *picked->file && type->name == picked->name)
        others.push_back(type);
    if (others.empty()) continue;
    files.insert(*picked->file);
    for (const KeptType* type : others) files.insert(*type->file);
    asked.emplace(&link, std::pair{picked, std::move(others)});
  }
  if (asked.empty()) return {};
  datalog::List paths;
  for (const std::string& file : files) paths.emplace_back(file);
  auto rows = read("?[id, file_path, name, start_line, end_line] := is_in(file_path, $files), "
                   "*code_node{id, file_path, name, node_type, start_line, end_line}, is_in(node_type, ['CLASS', 'MODULE'])",
                   {{"files", datalog::Value(std::move(paths))}});
  if (!rows) return std::unexpected(rows.error());
  struct Scope {
    std::string id, name;
    std::int64_t start = 0, end = 0;
  };
  std::map<std::string, std::vector<Scope>> scopes;  // by file
  for (const datalog::Row& row : *rows)
    if (row.size() >= 5 && row[0].is_string() && row[1].is_string() && row[2].is_string() && row[3].is_int() &&
        row[4].is_int())
      scopes[row[1].as_string()].push_back({row[0].as_string(), row[2].as_string(), row[3].as_int(), row[4].as_int()});
  // A type's full name: the names of the modules and classes around it,
  // outermost first, and its own; none where its node was not read.
  const auto full_name = [&](const KeptType& type) -> std::optional<std::string> {
    auto in_file = scopes.find(*type.file);
    if (in_file == scopes.end()) return std::nullopt;
    const auto own = std::ranges::find(in_file->second, type.id, &Scope::id);
    if (own == in_file->second.end()) return std::nullopt;
    std::vector<const Scope*> around;
    for (const Scope& scope : in_file->second)
      if (scope.id != type.id && scope.start < own->start && scope.end >= own->end) around.push_back(&scope);
    std::ranges::sort(around, {}, &Scope::start);
    std::string name;
    for (const Scope* scope : around) name += scope->name + "::";
    return name + own->name;
  };
  for (const auto& [link, found] : asked) {
    const auto& [picked, others] = found;
    const std::optional<std::string> wanted = full_name(*picked);
    if (!wanted) continue;
    for (const KeptType* type : others)
      if (full_name(*type) == wanted) parts[link].push_back(type);
  }
  return {};
}

// Links whose heir's file names its bases through imports, tied the way
// a constructor call of the base written there would be; the links taken
// (the rest keep the match by name). A read's failure ends the run.
base::Result<std::unordered_set<const PendingInheritance*>> bases_through_imports(
    const std::vector<PendingInheritance>& links, const Candidates& candidates, call_targets::CallGraphReader& reader,
    const ReadRows& read, const std::string& python_root_package, std::vector<parser::CodeEdge>& edges,
    std::map<std::string, std::string>& known) {
  std::unordered_set<const PendingInheritance*> taken;
  if (links.empty()) return taken;
  std::set<std::string> heir_ids;
  for (const PendingInheritance& link : links) heir_ids.insert(link.source);
  std::unordered_map<std::string, call_targets::Node> heirs;
  if (auto status = reader.nodes_by_id({heir_ids.begin(), heir_ids.end()},
                                       [&](call_targets::Node node) { heirs.emplace(node.id, std::move(node)); });
      !status)
    return std::unexpected(status.error());
  std::map<std::string, HeirFile, std::less<>> files;
  for (const auto& [id, heir] : heirs)
    if (bases_follow_imports(heir.file)) files[heir.file].language = parser::language_of_path(heir.file);
  if (files.empty()) return taken;
  std::vector<std::string> paths;
  datalog::List path_values;
  for (const auto& [path, file] : files) {
    paths.push_back(path);
    path_values.emplace_back(path);
  }
  // (A class made inside a function sees that function's imports, and a
  // base is read as its file's import either way.)
  auto imported = reader.import_texts(paths, [&](std::string_view path, std::string_view text, bool) {
    auto file = files.find(path);
    if (file == files.end()) return;
    for (parser::ImportBinding& binding : parser::type_import_bindings(file->second.language, text))
      add_import(file->second, std::move(binding));
  });
  if (!imported) return std::unexpected(imported.error());
  auto markers = read("?[file_path, name] := is_in(file_path, $files), *code_node{file_path, name, node_type}, "
                      "node_type = 'TYPE'",
                      {{"files", datalog::Value(std::move(path_values))}});
  if (!markers) return std::unexpected(markers.error());
  for (const datalog::Row& row : *markers)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string() && parser::is_inheritance_marker(row[1].as_string()))
      if (auto file = files.find(row[0].as_string()); file != files.end()) file->second.markers.push_back(row[1].as_string());

  std::set<std::tuple<std::string, std::string, std::string>> linked;
  auto link_to = [&](const PendingInheritance& link, const std::string& target, const std::string& file) {
    if (!linked.emplace(link.source, target, link.relation).second) return;
    parser::CodeEdge edge;
    edge.source = link.source;
    edge.target = target;
    edge.target_name = link.name;
    edge.relation = link.relation == "EXTENDS" ? parser::EdgeRelation::Extends : parser::EdgeRelation::Implements;
    edges.push_back(std::move(edge));
    if (!file.empty()) known.emplace(target, file);
  };
  static const std::vector<const KeptType*> no_types;
  // A base the file names through imports, to be looked up as a call of it
  // would be; for a Python file, what its import says too.
  struct Written {
    const PendingInheritance* link;
    std::string name, evidence;
    // Named by no import of its own, only the file's star imports may hand
    // it on: where one hands on a library's class, the match by name
    // (another package's class of the name) is no fallback.
    bool star_only = false;
    // The name the library gives the class, where the import takes it from
    // outside the project (parser::library_base_id).
    std::optional<std::string> library;
  };
  std::vector<Written> written;
  std::vector<call_targets::Resolver::ImportedClass> imported_classes;
  std::vector<std::size_t> asked_for;  // by imported class, its place in `written`
  std::string buffer;
  for (const PendingInheritance& link : links) {
    if (link.relation != "EXTENDS" && link.relation != "IMPLEMENTS") continue;
    auto heir = heirs.find(link.source);
    if (heir == heirs.end()) continue;
    auto file = files.find(heir->second.file);
    if (file == files.end()) continue;
    const std::string prefix = heir->second.name + (link.relation == "EXTENDS" ? "::extends::" : "::implements::");
    auto named = candidates.find(link.name);
    const std::vector<const KeptType*>& types = named == candidates.end() ? no_types : named->second;
    for (const std::string& marker : file->second.markers) {
      if (!marker.starts_with(prefix)) continue;
      const WrittenBase base = split_base(std::string_view(marker).substr(prefix.size()));
      if (fold_name(base.name, buffer) != link.name) continue;
      // The file wrote this base: what it says decides, whatever it finds.
      taken.insert(&link);
      BaseLookup lookup = look_up_base(base, file->second, link.source, file->first, types);
      if (!lookup.here.empty()) {
        auto chosen = nearest_above(lookup.here, link.source, read);
        if (!chosen) return std::unexpected(chosen.error());
        link_to(link, (*chosen)->id, (*chosen)->file.value_or(""));
        // TypeScript merges the interfaces of one name a file declares into
        // one: the bases any declaration lists are the heir's too.
        const bool typescript = file->second.language == parser::Language::TypeScript ||
                                file->second.language == parser::Language::Tsx;
        if (typescript && std::ranges::all_of(lookup.here, [](const KeptType* type) { return type->interface; }))
          for (const KeptType* type : lookup.here) link_to(link, type->id, type->file.value_or(""));
        continue;
      }
      if (lookup.outside) continue;
      // (An interface is a base as a class is, though no call runs it.)
      if (!lookup.evidence.modules.empty()) lookup.evidence.type_named = true;
      if (file->second.language == parser::Language::Python)
        for (const parser::ModuleRef& ref : lookup.evidence.modules)
          if (!ref.path.empty()) {
            imported_classes.push_back({ref.module, ref.path, file->first});
            asked_for.push_back(written.size());
          }
      Written one{&link, std::string(base.name), {}, !lookup.evidence.decisive, std::nullopt};
      if (!lookup.evidence.empty()) one.evidence = parser::encode_call_evidence(lookup.evidence);
      written.push_back(std::move(one));
    }
  }
  if (written.empty()) return taken;
  if (!imported_classes.empty()) {
    call_targets::Resolver outside(reader, python_root_package);
    auto asked = outside.outside_classes(imported_classes, [&](std::size_t at, std::string library) {
      std::optional<std::string>& held = written[asked_for[at]].library;
      if (!held) held = std::move(library);
    });
    if (!asked) return std::unexpected(asked.error());
  }
  std::deque<PendingCall> calls;
  std::unordered_map<const PendingCall*, const PendingInheritance*> link_of;
  for (const Written& one : written) {
    if (one.star_only && one.library) continue;
    calls.push_back(PendingCall{one.link->source, one.name, 0, {}, one.evidence});
    link_of.emplace(&calls.back(), one.link);
  }
  std::set<const PendingInheritance*> resolved_links;
  if (!calls.empty()) {
    std::vector<const PendingCall*> asked;
    for (const PendingCall& call : calls) asked.push_back(&call);
    call_targets::Resolver resolver(reader, python_root_package);
    auto resolved = resolver.run(asked, [&](const PendingCall& call, const call_targets::Node&, const call_targets::Node& target) {
      // A function of that name (a factory, a re-bound alias) is no base.
      if (!is_base_type(target.node_type) || target.id == call.source) return base::Status();
      if (auto link = link_of.find(&call); link != link_of.end()) {
        link_to(*link->second, target.id, target.file);
        resolved_links.insert(link->second);
      }
      return base::Status();
    });
    if (!resolved) return std::unexpected(resolved.error());
  }
  // What the project's modules did not give is the library's class, where
  // the import leads outside.
  for (const Written& one : written)
    if (one.library && !resolved_links.contains(one.link)) link_to(*one.link, parser::library_base_id(*one.library), "");
  return taken;
}

}  // namespace

base::Result<std::size_t> DatalogStore::resolve_inheritance(std::size_t* removed) {
  if (removed) *removed = 0;
  auto due = read_due(LinkKind::Bases);
  if (!due) return std::unexpected(due.error());
  return resolve_due_bases(std::move(*due), /*by_name=*/false, removed);
}

base::Result<std::size_t> DatalogStore::resolve_inheritance_in_files(const std::set<std::string>& files,
                                                                     std::size_t* removed) {
  if (removed) *removed = 0;
  if (files.empty()) return 0;
  // While every heir is due a whole run is coming, which links these too
  // (as for the calls of files just written).
  const std::set<std::string> flag_alone;
  auto flag = read_due(LinkKind::Bases, &flag_alone);
  if (!flag) return std::unexpected(flag.error());
  if (flag->all) return 0;
  datalog::List paths;
  for (const std::string& file : files) paths.emplace_back(file);
  auto rows = read_rows(
      "?[source, mark] := is_in(file_path, $files), *code_node{id: source, file_path}, "
      "*code_link_due{source, link, mark}, link = 'bases'",
      {{"files", datalog::Value(std::move(paths))}});
  if (!rows) return std::unexpected(rows.error());
  DueLinks due;
  for (const datalog::Row& row : *rows)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string())
      due.sources.emplace(row[0].as_string(), row[1].as_string());
  return resolve_due_bases(std::move(due), /*by_name=*/true, removed);
}

base::Result<std::size_t> DatalogStore::resolve_due_bases(DueLinks due, bool by_name, std::size_t* removed) {
  if (removed) *removed = 0;
  if (due.empty()) return 0;
  auto taken = due_bases(due);
  if (!taken) return std::unexpected(taken.error());
  std::vector<PendingInheritance> links = without_repeats(*taken);

  // Only types bearing a wanted base name are kept: for a whole run from
  // one pass over the nodes (no index needed, as for the calls); for the
  // heirs of a few files from the nodes of those names alone, chosen alike.
  std::unordered_set<std::string_view> wanted;
  for (const PendingInheritance& link : links) wanted.insert(link.name);
  // Candidates by lower-cased name, in id order (the scan's).
  std::deque<KeptType> kept;
  Candidates candidates;
  std::string buffer;
  auto keep = [&](std::string_view id, std::string_view name, std::optional<std::string_view> file,
                  std::string_view node_type) {
    if (id.empty() || name.empty() || !is_base_type(node_type)) return;
    auto named = wanted.find(fold_name(name, buffer));
    // A Ruby class declared by its path (`class Gem::Command`) is the
    // class its heirs name by its own name (`< Command` inside `module
    // Gem`, or `< Gem::Command`, whose marker keeps the last name).
    if (named == wanted.end() && file && file->ends_with(".rb"))
      if (std::size_t at = name.rfind("::"); at != std::string_view::npos)
        named = wanted.find(fold_name(name.substr(at + 2), buffer));
    if (named == wanted.end()) return;
    const KeptType& type = kept.emplace_back(
        KeptType{std::string(id), std::string(name), file ? std::optional<std::string>(*file) : std::nullopt,
                 node_type == "INTERFACE"});
    candidates[*named].push_back(&type);
  };
  auto indexed = [this] {
    datalog::Database* database = engine_->database();
    if (database == nullptr) return true;
    auto missing = database->any_secondary_index_missing("code_node");
    return !missing || !*missing;
  };
  auto reader = store_call_reader(
      [this](const std::string& script, const datalog::Params& params) { return read_rows(script, params); },
      [this](const auto& columns, const auto& row) { return scan_nodes(columns, row); }, indexed,
      [this](const std::vector<std::string>& names) { return names_of_other_case(names); });
  // Heirs with no placeholder left need no candidates: only their old
  // links go.
  base::Status scanned;
  std::optional<std::vector<std::string>> other_case;
  std::vector<std::string> lower(wanted.begin(), wanted.end());
  if (!links.empty() && by_name && indexed()) {
    auto found = names_of_other_case(lower);
    if (!found) return std::unexpected(found.error());
    other_case = std::move(*found);
  }
  if (!links.empty() && !other_case) {
    scanned = scan_nodes({"id", "name", "file_path", "node_type"}, [&](datalog::Database::ScannedTexts cells) {
      if (cells[0] && cells[1] && cells[3]) keep(*cells[0], *cells[1], cells[2], *cells[3]);
    });
  } else if (!links.empty()) {
    // The names asked and the stored names of another case or qualified
    // that the indexes give; the rule above keeps of their nodes what the
    // scan would, in the scan's order.
    datalog::List names, types;
    for (const std::string& name : lower) names.emplace_back(name);
    for (const std::string& name : *other_case) names.emplace_back(name);
    for (std::string_view type : base_type_labels()) types.emplace_back(std::string(type));
    auto rows = read_rows(
        "?[id, name, file_path, node_type] := *code_node{id, name, file_path, node_type}, is_in(name, $names), "
        "is_in(node_type, $types)",
        {{"names", datalog::Value(std::move(names))}, {"types", datalog::Value(std::move(types))}});
    if (!rows) return std::unexpected(rows.error());
    std::sort(rows->begin(), rows->end(), [](const datalog::Row& a, const datalog::Row& b) {
      return a.size() >= 1 && b.size() >= 1 && a[0].is_string() && b[0].is_string() && a[0].as_string() < b[0].as_string();
    });
    for (const datalog::Row& row : *rows)
      if (row.size() >= 4 && row[0].is_string() && row[1].is_string() && row[3].is_string())
        keep(row[0].as_string(), row[1].as_string(),
             row[2].is_string() ? std::optional<std::string_view>(row[2].as_string()) : std::nullopt,
             row[3].as_string());
  }
  if (!scanned) return std::unexpected(scanned.error());

  std::vector<parser::CodeEdge> edges;
  // The files of the candidates were just read: the write need not look
  // them up again.
  std::map<std::string, std::string> known;
  auto followed = bases_through_imports(
      links, candidates, *reader,
      [this](const std::string& script, const datalog::Params& params) { return read_rows(script, params); },
      python_root_package_, edges, known);
  if (!followed) return std::unexpected(followed.error());
  OtherDeclarations parts;
  auto seen = seen_bases(
      links, candidates, *reader,
      [this](const std::string& script, const datalog::Params& params) { return read_rows(script, params); }, parts);
  if (!seen) return std::unexpected(seen.error());
  if (auto status = ruby_reopened_parts(
          links, candidates, *seen,
          [this](const std::string& script, const datalog::Params& params) { return read_rows(script, params); }, parts);
      !status)
    return std::unexpected(status.error());
  for (const PendingInheritance& link : links) {
    if (followed->contains(&link)) continue;
    parser::EdgeRelation relation;
    if (link.relation == "EXTENDS") relation = parser::EdgeRelation::Extends;
    else if (link.relation == "IMPLEMENTS") relation = parser::EdgeRelation::Implements;
    else continue;
    auto named = candidates.find(link.name);
    if (named == candidates.end()) continue;
    const auto chosen = seen->find(&link);
    if (chosen != seen->end() && chosen->second == nullptr) continue;  // a library's class
    auto tie = [&](const KeptType& type) {
      parser::CodeEdge edge;
      edge.source = link.source;
      edge.target = type.id;
      edge.target_name = link.name;
      edge.relation = relation;
      edges.push_back(std::move(edge));
      if (type.file) known.emplace(type.id, *type.file);
    };
    for (const KeptType* type : named->second) {
      if (type->id == link.source || (chosen != seen->end() && type != chosen->second)) continue;
      tie(*type);
      if (auto other_parts = parts.find(&link); other_parts != parts.end())
        for (const KeptType* part : other_parts->second) tie(*part);
      break;
    }
  }
  // The heirs still due as read lose their old links and get the new ones
  // together, or nothing is written.
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  auto settled = settle_due(LinkKind::Bases, due);
  if (!settled) return std::unexpected(settled.error());
  std::size_t gone = 0;
  if (auto status = remove_links_of(LinkKind::Bases, *settled, &gone); !status) return std::unexpected(status.error());
  auto writable = writable_links(std::move(edges), *settled);
  if (!writable) return std::unexpected(writable.error());
  if (!writable->empty())
    if (auto written = put_edges_of(*writable, std::move(known)); !written) return std::unexpected(written.error());
  if (scope)
    if (auto committed = scope->commit(); !committed)
      return base::fail("Datalog error: {}", committed.error().one_line());
  if (removed) *removed = gone;
  return writable->size();
}

}  // namespace datalog_store
