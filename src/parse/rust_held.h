// What a Rust value holds as the declarations say: a type by its name, a
// type parameter, or a way through another file's declarations. Read from
// the texts the walker keeps (no expression types: the grammar gives none)
// by the file's linker, and by the cross-file resolver where the way goes
// through other files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/call_evidence.h"

namespace graph {

// What a Rust receiver holds, as declared: a type by its name, or a type
// parameter (whose bounds say which trait's method runs); neither when
// nothing declares it.
struct RustHeld {
  std::string type;
  bool type_parameter = false;
  // Another module's type named like the file's own (`ast::parse::Parser`
  // held by `struct Parser`): none of the file's methods.
  bool elsewhere = false;
  // The type parameter's name ("R"), when type_parameter.
  std::string parameter;
  // The type's arguments by their types' names (`Waker` of `Lock<'a,
  // Waker>`), lifetimes and type parameters left out; and whether a type
  // parameter was among them (`Guard<'_, T>` of an impl's method).
  std::vector<std::string> arguments;
  bool generic_arguments = false;
  // A value of a type the file cannot name that derefs to one of
  // `arguments`, or to nothing of the project when there are none (what
  // `lock()` of a `Mutex<Waker>` gives, or `**self`).
  bool opaque = false;
  // A value reached from a type another file declares, through its fields
  // or its methods' results (`builder.build()` of a `ParserBuilder`, the
  // field of `HirKind::Class(cls)`), which only that file says: the type
  // the way starts at and the steps, for the resolver to follow. `type`
  // is then what the builders' custom leaves when the way is lost (the
  // holder itself), or "".
  std::string route_holder;
  std::vector<parser::FieldHop> route;
  // The module `type` is named through, as written (`flavors::array` of
  // `flavors::array::Channel<T>`, `crate::counter`), and each argument's (beside `arguments`, "" for one named
  // bare): a crate whose modules declare types of one name (three
  // `Channel`s) is told apart by them alone. And the type as written,
  // references and smart pointers taken off, which a route hands on
  // whole when a module names it, for the resolver to read the same way.
  std::string module;
  std::vector<std::string> argument_modules;
  std::string written;
  // The `Box`, `Rc` or `Arc` the type was written inside (`Box<Type>`,
  // `&Rc<Type>`), "" for none or not known: its own impls of the
  // library's traits answer `clone`, `cmp` and the like
  // (rust_smart_pointer_answers), what it holds every other method.
  std::string pointer;
};

// Whether the type, or one of its arguments, is named through a module.
bool rust_named_through_module(const RustHeld& held);
// The module a type (or argument) of `held` is named through: its own for
// -1, argument `index`'s otherwise; "" when named bare or not known.
std::string_view rust_module_of(const RustHeld& held, int index);

// The type `type` (as a Rust declaration writes it) holds; `owner` is the
// type `Self` names.
RustHeld rust_held(std::string_view type, const std::optional<std::string>& owner);
// Whether a call of `method` on a standard holder of values (an Option, a
// Result, a lock) gives the value it holds, or a guard of it.
bool rust_passes_value_on(std::string_view method);
bool rust_std_value_holder(std::string_view type);
// What a standard Option's or sequence's method gives that is an Option
// again: `take()` of an Option the same Option, `pop()` or `get(i)` of a
// `Vec<T>` an Option of T; none for any other method or holder.
std::optional<RustHeld> rust_std_option_result(const RustHeld& holder, std::string_view method);
// Whether `method` is one that rust_std_option_result reads.
bool rust_std_option_method(std::string_view method);
// Whether `type` (a last name) is a primitive or a type of the standard
// library whose methods give library values in turn.
bool rust_std_library_type(std::string_view type);

}  // namespace graph
