// The search through imported modules: a name the caller's file imports
// is looked up in the module's files, then through what those files import
// in turn (a package's __init__.py, an index.js, os.path of os); see
// call_targets.h.
#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "base/unicode_lower.h"
#include "parse/call_rules.h"
#include "parse/csharp_project_file.h"
#include "parse/file_graph.h"
#include "parse/go_platform.h"
#include "parse/import_bindings.h"
#include "parse/python_root_package.h"
#include "parse/python_nested_classes.h"
#include "parse/ts_types.h"
#include "store/call_target_state.h"

namespace call_targets {

parser::ModulePaths Resolver::State::module_paths(Language language, std::string_view module,
                                                  std::string_view importer, bool quoted) const {
  // A run asks for the same few modules from the same files again and again
  // (each call through a barrel's `export * from` tries every star module:
  // mobx's 57 files took 10 s of candidate paths), and the answer depends
  // only on them and on what the run read once (the go.mod roots).
  auto key = std::make_tuple(language, std::string(module), std::string(importer), quoted);
  if (auto known = module_paths_memo.find(key); known != module_paths_memo.end()) return known->second;
  parser::ModulePaths paths = uncached_module_paths(language, module, importer, quoted);
  module_paths_memo.emplace(std::move(key), paths);
  return paths;
}

parser::ModulePaths Resolver::State::uncached_module_paths(Language language, std::string_view module,
                                                           std::string_view importer, bool quoted) const {
  // An import path under a module of the project is the folder its go.mod
  // gives it, and no other: `github.com/spf13/cobra` is the module's root,
  // which no tail of the path names. (A folder tail that starts with "./"
  // is one folder: every stored path starts so.)
  if (language == Language::Go)
    if (std::string folder = parser::go_import_folder(go_modules, module); !folder.empty()) {
      parser::ModulePaths paths;
      paths.folder_tails.push_back(std::move(folder));
      return paths;
    }
  parser::ModulePaths paths = parser::module_paths(language, module, importer, quoted);
  if (language == Language::Python) parser::add_root_package_paths(paths, module, python_root_package);
  return paths;
}

base::Status Resolver::State::read_go_modules() {
  if (go_modules_read) return {};
  go_modules_read = true;
  if (!files_complete) {
    auto status = reader.every_file([&](std::string_view path) { files.emplace(path); });
    if (!status) return status;
    files_complete = true;
  }
  std::vector<std::string> module_files;
  for (const std::string& file : files)
    if (parser::is_go_module_file(file)) module_files.push_back(file);
  std::sort(module_files.begin(), module_files.end());
  std::unordered_map<std::string, std::string> path_of;
  if (!module_files.empty()) {
    auto listed = reader.file_node_ids(module_files, [&](std::string_view path, std::string_view id) {
      path_of.emplace(id, path);
    });
    if (!listed) return listed;
  }
  std::vector<std::string> ids;
  for (const auto& [id, path] : path_of) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  if (!ids.empty()) {
    auto read = reader.class_members(
        ids, [](std::string_view, Node) {}, [](std::string_view, std::string_view) {},
        [&](std::string_view id, std::string_view directives) {
          auto path = path_of.find(std::string(id));
          if (path == path_of.end()) return;
          for (parser::GoModuleRoot& root : parser::go_module_roots(path->second, directives))
            go_modules.push_back(std::move(root));
          module_paths_memo.clear();
        });
    if (!read) return read;
  }
  // A tree of no go.mod at its root (a GOPATH package, jwt-go): the path
  // its own imports show it by, where they leave no doubt, names its root,
  // which no tail of that path does.
  if (std::ranges::any_of(go_modules, [](const parser::GoModuleRoot& root) { return root.folder == "./"; }))
    return {};
  std::vector<std::string> go_files;
  std::set<std::string> go_folders;
  for (const std::string& file : files)
    if (file.ends_with(".go")) {
      go_files.push_back(file);
      go_folders.emplace(parser::folder_of(file));
    }
  if (go_files.empty()) return {};
  std::sort(go_files.begin(), go_files.end());
  std::vector<std::pair<std::string, std::string>> imported;
  auto texts = reader.import_texts(go_files, [&](std::string_view file, std::string_view text, bool) {
    for (const parser::ImportBinding& binding : parser::import_bindings(Language::Go, text))
      imported.emplace_back(std::string(file), binding.module);
  });
  if (!texts) return texts;
  if (std::string module = parser::go_root_module_from_imports(imported, go_folders); !module.empty()) {
    go_modules.push_back({std::move(module), "./", true});
    module_paths_memo.clear();
  }
  return {};
}

base::Status read_csharp_project_items(CallGraphReader& reader, const std::vector<std::string>& files,
                                       std::map<std::string, std::string>& items) {
  std::vector<std::string> project_files;
  for (const std::string& file : files)
    if (parser::is_csharp_project_file(file)) project_files.push_back(file);
  if (project_files.empty()) return {};
  std::sort(project_files.begin(), project_files.end());
  std::unordered_map<std::string, std::string> path_of;
  auto listed = reader.file_node_ids(project_files, [&](std::string_view path, std::string_view id) {
    path_of.emplace(id, path);
  });
  if (!listed) return listed;
  std::vector<std::string> ids;
  for (const auto& [id, path] : path_of) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  // (A project file declaring no usings still keeps its files from the
  // usings of one further up, as the build reads only the nearest.)
  for (const std::string& file : project_files) items.emplace(file, std::string());
  return reader.class_members(
      ids, [](std::string_view, Node) {}, [](std::string_view, std::string_view) {},
      [&](std::string_view id, std::string_view usings) {
        if (auto path = path_of.find(std::string(id)); path != path_of.end()) items[path->second] = std::string(usings);
      });
}

base::Status Resolver::State::read_csharp_projects() {
  if (csharp_project_usings) return {};
  csharp_project_usings.emplace();
  if (!files_complete) {
    auto status = reader.every_file([&](std::string_view path) { files.emplace(path); });
    if (!status) return status;
    files_complete = true;
  }
  return read_csharp_project_items(reader, {files.begin(), files.end()}, *csharp_project_usings);
}

namespace {

std::string module_files_key(Language language, const parser::ModulePaths& paths, std::string_view importer) {
  std::string key(1, static_cast<char>(language));
  if (!paths.tails.empty()) key += parser::folder_of(importer);
  for (const auto* part : {&paths.exact, &paths.tails}) {
    key += '\0';
    for (const std::string& text : *part) {
      key += text;
      key += '\n';
    }
  }
  return key;
}

void add_new(std::vector<std::string>& out, const std::vector<std::string>& found) {
  for (const std::string& file : found)
    if (std::find(out.begin(), out.end(), file) == out.end()) out.push_back(file);
}

}  // namespace

Resolver::State::Search Resolver::State::module_files(Language language, const parser::ModulePaths& paths,
                                                      std::string_view importer, std::vector<std::string>& out) {
  std::string key = module_files_key(language, paths, importer);
  if (auto known = module_files_memo.find(key); known != module_files_memo.end()) {
    add_new(out, known->second);
    return Search::Found;
  }
  std::vector<std::string> found;
  std::vector<std::string> probes(paths.exact.begin(), paths.exact.end());
  bool waiting = false;
  if (!paths.tails.empty()) {
    // The module's source root is one of the importer's folders (or a
    // node_modules beside one); in Python one that is no package.
    const bool scripts = language == Language::JavaScript || language == Language::TypeScript ||
                         language == Language::Tsx;
    std::string_view folder = parser::folder_of(importer);
    while (!folder.empty()) {
      std::string_view root = folder.substr(0, folder.size() - 1);
      std::optional<bool> package = language == Language::Python ? python_package(root) : std::optional<bool>(false);
      waiting = waiting || !package;
      for (const std::string& tail : paths.tails) {
        if (package != false) break;
        probes.push_back(std::string(root) + tail);
        if (scripts) probes.push_back(std::string(root) + "/node_modules" + tail);
      }
      std::size_t slash = root.rfind('/');
      if (slash == std::string_view::npos) break;
      folder = folder.substr(0, slash + 1);
    }
  }
  for (std::string& probe : probes) {
    if (known_file(probe)) {
      if (std::find(found.begin(), found.end(), probe) == found.end()) found.push_back(std::move(probe));
    } else if (!files_complete && !absent_files.contains(probe)) {
      needs.probes.insert(std::move(probe));
      waiting = true;
    }
  }
  add_new(out, found);
  if (waiting) return Search::Waiting;
  module_files_memo.emplace(std::move(key), std::move(found));
  return Search::Found;
}

std::optional<bool> Resolver::State::python_package(std::string_view folder) {
  std::string init = std::string(folder) + "/__init__.py";
  if (known_file(init)) return true;
  if (files_complete || absent_files.contains(init)) return false;
  needs.probes.insert(std::move(init));
  return std::nullopt;
}

std::optional<bool> Resolver::State::module_holds(Language language, const parser::ModulePaths& paths,
                                                  std::string_view file) {
  if (language != Language::Python || paths.tails.empty()) return parser::in_module(paths, file);
  for (const std::string& exact : paths.exact)
    if (file == exact) return true;
  bool pending = false;
  for (const std::string& tail : paths.tails) {
    if (!file.ends_with(tail)) continue;
    std::optional<bool> package = python_package(file.substr(0, file.size() - tail.size()));
    if (package == false) return true;
    pending = pending || !package;
  }
  if (pending) return std::nullopt;
  parser::ModulePaths folders;
  folders.folder_tails = paths.folder_tails;
  return parser::in_module(folders, file);
}

std::optional<bool> Resolver::State::rebinds_definition(Language language, const parser::ImportBinding& binding,
                                                        std::string_view name, std::string_view file) {
  if (!parser::binds_over_definition(parser::call_rules(language), binding, name, file)) return false;
  if (language != Language::Python || binding.module.starts_with('.')) return true;
  std::optional<bool> own = module_holds(language, module_paths(language, binding.module, file), file);
  if (!own) return std::nullopt;
  return !*own;
}

Resolver::State::Search Resolver::State::find_in_module(Language language, const std::string& module,
                                                        const std::string& importer,
                                                        const std::vector<std::string>& path,
                                                        const std::string& local, int depth, Kept*& out) {
  if (depth > kMaxModuleDepth) return Search::None;
  Search found = find_in_module_itself(language, module, importer, path, local, depth, out);
  if (found == Search::None && language == Language::Java)
    return find_in_outer_class(module, importer, path, local, depth, out);
  // Python's `from os.path import dirname`: os.path is the name path of the
  // module os when no file is named so.
  std::size_t dot = module.rfind('.');
  if (found != Search::None || language != Language::Python || dot == std::string::npos || dot == 0 ||
      module[dot - 1] == '.')
    return found;
  // A module with a file of its own ends the search there. (Read as a name
  // of its package as well, each of networkx's modules sent the search
  // back to its package, whose star imports hand on every sibling again:
  // a call through one took minutes.)
  if (parser::ModulePaths own = module_paths(language, module, importer); !own.empty()) {
    std::vector<std::string> files;
    if (module_files(language, own, importer, files) == Search::Waiting) return Search::Waiting;
    if (!files.empty()) return Search::None;
  }
  std::vector<std::string> longer{module.substr(dot + 1)};
  longer.insert(longer.end(), path.begin(), path.end());
  return find_in_module(language, module.substr(0, dot), importer, longer, local, depth + 1, out);
}

Resolver::State::Search Resolver::State::find_in_outer_class(const std::string& module, const std::string& importer,
                                                             const std::vector<std::string>& path,
                                                             const std::string& local, int depth, Kept*& out) {
  // A Java class nested in another (`import picocli.CommandLine.Model.OptionSpec`,
  // `import static a.Outer.Assert.assertTrue`) has no file of its own: it
  // lives in its outermost class's file, kept there by its own name. Each
  // step up names the class the import ends at with the method called,
  // while the segment above is written as a class (capitalised, as Java's
  // packages are not).
  const std::size_t dot = module.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= module.size()) return Search::None;
  const std::string nested = module.substr(dot + 1);
  const std::string outer = module.substr(0, dot);
  const std::size_t outer_dot = outer.rfind('.');
  const std::string_view outer_name = outer_dot == std::string::npos ? std::string_view(outer)
                                                                       : std::string_view(outer).substr(outer_dot + 1);
  if (outer_name.empty() || !std::isupper(static_cast<unsigned char>(nested.front())) ||
      !std::isupper(static_cast<unsigned char>(outer_name.front())))
    return Search::None;
  std::vector<std::string> within = path;
  if (path.size() == 1 && path.front() != nested) within = {nested, path.front()};
  return find_in_module(Language::Java, outer, importer, within, local, depth + 1, out);
}

Resolver::State::Search Resolver::State::find_in_module_itself(Language language, const std::string& module,
                                                               const std::string& importer,
                                                               const std::vector<std::string>& path,
                                                               const std::string& local, int depth, Kept*& out) {
  // (`context.Background()` in x/net is the standard library's, not its
  // own folder `context`'s.)
  if (language == Language::Go && go_standard_import(module, importer)) return Search::None;
  parser::ModulePaths paths = module_paths(language, module, importer);
  if (paths.empty()) return Search::None;
  Search found = find_in_module_files(language, module, paths, importer, path, local, depth, out);
  if (found != Search::None || paths.fallback_folder_tails.empty()) return found;
  parser::ModulePaths folder;
  folder.folder_tails = std::move(paths.fallback_folder_tails);
  return find_in_module_files(language, module, folder, importer, path, local, depth, out);
}

Resolver::State::Search Resolver::State::find_in_module_files(Language language, const std::string& module,
                                                              const parser::ModulePaths& paths,
                                                              const std::string& importer,
                                                              const std::vector<std::string>& path,
                                                              const std::string& local, int depth, Kept*& out) {
  const parser::CallRules& rules = parser::call_rules(language);
  const bool folded = language == Language::Php;
  const bool scripts = language == Language::JavaScript || language == Language::TypeScript ||
                       language == Language::Tsx;
  auto same_name = [&](const Kept& kept, std::string_view name) {
    return folded ? base::to_lower_unicode(kept.node.name) == base::to_lower_unicode(name) : kept.node.name == name;
  };
  // The best of the module's nodes that `fits`: a top-level one before a
  // method, then the nearest the root; of a file's same-named definitions
  // the last (an implementation after its overload stubs).
  // Set when a candidate's module could not be told yet: the search
  // waits for the probes rather than choose without them.
  bool holds_pending = false;
  auto held = [&](const Kept& kept) {
    std::optional<bool> holds = module_holds(language, paths, kept.node.file);
    holds_pending = holds_pending || !holds;
    if (!holds.value_or(false)) return false;
    if (language != Language::Php || deciding_php_namespace.empty()) return true;
    if (need_imports(kept.node.file)) {
      holds_pending = true;
      return false;
    }
    return php_declares_namespace(kept.node.file, deciding_php_namespace);
  };
  auto best_in_module = [&](std::string_view lower, auto fits) -> Kept* {
    Kept* best = nullptr;
    bool reference_tied = false;
    for (Kept* kept : named(lower)) {
      if (!(kept->target || (deciding_type && kept->class_like)) || !fits(*kept) || !held(*kept)) continue;
      // (A Lua module hands out its local functions as its table's fields:
      // `return { execute = execute }`.)
      if (kept->file_local && kept->node.file != importer && kept->language != Language::Lua) continue;
      if (deciding_java_file_class && stem_of(kept->node.file) != kept->node.name) continue;
      // (Nor a def the running module replaces by another binding: see
      // is_rebound_def.)
      if (language == Language::Python && !kept->method) {
        if (!read_python_file_facts(kept->node.file)) {
          holds_pending = true;
          continue;
        }
        if (is_rebound_def(*kept)) continue;
      }
      if (!best) {
        best = kept;
        continue;
      }
      // A method of the type the object is declared with, before the
      // package's other same-named methods (sync's Mutex.Lock, not its
      // noCopy.Lock).
      if (!deciding_owner.empty() && (kept->receiver == deciding_owner) != (best->receiver == deciding_owner)) {
        if (kept->receiver == deciding_owner) best = kept;
        continue;
      }
      // A Go file of another platform is not built here.
      if (language == Language::Go) {
        const bool excluded = kept->other_platform;
        if (excluded != best->other_platform) {
          if (!excluded) best = kept;
          continue;
        }
      }
      if (best->method != kept->method) {
        if (!kept->method) best = kept;
        continue;
      }
      // Of a script's class and function of one name, the function: the
      // language allows no two such at a module's level, so one is nested
      // in the other, and the common form is a factory declaring the class
      // it returns (`export const EmptyError = () => { class EmptyError
      // {..} ... }`), which is what the module exports.
      if (scripts && kept->node.file == best->node.file && kept->target && best->target &&
          kept->class_like != best->class_like && kept->alias.empty() && best->alias.empty()) {
        if (!kept->class_like) best = kept;
        continue;
      }
      // Of one file's overloads a method reference names, the one answering
      // the interface it is handed to; of two answering alike (or none
      // known), neither.
      if (deciding_reference && kept->node.file == best->node.file && kept->method && best->method) {
        const int kept_fit = parser::method_reference_fit(kept->shape, deciding_reference_counts);
        const int best_fit = parser::method_reference_fit(best->shape, deciding_reference_counts);
        if (kept_fit != best_fit) {
          if (kept_fit > best_fit) best = kept, reference_tied = false;
          continue;
        }
        reference_tied = true;
        continue;
      }
      // Of one file's overloads, the one the call's arguments fit first.
      if (kept->node.file == best->node.file &&
          kept->fit(deciding_arity, deciding_kinds) != best->fit(deciding_arity, deciding_kinds)) {
        if (kept->fit(deciding_arity, deciding_kinds) > best->fit(deciding_arity, deciding_kinds)) best = kept;
        continue;
      }
      // Of a Python file's twins, the module's own before one a function
      // makes, then the one of the branch that runs. (The file's rows are
      // read here too: an import under a second name, `from pint import
      // Quantity as Q`, calls `Q`, whose twins nobody read.)
      if (language == Language::Python && kept->node.file == best->node.file) {
        if (!read_python_file_facts(kept->node.file)) {
          holds_pending = true;
          continue;
        }
        if (const bool inner = is_inner_twin(*kept); inner != is_inner_twin(*best)) {
          if (!inner) best = kept;
          continue;
        }
        if (const bool untaken = is_untaken_twin(*kept); untaken != is_untaken_twin(*best)) {
          if (!untaken) best = kept;
          continue;
        }
        // (Of two branches of one test it cannot decide, the first's.)
        if (is_later_branch_twin(*kept, *best)) continue;
        if (is_later_branch_twin(*best, *kept)) {
          best = kept;
          continue;
        }
      }
      if (kept->node.file == best->node.file
              ? (rules.last_definition_wins ? kept->line > best->line : kept->line < best->line)
              : kept->node.file.size() < best->node.file.size())
        best = kept;
    }
    return reference_tied ? nullptr : best;
  };
  // The class a JavaScript module assigns to `module.exports` (the walker
  // names that assignment exports, with the class as its second name),
  // where the assigning file defines it: None without one, Waiting while
  // a name or a module is still to be read.
  struct ExportedClass {
    Kept* exported = nullptr;
    std::string name;
  };
  auto module_exports_class = [&](ExportedClass& found) -> Search {
    if (need_name("exports")) return Search::Waiting;
    found.exported = best_in_module("exports", [](const Kept& kept) { return !kept.alias.empty(); });
    if (holds_pending) return Search::Waiting;
    if (found.exported == nullptr || !parser::is_identifier(found.exported->alias)) return Search::None;
    found.name = found.exported->alias;
    if (need_name(found.name)) return Search::Waiting;
    const bool defined = std::ranges::any_of(named(fold(found.name)), [&](const Kept* kept) {
      return kept->class_like && kept->node.name == found.name && kept->node.file == found.exported->node.file;
    });
    return defined ? Search::Found : Search::None;
  };
  // `api.get()` of `import api from './api'`, a TypeScript module whose
  // default export is an object (`export default { get() {} }`, `export
  // default api` of a `const api = {..}`): the module's one function of
  // the name that no class holds. A default export that is a function or
  // a class (its second name `exports`) holds none of them, and where
  // several such functions bear the name, which one the object holds is
  // not told here.
  if (scripts && path.size() == 2 && path.front() == "default") {
    const std::string& name = path.back();
    if (need_name("exports") || need_name(name)) return Search::Waiting;
    const Kept* exported = best_in_module("exports", [](const Kept& kept) { return !kept.alias.empty(); });
    if (holds_pending) return Search::Waiting;
    if (exported != nullptr) return Search::None;
    Kept* only = nullptr;
    std::size_t count = 0;
    for (Kept* kept : named(fold(name)))
      if (kept->target && same_name(*kept, name) && !kept->class_like && !kept->class_held && kept->alias.empty() &&
          held(*kept)) {
        only = kept;
        ++count;
      }
    if (holds_pending) return Search::Waiting;
    if (count != 1) return Search::None;
    out = only;
    return Search::Found;
  }
  if (path.size() == 1 && language == Language::Lua) {
    // A module's functions are its table's fields, named in the module's
    // file by the table's local name (`function tablex.copy`).
    const std::vector<std::string> written = parser::lua_module_member_names(module, local, path.front());
    bool waiting = false;
    for (const std::string& name : written) waiting = need_name(name) || waiting;
    if (waiting) return Search::Waiting;
    for (const std::string& name : written) {
      Kept* found = best_in_module(fold(name), [&](const Kept& kept) { return kept.node.name == name; });
      if (holds_pending) return Search::Waiting;
      if (found) {
        out = found;
        return Search::Found;
      }
    }
    return Search::None;
  }
  if (path.size() == 1) {
    const std::string& name = path.front();
    if (need_name(name)) return Search::Waiting;
    // A Python method is no attribute of its module (`os.close` is posix's,
    // not os.py's `_wrap_close.close`); a module-level second name of one
    // (`random = _inst.random`) is.
    // Nor is a TypeScript method one of its module's exports: an import
    // binds a declaration of the module's top level (`defineProperty` of
    // `export const defineProperty = Object.defineProperty` is no proxy
    // handler's `defineProperty()` of another module that `export *`
    // hands on).
    // Nor is a Go method one of its package's names: `set.Rules[Path](r)`
    // converts to the package's type Rules, never calls its `Set.Rules`. (A
    // call on an object of the package's interface still looks among the
    // package's methods first.)
    const bool methods_are_members = language != Language::Python && language != Language::TypeScript &&
                                     language != Language::Tsx && !deciding_package_name;
    // `module.exports = class WrapHandler {..}` (or `= Pool` of the file's
    // class, `export default AxiosHeaders`): the module is that class, and
    // `WrapHandler.wrap()` of the required module runs its static method.
    // A method the class defines once goes before any function of the file
    // of that name (the one `static parseParameters(v)` hands its work
    // to); a static property of a getter and a setter, `static get now()`
    // returning a `let now = () => ..`, only when the file has no function
    // of the name: a call runs what the getter gives.
    // (So does `Point.set(p, 0, 0)` of a TypeScript module's default class,
    // `export default class Point`, called through the class object: the
    // route the import gives that object says so. An object of the class,
    // or a subclass's `this`, runs its instance method of the name.)
    auto module_class_static = [&](bool defined_once) -> std::optional<Search> {
      if (language != Language::JavaScript && !(scripts && deciding_static == 1)) return std::nullopt;
      ExportedClass cls;
      if (Search exported = module_exports_class(cls); exported != Search::Found) {
        if (exported == Search::Waiting) return Search::Waiting;
        return std::nullopt;
      }
      // (Through the class itself: a static method, never an object's.)
      const auto statics = std::ranges::count_if(named(fold(name)), [&](const Kept* kept) {
        return kept->static_member && kept->node.name == name && kept->node.file == cls.exported->node.file;
      });
      if (statics == 0 || (defined_once && statics != 1)) return std::nullopt;
      const int before = std::exchange(deciding_static, 1);
      Search in_class = find_in_classes({cls.name}, name, nullptr, out, false, &paths, deciding_arity);
      deciding_static = before;
      if (in_class == Search::None) return std::nullopt;
      return in_class;
    };
    if (std::optional<Search> in_class = module_class_static(true)) return *in_class;
    // A JavaScript function added to an object may be what the module hands
    // out; a class's method never is.
    Kept* found = best_in_module(fold(name), [&](const Kept& kept) {
      return same_name(kept, name) &&
             (!kept.method || (methods_are_members && !(language == Language::JavaScript && kept.class_held)));
    });
    if (holds_pending) return Search::Waiting;
    if (found) {
      bool replaced = false;
      // (A Python second name stands after the import it follows, which
      // may have left the name None: `push = push or _py_push`.)
      const bool fallback = language == Language::Python && !found->alias.empty();
      if (parser::call_rules(language).imports_replace_definitions && !found->method && !fallback) {
        if (need_imports(found->node.file)) return Search::Waiting;
        for (const ImportBinding& binding : module_level_imports(found->node.file)) {
          std::optional<bool> rebinds = rebinds_definition(language, binding, name, found->node.file);
          if (!rebinds) return Search::Waiting;
          replaced = replaced || *rebinds;
        }
      }
      // A definition its module replaces by an import is what that import
      // names (none when the module is outside the project: a C module's).
      if (!replaced) {
        out = found;
        return Search::Found;
      }
    }
    if (std::optional<Search> in_class = module_class_static(false)) return *in_class;
    // Re-exported: a module file that imports the name from elsewhere.
    const Search reexported =
        through_imports(language, paths, importer, name, depth, out,
                        [&](const ImportBinding& binding) -> std::optional<std::vector<std::string>> {
                          if (binding.local == name) {
                            if (member_of(binding).empty()) return std::vector<std::string>{};
                            return std::vector<std::string>{std::string(member_of(binding))};
                          }
                          // `var parse = require('./parse')` re-exported as parse: the
                          // module's own function (the text keeps the path alone).
                          const bool required = scripts && (binding.local.empty() ||
                                                            binding.local == parser::kModuleExportsLocal);
                          if (required && stem_of(binding.module) == name) return std::vector<std::string>{};
                          if (binding.local == "*" || required) return std::vector<std::string>{name};
                          return std::nullopt;
                        });
    if (reexported != Search::None || language != Language::Python) return reexported;
    // A Python module's second name of its own class (`Alias = Thing`):
    // calling it makes the class. (Read after the imports: most names
    // found nowhere else are re-exported, and this reads the module's
    // FILE node.)
    std::vector<std::string> files_found;
    if (module_files(language, paths, importer, files_found) == Search::Waiting) return Search::Waiting;
    bool unread = false;
    for (const std::string& file : files_found) unread = !read_python_file_facts(file) || unread;
    if (unread) return Search::Waiting;
    for (const std::string& file : files_found) {
      auto seconds = python_class_seconds.find(file);
      if (seconds == python_class_seconds.end()) continue;
      for (const auto& [second, cls] : seconds->second)
        if (second == name) return find_in_module(language, module, importer, {cls}, local, depth + 1, out);
    }
    return Search::None;
  }
  if (path.empty()) {
    // The module itself is called: its function named as the file calls
    // it, or as the module is named.
    std::string_view trimmed = module;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    std::string base(file_name_of(trimmed));
    if (base == "index" || base == "." || base == "..") {
      std::string_view folder = parser::folder_of(trimmed);
      if (!folder.empty()) folder.remove_suffix(1);
      base = std::string(file_name_of(folder));
    }
    std::string base_stem(stem_of(base));
    bool waiting = need_name(local);
    waiting = need_name(base_stem) || waiting;
    // `module.exports = function` is the module's function (the walker
    // names it by the assignment: exports).
    if (scripts) waiting = need_name("exports") || waiting;
    if (waiting) return Search::Waiting;
    std::string lower_local(fold(local));
    for (std::string_view wanted : {std::string_view(scripts ? "exports" : ""), std::string_view(local),
                                    std::string_view(base_stem)}) {
      if (wanted.empty()) continue;
      std::string lower(fold(wanted));
      Kept* found = best_in_module(lower, [&](const Kept& kept) {
        std::string name = base::to_lower_unicode(kept.node.name);
        return !kept.method && (name == lower || name == lower_local);
      });
      if (holds_pending) return Search::Waiting;
      if (found) {
        out = found;
        return Search::Found;
      }
    }
    if (!scripts) return Search::None;
    // `module.exports = require('./lib/x')`: that module is this one. (Any
    // other module the file requires is not: hasown's exports are what
    // it makes of function-bind, not function-bind.)
    return through_imports(language, paths, importer, local, depth, out,
                           [&](const ImportBinding& binding) -> std::optional<std::vector<std::string>> {
                             if (binding.local != parser::kModuleExportsLocal) return std::nullopt;
                             return std::vector<std::string>{};
                           });
  }
  const std::string& first = path.front();
  std::vector<std::string> rest(path.begin() + 1, path.end());
  // What the module's function makes: a function of the module's own,
  // the object its factory returns holds, when one is asked for; nothing
  // the path can name when the result itself is called.
  if (scripts && first == parser::kFactoryResultMember) {
    if (rest.size() != 1) return Search::None;
    return find_in_module_itself(language, module, importer, rest, local, depth + 1, out);
  }
  bool waiting = false;
  // A submodule: os.path of `import os`, pkg.mod of `import pkg`.
  if (language == Language::Python || scripts) {
    std::string sub = language == Language::Python ? (module.ends_with('.') ? module + first : module + "." + first)
                                                   : module + "/" + first;
    // (Not back through the fallback, which would come here again.)
    Search found = find_in_module_itself(language, sub, importer, rest, local, depth + 1, out);
    if (found == Search::Found) return found;
    waiting = found == Search::Waiting;
  }
  // `exports.onConnect` of an object a comment types as the whole module
  // (`import('../core/request.js')`): a method of the class the module
  // assigns to `module.exports` (the walker names that assignment
  // exports, with the class as its second name). No other export answers.
  if (language == Language::JavaScript && first == "exports" && rest.size() == 1) {
    ExportedClass cls;
    if (Search exported = module_exports_class(cls); exported != Search::Found) return exported;
    return find_in_classes({cls.name}, rest.front(), nullptr, out, false, &paths, deciding_arity);
  }
  // A class of the module and its method.
  if (rest.size() == 1) {
    if (need_name(first)) return Search::Waiting;
    bool any = false;
    for (Kept* kept : named(fold(first)))
      if (kept->class_like && kept->node.name == first && held(*kept)) any = true;
    if (holds_pending) return Search::Waiting;
    if (any) {
      Search found = find_in_classes({first}, rest.front(), nullptr, out, false, &paths, deciding_arity);
      if (found == Search::Found) return in_turn(found, waiting);
      waiting = waiting || found == Search::Waiting;
    }
    // `CSVFormat.DEFAULT.builder()` of `import c.CSVFormat`: a constant in
    // capitals of the class the module is is, by the language's custom, an
    // object of that class, whose method runs.
    if (!any && language == Language::Java && std::ranges::none_of(first, [](char c) { return c >= 'a' && c <= 'z'; }) &&
        std::ranges::any_of(first, [](char c) { return c >= 'A' && c <= 'Z'; })) {
      const std::string cls = module.substr(module.rfind('.') + 1);
      if (!cls.empty() && std::isupper(static_cast<unsigned char>(cls.front()))) {
        if (need_name(cls)) return Search::Waiting;
        // (Unless the class declares the constant with another class,
        // `ESCAPE_JAVA` a `CharSequenceTranslator` of StringEscapeUtils:
        // that class's method runs, as the holder's file names it, or
        // none of the project's; the holder's own method of the name is
        // never it.)
        std::vector<Kept*> holders;
        for (Kept* kept : named(fold(cls)))
          if (kept->class_like && kept->node.name == cls && held(*kept)) holders.push_back(kept);
        if (holds_pending) return Search::Waiting;
        std::string declared;
        if (Search typed = java_constant_class(holders, first, declared); typed != Search::Found) return typed;
        // (Both searched from the holder, as its own file names its
        // bases and the constant's class: of a test's `ColorEnum extends
        // Enum`, the `Enum` of its own package, of two.)
        const Kept* from = holders.empty() ? nullptr : holders.front();
        if (!declared.empty())
          return find_in_classes({declared}, rest.front(), from, out, false, nullptr, deciding_arity, true);
        Search found = find_in_classes({cls}, rest.front(), from, out, false, &paths, deciding_arity, true);
        if (found == Search::Found) return in_turn(found, waiting);
        waiting = waiting || found == Search::Waiting;
      }
    }
    // A Python class nested in that one (`DummyChannel.SSL()`): the graph
    // keeps it as a class of the module's file, named alone. So does a
    // TypeScript namespace's (`new Widget.ResizeMessage(..)` of a namespace
    // merged with class Widget, `new ServerConnection.ResponseError(..)`),
    // which lies in the file of the holder of the first name.
    if (any && (language == Language::Python || scripts) && !waiting) {
      if (need_name(rest.front())) return Search::Waiting;
      std::set<std::string_view> holders;
      if (scripts)
        for (Kept* kept : named(fold(first)))
          if (kept->class_like && kept->node.name == first && held(*kept)) holders.insert(kept->node.file);
      // A Python outer class lists the classes its body holds: of the
      // module's classes of the name (pika's `Exchange.Bind` beside
      // `Queue.Bind`), the one it lists. (A store written before outer
      // classes listed them lists none: any of the name, as then.)
      std::vector<std::string_view> listed;
      if (language == Language::Python) {
        bool reading = false;
        for (Kept* kept : named(fold(first)))
          if (kept->class_like && kept->node.name == first && held(*kept)) reading = need_class(kept->node.id) || reading;
        if (reading) return Search::Waiting;
        for (Kept* kept : named(fold(first)))
          if (kept->class_like && kept->node.name == first && held(*kept))
            if (const std::string_view entry = parser::python_nested_classes_entry(classes[kept->node.id].returned);
                !entry.empty())
              listed.push_back(entry);
      }
      Kept* nested = best_in_module(fold(rest.front()), [&](const Kept& kept) {
        return kept.class_like && kept.node.name == rest.front() &&
               (!scripts || (kept.node.node_type == "CLASS" && holders.contains(kept.node.file))) &&
               (listed.empty() || std::ranges::any_of(listed, [&](std::string_view text) {
                  return parser::python_nested_class_listed(text, kept.node.name, kept.line);
                }));
      });
      if (holds_pending) return Search::Waiting;
      if (nested) {
        out = nested;
        return Search::Found;
      }
    }
  }
  // A Java class nested in one of the module's (`Outer.Model.Leaf.builder()`
  // of `import p.Outer`): the graph keeps it in the outer class's file by
  // its own name, the one written last before the method.
  if (rest.size() >= 2 && language == Language::Java) {
    const std::string& nested = rest[rest.size() - 2];
    if (!std::isupper(static_cast<unsigned char>(nested.front()))) return waiting ? Search::Waiting : Search::None;
    if (need_name(first) || need_name(nested)) return Search::Waiting;
    bool any = false;
    for (Kept* kept : named(fold(first)))
      if (kept->class_like && kept->node.name == first && held(*kept)) any = true;
    if (holds_pending) return Search::Waiting;
    if (!any) return waiting ? Search::Waiting : Search::None;
    // (Of the file's classes of that simple name, the one nested as the
    // path writes it: picocli's `ArgGroupSpec.Builder`, not another
    // class's `Builder`.)
    std::string written;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) written += (i ? "." : "") + path[i];
    std::string before = std::exchange(deciding_java_written, std::move(written));
    Search found = find_in_classes({nested}, rest.back(), nullptr, out, false, &paths, deciding_arity);
    deciding_java_written = std::move(before);
    if (found == Search::Found) return in_turn(found, waiting);
    return waiting || found == Search::Waiting ? Search::Waiting : Search::None;
  }
  // A chain through the fields of the module's classes
  // (`properties.VALUES.core.project.Get()` of `VALUES = _Sections()`, whose
  // `core` is a `_SectionCore` with a `project`): each field's class as its
  // class's methods assign it, while those are classes of the same module
  // (another module's would be followed on no change of this one).
  if (rest.size() >= 2 && language == Language::Python) {
    if (need_name(first)) return Search::Waiting;
    std::vector<Kept*> owners;
    for (Kept* kept : named(fold(first)))
      if (kept->class_like && kept->node.name == first && held(*kept)) owners.push_back(kept);
    if (holds_pending) return Search::Waiting;
    bool reading = false;
    for (Kept* kept : owners) reading = need_class(kept->node.id) || reading;
    if (reading) return Search::Waiting;
    for (Kept* kept : owners) {
      auto field = classes[kept->node.id].fields.find(rest.front());
      if (field == classes[kept->node.id].fields.end() || !parser::is_identifier(field->second) ||
          field->second == first)
        continue;
      const std::string& type = field->second;
      if (need_name(type)) return Search::Waiting;
      const bool own = std::ranges::any_of(named(fold(type)), [&](const Kept* cls) {
        return cls->class_like && cls->node.name == type && cls->node.file == kept->node.file;
      });
      if (!own) continue;
      std::vector<std::string> next{type};
      next.insert(next.end(), rest.begin() + 1, rest.end());
      Search found = find_in_module(language, module, importer, next, local, depth + 1, out);
      if (found == Search::Found) return in_turn(found, waiting);
      waiting = waiting || found == Search::Waiting;
    }
    if (!owners.empty() && !waiting) {
      const Search through = python_module_method_result(module, owners.front()->node.name, path, importer, local,
                                                         depth, &paths, out);
      if (through != Search::None) return in_turn(through, waiting);
    }
  }
  // A method of a class nested in a class of the module
  // (`DummyChannel.SSL.finish`, an object made so). In TypeScript, a
  // static method of a class the block of one of the module's namespaces
  // declares (`ServerConnection.ResponseError.create()` of `export
  // namespace ServerConnection { export class ResponseError {..} }`): the
  // graph keeps the class by its own name in the namespace's file, which
  // `NS.Cls` names only where the namespace holds it. (A namespace's node
  // is a TYPE of no written type, which an alias has.)
  if (rest.size() == 2 && (language == Language::Python || scripts)) {
    if (need_name(first) || need_name(rest.front())) return Search::Waiting;
    bool outer = false, inner = false;
    std::set<std::string_view> blocks;
    for (Kept* kept : named(fold(first)))
      if (kept->class_like && kept->node.name == first && held(*kept)) {
        if (!scripts) outer = true;
        else if (kept->node.node_type == "TYPE" && kept->node.signature.empty()) blocks.insert(kept->node.file);
      }
    outer = outer || !blocks.empty();
    for (Kept* kept : named(fold(rest.front())))
      if (kept->class_like && kept->node.name == rest.front() && held(*kept) &&
          (!scripts || blocks.contains(kept->node.file)))
        inner = true;
    if (holds_pending) return Search::Waiting;
    if (outer && inner) {
      Search found = find_in_classes({rest.front()}, rest.back(), nullptr, out, false, &paths);
      if (found == Search::Found) return in_turn(found, waiting);
      waiting = waiting || found == Search::Waiting;
    }
  }
  // A name the module imports from another one (os.path is posixpath).
  Search found = through_imports(language, paths, importer, local, depth, out,
                                 [&](const ImportBinding& binding) -> std::optional<std::vector<std::string>> {
                                   // `var mime = require('mime')` handed on as send's `mime`
                                   // (the stored text keeps the path alone).
                                   if (scripts && (binding.local.empty() || binding.local == parser::kModuleExportsLocal) &&
                                       stem_of(binding.module) == first)
                                     return rest;
                                   // A package's `from .jsonpath import *` hands on the
                                   // module's classes too: `DatumInContext.wrap()` of
                                   // `from .. import DatumInContext` is that module's.
                                   // (So does a script's `export * from './rest-http-error'`:
                                   // `RestHttpErrors.invalidData()` through the barrel.)
                                   if ((language == Language::Python || scripts) && binding.local == "*") return path;
                                   if (binding.local != first) return std::nullopt;
                                   std::vector<std::string> next;
                                   if (!member_of(binding).empty()) next.emplace_back(member_of(binding));
                                   next.insert(next.end(), rest.begin(), rest.end());
                                   return next;
                                 });
  if (found == Search::Found) return in_turn(found, waiting);
  // A variable of the module holding an object (`log.status.Print()` of
  // `status = err`, `err = _log_manager.stderr_writer`): the class the
  // module's file node says it holds, named as the module names it.
  // (Go's are followed by its own route, from the type the variable's
  // declaration gives: go_route.)
  if (found == Search::None && rules.module_variables_stored && language != Language::Go) {
    bool builtin = false;
    Search held = through_module_variable(language, module, paths, importer, path, local, depth, out, &builtin);
    if (held == Search::Found) return in_turn(held, waiting);
    waiting = waiting || held == Search::Waiting;
    // (`util.primitiveTypes.has()` of a `new Set(...)`: the language's own
    // method, never a function the module keeps under that name.)
    if (builtin && !waiting) return Search::None;
  }
  if (found == Search::None && waiting) return Search::Waiting;
  if (found != Search::None || !rules.properties_hold_functions) return found;
  // An object of the module holds the function as a property
  // (`Safer.from = function`), which the walker names by the property.
  const std::string& last = path.back();
  if (need_name(last)) return Search::Waiting;
  // (A TypeScript class's method is reached through its class, never as
  // a property of a module's object: `RoutingTable.find()` through a
  // barrel is no `find` of another class the barrel hands on.)
  // Through a barrel's `export *`, only a function of a module's own top
  // level answers, and only for a holder the project has no class,
  // function or variable of, or a class of this module (`export namespace
  // RestHttpErrors { export function invalidData() }` keeps its functions
  // so, with no node of the namespace; `namespace Route` merged with
  // `class Route` beside it): a function of the name in a module the
  // barrel lists first is another object's, the holder's own module lies
  // further on.
  if (through_script_star) {
    if (need_name(first)) return Search::Waiting;
    std::vector<std::string> files_found;
    if (module_files(language, paths, importer, files_found) == Search::Waiting) return Search::Waiting;
    bool elsewhere = false;
    for (const Kept* kept : named(fold(first)))
      if (kept->node.name == first) {
        if (kept->class_like && std::ranges::find(files_found, kept->node.file) != files_found.end()) {
          elsewhere = false;
          break;
        }
        elsewhere = true;
      }
    if (elsewhere) return Search::None;
    for (const std::string& file : files_found) {
      const std::unordered_map<std::string, std::string>* variables = nullptr;
      if (file_variables(file, variables) == Search::Waiting) return Search::Waiting;
      if (variables->contains(first)) return Search::None;
    }
  }
  // `debugLogger.warn()` of a module's `const debugLogger = { warn: ..
  // }`: that literal's own function, which the module's variables name
  // by its row, before another literal's of the key.
  if (scripts && path.size() == 2) {
    std::vector<std::string> files_found;
    if (module_files(language, paths, importer, files_found) == Search::Waiting) return Search::Waiting;
    bool unread = false;
    const std::unordered_map<std::string, std::string>* variables = nullptr;
    for (const std::string& file : files_found) unread = file_variables(file, variables) == Search::Waiting || unread;
    if (unread) return Search::Waiting;
    const std::string field = parser::literal_function_field(first, last);
    for (const std::string& file : files_found) {
      file_variables(file, variables);
      auto held = variables->find(field);
      if (held == variables->end()) continue;
      const std::optional<std::uint64_t> row = parser::literal_function_row(held->second);
      if (!row) continue;
      // (A name the file defines once keeps no row in its id.)
      for (Kept* kept : named(fold(last)))
        if (kept->target && kept->node.file == file && kept->node.name == last &&
            (kept->line == *row || id_line(kept->node.id) == 0)) {
          out = kept;
          return Search::Found;
        }
    }
  }
  const bool typescript = language == Language::TypeScript || language == Language::Tsx;
  // (Nor, in TypeScript, a function of the name anywhere in the module for
  // a path through a field of its object, `debugFlags.showFps.get()` of a
  // literal's property given `createDebugValue(..)`: what that field holds
  // is another object, whose method the module's `get` (a descriptor's,
  // handed to `Object.defineProperty`) is not.)
  if (typescript && path.size() > 2) return Search::None;
  Kept* property = best_in_module(fold(last), [&](const Kept& kept) {
    return !kept.class_like && !(typescript && kept.class_held) && !(through_script_star && kept.method) &&
           same_name(kept, last);
  });
  if (holds_pending) return Search::Waiting;
  if (property) {
    out = property;
    return Search::Found;
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::python_module_method_result(const std::string& module, const std::string& cls,
                                                                     const std::vector<std::string>& path,
                                                                     const std::string& importer,
                                                                     const std::string& local, int depth,
                                                                     const parser::ModulePaths* within, Kept*& out) {
  if (path.size() < 3 || depth >= kMaxModuleDepth) return Search::None;
  Kept* method = nullptr;
  const Search found = find_in_classes({cls}, path[1], nullptr, method, false, within);
  if (found != Search::Found) return found == Search::Waiting ? found : Search::None;
  if (method == nullptr || !method->method || method->class_like || method->language != Language::Python)
    return Search::None;
  if (need_class(method->node.id)) return Search::Waiting;
  const std::string& returned = classes[method->node.id].returned;
  std::vector<std::string> next;
  if (returned == parser::python_self_type()) {
    next.push_back(cls);
  } else {
    // (Only a class named so: a collection, a part of a tuple or what a
    // library's function gives holds none of the project's methods here.)
    if (!parser::python_class_name(returned) || parser::python_collection_type(returned) ||
        returned.starts_with(parser::python_parts_mark()) || returned.starts_with(parser::python_module_call_mark()))
      return Search::None;
    next = split_path(returned);
    if (next.empty() || std::ranges::any_of(next, [](const std::string& part) { return !parser::is_identifier(part); }))
      return Search::None;
  }
  next.insert(next.end(), path.begin() + 2, path.end());
  if (returned == parser::python_self_type())
    return find_in_module(Language::Python, module, importer, next, local, depth + 1, out);
  // The result's class is named as the method's own file names it: its
  // class, or one that file imports.
  parser::ModulePaths own;
  own.exact.push_back(method->node.file);
  return find_in_module_files(Language::Python, module, own, method->node.file, next, local, depth + 1, out);
}

Resolver::State::Search Resolver::State::through_module_variable(Language language, const std::string& module,
                                                                const parser::ModulePaths& paths,
                                                                const std::string& importer,
                                                                const std::vector<std::string>& path,
                                                                const std::string& local, int depth, Kept*& out,
                                                                bool* builtin) {
  std::vector<std::string> files_found;
  if (module_files(language, paths, importer, files_found) == Search::Waiting) return Search::Waiting;
  if (need_name(path.front())) return Search::Waiting;
  const parser::CallRules& rules = parser::call_rules(language);
  const bool scripts = language == Language::JavaScript || language == Language::TypeScript || language == Language::Tsx;
  // A function of the module, named in a type for what it returns
  // (`logger = logging.getLogger()`): the class its node says it returns.
  // (Its facts are read with the files' in one round: the chain after
  // them may take several more.)
  auto functions_in = [&](const std::string& file) {
    std::vector<Kept*> functions;
    for (Kept* kept : named(fold(path.front())))
      if (kept->node.file == file && kept->node.name == path.front() && kept->target && !kept->method &&
          !kept->class_like)
        functions.push_back(kept);
    return functions;
  };
  bool waiting = false;
  const std::unordered_map<std::string, std::string>* variables_of = nullptr;
  for (const std::string& file : files_found) {
    waiting = file_variables(file, variables_of) == Search::Waiting || waiting;
    for (Kept* kept : functions_in(file)) waiting = need_class(kept->node.id) || waiting;
  }
  if (waiting) return Search::Waiting;
  for (const std::string& file : files_found) {
    file_variables(file, variables_of);
    const auto& variables = *variables_of;
    std::string type;
    if (auto held = variables.find(path.front()); held != variables.end()) type = held->second;
    for (Kept* kept : functions_in(file))
      if (type.empty()) type = classes[kept->node.id].returned;
    // `resp, environ = wsgi.create(..)`: the part the path names next.
    const std::optional<std::size_t> part = path.size() > 1 ? parser::python_part_index(path[1]) : std::nullopt;
    if (part) type = parser::python_part_of(type, *part);
    if (type.empty() || parser::python_collection_type(type)) continue;
    // `s.close()` of `s: Stream`, the module's `Stream = Union[Reader,
    // Writer]`: the first member, in the order written, whose hierarchy
    // has the method, and beside it each later member's own (the object
    // is one or another; a member lacking the method hands on to the
    // next, and one still unread holds the answer back).
    if (const std::vector<std::string_view> members = parser::python_union_alias_members(type); !members.empty()) {
      if (part || path.size() < 2) continue;
      Kept* first = nullptr;
      std::vector<Kept*> others;
      bool unread = false;
      for (std::string_view member : members) {
        std::vector<std::string> next = split_path(member);
        if (next.empty() || next.front() == path.front()) break;
        next.insert(next.end(), path.begin() + 1, path.end());
        Kept* reached = nullptr;
        const Search found = find_in_module(language, module, importer, next, local, depth + 1, reached);
        if (found == Search::Waiting) {
          unread = true;
          break;
        }
        if (found != Search::Found || reached == nullptr) continue;
        if (first == nullptr) first = reached;
        else if (reached != first && std::ranges::find(others, reached) == others.end()) others.push_back(reached);
      }
      if (unread) {
        waiting = true;
        continue;
      }
      if (first != nullptr) {
        for (Kept* other : others) union_member_targets.emplace_back(first, other);
        out = first;
        return in_turn(Search::Found, waiting);
      }
      continue;
    }
    if (scripts && type.ends_with("()")) {
      // `globalRegistry = registry()`: what the module's function says it
      // returns.
      const std::string callee = type.substr(0, type.size() - 2);
      if (!parser::is_identifier(callee)) continue;
      if (need_name(callee)) {
        waiting = true;
        continue;
      }
      type.clear();
      for (Kept* kept : named(fold(callee)))
        if (kept->node.file == file && kept->node.name == callee && kept->target && !kept->method && !kept->class_like) {
          if (need_class(kept->node.id)) waiting = true;
          else if (type.empty()) type = classes[kept->node.id].returned;
        }
      if (type.empty()) continue;
    }
    if (scripts) {
      // A type as written (`Set<Primitive>`, `TimeoutManager | null`):
      // the class it names.
      std::string_view cls = parser::ts_type_class(type);
      if (cls.empty() || !parser::is_identifier(cls)) continue;
      // A class every file sees (`Map`, `Set`), unless the module defines
      // or imports one of that name.
      const bool library = (rules.builtins && rules.builtins->contains(cls)) || parser::ts_library_type(cls);
      if (library) {
        if (need_imports(file) || need_name(cls)) {
          waiting = true;
          continue;
        }
        const bool own = std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == cls && kept->node.file == file;
        }) || std::ranges::any_of(imports[file], [&](const ImportBinding& binding) { return binding.local == cls; });
        if (!own) {
          if (builtin) *builtin = true;
          continue;
        }
      }
      type = std::string(cls);
    }
    std::vector<std::string> next = split_path(type);
    // (A variable holding itself names no class.)
    if (next.empty() || next.front() == path.front()) continue;
    next.insert(next.end(), path.begin() + (part ? 2 : 1), path.end());
    Search found = find_in_module(language, module, importer, next, local, depth + 1, out);
    if (found == Search::Found) return in_turn(found, waiting);
    waiting = waiting || found == Search::Waiting;
  }
  // A module that fills its names at run time declares them only in its
  // `.pyi` stub (Alembic's `context.config: Config`, the `context.py`
  // beside it made by a proxy): the class the stub gives the variable,
  // named as the stub's own imports name it. (Only where the module's
  // own files say nothing of it: what runs wins.)
  if (language == Language::Python && !waiting && depth < kMaxModuleDepth) {
    std::vector<std::string> stubs;
    for (const std::string& file : files_found) {
      if (!file.ends_with(".py")) continue;
      std::string stub = file + "i";
      if (known_file(stub)) stubs.push_back(std::move(stub));
      else if (!files_complete && !absent_files.contains(stub)) {
        needs.probes.insert(std::move(stub));
        waiting = true;
      }
    }
    if (waiting) return Search::Waiting;
    for (const std::string& stub : stubs) {
      const bool declared_by_module = std::ranges::any_of(files_found, [&](const std::string& file) {
        file_variables(file, variables_of);
        return variables_of->contains(path.front());
      });
      if (declared_by_module) break;
      if (file_variables(stub, variables_of) == Search::Waiting) return Search::Waiting;
      auto held = variables_of->find(path.front());
      if (held == variables_of->end() || held->second.empty() || parser::python_collection_type(held->second)) continue;
      std::vector<std::string> next = split_path(held->second);
      if (next.empty() || next.front() == path.front()) continue;
      next.insert(next.end(), path.begin() + 1, path.end());
      parser::ModulePaths own;
      own.exact.push_back(stub);
      Search found = find_in_module_files(language, module, own, stub, next, local, depth + 1, out);
      if (found == Search::Found) return in_turn(found, waiting);
      waiting = waiting || found == Search::Waiting;
    }
  }
  // `export * from './registries'` (`core.globalRegistry.add()` through
  // core's index): the variable of a module the file re-exports whole.
  if (scripts && depth < kMaxModuleDepth) {
    const Search found = through_whole_reexports(
        language, files_found, [&](const std::string& star_module, const parser::ModulePaths& star, const std::string& file) {
          return through_module_variable(language, star_module, star, file, path, local, depth + 1, out, builtin);
        });
    if (found == Search::Found) return in_turn(found, waiting);
    waiting = waiting || found == Search::Waiting;
  }
  return waiting ? Search::Waiting : Search::None;
}

Resolver::State::Search Resolver::State::through_whole_reexports(
    Language language, const std::vector<std::string>& files,
    const std::function<Search(const std::string& module, const parser::ModulePaths& paths, const std::string& file)>&
        look) {
  bool waiting = false;
  for (const std::string& file : files) {
    if (need_imports(file)) {
      waiting = true;
      continue;
    }
    for (const ImportBinding& binding : imports[file]) {
      if (binding.local != "*") continue;
      const Search found = look(binding.module, module_paths(language, binding.module, file, binding.quoted), file);
      if (found == Search::Found) return in_turn(found, waiting);
      waiting = waiting || found == Search::Waiting;
    }
  }
  return waiting ? Search::Waiting : Search::None;
}

Resolver::State::Search Resolver::State::module_variable_type(Language language, const parser::ModulePaths& paths,
                                                             const std::string& importer, const std::string& name,
                                                             int depth, std::string& type) {
  std::vector<std::string> files_found;
  if (module_files(language, paths, importer, files_found) == Search::Waiting) return Search::Waiting;
  bool waiting = false;
  const std::unordered_map<std::string, std::string>* variables_of = nullptr;
  for (const std::string& file : files_found)
    waiting = file_variables(file, variables_of) == Search::Waiting || waiting;
  if (waiting) return Search::Waiting;
  for (const std::string& file : files_found) {
    file_variables(file, variables_of);
    if (auto held = variables_of->find(name); held != variables_of->end()) {
      type = held->second;
      return Search::Found;
    }
  }
  if (depth >= kMaxModuleDepth) return Search::None;
  return through_whole_reexports(language, files_found,
                                 [&](const std::string&, const parser::ModulePaths& star, const std::string& file) {
                                   return module_variable_type(language, star, file, name, depth + 1, type);
                                 });
}

Resolver::State::Search Resolver::State::class_outside(const std::string& module, std::span<const std::string> path,
                                                        const std::string& importer, int depth, std::string* library) {
  constexpr Language language = Language::Python;
  if (depth > kMaxModuleDepth || path.empty()) return Search::None;
  const std::vector<parser::ModuleRef> refs = {{module, {}, {}}};
  Search held = holds_a_module(language, refs, importer);
  if (held == Search::Waiting) return held;
  if (held == Search::None) {
    if (library) {
      *library = module;
      for (const std::string& part : path) *library += "." + part;
    }
    return Search::Found;
  }
  parser::ModulePaths paths = module_paths(language, module, importer);
  std::vector<std::string> files_found;
  if (module_files(language, paths, importer, files_found) == Search::Waiting) return Search::Waiting;
  const std::string& first = path.front();
  const std::span<const std::string> rest = path.subspan(1);
  if (need_name(first)) return Search::Waiting;
  bool waiting = false;
  if (!rest.empty()) {
    // `xml.dom.minidom.Node`: a submodule's class (`core.Command` of
    // `from . import core`: `.core`'s).
    const std::string submodule = module.ends_with('.') ? module + first : module + "." + first;
    Search sub = class_outside(submodule, rest, importer, depth + 1, library);
    if (sub != Search::None) return sub;
  }
  for (const std::string& file : files_found) {
    if (need_imports(file)) {
      waiting = true;
      continue;
    }
    const std::vector<ImportBinding>& bindings = module_level_imports(file);
    const bool defined = rest.empty() && std::ranges::any_of(named(fold(first)), [&](const Kept* kept) {
      return kept->node.file == file && kept->node.name == first && !kept->method;
    });
    // A definition the module rebinds by an import (`from _functools
    // import partial` after the class) is what that import names.
    bool replaced = false;
    for (const ImportBinding& binding : bindings) {
      if (!defined) break;
      std::optional<bool> rebinds = rebinds_definition(language, binding, first, file);
      waiting = waiting || !rebinds;
      replaced = replaced || rebinds.value_or(false);
    }
    if (defined && !replaced) return in_turn(Search::None, waiting);
    bool bound = false;
    for (const ImportBinding& binding : bindings) {
      if (binding.local != first) continue;
      bound = true;
      // `import x as first`: a module, no class.
      if (member_of(binding).empty()) return in_turn(Search::None, waiting);
      std::vector<std::string> next{std::string(member_of(binding))};
      next.insert(next.end(), rest.begin(), rest.end());
      Search found = class_outside(binding.module, next, file, depth + 1, library);
      if (found == Search::Found) return in_turn(found, waiting);
      waiting = waiting || found == Search::Waiting;
    }
    // A name the module neither defines nor imports by name is one its
    // star imports hand on, if any does.
    if (defined || bound) continue;
    for (const ImportBinding& binding : bindings) {
      if (binding.local != "*") continue;
      Search found = class_outside(binding.module, path, file, depth + 1, library);
      if (found == Search::Found) return in_turn(found, waiting);
      waiting = waiting || found == Search::Waiting;
    }
  }
  return waiting ? Search::Waiting : Search::None;
}

Resolver::State::Search Resolver::State::made_by_function(const std::string& module, const std::string& name,
                                                           std::string_view method, const std::string& importer,
                                                           Kept*& out) {
  constexpr Language language = Language::Python;
  out = nullptr;
  parser::ModulePaths paths = module_paths(language, module, importer);
  std::vector<std::string> files_found;
  if (module_files(language, paths, importer, files_found) == Search::Waiting) return Search::Waiting;
  if (files_found.empty()) return Search::None;
  if (need_name(name) || need_name(method)) return Search::Waiting;
  const auto in_module = [&](const Kept* kept) { return std::ranges::find(files_found, kept->node.file) != files_found.end(); };
  bool function = false, cls = false, waiting = false, annotated = false;
  for (const Kept* kept : named(fold(name))) {
    if (!in_module(kept) || kept->node.name != name || kept->method) continue;
    (kept->class_like ? cls : function) = true;
    // What its annotation says it returns is for the routes through
    // return types to tell (`-> Any` leaves the match by name).
    if (kept->class_like) continue;
    if (need_class(kept->node.id)) waiting = true;
    else annotated = annotated || !classes[kept->node.id].returned.empty();
  }
  if (!function || cls) return Search::None;
  if (waiting) return Search::Waiting;
  if (annotated) return Search::None;
  std::size_t methods = 0;
  for (Kept* kept : named(fold(method)))
    if (kept->method && kept->node.name == method && in_module(kept)) {
      out = kept;
      ++methods;
    }
  if (methods != 1) out = nullptr;
  return Search::Found;
}

Resolver::State::Search Resolver::State::through_imports(Language language, const parser::ModulePaths& paths,
                                                         const std::string& importer, const std::string& local,
                                                         int depth, Kept*& out, const FollowImport& follow) {
  std::vector<std::string> files_found;
  if (module_files(language, paths, importer, files_found) == Search::Waiting) return Search::Waiting;
  bool waiting = false;
  for (const std::string& file : files_found) {
    if (need_imports(file)) {
      waiting = true;
      continue;
    }
    // Imports of another platform's modules after the rest: os.path is
    // posixpath here, whichever of os's imports the store lists first.
    const parser::NameSet* other_platform = parser::call_rules(language).other_platform_modules;
    for (bool other_platform_pass : {false, true}) {
      for (const ImportBinding& binding : module_level_imports(file)) {
        const bool of_other_platform = other_platform != nullptr && other_platform->contains(binding.module);
        if (of_other_platform != other_platform_pass) continue;
        std::optional<std::vector<std::string>> next = follow(binding);
        if (!next) continue;
        // (Whether a path through a script's `export *` is being followed:
        // see through_script_star.)
        const bool was_through_star = through_script_star;
        if (binding.local == "*" && next->size() >= 2 && is_script_family(language)) through_script_star = true;
        Search found = find_in_module(language, binding.module, file, *next, local, depth + 1, out);
        through_script_star = was_through_star;
        if (found == Search::Found) return in_turn(found, waiting);
        waiting = waiting || found == Search::Waiting;
      }
      // (A platform's own module still to be read goes before another's.)
      if (other_platform == nullptr || waiting) break;
    }
  }
  return waiting ? Search::Waiting : Search::None;
}

}  // namespace call_targets
