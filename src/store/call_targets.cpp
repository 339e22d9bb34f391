// The cross-file call resolver; see call_targets.h.
#include "store/call_targets.h"

#include <algorithm>
#include <set>

#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "base/unicode_lower.h"
#include "parse/language_family.h"
#include "store/name_folding.h"

namespace call_targets {
namespace {

using datalog_store::PendingCall;
using parser::CallEvidence;
using parser::ImportBinding;
using parser::Language;

// Rounds of reads a run may take for the calls whose evidence leads on
// (re-exports, base classes of base classes).
constexpr int kMaxRounds = 8;
// Re-exports followed from one module, and classes visited for one call.
constexpr int kMaxModuleDepth = 6;
constexpr std::size_t kMaxClasses = 64;

std::string_view after_last_dot(std::string_view path) {
  auto dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

std::string_view file_name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view stem_of(std::string_view path) {
  std::string_view name = file_name_of(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool is_header(std::string_view path) {
  std::string_view extension = after_last_dot(path);
  return extension == "h" || extension == "hh" || extension == "hpp" || extension == "hxx";
}

bool is_c_family(Language language) { return language == Language::C || language == Language::Cpp; }

bool is_cpp_source(std::string_view path) {
  std::string_view extension = after_last_dot(path);
  return extension == "cc" || extension == "cpp" || extension == "cxx" || extension == "hpp" || extension == "hh" ||
         extension == "hxx" || extension == "C";
}

// How many leading folders two stored paths share ("./a/b/x.c" and
// "./a/c/y.c" share "." and "a": 2).
std::size_t shared_folders(std::string_view a, std::string_view b) {
  std::size_t shared = 0;
  while (true) {
    std::size_t slash_a = a.find('/');
    std::size_t slash_b = b.find('/');
    if (slash_a == std::string_view::npos || slash_b == std::string_view::npos) return shared;
    if (a.substr(0, slash_a) != b.substr(0, slash_b)) return shared;
    ++shared;
    a.remove_prefix(slash_a + 1);
    b.remove_prefix(slash_b + 1);
  }
}

// The line a repeated name's id carries ("..._f__l42" and "..._f__l42__u1a2b"):
// of a file's same-named definitions the implementation comes last.
std::uint64_t id_line(std::string_view id) {
  std::size_t at = id.rfind("__l");
  if (at == std::string_view::npos) return 0;
  std::uint64_t line = 0;
  for (std::size_t i = at + 3; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) line = line * 10 + (id[i] - '0');
  return line;
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    parts.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::string_view member_of(const ImportBinding& binding) {
  if (binding.member == "default" || binding.member == "*") return {};
  return binding.member;
}

struct PairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& pair) const {
    std::size_t first = std::hash<std::string_view>{}(pair.first);
    return first ^ (std::hash<std::string_view>{}(pair.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
};

}  // namespace

std::string_view build_tree(std::string_view path) {
  if (path.starts_with("./")) path.remove_prefix(2);
  if (path.starts_with("tools/")) return path.substr(0, 5);
  if (path.starts_with("arch/")) {
    std::size_t slash = path.find('/', 5);
    if (slash != std::string_view::npos) return path.substr(0, slash);
  }
  return {};
}

bool foreign_to(std::string_view caller, std::string_view candidate) {
  std::string_view caller_tree = build_tree(caller);
  std::string_view candidate_tree = build_tree(candidate);
  if ((caller_tree == "tools") != (candidate_tree == "tools")) return true;
  if (caller_tree.starts_with("arch/") && candidate_tree.starts_with("arch/") && caller_tree != candidate_tree)
    return true;
  // C calls no C++ (a C++ caller may well call C).
  return parser::language_of_path(caller) == Language::C && !is_header(caller) && is_cpp_source(candidate);
}

bool is_static_signature(std::string_view signature, std::string_view name) {
  std::size_t end = signature.find(name);
  while (end != std::string_view::npos) {
    std::size_t after = end + name.size();
    while (after < signature.size() && signature[after] == ' ') ++after;
    if (after < signature.size() && signature[after] == '(') break;
    end = signature.find(name, end + 1);
  }
  std::string_view head = signature.substr(0, end == std::string_view::npos ? signature.size() : end);
  std::size_t at = 0;
  while ((at = head.find("static", at)) != std::string_view::npos) {
    auto word = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    bool starts = at == 0 || !word(head[at - 1]);
    bool ends = at + 6 >= head.size() || !word(head[at + 6]);
    if (starts && ends) return true;
    at += 6;
  }
  return false;
}

// A node with what the matching asks of it, worked out once.
struct Kept {
  Node node;
  std::string_view key;        // language family, or the extension where there is none
  std::string_view short_name;  // after the last "::"
  std::string_view qualifier;   // the class of "A::f", else ""
  Language language = Language::Unknown;
  std::uint64_t line = 0;
  bool target = false;      // what a call can run: a function, method or class-like type
  bool class_like = false;
  bool method = false;      // a METHOD node, or a C++ definition out of class
  bool file_local = false;  // C/C++ `static`
  bool header = false;
};

struct Resolver::State {
  explicit State(CallGraphReader& r) : reader(r) {}

  CallGraphReader& reader;
  std::deque<Kept> nodes;
  std::unordered_map<std::string_view, Kept*> by_id;
  // Lower-cased names (and short names of qualified ones) to their target
  // and class-like nodes, in id order.
  std::unordered_map<std::string, std::vector<Kept*>> by_name;
  std::unordered_set<std::string> names_read;
  std::unordered_map<std::string, std::vector<ImportBinding>> imports;  // by file, once read
  std::unordered_set<std::string> files, absent_files;
  std::vector<std::string> header_paths;
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> headers_by_name;
  bool headers_read = false;
  struct ClassFacts {
    std::vector<Kept*> methods;
    std::vector<std::string> bases;
  };
  std::unordered_map<std::string, ClassFacts> classes;  // by class id, once read

  // What the calls decided so far still wait for.
  struct Needs {
    std::set<std::string> names, import_files, probes, class_ids;
    bool empty() const { return names.empty() && import_files.empty() && probes.empty() && class_ids.empty(); }
  } needs;

  // The headers a C or C++ file includes, directly or through other
  // headers, and their stems.
  struct Closure {
    std::unordered_set<std::uint32_t> headers;
    std::unordered_set<std::string_view> stems;
  };
  std::unordered_map<std::string, Closure> closures;
  // A caller file's imported modules, as paths.
  std::unordered_map<std::string, std::vector<parser::ModulePaths>> imported_modules;

  // Candidates grouped by what a plain match asks of them, made on first use.
  struct Groups {
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::vector<Kept*>, PairHash> by_key_and_name;
    std::unordered_map<std::string_view, std::vector<Kept*>> by_key;
    std::unordered_map<std::string_view, std::vector<Kept*>> by_exact;
    bool made = false;
  };
  std::unordered_map<std::string, Groups> groups;
  // The same by the callee as written (views of the run's calls).
  std::unordered_map<std::string_view, Groups*> groups_by_callee;
  // The plain match depends only on the caller's file, the callee and
  // whether it is called on an object: each is worked out once. Keys view
  // the kept nodes and the run's calls.
  struct MemoHash {
    std::size_t operator()(const std::tuple<std::string_view, std::string_view, bool>& key) const {
      std::size_t a = std::hash<std::string_view>{}(std::get<0>(key));
      std::size_t b = std::hash<std::string_view>{}(std::get<1>(key));
      return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2)) ^ static_cast<std::size_t>(std::get<2>(key));
    }
  };
  std::unordered_map<std::tuple<std::string_view, std::string_view, bool>, Kept*, MemoHash> plain_memo;

  std::string fold_buffer;

  Kept* keep(Node node);
  std::string_view fold(std::string_view name) { return datalog_store::fold_name(name, fold_buffer); }
  bool named_read(std::string_view lower) { return names_read.contains(std::string(lower)); }
  const std::vector<Kept*>& named(std::string_view lower) {
    static const std::vector<Kept*> none;
    auto found = by_name.find(std::string(lower));
    return found == by_name.end() ? none : found->second;
  }
  bool need_name(std::string_view name) {
    std::string lower(fold(name));
    if (names_read.contains(lower)) return false;
    needs.names.insert(std::move(lower));
    return true;
  }
  bool need_imports(const std::string& file) {
    if (imports.contains(file)) return false;
    needs.import_files.insert(file);
    return true;
  }
  bool need_class(const std::string& id) {
    if (classes.contains(id)) return false;
    needs.class_ids.insert(id);
    return true;
  }

  base::Status read_needs();
  base::Status read_names(std::vector<std::string> names);
  base::Status read_imports(std::vector<std::string> files);
  base::Status read_headers();

  const std::vector<parser::ModulePaths>& modules_imported_by(const std::string& file);
  bool imported_by(const std::string& caller_file, std::string_view candidate_file);
  const Closure& closure_of(const std::string& caller_file);
  std::vector<std::uint32_t> resolve_include(const ImportBinding& include, std::string_view includer,
                                             std::string_view caller);

  enum class Search { Found, None, Waiting };
  Search find_in_module(Language language, const std::string& module, const std::string& importer,
                        const std::vector<std::string>& path, const std::string& local, int depth, Kept*& out);
  Search find_in_module_itself(Language language, const std::string& module, const std::string& importer,
                               const std::vector<std::string>& path, const std::string& local, int depth,
                               Kept*& out);
  Search module_files(Language language, const parser::ModulePaths& paths, std::string_view importer,
                      std::vector<std::string>& out);
  // The method of the first class of `names` (its bases next, nearest
  // first) that has it; with `loose`, the first name matches a class in
  // any letter case, without leading underscores (an object named like its
  // class).
  Search find_in_classes(std::vector<std::string> names, std::string_view method, const Kept* caller, Kept*& out,
                         bool loose = false);

  Kept* plain(const PendingCall& call, const Kept* caller, bool member);
  Groups& groups_of(const std::string& lower);
  // Outcome of one call: Found with `out`, None, or Waiting for reads.
  Search decide(const PendingCall& call, Kept*& out);
};

Kept* Resolver::State::keep(Node node) {
  if (auto known = by_id.find(node.id); known != by_id.end()) {
    // A node read again (a caller that is also a candidate): the first
    // reading stays.
    return known->second;
  }
  Kept& kept = nodes.emplace_back();
  kept.node = std::move(node);
  const Node& n = kept.node;
  kept.language = parser::language_of_path(n.file);
  auto family = parser::language_family(n.file);
  kept.key = family ? *family : after_last_dot(n.file);
  kept.short_name = n.name;
  if (std::size_t at = n.name.rfind("::"); at != std::string::npos && at > 0) {
    kept.short_name = std::string_view(n.name).substr(at + 2);
    std::string_view qualifier = std::string_view(n.name).substr(0, at);
    if (std::size_t before = qualifier.rfind("::"); before != std::string_view::npos)
      qualifier = qualifier.substr(before + 2);
    kept.qualifier = qualifier;
  }
  kept.line = id_line(n.id);
  kept.target = parser::is_call_target_type(n.node_type);
  kept.class_like = n.node_type == "CLASS" || n.node_type == "STRUCT" || n.node_type == "INTERFACE" ||
                    n.node_type == "ENUM" || n.node_type == "TYPE" || n.node_type == "CONTROLLER" ||
                    n.node_type == "SERVICE" || n.node_type == "REPOSITORY";
  kept.method = n.node_type == "METHOD" || !kept.qualifier.empty();
  kept.header = is_header(n.file);
  kept.file_local = is_c_family(kept.language) && (n.node_type == "FUNCTION" || n.node_type == "METHOD") &&
                    !n.signature.empty() && is_static_signature(n.signature, kept.short_name);
  kept.node.signature.clear();
  kept.node.signature.shrink_to_fit();
  by_id.emplace(kept.node.id, &kept);
  if (!n.file.empty()) files.insert(n.file);
  return &kept;
}

base::Status Resolver::State::read_names(std::vector<std::string> names) {
  std::vector<std::string> fresh;
  for (std::string& name : names)
    if (names_read.insert(name).second) fresh.push_back(std::move(name));
  if (fresh.empty()) return {};
  return reader.nodes_named(fresh, [&](Node node) {
    std::string lower(fold(node.name));
    std::string short_lower;
    if (std::size_t at = lower.rfind("::"); at != std::string::npos && at > 0) short_lower = lower.substr(at + 2);
    Kept* kept = keep(std::move(node));
    if (!kept->target && !kept->class_like) return;
    // A node met again (another name's read, a caller) is listed once.
    auto list_under = [&](const std::string& key) {
      if (!names_read.contains(key)) return;
      auto& list = by_name[key];
      if (std::find(list.begin(), list.end(), kept) == list.end()) list.push_back(kept);
    };
    list_under(lower);
    if (!short_lower.empty()) list_under(short_lower);
  });
}

base::Status Resolver::State::read_imports(std::vector<std::string> files_wanted) {
  std::vector<std::string> fresh;
  for (std::string& file : files_wanted)
    if (!imports.contains(file)) {
      imports[file];
      fresh.push_back(std::move(file));
    }
  if (fresh.empty()) return {};
  return reader.import_texts(fresh, [&](std::string_view file, std::string_view text) {
    auto found = imports.find(std::string(file));
    if (found == imports.end()) return;
    Language language = parser::language_of_path(file);
    for (ImportBinding& binding : parser::import_bindings(language, text)) found->second.push_back(std::move(binding));
  });
}

base::Status Resolver::State::read_headers() {
  if (headers_read) return {};
  headers_read = true;
  auto status = reader.headers([&](std::string_view path) { header_paths.emplace_back(path); });
  if (!status) return status;
  std::sort(header_paths.begin(), header_paths.end());
  header_paths.erase(std::unique(header_paths.begin(), header_paths.end()), header_paths.end());
  for (std::uint32_t i = 0; i < header_paths.size(); ++i) {
    headers_by_name[file_name_of(header_paths[i])].push_back(i);
    files.insert(header_paths[i]);
  }
  // Every header's includes, for the closures.
  return read_imports(header_paths);
}

base::Status Resolver::State::read_needs() {
  Needs taken = std::move(needs);
  needs = {};
  if (!taken.names.empty())
    if (auto status = read_names({taken.names.begin(), taken.names.end()}); !status) return status;
  if (!taken.import_files.empty())
    if (auto status = read_imports({taken.import_files.begin(), taken.import_files.end()}); !status) return status;
  if (!taken.probes.empty()) {
    std::vector<std::string> probes(taken.probes.begin(), taken.probes.end());
    std::unordered_set<std::string> seen;
    auto status = reader.existing_files(probes, [&](std::string_view path) { seen.emplace(path); });
    if (!status) return status;
    for (std::string& probe : probes) {
      if (seen.contains(probe)) files.insert(std::move(probe));
      else absent_files.insert(std::move(probe));
    }
  }
  if (!taken.class_ids.empty()) {
    std::vector<std::string> ids(taken.class_ids.begin(), taken.class_ids.end());
    for (const std::string& id : ids) classes[id];
    auto status = reader.class_members(
        ids,
        [&](std::string_view class_id, Node method) {
          Kept* kept = keep(std::move(method));
          classes[std::string(class_id)].methods.push_back(kept);
        },
        [&](std::string_view class_id, std::string_view base) { classes[std::string(class_id)].bases.emplace_back(base); });
    if (!status) return status;
  }
  return {};
}

const std::vector<parser::ModulePaths>& Resolver::State::modules_imported_by(const std::string& file) {
  auto [entry, fresh] = imported_modules.try_emplace(file);
  if (fresh) {
    Language language = parser::language_of_path(file);
    if (auto found = imports.find(file); found != imports.end())
      for (const ImportBinding& binding : found->second) {
        parser::ModulePaths paths = parser::module_paths(language, binding.module, file, binding.quoted);
        if (!paths.empty()) entry->second.push_back(std::move(paths));
      }
  }
  return entry->second;
}

bool Resolver::State::imported_by(const std::string& caller_file, std::string_view candidate_file) {
  for (const parser::ModulePaths& paths : modules_imported_by(caller_file))
    if (parser::in_module(paths, candidate_file)) return true;
  return false;
}

std::vector<std::uint32_t> Resolver::State::resolve_include(const ImportBinding& include, std::string_view includer,
                                                            std::string_view caller) {
  std::vector<std::uint32_t> out;
  parser::ModulePaths paths = parser::module_paths(parser::Language::C, include.module, includer, include.quoted);
  for (const std::string& exact : paths.exact) {
    auto at = std::lower_bound(header_paths.begin(), header_paths.end(), exact);
    if (at != header_paths.end() && *at == exact) {
      out.push_back(static_cast<std::uint32_t>(at - header_paths.begin()));
      return out;
    }
  }
  if (paths.tails.empty()) return out;
  auto by_name = headers_by_name.find(file_name_of(include.module));
  if (by_name == headers_by_name.end()) return out;
  // Of the headers the include can name, those of the caller's own tree,
  // else of the main tree; headers of another arch or of tools/ are never
  // included, and from the main tree only one arch's would be: none.
  std::vector<std::uint32_t> own, main;
  std::string_view caller_tree = build_tree(caller);
  for (std::uint32_t index : by_name->second) {
    std::string_view path = header_paths[index];
    if (!path.ends_with(paths.tails.front())) continue;
    std::string_view tree = build_tree(path);
    if (!caller_tree.empty() && tree == caller_tree) own.push_back(index);
    else if (tree.empty()) main.push_back(index);
  }
  return own.empty() ? main : own;
}

const Resolver::State::Closure& Resolver::State::closure_of(const std::string& caller_file) {
  auto [entry, fresh] = closures.try_emplace(caller_file);
  if (!fresh) return entry->second;
  Closure& closure = entry->second;
  std::vector<std::string_view> queue{caller_file};
  while (!queue.empty()) {
    std::string_view file = queue.back();
    queue.pop_back();
    auto found = imports.find(std::string(file));
    if (found == imports.end()) continue;
    for (const ImportBinding& include : found->second)
      for (std::uint32_t header : resolve_include(include, file, caller_file))
        if (closure.headers.insert(header).second) {
          closure.stems.insert(stem_of(header_paths[header]));
          queue.push_back(header_paths[header]);
        }
  }
  return closure;
}

Resolver::State::Search Resolver::State::module_files(Language language, const parser::ModulePaths& paths,
                                                      std::string_view importer, std::vector<std::string>& out) {
  std::vector<std::string> probes(paths.exact.begin(), paths.exact.end());
  if (!paths.tails.empty()) {
    // The module's source root is one of the importer's folders (or a
    // node_modules beside one).
    const bool scripts = language == Language::JavaScript || language == Language::TypeScript ||
                         language == Language::Tsx;
    std::string_view folder = parser::folder_of(importer);
    while (!folder.empty()) {
      std::string_view root = folder.substr(0, folder.size() - 1);
      for (const std::string& tail : paths.tails) {
        probes.push_back(std::string(root) + tail);
        if (scripts) probes.push_back(std::string(root) + "/node_modules" + tail);
      }
      std::size_t slash = root.rfind('/');
      if (slash == std::string_view::npos) break;
      folder = folder.substr(0, slash + 1);
    }
  }
  bool waiting = false;
  for (std::string& probe : probes) {
    if (files.contains(probe)) {
      if (std::find(out.begin(), out.end(), probe) == out.end()) out.push_back(std::move(probe));
    } else if (!absent_files.contains(probe)) {
      needs.probes.insert(std::move(probe));
      waiting = true;
    }
  }
  return waiting ? Search::Waiting : Search::Found;
}

Resolver::State::Search Resolver::State::find_in_module(Language language, const std::string& module,
                                                        const std::string& importer,
                                                        const std::vector<std::string>& path,
                                                        const std::string& local, int depth, Kept*& out) {
  if (depth > kMaxModuleDepth) return Search::None;
  Search found = find_in_module_itself(language, module, importer, path, local, depth, out);
  // Python's `from os.path import dirname`: os.path is the name path of the
  // module os when no file is named so.
  std::size_t dot = module.rfind('.');
  if (found != Search::None || language != Language::Python || dot == std::string::npos || dot == 0 ||
      module[dot - 1] == '.')
    return found;
  std::vector<std::string> longer{module.substr(dot + 1)};
  longer.insert(longer.end(), path.begin(), path.end());
  return find_in_module(language, module.substr(0, dot), importer, longer, local, depth + 1, out);
}

Resolver::State::Search Resolver::State::find_in_module_itself(Language language, const std::string& module,
                                                               const std::string& importer,
                                                               const std::vector<std::string>& path,
                                                               const std::string& local, int depth, Kept*& out) {
  parser::ModulePaths paths = parser::module_paths(language, module, importer);
  if (paths.empty()) return Search::None;
  const bool folded = language == Language::Php;
  auto same_name = [&](const Kept& kept, std::string_view name) {
    return folded ? base::to_lower_unicode(kept.node.name) == base::to_lower_unicode(name) : kept.node.name == name;
  };
  // The best of the module's nodes that `fits`: a top-level one before a
  // method, then the nearest the root; of a file's same-named definitions
  // the last (an implementation after its overload stubs).
  auto best_in_module = [&](std::string_view lower, auto fits) -> Kept* {
    Kept* best = nullptr;
    for (Kept* kept : named(lower)) {
      if (!kept->target || !fits(*kept) || !parser::in_module(paths, kept->node.file)) continue;
      if (kept->file_local && kept->node.file != importer) continue;
      if (!best) {
        best = kept;
        continue;
      }
      if (best->method != kept->method) {
        if (!kept->method) best = kept;
        continue;
      }
      if (kept->node.file == best->node.file ? kept->line > best->line
                                             : kept->node.file.size() < best->node.file.size())
        best = kept;
    }
    return best;
  };
  const bool scripts = language == Language::JavaScript || language == Language::TypeScript ||
                       language == Language::Tsx;
  if (path.size() == 1) {
    const std::string& name = path.front();
    if (need_name(name)) return Search::Waiting;
    if (Kept* found = best_in_module(fold(name), [&](const Kept& kept) { return same_name(kept, name); })) {
      out = found;
      return Search::Found;
    }
    // Re-exported: a module file that imports the name from elsewhere.
    std::vector<std::string> module_files_found;
    if (module_files(language, paths, importer, module_files_found) == Search::Waiting) return Search::Waiting;
    bool waiting = false;
    for (const std::string& file : module_files_found) {
      if (need_imports(file)) {
        waiting = true;
        continue;
      }
      for (const ImportBinding& binding : imports[file]) {
        std::vector<std::string> next;
        if (binding.local == name) {
          if (!member_of(binding).empty()) next.emplace_back(member_of(binding));
        } else if (scripts && binding.local.empty() && stem_of(binding.module) == name) {
          // `var parse = require('./parse')` re-exported as parse: the
          // module's own function (the text keeps the path alone).
        } else if (binding.local == "*" || (scripts && binding.local.empty())) {
          next.push_back(name);
        } else {
          continue;
        }
        Search found = find_in_module(language, binding.module, file, next, name, depth + 1, out);
        if (found == Search::Found) return found;
        waiting = waiting || found == Search::Waiting;
      }
    }
    return waiting ? Search::Waiting : Search::None;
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
      if (Kept* found = best_in_module(lower, [&](const Kept& kept) {
            std::string name = base::to_lower_unicode(kept.node.name);
            return !kept.method && (name == lower || name == lower_local);
          })) {
        out = found;
        return Search::Found;
      }
    }
    if (!scripts) return Search::None;
    std::vector<std::string> module_files_found;
    if (module_files(language, paths, importer, module_files_found) == Search::Waiting) return Search::Waiting;
    bool waiting_files = false;
    for (const std::string& file : module_files_found) {
      if (need_imports(file)) {
        waiting_files = true;
        continue;
      }
      for (const ImportBinding& binding : imports[file]) {
        if (!binding.local.empty()) continue;
        Search found = find_in_module(language, binding.module, file, {}, local, depth + 1, out);
        if (found == Search::Found) return found;
        waiting_files = waiting_files || found == Search::Waiting;
      }
    }
    return waiting_files ? Search::Waiting : Search::None;
  }
  const std::string& first = path.front();
  std::vector<std::string> rest(path.begin() + 1, path.end());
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
  // A class of the module and its method.
  if (rest.size() == 1) {
    if (need_name(first)) return Search::Waiting;
    bool any = false;
    for (Kept* kept : named(fold(first)))
      if (kept->class_like && kept->node.name == first && parser::in_module(paths, kept->node.file)) any = true;
    if (any) {
      Search found = find_in_classes({first}, rest.front(), nullptr, out);
      if (found == Search::Found) return found;
      waiting = waiting || found == Search::Waiting;
    }
  }
  // A name the module imports from another one (os.path is posixpath).
  std::vector<std::string> module_files_found;
  if (module_files(language, paths, importer, module_files_found) == Search::Waiting) return Search::Waiting;
  for (const std::string& file : module_files_found) {
    if (need_imports(file)) {
      waiting = true;
      continue;
    }
    for (const ImportBinding& binding : imports[file]) {
      if (binding.local != first) continue;
      std::vector<std::string> next;
      if (!member_of(binding).empty()) next.emplace_back(member_of(binding));
      next.insert(next.end(), rest.begin(), rest.end());
      Search found = find_in_module(language, binding.module, file, next, local, depth + 1, out);
      if (found == Search::Found) return found;
      waiting = waiting || found == Search::Waiting;
    }
  }
  return waiting ? Search::Waiting : Search::None;
}

Resolver::State::Search Resolver::State::find_in_classes(std::vector<std::string> names, std::string_view method,
                                                         const Kept* caller, Kept*& out, bool loose) {
  if (loose && !names.empty()) {
    std::string_view object = names.front();
    while (object.starts_with('_')) object.remove_prefix(1);
    names.front() = std::string(object);
  }
  std::deque<std::string> queue(names.begin(), names.end());
  std::unordered_set<std::string> seen;
  bool waiting = false;
  const std::string caller_file = caller ? caller->node.file : std::string();
  while (!queue.empty() && seen.size() < kMaxClasses) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(name).second) continue;
    if (need_name(name)) {
      waiting = true;
      continue;
    }
    // The classes of that name, those of a module the caller imports
    // first, then the nearest.
    // A class of the caller's own file was searched when the file was
    // written; one of another language family is another class.
    const bool any_case = loose && seen.size() == 1;
    std::vector<Kept*> found_classes;
    for (Kept* kept : named(fold(name)))
      if (kept->class_like && (any_case || kept->node.name == name) &&
          (caller == nullptr || (kept->node.file != caller_file && kept->key == caller->key)))
        found_classes.push_back(kept);
    std::stable_sort(found_classes.begin(), found_classes.end(), [&](const Kept* a, const Kept* b) {
      if (caller_file.empty()) return false;
      bool ia = imported_by(caller_file, a->node.file), ib = imported_by(caller_file, b->node.file);
      if (ia != ib) return ia;
      return shared_folders(a->node.file, caller_file) > shared_folders(b->node.file, caller_file);
    });
    // A C++ definition out of class, `Name::method`, in any file.
    if (need_name(method)) {
      waiting = true;
      continue;
    }
    for (Kept* kept : named(fold(method)))
      if (kept->target && kept->qualifier == name && kept->short_name == method && kept != caller) {
        out = kept;
        return Search::Found;
      }
    for (Kept* cls : found_classes) {
      if (need_class(cls->node.id)) {
        waiting = true;
        continue;
      }
      Kept* best = nullptr;
      for (Kept* candidate : classes[cls->node.id].methods)
        if (candidate->node.name == method && candidate != caller && (!best || candidate->line > best->line))
          best = candidate;
      if (best) {
        out = best;
        return Search::Found;
      }
    }
    if (waiting) continue;
    for (Kept* cls : found_classes)
      for (const std::string& base : classes[cls->node.id].bases) queue.push_back(base);
  }
  return waiting ? Search::Waiting : Search::None;
}

Resolver::State::Groups& Resolver::State::groups_of(const std::string& lower) {
  Groups& groups = this->groups[lower];
  if (!groups.made) {
    groups.made = true;
    for (Kept* kept : named(lower)) {
      if (!kept->target) continue;
      groups.by_key_and_name[{kept->key, kept->node.name}].push_back(kept);
      groups.by_key[kept->key].push_back(kept);
      groups.by_exact[kept->node.name].push_back(kept);
      if (!kept->qualifier.empty()) {
        // A C++ method out of class is found by its method's name too.
        groups.by_key_and_name[{kept->key, kept->short_name}].push_back(kept);
        groups.by_exact[kept->short_name].push_back(kept);
      }
    }
  }
  return groups;
}

Kept* Resolver::State::plain(const PendingCall& call, const Kept* caller, bool member) {
  Groups*& cached = groups_by_callee[call.callee];
  if (cached == nullptr) cached = &groups_of(std::string(fold(call.callee)));
  Groups& groups = *cached;
  static const std::vector<Kept*> none;
  auto found_in = [&](const auto& map, const auto& key) -> const std::vector<Kept*>& {
    auto found = map.find(key);
    return found == map.end() ? none : found->second;
  };
  const bool caller_known = caller != nullptr && !caller->node.file.empty();
  if (!caller_known) {
    // A caller the graph does not hold: the first candidate of the name.
    for (Kept* kept : found_in(groups.by_exact, std::string_view(call.callee)))
      if (kept->node.id != call.source) return kept;
    return nullptr;
  }
  const std::string& file = caller->node.file;
  auto memo_key = std::make_tuple(std::string_view(file), std::string_view(call.callee), member);
  if (auto memo = plain_memo.find(memo_key); memo != plain_memo.end()) {
    // The memo holds the choice for the file; the caller itself is never it.
    if (memo->second == nullptr || memo->second->node.id != call.source) return memo->second;
  }
  const bool exact = caller->key != std::string_view("php");
  const std::vector<Kept*>& group =
      exact ? found_in(groups.by_key_and_name, std::pair<std::string_view, std::string_view>(caller->key, call.callee))
            : found_in(groups.by_key, caller->key);
  const Language language = caller->language;
  const parser::CallRules& rules = parser::call_rules(language);
  const bool methods_only = member && rules.member_calls == parser::MemberCalls::Methods;
  // A bare name never reaches a method of another file's class.
  const bool functions_only = !member && rules.bare_calls != parser::BareCalls::Anything;
  const bool c_family = is_c_family(language);
  const bool imports_rank = !c_family && imports.contains(file);
  std::size_t eligible = 0;
  bool local_header = false;
  for (Kept* kept : group) {
    if (kept->node.file == file) continue;
    ++eligible;
    local_header = local_header || (kept->file_local && kept->header);
  }
  const Closure* closure = nullptr;
  if (c_family && (eligible > 1 || local_header)) closure = &closure_of(file);
  Kept* best = nullptr;
  std::tuple<int, int, std::size_t> best_rank{};
  for (Kept* kept : group) {
    if (kept->node.id == call.source || kept->node.file == file) continue;
    if (methods_only && !kept->method) continue;
    // (A C++ METHOD may be a namespace's function: only `A::f` is surely
    // a class's.)
    if (functions_only && (language == Language::Cpp ? !kept->qualifier.empty() : kept->method)) continue;
    bool included = false;
    if (closure && kept->header) {
      auto at = std::lower_bound(header_paths.begin(), header_paths.end(), kept->node.file);
      included = at != header_paths.end() && *at == kept->node.file &&
                 closure->headers.contains(static_cast<std::uint32_t>(at - header_paths.begin()));
    }
    // A static function is its own file's, or its header includers'.
    if (kept->file_local && !(kept->header && (included || closure == nullptr))) continue;
    int evidence = 0;
    if (included) evidence = 2;
    else if (closure && !kept->header && closure->stems.contains(stem_of(kept->node.file))) evidence = 1;
    else if (imports_rank && imported_by(file, kept->node.file)) evidence = 2;
    std::tuple<int, int, std::size_t> rank{evidence, foreign_to(file, kept->node.file) ? 0 : 1,
                                           shared_folders(kept->node.file, file)};
    if (!best || rank > best_rank || (rank == best_rank && kept->node.file == best->node.file && kept->line > best->line)) {
      best = kept;
      best_rank = rank;
    }
  }
  plain_memo[memo_key] = best;
  return best;
}

Resolver::State::Search Resolver::State::decide(const PendingCall& call, Kept*& out) {
  out = nullptr;
  auto caller_at = by_id.find(call.source);
  const Kept* caller = caller_at == by_id.end() ? nullptr : caller_at->second;
  if (call.evidence.empty()) {
    out = plain(call, caller, false);
    return out ? Search::Found : Search::None;
  }
  CallEvidence evidence = parser::decode_call_evidence(call.evidence);
  const std::string caller_file = caller ? caller->node.file : std::string();
  const Language language = parser::language_of_path(caller_file);
  for (const parser::ModuleRef& ref : evidence.modules) {
    Search found = find_in_module(language, ref.module, caller_file, split_path(ref.path), ref.local, 0, out);
    if (found == Search::Found && out->node.id != call.source) return found;
    if (found == Search::Waiting) return found;
  }
  out = nullptr;
  if (!evidence.modules.empty() && evidence.decisive) return Search::None;
  if (!evidence.owner.empty() || !evidence.bases.empty()) {
    std::vector<std::string> classes_wanted;
    if (!evidence.owner.empty()) classes_wanted.push_back(evidence.owner);
    classes_wanted.insert(classes_wanted.end(), evidence.bases.begin(), evidence.bases.end());
    Search found = find_in_classes(std::move(classes_wanted), call.callee, caller, out, evidence.loose_owner);
    if (found != Search::None) return found;
    if (evidence.decisive) return Search::None;
  }
  out = plain(call, caller, evidence.member);
  return out ? Search::Found : Search::None;
}

Resolver::Resolver(CallGraphReader& reader) : state_(std::make_unique<State>(reader)) {}
Resolver::~Resolver() = default;

base::Status Resolver::run(const std::vector<const PendingCall*>& calls, const Decided& decided) {
  State& s = *state_;
  // First reads: the called names, the callers, and what their files import.
  std::set<std::string> names;
  std::set<std::string> callers;
  for (const PendingCall* call : calls) {
    names.emplace(s.fold(call->callee));
    callers.insert(call->source);
    if (call->evidence.empty()) continue;
    CallEvidence evidence = parser::decode_call_evidence(call->evidence);
    if (!evidence.owner.empty()) {
      std::string_view owner = evidence.owner;
      while (evidence.loose_owner && owner.starts_with('_')) owner.remove_prefix(1);
      names.emplace(s.fold(owner));
    }
    for (const std::string& base : evidence.bases) names.emplace(s.fold(base));
    for (const parser::ModuleRef& ref : evidence.modules) {
      for (const std::string& part : split_path(ref.path)) names.emplace(s.fold(part));
      if (ref.path.empty() && !ref.local.empty()) names.emplace(s.fold(ref.local));
    }
  }
  if (auto status = s.read_names({names.begin(), names.end()}); !status) return status;
  {
    std::vector<std::string> ids(callers.begin(), callers.end());
    auto status = s.reader.nodes_by_id(ids, [&](Node node) { s.keep(std::move(node)); });
    if (!status) return status;
  }
  std::set<std::string> caller_files;
  bool any_c = false;
  for (const std::string& id : callers)
    if (auto caller = s.by_id.find(id); caller != s.by_id.end() && !caller->second->node.file.empty()) {
      caller_files.insert(caller->second->node.file);
      any_c = any_c || is_c_family(caller->second->language);
    }
  if (auto status = s.read_imports({caller_files.begin(), caller_files.end()}); !status) return status;
  if (any_c)
    if (auto status = s.read_headers(); !status) return status;

  std::vector<const PendingCall*> waiting;
  std::vector<const PendingCall*> current = calls;
  for (int round = 0; round < kMaxRounds && !current.empty(); ++round) {
    waiting.clear();
    for (const PendingCall* call : current) {
      Kept* target = nullptr;
      State::Search outcome = s.decide(*call, target);
      if (outcome == State::Search::Waiting) {
        waiting.push_back(call);
        continue;
      }
      if (outcome != State::Search::Found || target == nullptr) continue;
      auto caller = s.by_id.find(call->source);
      static const Node no_caller;
      if (auto status = decided(*call, caller == s.by_id.end() ? no_caller : caller->second->node, target->node);
          !status)
        return status;
    }
    if (waiting.empty() || s.needs.empty()) break;
    if (auto status = s.read_needs(); !status) return status;
    current = waiting;
  }
  return {};
}

}  // namespace call_targets
