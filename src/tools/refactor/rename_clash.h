// Where a rename's new name is already taken in the scopes it writes into:
// a second definition or import of the name beside the renamed one, a
// use that would start to mean the renamed symbol (a builtin, another
// module's name), a local that would hide it, a member of the same class.
// Renaming there leaves code that still parses but no longer does what
// it did, so the rename lists these places and writes nothing.
//
// Pure: the caller gives each touched file's text and the edits the
// rename makes in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/refactor/rename_plan.h"
#include "tools/refactor/rename_tokens.h"

namespace handlers_refactor {

// How the renamed symbol is bound: a name of its file's top level (a
// function, a class), or a member of a class.
enum class RenamedScope { TopLevel, ClassMember };

struct TouchedFile {
  std::string file;             // as listed
  std::string_view text;        // the file before the rename
  std::vector<const NameToken*> edits;  // the old name's tokens the rename writes
};

// "file:line: why" for each place where `new_name` is taken, in file
// order and then line order; `edits` are tokens of `old_name`.
std::vector<std::string> rename_clashes(const std::vector<TouchedFile>& files, std::string_view old_name,
                                        std::string_view new_name, RenamedScope scope);

// "file:line: why" for each member of the renamed method's own type that
// already has the new name, wherever it is defined: a C++ member defined
// out of its class (`Box::area` in a source file) or declared in the class
// body of a touched file, a Go method of the same receiver type in the
// same package, a Rust method of the same type in any of its impl blocks.
// `taken` holds the graph's definitions of `new_name`; a method of the
// name on another type, or a free function, is no clash.
// `type_files` hold the Go files that define the receiver type: a field of
// the name is taken too (a Go type has no field and method of one name).
std::vector<std::string> same_type_members(const RenameDefinition& renamed, const std::vector<RenameDefinition>& taken,
                                           const std::vector<TouchedFile>& files,
                                           const std::vector<TouchedFile>& type_files, std::string_view new_name);

}  // namespace handlers_refactor
