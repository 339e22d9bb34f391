// C++ overrides of a method the object's class only declares: what runs
// is the method of the object's own class, of a class deriving from it,
// or of one of its bases, never a same-named method of another hierarchy
// (`iter->Next()` on an `Iterator*` is no `Random::Next`; `list.end()` on
// a `List<T>` whose methods lie in a file the graph does not hold is no
// `ByteVector::end`). The graph holds bases upwards only (a class's
// EXTENDS edges), so each candidate's class is walked up towards the
// object's. See call_targets.h.
#include <deque>
#include <string>
#include <unordered_set>

#include "parse/call_rules.h"
#include "store/call_target_state.h"

namespace call_targets {

std::string_view class_of(const Kept& method) {
  if (!method.qualifier.empty()) {
    // (A definition after a macro, `PUGI__FN xml_parse_result
    // xml_document::load(...)`, is named with its return type: its class
    // is the last word.)
    std::string_view qualifier = method.qualifier;
    if (const std::size_t space = qualifier.find_last_of(" *&"); space != std::string_view::npos)
      qualifier.remove_prefix(space + 1);
    return qualifier;
  }
  return parser::short_callee_name(method.holder_name);
}

Resolver::State::Search Resolver::State::walk_bases(std::string_view start, std::string_view key,
                                                    const std::function<bool(std::string_view)>& reached) {
  std::deque<std::string> names{std::string(start)};
  std::unordered_set<std::string> seen;
  bool waiting = false;
  while (!names.empty() && seen.size() < kMaxClasses) {
    std::string name = std::move(names.front());
    names.pop_front();
    if (!seen.insert(name).second) continue;
    if (reached(name)) return Search::Found;
    if (need_name(name)) {
      waiting = true;
      continue;
    }
    // Every class of that name: which one is meant is not known here, and
    // any of them leading on keeps the walk going.
    for (const Kept* cls : named(fold(name))) {
      if (!cls->class_like || cls->key != key || parser::short_callee_name(cls->node.name) != name) continue;
      if (need_class(cls->node.id)) {
        waiting = true;
        continue;
      }
      for (const std::string& base : classes[cls->node.id].bases)
        names.emplace_back(parser::short_callee_name(base));
    }
  }
  return waiting ? Search::Waiting : Search::None;
}

Resolver::State::Search Resolver::State::heirs_of(const std::string& owner, std::string_view method, const Kept* caller,
                                                  std::unordered_set<const Kept*>& out) {
  out.clear();
  // Only a method the object's class (or a base) declares is overridden:
  // where the hierarchy names no such method at all, the object's class
  // may be misread (a local of one block typed by a same-named variable
  // of another, an alias taken for a class of its name), and the match by
  // name stands as it was.
  std::string returned;
  if (Search declared = declared_return(owner, method, caller, returned); declared != Search::Found) return declared;
  if (need_name(method)) return Search::Waiting;
  const std::string_view key = caller != nullptr ? caller->key : std::string_view("c");
  const std::string wanted(parser::short_callee_name(owner));
  // The object's class and its bases: a method of one of them is
  // inherited (one the walk over methods by name did not meet, its class
  // written apart from its name).
  std::unordered_set<std::string> ancestors;
  Search walked = walk_bases(wanted, key, [&](std::string_view name) {
    ancestors.emplace(name);
    return false;
  });
  if (walked == Search::Waiting) return walked;
  bool waiting = false;
  // (The object's type written with its namespace, `grpc_generator::
  // Service*`: a method held by a class of its name written in another
  // namespace is another class's, no override.)
  const bool scoped = !deciding_owner_scope.empty() && deciding_scoped_owner == owner;
  for (const Kept* kept : named(fold(method))) {
    if (!kept->target || kept->class_like || kept->short_name != method || kept->key != key) continue;
    const std::string_view cls = class_of(*kept);
    if (!kept->holder_id.empty() && scope_ruled_out.contains(kept->holder_id)) continue;
    if (scoped && cls == wanted && !kept->holder_id.empty()) {
      if (need_class(kept->holder_id)) {
        waiting = true;
        continue;
      }
      if (!parser::qualifier_names_scope(deciding_owner_scope, class_scope(kept->holder_id))) continue;
    }
    // A holder the reader cannot tell: the match by name stands.
    if (cls.empty() || ancestors.contains(std::string(cls))) {
      out.insert(kept);
      continue;
    }
    const Search heir = walk_bases(cls, key, [&](std::string_view name) { return name == wanted; });
    if (heir == Search::Waiting) waiting = true;
    else if (heir == Search::Found) out.insert(kept);
  }
  return waiting ? Search::Waiting : Search::Found;
}

}  // namespace call_targets
