// What a Rust receiver holds, as the caller's file declares it, and where
// a method call on it goes when its type has no such method of its own:
// through `Deref` to what the type wraps. The grammar gives no expression
// types, so a receiver is read from its text as the walker kept it
// (`Type::inner.lock()` of `self.inner.lock()`), against the file's
// declarations: parameters, `let`s, fields and declared results.
#include <algorithm>

#include "base/text.h"
#include "parse/call_linking.h"
#include "parse/rust_uses.h"

namespace graph {
namespace {

using parser::ParsedEntity;

// How many receivers and locals one receiver's type is read through.
constexpr int kDeepestRustChain = 16;

bool starts_upper(std::string_view text) { return !text.empty() && text.front() >= 'A' && text.front() <= 'Z'; }

// The type's arguments between its outer `<` and `>` (`'a, R, Waker`),
// split where no bracket is open.
std::vector<std::string_view> type_arguments(std::string_view inside) {
  std::vector<std::string_view> pieces;
  int depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const char c = inside[i];
    if (c == '<' || c == '(' || c == '[') ++depth;
    else if (c == '>' || c == ')' || c == ']') --depth;
    else if (c == ',' && depth == 0) {
      pieces.push_back(inside.substr(from, i - from));
      from = i + 1;
    }
  }
  pieces.push_back(inside.substr(from));
  return pieces;
}

// The item an iterator type written out names (`&'a Value` of `Box<dyn
// Iterator<Item = &'a Value> + 'a>` or of `impl DoubleEndedIterator<Item =
// &'a Value>`); "" for any other type.
std::string_view iterator_item(std::string_view type) {
  for (bool changed = true; changed;) {
    changed = false;
    type = base::trim(type);
    for (std::string_view word : {"dyn ", "impl "})
      if (type.starts_with(word)) type.remove_prefix(word.size()), changed = true;
    if (type.starts_with("Box<") && type.ends_with('>'))
      type = type.substr(4, type.size() - 5), changed = true;
  }
  for (std::string_view trait : {"Iterator<", "DoubleEndedIterator<", "ExactSizeIterator<"}) {
    if (!type.starts_with(trait)) continue;
    // (The trait's arguments end at their own `>`; marker traits and
    // lifetimes may follow, ` + 'a`.)
    int depth = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = trait.size() - 1; i < type.size() && close == std::string_view::npos; ++i)
      if (type[i] == '<') ++depth;
      else if (type[i] == '>' && --depth == 0) close = i;
    if (close == std::string_view::npos) return {};
    for (std::string_view piece : type_arguments(type.substr(trait.size(), close - trait.size()))) {
      piece = base::trim(piece);
      if (!piece.starts_with("Item")) continue;
      piece = base::trim(piece.substr(4));
      if (piece.starts_with('=')) return base::trim(piece.substr(1));
    }
    return {};
  }
  return {};
}

// The standard library's guards and smart values, whose methods reach the
// value they hold (`MutexGuard<Waker>` runs Waker's `register()`), and the
// padding wrapper the crossbeam crates share (`CachePadded<AtomicEpoch>`'s
// `load()` is AtomicEpoch's), which has no method of its own.
bool std_deref_wrapper(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"MutexGuard", "RwLockReadGuard", "RwLockWriteGuard", "Ref",
                                                "RefMut",     "Cow",             "ManuallyDrop",     "Pin",
                                                "ReentrantMutexGuard", "AssertUnwindSafe", "CachePadded"};
  return std::ranges::find(kTypes, type) != std::end(kTypes);
}

// The standard library's holders whose accessors (`lock()`, `borrow()`,
// `as_ref()`, `unwrap()`) give what they hold, or a guard of it.
bool std_value_holder(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"Mutex",  "RwLock", "RefCell",        "Cell",      "OnceCell",
                                                "Weak",   "Option", "Result",         "UnsafeCell", "ReentrantMutex"};
  return std_deref_wrapper(type) || std::ranges::find(kTypes, type) != std::end(kTypes);
}

// A primitive (`str`, `usize`: written in lower case) or a type of the
// standard library whose methods give values of the library in turn; a
// type the file cannot place is none of them (a glob import may bring it).
bool std_library_type(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"String",  "Vec",     "Option",   "Result",   "HashMap", "HashSet",
                                                "BTreeMap", "BTreeSet", "VecDeque", "Cow",      "Path",    "PathBuf",
                                                "OsStr",   "OsString", "Duration", "Instant",  "File",    "Formatter"};
  if (type.empty()) return false;
  if (type.front() >= 'a' && type.front() <= 'z') return true;
  return std::ranges::find(kTypes, type) != std::end(kTypes);
}

// Accessors that give the held value, a reference to it or a guard of it.
bool passes_value_on(std::string_view method) {
  static constexpr std::string_view kMethods[] = {
      "lock",  "try_lock",   "read",      "write",  "try_read",     "try_write", "borrow", "borrow_mut",
      "try_borrow", "try_borrow_mut", "get_mut", "as_ref", "as_mut", "as_deref", "as_deref_mut", "deref",
      "deref_mut", "unwrap", "expect", "upgrade", "into_inner"};
  return std::ranges::find(kMethods, method) != std::end(kMethods);
}

// Where each bracket of `text` outside quoted text opens, read forward
// (`parser("]").parse()` holds a "]" that closes nothing): the opening of
// the group that ends the text, and the last `.` outside every group;
// npos for either when there is none or the brackets do not balance.
struct OuterMarks {
  std::size_t final_open = std::string_view::npos;
  std::size_t last_dot = std::string_view::npos;
  // Where the last ` as ` outside brackets begins, and whether a space
  // outside brackets comes before the first one (`a - 1 as u64`, whose
  // value the operator's impl gives, not the cast).
  std::size_t last_cast = std::string_view::npos;
  bool spaced_before_cast = false;
};

OuterMarks outer_marks(std::string_view text) {
  OuterMarks marks;
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c == '\'' && i + 2 < text.size() && (text[i + 2] == '\'' || text[i + 1] == '\\')) {
      // A char literal ('(', '\''); a lifetime has no closing quote.
      const std::size_t close = text.find('\'', i + 2);
      if (close != std::string_view::npos) i = close;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      open.push_back(i);
    } else if (c == ')' || c == ']' || c == '}') {
      if (open.empty()) return {};
      const std::size_t from = open.back();
      open.pop_back();
      if (open.empty() && i + 1 == text.size()) marks.final_open = from;
    } else if (c == '.' && open.empty()) {
      marks.last_dot = i;
    } else if (c == ' ' && open.empty()) {
      if (text.substr(i, 4) == " as " && i > 0) {
        marks.last_cast = i;
        i += 3;
      } else if (marks.last_cast == std::string_view::npos) {
        marks.spaced_before_cast = true;
      }
    }
  }
  if (!open.empty()) return {};
  return marks;
}

std::size_t final_group_open(std::string_view text) { return outer_marks(text).final_open; }
std::size_t last_outer_dot(std::string_view text) { return outer_marks(text).last_dot; }
// The ` as ` of a cast that gives the whole text's value, npos for none.
std::size_t last_outer_cast(std::string_view text) {
  const OuterMarks marks = outer_marks(text);
  return marks.spaced_before_cast ? std::string_view::npos : marks.last_cast;
}

// A value reached from `holder` one step further: through its route when
// it has one, else from its type, which another file declares.
// (A type named through the crate's modules goes as written, `whole`:
// which module's type of the name it is, and what its arguments are, the
// resolver reads there.)
RustHeld routed(const RustHeld& holder, parser::FieldHop hop, std::string fallback, bool whole = false) {
  RustHeld out;
  out.route_holder = !holder.route.empty() ? holder.route_holder : whole ? holder.written : holder.type;
  out.route = holder.route;
  out.elsewhere = holder.elsewhere;
  out.route.push_back(std::move(hop));
  out.type = std::move(fallback);
  return out;
}

// rust_held, its smart pointer taken off.
RustHeld rust_held_bare(std::string_view type, const std::optional<std::string>& owner);

}  // namespace

bool rust_passes_value_on(std::string_view method) { return passes_value_on(method); }

namespace {

constexpr std::string_view kSameOption[] = {"take", "cloned", "copied", "or", "filter", "replace"};
constexpr std::string_view kElementOption[] = {"pop", "pop_front", "pop_back", "first", "last", "front",
                                               "back", "get", "get_mut", "first_mut", "last_mut"};

}  // namespace

bool rust_std_option_method(std::string_view method) {
  return std::ranges::find(kSameOption, method) != std::end(kSameOption) ||
         std::ranges::find(kElementOption, method) != std::end(kElementOption);
}

std::optional<RustHeld> rust_std_option_result(const RustHeld& holder, std::string_view method) {
  if (!holder.route.empty() || holder.arguments.size() != 1 || holder.generic_arguments) return std::nullopt;
  if (holder.type == "Option" && std::ranges::find(kSameOption, method) != std::end(kSameOption)) return holder;
  static constexpr std::string_view kSequences[] = {"Vec", "VecDeque", "BinaryHeap", "SmallVec"};
  if (std::ranges::find(kSequences, holder.type) == std::end(kSequences) ||
      std::ranges::find(kElementOption, method) == std::end(kElementOption))
    return std::nullopt;
  // (The element as written, its own arguments kept: `Vec<Edge<E, Ix>>`.)
  RustHeld element{"Option"};
  element.arguments = holder.arguments;
  element.argument_modules = holder.argument_modules;
  if (const std::size_t open = holder.written.find('<'); open != std::string::npos && holder.written.ends_with('>'))
    element.written = "Option<" + holder.written.substr(open + 1);
  return element;
}

bool rust_std_value_holder(std::string_view type) { return std_value_holder(type); }
bool rust_std_library_type(std::string_view type) { return std_library_type(type); }

// The type a Rust declaration writes, as its methods are looked up:
// `Parser` of `&'a mut Parser<'s>`, `&dyn Visitor`, `Box<Node>` or
// `ast::Node`; `owner` for `Self`. A one-letter name is a type parameter
// (its bounds are written apart). `impl Trait` (a parameter's, a result's)
// is some type of that trait, whose methods a call reaches as it does a
// trait object's: the trait's own.
RustHeld rust_held(std::string_view type, const std::optional<std::string>& owner) {
  std::string_view pointer;
  for (bool changed = true; changed;) {
    changed = false;
    while (!type.empty() && (type.front() == '&' || type.front() == ' ')) type.remove_prefix(1), changed = true;
    if (type.starts_with('\'')) {
      type.remove_prefix(std::min(type.find(' '), type.size()));
      changed = true;
    }
    for (std::string_view word : {"mut ", "dyn ", "impl "})
      if (type.starts_with(word)) type.remove_prefix(word.size()), changed = true;
    // (`&(dyn Subscriber + Send)`, as a reference to a trait object with
    // marker traits must be written.)
    if (type.starts_with('(') && type.ends_with(')') && type.find(',') == std::string_view::npos &&
        type.starts_with("(dyn "))
      type = type.substr(1, type.size() - 2), changed = true;
    // (`dyn Subscriber + Send + Sync`: the first trait has the methods; the
    // rest are marker traits and lifetimes.)
    if (const std::size_t plus = type.find('+'); plus != std::string_view::npos && type.find('<') > plus &&
                                                 type.find('(') > plus && !type.starts_with('\''))
      type = base::trim(type.substr(0, plus)), changed = true;
    for (std::string_view opening : {"Box<", "Rc<", "Arc<"})
      if (type.starts_with(opening) && type.ends_with('>')) {
        if (pointer.empty()) pointer = opening.substr(0, opening.size() - 1);
        type = type.substr(opening.size(), type.size() - opening.size() - 1);
        changed = true;
      }
  }
  RustHeld held = rust_held_bare(type, owner);
  held.pointer = std::string(pointer);
  return held;
}

namespace {

RustHeld rust_held_bare(std::string_view type, const std::optional<std::string>& owner) {
  // A raw pointer's methods (`ptr.add(n)`, `end.sub(1)`, `p.read()`) are
  // the library's: a call on one never reaches through to what it points at.
  // (What `as_ref()` of one gives is the pointee, the project's type or none.)
  if (type.starts_with("*const ") || type.starts_with("*mut ")) {
    RustHeld pointer;
    pointer.opaque = true;
    RustHeld pointee = rust_held(type.substr(type.find(' ') + 1), owner);
    if (starts_upper(pointee.type)) pointer.arguments.push_back(std::move(pointee.type));
    return pointer;
  }
  // A slice (`&[u8]`, `Box<[u8]>`) is a type of its own, "[u8]", whose
  // methods are the library's or an impl's the crate writes for it (`impl
  // Buf for &[u8]`), never those of a type of the file named otherwise. An
  // array's (`[u8; 4]`) are the library's.
  if (type.starts_with('[') && type.ends_with(']')) {
    if (type.find(';') != std::string_view::npos) return {.opaque = true};
    std::string slice;
    for (const char c : type)
      if (c != ' ') slice += c;
    return RustHeld{std::move(slice)};
  }
  const std::string_view written = base::trim(type);
  // The arguments by their types' names (`Waker` of `Lock<Waker>`); a
  // lifetime says nothing, a type parameter only that one was written.
  std::vector<std::string> arguments, argument_modules;
  bool generic_arguments = false;
  if (const std::size_t open = type.find('<'); open != std::string_view::npos && type.ends_with('>')) {
    for (std::string_view piece : type_arguments(type.substr(open + 1, type.size() - open - 2))) {
      piece = base::trim(piece);
      if (piece.empty() || piece.starts_with('\'')) continue;
      RustHeld argument = rust_held(piece, owner);
      if (argument.type_parameter) {
        generic_arguments = true;
      } else if (starts_upper(argument.type)) {
        arguments.push_back(std::move(argument.type));
        argument_modules.push_back(std::move(argument.module));
      }
    }
  }
  type = type.substr(0, type.find('<'));
  bool pathed = false;
  // Named through another module (`counter::Sender<C>` in a file with a
  // `struct Sender` of its own): that module's type. Only `self::`,
  // `super::` and `crate::` may lead back into this file.
  bool other_module = false;
  std::string_view module;
  if (const std::size_t at = type.rfind("::"); at != std::string_view::npos) {
    const std::string_view first = type.substr(0, type.find("::"));
    other_module = first != "self" && first != "super" && first != "crate" && first != "Self" && !first.empty();
    module = type.substr(0, at);
    type.remove_prefix(at + 2);
    pathed = true;
  }
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  if (!parser::is_identifier(type) || type == "impl") return {};
  if (type == "Self") return {owner.value_or(std::string()), false};
  if (type.size() == 1) return {{}, true, false, std::string(type)};
  // `ast: ast::parse::Parser` in `struct Parser`: another module's type of
  // the owner's own name, whose methods the owner's are not.
  RustHeld held{std::string(type), false, other_module || (pathed && owner && *owner == type)};
  held.arguments = std::move(arguments);
  held.argument_modules = std::move(argument_modules);
  held.generic_arguments = generic_arguments;
  held.module = std::string(module);
  held.written = std::string(written);
  return held;
}

}  // namespace

bool rust_named_through_module(const RustHeld& held) {
  return !held.module.empty() ||
         std::ranges::any_of(held.argument_modules, [](const std::string& module) { return !module.empty(); });
}

std::string_view rust_module_of(const RustHeld& held, int index) {
  if (index < 0) return held.module;
  // (Arguments another step added or dropped have no module beside them.)
  if (held.argument_modules.size() != held.arguments.size() || index >= static_cast<int>(held.arguments.size()))
    return {};
  return held.argument_modules[index];
}

RustHeld CallLinker::rust_receiver_type(const ParsedEntity* caller, std::string_view receiver) const {
  // `let guard = guard.lock();` names itself: each step reads a shorter
  // text or another local, and a chain of them ends here.
  if (rust_receiver_depth_ > kDeepestRustChain) return {};
  ++rust_receiver_depth_;
  RustHeld held = rust_receiver_type_at(caller, receiver);
  --rust_receiver_depth_;
  return rust_parameter_alias(caller, std::move(held));
}

RustHeld CallLinker::rust_parameter_alias(const ParsedEntity* caller, RustHeld held) const {
  // `pub type NodeIndex<Ix = DefaultIx> = Ix;` (petgraph's adjacency list
  // beside the graph's own `struct NodeIndex`): a value of `NodeIndex<Ix>`
  // is of the type parameter its one argument names, whose bounds say its
  // methods, never another module's type of the alias's name.
  if (held.type.empty() || held.type_parameter || !held.module.empty() || !caller) return held;
  const ParsedEntity* alias = nullptr;
  for (const ParsedEntity* e : named(held.type))
    if (e->kind == parser::NodeKind::Type && e->signature && e->name == held.type) alias = e;
  if (!alias || !parser::is_identifier(*alias->signature)) return held;
  const std::size_t open = held.written.find('<');
  if (open == std::string::npos || !held.written.ends_with('>')) return held;
  const std::vector<std::string_view> written = type_arguments(
      std::string_view(held.written).substr(open + 1, held.written.size() - open - 2));
  if (written.size() != 1) return held;
  const std::string argument(base::trim(written.front()));
  // (Only where the alias names a type parameter: the file declares no
  // type of that name, and the caller's function or impl bounds it.)
  if (!parser::is_identifier(argument) || *alias->signature == held.type || class_named(*alias->signature) ||
      class_named(argument))
    return held;
  const std::string key = "<" + argument + ">";
  // (Asking for the bound leaves unmoved the line the receiver's own
  // binding was found at, which the caller's chain reads on.)
  const std::uint64_t bound_at = bound_at_;
  const bool bounded =
      !typed_local(caller, key).empty() || (caller->parent && !rust_impl_bound(*caller->parent, key, caller).empty());
  bound_at_ = bound_at;
  if (!bounded) return held;
  RustHeld parameter;
  parameter.type_parameter = true;
  parameter.parameter = argument;
  return parameter;
}

std::string_view CallLinker::rust_associated_type(const ParsedEntity* caller, std::string_view written) const {
  std::string_view name = base::trim(written);
  while (name.starts_with('&')) name = base::trim(name.substr(1));
  if (name.starts_with("mut ")) name = base::trim(name.substr(4));
  if (!caller || !caller->parent || !name.starts_with("Self::") || !parser::is_identifier(name.substr(6)))
    return written;
  // (Two impls of the type giving the name two types, `Item` of an
  // `Iterator` and of an `IntoIterator`, say nothing.)
  const std::string field = "self." + std::string(name);
  std::string_view given;
  for (const parser::ParsedLocal& local : file_.locals) {
    if (local.scope != *caller->parent || local.name != field) continue;
    if (!given.empty() && given != local.type) return written;
    given = local.type;
  }
  return given.empty() ? written : given;
}

RustHeld CallLinker::rust_receiver_type_at(const ParsedEntity* caller, std::string_view receiver) const {
  // `(**self).fmt(f)`, `(*guard).m()`: what the value derefs to.
  if (receiver.starts_with('(') && receiver.ends_with(')') && final_group_open(receiver) == 0) {
    std::string_view inner = receiver.substr(1, receiver.size() - 2);
    std::size_t stars = 0;
    for (; !inner.empty() && (inner.front() == '*' || inner.front() == ' '); inner.remove_prefix(1))
      if (inner.front() == '*') ++stars;
    // `(5 as Limb).pow(n)`: a cast gives a value of the type it names,
    // a primitive (or an alias of one), whatever the crate's methods of
    // the name.
    if (stars == 0)
      if (const std::size_t as = last_outer_cast(inner); as != std::string_view::npos)
        return rust_held(base::trim(inner.substr(as + 4)), caller ? caller->parent : std::nullopt);
    if (stars == 0) return rust_receiver_type(caller, inner);
    // `*self` of `&self` is the impl's type; `**self` what it derefs to,
    // which the impl's header alone says.
    // (`(**self).at(i)` in `impl<T: Input> Input for &T`: a value the
    // impl's bound says, whose method is the file's trait's of the name,
    // or none of the project for a library trait's, `Display::fmt`.)
    if (inner == "self") {
      if (stars == 1 && caller && caller->parent) return {*caller->parent, false};
      return {.type_parameter = true};
    }
    RustHeld held = rust_receiver_type(caller, inner);
    // (A star takes off the smart pointer, `(*self.ty).clone()` of a
    // `Box<Type>` is Type's; or a reference to one, which the kept type no
    // longer tells apart: Type's, as before the pointer was kept.)
    held.pointer.clear();
    // (One star of a reference is the type the declaration names.)
    if (stars == 1 && !rust_derefs_to_arguments(held.type)) return held;
    if (!held.type.empty() && !rust_derefs_to_arguments(held.type)) held.arguments.clear();
    return {.arguments = std::move(held.arguments), .opaque = true};
  }
  // What a call returns (`parser(s).parse()`, `Type::flags().unicode()`,
  // `self.flags()` named so by the walker): the file's function's or
  // method's declared result.
  if (receiver.ends_with(')')) {
    const std::size_t open = final_group_open(receiver);
    if (open == std::string_view::npos) return {};
    // A method of another value (`Type::inner.lock()`, `parser(s).parse()`):
    // of what that value holds.
    if (const std::size_t dot = last_outer_dot(receiver.substr(0, open)); dot != std::string_view::npos) {
      const std::string_view method = receiver.substr(dot + 1, open - dot - 1);
      if (!parser::is_identifier(method)) return {};
      return rust_method_result(rust_receiver_type(caller, receiver.substr(0, dot)), method, caller);
    }
    const std::string_view called = receiver.substr(0, open);
    // `writer::Builder::new()`: a function of a type the crate's modules
    // name, which that module's file declares; what it returns is read
    // there (`-> Self`), the builders' custom the fallback.
    if (const std::size_t last = called.rfind("::"); last != std::string_view::npos && called.find("::") < last) {
      RustHeld type = rust_held(called.substr(0, last), caller ? caller->parent : std::nullopt);
      const std::string_view function = called.substr(last + 2);
      if (!parser::is_identifier(function) || !starts_upper(type.type) || !rust_through_crate_modules(type)) return {};
      // (`crate::error::Formatter` too is another module's, none of the
      // file's types of the name.)
      type.elsewhere = true;
      return routed(type, {std::string(function), false, parser::FieldHop::Kind::Returns}, type.type, true);
    }
    const std::size_t at = called.find("::");
    const std::string_view owner = at == std::string_view::npos ? std::string_view() : called.substr(0, at);
    const std::string_view function = at == std::string_view::npos ? called : called.substr(at + 2);
    if (!parser::is_identifier(function) || (at != std::string_view::npos && !parser::is_identifier(owner)))
      return {};
    // `self.as_ref()` in `impl<S: Subscriber + ?Sized> Subscriber for
    // Box<S>` (the walker names self by the impl's type): what the box
    // holds, as `(**self)` is, never the impl's own method it forwards from.
    if (caller && caller->parent && owner == *caller->parent &&
        (owner == "Box" || owner == "Rc" || owner == "Arc") && !class_named(owner) &&
        (function == "as_ref" || function == "as_mut" || function == "deref" || function == "deref_mut" ||
         function == "borrow" || function == "borrow_mut"))
      return {.type_parameter = true};
    for (const ParsedEntity* e : named(function)) {
      const bool fits = owner.empty() ? e->kind == parser::NodeKind::Function
                                      : e->kind == parser::NodeKind::Method && e->parent && *e->parent == owner;
      if (fits && e->return_type) return rust_held(*e->return_type, e->parent);
    }
    // (`self.project()`, which the walker names after the impl's type: the
    // pin projection of a struct of the file, rust_method_result.)
    if (!owner.empty() && class_named(owner) && (function == "project" || function == "project_ref"))
      return rust_method_result({std::string(owner), false}, function, caller);
    // Another file's type's associated function: by the language's custom
    // a constructor of that type (`Parser::new().parse(s)`), as a `let` of
    // it reads.
    if (!owner.empty() && owner.front() >= 'A' && owner.front() <= 'Z' && !class_named(owner))
      return {std::string(owner), false};
    return {};
  }
  // `self.pattern()[i..]`: an element or a slice of what the value holds,
  // a library value when that is one (a str's, a Vec's).
  if (receiver.ends_with(']')) {
    const std::size_t open = final_group_open(receiver);
    if (open == std::string_view::npos || open == 0) return {};
    const RustHeld indexed = rust_receiver_type(caller, receiver.substr(0, open));
    if (!indexed.route.empty()) return {};
    // `dst[off..]` of a slice is a slice of it; `dst[i]` an element.
    if (indexed.type.starts_with('[')) {
      if (receiver.substr(open).find("..") != std::string_view::npos) {
        RustHeld slice = indexed;
        slice.pointer.clear();
        return slice;
      }
      return rust_held(std::string_view(indexed.type).substr(1, indexed.type.size() - 2), std::nullopt);
    }
    const bool project_type =
        !indexed.type.empty() && (class_named(indexed.type) || rust_used_from_crate(indexed.type));
    if (indexed.opaque && indexed.arguments.empty()) return indexed;
    // (`self.insts[pc]` of a `Vec<MaybeInst>`: its element, a map's value.)
    if (!indexed.elsewhere && !project_type && std_library_type(indexed.type)) {
      if (!indexed.arguments.empty() && indexed.type != "str" && indexed.type != "String")
        return {indexed.arguments.back(), false};
      return {.opaque = true};
    }
    return {};
  }
  // `x.asts`, `Type::a.b`: through the fields the file declares, hop by hop.
  auto field_name = [](std::string_view field) {
    return parser::is_identifier(field) ||
           (!field.empty() && std::ranges::all_of(field, [](char c) { return c >= '0' && c <= '9'; }));
  };
  if (const std::size_t dot = receiver.rfind('.'); dot != std::string_view::npos) {
    const std::string_view field = receiver.substr(dot + 1);
    if (!field_name(field)) return {};
    const RustHeld holder = rust_receiver_type(caller, receiver.substr(0, dot));
    // (A field of a value another file's declarations lead to, or of a
    // type another file declares: that file says its type.)
    if (!holder.route.empty()) return routed(holder, {std::string(field)}, {});
    // (`inner.receivers` of `let inner = self.inner.lock().unwrap()`: a
    // guard of one value of the file's types has that value's fields.)
    if (holder.type.empty() && holder.opaque && holder.arguments.size() == 1 && class_named(holder.arguments.front()))
      if (const std::string_view declared = this->field_type(holder.arguments.front(), field); !declared.empty())
        return rust_held(declared, holder.arguments.front());
    if (holder.type.empty()) return {};
    const std::string_view declared = this->field_type(holder.type, field);
    if (declared.empty() && (holder.elsewhere || (!class_named(holder.type) && !std_library_type(holder.type))))
      return routed(holder, {std::string(field)}, {}, rust_through_crate_modules(holder));
    return rust_held(declared, holder.type);
  }
  // `Type::field` is `self.field` as the walker names it in an impl, and
  // `Type::0` a tuple struct's `self.0`.
  if (const std::size_t at = receiver.find("::"); at != std::string_view::npos) {
    const std::string owner(receiver.substr(0, at));
    const std::string_view field = receiver.substr(at + 2);
    if (!parser::is_identifier(owner) || !field_name(field)) return {};
    const std::string_view declared = this->field_type(owner, field);
    // (`self.data` in `impl Add for BigInt` of bigint/addition.rs, under
    // `use super::BigInt`: bigint.rs's fields say the type, and only there
    // is its name seen through that file's own `use`s. An impl for the
    // library's type, `RangeFrom<T>`, has none of the crate's fields.)
    // (Nor is one no `use` names, which the file reaches through its
    // module, `impl pe::ImageSymbol` under `use crate::pe;`: object's
    // coff/symbol.rs.)
    if (declared.empty() && caller && caller->parent && *caller->parent == owner && !class_named(owner) &&
        (rust_used_from_crate(owner) || !rust_use_naming(owner)))
      return routed({owner, false}, {std::string(field)}, {});
    return rust_held(declared, owner);
  }
  if (caller == nullptr || !parser::is_identifier(receiver)) return {};
  // A match arm's or an `if let`'s binding, inside its block, before the
  // function's parameters and locals of that name (which it hides).
  if (const std::string_view bound = typed_local(caller, receiver); bound_at_ != 0) {
    if (std::optional<parser::RustClosurePlace> place = parser::rust_closure_place_of(bound))
      return rust_closure_parameter(caller, *place);
    // (`if let Some(inner) = &self.0`: what the Option holds. Of a call's
    // result, `if let Some(mat) = self.pending.take()`, only a type the
    // file or the resolver can name says more than the binding's name
    // alone, which hides the function's own of that spelling.)
    if (bound.ends_with(".unwrap()")) {
      RustHeld held = rust_receiver_type(caller, bound);
      const std::string_view option = bound.substr(0, bound.size() - std::string_view(".unwrap()").size());
      if (option.ends_with(')') && held.type.empty() && held.route.empty() && !held.type_parameter &&
          held.arguments.empty())
        return {};
      // (Nor does a way that starts with such a method on a type the file
      // does not say, `self.items.get(key)` of an alias of another crate's
      // map: no standard sequence's element is known there.)
      if (option.ends_with(')') && !held.route.empty() &&
          held.route.front().kind == parser::FieldHop::Kind::Returns &&
          (rust_std_option_method(held.route.front().name) ||
           (!class_named(held.route_holder) && !rust_used_from_crate(held.route_holder))))
        return {};
      // (What the Option holds is no value of the caller's type by the
      // builders' custom, which gives the type itself, never an Option of
      // it: where the way is lost, no type stands in.)
      if (option.ends_with(')') && !held.route.empty()) held.type.clear();
      return held;
    }
    if (bound.starts_with(parser::kRustElementOf))
      return rust_loop_element(caller, bound.substr(parser::kRustElementOf.size()));
    if (bound.ends_with(')')) return rust_pattern_field(caller, bound);
    // (A closure's parameter written with its type: that type.)
    if (!bound.empty()) return rust_held(bound, caller->parent);
    return {};
  }
  for (const parser::ParsedParameter& parameter : caller->parameters)
    if (parameter_identifier(parameter.name) == receiver && parameter.type_annotation)
      return rust_held(rust_associated_type(caller, *parameter.type_annotation), caller->parent);
  // A `let` the walker read the type of (`Foo::new()`), or the call whose
  // result it holds ("make()", "Type::inner.lock()").
  // Of several `let`s of the name (`let mut cls = ..` in each branch of
  // an `if`), the last one above the call.
  std::string_view given;
  if (auto bound = typed_bindings_.find(caller); bound != typed_bindings_.end() && call_line_ != 0)
    if (auto bindings = bound->second.find(std::string(receiver)); bindings != bound->second.end())
      for (auto binding = bindings->second.rbegin(); binding != bindings->second.rend() && given.empty(); ++binding)
        if (binding->line < call_line_) given = binding->type;
  if (given.empty())
    if (auto locals = local_types_.find(caller); locals != local_types_.end())
      if (auto held = locals->second.find(std::string(receiver)); held != locals->second.end()) given = held->second;
  if (given.empty()) return {};
  // (`let mut end = start;`: what `start` held above that `let`.)
  // (`let input = &mut self.section;`, `Type::section` as calls name it,
  // or a field of another local: what that place holds.)
  if (given.starts_with(parser::kRustCopyOf)) {
    const std::string copied(given.substr(parser::kRustCopyOf.size()));
    const std::string_view root = std::string_view(copied).substr(0, copied.find_first_of(".:"));
    if (!parser::is_identifier(root) || root == receiver) return {};
    return rust_receiver_type(caller, copied);
  }
  // (A half of what `split_at_mut` split: a slice of a slice or a Vec, a
  // str of a str; another type's halves its own method says.)
  if (given.starts_with(parser::kRustHalfOf)) {
    const RustHeld whole = rust_receiver_type(caller, given.substr(parser::kRustHalfOf.size()));
    if (!whole.route.empty() || whole.elsewhere || whole.type_parameter || whole.opaque || class_named(whole.type))
      return {};
    if (whole.type.starts_with('[')) {
      RustHeld slice = whole;
      slice.pointer.clear();
      return slice;
    }
    if (whole.type == "Vec")
      return {whole.arguments.size() == 1 && !whole.generic_arguments ? "[" + whole.arguments.front() + "]"
                                                                         : std::string("[_]")};
    if (whole.type == "str" || whole.type == "String") return {"str"};
    return {};
  }
  if (given.ends_with("()")) return rust_receiver_type(caller, given);
  if (given.ends_with(')')) return rust_pattern_field(caller, given);  // `let Wrap(_, u) = ..`
  return rust_held(given, caller->parent);
}

RustHeld CallLinker::rust_loop_element(const ParsedEntity* caller, std::string_view collection) const {
  // (An element of a slice or array, or of a standard sequence of one
  // type the crate names; a map's are pairs, and another file's
  // collection that file's to say.)
  // (`self` of an impl for a slice, `impl Encode for &'k [&'k Key]`: the
  // impl's own type, which the walker names the methods' parent.)
  const RustHeld walked = collection == "self" ? (caller && caller->parent && caller->parent->starts_with('[')
                                                      ? RustHeld{*caller->parent, false}
                                                      : RustHeld{})
                                               : rust_receiver_type(caller, collection);
  // (`words: I` of `I: IntoIterator<Item = Word<'a>>`: the item the bound
  // names.)
  const std::string& parameter = walked.type_parameter ? walked.parameter : walked.type;
  if (!parameter.empty() && walked.route.empty() && walked.module.empty() && parser::is_identifier(parameter) &&
      !class_named(parameter)) {
    const std::uint64_t collection_bound_at = bound_at_;
    const std::string_view item = typed_local(caller, "<" + parameter + ">::Item");
    bound_at_ = collection_bound_at;
    if (!item.empty()) return rust_held(item, caller ? caller->parent : std::nullopt);
  }
  // (`for elem in self.iter()` of `-> ArrayIter<'_>`, the file's alias of
  // `Box<dyn Iterator<Item = &'a Value> + 'a>`, or of `-> impl
  // Iterator<Item = &Value>`: the item the alias or the result names.)
  if (const std::size_t at = collection.find("::"); at != std::string_view::npos && collection.ends_with("()")) {
    const std::string_view owner = collection.substr(0, at);
    const std::string_view method = collection.substr(at + 2, collection.size() - at - 4);
    for (const ParsedEntity* e : named(method))
      if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == owner && e->return_type)
        if (const std::string_view item = iterator_item(*e->return_type); !item.empty())
          return rust_held(item, e->parent);
  }
  if (!walked.type.empty() && walked.route.empty() && walked.module.empty() && !walked.type_parameter)
    for (const ParsedEntity* alias : named(walked.type))
      if (alias->kind == parser::NodeKind::Type && alias->signature && alias->name == walked.type)
        if (const std::string_view item = iterator_item(*alias->signature); !item.empty())
          return rust_held(item, caller ? caller->parent : std::nullopt);
  if (walked.type.starts_with('[') && walked.type.ends_with(']')) {
    std::string_view element = std::string_view(walked.type).substr(1, walked.type.size() - 2);
    element = element.substr(0, element.find(';'));
    return rust_held(element, std::nullopt);
  }
  static constexpr std::string_view kSequences[] = {"Vec", "VecDeque", "HashSet", "BTreeSet", "BinaryHeap",
                                                    "LinkedList", "Option", "SmallVec"};
  if (walked.elsewhere || !walked.route.empty() || walked.arguments.size() != 1 ||
      std::ranges::find(kSequences, walked.type) == std::end(kSequences) || class_named(walked.type))
    return {};
  return {walked.arguments.front(), false};
}

RustHeld CallLinker::rust_closure_parameter(const ParsedEntity* caller, const parser::RustClosurePlace& place) const {
  // `Type::function(|x| ..)` or the file's `function(|x| ..)`: the type
  // the function's closure bound hands the parameter, read in the file's
  // own declaration, else in the type's file by the resolver.
  const std::string_view callee = place.callee;
  const std::size_t at = callee.rfind("::");
  const std::string_view owner = at == std::string_view::npos ? std::string_view() : callee.substr(0, at);
  const std::string_view function = at == std::string_view::npos ? callee : callee.substr(at + 2);
  if (!parser::is_identifier(function) || (!owner.empty() && !parser::is_identifier(owner))) return {};
  for (const ParsedEntity* e : named(function)) {
    const bool fits = owner.empty() ? e->kind == parser::NodeKind::Function
                                    : e->kind == parser::NodeKind::Method && e->parent && *e->parent == owner;
    if (!fits || !e->signature) continue;
    if (std::optional<std::string> type = parser::rust_closure_parameter_type(*e->signature, place.argument, place.parameter))
      return rust_held(*type, e->parent);
    return {};
  }
  // (Only a type's function another file declares is followed: a free
  // function's module the call does not say.)
  if (owner.empty() || !starts_upper(owner) || class_named(owner)) return {};
  RustHeld type{std::string(owner)};
  type.elsewhere = true;
  parser::FieldHop hop{std::string(function), false, parser::FieldHop::Kind::Argument};
  hop.argument = static_cast<int>(place.argument);
  hop.parameter = static_cast<int>(place.parameter);
  return routed(type, std::move(hop), {});
}

bool CallLinker::rust_pin_projection_field(const ParsedEntity* caller, std::string_view receiver) const {
  // (`this.future.as_mut()` is the same pinned field again.)
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view again : {".as_mut()", ".as_ref()"})
      if (receiver.ends_with(again)) receiver.remove_suffix(again.size()), stripped = true;
  }
  const std::size_t dot = receiver.rfind('.');
  if (dot == std::string_view::npos || !parser::is_identifier(receiver.substr(dot + 1))) return false;
  std::string_view projected = receiver.substr(0, dot);
  if (parser::is_identifier(projected)) projected = typed_local(caller, projected);
  std::string_view method, type;
  for (std::string_view made : {"project()", "project_ref()"}) {
    if (!projected.ends_with(made) || projected.size() <= made.size()) continue;
    const std::string_view before = projected.substr(0, projected.size() - made.size());
    if (before.ends_with("::")) type = before.substr(0, before.size() - 2);
    else if (!before.ends_with('.')) continue;
    method = made.substr(0, made.size() - 2);
  }
  if (method.empty()) return false;
  // (A method of the name the file defines, for that type where the call
  // names it, makes what it declares.)
  if (std::ranges::any_of(named(method), [&](const ParsedEntity* e) {
        return parser::is_callable_kind(e->kind) && (type.empty() || (e->parent && *e->parent == type));
      }))
    return false;
  // A field the struct declares with one of the crate's types runs that
  // type's methods through the pin, as its declaration says; an `Option`,
  // a type parameter or a library type gives its own.
  if (type.empty()) return true;
  const std::string_view declared = field_type(std::string(type), receiver.substr(dot + 1));
  if (declared.empty()) return true;
  const RustHeld held = rust_held(declared, std::string(type));
  return held.type.empty() || held.type_parameter || held.type.size() == 1 ||
         !(class_named(held.type) || rust_used_from_crate(held.type));
}

bool CallLinker::rust_macro_projection(const ParsedEntity* caller, std::string_view receiver,
                                       std::string_view name) const {
  if (name != "project" && name != "project_ref") return false;
  // (`self.as_mut().project()`: the pin of self again.)
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view again : {".as_mut()", ".as_ref()", "::as_mut()", "::as_ref()"})
      if (receiver.ends_with(again)) receiver.remove_suffix(again.size()), stripped = true;
  }
  std::string type;
  if (receiver == "self" || (caller && caller->parent && receiver == *caller->parent)) {
    if (caller && caller->parent) type = *caller->parent;
  } else if (parser::is_identifier(receiver)) {
    type = rust_receiver_type(caller, receiver).type;
  }
  if (type.empty() || !class_named(type)) return false;
  return std::ranges::none_of(named(name), [&](const ParsedEntity* e) {
    return parser::is_callable_kind(e->kind) && e->parent && *e->parent == type;
  });
}

std::vector<std::string> CallLinker::rust_parameter_bounds(const ParsedEntity* caller,
                                                           const std::string& parameter) const {
  if (caller == nullptr || !parser::is_identifier(parameter) || class_named(parameter)) return {};
  const std::uint64_t bound_before = bound_at_;
  const std::string key = "<" + parameter + ">";
  std::string bound(typed_local(caller, key));
  std::string further(bound.empty() ? std::string_view() : typed_local(caller, key + "+"));
  if (bound.empty() && caller->parent) {
    bound = std::string(rust_impl_bound(*caller->parent, key, caller));
    further = std::string(rust_impl_further_bounds(*caller->parent, key, caller));
  }
  bound_at_ = bound_before;
  if (bound.empty()) return {};
  std::vector<std::string> traits{bound};
  for (std::string_view rest = further; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    traits.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return traits;
}

std::optional<CallLink> CallLinker::rust_associated_type_link(const ParsedEntity* caller,
                                                              std::string_view receiver) const {
  const std::size_t last = receiver.rfind("::");
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view associated = receiver.substr(last + 2);
  std::string_view head = receiver.substr(0, last);
  if (!parser::is_identifier(associated)) return std::nullopt;
  std::vector<std::string> traits;
  if (head.starts_with('<') && head.ends_with('>')) {
    // `<Input as StreamOnce>`: the trait the path names, on a parameter.
    head = base::trim(head.substr(1, head.size() - 2));
    const std::size_t as = head.find(" as ");
    if (as == std::string_view::npos) return std::nullopt;
    if (rust_parameter_bounds(caller, std::string(base::trim(head.substr(0, as)))).empty()) return std::nullopt;
    std::string_view trait = base::trim(head.substr(as + 4));
    traits.emplace_back(trait.substr(0, trait.find('<')));
  } else {
    traits = rust_parameter_bounds(caller, std::string(head));
  }
  if (traits.empty()) return std::nullopt;
  // (The crate's traits only: the file's own or one a `use` from the crate
  // names. What a library trait's associated type is, `Iterator::Item`,
  // the caller's file does not say: the call is read as before.)
  std::vector<std::string> crate_traits;
  for (const std::string& trait : traits) {
    if (!parser::is_identifier(trait)) continue;
    const ParsedEntity* declared = class_named(trait);
    if ((declared && declared->kind == parser::NodeKind::Interface) ||
        (!declared && (rust_used_from_crate(trait) || rust_globbed_from_crate(trait))))
      crate_traits.push_back(trait);
  }
  if (crate_traits.empty()) return std::nullopt;
  CallLink link;
  link.evidence.member = true;
  link.evidence.decisive = true;
  // (Several: the first as the way's start, the others as its arguments.)
  std::string start = crate_traits.front();
  for (std::size_t i = 1; i < crate_traits.size(); ++i) start += (i == 1 ? "<" : ", ") + crate_traits[i];
  if (crate_traits.size() > 1) start += ">";
  link.evidence.holder = std::move(start);
  link.evidence.fields.push_back({std::string(associated), false, parser::FieldHop::Kind::Field});
  return link;
}

std::optional<RustHeld> CallLinker::rust_bound_result(const ParsedEntity* caller, const std::string& parameter,
                                                      std::string_view method) const {
  const std::vector<std::string> traits = rust_parameter_bounds(caller, parameter);
  if (traits.empty()) return std::nullopt;
  // (A bound written through a path, `io::Read`, may be another crate's.)
  std::vector<std::string> elsewhere;
  for (const std::string& trait : traits) {
    if (!parser::is_identifier(trait)) continue;
    if (const ParsedEntity* declared = class_named(trait); declared && declared->kind == parser::NodeKind::Interface) {
      for (const ParsedEntity* e : named(method))
        if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == trait && e->return_type)
          return rust_held(*e->return_type, trait);
      continue;
    }
    if (rust_used_from_crate(trait) || rust_globbed_from_crate(trait)) elsewhere.push_back(trait);
  }
  if (elsewhere.empty()) return std::nullopt;
  // Other files' traits: the first as the route's start, the others as its
  // arguments, which the resolver searches in turn for the method as it
  // does a wrapper's.
  std::string start = elsewhere.front();
  for (std::size_t i = 1; i < elsewhere.size(); ++i) start += (i == 1 ? "<" : ", ") + elsewhere[i];
  if (elsewhere.size() > 1) start += ">";
  RustHeld result;
  result.route_holder = std::move(start);
  result.route.push_back({std::string(method), false, parser::FieldHop::Kind::Returns});
  // (Where the traits' file does not say, no guess among the project's
  // methods of the name.)
  result.elsewhere = true;
  return result;
}

RustHeld CallLinker::rust_method_result(const RustHeld& holder, std::string_view method,
                                        const ParsedEntity* caller) const {
  // `start.clone().span(..)`: Clone gives a value of the type it is called
  // on, whichever type that is (a `Box`'s clone another `Box`).
  if (method == "clone" && (!holder.type.empty() || !holder.route.empty())) return holder;
  // (Any other method's result is read from what the pointer holds, and
  // is no pointer of its own unless its declaration says so.)
  if (!holder.pointer.empty()) {
    RustHeld held = holder;
    held.pointer.clear();
    return rust_method_result(held, method, caller);
  }
  // `self.project()` of a struct the file writes inside `pin_project!`:
  // the projection the macro makes holds the struct's fields (each as a
  // `Pin<&mut T>` or a `&mut T`), whose types the struct declares.
  if ((method == "project" || method == "project_ref") && holder.route.empty() && !holder.type.empty() &&
      class_named(holder.type) &&
      std::ranges::none_of(named(method), [&](const ParsedEntity* e) {
        return parser::is_callable_kind(e->kind) && e->parent && *e->parent == holder.type;
      }))
    return holder;
  // What another file's declarations lead to: its method's declared result
  // there, or the holder itself by the builders' custom when that file does
  // not say.
  if (!holder.route.empty())
    return routed(holder, {std::string(method), false, parser::FieldHop::Kind::Returns}, holder.type);
  // `v.into()` of `v: V` under `V: Into<Value>`: the bound's target, as
  // the compiler takes the where clause's impl first.
  if (holder.type_parameter && holder.route.empty() && method == "into" && caller != nullptr &&
      parser::is_identifier(holder.parameter)) {
    const std::uint64_t bound_before = bound_at_;
    const std::string target(typed_local(caller, "<" + holder.parameter + ">::Into"));
    bound_at_ = bound_before;
    if (!target.empty()) return rust_held(target, caller->parent);
  }
  // A value of the caller's type parameter: what its bound's method gives.
  if (holder.type_parameter && holder.route.empty())
    if (std::optional<RustHeld> given = rust_bound_result(caller, holder.parameter, method)) return *given;
  // (`input: &mut Input` of `Input: Stream`, kept by the name it is
  // written with: a parameter the caller or its impl bounds, unless the
  // file declares a type of that name.)
  if (!holder.type_parameter && holder.route.empty() && holder.module.empty() && holder.arguments.empty() &&
      !holder.type.empty())
    if (std::optional<RustHeld> given = rust_bound_result(caller, holder.type, method)) return *given;
  // A value that is one of the file's types (`self.pop().unwrap()` of an
  // `Option<HirFrame>`): the method that type declares.
  if (holder.type.empty() && holder.opaque)
    for (const std::string& argument : holder.arguments)
      for (const ParsedEntity* e : named(method))
        if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == argument && e->return_type)
          return rust_method_result({argument, false}, method);
  // The file's method of the holder's type, by its declared result. One
  // written with the impl's type parameters (`-> Guard<'_, T>`, `-> &T`)
  // holds what the holder's own arguments fill them with.
  if (!holder.type.empty() && !holder.elsewhere)
    for (const ParsedEntity* e : named(method))
      if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == holder.type && e->return_type) {
        RustHeld result = rust_held(*e->return_type, holder.type);
        if (result.type_parameter) return {.arguments = holder.arguments, .opaque = true};
        if (result.generic_arguments)
          result.arguments.insert(result.arguments.end(), holder.arguments.begin(), holder.arguments.end());
        return result;
      }
  // Another file's or the library's accessor of a holder (`lock()` of a
  // `Mutex<Waker>` or of the crate's own lock type, `unwrap()` of what
  // that gave): a guard of, or a reference to, what it holds.
  // (What a method of a value of no project type gives is of none.)
  if (holder.opaque && holder.arguments.empty()) return holder;
  const bool project_type = !holder.type.empty() && (class_named(holder.type) || rust_used_from_crate(holder.type));
  if (!project_type)
    if (std::optional<RustHeld> option = rust_std_option_result(holder, method)) return *option;
  if (passes_value_on(method)) {
    if (holder.opaque) return holder;
    if (!holder.arguments.empty() && (std_value_holder(holder.type) || project_type)) {
      RustHeld value{.arguments = holder.arguments, .opaque = true};
      // (A Result's error is no value its accessors give.)
      if (holder.type == "Result") value.arguments.resize(1);
      return value;
    }
  }
  // Any other method of a library type (`chars()` of a `str`, `iter()` of
  // a Vec) gives a library value, whose methods are the library's too.
  if (holder.type.empty()) return {};
  if (!holder.elsewhere && !project_type && std_library_type(holder.type)) return {.opaque = true};
  // Another file's or crate's method, whose result this file does not
  // say: by the builders' custom the type itself (`Compiler::new()
  // .size_limit(n).bytes(b)`), whose methods alone the call may run. (A
  // method that gives another type, `self.0.searcher()` of an Exec, then
  // reaches none: measured on regex, a match by the name there added
  // more wrong edges than the right ones it kept.) Where that file says
  // what the method gives, the resolver follows it instead.
  if (holder.type.size() == 1 || holder.type_parameter) return holder;
  return routed(holder, {std::string(method), false, parser::FieldHop::Kind::Returns}, holder.type,
                rust_through_crate_modules(holder));
}

bool CallLinker::rust_through_crate_modules(const RustHeld& held) const {
  if (held.written.empty() || !rust_named_through_module(held)) return false;
  // `crate::counter`, `counter` of a `use crate::counter`, a module no
  // `use` binds, or one a `use self::fmt::..` says is the file's own (a
  // nested module's `use std::fmt` beside it); `fmt` of `use std::fmt`
  // and `de` of `use serde::de::{self, ..}` (beside a `use crate::de::X`)
  // are the library's and another crate's, whose types the crate's
  // same-named ones are not.
  auto of_crate = [&](std::string_view module) {
    const std::string_view first = module.substr(0, module.find("::"));
    if (first == "crate" || first == "self" || first == "super") return true;
    if (parser::rust_child_module_named(file_.imports, first)) return true;
    return first != "std" && first != "core" && first != "alloc" &&
           !parser::rust_outside_module_named(file_.imports, first);
  };
  if (!held.module.empty() && !of_crate(held.module)) return false;
  return std::ranges::all_of(held.argument_modules,
                             [&](const std::string& module) { return module.empty() || of_crate(module); });
}

bool CallLinker::rust_derefs_to_arguments(std::string_view type) const {
  if (type.empty()) return false;
  if (std_deref_wrapper(type)) return true;
  // The file's own `impl Deref for Guard<T>` (its marker names the trait
  // by its last name), or another file's type of the crate, whose impls
  // this file cannot see.
  if (class_named(type))
    return std::ranges::any_of(file_.entities, [&](const ParsedEntity& marker) {
      return marker.kind == parser::NodeKind::Type && marker.parent && *marker.parent == type &&
             !marker.targets.empty() && (marker.targets.front() == "Deref" || marker.targets.front() == "DerefMut") &&
             marker.name.find("::impl::") != std::string::npos;
    });
  return rust_used_from_crate(type);
}

CallLink CallLinker::rust_deref_link(const std::string& owner, const std::vector<std::string>& arguments,
                                     std::string_view name) const {
  // A type of the file that derefs to one of them holds their methods; a
  // wrapper's own method of the name comes first, which only the resolver
  // sees for another file's wrapper (`IntervalSet<ClassBytesRange>` has
  // its own case_fold_simple): the owner, then the arguments, this file's
  // included.
  const bool owner_elsewhere = !owner.empty() && !class_named(owner) && !std_deref_wrapper(owner);
  CallLink link;
  link.evidence.owner = owner;
  link.evidence.member = true;
  link.evidence.decisive = true;
  for (const std::string& argument : arguments) {
    if (!owner_elsewhere)
      for (const ParsedEntity* e : named(name))
        if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == argument)
          return {CallLink::Kind::Target, e, {}, std::nullopt};
    if (owner_elsewhere || !class_named(argument)) link.evidence.bases.push_back(argument);
  }
  // What it derefs to is none of the project's types: nor is the method.
  if (owner.empty() && link.evidence.bases.empty()) return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  return link;
}

RustHeld CallLinker::rust_pattern_field(const ParsedEntity* caller, std::string_view pattern) const {
  // "Class::Bytes(0)": the first field of the variant Bytes of the enum
  // Class; "Regex(0)": of the tuple struct Regex; `Self::` is the impl's
  // type. Read where the file declares the enum or struct.
  const std::size_t open = pattern.rfind('(');
  const std::string_view place = pattern.substr(open + 1, pattern.size() - open - 2);
  const std::string_view path = pattern.substr(0, open);
  const std::size_t last = path.rfind("::");
  if (last == std::string_view::npos) {
    const std::string_view declared = field_type(std::string(path), place);
    // (`Some(x)`, `Ok(v)`, a variant a glob `use` brings: no type of the
    // crate that a `use` names.)
    if (declared.empty() && parser::is_identifier(path) && !class_named(path) && rust_used_from_crate(path))
      return routed({std::string(path), false}, {std::string(place)}, {});
    // `Literal(ref s)` under `use self::Strategy::*;`: the variant of the
    // file's one enum that declares it, which a `use` of the file brings in
    // by name or by a glob.
    if (declared.empty() && parser::is_identifier(path) && !class_named(path)) {
      const std::string field = std::string(path) + "." + std::string(place);
      // (Of two enums with a variant of the name, regex's `Matcher::Bytes`
      // and `LiteralIter::Bytes`, the one a `use` brings.)
      const ParsedEntity* holder = nullptr;
      for (const ParsedEntity& e : file_.entities) {
        if (e.kind != parser::NodeKind::Enum || field_type(e.name, field).empty()) continue;
        const auto brings = [&](const std::string& use) {
          return use.find(e.name + "::*") != std::string::npos ||
                 use.find(e.name + "::" + std::string(path)) != std::string::npos;
        };
        if (!std::ranges::any_of(file_.imports, brings)) continue;
        if (holder && holder->name != e.name) return {};
        holder = &e;
      }
      if (holder) return rust_held(field_type(holder->name, field), holder->name);
    }
    return rust_held(declared, std::string(path));
  }
  std::string_view owner = path.substr(0, last);
  if (const std::size_t before = owner.rfind("::"); before != std::string_view::npos) owner.remove_prefix(before + 2);
  std::string held_by(owner);
  if (owner == "Self") {
    if (!caller || !caller->parent) return {};
    held_by = *caller->parent;
  }
  const std::string field = std::string(path.substr(last + 2)) + "." + std::string(place);
  const std::string_view declared = field_type(held_by, field);
  // (An enum another file of the crate declares, named through a `use`
  // from the crate: that file says what its variant holds.)
  if (declared.empty() && parser::is_identifier(held_by) && !class_named(held_by) &&
      (owner == "Self" || rust_used_from_crate(held_by) || rust_used_from_crate(path.substr(0, path.find("::")))))
    return routed({held_by, false}, {field}, {});
  return rust_held(declared, held_by);
}

}  // namespace graph
