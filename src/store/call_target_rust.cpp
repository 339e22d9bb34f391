// Rust calls on a value that other files' declarations type: the caller's
// file names where the way starts (a type it cannot see into, `builder:
// ParserBuilder`, or a variant of another file's enum) and the steps
// (`build()`, the field `Class.0`); each step is read in the file that
// declares the type reached so far: a struct's or variant's field from the
// fields its node keeps, a method's result from its declared return type.
// The last type's method (its impls', its traits') is the one that runs;
// a value of the standard library runs none of the project's.
#include <algorithm>
#include <string>
#include <vector>

#include "parse/rust_held.h"
#include "store/call_target_state.h"

namespace call_targets {

Resolver::State::Search Resolver::State::rust_route(const CallEvidence& evidence, const Kept* caller,
                                                    std::string_view method, Kept*& out) {
  out = nullptr;
  graph::RustHeld current{evidence.holder};
  for (const parser::FieldHop& hop : evidence.fields) {
    // `unwrap()` of an `Option<Parser>`, `lock()` of a `Mutex<State>`: the
    // value held.
    if (hop.kind == parser::FieldHop::Kind::Returns && graph::rust_passes_value_on(hop.name) &&
        !current.arguments.empty() && graph::rust_std_value_holder(current.type)) {
      current = graph::RustHeld{current.arguments.front()};
      continue;
    }
    if (current.type.empty() || current.type_parameter) return Search::None;
    std::string held;
    if (hop.kind == parser::FieldHop::Kind::Returns) {
      Kept* declared = nullptr;
      if (Search found = find_in_classes({current.type}, hop.name, caller, declared, false, nullptr, -1, true);
          found != Search::Found)
        return found;
      if (declared->language != Language::Rust) return Search::None;
      if (need_class(declared->node.id)) return Search::Waiting;
      held = classes[declared->node.id].returned;
    } else if (hop.kind == parser::FieldHop::Kind::Field) {
      if (Search found = field_of(current.type, hop.name, caller, held); found != Search::Found) return found;
    } else {
      return Search::None;
    }
    if (held.empty()) return Search::None;
    current = graph::rust_held(held, current.type);
  }
  // (A result written with the impl's type parameters, `-> &T`, says
  // nothing here.)
  if (current.type.empty() || current.type_parameter) return Search::None;
  if (need_name(current.type)) return Search::Waiting;
  const bool project_type = std::ranges::any_of(named(fold(current.type)), [&](const Kept* kept) {
    return kept->class_like && kept->node.name == current.type && (caller == nullptr || kept->key == caller->key);
  });
  if (!project_type) return graph::rust_std_library_type(current.type) ? Search::Outside : Search::None;
  if (Search found = find_in_classes({current.type}, method, caller, out, false, nullptr, -1, true);
      found != Search::None)
    return found;
  out = nullptr;
  // A wrapper of the project that derefs to what it holds (`Guard<Waker>`).
  if (!current.arguments.empty()) {
    if (Search found = find_in_classes(current.arguments, method, caller, out, false, nullptr, -1, true);
        found != Search::None)
      return found;
    out = nullptr;
  }
  return Search::Outside;
}

Resolver::State::Search Resolver::State::rust_module_trait_method(const std::string& module, const std::string& trait,
                                                                  std::string_view method, const Kept* caller,
                                                                  Kept*& out) {
  out = nullptr;
  if (need_name(trait)) return Search::Waiting;
  const std::string file_of_module = "/" + module + ".rs", folder_of_module = "/" + module + "/mod.rs";
  std::vector<Kept*> declared;
  for (Kept* kept : named(fold(trait)))
    if (kept->class_like && kept->node.name == trait && kept->language == Language::Rust &&
        (caller == nullptr || kept->key == caller->key) &&
        (kept->node.file.ends_with(file_of_module) || kept->node.file.ends_with(folder_of_module)))
      declared.push_back(kept);
  return first_method_of(declared, method, caller, out);
}

}  // namespace call_targets
