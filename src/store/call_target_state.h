// The resolver's working state, shared by the files that implement it
// (call_targets.cpp: reads, the match by name, classes and the run;
// call_target_modules.cpp: the search through imported modules). Private
// to those files.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parse/call_rules.h"
#include "parse/cpp_class_scope.h"
#include "parse/go_module_file.h"
#include "parse/import_bindings.h"
#include "parse/language.h"
#include "parse/overload_shapes.h"
#include "parse/python_branch_twins.h"
#include "parse/python_class_second_names.h"
#include "parse/python_version_branches.h"
#include "parse/rust_held.h"
#include "store/call_targets.h"
#include "store/imports_by_file.h"
#include "store/name_folding.h"

namespace call_targets::internal {

using datalog_store::PendingCall;
using parser::CallEvidence;
using parser::ImportBinding;
using parser::Language;


using datalog_store::PendingCall;
using parser::CallEvidence;
using parser::ImportBinding;
using parser::Language;

// Rounds of reads a run may take for the calls whose evidence leads on
// (re-exports, base classes of base classes). A call still waiting at the
// last round is left unlinked, and how many rounds a call waits depends on
// what the run's other calls read first: a run of a few files' calls waits
// longer than the start-up index for the same facts (on the Python
// standard library 11 rounds where the whole run took 6; a bound of 8 left
// such calls unlinked after edits that a clean index linked). The bound is
// only a guard against a run that never settles: a round reads just what
// the calls still waiting ask for.
inline constexpr int kMaxRounds = 64;
// Re-exports followed from one module, and classes visited for one call.
inline constexpr int kMaxModuleDepth = 6;
inline constexpr std::size_t kMaxClasses = 64;

inline std::string_view after_last_dot(std::string_view path) {
  auto dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

using parser::file_name_of;

inline std::string_view stem_of(std::string_view path) {
  std::string_view name = file_name_of(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

inline bool is_header(std::string_view path) { return parser::is_c_header_path(path); }

inline bool is_c_family(Language language) { return language == Language::C || language == Language::Cpp; }

inline bool is_script_family(Language language) {
  return language == Language::JavaScript || language == Language::TypeScript || language == Language::Tsx;
}

// The languages whose class search reads a base named in the caller's
// file as that file writes it (its imports, `use` lines, namespaces opened,
// or the qualifier its inheritance marker keeps), for a bare call or one on
// `self` that the caller's class hands to its base.
inline bool reads_bases_as_written(Language language) {
  return language == Language::Java || language == Language::CSharp || language == Language::Php ||
         language == Language::Ruby || language == Language::TypeScript || language == Language::Tsx;
}

inline bool is_cpp_source(std::string_view path) {
  std::string_view extension = after_last_dot(path);
  return extension == "cc" || extension == "cpp" || extension == "cxx" || extension == "hpp" || extension == "hh" ||
         extension == "hxx" || extension == "C" || extension == "inl" || extension == "ipp" || extension == "tpp" ||
         extension == "tcc";
}

// How many leading folders two stored paths share ("./a/b/x.c" and
// "./a/c/y.c" share "." and "a": 2).
inline std::size_t shared_folders(std::string_view a, std::string_view b) {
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
// of a file's same-named definitions the implementation comes last (in C,
// where they are `#if` branches, the full one comes first).
inline std::uint64_t id_line(std::string_view id) {
  std::size_t at = id.rfind("__l");
  if (at == std::string_view::npos) return 0;
  std::uint64_t line = 0;
  for (std::size_t i = at + 3; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) line = line * 10 + (id[i] - '0');
  return line;
}

inline std::vector<std::string> split_path(std::string_view path) {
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

using parser::member_of;

struct PairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& pair) const {
    std::size_t first = std::hash<std::string_view>{}(pair.first);
    return first ^ (std::hash<std::string_view>{}(pair.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
};


}  // namespace call_targets::internal

namespace call_targets {

using namespace internal;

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
  bool extension = false;   // a C# extension method (`M(this Foo f)`)
  std::string extended;     // the class an extension method extends, by its simple name ("Foo")
  bool file_local = false;  // C/C++ `static`
  bool lua_field = false;   // Lua: a table constructor's field (`{ get = function(self) }`)
  bool header = false;
  // A Java, C# or C++ function's parameters, from its signature (least -1
  // when unknown), which tell its overloads apart.
  parser::ParameterShape shape{-1, -1, false, {}};
  // A C# method's parameter types as written, an extension's `this` left
  // out, which tell overloads of one count apart by the arguments' types.
  std::vector<std::string> csharp_parameters;
  // A Go method's receiver type ("Mutex" of `func (m *Mutex) Lock()`).
  std::string receiver;
  // A Go definition of a file built on other platforms only (by its name,
  // `_plan9.go`, or its `//go:build` line).
  bool other_platform = false;
  // A Rust item the crate's default build leaves out (its signature's
  // mark, rust_features.h): a twin of its name the build makes is what a
  // call of the name runs (prune_rust_left_out_twins).
  bool rust_left_out = false;
  // And one of a module standing in for another crate's, which the
  // default build takes instead: no call of the tree reaches it.
  bool rust_stand_in = false;
  // A Go function's or method's result types in order, as its file writes
  // them ("" for one of no plain named type).
  std::vector<std::string> results;
  std::string_view result(std::size_t index = 0) const {
    return index < results.size() ? std::string_view(results[index]) : std::string_view();
  }
  // How well a call passing `arity` arguments (-1 uncounted) of `kinds`
  // fits: -1 not at all, more the closer (overload_fit). A C++ definition
  // out of its class, or in a source, repeats no default its declaration
  // gives (`open(const std::string& path, bool useCurl)` of a header's
  // `open(const std::string& path, bool useCurl = true)`), so a call
  // passing fewer arguments may still be its: it fits as if the missing
  // ones had defaults, below an overload that takes that many outright,
  // a trailing pack's included (ninja's `Error("...")` runs `Error(const
  // char*, ...)`, not the `Error(const char*, va_list)` beside it).
  int fit(int arity, std::string_view kinds) const {
    if (arity >= 0 && arity < shape.least && arity <= shape.most && (defaults_unseen() || may_follow_declaration())) {
      parser::ParameterShape defaulted = shape;
      defaulted.least = arity;
      const int fits = parser::overload_fit(defaulted, arity, kinds);
      return fits < 0 ? fits : std::max(fits - parser::kFixedListBonus - 1, 0);
    }
    return written_fit(arity, kinds);
  }
  // The fit of the parameter list as the definition writes it, defaults
  // it may not show left out.
  int written_fit(int arity, std::string_view kinds) const { return parser::overload_fit(shape, arity, kinds); }
  // (A C# method writes its defaults where it is defined, its only place.)
  bool defaults_unseen() const {
    // (Nor does Elixir hide any: its signature counts the defaults.)
    return !defaults_declared && language != Language::Java && language != Language::CSharp && language != Language::Elixir &&
           (!header || !qualifier.empty());
  }
  // A C++ header's function outside any class (a namespace's is a METHOD
  // no class holds) may follow its own declaration there: a single-header
  // library defines its functions under an implementation guard, below the
  // prototypes that give the defaults. That tells apart the file's own
  // overloads only: another header's function of the name that takes
  // more arguments is more often another function (fmt's `vformat(loc,
  // fmt, args)` beside `vformat(fmt, args)`) than one declared so. A
  // method a class body holds is declared only where it is defined; a
  // function of a header read as C (by its path) has no defaults at all,
  // its twins of one name are an `#if`'s branches.
  bool may_follow_declaration() const {
    if (!header) return false;
    if (node.node_type == "METHOD") return holder_read && !class_held;
    return node.node_type == "FUNCTION" && language == Language::Cpp;
  }
  // A C++ definition out of its class whose class's declarations were
  // read for its defaults (declared_defaults), and whether one of them
  // gave its parameter count: `shape.least` is then the declaration's.
  bool defaults_settled = false;
  bool defaults_declared = false;
  // Whether a C++ call passing `arity` arguments (-1 uncounted) cannot
  // run this function at all: it passes more than every parameter, or
  // fewer than a definition whose defaults are written with it requires.
  bool unreachable_by(int arity) const {
    if (arity < 0 || shape.least < 0) return false;
    if (!shape.variadic && arity > shape.most) return true;
    return arity < shape.least && !defaults_unseen();
  }
  // A TypeScript method no class holds: a function of an object literal
  // (`new Proxy(t, { has() {} })`, `{ get: (k) => m.get(k) }`), which runs
  // only through that object, never through another object of unknown
  // type that has a method of its name.
  bool unheld = false;
  // A JavaScript or TypeScript method a class holds: never a binding of its
  // module's (an import of `transact` through a barrel's `export *` is the
  // module's function, not class Doc's method `transact`). A C++ METHOD a
  // class body holds: never a namespace's function.
  bool class_held = false;
  // Of a C or C++ METHOD a class body holds, that class's id and name
  // (empty when the reader cannot tell): an override search asks whether
  // it derives from the object's class.
  std::string holder_id, holder_name;
  // A JavaScript or TypeScript `static` method (its stored signature says
  // so).
  bool static_member = false;
  // A C++ method its head declares `static`: no object runs it, a const one
  // included.
  bool cpp_static = false;
  // A C or C++ function template (its signature opens with its `template
  // <..>` head): what a call written with template arguments may run.
  bool cpp_template = false;
  // A C++ function whose body a template's instance runs: a function
  // template, or a typed test (`TYPED_TEST(Suite, Name)`).
  bool template_body = false;
  // A JavaScript function its module declares by name (`function get(s)
  // {}`, `const make = () => ...`), not one assigned to an object's
  // property (`proto.handle = function handle`, `exports.f = ...`): a
  // call on an object reaches it only through its module.
  bool declared_function = false;
  // A JavaScript METHOD stored with a signature: a class's, or an object
  // literal's written as a method (`{ has(t, k) {} }`).
  bool written_method = false;
  bool holder_read = false;  // whether `unheld` was read
  // A Python method its class's field list names as a property
  // (parser::python_property_field): read as an attribute, never called.
  bool python_property = false;
  // A second name of a JavaScript function: the name of that function of
  // the same file (alias_target), else "".
  std::string alias;
};

// The class a C or C++ method belongs to by its name or its holder, as a
// short class name ("" when the graph cannot tell).
std::string_view class_of(const Kept& method);

struct HeaderTables {
  std::vector<std::string> paths;  // sorted
  // The views are of `paths`.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_name;
  std::vector<std::uint32_t> stem;
  std::unordered_map<std::string_view, std::uint32_t> stem_ids;
  // Each header's import bindings as read_imports makes them, by path.
  std::unordered_map<std::string, std::vector<ImportBinding>> imports;
  std::unordered_map<std::string, std::vector<ImportBinding>> own_level_imports;
  // Each header's includes resolved per tree of callers (see
  // Resolver::State::header_includes), grown by every resolver that
  // takes the tables: the resolution is a function of the tables alone.
  mutable std::mutex resolved_mutex;
  mutable std::unordered_map<std::string, std::vector<std::optional<std::vector<std::uint32_t>>>> resolved;
};

struct Resolver::State {
  State(CallGraphReader& r, std::string root_package) : reader(r), python_root_package(std::move(root_package)) {}
  // Hands the header includes this run resolved to the tables it shares.
  ~State();

  CallGraphReader& reader;
  // The name the project's root folder has as a Python package (see
  // Resolver), or empty.
  std::string python_root_package;
  // The folders the project's go.mod files give their modules' import
  // paths, read once a run decides calls of a Go file (read_go_modules).
  std::vector<parser::GoModuleRoot> go_modules;
  bool go_modules_read = false;
  base::Status read_go_modules();
  std::deque<Kept> nodes;
  std::unordered_map<std::string_view, Kept*> by_id;
  // Lower-cased names (and short names of qualified ones) to their target
  // and class-like nodes, in id order.
  std::unordered_map<std::string, std::vector<Kept*>> by_name;
  // The classes `.pyi` stubs declare, by name: never targets, but a base
  // they declare runs its own methods (stub_base_declares).
  std::unordered_map<std::string, std::vector<Kept*>> stub_classes;
  std::unordered_set<std::string> names_read;
  ImportsByFile imports;  // by file, once read
  // Of a C# file, read with its imports: the namespaces it declares and
  // those its `using` directives open, which tell the classes of one
  // simple name it sees (`File` of `namespace TagLib.Mpeg4`, a
  // `TagLib.File` beside every format's own `File`) from those it does not.
  std::unordered_map<std::string, parser::CSharpScopes> csharp_scopes;
  // Once every C# file's imports are read: the namespaces the project's
  // files declare, and those its `global using` directives open to every
  // file.
  std::optional<std::set<std::string>> csharp_project_namespaces, csharp_global_namespaces;
  // The usings of the project's C# project files by path, read once a run
  // reads a C# file's imports (read_csharp_projects).
  std::optional<std::map<std::string, std::string>> csharp_project_usings;
  base::Status read_csharp_projects();
  // Of a PHP file, read with its imports: its `use` and `namespace`
  // statements, which tell the class a base's `use` names.
  std::unordered_map<std::string, std::vector<std::string>> php_statements;
  // Whether a C# file `from` sees a class of `class_file` by its simple
  // name (parser::csharp_scope_sees); true while either is unread.
  bool csharp_sees(const std::string& from, const std::string& class_file) const;
  // Of a file that makes imports inside functions, the bindings of its
  // own level alone: what the module itself holds (a name it re-exports,
  // a definition an import replaces). Other files: all of `imports`.
  ImportsByFile own_level_imports;
  // Of a JavaScript file, the names it binds to required modules (`const
  // Base = require('./base')`), which `imports` keeps as plain paths.
  ImportsByFile required_locals;
  // Of a TypeScript file, the names it imports from packages (a module
  // path that is no file's: `@milkdown/ctx`), types alone included.
  std::unordered_map<std::string, std::unordered_set<std::string>> package_types;
  // A TypeScript file's default imports of types only (`import type Core
  // from '../core'`), which bind no value but name the module's class.
  std::unordered_map<std::string, std::vector<ImportBinding>> type_default_imports;
  // And its modules of the project imported whole as types alone
  // (`import type * as Query from '../Query'`), which a base written
  // `typeof Query` names.
  std::unordered_map<std::string, std::vector<ImportBinding>> type_namespace_imports;
  // A TypeScript file's modules of the project it imports types alone from
  // (`import type {LexicalNode} from './LexicalNode'`), as their paths.
  std::unordered_map<std::string, std::vector<parser::ModulePaths>> type_imported_modules;
  // The names a TypeScript file imports as types from its project's
  // modules, which may be named like the browser's (`import type Document
  // from './Document'`).
  std::unordered_map<std::string, std::unordered_set<std::string>> project_type_names;
  // Whether `file` imports types alone from the module of `candidate_file`.
  bool type_imported_by(const std::string& file, std::string_view candidate_file) const;
  const std::vector<ImportBinding>& module_level_imports(const std::string& file) {
    if (const auto* own = own_level_imports.find(file)) return *own;
    return imports[file];
  }
  // The stored files known so far (the headers' paths are the tables',
  // see known_file), and paths known to be no file.
  std::unordered_set<std::string> files, absent_files;
  // Whether the path is a stored file as far as the run knows.
  bool known_file(const std::string& path) const;
  // `files` holds every stored file: a path it lacks is no file.
  bool files_complete = false;
  // The headers, sorted, and their indexes by file name: the tables'.
  const std::vector<std::string>& header_paths() const;
  const std::unordered_map<std::string_view, std::vector<std::uint32_t>>& headers_by_name() const;
  bool headers_read = false;
  // The tables the headers came from or were handed to, shared with the
  // runs to come and never copied into one: the header listing, stems and
  // includes are read through it (the views above and below are of its
  // strings); none until read_headers.
  std::shared_ptr<const HeaderTables> header_tables;
  void take_header_tables(std::shared_ptr<const HeaderTables> tables);
  std::shared_ptr<HeaderTables> made_header_tables(std::vector<std::string> paths) const;
  struct ClassFacts {
    std::vector<Kept*> methods;
    std::vector<std::string> bases;
    // A C++ class's fields by name, their types as written.
    std::unordered_map<std::string, std::string> fields;
    // A Python function's declared return type, as written (read with the
    // node's other facts by its id).
    std::string returned;
  };
  std::unordered_map<std::string, ClassFacts> classes;  // by class id, once read

  // What the calls decided so far still wait for.
  struct Needs {
    // (file_nodes: the stored files whose FILE node's id and facts a
    // search asks for.)
    std::set<std::string> names, import_files, probes, class_ids, file_nodes;
    bool every_file = false;
    bool empty() const {
      return names.empty() && import_files.empty() && probes.empty() && class_ids.empty() && file_nodes.empty() &&
             !every_file;
    }
  } needs;
  // The id of each stored file's FILE node asked for so far ("" for a path
  // with none), as the reader says it (CallGraphReader::file_node_ids).
  std::unordered_map<std::string, std::string> file_node_of;

  // The headers a C or C++ file includes, directly or through other
  // headers (indexes into header_paths), and their stems (indexes into
  // stems), each sorted. Kept for a few recent callers' files only: a run
  // decides a file's calls one after the other.
  struct Closure {
    std::vector<std::uint32_t> headers;
    std::vector<std::uint32_t> stems;
    // Every quoted include on the way named a file of the project.
    bool complete = true;
    // The same, but for includes that name their header through macros
    // (`#include TRACE_INCLUDE(TRACE_INCLUDE_FILE)`, which re-reads the
    // trace header its includer named): such a gap is no file of the
    // project left out, so a switch no file it sees defines stays undefined.
    bool every_path_found = true;
    // The C sources the file includes (`#include "rtmutex.c"` in
    // rtmutex_api.c), directly or through one another, sorted: compiled
    // in its unit above its own code, so their includes and macros are
    // the file's too.
    std::vector<std::string> sources;
  };
  static constexpr std::uint32_t kUnresolvedInclude = 0xffffffffu;
  // Ends the list of a file whose quoted includes name their header through
  // macros alone; kUnresolvedInclude and it are the only ids past the headers.
  static constexpr std::uint32_t kMacroNamedInclude = 0xfffffffeu;
  std::unordered_map<std::string, Closure> closures;
  // The arch whose include folder common code's `<asm/...>` names ("" for
  // none), worked out once from the headers.
  std::string_view build_arch();
  std::string_view build_arch_tree;
  bool build_arch_known = false;
  // A C source compiled inside another source's unit (`#include "rt.c"`
  // in the scheduler's `build_policy.c`), to the sources of its folder that
  // include it: it sees the headers they include before it.
  std::unordered_map<std::string, std::vector<std::string>> included_by;
  // The other way: each such source's includers to the sources they include.
  std::unordered_map<std::string, std::vector<std::string>> includes_sources;
  base::Status read_source_includers(const std::set<std::string>& caller_files);
  // Whether two C sources are compiled in one unit: one includes the other
  // (`#include "raid1-10.c"` in raid1.c) or a third includes both (the
  // scheduler's files in build_policy.c). A source's `static` functions
  // are then the other's to call. Known for the callers' folders only.
  bool compiled_together(const std::string& caller, const std::string& source) const;
  // The C sources read by read_source_includers, by folder.
  std::unordered_map<std::string, std::vector<std::string>> sources_by_folder;
  // A source's resolved includes for a caller of `caller`'s tree, sorted,
  // made once (kept in source_includes).
  const std::vector<std::uint32_t>& source_header_includes(const std::string& source, std::string_view caller);
  // Each header's includes, resolved once per tree of callers ("" the main
  // tree), and the stem of each header.
  std::unordered_map<std::string_view, std::vector<std::optional<std::vector<std::uint32_t>>>> header_includes;
  // The stem of each header, and the stems' numbers (the tables').
  const std::vector<std::uint32_t>& header_stem() const;
  const std::unordered_map<std::string_view, std::uint32_t>& stem_ids() const;
  std::vector<std::uint32_t> visit_stamp;
  std::uint32_t stamp = 0;
  // A caller file's imported modules, as paths.
  std::unordered_map<std::string, std::vector<parser::ModulePaths>> imported_modules;
  // The stored files a caller file's imports name (their imports read), once
  // each is known.
  std::unordered_map<std::string, std::vector<std::string>> imported_files;

  // Candidates grouped by what a plain match asks of them, made on first use.
  struct Groups {
    std::optional<std::unordered_map<std::pair<std::string_view, std::string_view>, std::vector<Kept*>, PairHash>>
        by_key_and_name;  // (file key, exact name)
    std::optional<std::unordered_map<std::string_view, std::vector<Kept*>>> by_key;    // PHP's any case
    std::optional<std::unordered_map<std::string_view, std::vector<Kept*>>> by_exact;  // a caller outside the graph
  };
  enum class Grouping { KeyAndName, Key, Exact };
  std::unordered_map<std::string, Groups> groups;
  // The same by the callee as written (views of the run's calls), with the
  // callee's lower-cased name.
  std::unordered_map<std::string_view, std::pair<Groups*, std::string>> groups_by_callee;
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
  // Whether a C source (first) includes a header (second), directly or
  // through others: by views of the kept nodes' files, asked when a
  // header's `static inline` and a source's definition of one name meet.
  std::unordered_map<std::pair<std::string_view, std::string_view>, bool, PairHash> source_sees_header;
  bool source_includes_header(const std::string& source, const std::string& header);
  // The calls returned_by asks the match by name about, by caller and
  // name: the memos above keep views of a call's callee, so each lives as
  // long as the run.
  std::map<std::pair<std::string, std::string>, PendingCall> probes;
  // Whether `folder` is a library's (C++ `folder::f()`): the caller's file
  // includes `<folder/...>`, itself or through its headers, and the
  // project holds none of those headers. Kept per (file, folder).
  bool library_outside(const std::string& caller_file, const std::string& folder);
  std::map<std::pair<std::string, std::string>, bool> library_verdicts;
  // The declared return types of the C++ functions kept, by node id.
  std::unordered_map<std::string, std::string> return_types;
  // A Java method's result written as a member class by its path
  // (`JsonMapper.Builder jsonMapperBuilder()`), by node id: the class of
  // that simple name nested so, never another class's `Builder`.
  std::unordered_map<std::string, std::string> java_result_paths;
  // A Java method's declared result that is an array (`String[]
  // toStrings()`), by node id: no class a route goes on through, but the
  // kind an argument of that call has, which picks the array overload.
  std::unordered_map<std::string, std::string> java_array_results;
  // The last plain match that ran left out a candidate of a file its caller
  // does not see (member_calls_need_import).
  bool plain_dropped_unseen = false;

  std::string fold_buffer;
  // The arguments the call being decided passes (-1 uncounted), for the
  // choice among one file's overloads deep in a module search.
  int deciding_arity = -1;
  // The call is a method reference (CallEvidence::method_reference): of a
  // class's overloads of the name, none is its certain answer.
  bool deciding_reference = false;
  // What the interface it is handed to takes (CallEvidence::reference_counts).
  int deciding_reference_counts = 0;
  // Of a class's overloads of the name, the one answering that interface
  // best, alone; none where it is not known or two answer alike.
  Kept* reference_overload(const std::vector<Kept*>& overloads) const {
    if (deciding_reference_counts == 0) return nullptr;
    Kept* answer = nullptr;
    int best = 0;
    bool tied = false;
    for (Kept* kept : overloads) {
      const int fit = parser::method_reference_fit(kept->shape, deciding_reference_counts);
      if (fit > best) best = fit, answer = kept, tied = false;
      else if (fit == best && fit > 0) tied = true;
    }
    return tied ? nullptr : answer;
  }
  // The call names a type (evidence.type_named): class-like nodes that
  // run nothing (interfaces, aliases) answer it too.
  bool deciding_type = false;
  // And what its arguments show of their types (CallEvidence).
  std::string deciding_kinds;
  // A Go call of a package's name (`lib.F()`, `lib.T(x)`), which no method
  // of the package answers.
  bool deciding_package_name = false;
  // The type the call's object is declared with (Go: a method of that
  // receiver type is meant, of a package's same-named methods).
  std::string deciding_owner;
  // PHP: the full namespace a `new` names its class in (`Embed` of `use
  // Embed\Embed as Lib`). A folder ending in one of its shorter forms
  // finds the files it may lie in; the file must also declare that
  // namespace, or another package's class is taken for a project folder's
  // namesake (`Extension/Embed/Embed.php` of `Mark\Extension\Embed`).
  std::string deciding_php_namespace;
  // Whether `file`, whose imports are read, declares `space` (PHP).
  bool php_declares_namespace(const std::string& file, std::string_view space) const;
  // The namespace a PHP `new`'s evidence names its class in ("" for any
  // other call).
  static std::string php_made_namespace(const CallEvidence& evidence);
  // C++: the namespace (or class) the object's type is written within
  // (CallEvidence::owner_scope, `grpc_generator` of `const grpc_generator::
  // Service*`) and the class name it is written before: of the classes of
  // that name, those written inside such a scope (cpp_class_scope.h).
  std::string deciding_owner_scope, deciding_scoped_owner;
  // Java: the package of the single-type import that names the class of
  // an object declared with its simple name (CallEvidence::
  // written_namespace, "o.d" of `import o.d.Bob;`), with that name.
  std::string deciding_java_import_package, deciding_java_imported_owner;
  // C++: where a type written bare is looked up (parser::lookup_depth's
  // text): the caller's scope and its file's using lines (CallEvidence::
  // owner_lookup), or, for a type reached through another class's member,
  // that class's scope and the class itself (`Method` of `gen::Service`'s
  // `std::unique_ptr<const Method> method(int)`). For the class named
  // deciding_scoped_owner: of the classes of that name, the ones C++ finds
  // first from there; those it does not find go.
  std::string deciding_lookup_scope;
  // The classes of that name the scope rules out for the call being
  // decided, by id: their methods are no overrides either.
  std::unordered_set<std::string> scope_ruled_out;
  // A C++ class's scope as its node keeps it among its fields ("" while
  // its facts are unread, or where it lies in no namespace).
  std::string_view class_scope(const Kept& cls) const { return class_scope(cls.node.id); }
  std::string_view class_scope(const std::string& class_id) const {
    const auto facts = classes.find(class_id);
    if (facts == classes.end()) return {};
    const auto scope = facts->second.fields.find(std::string(parser::class_scope_key()));
    return scope == facts->second.fields.end() ? std::string_view() : std::string_view(scope->second);
  }
  // The call being decided is C++ `::f()`: a global function only.
  bool deciding_global = false;
  // The call being decided is C++ `ns::f()` of a namespace (no class of
  // the project is named so): no method a class body holds.
  bool deciding_namespace = false;
  // And the namespaces it writes (CallEvidence::written_namespace): no
  // free function whose node keeps another namespace.
  std::string_view deciding_written_namespace;
  // The call being decided is a C++ short name called bare in a free
  // function of this namespace (CallEvidence::enclosing_namespace): only a
  // free function of it or of one enclosing it, the innermost holding one.
  std::string_view deciding_enclosing_namespace;
  // The call being decided is a C++ bare name in a class's member, and the
  // class's whole hierarchy holds no member of it: a free or namespace
  // function, never a method of some other class.
  bool deciding_free_only = false;
  // Where a method no class holds (Kept::unheld, an object literal's) may
  // be the call's target: nowhere for an object of no known type; anywhere
  // the caller sees for one declared with an interface or object type of
  // the project, which an object literal may well be (`_timestampProvider:
  // TimestampProvider` holding `dateTimestampProvider`); in the file of
  // the TypeScript function whose result it is, when that function's
  // declaration writes no type (`const m = measureUtils(); m.time()`).
  bool deciding_declared_type = false;
  const Kept* deciding_result_of = nullptr;
  // The file whose text names the class a Python route goes through (the
  // caller's for the route's start, then the method's whose return
  // annotation named the next): of same-named classes, the one that file
  // defines is the one meant (two modules each defining a class of the
  // name). Only the file itself: what it imports may not be read yet on a
  // run of a few files. For a C++ field's type, the header declaring the
  // field: of same-named classes, one it sees (itself or through its
  // includes) before one only the caller does.
  std::string deciding_type_file;
  // The Python class whose class attribute gave the last field_of's
  // answer (an heir's `ops_class = DatabaseOperations`, for its base's
  // `self.ops = self.ops_class(self)`), and the class whose own field
  // answered it; nullptr when no attribute was read.
  const Kept* attribute_holder = nullptr;
  const Kept* field_holder = nullptr;
  // Whether the last field_of answered with a type argument its caller gave.
  bool given_argument_held = false;
  // While field_of reads such an attribute: no second one is followed.
  bool reading_attribute = false;
  // While field_of reads what a TypeScript method declared to return its
  // class's parameter gives ("top()<>"): the argument for that parameter,
  // none where no class on the way gave one.
  bool reading_result_parameter = false;
  // The Python class whose file writes the name of the class a call is
  // looked up in (such an heir): of same-named classes, those that file
  // defines or imports, as for a base it names.
  const Kept* deciding_named_by = nullptr;
  // Java and C#: the file that writes the names a bare call's search starts
  // at (the caller's class and the bases it names there, of which another
  // file holds the rest of the hierarchy), for the next find_in_classes
  // alone: those names are read as that file reads a base it writes, so a
  // base it imports from a library is none of the project's classes of the
  // name. Empty otherwise.
  std::string deciding_bare_bases_file;
  // Rust: the names the next find_in_classes starts at are a type
  // parameter's bounds, so every class it reaches (they and their
  // supertraits) is a trait: a struct or enum of such a name is another
  // thing that bears it, never searched.
  bool deciding_traits_only = false;
  // The line of the Java method in that file whose declared result names
  // the class (0 unknown): of one file's nested classes of the name
  // (picocli's many `Builder`s), the nearest is the one the method's
  // class holds.
  std::uint64_t deciding_type_line = 0;
  // A Java class made by its simple name is looked for among the classes
  // kept in the file of their name (top-level ones) of each package the
  // caller sees whole: see the bare call's search.
  bool deciding_java_file_class = false;
  // The Java class, by the path of classes it is nested in
  // ("CommandLine.Model.ArgGroupSpec"), whose method's declared result
  // names the class ("" unknown): as Java reads a simple name there, the
  // class of that name nested in it, or in one enclosing it, or it
  // itself, is the one meant, before any by distance.
  std::string deciding_type_scope;
  // A Java member class as the call writes it with the classes it is
  // nested in ("ArgGroupSpec.Builder" of `import p.CommandLine.Model.
  // ArgGroupSpec`): of the module's classes of its simple name, the one
  // nested so ("" none).
  std::string deciding_java_written;
  // The class whose methods gave find_in_classes' last answer (nullptr:
  // none, or an answer not read from a class's methods).
  const Kept* answered_from = nullptr;
  // Whether find_in_classes' last search that found nothing walked every
  // class it was asked for and every base of theirs as project classes:
  // then no class of that hierarchy holds the method at all.
  bool hierarchy_whole = false;
  // Whether that search reached a base the project holds no class of (a
  // library's or the platform's): the method may be that base's.
  bool hierarchy_left_project = false;
  // The names of those bases, as the search met them (C and C++ only).
  std::vector<std::string> hierarchy_left_names;
  // Java: whether one of those bases is another jar's class, imported by
  // its path (`org.apache.http.HttpResponse`), not the platform's.
  bool hierarchy_left_to_library = false;
  // Whether one of those bases is a library's class bearing a project
  // class's name, as the file naming it writes it: with a qualifier none of
  // the project's classes of the name may be (`public lib::Subject` beside
  // the project's `app::Subject`), taken by a PHP `use` or a Java import of
  // another package, from a package the project holds no file of
  // (TypeScript), or in a C# file opening only namespaces none of them is
  // declared in.
  bool hierarchy_left_by_qualifier = false;
  // The bare call being decided is made in a class whose hierarchy left the
  // project so (hierarchy_left_by_qualifier): the library's base may hold
  // the method, so no other project class's method is the call's target; a
  // free function (a C++ one, a Ruby top-level def) still may be.
  bool deciding_members_out = false;
  // Java packages, as folders ("/org/junit/"), by whether a file of the
  // project is in one.
  std::unordered_map<std::string, bool> java_project_packages;
  // Whether the Java type `type` a parameter of `method` is written with
  // is certainly a class of the project, as the method's file reads the
  // name (its imports read already).
  bool java_parameter_is_project_class(const Kept& method, const std::string& type);
  // Whether the Java simple name `name` (one read already) may name a class
  // of the project in `file`, or only a type parameter of its class: a
  // class nested in another file's class is not seen there by that name.
  bool java_class_seen_as(const std::string& name, const std::string& file);
  // That line and scope for what field_route reached last, and the path
  // of classes its result was written with (java_result_paths).
  std::uint64_t route_written_line = 0;
  std::string route_written_scope;
  std::string route_written_path;
  // The call being decided answers only to what the caller includes
  // (CallEvidence::included_only).
  bool deciding_included = false;
  // A C++ call on an object of a class of the project that only declares
  // the method (a pure virtual one): an override runs, which a class body
  // of a source may hold (`Job` run by a session's job).
  bool deciding_override = false;
  // The call's own file holds a method of the callee's name (a Python call
  // on an object nothing types): see plain.
  bool deciding_own_method = false;
  // The caller's file named a holder to follow for the call's object (a
  // typed name, a call whose result it is): the search by name after it is
  // a fallback of a reading that came to nothing, not of no reading.
  bool deciding_routed = false;
  // A JavaScript or TypeScript call through a class's name (`Mat.
  // applyToPoint(m, p)`, 1) or through an object (`m.applyToPoint(p)`, 0);
  // -1 for any other: of a class's static and instance methods of one
  // name, the one that call reaches.
  int deciding_static = -1;
  // The TypeScript route just followed ended on a class itself (`node.
  // constructor`), whose static methods a call on it runs.
  bool route_class_object = false;
  // ts_route ended on the classes of a union whose object types' property
  // functions give different classes ("TextNode | ElementNode"): the call
  // links only where each class runs one and the same method.
  bool route_property_union = false;
  // A path of several names (`RestHttpErrors.invalidData`) is being
  // followed through a script module's `export *`, where a function an
  // object literal holds answers no such path.
  bool through_script_star = false;
  // A C++ call made on a const object (1), on one that is not (0), or
  // unknown (-1): of two overloads differing only in a `const` qualifier
  // (`Next() const` beside `Next()`), the one that object runs.
  int deciding_const = -1;
  // The C++ object's class was written bare (CallEvidence::bare_owner).
  bool deciding_bare_owner = false;
  // Whether `kept` is a method of a class nested in another class of the
  // project (`SkipList<K, C>::Iterator::Valid`, defined out of class) that
  // a call on an object whose class was written bare cannot reach: the
  // caller lies outside the enclosing class, so the bare name is another
  // class's. Sets `waiting` while the enclosing class's name is unread.
  bool nested_apart(const Kept& kept, const Kept* caller, bool& waiting);
  // Of a C++ method's candidate overrides (a method the object's class
  // only declares), those a class deriving from that class holds, when
  // set (heirs_of): an override of another hierarchy never runs.
  const std::unordered_set<const Kept*>* deciding_heirs = nullptr;
  // Whether an overload's `const` qualifier is the one deciding_const asks.
  // Whether a method is of the kind, static or not, the call is made
  // through (deciding_static); any is, where that is not known.
  bool static_fits(const Kept& kept) const {
    return deciding_static < 0 || kept.static_member == (deciding_static == 1);
  }
  bool const_fits(const Kept& kept) const {
    return deciding_const < 0 || kept.shape.const_qualified == (deciding_const == 1);
  }
  // Of C++ overloads the arguments fit alike, the one taking that many
  // with no default left over ranks first (`add_flag(name, T&)` beside
  // `add_flag(name, T&, std::string = "")`, the choice their `enable_if`
  // makes): 0 for it, less the more defaults a call of `arity` leaves.
  static int defaults_left(const Kept& kept, int arity) {
    if ((kept.language != Language::Cpp && kept.language != Language::CSharp) || arity < 0 || kept.shape.most < 0 ||
        kept.shape.variadic)
      return 0;
    return std::min(0, arity - kept.shape.most);
  }

  Kept* keep(Node node);
  // Takes out of the list of one name each Rust item the default build
  // leaves out beside a twin it makes: the same name and kind of node in
  // the same crate. Without such a twin it stays a target.
  void prune_rust_left_out_twins(const std::string& key, std::vector<Kept*>& list);
  // The lists of by_name that pruning shortened, whole, and whether the
  // call being decided is made by code the default build leaves out.
  std::unordered_map<std::string, std::vector<Kept*>> with_left_out_twins;
  bool deciding_from_left_out = false;
  std::string_view fold(std::string_view name) { return datalog_store::fold_name(name, fold_buffer); }
  bool named_read(std::string_view lower) { return names_read.contains(std::string(lower)); }
  const std::vector<Kept*>& named(std::string_view lower) {
    static const std::vector<Kept*> none;
    // (Code the crate's default build leaves out is read as the build that
    // makes it: its calls see the twins pruned for the others.)
    if (deciding_from_left_out && !with_left_out_twins.empty())
      if (auto whole = with_left_out_twins.find(std::string(lower)); whole != with_left_out_twins.end())
        return whole->second;
    auto found = by_name.find(std::string(lower));
    return found == by_name.end() ? none : found->second;
  }
  // The classes of exactly this name kept in the caller's project (in any,
  // without a caller).
  std::vector<Kept*> classes_named(std::string_view name, const Kept* caller) {
    std::vector<Kept*> found;
    for (Kept* kept : named(fold(name)))
      if (kept->class_like && kept->node.name == name && (caller == nullptr || kept->key == caller->key))
        found.push_back(kept);
    return found;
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
  // Whether `files` is still to be read whole.
  bool need_every_file() {
    if (files_complete) return false;
    needs.every_file = true;
    return true;
  }

  bool need_class(const std::string& id) {
    if (classes.contains(id)) return false;
    needs.class_ids.insert(id);
    return true;
  }

  base::Status read_needs();
  base::Status read_names(std::vector<std::string> names);
  // Whether a class holds each of these TypeScript methods (Kept::unheld).
  base::Status read_holders(const std::vector<Kept*>& methods);
  base::Status read_imports(std::vector<std::string> files);
  // Whether a file's bindings are offered to later runs once made: a C
  // source's (headers' go with the header tables).
  static bool keeps_source_imports(const std::string& file, Language language);
  // Takes the file's bindings an earlier run made, when the reader kept
  // them; false when it did not.
  bool borrow_kept_imports(const std::string& file);
  base::Status read_headers();

  const std::vector<parser::ModulePaths>& modules_imported_by(const std::string& file);
  bool imported_by(const std::string& caller_file, std::string_view candidate_file);
  // The same, a Python submodule a `from pkg import mod` imports counted
  // too (pkg/mod.py): where a base the file names is one of its classes.
  bool imported_as_module_by(const std::string& file, std::string_view candidate_file);
  std::unordered_map<std::string, std::vector<parser::ModulePaths>> imported_submodules;
  const Closure& closure_of(const std::string& caller_file);
  // Whether a C++ source defines `main`: a program's, never linked with
  // another program's sources (a library's test programs, each its own).
  // The name `main` is among the first reads.
  bool defines_main(std::string_view file);
  std::unordered_set<std::string> program_files;
  bool program_files_read = false;
  // Whether a C or C++ caller's file can see the class `cls` declared (or
  // a definition of a header): the caller's own file, a source, or a
  // header in its include closure (any, where an include named no file).
  bool sees_class(const Kept* caller, const Kept& cls);
  // Whether the C++ class `cls` (its facts read) declares a field named
  // `name`: `pass.run(input)` through a function pointer it holds, which
  // runs no method of that name.
  bool holds_field(const Kept& cls, std::string_view name) const;
  // The resolved includes of one file, for a caller of `caller`'s tree.
  // With `unresolved`, a quoted include naming no file sets it and ends
  // the list with kUnresolvedInclude (kMacroNamedInclude where each such
  // include is written as a macro, not a path).
  std::vector<std::uint32_t> includes_of(std::string_view file, std::string_view caller, bool* unresolved = nullptr);
  bool in_closure(const Closure& closure, std::string_view header) const;
  // Whether `path` is a file a caller of that closure sees the macros of:
  // the caller's own file, a header of the closure or a source it includes.
  bool sees_file(const Closure& closure, const std::string& file, std::string_view path) const;
  bool implements_included(const Closure& closure, std::string_view file) const;
  // Whether a C or C++ source file itself includes one of the closure's
  // headers: it is built against an interface the caller sees, where a
  // definition of a self-contained tree (ACPICA's own sprintf, including
  // only its own headers) is not. False while its includes are unread.
  bool includes_one_of(const Closure& closure, const std::string& file, std::string_view caller);
  // Whether a header caller sees the header `candidate` through a header
  // that includes both: `linux/atomic.h` includes the arch's
  // `asm/atomic.h`, then `atomic-instrumented.h`, whose inlines call the
  // arch's without including it; every unit that compiles them has the
  // arch's first. The direct includes of the caller's includers count.
  bool included_beside(const std::string& caller_header, std::string_view candidate);
  // The headers including a file of each name (as written, unresolved),
  // made on the first call; and per tree of callers, each header's
  // includers found among them.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> includers_by_name;
  bool includers_by_name_made = false;
  std::unordered_map<std::string, std::vector<std::uint32_t>> header_includers;
  // included_beside's answers by caller and candidate ("caller\ncandidate").
  std::unordered_map<std::string, bool> beside_memo;
  // A source file's resolved includes, per tree of callers.
  std::unordered_map<std::string_view, std::unordered_map<std::string, std::vector<std::uint32_t>>> source_includes;
  std::vector<std::uint32_t> resolve_include(const ImportBinding& include, std::string_view includer,
                                             std::string_view caller);
  // Of several copies of one header that a C++ file's include names (a
  // library's `include/nlohmann/json.hpp` beside its `single_include/`
  // amalgamation), those of the include folder the build uses: the one
  // holding the includer, else the one nearest it, else the ones some
  // include of the project's headers can only mean (the library's own
  // `<nlohmann/detail/..>`, which only `include/` holds). All of them
  // where nothing tells them apart. `tail` is the include's path as
  // matched (`/nlohmann/json.hpp`).
  void keep_build_copies(std::vector<std::uint32_t>& copies, std::string_view includer, std::string_view tail);
  // The include folders (`./include`) some include of a header can only
  // mean, read once on the first tie.
  std::set<std::string, std::less<>> sole_include_roots;
  bool sole_include_roots_read = false;

  // (Outside: the way leads out of the project, to a Go type or function of
  // a package the project holds no file of, or to a built-in type: no
  // definition of the project answers, whatever its name.)
  enum class Search { Found, None, Waiting, Outside };
  // The method of the name of a class enclosing the caller's file's nested
  // class `nested` (innermost first), as Java finds a bare call's where
  // the nested class's own hierarchy holds none.
  Search enclosing_method(const std::string& nested, std::string_view method, const Kept* caller, int arity,
                          Kept*& out);
  // Java: which arguments of the call being decided (deciding_kinds) are
  // objects of a platform class, by position (none when no argument is):
  // declared as a class the caller's file imports from java./javax., or
  // one of java.lang, that the project holds no class of.
  Search java_platform_arguments(const Kept* caller, std::vector<bool>& positions);
  // Found when `file` imports the Java class `name` by a single-type
  // import and the project holds no class of that name: a library's
  // class, whose methods give the library's objects.
  // With `whole_platform_packages`, also a class the project holds none of
  // named in a file importing a `java.`/`javax.` package whole.
  Search java_library_class(const std::string& name, const std::string& file, const Kept* caller,
                            bool whole_platform_packages = false);
  // Whether some file of the project lies in the package folder
  // ("/org/ietf/jgss/"), kept once asked.
  Search java_package_held(const std::string& package_folder, bool& held);
  // Found where the packages a Java caller's imports take `name` from
  // (CallEvidence::written_namespace of Java) hold none of the project's
  // classes of the name.
  // (`file` is the one whose imports they are.)
  // Found where a C# object the caller's file declares with the class
  // `name` named alone (parser::kCSharpNamedAlone) is a library's: that
  // file sees none of the project's classes of the name, whether by its own
  // namespace, one around it, its `using` directives, an alias or a
  // `global using` of any file, and it opens a namespace none of those
  // classes is declared in.
  Search csharp_unseen_class(const std::string& name, const Kept& caller);
  Search java_imported_elsewhere(const std::string& name, std::string_view packages, const std::string& file,
                                 const Kept* caller);
  // The class a Java constant `field` of one of `holders` (the classes a
  // module names) is declared with, where that is another class than its
  // holder (`CharSequenceTranslator ESCAPE_JAVA` of StringEscapeUtils):
  // `declared` that class's simple name. Found with `declared` empty where
  // no holder declares the field so (an enum's constant, a singleton's
  // `INSTANCE`: the holder's own object); None where it is declared with a
  // type no class of the project bears (a platform class, a primitive).
  Search java_constant_class(const std::vector<Kept*>& holders, const std::string& field, std::string& declared);
  // Found where the Java field `field` of `holder`, declared `type`, holds
  // a platform class's object as the holder's file imports the name.
  Search java_platform_field(const std::string& type, const Kept& holder, const std::string& field,
                             const Kept* caller);
  // The class a C++ object declared with the type name `cls` is, where no
  // class of that name is one the caller sees: a type alias of the
  // caller's own file or of a header of its include closure (`using Gadget
  // = Widget;`, `typedef Widget Thing;`, `using json = nlohmann::json;`)
  // names it, followed through further aliases. Found with `cls` the class
  // to look in (unchanged where no alias answers); None where the alias
  // names the standard library's type or no class at all; Waiting while
  // files are unread. `arrow`: the call goes on through "->", which a
  // smart pointer passes to its pointee. `scope`: the class the type is
  // written within (`BasicIo::AutoPtr`), whose member alias of the name
  // comes before any other file's alias of it.
  // `written_in`, when given, is set to the qualifier the alias writes
  // the class with (`grpc_generator` of `typedef grpc_generator::Service
  // ServiceDescriptor;`), "" where none answers or it writes none.
  Search unaliased_class(std::string& cls, bool arrow, const Kept* caller, std::string_view scope = {},
                         std::string* written_in = nullptr);
  // (caller file, name as written with its scope, arrow) -> the class the
  // alias names, "" for none;
  // no entry where no alias of the name is seen.
  std::map<std::tuple<std::string, std::string, bool>, std::optional<std::string>> aliased_classes;
  // The qualifier each of those aliases writes its class with, where it writes one.
  std::map<std::tuple<std::string, std::string, bool>, std::string> aliased_qualifiers;
  // The variables the stored file's FILE node keeps, by name, their
  // types as written (none for a path with no node): Waiting while the
  // node's id or its facts are still to be read. A file bears its node
  // under the plain id or, when another path's stem folds into its own
  // (`a/b_c.py` and `a/b/c.py`), the separate one, and under the plain id
  // lie that other file's variables.
  Search file_variables(const std::string& file, const std::unordered_map<std::string, std::string>*& out);
  // Whether a bare C call of `name` is a macro's use: the caller's file or
  // a header it includes defines `name` as a macro whatever the build
  // (parser::unconditional_macro_names), so no function of the name is
  // called there. Waiting while the macros of a file of the caller's
  // closure are still to be read.
  Search expands_macro(std::string_view name, const Kept& caller, bool& macro);
  // Whether a C++ file the caller's file sees declares an object of the
  // name at namespace scope (parser::namespace_objects), written out or
  // through a macro that declares one: a call of the name runs that
  // object's `operator()`. Waiting while the facts of a file of the
  // caller's closure are still to be read.
  // `namespaces` gets the namespace each such object is written in ("" the
  // global one).
  Search sees_namespace_object(std::string_view name, const Kept& caller, std::vector<std::string>& namespaces);
  // Whether a file the caller's file sees drops the argument `place` ("M/1")
  // of its macro (parser::argument_dropping_macros), so that a call written
  // there never runs. By each "M/1" or "M/0+", the files read for
  // expands_macro that say so.
  Search macro_drops_argument(std::string_view place, const Kept& caller, bool& dropped);
  std::unordered_map<std::string, std::vector<const std::string*>> dropping_files;
  // Of the files read for expands_macro, by each object's name, the files
  // declaring an object of the name written out, and the uses of a macro
  // naming one ("MACRO/place"), each with the namespace around it; by each
  // macro, the places of the argument it declares an object of.
  struct ObjectDeclaration {
    std::string macro_place;  // "" where written out
    const std::string* file = nullptr;
    std::string space;
  };
  std::unordered_map<std::string, std::vector<ObjectDeclaration>> object_declarations;
  std::unordered_map<std::string, std::vector<std::string>> object_declaring_macros;
  // The files read for expands_macro, by each macro name the files among
  // them that define it, and by each name the headers among them whose
  // `static inline` of the name stands in for their declaration of it
  // (parser::configuration_alternatives). Only the names the run calls are
  // listed, each file by its entry in macro_files_read: a whole Linux
  // tree's headers define 900k macro names of lower-case letters, which
  // listed with a copy of each file's path were a quarter GB held through
  // the linking.
  std::unordered_set<std::string> macro_files_read;
  std::unordered_map<std::string, std::vector<const std::string*>> macro_files;
  std::unordered_map<std::string, std::vector<std::string>> alternative_files;
  // And the headers of a configured tree whose `static` function of the
  // name its build compiles by the configuration's word (the "#built" part
  // of their texts): no source defining the name beside it is built.
  std::unordered_map<std::string, std::vector<const std::string*>> built_inline_files;
  bool built_by_configuration(const Kept& kept, const std::string& caller_file) const;
  // Of the files read for expands_macro, each function-like macro's
  // definitions, each with its file (its entry in macro_files_read) and
  // the names its body calls (parser::macro_body_calls). All of them: a
  // whole Linux tree's headers define some 30k such macros, and a name a
  // macro's body calls is asked about only once that macro is met.
  // The names are held once, in macro_called_names: the kept calls a
  // macro's body makes point into it, and so do the matching's memos (by
  // lasting_callee), which outlive the copy each such call is decided from.
  struct MacroBody {
    const std::string* file = nullptr;
    std::vector<const std::string*> called;
    // By place in `called`, the whole entry of a C++ call that hands on
    // the use's arguments ("f@$0|\""), nullptr for others; as long as
    // `called` or shorter.
    std::vector<const std::string*> sources;
    bool conditional = false;  // the file defines it in some configuration alone
    bool object_like = false;  // `#define current get_current()`: a bare use expands
    // One branch's body of a test of this name's definition alone
    // (parser::keyed_macro): the body read where `tested` is defined
    // before the test (`when_defined`) or where it is not. It stands for
    // the file's body of what both branches call only where the caller's
    // files tell which (tested_defined).
    // A branch with no `#else` whose test requires several names
    // undefined keeps them in `tested` as "A&B" (when_defined false): its
    // body is read where none of them is defined, and the file's macro is
    // conditional anywhere else.
    const std::string* tested = nullptr;
    bool when_defined = true;
  };
  // Whether the caller's files tell that the build reads a keyed body.
  bool keyed_body_read(const MacroBody& body, const std::string& file);
  // Whether a conditional body of `name` in `header` is settled for the
  // caller by a keyed body of that header the caller's build reads.
  bool settled_by_keyed_body(const std::vector<MacroBody>& bodies, const std::string& header, const std::string& file);
  std::unordered_set<std::string> macro_called_names;
  std::unordered_map<std::string, std::vector<MacroBody>> macro_bodies;
  // The body of the macro `name` that `file` sees (its own, or a header's
  // of its closure; of two, the first by path); nullptr for none, and
  // where a file it sees defines the macro in some configuration alone
  // (linux/spinlock.h's `spin_lock_irqsave` outside a real-time build,
  // whose spinlock_rt.h defines another).
  // With `value_use`, for a bare use of the name (CallEvidence::
  // value_use): only an object-like macro expands there.
  const MacroBody* seen_macro_body(std::string_view name, const std::string& file, bool value_use = false);
  // Whether `tested` is defined where the header `header` is read in the
  // build of `file`: true where the file, or a header it sees, defines it
  // (parser::defines_around_includes) before its first include or before
  // an include that reaches `header`; false where `file` is a source, no
  // file it sees defines the name at all, its includes all name files of
  // the project, and the name is none of the compiler's (`_` first); else
  // nullopt (the build's flags may say, or the order of includes the
  // resolver does not know). By each file, what it defines around its
  // includes, read with its other facts.
  std::optional<bool> tested_defined(const std::string& tested, const std::string& header, const std::string& file);
  struct DefineSeen {
    std::string name, before_include;
    bool before_every_include = false;
    bool maybe = false;
  };
  std::unordered_map<std::string, std::vector<DefineSeen>> defines_seen;
  std::map<std::tuple<std::string, std::string, std::string>, std::optional<bool>> tested_memo;
  // Of each file whose quoted includes name no file of the project (their
  // paths as written, macro-named ones aside), those includes; and of each
  // C++ file whose facts were read, the quoted includes it makes only where
  // a build passing no `-D` of its switches leaves them out ("#unbuilt").
  std::unordered_map<std::string, std::vector<std::string>> unfound_includes;
  std::unordered_map<std::string, std::vector<std::string>> unbuilt_includes;
  // Whether every include of the closure that names no file lies in a
  // branch its file's build leaves out (facts read), so the gap hides no
  // define the build makes.
  bool gaps_unbuilt(const Closure& closure, const std::string& file) const;
  // Whether the header `from` is `target` or includes it, however deep.
  bool header_reaches(std::uint32_t from, std::uint32_t target, const std::string& caller);
  bool header_reaches_walk(std::uint32_t from, std::uint32_t target, const std::string& caller);
  std::unordered_map<std::uint64_t, bool> reaches_memo;
  // Whether a file `file` sees defines the macro `name` in some
  // configuration alone.
  bool seen_conditional_macro(std::string_view name, const std::string& file);
  // A call of a macro the caller sees is a call of each function its
  // body calls, at the call's line, so that a name that is a macro in
  // turn is followed too, a few levels deep. The link keeps the name
  // written at the call, so a caller of `_raw_spin_lock` through
  // `raw_spin_lock` stays told apart. Such a call is decided as soon as
  // it is made (Resolver::run), from a copy of the call written with the
  // body's name: a whole Linux tree's calls of `pr_*`, `spin_lock*` and
  // `WARN*` make about a million, and held whole to the run's end, each
  // with a copy of its caller's id and a key of strings, they were half a
  // GiB of the index's peak. Only those waiting for a name to be read are
  // kept, as a MadeCall of three words.
  struct MadeCall {
    const datalog_store::PendingCall* written = nullptr;  // the call of the macro, as the caller wrote it
    const std::string* callee = nullptr;                  // in macro_called_names
    int depth = 1;                                        // macros followed to reach it
    // The body's entry where its call hands on the use's arguments
    // (MacroBody::sources), else nullptr.
    const std::string* sources = nullptr;
  };
  // The made call being decided (nullptr for a call written so).
  const MadeCall* deciding_made = nullptr;
  // The calls the last decision made, for Resolver::run to take up, and
  // the names made so far for the call written that run is taking up.
  std::vector<MadeCall> made;
  std::vector<const std::string*> made_for_written;
  // A call on an object another module's union alias declares (`s:
  // Stream` of `Stream = Reader | Writer`) runs one member's method or
  // another's: the decision gives the first member's, and each later
  // member's that differs is kept here as (the first's, this one's) for
  // Resolver::run to link beside it. Cleared before each call is decided.
  std::vector<std::pair<const Kept*, Kept*>> union_member_targets;
  void call_macro_body(const datalog_store::PendingCall& call, const MacroBody& body);
  // The name `call` calls, as a view that lasts the run.
  std::string_view lasting_callee(const datalog_store::PendingCall& call) const {
    return deciding_made != nullptr ? std::string_view(*deciding_made->callee) : std::string_view(call.callee);
  }
  // Whether `kept` is such an inline of a header the caller's file
  // includes (whose facts expands_macro has read).
  bool stands_in_for_declaration(const Kept& kept, const std::string& caller_file);
  // Reads the macros, stand-in inlines and narrow twins a C file's FILE
  // node lists (once per run); false while its node or facts are unread.
  bool read_c_file_facts(const std::string& path);
  // The FILE node's text of `path` for a reader that marks the files it
  // has read in `read`: nullopt while the node or its text is still to be
  // read, nullptr (the file marked read) when the file has no FILE node.
  std::optional<std::string*> file_node_text(const std::string& path, std::unordered_set<std::string>& read);
  // Whether a name the caller hands to a macro is called there
  // (CallEvidence::macro_gate, "TEST_CASE:0"): the caller's file or a
  // header it includes defines that macro so that its body calls that
  // argument (parser::argument_calling_macros). Waiting while the FILE
  // node of a file of the caller's closure is still to be read.
  Search macro_calls_argument(std::string_view gate, const Kept& caller, bool& calls);
  struct ArgumentPaste {
    std::string path, prefix, suffix;
  };
  // Where it does not, the names the macro pastes from it there, once the
  // closure is read (macro_calls_argument read it): every paste of the one
  // file whose definition the caller sees (`scoped_guard` pastes both
  // `class_##_name##_constructor` and `class_##_name##_lock_ptr`); empty
  // for none.
  std::vector<const ArgumentPaste*> macro_pastes_argument(std::string_view gate, const Kept& caller);
  // Reads which macros of a C or C++ file call an argument (once per
  // run); false while its node is unread. note_argument_calls keeps them
  // from the FILE node's text, which read_c_file_facts lets go once read.
  bool read_argument_calls(const std::string& path);
  void note_argument_calls(const std::string& path, std::string_view text);
  std::unordered_set<std::string> argument_calls_read;
  // The callers' files whose whole closure has been read so, and those
  // still waiting for a read of this round.
  std::unordered_set<std::string> argument_calls_ready;
  std::unordered_set<std::string> argument_calls_asked;
  // "NAME:place" -> the files read whose macro NAME calls that argument.
  std::unordered_map<std::string, std::vector<std::string>> argument_calling_files;
  // "NAME:place" -> the files read whose macro NAME calls the name it
  // pastes from that argument, with the parts written before and after it
  // (parser::argument_pasting_macros: `guard(mutex)(&m)` calls
  // `class_mutex_constructor`).
  std::unordered_map<std::string, std::vector<ArgumentPaste>> argument_pasting_files;
  // Of the files read, the rows of their function definitions that a
  // 64-bit Linux build leaves out (the `#if BITS_PER_LONG == 32` twin of
  // `btrfs_ino`, libuv's `#if defined(__APPLE__)` semaphores), and whether
  // `kept` is one of them.
  std::unordered_map<std::string, std::vector<std::uint64_t>> narrow_rows;
  bool is_narrow_twin(const Kept& kept) const;
  // The files that define the C function `name` more than once, by name,
  // and whether their facts are read: which twin is the call's must not
  // hang on whether the run read the file for another caller first.
  std::unordered_map<std::string, std::vector<std::string>> twin_files;
  Search twins_read(std::string_view name);
  // Python: the rows of the branches of interpreter tests that never run
  // (`if sys.version_info < (3, 8):`), by the files whose FILE node was
  // read for them, and the files, by name, that define the last name of
  // `callee` twice. A twin in such a branch is taken only where its file
  // holds no other.
  std::unordered_map<std::string, std::vector<parser::RowSpan>> python_untaken;
  std::unordered_set<std::string> python_facts_read;
  std::unordered_map<std::string, std::vector<std::string>> python_twin_files;
  Search python_twins_read(std::string_view callee);
  bool read_python_file_facts(const std::string& path);
  bool is_untaken_twin(const Kept& kept) const;
  // The names of those branches' module-level defs that the running
  // module binds otherwise (the FILE node's "#rebound" entry, `else:
  // bytes_to_list = list`): never what another file's call of the name
  // runs. Read with the file's other facts, by file.
  std::unordered_map<std::string, std::vector<std::string>> python_rebound;
  bool is_rebound_def(const Kept& kept) const;
  // The second names a module gives its own classes (`Alias = Thing`, the
  // FILE node's "#classes" entry), read with the file's other facts, by
  // file: another file's `Alias()` makes that class.
  std::unordered_map<std::string, parser::PythonClassSecondNames> python_class_seconds;
  // A Python file's defs and classes that a function of it makes, of a
  // name the module binds too (the file node's "#inner" rows): no
  // attribute of the module.
  std::unordered_map<std::string, std::vector<parser::RowSpan>> python_inner;
  bool is_inner_twin(const Kept& kept) const;
  // A Python file's module-level conditionals whose test the index cannot
  // decide, with a def or class of one name in two of their alternatives
  // (the file node's "#conditional" and "#alternative" rows): of such
  // twins another file's call takes the first branch's, as jedi does.
  std::unordered_map<std::string, parser::PythonBranchTwins> python_branches;
  bool is_later_branch_twin(const Kept& kept, const Kept& rival) const;
  // Caller files whose own and whose closure's macros are all read, and
  // those whose unread ones this round has asked for already (a file's
  // every call would ask again for hundreds of headers).
  std::unordered_set<std::string> macros_ready;
  std::unordered_set<std::string> macros_asked;
  // What an alternative that decided makes of a search that tries its
  // alternatives in order and takes the first that finds: while one before
  // it still waits for reads, no answer yet. Taken at once, the winner
  // would follow what the run's other calls had read already: Twisted's
  // stdio imports StandardIO from _win32stdio or _posixstdio, and a run
  // over a few rewritten files that had read _win32stdio's imports and not
  // yet _posixstdio's linked its callers to the one a clean index passes.
  static Search in_turn(Search decided, bool earlier_waiting) {
    return earlier_waiting ? Search::Waiting : decided;
  }
  // The files `file` imports, with their own imports read: Waiting while
  // either is still to be read.
  Search files_imported_by(Language language, const std::string& file, const std::vector<std::string>*& out);
  // Whether the caller's file imports the candidate's, itself or through
  // one of the files it imports (files_imported_by must have found them).
  bool seen_through_imports(const std::string& caller_file, std::string_view candidate_file);
  // Where a module's files can lie (parser::module_paths), with the
  // project's root folder as the Python package of its own name.
  parser::ModulePaths module_paths(Language language, std::string_view module, std::string_view importer,
                                   bool quoted = false) const;
  parser::ModulePaths uncached_module_paths(Language language, std::string_view module, std::string_view importer,
                                            bool quoted) const;
  // module_paths' answers of this run, by (language, module, importer, quoted).
  mutable std::map<std::tuple<Language, std::string, std::string, bool>, parser::ModulePaths> module_paths_memo;
  // module_files' final answers (no probe left unanswered) of this run, by
  // what they depend on: the paths and, when they hold tails, the
  // importer's folder. A call through a barrel file (`export * from` tens
  // of modules) asks the same modules' files again for every name.
  std::unordered_map<std::string, std::vector<std::string>> module_files_memo;
  Search find_in_module(Language language, const std::string& module, const std::string& importer,
                        const std::vector<std::string>& path, const std::string& local, int depth, Kept*& out);
  // The function `name` of the module the caller's file imports whole as
  // `space` (`import * as space from './m'`); None where the file imports
  // no module of the project under that name.
  Search namespace_function(const std::string& space, std::string_view name, const Kept& caller, Kept*& out);
  // The type a module variable the caller's file reads by `name` is
  // declared with, and the file declaring it: the file's own, or one a
  // relative import of the file names. "" (found) when none says.
  Search module_variable_type(const Kept& caller, const std::string& name, std::string& type, std::string& file);
  // A Java class nested in another, which an import names as a module of
  // its own: looked for in its outer class's file.
  Search find_in_outer_class(const std::string& module, const std::string& importer,
                             const std::vector<std::string>& path, const std::string& local, int depth, Kept*& out);
  Search find_in_module_itself(Language language, const std::string& module, const std::string& importer,
                               const std::vector<std::string>& path, const std::string& local, int depth,
                               Kept*& out);
  // The search of find_in_module_itself in the files `paths` name.
  Search find_in_module_files(Language language, const std::string& module, const parser::ModulePaths& paths,
                              const std::string& importer, const std::vector<std::string>& path,
                              const std::string& local, int depth, Kept*& out);
  // Follows the imports of a module's files: `follow` gives the names to
  // look up in the module a binding imports (none: the binding is passed).
  using FollowImport = std::function<std::optional<std::vector<std::string>>(const ImportBinding&)>;
  Search through_imports(Language language, const parser::ModulePaths& paths, const std::string& importer,
                         const std::string& local, int depth, Kept*& out, const FollowImport& follow);
  Search module_files(Language language, const parser::ModulePaths& paths, std::string_view importer,
                      std::vector<std::string>& out);
  // The first method named `method` of the classes `owners`, never the
  // caller itself: Waiting until their methods are read.
  Kept* rust_foreign_impl_method(const Kept& cls, std::string_view method, const Kept* caller);
  Kept* rust_foreign_impl_method(std::string_view type, std::string_view key, std::string_view crate_file,
                                 std::string_view skip_file, std::string_view method, const Kept* caller);
  // A method the crate's extension trait gives a library's type
  // (`impl<E, T> ResultExt<E, T> for Result<E, T>`); none where the
  // library's own type has a method of the name.
  Search rust_library_type_extension(const std::string& type, std::string_view method, const Kept* caller,
                                     std::string_view skip_file, Kept*& out);
  Search first_method_of(const std::vector<Kept*>& owners, std::string_view method, const Kept* caller, Kept*& out);
  // The method of the first class of `names` (its bases next, nearest
  // first) that has it; with `loose`, the first name matches a class in
  // any letter case, without leading underscores (an object named like its
  // class); with `within`, the first name is a class of that module only
  // (`threading.Event` is threading's Event, not another module's).
  // With `own_file`, the caller's own file's classes count too (a class a
  // field's type names, which the file could not tell when it was written).
  // A Python class's base is the class its own file sees by that name (its
  // own, then one of a module it imports) when there is one; `escaped` is
  // set when a Python base is no class of the project at all (a C type,
  // another library's class): the method may be that base's.
  // TypeScript and JavaScript: the classes `name` is in `file` when the
  // file imports it as a module's default export (`import AjvCore from
  // './core'` of `export default class Ajv`): that module's class of its
  // own name. None when the file imports no such default.
  Search default_imported_classes(const std::string& file, std::string_view name, std::vector<Kept*>& found);
  // JavaScript: the class a module of the project assigns to
  // `module.exports` (`module.exports = QueryGenerator`) where `file` binds
  // that module to `name` by `require` (`const AbstractQueryGenerator =
  // require('../abstract/query-generator')`). None when it binds none.
  Search required_classes(const std::string& file, std::string_view name, std::vector<Kept*>& found);
  // The class a module (as `file` writes it) assigns to its default export
  // or `module.exports`, added to `found`; Waiting while that is still to
  // be read.
  Search exported_classes(Language language, const std::string& module, const std::string& file,
                          std::vector<Kept*>& found);
  Search find_in_classes(std::vector<std::string> names, std::string_view method, const Kept* caller, Kept*& out,
                         bool loose = false, const parser::ModulePaths* within = nullptr, int arity = -1,
                         bool own_file = false, bool* escaped = nullptr);
  // The declared type (as written) of the object a C++ call through
  // fields is made on: from the evidence's holder class through each of
  // its fields, the classes the caller includes first. None when a class
  // or field on the way is not found.
  // `written_in`, when given, is set to the file whose node wrote that type
  // (a method's return annotation), or "" when the route cannot tell.
  // `callee` is the method the call makes on what the route reaches.
  Search field_route(const CallEvidence& evidence, const Kept* caller, std::string& type,
                     std::string* written_in = nullptr, std::string_view callee = {});
  // A Python field's type text that names a class's method (`IOLoop.current`
  // of `self.io_loop = IOLoop.current()`): `held` the class that method's
  // node says it returns and `written_in` the method's file (Found); None,
  // `held` untouched, where the text names no such method or its result
  // says no class.
  Search python_method_result_type(const std::string& text, const Kept* caller, std::string& held,
                                   std::string& written_in);
  // A Python type named by a name `file` imports from a module of the
  // project whose variable holds a class there (`ManagerBound =
  // TypeVar(..., bound=Manager)`, `Alias = Manager`): `cls` becomes that
  // class. Untouched (Found) where the project has a class of the name or
  // the file imports no such variable.
  Search python_imported_variable_class(std::string& cls, const std::string& file);
  // `function` of the module `file` imports as `module` (a field given
  // that module, python_module_field_mark): Found with `out`, None where
  // no import of `file` binds a module of the project holding it.
  Search python_module_field_function(const std::string& file, std::string_view module, const std::string& function,
                                      std::string_view source, Kept*& out);
  // Found when `file` imports `name` from a module whose `.pyi` stub
  // declares a class of that name with a method `method`: a compiled class
  // the module makes at run time (pyzmq's `from zmq.backend import Socket
  // as SocketBase`), whose own method runs.
  Search stub_base_declares(const std::string& file, const std::string& name, std::string_view method);
  // The inheritance marker by which the class holding `caller` (a class of
  // the caller's own file) names a base of the simple name `name`: Found
  // with that class and the base as its marker keeps it (parser::
  // marked_base), None where no class around the caller names one so.
  Search own_class_base(const Kept& caller, const std::string& name, const Kept*& heir, std::string& marker,
                        std::string* lookup = nullptr);
  // Whether `type`, as the file `file` writes it, is one of pathlib's path
  // classes (`Path` of `from pathlib import Path` under any name,
  // `pathlib.Path` of `import pathlib`): Found when it is, None when not.
  Search python_pathlib_type(std::string_view type, const std::string& file);
  // `kinds` with each argument of what another class's method returns
  // ("^Class.method") replaced by that result's kind, "" when the method
  // or its result is unknown.
  Search deferred_results(std::string& kinds, const Kept* caller);
  // The kind an argument made by a call of `method` has, from its declared
  // result ("" unknown): a Java array's included.
  std::string returned_kind(const Kept& method) const;
  // A C++ argument declared with an alias of a class (`glm::quat q` of
  // `typedef qua<float, defaultp> quat`) is of that class: the overload
  // taking `qua<T, Q> const&` fits it, where the alias's name fitted none.
  Search argument_aliases(std::string& kinds, const Kept* caller);
  // Java and C++: `kinds` with each object of a class of the project given
  // the classes and interfaces above it (parser::kind_with_bases), read
  // from the classes' nodes (TagLib's `ByteVectorList` is a `List`, so
  // `append(const List<T>&)` takes it before `append(const T&)`).
  Search argument_hierarchies(std::string& kinds, const Kept* caller);
  // The declared type (as written) of the object a TypeScript call is made
  // on, by a route through what other files declare: from the evidence's
  // holder (a class, or a function "f()") through each step's method
  // return or callback parameter, as their stored signatures say. None
  // when a step's declaration is not found or declares no type.
  Search ts_route(const CallEvidence& evidence, const Kept* caller, std::string& type);
  // Whether a route through TypeScript declarations that reached the class
  // `name`, as the file `declared_in` names it, leaves the project: Outside
  // when that file imports the name from another package (`EditorState` of
  // prosemirror-state), or names one of the browser's types (`HTMLElement`)
  // without importing it, and the project holds no type of that name, Found
  // when it holds one; None when the file does not import it so (a type
  // parameter, `Def`, is bound by a constraint elsewhere); Waiting while
  // files are unread.
  Search ts_route_class(std::string_view name, const std::string& declared_in, const Kept* caller);
  // Whether `file` (its imports read) imports `name` from another package:
  // a module named neither relative to it nor by an absolute path.
  bool imported_from_package(const std::string& file, std::string_view name);
  // The same for a name it may import as a type alone (`import type`).
  bool type_from_package(const std::string& file, std::string_view name);
  // The TypeScript type alias `name` (a TYPE node that names a type), of
  // the caller's file or one it imports first, then the nearest; none
  // found leaves `out` null.
  Search type_alias(std::string_view name, const Kept* caller, Kept*& out);
  // What a function-typed property `property` gives (`getNode: () =>
  // TextNode`) in each object type an alias names, itself or through a
  // union of aliases of object types: each member's result as written.
  // object_types says the alias is such a type; results is empty where a
  // member lacks the property or declares it as no function.
  Search ts_property_results(std::string_view alias_name, std::string_view property, const Kept* caller,
                             std::vector<std::string>& results, bool& object_types);
  // Whether a TypeScript alias's type names only the language's own or
  // the browser's classes, or an array (parser::ts_library_alias), asked
  // once the project's classes of every name it asks about are read:
  // Waiting until then. Asked of what the run happened to have read, the
  // answer hung on the other calls of the run (rxjs's `PartialObserver`,
  // a union of the project's `NextObserver`, `ErrorObserver` and
  // `CompletionObserver`, named like the browser's observers, passed for
  // the browser's when its callers' file was linked alone).
  Search library_alias(std::string_view aliased, bool& library);
  // The class a value of a TypeScript alias is itself (`type Klass<T
  // extends Node> = ... T['constructor']` gives Node), on which a call
  // runs a static method; "" when the alias is no such type.
  Search class_object_alias(const Kept& alias, std::string& cls);
  // Whether a TypeScript class of the project extends, itself or through
  // its bases, a class its file imports from a package (`class
  // Transaction extends Transform` of prosemirror-transform): Found when
  // it does, None when not.
  Search extends_package_class(const std::string& cls, const Kept* caller);
  // The TypeScript classes named `cls` and those above them, breadth first,
  // each name once and at most kMaxClasses names: `visit(kept, queue)` sees
  // each class, pushes the bases to go on to, and gives a Search to stop
  // with or nothing to go on. Waiting where a name or a class (and, with
  // `with_imports`, its file's imports) is not read yet; nothing once the
  // classes run out.
  template <class Visit>
  std::optional<Search> walk_up_classes(const std::string& cls, const Kept* caller, bool with_imports, Visit visit);
  // Whether `method` of an object of the TypeScript class or interface
  // `cls` is a package's: its hierarchy reaches a base its file imports
  // from a package, and no class or interface of the project on the way
  // declares the method (a node, an abstract method, an interface's own
  // signature). Found when so, None when not.
  Search package_base_member(const std::string& cls, std::string_view method, const Kept* caller);
  // The signature the TypeScript interface `cls` (or an interface of the
  // project it extends) writes for `method`, which has no node, and the
  // file declaring it; Found with both empty when none writes one.
  Search interface_signature(const std::string& cls, std::string_view method, const Kept* caller,
                             std::string& signature, std::string& file);
  // The function of another file a TypeScript route starts at: of the
  // functions of that name, one of a file the caller imports first, then
  // the nearest.
  Search route_function(std::string_view name, const Kept* caller, Kept*& out);
  // JavaScript: the method `method` of an object of the constructor
  // function `owner` (by the object's name alone when `loose`), which the
  // caller's file or one it imports defines: the function of that name its
  // file gives to a property (`Owner.prototype.method = function`). None
  // where a class of the name exists, or where that is not one function.
  Search constructor_function_method(std::string_view owner, bool loose, std::string_view method,
                                     const Kept* caller, Kept*& out);
  // Go: the package a type's qualifier names in `context` (its own
  // folder's when none), and which files it holds.
  struct GoPackage {
    std::string context;
    bool imported = false;
    std::string folder;          // the context's own package's
    parser::ModulePaths paths;   // an imported package's
    // The standard library's (see go_standard_import), which the project
    // holds no file of.
    bool standard = false;
  };
  // Whether the import path `module` of a file of a module whose path
  // starts with a domain (`golang.org/x/net`) names the standard library:
  // its first element has no dot (`context`, `net/http`), so a folder of
  // the project named like it (x/net's own `context`) is another package.
  // Never within a tree without a go.mod, or the standard library's own
  // (`module std`).
  bool go_standard_import(std::string_view module, std::string_view importer) const;
  Search go_package_of(std::string_view package, const std::string& context, GoPackage& out);
  std::optional<bool> go_package_holds(const GoPackage& package, std::string_view file);
  // The stored files of a package, those of the host's platform first,
  // then in path order (cached by the package's folder or import paths).
  Search go_package_files_of(const GoPackage& package, const std::vector<std::string>*& out);
  // Outside when the package is imported and the project holds none of its
  // files (the standard library, a dependency), None when it holds some.
  Search go_package_outside(const GoPackage& package);
  // Of the nodes named `name` that `fits` in the package `package_name`
  // names in `context`, the platform's own file's first.
  Search go_named(std::string_view package_name, std::string_view name, const std::string& context,
                  const std::function<bool(const Kept&)>& fits, Kept*& out);
  // The struct (or other named type) a type as `context` writes it names.
  Search go_type_node(std::string_view written, const std::string& context, Kept*& out);
  // The declared type of a struct's field (one promoted from an embedded
  // struct too) and the file that declares it, whose imports its
  // qualifier names.
  Search go_field(Kept* holder, std::string_view field, int depth, std::string& type, std::string& context);
  // The method `method` of a type as `context` writes it: its own, else
  // one promoted from an embedded field.
  Search go_method(std::string_view written, const std::string& context, std::string_view method, int depth,
                   Kept*& out);
  // The type a Go function's call gives at `index` of its results
  // (`NewReader()`, `bufio.NewReader()` as `context` writes it; a type's
  // conversion `T()` gives T) and the file that writes that type.
  Search go_call_result(std::string_view written, const std::string& context, std::size_t index, std::string& type,
                        std::string& type_context);
  // What a Go package-level variable holds (`binary.BigEndian` as
  // `context` writes it, or a bare name of context's own package), as the
  // file node of the package file declaring it keeps it, and that file.
  Search go_variable(std::string_view written, const std::string& context, std::string& type,
                     std::string& type_context);
  // A Go package-level variable's declaration as its package's file node
  // keeps it (of a file built here first) and that file; "" when none.
  Search go_variable_declared(std::string_view written, const std::string& context,
                              std::pair<std::string, std::string>& found);
  // The method (or function) a Go package variable holds as a value
  // (`Get = _pool.Get`), which a call of the variable runs.
  Search go_method_value(std::string_view written, const std::string& context, Kept*& out);
  int go_method_value_depth = 0;
  // (How many variables of other packages go_variable is following at
  // once: a tree that imports in a circle, which Go forbids, ends there.)
  int go_variable_depth = 0;
  // (Of go_variable, by context and variable as written: the type and its
  // file, "" when none.)
  std::unordered_map<std::string, std::pair<std::string, std::string>> go_variables;
  // (The files of each package go_variable looked in, by its folder or
  // its import's paths, in the order it looks in them.)
  std::unordered_map<std::string, std::vector<std::string>> go_package_files;
  // A Go call's field route (see CallEvidence::holder) to its method;
  // None when a type, field or method on the way is not found, Outside
  // when the way leads to a type outside the project.
  Search go_route(const CallEvidence& evidence, const Kept* caller, std::string_view method, Kept*& out);
  // A Rust call's way through other files' declarations (see
  // graph::RustHeld's route) to its method: Found with `out` set, Outside
  // when the way ends at a value of the standard library or a type that
  // holds no method of the name, None when a step is not found (a field
  // or result the declarations leave generic or unsaid).
  Search rust_route(const CallEvidence& evidence, const Kept* caller, std::string_view method, Kept*& out);
  // The method of the Rust type `type` named through `module` ("" bare;
  // a bare name in another file's declaration, `written_in`, is that
  // file's type first), and of `held`'s type or, through its `Deref`, of
  // the types it holds.
  Search rust_type_method(const std::string& type, std::string_view module, std::string_view method,
                          const Kept* caller, const std::string& written_in, Kept*& out);
  Search rust_held_method(const graph::RustHeld& held, std::string_view method, const Kept* caller,
                          const std::string& written_in, Kept*& out);
  // The method `method` of the Rust trait `trait` that the module `module`
  // of the crate declares in its own file (`read.rs`, `read/mod.rs`);
  // None when that file declares no such trait or method.
  Search rust_module_trait_method(const std::string& module, const std::string& trait, std::string_view method,
                                  const Kept* caller, Kept*& out);
  // Of several such traits (`ModuleRef::path` the trait), the method of
  // the one that declares it; None when none does, or more than one.
  Search rust_module_traits_method(const std::vector<parser::ModuleRef>& traits, std::string_view method,
                                   const Kept* caller, Kept*& out);
  // The free function `name` of the crate's module written `module` at the
  // call (`take` of `take::new(..)`, `crate::buf::take`): the one function
  // of the name in the files that module may be; None when no file of it,
  // or more than one, holds one.
  Search rust_module_function(const std::string& module, std::string_view name, const Kept* caller, Kept*& out);
  // The method of a class defined apart under its enclosing class's name
  // (`class RedisConnection::Core { ... }` in the .cpp of a header that
  // names only `Core`), the caller's own file's first; a struct's, whose
  // methods hang from no class node, by its name in the caller's file.
  Search nested_class_method(const std::string& cls, std::string_view method, const Kept* caller, Kept*& out);
  // The methods named `method` whose class is `owner` (as the evidence
  // names the object's class), derives from it or is one of its bases,
  // through the bases the graph holds; a method whose class the graph
  // cannot tell counts as one. None (and no restriction) when neither `owner` nor a
  // base declares `method`; Waiting while a name or class on the way is
  // unread.
  Search heirs_of(const std::string& owner, std::string_view method, const Kept* caller,
                  std::unordered_set<const Kept*>& out);
  // A TypeScript call of an abstract method (`heirs`, as heirs_of keeps
  // them): the one override a class of the project holds, or None where
  // there is none or several.
  Search one_override(const std::unordered_set<const Kept*>& heirs, const PendingCall& call, Kept*& out);
  // `x.m()` of `x: typeof holder`, where `holder` is a variable `file`
  // (the caller's, or the one declaring the type) imports from a module
  // of the project: that module's function reached as `holder.m` (a
  // literal's own function). None for a class of the name, or a name the
  // file does not import.
  Search imported_literal_function(const std::string& holder, const PendingCall& call, const std::string& file,
                                   Language language, Kept*& out);
  // `method` of a type whose base is written `typeof ns` in `file`
  // (`Pick<typeof Query, 'defOf'>`), where the file imports a module of
  // the project whole as `ns`: that module's export of the name. None for
  // any other name.
  Search namespace_export(const std::string& ns, std::string_view method, const std::string& file, Language language,
                          Kept*& out);
  // `a.open()` of `const a = makeA()`, where the module function `factory`
  // writes no result and returns an object literal: that literal's own
  // function of the name, which the factory's file keeps among its
  // variables (`makeA().open`); None where it keeps none.
  Search returned_literal_function(const Kept& factory, const PendingCall& call, Kept*& out);
  // Where ts_route ended at `typeof holder` of a variable (no class), the
  // holder and the file whose declaration wrote it; "" otherwise.
  std::string route_typeof_holder, route_typeof_file;
  // Walks from the class named `start` (short names, classes of the
  // language family `key`) up through the bases the graph holds: Found as
  // soon as `reached` says so of a name on the way, None when the walk
  // ends, Waiting while a name or class on the way is unread.
  Search walk_bases(std::string_view start, std::string_view key, const std::function<bool(std::string_view)>& reached);
  // The declared type of the field `field` of the class `cls` (or of its
  // bases), as written. `given`: the type arguments, by place, `cls` was
  // written with where the caller holds the object (TypeScript's `signer:
  // AbstractSigner<JsonRpcApiProvider>`), which a field the class declares
  // as its type parameter holds.
  Search field_of(const std::string& cls, std::string_view field, const Kept* caller, std::string& type,
                  const std::vector<std::string>& given = {});
  // The class a Python attribute no class of `hierarchy` holds has, as the
  // hierarchy's `__getattr__` declares it returns; None when it says none.
  Search python_dynamic_attribute(std::string_view field, const std::vector<Kept*>& hierarchy, std::string& type);
  // Found when a Python class of the name, or one of its bases, sets an
  // attribute `name` on its objects (a field its node keeps); None when
  // none does; Waiting while a class is still to be read.
  Search python_sets_attribute(const std::string& cls, std::string_view name, const Kept* caller);
  // The kind (overload_shapes.h) of a C++ argument reached through fields
  // from an object of another file's class, `path` as the linker defers
  // it ("b2Body#m_xf#q", "*" before a field behind an arrow); "" when a
  // field on the way declares no class.
  Search field_argument_kind(std::string_view path, const Kept* caller, std::string& kind);
  // The kind of a Java constant of another file's class, `path` as the
  // linker defers it ("POP3Command#CAPA"): the enum's for an enum's
  // constant, else that of the type the class (or a base) declares it
  // with; "" when neither is known.
  Search java_constant_kind(std::string_view path, const Kept* caller, std::string& kind);
  // The return type (as written) of the method `method` that the C++
  // class `cls` (or one of its bases) declares in its body without
  // defining it there (the walker keeps each such declaration as the
  // field "method()"): a pure virtual method, or one defined in a source.
  Search declared_return(const std::string& cls, std::string_view method, const Kept* caller, std::string& type);
  // Reads, for each C++ definition out of its class of the name `callee`
  // that writes more parameters than a call passes `arity`, what its
  // class's declaration gives as defaults (cpp_declared_parameters.h);
  // Waiting until the classes are read.
  Search declared_defaults(std::string_view callee, int arity, const Kept& caller);
  // The declared type (as written) of what the function `function` (as the
  // caller writes it) returns, or the class it names: the definition a
  // bare call of it from the caller reaches.
  // (`written_in`, when given, gets the file whose text names a Python
  // function's result: the function's own, whose imports say which class
  // of that name it is.)
  Search returned_by(const std::string& function, const Kept* caller, std::string& type,
                     std::string* written_in = nullptr);
  // Python: what `returned`, a function's result as
  // parser::python_module_call_mark keeps it (of a function of `file`),
  // tells: Outside when the project holds no module of the path's first
  // name (`logging` of "logging.getLogger"), so that the object is the
  // library's; None when it holds one (the module's function may return
  // anything); Waiting until the probes are read.
  Search python_module_call_outside(std::string_view returned, const std::string& file);

  // Whether `folder` ("./a/b", no trailing "/") is a Python package: it
  // holds an __init__.py. nullopt while that file is still to be probed.
  std::optional<bool> python_package(std::string_view folder);
  // Whether the stored `file` is one of the module's files (see
  // parser::in_module); in Python a file a tail matches only when the
  // folder the tail starts from is no package: a module inside a package is
  // imported by the package's dotted name, never as a top-level module
  // (pip's utils/logging.py is not `import logging`). nullopt while a
  // package's __init__.py is still to be probed.
  std::optional<bool> module_holds(Language language, const parser::ModulePaths& paths, std::string_view file);
  // Whether `binding`, an import of `file`, binds `name` over the file's
  // own definition of it (parser::binds_over_definition), an import of the
  // name from the file's own module excepted (`from rich.table import
  // Table as Table` in rich/table.py); nullopt while a package's
  // __init__.py is still to be probed.
  std::optional<bool> rebinds_definition(Language language, const parser::ImportBinding& binding,
                                         std::string_view name, std::string_view file);
  // Found when the project holds one of these modules' files, None when
  // it holds none, Waiting until the probes are read.
  Search holds_a_module(Language language, const std::vector<parser::ModuleRef>& modules, const std::string& importer);
  // `path` through a variable of the module (its first name), as the
  // type the module's file node keeps for it (module_variables) followed
  // by the rest of the path. `builtin` is set when the variable holds an
  // object of a class the language provides (a TypeScript `Set`), whose
  // methods are none of the project's.
  // Python: `path` of a class of the module, its method and what follows
  // (`local.path(v).is_dir()` of a module's `local = LocalMachine()`, read
  // as [LocalMachine, path, is_dir]): the rest through the class the
  // method's node says it returns, named as the method's file names it.
  // None when the class has no such method or its result names no class.
  Search python_module_method_result(const std::string& module, const std::string& cls,
                                     const std::vector<std::string>& path, const std::string& importer,
                                     const std::string& local, int depth, const parser::ModulePaths* within,
                                     Kept*& out);
  Search through_module_variable(Language language, const std::string& module, const parser::ModulePaths& paths,
                                 const std::string& importer, const std::vector<std::string>& path,
                                 const std::string& local, int depth, Kept*& out, bool* builtin = nullptr);
  // TypeScript: the type the module's variable `name` is written with, as
  // the module's file node keeps it (module_variables), through the
  // modules it re-exports whole (`export * from './map'`); None when no
  // file of the module keeps one.
  Search module_variable_type(Language language, const parser::ModulePaths& paths, const std::string& importer,
                              const std::string& name, int depth, std::string& type);
  // `look` at each module a file of `files` re-exports whole (`export *
  // from './registries'`), given its text and paths and the re-exporting
  // file: the first Found decides, unless a file before it is still to be
  // read (Waiting).
  Search through_whole_reexports(
      Language language, const std::vector<std::string>& files,
      const std::function<Search(const std::string& module, const parser::ModulePaths& paths, const std::string& file)>&
          look);
  // Python: Found when the class `path` names in `module` (the last name
  // the class, any before it a submodule) lies outside the project: the
  // module is none of the project's, or it takes the class by an import
  // from one that is not (io's `from _io import StringIO`), or a star
  // import hands it on from such a module (pyparsing's `from .core import
  // *` over core's `from enum import Enum`); None when the project defines
  // it or the way is lost; Waiting until the reads are in. Found, `library`
  // (when given) is the name the outside module gives it ("enum.Enum").
  Search class_outside(const std::string& module, std::span<const std::string> path, const std::string& importer,
                       int depth = 0, std::string* library = nullptr);
  // Python: Found when the project's module defines `name` as a function
  // with no return annotation and no class of it (`threading.RLock`, which makes `_thread`'s lock):
  // what a call of it makes is of the class the function returns, which
  // the module most likely defines. `out` is then the module's one method
  // named `method` (none when its classes have several, or none). None
  // when `name` is a class there, is not defined there, or the module is
  // none of the project's; Waiting until the reads are in.
  Search made_by_function(const std::string& module, const std::string& name, std::string_view method,
                          const std::string& importer, Kept*& out);

  Kept* plain(const PendingCall& call, const Kept* caller, bool member, int arity = -1);
  // The type a declaration names by a bare name that no import of its
  // file says (CallEvidence::type_use), else none: in C and C++ a type of
  // a header the file includes; in Go and Java one of the file's own
  // package (its folder); elsewhere the project's only type of that name.
  // Where that leaves several, or none, the name stays unlinked.
  Kept* plain_type(const PendingCall& call, const Kept* caller);
  Groups& groups_of(const std::string& lower);
  const std::vector<Kept*>& group_in(Groups& groups, const std::string& lower, Grouping grouping,
                                     std::string_view key, std::string_view name);
  // Outcome of one call: Found with `out`, None, or Waiting for reads.
  Search decide(const PendingCall& call, Kept*& out);
  // C#: `list.GetSafeEnumerable()` that nothing else answers, on an object
  // declared with a type of that name, is a call of the extension method
  // of the name that extends the type (`static .. M(this IList<T> l)`).
  Search csharp_extension(const PendingCall& call, Kept*& out);
  // C#: whether `method` wants, where the call's argument kinds
  // (deciding_kinds) show a value of a class or an enum, a number or
  // another enum of the project, which no such value converts to.
  Search csharp_kinds_rule_out(const Kept& method, bool& out);
  // C#: where `method`, or another overload of one parameter of its class
  // `holder`, returns a type parameter (no class of the project's names
  // it) that its parameter is declared with, the class of the argument
  // the call passes, which `given` says (an argument kind, read through
  // other files' fields when deferred), into `held`, and that overload
  // into `method`; None when `method` is it and `given` says no class.
  // `held` is left empty where the route goes on as the method declares.
  Search csharp_given_result(const Kept* holder, Kept*& method, const std::string& given, const Kept* caller,
                             std::string& held);
  // The class the route of the C# call being decided ended at (empty when
  // it took none): an extension of it may answer what its class does not.
  std::string csharp_route_class;
  // The C# class `cls` and its project bases, nearest first, each by its
  // simple name with how many steps up it lies (`ArraySig` 0, `TypeSig`
  // 1, `IType` 2): the types an extension may be written for and still
  // take an object of `cls`.
  Search csharp_supertypes(const std::string& cls, const Kept* caller,
                           std::vector<std::pair<std::string, int>>& out);
  // C#: csharp_extension, for an object the evidence declares of an enum
  // of the project (which runs no method of its own); None otherwise.
  Search csharp_extension_of_enum(const PendingCall& call, Kept*& out);
  Search decide_as_named(const PendingCall& call, Kept*& out);
  // C++ `Derived::Derived(...) : Base(args)` (evidence.base_initializer,
  // the owner the constructor's class): a base of that class is
  // constructed, by the one of its constructors the arguments fit alone,
  // else by its class; a member's entry names no base and calls nothing.
  Search base_constructor(const PendingCall& call, const CallEvidence& evidence, const Kept* caller, Kept*& out);
  // Python `super().m()` along a class's bases (evidence.base_chain):
  // each base's modules in turn, as one base's call would be decided; a
  // base the project does not hold, or holds on a base outside it, ends
  // the search unanswered.
  Search along_base_chain(const PendingCall& call, const CallEvidence& chain, const Kept* caller, Kept*& out);
  // Whether every class of the Python class `cls`'s hierarchy is one of
  // the project's (`object` aside): Found with `whole` set or not, Waiting
  // while names or classes are unread.
  Search hierarchy_in_project(const Kept* cls, bool& whole);
  // C++ `new MPEG::File(...)` of a namespace `MPEG` (`ns`, as the call
  // writes it) where several classes are named `File`: the one of that
  // namespace, which only its constructors' names say when they are
  // defined apart (`MPEG::File::File(...)`): that constructor, or of
  // several overloads, the class their source's header declares. None
  // where no constructor is named so.
  Search namespaced_constructor(const PendingCall& call, std::string_view ns, const Kept* caller, Kept*& out);
  // The definition a Python second name found as `out` stands for, in its
  // file, into `out`.
  Search python_second_name(const PendingCall& call, Kept*& out);
};

}  // namespace call_targets
