// Who calls a member of a TypeScript interface (`Store.get` of `interface
// Store { get(k): V }`). An interface's members are no nodes of the graph:
// a call through a value the interface types (`store.get(k)` of `store:
// Store`) links to the one class implementing it, or to none when several
// do or none does, since what runs is not known from the call. Its record
// keeps the value's type, though, and those records are the member's
// callers; the classes implementing it say what may run.
//
// Safe from any thread; the caller holds the backend's shared lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "backend/graph_store.h"

namespace handlers_core {

// The interfaces of TypeScript named `owner`, and the object types' aliases
// (`type Store = { get(k): V }`), in the file `file_hint` names when given;
// in file order.
std::vector<backend::NodeRow> interfaces_named(const backend::Backend& graph, std::string_view owner,
                                               std::string_view file_hint);

// The TypeScript classes named `owner` (in the file `file_hint` names,
// when given) that declare `member` abstract (`abstract get(k): V;`, which
// has no node either, as the class keeps it only among its declared
// methods); in file order.
std::vector<backend::NodeRow> abstract_classes_declaring(const backend::Backend& graph, std::string_view owner,
                                                         std::string_view member, std::string_view file_hint);

struct InterfaceMemberCalls {
  // The interface's file, and the member as asked ("Store.get").
  std::string interface_file;
  // The member is an abstract class's abstract method, not an interface's.
  bool abstract_method = false;
  std::string owner_name;
  std::int64_t interface_line = 0;  // one-based
  // The calls through values of the interface, or of an interface
  // extending it, one site per caller.
  std::vector<backend::CallSite> sites;
  // "MemoryStore.get (./src/store.ts:9)": the methods of the member's name
  // the classes implementing the interface (directly or through a base or
  // an extending interface) hold.
  std::vector<std::string> implementations;
  // Calls linked to one implementation's method, made on an object the
  // caller reached through fields or what a call returns (`stream.graph
  // .addOperator(op)` of a field declared as the interface): the resolver
  // took the one class that implements it, so the call keeps no record of
  // the interface, yet it may well be made through it. Never a call on an
  // object typed as that class itself. With the method each one reached.
  struct ThroughImplementation {
    backend::CallSite site;
    std::string implementation;
  };
  std::vector<ThroughImplementation> through_implementations;
};

// The calls of `member` through values `owner` types, when an interface
// (or an object type's alias) of that name is in the graph (in the file
// `file_hint` names, when given), or else an abstract class declaring the
// member abstract; none otherwise. `calls` are the store's
// records of the member's name, linked or not.
std::optional<InterfaceMemberCalls> interface_member_calls(const backend::Backend& graph, std::string_view owner,
                                                           std::string_view member, std::string_view file_hint);

// The answer text: the callers as code_callers lists them (same-file and
// test callers left out and counted), then the implementations.
std::string render_interface_member_callers(std::string_view name, std::string_view member,
                                            const InterfaceMemberCalls& calls);

// For a bare name: a note naming the interfaces whose values the name's
// recorded calls are made through (`Parser.parse`, 2 calls), so that an
// answer of "no callers" of `parse` points at them; "" when there are none.
std::string interface_calls_note(const backend::Backend& graph, std::string_view name);
// The same over the name's unlinked calls on objects, already read
// (Backend::unlinked_calls_named with RecordedCalls::OnObjects).
std::string interface_calls_note(const backend::Backend& graph, std::string_view name,
                                 const backend::UnlinkedCalls& calls);

}  // namespace handlers_core
