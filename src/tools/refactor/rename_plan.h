// Which occurrences of a name a rename edits, and why it leaves the rest:
// the symbol's own definition, the call sites the graph ties to it (by
// file and call line), the uses its scope makes it (bare uses in its own
// file and in files importing it, `self.`/`this.` members inside its
// class), while comments, strings, locals and parameters of that name,
// other definitions of the name and members of unknown objects are left.
//
// Pure: the caller gathers the graph's facts and each file's tokens.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/refactor/rename_tokens.h"

namespace handlers_refactor {

// One definition of the name in the graph, with the node that encloses it.
struct RenameDefinition {
  std::string id;
  std::string file;  // root-relative, "/"-separated, no "./"
  std::string node_type;
  std::int64_t start_row = 0, end_row = 0;  // zero-based, as stored
  // The innermost class-like or function-like node around it: empty for a
  // definition at the top of its file.
  std::string enclosing_type;
  std::string enclosing_name;  // `Class` of `Class.method` references
  std::int64_t enclosing_start = 0, enclosing_end = 0;
  // A top-level name of C or C++ that is not `static`: one name across
  // every file of the program (its declaration in a header, its
  // definition, its callers), but in a file defining its own.
  bool global_linkage = false;
  // A C++ member defined out of its class (`Class::name`): enclosing_name is
  // the class, whose bodies declare it.
  bool declared_out_of_class = false;
  // The type a method belongs to when no node encloses it: a Go method's
  // receiver, the type of the Rust impl block holding it. Two methods of
  // one file with different owners are two symbols (`Route.Match` and
  // `headerMatcher.Match` beside it).
  std::string owner;
  // The graph's node of that type, when the graph links the method to it
  // (a Rust impl's type): two types of one name in two modules differ.
  std::string owner_id;
  bool top_level() const { return enclosing_type.empty(); }
  bool member_of_class() const;
};

struct RenameFile {
  std::string file;
  std::vector<NameToken> tokens;
  // Zero-based rows where the graph records a call of the symbol from this
  // file.
  std::set<std::uint64_t> call_rows;
  // Zero-based rows where it records a call of another definition of the
  // name: a member use on a row holding both (`d.value() / t.value()`)
  // cannot be told to be this symbol's by its row.
  std::set<std::uint64_t> other_call_rows;
  // Whether call_rows holds every call the graph ties to the symbol, not
  // only each caller's first (a graph an older build wrote).
  bool every_call_row = false;
  bool global_linkage = false;  // a C or C++ file
  std::vector<std::string> star_modules;  // see star_import_modules
  std::vector<ModuleAlias> module_aliases;  // see module_aliases
  std::map<std::string, std::string> constructed;  // see constructed_variables
};

// The reasons of tokens left that may still be the symbol: uses whose
// object or scope nothing tells (`obj.load` on an object of unknown type).
inline constexpr const char* kUntiedMember = "a member of another object";
inline constexpr const char* kUntiedUse = "a use the graph does not tie to this symbol";

struct TokenVerdict {
  const RenameFile* file = nullptr;
  const NameToken* token = nullptr;
  bool edit = false;
  std::string why;  // the kind of an edit, the reason a token is left
};

// The verdict on every token of every file. `symbol` holds the definitions
// taken as one symbol (overloads of one file); `others` every other
// definition of the name. `root_package` names the Python package the
// project root is (the root holds its __init__.py), empty otherwise.
std::vector<TokenVerdict> judge_rename(const std::vector<RenameDefinition>& symbol,
                                       const std::vector<RenameDefinition>& others,
                                       const std::vector<RenameFile>& files, bool comments_and_strings,
                                       const std::string& root_package = {});

// The verdict on every token when the graph holds no definition of the
// name: every identifier of it is renamed, never a comment, a string or a
// function's own local. Where a file declares the name at its top (a
// module's variable the graph keeps no node for), a member of the name is
// that variable only through the module or an alias of it; any other
// (`text.slice(2)` beside `export const slice`) is left and listed.
std::vector<TokenVerdict> judge_unlisted_rename(const std::vector<RenameFile>& files, bool comments_and_strings,
                                                const std::string& root_package = {});

// Whether an import of `module`, written in `importer`, names the file
// `target` (all root-relative): "./a", "../x/a.js", ".a", "pkg.mod", and
// "root.mod" for "mod.py" when the root is the package `root_package`.
bool module_names_file(const std::string& importer, const std::string& module, const std::string& target,
                       std::string_view root_package = {});

}  // namespace handlers_refactor
