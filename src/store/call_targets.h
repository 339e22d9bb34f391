// The one cross-file call resolver: which stored node each pending call
// ends at. Both stores use it (the embedded store in resolve_calls, the
// graph service through its own reads); each supplies a CallGraphReader
// that reads the few facts a run needs, in batches:
//   - the nodes bearing the called names, and the callers;
//   - the import texts of the callers' files (and of the modules and
//     headers they lead to), which say what a name comes from;
//   - which probed paths are stored files, and for C the stored headers;
//   - the methods and bases of the classes a receiver names.
// The evidence the caller's file recorded (parser::CallEvidence) decides
// first: an imported name is looked up in its module (through re-exports),
// a `self`/`this` call in the caller's class hierarchy. What no evidence
// decides goes to the match by name of the stored records' rules (another
// file of the caller's language family, the exact name but in PHP, never a
// node of the caller's own file), ranked by what the caller's file holds:
// a module it imports or a header it includes first (for C, a header it
// includes directly or through other headers, then the implementation of
// one), a folder tree it could not be built with (another arch/<a>, a
// separate tools/ tree, a C++ file for a C caller) last, then the folder
// nearest the caller's. C and C++ `static` functions, and C++ functions in
// an unnamed namespace, are callable from their own file only (a header's
// from the files that include it); Python
// `@overload` stubs give way to the implementation that follows them. A
// Python call on an object nothing types (`obj.f()`) takes a method by its
// name only when the caller's file sees one method of that name.
//
// One run is single-threaded; the resolver owns what it reads.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "parse/call_evidence.h"
#include "parse/import_bindings.h"
#include "parse/language.h"
#include "store/graph_rows.h"

namespace call_targets {

// A stored node as a run keeps it.
struct Node {
  std::string id, name, file, node_type;
  // The node's signature, read only to tell a C or C++ `static` function.
  std::string signature;
  // A C++ free function's namespace as its node keeps it (parser::
  // function_scope); none where the node keeps none.
  std::optional<std::string> cpp_scope;
  // A C++ inheritance marker of a base written bare: where the base is
  // looked up from (parser::stored_base_lookup); none where it keeps none.
  std::optional<std::string> base_lookup;
};

// What a reader gives Node::cpp_scope from a node's stored return_type:
// the namespace entry of a C or C++ file's function, none for any other.
std::optional<std::string> cpp_function_scope(const Node& node, std::string_view return_type);

// Reads the facts of a run from one store. Every member hands what it
// found to the callback and fails only when the store cannot be read.
// What a resolver makes of every stored C header before it matches a C
// call: the sorted paths, the headers by file name and stem, their
// includes, and each header's includes resolved for each tree of callers.
// On the Linux tree about 0.4 s of every group of a relinking; it depends
// on the headers and their includes alone, so a reader that can tell they
// did not move hands it from one resolver to the next.
struct HeaderTables;

// A C source's import bindings as a resolver made them from its stored
// texts; `own_level`, for a file that makes some includes only inside
// functions, the bindings of those it makes outside them.
struct SourceImports {
  std::vector<parser::ImportBinding> bindings;
  std::optional<std::vector<parser::ImportBinding>> own_level;
};

class CallGraphReader {
 public:
  virtual ~CallGraphReader() = default;
  // Functions, methods and class-like nodes whose lower-cased name, or the
  // lower-cased part after the last "::" of a qualified name ("A::f"), is
  // one of `lower_names`; in id order.
  virtual base::Status nodes_named(const std::vector<std::string>& lower_names,
                                   const std::function<void(Node)>& found) = 0;
  // The nodes of these ids, whatever their kind.
  virtual base::Status nodes_by_id(const std::vector<std::string>& ids, const std::function<void(Node)>& found) = 0;
  // The stored import texts of these files (file path, text, and whether
  // the file makes that import only inside functions: it then names no
  // member of the module, which a re-export or a replaced definition
  // would be).
  virtual base::Status import_texts(const std::vector<std::string>& files,
                                    const std::function<void(std::string_view, std::string_view, bool)>& found) = 0;
  // Which of these paths are stored files.
  virtual base::Status existing_files(const std::vector<std::string>& paths,
                                      const std::function<void(std::string_view)>& found) = 0;
  // The id each of these stored paths' FILE node bears (path, id): the
  // plain one, or the separate one when another path holds the plain
  // (graph::file_node_ids). Which of the two a file has the store alone
  // can say: the plain id of a file that bears the separate one is another
  // file's. A path with no FILE node is not handed back.
  virtual base::Status file_node_ids(const std::vector<std::string>& paths,
                                     const std::function<void(std::string_view, std::string_view)>& found) = 0;
  // Every stored C or C++ header (.h, .hh, .hpp, .hxx).
  virtual base::Status headers(const std::function<void(std::string_view)>& found) = 0;
  // The tables an earlier resolver made over the headers this reader's
  // last headers() listed (see HeaderTables), while the reader can tell
  // that neither the listing nor the headers' includes moved since; none
  // otherwise, or when it keeps none.
  virtual std::shared_ptr<const HeaderTables> kept_header_tables() { return {}; }
  // Whether kept_header_tables() may hand any at all.
  virtual bool keeps_header_tables() const { return false; }
  // Offers the tables a resolver made over that listing to later ones.
  virtual void keep_header_tables(std::shared_ptr<const HeaderTables> tables) { (void)tables; }
  // The bindings an earlier resolver made of this C source's includes,
  // while the reader can tell its includes did not move since; none
  // otherwise, or when it keeps none. Every group of every linking run
  // read the includes of the C sources beside its callers and made their
  // bindings again: a fifth of the own-call linker's time on the Linux tree.
  virtual std::shared_ptr<const SourceImports> kept_source_imports(const std::string& file) {
    (void)file;
    return {};
  }
  // Offers the bindings a resolver made of a C source's includes to later ones.
  virtual void keep_source_imports(const std::string& file, std::shared_ptr<const SourceImports> imports) {
    (void)file;
    (void)imports;
  }
  // Every stored file, read from the store (a Go package's files, whose
  // variables a call may go through).
  virtual base::Status every_file(const std::function<void(std::string_view)>& found) = 0;
  // Every stored file, when the reader holds them all already (a pass over
  // the nodes did); false otherwise, and the run asks existing_files.
  virtual bool all_files(const std::function<void(std::string_view)>& found) {
    (void)found;
    return false;
  }
  // Every stored C source (not header), when the reader has listed them
  // (with the headers, or by a pass over the nodes); false otherwise.
  virtual bool c_sources(const std::function<void(std::string_view)>& found) {
    (void)found;
    return false;
  }
  // The same, only those lying directly in one of `folders` (as
  // parser::folder_of tells a file's folder), in any order: a reader that
  // keeps its listing by folder hands a few where every run passed over
  // all of them (30,000 on the Linux tree).
  virtual bool c_sources_in(const std::set<std::string_view>& folders,
                            const std::function<void(std::string_view)>& found);
  // The methods (by HAS_METHOD), the bases (by EXTENDS and IMPLEMENTS,
  // the base's name) and the field types (a C++ class node's text of
  // parser::encode_field_types) of the classes of these ids.
  // Which of these METHOD nodes a class holds (a HAS_METHOD edge ends at
  // them), each with the holding class's id and name; `files` are the
  // files they lie in, where their classes lie too. A reader that cannot
  // tell reports every one held by no class it names, which leaves the
  // match by name as it was.
  using HeldBy = std::function<void(std::string_view method_id, std::string_view class_id, std::string_view class_name)>;
  virtual base::Status held_by_class(const std::vector<std::string>& method_ids,
                                     const std::vector<std::string>& files, const HeldBy& held) {
    (void)files;
    for (const std::string& id : method_ids) held(id, {}, {});
    return {};
  }
  virtual base::Status class_members(const std::vector<std::string>& class_ids,
                                     const std::function<void(std::string_view, Node)>& method,
                                     const std::function<void(std::string_view, std::string_view)>& base,
                                     const std::function<void(std::string_view, std::string_view)>& fields) = 0;
  // Between two calls' matching: where a run in the background may pause
  // for a moment while work someone waits for goes first (the reader
  // knows whether it may, and for what). Nothing by default.
  virtual void pause_point() {}
};

// How many macros deep a C call is followed through the bodies of the
// function-like macros it reaches (Linux's `raw_spin_lock_rcu_node` ->
// `raw_spin_lock` -> `_raw_spin_lock` is two): the calls made at this
// depth are decided and go no further. Linux's `pr_debug` reaches
// `arch_static_branch` at seven (`dynamic_pr_debug`, `_dynamic_func_call`,
// `_dynamic_func_call_cls`, `__dynamic_func_call_cls`,
// `DYNAMIC_DEBUG_BRANCH`, `static_branch_unlikely`), and the power
// code's `pm_pr_dbg` through `__pm_pr_dbg` at nine; one more leaves room
// for a driver's wrapper around such a macro. A name reached twice is one
// call, so a macro that names itself through others still ends.
inline constexpr int kDeepestMacroCalls = 10;

// A decided call: the call and the node it ends at (owned by the resolver,
// valid until it is destroyed). The call is always one of the run's, by
// address: a C call of a macro is handed once for each function the
// macro's body reaches.
using Decided = std::function<base::Status(const datalog_store::PendingCall&, const Node& caller_or_empty,
                                           const Node& target)>;

class Resolver {
 public:
  // `python_root_package`: the name of the project's root folder when it
  // is a Python package itself (it holds __init__.py: a package's own
  // folder opened as the project), so that `import pip._internal.x` of pip's
  // folder is ./_internal/x.py; empty otherwise.
  explicit Resolver(CallGraphReader& reader, std::string python_root_package = {});
  ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // Resolves `calls` (each worth resolving: the caller's filters ran) and
  // hands every target found to `decided`, in the calls' order for those
  // the first reads decide and later for the rest. A read's or decided's
  // failure ends the run with it. Once per resolver: what it keeps of the
  // files read is kept for the names these calls ask about alone.
  base::Status run(const std::vector<const datalog_store::PendingCall*>& calls, const Decided& decided);

  // A class a Python file names through an import: `path` (dotted: the
  // class, any names before it submodules) of `module` as `importer`
  // imports it.
  struct ImportedClass {
    std::string module, path, importer;
  };
  // Of the classes asked, those that come from a module outside the
  // project, directly or through the project's modules' imports and star
  // imports: handed to `outside` by their place in `asked`, with the name
  // the outside module gives them ("enum.Enum"). Reads as run does, in
  // rounds. A resolver asked this is asked nothing else.
  base::Status outside_classes(const std::vector<ImportedClass>& asked,
                               const std::function<void(std::size_t, std::string)>& outside);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The stored items of the C# project files among `files` (as
// parser::csharp_project_items gives them), by path, added to `items`; a
// project file that says nothing of its usings is kept with "", as the
// nearest still hides those above it.
base::Status read_csharp_project_items(CallGraphReader& reader, const std::vector<std::string>& files,
                                       std::map<std::string, std::string>& items);

// A stored path's tree when the project holds trees built apart: "arch/x86"
// for ./arch/x86/..., "tools" for ./tools/..., "" for the rest.
std::string_view build_tree(std::string_view path);
// Whether a candidate in `candidate`'s file could not be built with a
// caller in `caller`'s: another arch/<a>, the tools/ tree and the rest, a
// C++ file for a C caller.
bool foreign_to(std::string_view caller, std::string_view candidate);
// Whether a C or C++ caller's file is never built into one program with
// the candidate's: a candidate in tools/ for a caller outside it (library
// code does not call the tools built on it), or in another arch/<a>.
bool never_built_with(std::string_view caller, std::string_view candidate);
// How well a candidate's tree fits a caller's: 0 foreign_to it, 1 one
// arch's for a caller of the common code, 2 otherwise.
int build_fit(std::string_view caller, std::string_view candidate);
// Whether a C or C++ signature gives the function its file's linkage alone:
// `static`, or (C++) the unnamed namespace it lies in.
bool is_static_signature(std::string_view signature, std::string_view name);

}  // namespace call_targets
