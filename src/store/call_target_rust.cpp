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
#include <utility>
#include <vector>

#include "parse/rust_closure_types.h"
#include "parse/rust_crates.h"
#include "parse/call_rules.h"
#include "parse/rust_held.h"
#include "parse/rust_smart_pointers.h"
#include "store/call_target_state.h"

namespace call_targets {

namespace {

// The files a module of the crate may be: `flavors::array` is
// `flavors/array.rs` or `flavors/array/mod.rs`, wherever the crate's root.
parser::ModulePaths rust_module_files(std::string_view module) {
  // (`crate::`, `self::` and `super::` lead from the crate's root or the
  // caller's module, which the paths' tails need not say.)
  for (bool leading = true; leading;) {
    leading = false;
    for (std::string_view word : {"crate", "self", "super"})
      if (module == word) module = {};
      else if (module.starts_with(word) && module.substr(word.size()).starts_with("::"))
        module.remove_prefix(word.size() + 2), leading = true;
  }
  if (module.empty()) return {};
  std::string folder;
  for (std::size_t at = 0; at < module.size();) {
    const std::size_t next = module.find("::", at);
    if (!folder.empty()) folder += '/';
    folder += module.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    at = next == std::string_view::npos ? module.size() : next + 2;
  }
  parser::ModulePaths paths;
  paths.tails = {"/" + folder + ".rs", "/" + folder + "/mod.rs"};
  return paths;
}

// Where a route starts: the type as the caller's file wrote it, its
// modules and arguments with it, or a type's name alone.
graph::RustHeld route_start(const std::string& holder) {
  if (holder.find("::") == std::string::npos && holder.find('<') == std::string::npos) return graph::RustHeld{holder};
  return graph::rust_held(holder, std::nullopt);
}

}  // namespace

Resolver::State::Search Resolver::State::rust_type_method(const std::string& type, std::string_view module,
                                                          std::string_view method, const Kept* caller,
                                                          const std::string& written_in, Kept*& out) {
  out = nullptr;
  // `::indexmap::map::OccupiedEntry`, a path from the root (a first name
  // only a `use` path starts from): in the 2015 edition a module of the
  // caller's crate, whose `src/` then holds its file; with none there,
  // another crate's type, which runs none of the crate's methods (toml_edit's
  // own OccupiedEntry of easy/map.rs took its calls).
  if (module.starts_with("::")) {
    module.remove_prefix(2);
    const std::string_view root = module.substr(0, module.find("::"));
    const std::size_t sources = caller == nullptr ? std::string::npos : caller->node.file.find("/src/");
    if (sources != std::string::npos && !root.empty()) {
      if (need_every_file()) return Search::Waiting;
      const std::string file = caller->node.file.substr(0, sources + 5) + std::string(root);
      if (!known_file(file + ".rs") && !known_file(file + "/mod.rs")) return Search::Outside;
    }
  }
  // A type named through a module is the one that module's file declares
  // (of crossbeam's three `Channel`s, `flavors::array`'s); where no file
  // of it declares one (a module written inline, a re-export of the
  // library's `vec`), one of the name in another file, never the caller's
  // own type of that name.
  if (const parser::ModulePaths files = rust_module_files(module); !files.empty()) {
    if (need_name(type)) return Search::Waiting;
    const bool declared_there = std::ranges::any_of(named(fold(type)), [&](const Kept* kept) {
      return kept->class_like && kept->node.name == type && kept->language == Language::Rust &&
             (caller == nullptr || kept->key == caller->key) && parser::in_module(files, kept->node.file);
    });
    return find_in_classes({type}, method, caller, out, false, declared_there ? &files : nullptr, -1, declared_there);
  }
  // A type named bare in another file's declaration is the one that file
  // sees first: its own (`-> Sender<'_, T>` in flavors/array.rs).
  std::string before = std::exchange(deciding_type_file, written_in);
  Search found = find_in_classes({type}, method, caller, out, false, nullptr, -1, true);
  deciding_type_file = std::move(before);
  return found;
}

Resolver::State::Search Resolver::State::rust_held_method(const graph::RustHeld& held, std::string_view method,
                                                          const Kept* caller, const std::string& written_in,
                                                          Kept*& out) {
  if (Search found = rust_type_method(held.type, held.module, method, caller, written_in, out); found != Search::None)
    return found;
  out = nullptr;
  // A wrapper of the project that derefs to what it holds (`Guard<Waker>`,
  // `counter::Sender<flavors::array::Channel<T>>`).
  for (std::size_t i = 0; i < held.arguments.size(); ++i) {
    const std::string_view module = graph::rust_module_of(held, static_cast<int>(i));
    if (Search found = rust_type_method(held.arguments[i], module, method, caller, written_in, out);
        found != Search::None)
      return found;
    out = nullptr;
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::rust_route(const CallEvidence& evidence, const Kept* caller,
                                                    std::string_view method, Kept*& out) {
  out = nullptr;
  graph::RustHeld current = route_start(evidence.holder);
  // The file whose declaration named the type reached so far, when a
  // step read one there ("" for the caller's own).
  std::string written_in;
  // Whether the value reached was read from a field list written before
  // fields kept their `Box`, `Rc` or `Arc`: the pointer may be lost.
  bool pointer_unknown = false;
  for (const parser::FieldHop& hop : evidence.fields) {
    pointer_unknown = false;
    // `unwrap()` of an `Option<Parser>`, `lock()` of a `Mutex<State>`: the
    // value held.
    // (The value as written when the holder's text says it, its own
    // arguments kept: the `Result<DirEntry>` of an `Option<Result<DirEntry>>`.)
    if (hop.kind == parser::FieldHop::Kind::Returns && graph::rust_passes_value_on(hop.name) &&
        !current.arguments.empty() && graph::rust_std_value_holder(current.type)) {
      graph::RustHeld value{current.arguments.front()};
      value.module = std::string(graph::rust_module_of(current, 0));
      if (const std::size_t open = current.written.find('<');
          open != std::string::npos && current.written.ends_with('>') && value.module.empty()) {
        graph::RustHeld written =
            graph::rust_held(std::string_view(current.written).substr(open + 1, current.written.size() - open - 2),
                             std::nullopt);
        if (written.type == value.type && written.module.empty()) value = std::move(written);
      }
      current = std::move(value);
      continue;
    }
    // `self.g.edges.get(i)` of a `Vec<Edge<E, Ix>>`, `take()` of an Option:
    // an Option of the element, or the same Option.
    if (hop.kind == parser::FieldHop::Kind::Returns)
      if (std::optional<graph::RustHeld> option = graph::rust_std_option_result(current, hop.name)) {
        current = std::move(*option);
        continue;
      }
    if (current.type.empty() || current.type_parameter) return Search::None;
    std::string held;
    if (hop.kind == parser::FieldHop::Kind::Returns) {
      Kept* declared = nullptr;
      if (Search found = rust_held_method(current, hop.name, caller, written_in, declared); found != Search::Found)
        return found;
      if (declared->language != Language::Rust) return Search::None;
      if (need_class(declared->node.id)) return Search::Waiting;
      held = classes[declared->node.id].returned;
      written_in = declared->node.file;
    } else if (hop.kind == parser::FieldHop::Kind::Field) {
      if (Search found = field_of(current.type, hop.name, caller, held); found != Search::Found) return found;
      written_in.clear();
      pointer_unknown = field_holder == nullptr || field_holder->language != Language::Rust ||
                        !classes[field_holder->node.id].fields.contains(
                            std::string(parser::rust_smart_pointers_kept_key()));
    } else if (hop.kind == parser::FieldHop::Kind::Argument && hop.argument >= 0 && hop.parameter >= 0) {
      // A closure handed to the type's function (`Context::with(|cx| ..)`):
      // what that function's closure bound hands its parameter.
      Kept* declared = nullptr;
      if (Search found = rust_held_method(current, hop.name, caller, written_in, declared); found != Search::Found)
        return found;
      if (declared->language != Language::Rust) return Search::None;
      std::optional<std::string> given = parser::rust_closure_parameter_type(
          declared->node.signature, static_cast<std::size_t>(hop.argument), static_cast<std::size_t>(hop.parameter));
      if (!given) return Search::None;
      held = std::move(*given);
      written_in = declared->node.file;
    } else {
      return Search::None;
    }
    if (held.empty()) return Search::None;
    current = graph::rust_held(held, current.type);
  }
  // (A result written with the impl's type parameters, `-> &T`, says
  // nothing here.)
  if (current.type.empty() || current.type_parameter) return Search::None;
  // A library trait's method (`clone`, `cmp`) on a field an older store's
  // list gives: a `Box` or `Rc` around it would answer the call, so the
  // call stays unlinked, as it was, until that file is indexed again.
  if (pointer_unknown) {
    const parser::NameSet* library = parser::call_rules(Language::Rust).builtin_methods;
    if (library != nullptr && library->contains(method)) return Search::None;
  }
  // `self.ty.clone()` of `ty: Box<Type>`: the pointer's own impl runs.
  if (!current.pointer.empty() && parser::rust_smart_pointer_answers(current.pointer, method)) return Search::Outside;
  if (need_name(current.type)) return Search::Waiting;
  const bool project_type = std::ranges::any_of(named(fold(current.type)), [&](const Kept* kept) {
    return kept->class_like && kept->node.name == current.type && (caller == nullptr || kept->key == caller->key);
  });
  // (A library's type the crate's extension trait gives a method, as the
  // caller's own file may: combine's `input.reset(before).committed()` on
  // the `Result` a bound's method declares.)
  if (!project_type) {
    if (const Search extended = rust_library_type_extension(current.type, method, caller, "", out);
        extended != Search::None)
      return extended;
    return graph::rust_std_library_type(current.type) ? Search::Outside : Search::None;
  }
  if (Search found = rust_held_method(current, method, caller, written_in, out); found != Search::None) return found;
  out = nullptr;
  return Search::Outside;
}

Resolver::State::Search Resolver::State::rust_module_trait_method(const std::string& module, const std::string& trait,
                                                                  std::string_view method, const Kept* caller,
                                                                  Kept*& out) {
  out = nullptr;
  if (need_name(trait)) return Search::Waiting;
  const std::string file_of_module = "/" + module + ".rs", folder_of_module = "/" + module + "/mod.rs";
  // (Only a trait answers: a `use` from the crate's root, `de/value`,
  // reads like another crate's path, and a crate's own `de.rs` may hold a
  // struct of the library trait's name, `Deserializer`.)
  std::vector<Kept*> declared;
  for (Kept* kept : named(fold(trait)))
    if (kept->class_like && kept->node.name == trait && kept->language == Language::Rust &&
        kept->node.node_type == "INTERFACE" &&
        (caller == nullptr || kept->key == caller->key) &&
        (kept->node.file.ends_with(file_of_module) || kept->node.file.ends_with(folder_of_module)))
      declared.push_back(kept);
  return first_method_of(declared, method, caller, out);
}

Resolver::State::Search Resolver::State::rust_module_traits_method(const std::vector<parser::ModuleRef>& traits,
                                                                   std::string_view method, const Kept* caller,
                                                                   Kept*& out) {
  out = nullptr;
  Kept* only = nullptr;
  bool waiting = false;
  for (const parser::ModuleRef& ref : traits) {
    Kept* found = nullptr;
    const Search search = rust_module_trait_method(ref.module, ref.path, method, caller, found);
    if (search == Search::Waiting) waiting = true;
    if (search != Search::Found) continue;
    // (Two traits in scope declaring the name leave the call ambiguous.)
    if (only != nullptr && only != found) return Search::None;
    only = found;
  }
  if (waiting) return Search::Waiting;
  if (only == nullptr) return Search::None;
  out = only;
  return Search::Found;
}

Resolver::State::Search Resolver::State::rust_module_function(const std::string& module, std::string_view name,
                                                             const Kept* caller, Kept*& out) {
  out = nullptr;
  const parser::ModulePaths files = rust_module_files(module);
  if (files.empty()) return Search::None;
  if (need_name(name)) return Search::Waiting;
  Kept* only = nullptr;
  for (Kept* kept : named(fold(name))) {
    if (!kept->target || kept->method || kept->class_like || kept->language != Language::Rust ||
        kept->short_name != name || (caller != nullptr && kept->key != caller->key) ||
        !parser::in_module(files, kept->node.file))
      continue;
    if (caller != nullptr && parser::rust_crates_apart(caller->node.file, kept->node.file)) continue;
    // (`cfg` twins of one file are one function to its callers.)
    if (only != nullptr && only->node.file != kept->node.file) return Search::None;
    if (only == nullptr) only = kept;
  }
  if (only == nullptr) return Search::None;
  out = only;
  return Search::Found;
}

}  // namespace call_targets
