// Which names a change of one file's graph may relink elsewhere: a call or
// an inheritance link of another file is resolved by name against the
// whole graph, so when a file defines, removes or reshapes what a name
// can end at, every call and base of that name anywhere must be resolved
// again, or the graph keeps links a clean index would not make.
//
// A name is touched when a node that a call or a base may end at appears
// or goes (by id, name and type: a node that only moved within its file
// resolves as before), when a method changes its class, or when a class's
// own bases change (a call through a receiver may then end elsewhere), or
// when an import comes or goes (a call that follows it may then end
// elsewhere: the words of its text are touched).
// Pure; names are folded as the resolvers fold them.
#pragma once

#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace datalog_store {

struct NodeIdentity {
  std::string_view id, name, node_type;
};

struct EdgeEnds {
  std::string_view source, target, relation;
};

struct TouchedNames {
  // Callee names whose calls must be resolved again.
  std::set<std::string> calls;
  // Base names whose inheritance links must be resolved again.
  std::set<std::string> types;
  bool empty() const { return calls.empty() && types.empty(); }
};

// The file's nodes and edges before and after the change (a removed file
// has none after). `includes_followed_apart`: the file is C or C++, whose
// includes reach another file's calls only through the files that include
// it, which the writer marks due itself (and its own names with them): the
// words of its include texts ("linux", "init", "list" of <linux/list.h>)
// are then not touched. Touched, every C file written or removed made due
// every caller anywhere of such words (tens of thousands on the Linux
// tree), and an edit burst left the relinking hours of work.
TouchedNames touched_names(std::span<const NodeIdentity> before, std::span<const NodeIdentity> after,
                           std::span<const EdgeEnds> edges_before, std::span<const EdgeEnds> edges_after,
                           bool includes_followed_apart = false);

// Adds the names a call of the node named `name` is recorded under,
// folded: the name, and for a qualified one (a C++ `Foo::bar` defined out
// of its class) the name after the last "::", which is what its callers
// call (`bar()`, `Foo::bar()` and `x.bar()` all record "bar").
void add_callee_names(std::set<std::string>& names, std::string_view name);

// The node types an inheritance link may end at: a class named for a
// framework role (`Service`, `BaseController`) is a class its heirs name.
const std::array<std::string_view, 7>& base_type_labels();
bool is_base_type(std::string_view node_type);

// A type that runs nothing (an interface, an enum, an alias; not an
// inheritance marker): declarations elsewhere name it, and their uses
// wait on its name as calls do.
bool is_named_type(std::string_view node_type, std::string_view name);

}  // namespace datalog_store
