// Go types satisfy interfaces without naming them, so the graph holds no
// link from a type to the interfaces it implements: the hierarchy tools
// saw `matcher` with eight implementers as a type nothing implements.
// These are the pairs whose method sets cover an interface's methods,
// read from the declarations in the files, as IMPLEMENTS rows the
// hierarchy walks like written ones. Pure over its inputs; the caller
// reads the files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "backend/backend.h"

namespace handlers_core {

// A project file's text by its stored path; none when it cannot be read.
using ProjectFileText = std::function<std::optional<std::string>(std::string_view file_path)>;

// Whether `name` is a type or interface declared in a Go file: only then
// is the (file-reading) search below worth running.
bool names_go_type(std::string_view name, const std::vector<backend::NodeRow>& nodes);

struct GoInterfaceSatisfaction {
  // (type id, interface id) rows, relation IMPLEMENTS, for each
  // non-interface Go type whose methods (its own and those its embedded
  // types promote, taken from EXTENDS rows) include every method of a Go
  // interface by name, parameter count and result count; of the
  // interface's own package only when it names an unexported method.
  // (Types are not compared: a type of another package whose methods take
  // that package's own `Request` is taken for an implementer too.)
  std::vector<backend::EdgeRow> implements;
  // The ids of the methods that give such a type an interface's method: a
  // call through the interface may run any of them.
  std::unordered_set<std::string> interface_methods;
  // HAS_METHOD rows the graph lacks for Go, for the types and interfaces
  // named as `methods_of` asks: each type's methods (its receiver's, in
  // its package) and each interface's listed methods (ids
  // "<interface id>::<name>", as no node stands for them).
  std::vector<backend::EdgeRow> methods;
};

// An interface that embeds one the project does not declare, lists a type
// set (a constraint) or has no method is left out: what satisfies it
// cannot be told from the project's declarations.
GoInterfaceSatisfaction go_interface_satisfaction(const std::vector<backend::NodeRow>& nodes,
                                                  const std::vector<backend::EdgeRow>& edges,
                                                  const ProjectFileText& read_file, std::string_view methods_of = {});

}  // namespace handlers_core
