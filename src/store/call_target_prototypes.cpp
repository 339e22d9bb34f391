// JavaScript objects of a constructor function (`function Ruler() {..}`,
// its methods assigned as `Ruler.prototype.push = function (..)`): no
// class node holds those methods, so a call on an object of the type
// (`this.ruler = new Ruler()`, then `this.ruler.push(..)` in another file)
// found no class of the name and, `push` being an array's method too, no
// match by name either (markdown-it's parsers, mysql's protocol parser).
// The graph keeps such a method as a function of the constructor's file
// given to a property: the one of the method's name there is what runs.
// See call_targets.h.
#include <string>

#include "parse/call_rules.h"
#include "store/call_target_state.h"
#include "store/name_folding.h"

namespace call_targets {

Resolver::State::Search Resolver::State::constructor_function_method(std::string_view owner, bool loose,
                                                                       std::string_view method, const Kept* caller,
                                                                       Kept*& out) {
  out = nullptr;
  if (caller == nullptr || caller->node.file.empty()) return Search::None;
  // (A name only like the object's, `this._ruler`, is its class's as a
  // class named so would be.)
  while (loose && owner.starts_with('_')) owner.remove_prefix(1);
  if (owner.empty() || !parser::is_identifier(owner)) return Search::None;
  if (!loose && (owner.front() < 'A' || owner.front() > 'Z')) return Search::None;
  if (need_name(owner) || need_name(method)) return Search::Waiting;
  const std::string& caller_file = caller->node.file;
  if (need_imports(caller_file)) return Search::Waiting;
  const std::string folded_owner(fold(owner));
  const Kept* constructor = nullptr;
  for (const Kept* kept : named(folded_owner)) {
    if (kept->key != caller->key) continue;
    const bool same_name = loose ? fold(kept->node.name) == folded_owner : kept->node.name == owner;
    if (!same_name) continue;
    // A class of the name is the class search's, which found no method.
    if (kept->class_like) return Search::None;
    if (kept->language != Language::JavaScript || kept->method || !kept->target || !kept->declared_function ||
        kept->node.name.empty() || kept->node.name.front() < 'A' || kept->node.name.front() > 'Z')
      continue;
    if (kept->node.file != caller_file && !imported_by(caller_file, kept->node.file)) continue;
    // Two constructors of the name in sight: which one made the object is
    // not known here.
    if (constructor != nullptr && constructor->node.file != kept->node.file) return Search::None;
    constructor = kept;
  }
  if (constructor == nullptr) return Search::None;
  Kept* found = nullptr;
  for (Kept* kept : named(fold(method))) {
    if (kept->node.file != constructor->node.file || kept->node.name != method || kept->method ||
        kept->node.node_type != "FUNCTION" || !kept->target || !kept->node.signature.empty() ||
        kept->node.id == caller->node.id)
      continue;
    // (Two functions of the name given to properties there: which object
    // holds which is not known here.)
    if (found != nullptr) return Search::None;
    found = kept;
  }
  if (found == nullptr) return Search::None;
  out = found;
  return Search::Found;
}

}  // namespace call_targets
