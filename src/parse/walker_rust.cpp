// The Rust walker table: functions (methods inside impl blocks and traits),
// structs, enums, traits, trait implementations as inheritance, use declarations, calls and
// macro invocations. Calls through self and Self inside an impl block are
// named after the implementing type, and path callees are shortened to what
// the call resolver can match (Type::method or the bare function name).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "base/without_spaces.h"
#include "parse/bound_names.h"
#include "parse/call_rules.h"
#include "parse/declaration_handlers.h"
#include "parse/rust_cfg.h"
#include "parse/rust_closure_types.h"
#include "parse/rust_held.h"
#include "parse/rust_uses.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

// A Unicode uppercase first character: one that has a lower-case mapping
// (ASCII A-Z among them). Type names begin so, module names do not.
bool starts_uppercase(std::string_view text) {
  if (text.empty()) return false;
  std::size_t length = base::utf8_sequence_length(text, 0);
  if (length == 0 || length > text.size()) return false;
  char32_t c = base::decode_utf8(text, 0, length);
  return base::lower_code_point(c) != c;
}

std::vector<std::string_view> split_path(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("::", from)) != std::string_view::npos; from = at + 2)
    segments.push_back(text.substr(from, at - from));
  segments.push_back(text.substr(from));
  return segments;
}

// The self type calls are resolved against: the impl's type, else the parent.
const std::optional<std::string>& resolution_type(const Walk& walk) {
  const Contexts& c = walk.contexts();
  return c.self_type ? c.self_type : c.scope;
}

// The modules the first `count` segments of a path name, as they are
// written ("flavors::zero::" of `flavors::zero::Channel::new`,
// "crate::error::", which `use std::error` does not make the library's);
// "" when they are none but `crate`, `self` and `super` (the file's
// module or the root's, as the type's name alone says), or when one of
// them is no module's name (a type's, `Foo::Bar::baz`).
std::string module_prefix(const std::vector<std::string_view>& segments, std::size_t count) {
  std::string module;
  bool named = false;
  for (std::size_t i = 0; i < count && i < segments.size(); ++i) {
    if (!is_identifier(segments[i]) || starts_uppercase(segments[i])) return {};
    named = named || (segments[i] != "crate" && segments[i] != "self" && segments[i] != "super");
    module += std::string(segments[i]) + "::";
  }
  return named ? module : std::string();
}

// The modules a path call was written through when the callee keeps only
// the function's name (`take::new(..)` shortened to `new`): "take", as the
// path writes them; "" otherwise.
std::string rust_function_module(std::string_view function, std::string_view callee) {
  const std::size_t head_end = std::min(function.find_first_of("(.[<"), function.size());
  std::string_view head = function.substr(0, head_end);
  if (head.ends_with("::")) head.remove_suffix(2);  // `take::new::<T>`
  // `::internal::serialize(..)`: a path from the crate's root (the 2015
  // edition's form; in later ones the first name is another crate's, which
  // the crate's modules then lack), never the file's own function.
  const bool rooted = head.starts_with("::");
  if (rooted) head.remove_prefix(2);
  const std::size_t last = head.rfind("::");
  if (last == std::string_view::npos || head.substr(last + 2) != callee) return {};
  const std::vector<std::string_view> segments = split_path(head.substr(0, last));
  for (std::string_view segment : segments)
    if (!is_identifier(segment) || starts_uppercase(segment)) return {};
  return (rooted ? "crate::" : "") + std::string(head.substr(0, last));
}

std::string rust_callee(std::string_view function, const std::optional<std::string>& self_type,
                        const std::vector<std::string>* imports = nullptr) {
  if (function.size() >= 5 && function.starts_with("self."))
    return self_type ? *self_type + "::" + std::string(function.substr(5)) : std::string(function);
  if (function.size() >= 6 && function.starts_with("Self::"))
    return self_type ? *self_type + "::" + std::string(function.substr(6)) : std::string(function);
  // The path the call is written with, before the calls, fields and
  // indexes after it (`writer::Builder::new` of `writer::Builder::new()
  // .write_style(WriteStyle::Never).build`): the paths of its arguments
  // name other things.
  const std::size_t head_end = std::min(function.find_first_of("(.["), function.size());
  const std::string_view rest = function.substr(head_end);
  // (`make_hasher::<K, V, S>`, `Vec::<u8>::new`: the type arguments name
  // no segment of the path.)
  std::string bare_head;
  for (std::size_t i = 0; i < head_end; ++i) {
    if (function.substr(i, 3) == "::<") {
      int depth = 0;
      std::size_t j = i + 2;
      for (; j < head_end; ++j) {
        if (function[j] == '<') ++depth;
        else if (function[j] == '>' && --depth == 0) break;
      }
      if (j >= head_end) return std::string(function);
      i = j;
      continue;
    }
    bare_head += function[i];
  }
  const std::string_view head = bare_head;
  if (head.find("::") != std::string_view::npos) {
    std::vector<std::string_view> segments = split_path(head);
    std::string_view first = segments.front();
    if (first == "std" || first == "core" || first == "alloc") return std::string(function);
    // `thread::scope(..)` of a `use std::thread;`, `de::Error::custom(..)`
    // of a `use serde::de;`: the library's or other crate's module keeps
    // its name, which no type or function of the project bears (the
    // shortened name would reach the crate's own `scope` or `Error`).
    if (imports && !starts_uppercase(first) && rust_outside_module_named(*imports, first))
      return std::string(function);
    if (segments.size() >= 2 && starts_uppercase(segments[segments.size() - 2])) {
      // A type's function named through the crate's modules keeps them
      // (`writer::Builder::new()` in a file with a `Builder` of its own,
      // `flavors::zero::Channel::new()` beside two other `Channel`s):
      // which module's type it is they alone say.
      return module_prefix(segments, segments.size() - 2) + std::string(segments[segments.size() - 2]) + "::" +
             std::string(segments.back()) + std::string(rest);
    }
    return std::string(segments.back()) + std::string(rest);
  }
  if (bare_head.size() != head_end) return bare_head + std::string(rest);
  // A method call on some other object keeps its receiver: the linker
  // tells `x.len()` (a method of some type) from a bare `len()` (a free
  // function) by it.
  return std::string(function);
}

// Spaces and line breaks inside a callee (`parser\n    .next`) say
// nothing of what it names.
using base::without_spaces;

// `Some(x)`, `Foo(x)`, `Ast::Literal(x)`: a tuple struct's or an enum
// variant's constructor (types and variants begin upper case, functions
// lower case by the language's own convention), which runs no function.
// (Type arguments are no segment of the path: `assert_future::<Result<
// F::Output, E>, _>` is a function's, however its arguments end.)
bool constructor_call(std::string_view function) {
  if (function.find('.') != std::string_view::npos) return false;
  std::string path;
  int depth = 0;
  for (char c : function) {
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (depth == 0) path += c;
  }
  std::string_view bare = path;
  if (bare.ends_with("::")) bare.remove_suffix(2);
  std::vector<std::string_view> segments = split_path(bare);
  return starts_uppercase(segments.back());
}

// The parameters' and the result's types as written (`cfg: &Config` keeps
// "&Config"), which name the types the function uses; `self` takes none.
void rust_declared_types(ParsedEntity& e, TSNode node, std::string_view source) {
  TSNode list = child_by_field(node, "parameters");
  if (!ts_node_is_null(list)) {
    const uint32_t count = ts_node_named_child_count(list);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_named_child(list, i);
      if (std::string_view(ts_node_type(child)) != "parameter") continue;
      ParsedParameter p;
      p.name = node_text(child_by_field(child, "pattern"), source);
      if (TSNode type = child_by_field(child, "type"); !ts_node_is_null(type)) p.type_annotation = node_text(type, source);
      p.start_col = ts_node_start_point(child).column;
      p.end_col = ts_node_end_point(child).column;
      e.parameters.push_back(std::move(p));
    }
  }
  if (TSNode returned = child_by_field(node, "return_type"); !ts_node_is_null(returned))
    e.return_type = node_text(returned, source);
}

// Calls `record(name, bounds)` for each type parameter of an item with the
// bounds written for it: in its list (`<T: A + B>`), then in its where
// clause (`where T: C`). Either node may be null.
template <typename Record>
void each_type_parameter_bounds(TSNode item, Record&& record) {
  if (TSNode list = child_by_field(item, "type_parameters"); !ts_node_is_null(list))
    for (uint32_t i = 0; i < ts_node_named_child_count(list); ++i)
      if (TSNode p = ts_node_named_child(list, i); std::string_view(ts_node_type(p)) == "type_parameter")
        record(child_by_field(p, "name"), child_by_field(p, "bounds"));
  for (uint32_t i = 0; i < ts_node_named_child_count(item); ++i) {
    TSNode clause = ts_node_named_child(item, i);
    if (std::string_view(ts_node_type(clause)) != "where_clause") continue;
    for (uint32_t j = 0; j < ts_node_named_child_count(clause); ++j)
      if (TSNode p = ts_node_named_child(clause, j); std::string_view(ts_node_type(p)) == "where_predicate")
        record(child_by_field(p, "left"), child_by_field(p, "bounds"));
  }
}

// `impl<'de, R: Read<'de>>`, `fn f<I: Input>(..)`, `where R: Read`: the
// first trait a type parameter is bound by, as the local "<R>" of the
// function, or the field "<R>" of the impl's type (`self.read.parse_str()`
// on a field `read: R`), for the calls made on values of it. A bound
// written through a path keeps it (`io::Read`), which tells the linker
// the trait may be another crate's.
//
// Further bounds (`I: Slice + InputIter + InputLength`, in the list or the
// where clause) are the local "<I>+" of a function, the field "<I>+" of an
// impl's type, joined by ",": a call on the value runs the method of
// whichever of them declares it (`g.is_directed()` under `where G:
// NodeCount + GraphProp`).
void rust_type_bounds(Walk& walk, TSNode item, const std::string& scope, bool of_type) {
  if (walk.out().locals == nullptr || scope.empty()) return;
  std::string_view source = walk.source();
  // Each parameter's traits in the order written, over every place.
  std::vector<std::pair<std::string, std::vector<std::string>>> traits;
  auto record = [&](TSNode name, TSNode bounds) {
    if (ts_node_is_null(name) || ts_node_is_null(bounds)) return;
    // (`<I as InputIter>::Item: AsChar`, `I::Item: Copy`: an associated
    // type's bounds, all of a function's under one name, kRustItemBounds.)
    const bool projection = std::string_view(ts_node_type(name)) == "scoped_type_identifier" && !of_type;
    if (std::string_view(ts_node_type(name)) != "type_identifier" && !projection) return;
    const std::string parameter = projection ? std::string(kRustItemBounds) : node_text(name, source);
    auto held = std::ranges::find(traits, parameter, &std::pair<std::string, std::vector<std::string>>::first);
    if (held == traits.end()) held = traits.insert(traits.end(), {parameter, {}});
    for (uint32_t i = 0; i < ts_node_named_child_count(bounds); ++i) {
      TSNode bound = ts_node_named_child(bounds, i);
      const std::string_view kind = ts_node_type(bound);
      if (kind != "type_identifier" && kind != "scoped_type_identifier" && kind != "generic_type") continue;
      const std::string written = without_spaces(node_text(bound, source));
      std::string trait = written.substr(0, written.find('<'));
      if (trait.empty()) continue;
      // `I: IntoIterator<Item = Word<'a>>`: what a loop over the value
      // gives, the local "<I>::Item" of the function.
      if (kind == "generic_type" && !of_type && !projection && (trait == "IntoIterator" || trait == "Iterator"))
        if (TSNode arguments = child_by_field(bound, "type_arguments"); !ts_node_is_null(arguments))
          for (uint32_t j = 0; j < ts_node_named_child_count(arguments); ++j) {
            TSNode binding = ts_node_named_child(arguments, j);
            if (std::string_view(ts_node_type(binding)) != "type_binding" ||
                node_text(child_by_field(binding, "name"), source) != "Item")
              continue;
            if (TSNode item_type = child_by_field(binding, "type"); !ts_node_is_null(item_type))
              walk.out().locals->push_back({scope, "<" + parameter + ">::Item", ts_node_start_point(item).row + 1,
                                            without_spaces(node_text(item_type, source))});
          }
      // `V: Into<Value>`: what `v.into()` gives, the local "<V>::Into" of
      // the function (written once per bound: two `Into`s leave it unsaid).
      if (kind == "generic_type" && !of_type && !projection && trait == "Into")
        if (TSNode arguments = child_by_field(bound, "type_arguments");
            !ts_node_is_null(arguments) && ts_node_named_child_count(arguments) == 1)
          walk.out().locals->push_back({scope, "<" + parameter + ">::Into", ts_node_start_point(item).row + 1,
                                        without_spaces(node_text(ts_node_named_child(arguments, 0), source))});
      held->second.push_back(std::move(trait));
    }
  };
  each_type_parameter_bounds(item, record);
  // (A where clause may bound a type that is none of the impl's parameters,
  // `where FixedBitSet: VisitMap<N>`: no value of a parameter, whose calls
  // would run the bound's method, the type's own impl running instead.)
  std::vector<std::string> declared;
  if (TSNode list = child_by_field(item, "type_parameters"); of_type && !ts_node_is_null(list))
    for (uint32_t i = 0; i < ts_node_named_child_count(list); ++i)
      if (TSNode p = ts_node_named_child(list, i); std::string_view(ts_node_type(p)) == "type_parameter")
        declared.push_back(node_text(child_by_field(p, "name"), source));
  const std::uint64_t line = ts_node_start_point(item).row + 1;
  for (auto& [parameter, bounds] : traits) {
    if (bounds.empty()) continue;
    if (of_type && parameter == scope && std::ranges::find(declared, parameter) == declared.end()) continue;
    const std::string key = std::string(of_type ? "self.<" : "<") + parameter + ">";
    walk.out().locals->push_back({scope, key, line, bounds.front()});
    if (bounds.size() < 2) continue;
    std::string rest;
    for (std::size_t i = 1; i < bounds.size(); ++i) rest += (i > 1 ? "," : "") + bounds[i];
    walk.out().locals->push_back({scope, key + "+", line, std::move(rest)});
  }
}

// Whether the attributes written above an item (`#[cfg(miri)]`, comments
// between them) leave it out of every ordinary build.
bool rust_unbuilt(TSNode item, std::string_view source) {
  for (TSNode above = ts_node_prev_named_sibling(item); !ts_node_is_null(above);
       above = ts_node_prev_named_sibling(above)) {
    const std::string_view kind = ts_node_type(above);
    if (kind == "line_comment" || kind == "block_comment") continue;
    if (kind != "attribute_item") break;
    if (!parser::rust_cfg_may_hold(node_text(above, source))) return true;
  }
  return false;
}

// The bounds of a function's type parameters that make them closures
// (`F: FnOnce(&Context) -> R`, in its list or its where clause), joined
// by ", ".
std::string rust_closure_bounds(TSNode item, std::string_view source) {
  std::string out;
  auto record = [&](TSNode name, TSNode bounds) {
    if (ts_node_is_null(name) || ts_node_is_null(bounds)) return;
    for (uint32_t i = 0; i < ts_node_named_child_count(bounds); ++i) {
      const std::string bound = base::collapse_white_space(node_text(ts_node_named_child(bounds, i), source));
      if (!bound.starts_with("Fn(") && !bound.starts_with("FnMut(") && !bound.starts_with("FnOnce(")) continue;
      if (!out.empty()) out += ", ";
      out += node_text(name, source) + ": " + bound;
    }
  };
  each_type_parameter_bounds(item, record);
  return out;
}

void rust_function(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  NodeKind kind = walk.scope() ? NodeKind::Method : NodeKind::Function;
  ParsedEntity e = entity_at(walk, node, name, kind);
  e.unbuilt = rust_unbuilt(node, walk.source());
  rust_declared_types(e, node, walk.source());
  // (A function taking a closure keeps what it hands the closure, for
  // the calls made on the closure's parameters.)
  std::string parameters;
  for (const ParsedParameter& p : e.parameters)
    parameters += (parameters.empty() ? "" : ", ") + p.name + ": " + p.type_annotation.value_or("_");
  if (std::string signature = rust_closure_signature(name, base::collapse_white_space(parameters),
                                                     rust_closure_bounds(node, walk.source()));
      !signature.empty())
    e.signature = std::move(signature);
  walk.out().entities.push_back(std::move(e));
  rust_type_bounds(walk, node, name, false);
  // Inside a body nothing is a member of the impl any more, but self still
  // names its type.
  walk.walk_children_with_contexts(node, Contexts{std::nullopt, name, walk.contexts().self_type});
}

// The name a type is declared by: `Square` of `Square<T>`, `Display` of
// `fmt::Display`, `Node` of `&'a Node`. Struct, enum and trait nodes carry
// that name, so an impl's methods, its self calls and its trait link find
// them only by it.
std::string rust_type_name(TSNode type, std::string_view source) {
  while (!ts_node_is_null(type)) {
    const std::string_view kind = ts_node_type(type);
    if (kind == "generic_type" || kind == "reference_type") type = child_by_field(type, "type");
    else if (kind == "scoped_type_identifier") type = child_by_field(type, "name");
    else break;
  }
  return node_text(type, source);
}

// `impl<T: InternalOptions> Options for T {}`: every type bound so has the
// trait's methods (bincode's `DefaultOptions::new().with_fixint_encoding()`
// runs Options' provided method on a type that implements InternalOptions
// alone), so each bounding trait is linked as implementing the trait, and
// its implementors find those methods through it.
void rust_blanket_impl(Walk& walk, TSNode node, TSNode type_node, TSNode trait) {
  if (std::string_view(ts_node_type(type_node)) != "type_identifier") return;
  std::string_view source = walk.source();
  const std::string parameter = node_text(type_node, source);
  const std::string implemented = rust_type_name(trait, source);
  std::vector<std::string> bounds;
  each_type_parameter_bounds(node, [&](TSNode name, TSNode written) {
    if (ts_node_is_null(name) || ts_node_is_null(written) || node_text(name, source) != parameter) return;
    for (uint32_t i = 0; i < ts_node_named_child_count(written); ++i) {
      TSNode bound = ts_node_named_child(written, i);
      const std::string_view kind = ts_node_type(bound);
      if (kind != "type_identifier" && kind != "scoped_type_identifier" && kind != "generic_type") continue;
      std::string name_of = rust_type_name(bound, source);
      if (name_of != implemented && std::ranges::find(bounds, name_of) == bounds.end())
        bounds.push_back(std::move(name_of));
    }
  });
  for (const std::string& bound : bounds) {
    ParsedEntity link = inheritance_entity(bound, "impl", implemented, node);
    link.name = bound + "::impl::" + node_text(trait, source);
    walk.out().entities.push_back(std::move(link));
  }
}

void rust_impl(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  TSNode type_node = child_by_field(node, "type");
  std::string type = rust_type_name(type_node, source);
  TSNode trait = child_by_field(node, "trait");
  // `impl dyn Subscriber { fn is<T>(&self) .. }`: inherent methods of the
  // trait object, which a call on any `dyn Subscriber` (`self` in the
  // trait's own methods included) reaches, as it does the trait's.
  if (ts_node_is_null(trait)) {
    TSNode object = type_node;
    while (!ts_node_is_null(object) && std::string_view(ts_node_type(object)) == "bounded_type" &&
           ts_node_named_child_count(object) > 0)
      object = ts_node_named_child(object, 0);
    if (!ts_node_is_null(object) && std::string_view(ts_node_type(object)) == "dynamic_type")
      type = rust_type_name(child_by_field(object, "trait"), source);
  }
  if (!ts_node_is_null(trait)) {
    // The marker keeps the texts as written (its name is its stored id);
    // its owner and target are the declared names.
    ParsedEntity link = inheritance_entity(type, "impl", rust_type_name(trait, source), node);
    link.name = node_text(type_node, source) + "::impl::" + node_text(trait, source);
    walk.out().entities.push_back(std::move(link));
    rust_blanket_impl(walk, node, type_node, trait);
  }
  rust_type_bounds(walk, node, type, true);
  walk.walk_children_with_contexts(node, Contexts{type, walk.contexts().function, type});
}

// `fn visit_map(&self) -> Self::Map;` beside `type Map: VisitMap<Self::NodeId>;`
// in one trait: a caller holds a value of some type bounded by VisitMap,
// whose methods are the ones its calls run (the checker names VisitMap's),
// so the method's result is kept as that bound. A result written any
// other way, or an associated type bound by none or by a lifetime, stays
// as written.
void rust_result_of_associated_type(ParsedEntity& e, TSNode method, std::string_view source) {
  if (!e.return_type) return;
  const std::string_view returned = base::trim(*e.return_type);
  if (!returned.starts_with("Self::")) return;
  TSNode body = ts_node_parent(method);
  TSNode trait = ts_node_is_null(body) ? body : ts_node_parent(body);
  if (ts_node_is_null(trait) || std::string_view(ts_node_type(trait)) != "trait_item") return;
  for (uint32_t i = 0; i < ts_node_named_child_count(body); ++i) {
    TSNode item = ts_node_named_child(body, i);
    if (std::string_view(ts_node_type(item)) != "associated_type" ||
        node_text(child_by_field(item, "name"), source) != returned.substr(6))
      continue;
    TSNode bounds = child_by_field(item, "bounds");
    if (ts_node_is_null(bounds) || ts_node_named_child_count(bounds) == 0) return;
    TSNode bound = ts_node_named_child(bounds, 0);
    const std::string_view kind = ts_node_type(bound);
    if (kind == "type_identifier" || kind == "scoped_type_identifier" || kind == "generic_type")
      e.return_type = base::collapse_white_space(node_text(bound, source));
    return;
  }
}

// A trait's associated types bounded by a trait (`type Error: ParseError<..>;`)
// are kept as fields of the trait named as the type, holding that bound:
// `Input::Error::from_error(..)` on `Input: Stream` runs ParseError's
// method, which another file reads through the trait's node.
void rust_associated_type_bounds(Walk& walk, TSNode trait, const std::string& name) {
  TSNode body = child_by_field(trait, "body");
  if (ts_node_is_null(body) || walk.out().locals == nullptr) return;
  for (uint32_t i = 0; i < ts_node_named_child_count(body); ++i) {
    TSNode item = ts_node_named_child(body, i);
    if (std::string_view(ts_node_type(item)) != "associated_type") continue;
    TSNode bounds = child_by_field(item, "bounds");
    if (ts_node_is_null(bounds) || ts_node_named_child_count(bounds) == 0) continue;
    TSNode bound = ts_node_named_child(bounds, 0);
    const std::string_view kind = ts_node_type(bound);
    if (kind != "type_identifier" && kind != "scoped_type_identifier" && kind != "generic_type") continue;
    walk.out().locals->push_back({name, "self." + node_text(child_by_field(item, "name"), walk.source()),
                                  ts_node_start_point(item).row + 1,
                                  base::collapse_white_space(node_text(bound, walk.source()))});
  }
}

// A trait is the interface its implementations name: its methods (a default
// body or a bare signature) are METHODs of the trait, and self inside a
// default body is the trait, so self.helper() reaches the trait's own helper.
// Its supertraits (`trait RawRwLockFair: RawRwLock`) are its bases: their
// methods are its own (`self.lock_exclusive()` in a provided body).
void rust_trait(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Interface));
  rust_associated_type_bounds(walk, node, name);
  if (TSNode bounds = child_by_field(node, "bounds"); !ts_node_is_null(bounds))
    for (uint32_t i = 0; i < ts_node_named_child_count(bounds); ++i) {
      TSNode bound = ts_node_named_child(bounds, i);
      const std::string_view kind = ts_node_type(bound);
      if (kind != "type_identifier" && kind != "scoped_type_identifier" && kind != "generic_type") continue;
      walk.out().entities.push_back(inheritance_entity(name, "extends", rust_type_name(bound, walk.source()), bound));
    }
  walk.walk_children_with_contexts(node, Contexts{name, walk.contexts().function, name});
}

// `pub type ParseStream<'a> = &'a ParseBuffer<'a>;` at a module's level:
// a type of its own name whose values are of the type it names, which its
// signature keeps (as a TypeScript alias's does) for calls made on them in
// other files. An associated type of an impl or trait (`type Output = T;`)
// is that item's, no type of the module.
//
// An impl's associated type (`type NodeId = NodeIndex<Ix>;` of `impl
// GraphBase for List<E, Ix>`) is kept as the field "Self::NodeId" of the
// impl's type: what a parameter `a: Self::NodeId` of its methods holds.
void rust_type_alias(Walk& walk, TSNode node) {
  TSNode aliased = child_by_field(node, "type");
  if (walk.scope()) {
    TSNode list = ts_node_parent(node);
    TSNode owner = ts_node_is_null(list) ? list : ts_node_parent(list);
    if (!ts_node_is_null(aliased) && !ts_node_is_null(owner) && std::string_view(ts_node_type(owner)) == "impl_item" &&
        walk.out().locals != nullptr)
      walk.out().locals->push_back({*walk.scope(),
                                    "self.Self::" + node_text(child_by_field(node, "name"), walk.source()),
                                    ts_node_start_point(node).row + 1,
                                    base::collapse_white_space(node_text(aliased, walk.source()))});
    return;
  }
  if (ts_node_is_null(aliased)) return;
  ParsedEntity e = entity_at(walk, node, node_text(child_by_field(node, "name"), walk.source()), NodeKind::Type);
  e.signature = base::collapse_white_space(node_text(aliased, walk.source()));
  // (Where a class keeps its fields: a changed alias relinks the calls
  // that read it.)
  e.return_type = e.signature;
  walk.out().entities.push_back(std::move(e));
}

// A signature without a body declares a method only inside a trait; in an
// extern block it is a foreign function defined elsewhere, and that scope
// has no parent context.
void rust_signature(Walk& walk, TSNode node) {
  if (!walk.scope()) return;
  ParsedEntity e = entity_at(walk, node, node_text(child_by_field(node, "name"), walk.source()), NodeKind::Method);
  rust_declared_types(e, node, walk.source());
  rust_result_of_associated_type(e, node, walk.source());
  walk.out().entities.push_back(std::move(e));
}

// The type a field's methods are called on: `Parser` of `&'a mut
// Parser<'s>`, the pointee of a `Box`, `Rc` or `Arc` (method calls reach
// through them); a null node for a tuple, array, slice or function type.
// Kept as written, path and type arguments included (`counter::Sender<C>`).
TSNode rust_receiver_type_node(TSNode type, std::string_view source) {
  while (!ts_node_is_null(type)) {
    const std::string_view kind = ts_node_type(type);
    if (kind == "reference_type") {
      type = child_by_field(type, "type");
    } else if (kind == "generic_type") {
      const std::string name = rust_type_name(child_by_field(type, "type"), source);
      TSNode arguments = child_by_field(type, "type_arguments");
      if ((name == "Box" || name == "Rc" || name == "Arc") && !ts_node_is_null(arguments) &&
          ts_node_named_child_count(arguments) == 1)
        type = ts_node_named_child(arguments, 0);
      else
        return type;
    } else if (kind == "scoped_type_identifier" || kind == "type_identifier" || kind == "primitive_type") {
      return type;
    } else if (kind == "dynamic_type") {
      // `Arc<dyn Subscriber>`: calls on a trait object run the trait's
      // methods, or an impl the crate writes for the pointer around it.
      type = child_by_field(type, "trait");
    } else if (kind == "bounded_type" && ts_node_named_child_count(type) > 0 &&
               std::string_view(ts_node_type(ts_node_named_child(type, 0))) != "lifetime") {
      // `dyn Subscriber + Send + Sync`: the first trait is the one that
      // has methods; the others are marker traits and lifetimes.
      TSNode first = ts_node_named_child(type, 0);
      const std::string_view first_kind = ts_node_type(first);
      if (first_kind != "dynamic_type" && first_kind != "bounded_type") break;
      type = first;
    } else {
      break;
    }
  }
  return TSNode{};
}

// That type's last name ("Parser"); "" when there is none.
std::string rust_receiver_type_name(TSNode type, std::string_view source) {
  TSNode held = rust_receiver_type_node(type, source);
  return ts_node_is_null(held) ? std::string() : rust_type_name(held, source);
}

// That type with the module path it is written with (`counter::Sender`),
// without type arguments; "" when it has no path or the path is a
// qualified one (`<T as Trait>::Output`, whose last name is all a lookup
// can use).
std::string rust_receiver_type_path(TSNode type, std::string_view source) {
  TSNode held = rust_receiver_type_node(type, source);
  if (!ts_node_is_null(held) && std::string_view(ts_node_type(held)) == "generic_type")
    held = child_by_field(held, "type");
  if (ts_node_is_null(held) || std::string_view(ts_node_type(held)) != "scoped_type_identifier") return {};
  std::string path = without_spaces(node_text(held, source));
  return path.find('<') == std::string::npos ? path : std::string();
}

// The `Box`, `Rc` or `Arc` a type is written inside, past its references
// ("" for none): `Box<Type>` of `&'a Box<Type>`.
std::string_view smart_pointer_written(TSNode type, std::string_view source) {
  while (!ts_node_is_null(type) && std::string_view(ts_node_type(type)) == "reference_type")
    type = child_by_field(type, "type");
  if (ts_node_is_null(type) || std::string_view(ts_node_type(type)) != "generic_type") return {};
  TSNode arguments = child_by_field(type, "type_arguments");
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return {};
  const std::string name = rust_type_name(child_by_field(type, "type"), source);
  for (std::string_view pointer : {"Box", "Rc", "Arc"})
    if (name == pointer) return pointer;
  return {};
}

std::string field_held_type_name(TSNode type, std::string_view source);

// A field's type as its methods are looked up: named through a module, it
// keeps its path, which tells the linker the type is another module's:
// `struct Matches(re_trait::Matches<..>)` (a struct holds itself only
// through a pointer) or `counter::Sender<C>` in a variant of an enum beside
// the file's own `Sender`, known by the last name alone, would lead to the
// file's own type's methods.
// The type arguments are kept with it (`Lock<Waker>`): a wrapper's methods
// and what it derefs to (a guard of its argument) are known only by them.
// An outer `Box`, `Rc` or `Arc` is kept around what it holds (`Box<Type>`):
// method calls reach through it, but its own impls of the library's traits
// (`clone`, `cmp`, `eq`) are the ones that run.
std::string field_type_name(TSNode type, std::string_view source) {
  std::string held = field_held_type_name(type, source);
  const std::string_view pointer = smart_pointer_written(type, source);
  if (held.empty() || pointer.empty()) return held;
  return std::string(pointer) + "<" + held + ">";
}

// That type with its smart pointer taken off (`ast::Node` of `Box<ast::Node>`).
std::string field_held_type_name(TSNode type, std::string_view source) {
  std::string path = rust_receiver_type_path(type, source);
  std::string name = path.empty() ? rust_receiver_type_name(type, source) : path;
  // A slice or an array (`names: &'static [&'static str]`), as written:
  // its methods are the library's, or an impl the crate writes for the
  // slice, never the file's method that shares a name (`self.names.iter()`
  // was matched by the name to the struct's own `iter`).
  if (name.empty()) {
    TSNode held = type;
    while (!ts_node_is_null(held) && std::string_view(ts_node_type(held)) == "reference_type")
      held = child_by_field(held, "type");
    if (!ts_node_is_null(held) && std::string_view(ts_node_type(held)) == "array_type")
      return base::collapse_white_space(node_text(held, source));
  }
  TSNode held = rust_receiver_type_node(type, source);
  if (name.empty() || ts_node_is_null(held) || std::string_view(ts_node_type(held)) != "generic_type") return name;
  TSNode arguments = child_by_field(held, "type_arguments");
  return ts_node_is_null(arguments) ? name : name + without_spaces(node_text(arguments, source));
}

// The types of a tuple struct's or a variant's positional fields
// (`struct Regex(Exec)`, `Bytes(ClassBytes)`), as "self.<prefix><index>"
// locals of `owner`: `self.0.text()` reaches Exec's method, and a pattern
// `Class::Bytes(ref x)` gives x the type of the field "Bytes.0".
void rust_positional_fields(Walk& walk, TSNode list, const std::string& owner, const std::string& prefix) {
  std::size_t index = 0;
  for (uint32_t i = 0; i < ts_node_named_child_count(list); ++i) {
    TSNode child = ts_node_named_child(list, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "attribute_item" || kind == "visibility_modifier") continue;
    std::string type = field_type_name(child, walk.source());
    if (!type.empty())
      walk.out().locals->push_back(
          {owner, "self." + prefix + std::to_string(index), ts_node_start_point(child).row + 1, std::move(type)});
    ++index;
  }
}

// The named fields of a struct or of a struct-like variant (`Stealing {
// latch: CountLatch }`), as "self.<prefix><field>" locals of `owner`.
void rust_named_fields(Walk& walk, TSNode list, const std::string& owner, const std::string& prefix) {
  for (uint32_t i = 0; i < ts_node_named_child_count(list); ++i) {
    TSNode field = ts_node_named_child(list, i);
    if (std::string_view(ts_node_type(field)) != "field_declaration") continue;
    std::string type = field_type_name(child_by_field(field, "type"), walk.source());
    if (type.empty()) continue;
    walk.out().locals->push_back({owner, "self." + prefix + node_text(child_by_field(field, "name"), walk.source()),
                                  ts_node_start_point(field).row + 1, std::move(type)});
  }
}

void rust_struct(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Struct));
  // Its named fields' types, for `self.field.method()` in its impls (a
  // "self." local scoped by the struct's name).
  TSNode body = child_by_field(node, "body");
  if (ts_node_is_null(body) || walk.out().locals == nullptr) return;
  if (std::string_view(ts_node_type(body)) == "ordered_field_declaration_list") {
    rust_positional_fields(walk, body, name, "");
    return;
  }
  if (std::string_view(ts_node_type(body)) != "field_declaration_list") return;
  rust_named_fields(walk, body, name, "");
}

void rust_enum(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Enum));
  TSNode body = child_by_field(node, "body");
  if (ts_node_is_null(body) || walk.out().locals == nullptr) return;
  for (uint32_t i = 0; i < ts_node_named_child_count(body); ++i) {
    TSNode variant = ts_node_named_child(body, i);
    if (std::string_view(ts_node_type(variant)) != "enum_variant") continue;
    TSNode fields = child_by_field(variant, "body");
    if (ts_node_is_null(fields)) continue;
    const std::string prefix = node_text(child_by_field(variant, "name"), walk.source()) + ".";
    if (std::string_view(ts_node_type(fields)) == "ordered_field_declaration_list")
      rust_positional_fields(walk, fields, name, prefix);
    else if (std::string_view(ts_node_type(fields)) == "field_declaration_list")
      rust_named_fields(walk, fields, name, prefix);
  }
}

// The last row (one-based) of the block a pattern's names hold in: a match
// arm, an `if let`'s consequence or a `while let`'s body; a `let` binds for
// the rest of the scope (0); `nullopt` where the names are none of these
// (a closure's or a function's parameters).
std::optional<std::uint64_t> rust_pattern_block_end(TSNode pattern) {
  for (TSNode at = ts_node_parent(pattern); !ts_node_is_null(at); at = ts_node_parent(at)) {
    const std::string_view kind = ts_node_type(at);
    if (kind == "match_arm") return ts_node_end_point(at).row + 1;
    if (kind == "let_declaration") return 0;
    if (kind == "if_expression" || kind == "while_expression") {
      TSNode block = child_by_field(at, kind == "if_expression" ? "consequence" : "body");
      if (ts_node_is_null(block)) return std::nullopt;
      return ts_node_end_point(block).row + 1;
    }
    if (kind == "block" || kind == "closure_expression" || kind == "function_item" || kind == "parameters")
      return std::nullopt;
  }
  return std::nullopt;
}

// The value a pattern is matched against: an `if let`'s or `while let`'s
// (`if let Some(x) = &self.opt`), a match arm's (`match &self.opt {
// Some(x) => .. }`), or the element at its place of a tuple written out
// against a tuple pattern (`match (&self.0, &other.0) { (Some(inner),
// Some(other)) => .. }`). Null where it is none of these.
TSNode rust_matched_value(TSNode pattern) {
  TSNode parent = ts_node_parent(pattern);
  if (ts_node_is_null(parent)) return parent;
  const std::string_view kind = ts_node_type(parent);
  if (kind == "let_condition")
    return ts_node_eq(child_by_field(parent, "pattern"), pattern) ? child_by_field(parent, "value") : TSNode{};
  if (kind == "match_pattern") {
    TSNode arm = ts_node_parent(parent);
    TSNode block = ts_node_is_null(arm) ? arm : ts_node_parent(arm);
    TSNode match = ts_node_is_null(block) ? block : ts_node_parent(block);
    if (ts_node_is_null(match) || std::string_view(ts_node_type(match)) != "match_expression") return {};
    return child_by_field(match, "value");
  }
  if (kind != "tuple_pattern") return {};
  uint32_t place = 0;
  bool found = false;
  for (uint32_t i = 0; i < ts_node_named_child_count(parent) && !found; ++i) {
    if (ts_node_eq(ts_node_named_child(parent, i), pattern)) found = true;
    else ++place;
  }
  TSNode whole = found ? rust_matched_value(parent) : TSNode{};
  if (ts_node_is_null(whole) || std::string_view(ts_node_type(whole)) != "tuple_expression" ||
      ts_node_named_child_count(whole) != ts_node_named_child_count(parent))
    return {};
  return ts_node_named_child(whole, place);
}

// `if let Some(inner) = &mut self.inner`, `(Some(a), Some(b)) =>` of a
// match on `(&self.0, &other.0)`, `if let Some(table) =
// value.as_inline_table()`: what the Option a name or a field holds, or a
// method's result, written as its `unwrap()` is
// ("Receiver::inner.unwrap()", "value.as_inline_table().unwrap()"); "" for
// a `Some` matched against anything else (a value not borrowed).
std::string rust_option_content(Walk& walk, TSNode pattern) {
  TSNode value = rust_matched_value(pattern);
  if (ts_node_is_null(value)) return {};
  // (A method call's result is read as the linker reads `x.m().unwrap()`:
  // the declared result of `m`, an Option's content. Its arguments are
  // kept only when plain names and paths: no closure or literal.)
  if (std::string_view(ts_node_type(value)) == "call_expression" &&
      std::string_view(ts_node_type(child_by_field(value, "function"))) == "field_expression") {
    // (A library method's name, `next()`, `peek()`, says nothing the linker
    // can follow but for an Option's or a sequence's own: the binding stays
    // untyped, as before.)
    const std::string method = node_text(child_by_field(child_by_field(value, "function"), "field"), walk.source());
    const NameSet* library = call_rules(Language::Rust).builtin_methods;
    if (library != nullptr && library->contains(method) && !graph::rust_std_option_method(method)) return {};
    const std::string call = without_spaces(node_text(value, walk.source()));
    if (!std::ranges::all_of(call, [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' || c == '(' ||
                 c == ')' || c == ',' || c == '&';
        }))
      return {};
    return rust_callee(call + ".unwrap", resolution_type(walk)) + "()";
  }
  // (Otherwise only a borrowed value: `if let Some(x) = self.opt` the linker
  // reads through the pattern's field, modules included, as it does any
  // enum's. A dereferenced one is matched by its place too: `if let
  // Some(ref a) = *args` of a match arm's `ref args`, cpp_demangle's way.)
  const bool dereferenced = std::string_view(ts_node_type(value)) == "unary_expression" &&
                            node_text(value, walk.source()).starts_with('*');
  if (std::string_view(ts_node_type(value)) != "reference_expression" && !dereferenced) return {};
  value = ts_node_named_child(value, ts_node_named_child_count(value) - 1);
  if (ts_node_is_null(value)) return {};
  const std::string_view kind = ts_node_type(value);
  if (kind != "identifier" && kind != "field_expression") return {};
  const std::string held = without_spaces(node_text(value, walk.source()));
  if (!std::ranges::all_of(held, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }))
    return {};
  return rust_callee(held + ".unwrap", resolution_type(walk)) + "()";
}

// `Class::Bytes(ref mut x) => x.negate()`, `if let Ast::Group(g) = ..`:
// each name the pattern binds holds the field at its place, written
// "Class::Bytes(0)" for the linker to read in the enum's or struct's
// declaration. A name hides a same-named binding outside its arm even
// when its type is unknown (`Some(x)`).
void rust_tuple_pattern(Walk& walk, TSNode node) {
  if (walk.out().locals == nullptr) return;
  const std::optional<std::uint64_t> last_line = rust_pattern_block_end(node);
  if (!last_line) return;
  TSNode path = child_by_field(node, "type");
  const std::string written = without_spaces(node_text(path, walk.source()));
  std::size_t index = 0;
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    TSNode child = ts_node_child(node, i);
    if (ts_node_eq(child, path)) continue;
    const std::string_view kind = ts_node_type(child);
    // (`_` is a token of its own; past `..` the places are not known.)
    if (kind == "remaining_field_pattern") break;
    if (!ts_node_is_named(child) && kind != "_") continue;
    TSNode name = child;
    while (!ts_node_is_null(name) && (std::string_view(ts_node_type(name)) == "ref_pattern" ||
                                      std::string_view(ts_node_type(name)) == "mut_pattern"))
      name = ts_node_named_child(name, ts_node_named_child_count(name) - 1);
    const std::size_t place = index++;
    if (ts_node_is_null(name) || std::string_view(ts_node_type(name)) != "identifier") continue;
    std::string bound = node_text(name, walk.source());
    // An upper-case name is a constant or a unit variant matched, no binding.
    if (bound == "_" || starts_uppercase(bound)) continue;
    std::string type = written.empty() || written.find('<') != std::string::npos
                           ? std::string()
                           : written + "(" + std::to_string(place) + ")";
    if (written == "Some") type = rust_option_content(walk, node);
    walk.out().locals->push_back({walk.caller(), std::move(bound), ts_node_start_point(node).row + 1,
                                  std::move(type), *last_line});
  }
}

// `ScopeLatch::Stealing { latch, .. } => latch.increment()`, `Point { x:
// px, .. }`: each name holds its field of the variant or struct, written
// "ScopeLatch::Stealing(latch)" for the linker, inside its arm only.
void rust_struct_pattern(Walk& walk, TSNode node) {
  if (walk.out().locals == nullptr) return;
  const std::optional<std::uint64_t> last_line = rust_pattern_block_end(node);
  if (!last_line) return;
  const std::string written = without_spaces(node_text(child_by_field(node, "type"), walk.source()));
  for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
    TSNode field = ts_node_named_child(node, i);
    if (std::string_view(ts_node_type(field)) != "field_pattern") continue;
    const std::string field_name = node_text(child_by_field(field, "name"), walk.source());
    TSNode name = child_by_field(field, "pattern");
    while (!ts_node_is_null(name) && (std::string_view(ts_node_type(name)) == "ref_pattern" ||
                                      std::string_view(ts_node_type(name)) == "mut_pattern"))
      name = ts_node_named_child(name, ts_node_named_child_count(name) - 1);
    if (!ts_node_is_null(name) && std::string_view(ts_node_type(name)) != "identifier") continue;
    std::string bound = ts_node_is_null(name) ? field_name : node_text(name, walk.source());
    if (bound.empty() || bound == "_" || starts_uppercase(bound)) continue;
    std::string type = written.empty() || written.find('<') != std::string::npos || !is_identifier(field_name)
                           ? std::string()
                           : written + "(" + field_name + ")";
    walk.out().locals->push_back({walk.caller(), std::move(bound), ts_node_start_point(field).row + 1,
                                  std::move(type), *last_line});
  }
}

// `<BytesMut as PartialOrd>::partial_cmp` and `<Self as Trait>::m` name
// the method of that type's impl: the path through the type, "BytesMut::
// partial_cmp", as the linker reads any other. A self type that is no named
// type (`<[u8] as PartialOrd<[u8]>>`, `<u32 as From<u8>>`) runs an impl the
// file cannot pick (the library's, mostly): nullopt, no call of the
// project. The text unchanged for any other path.
std::optional<std::string> rust_through_qualified_self(TSNode function, std::string text, std::string_view source) {
  // (`<dyn Subscriber>::is::<T>(..)`: the type arguments name no segment.)
  if (std::string_view(ts_node_type(function)) == "generic_function") {
    TSNode inner = child_by_field(function, "function");
    if (std::string_view(ts_node_type(inner)) == "scoped_identifier" &&
        std::string_view(ts_node_type(child_by_field(inner, "path"))) == "bracketed_type")
      return rust_through_qualified_self(inner, without_spaces(node_text(inner, source)), source);
  }
  if (std::string_view(ts_node_type(function)) != "scoped_identifier") return text;
  TSNode path = child_by_field(function, "path");
  if (ts_node_is_null(path) || std::string_view(ts_node_type(path)) != "bracketed_type") return text;
  TSNode self = ts_node_named_child(path, 0);
  if (!ts_node_is_null(self) && std::string_view(ts_node_type(self)) == "qualified_type") self = child_by_field(self, "type");
  // (`<dyn Subscriber>::downcast_ref(..)`: an inherent function of the
  // trait object, which `impl dyn Subscriber` writes under the trait.)
  while (!ts_node_is_null(self) && std::string_view(ts_node_type(self)) == "bounded_type" &&
         ts_node_named_child_count(self) > 0)
    self = ts_node_named_child(self, 0);
  if (!ts_node_is_null(self) && std::string_view(ts_node_type(self)) == "dynamic_type") self = child_by_field(self, "trait");
  if (ts_node_is_null(self)) return std::nullopt;
  std::string type = without_spaces(node_text(self, source));
  type = type.substr(0, type.find('<'));
  const std::vector<std::string_view> segments = split_path(type);
  for (std::string_view segment : segments)
    if (!is_identifier(segment)) return std::nullopt;
  if (!starts_uppercase(segments.back())) return std::nullopt;
  return type + "::" + node_text(child_by_field(function, "name"), source);
}

// `Context::with(|cx| cx.try_select(..))`: a closure handed to a call
// gets its parameters' types from the callee's bound on that argument
// (`F: FnOnce(&Context) -> R`), which only the callee's declaration says.
// Each untyped parameter holds, inside the closure only, the place it
// takes: "<callee>|<argument>|<parameter>" (rust_closure_place), for the
// linker, or the resolver, to read there.
void rust_closure_parameters(Walk& walk, TSNode call, const std::string& callee) {
  if (walk.out().locals == nullptr || callee.empty()) return;
  TSNode list = child_by_field(call, "arguments");
  if (ts_node_is_null(list)) return;
  for (uint32_t i = 0; i < ts_node_named_child_count(list); ++i) {
    TSNode closure = ts_node_named_child(list, i);
    if (std::string_view(ts_node_type(closure)) != "closure_expression") continue;
    TSNode parameters = child_by_field(closure, "parameters");
    if (ts_node_is_null(parameters)) continue;
    const std::uint64_t last_line = ts_node_end_point(closure).row + 1;
    for (uint32_t j = 0; j < ts_node_named_child_count(parameters); ++j) {
      TSNode parameter = ts_node_named_child(parameters, j);
      // (`|&s|`, `|mut s|`: the name holds what the bound hands, a
      // reference's pointee, whose methods are the same.)
      while (std::string_view(ts_node_type(parameter)) == "reference_pattern" ||
             std::string_view(ts_node_type(parameter)) == "mut_pattern") {
        const uint32_t count = ts_node_named_child_count(parameter);
        if (count == 0) break;
        parameter = ts_node_named_child(parameter, count - 1);
      }
      if (std::string_view(ts_node_type(parameter)) != "identifier") continue;
      std::string name = node_text(parameter, walk.source());
      if (name == "_") continue;
      walk.out().locals->push_back({walk.caller(), std::move(name), ts_node_start_point(closure).row + 1,
                                    rust_closure_place(callee, i, j), last_line});
    }
  }
}

// Each name of a closure parameter's pattern bound to the part of the
// written type it takes, from `first_line` to `last_line`: `(input,
// offset): (I, usize)` gives `input` an I, `&x: &Token` a Token to `x`, `mut
// n: usize` a usize to `n`. A part the type does not spell out (`(a, b): T`)
// binds nothing.
void bind_typed_pattern(Walk& walk, TSNode pattern, TSNode type, std::uint64_t first_line, std::uint64_t last_line) {
  if (ts_node_is_null(pattern) || ts_node_is_null(type)) return;
  const std::string_view kind = ts_node_type(pattern);
  if (kind == "identifier") {
    std::string name = node_text(pattern, walk.source());
    if (name != "_" && !starts_uppercase(name))
      walk.out().locals->push_back({walk.caller(), std::move(name), first_line,
                                    without_spaces(node_text(type, walk.source())), last_line});
    return;
  }
  if (kind == "mut_pattern" && ts_node_named_child_count(pattern) > 0) {
    bind_typed_pattern(walk, ts_node_named_child(pattern, ts_node_named_child_count(pattern) - 1), type, first_line,
                       last_line);
    return;
  }
  if (kind == "reference_pattern" && std::string_view(ts_node_type(type)) == "reference_type") {
    TSNode pointee = child_by_field(type, "type");
    for (uint32_t i = ts_node_named_child_count(pattern); i-- > 0;)
      if (TSNode inner = ts_node_named_child(pattern, i); std::string_view(ts_node_type(inner)) != "mutable_specifier") {
        bind_typed_pattern(walk, inner, pointee, first_line, last_line);
        break;
      }
    return;
  }
  if (kind == "tuple_pattern" && std::string_view(ts_node_type(type)) == "tuple_type" &&
      ts_node_named_child_count(pattern) == ts_node_named_child_count(type))
    for (uint32_t i = 0; i < ts_node_named_child_count(pattern); ++i)
      bind_typed_pattern(walk, ts_node_named_child(pattern, i), ts_node_named_child(type, i), first_line, last_line);
}

// `move |i: I| i.input_len()`, `|r: &Range| r.start()`, `move |(input,
// offset): (I, usize)|`: a closure's parameter written with its type holds
// it, inside the closure only, each name of a pattern its part of it.
void rust_closure(Walk& walk, TSNode node) {
  TSNode parameters = child_by_field(node, "parameters");
  if (walk.out().locals == nullptr || ts_node_is_null(parameters)) return;
  const std::uint64_t last_line = ts_node_end_point(node).row + 1;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < ts_node_named_child_count(parameters); ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    if (std::string_view(ts_node_type(parameter)) == "parameter") {
      bind_typed_pattern(walk, child_by_field(parameter, "pattern"), child_by_field(parameter, "type"),
                         ts_node_start_point(node).row + 1, last_line);
      continue;
    }
    // An untyped pattern (`|(a, b)|`, `|&(ref k, _)|`, `|Point { x, .. }|`)
    // says nothing of what its names hold, but they hide the function's
    // names of that spelling in the closure (`a.g()` there is no call on
    // the function's `a`). (A lone name, `|a|` or `|&a|`, is bound where
    // the closure is handed on, by the parameter it fills.)
    TSNode inner = parameter;
    while (std::string_view(ts_node_type(inner)) == "reference_pattern" ||
           std::string_view(ts_node_type(inner)) == "mut_pattern") {
      if (ts_node_named_child_count(inner) == 0) break;
      inner = ts_node_named_child(inner, ts_node_named_child_count(inner) - 1);
    }
    if (std::string_view(ts_node_type(inner)) == "identifier") continue;
    names.clear();
    collect_bound_names(parameter, walk.source(), names);
    for (std::string& name : names)
      if (name != "_" && !starts_uppercase(name))
        walk.out().locals->push_back({walk.caller(), std::move(name), ts_node_start_point(node).row + 1, "", last_line});
  }
}

// Whether a use declaration's text brings `word` into its scope: as the
// last name of one of its paths, a rename, or possibly through a glob of
// anything but the standard library (`use super::*` may bring a module).
bool rust_use_may_bind(std::string_view text, std::string_view word) {
  if (text.find('*') != std::string_view::npos) {
    std::string_view path = text.substr(text.find("use ") == std::string_view::npos ? 0 : text.find("use ") + 4);
    if (path.starts_with("::")) path.remove_prefix(2);
    return !(path.starts_with("std::") || path.starts_with("core::") || path.starts_with("alloc::"));
  }
  const auto word_byte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !word_byte(text[at - 1])) && (end == text.size() || !word_byte(text[end]))) return true;
  }
  return false;
}

// Whether the first name of a path call (`idna` of `idna::domain_to_ascii(d)`)
// can only be another crate's: no `mod`, `use` or item of the scopes around
// the call binds it, so the language finds it among the crates the build
// hands in. Such a path runs none of the crate's functions, whichever
// shares the last name.
bool rust_first_name_of_another_crate(TSNode call, std::string_view first, std::string_view source) {
  if (first.empty() || starts_uppercase(first) || !is_identifier(first) || first == "crate" || first == "self" ||
      first == "super")
    return false;
  for (TSNode scope = ts_node_parent(call); !ts_node_is_null(scope); scope = ts_node_parent(scope)) {
    const std::string_view kind = ts_node_type(scope);
    if (kind != "source_file" && kind != "declaration_list" && kind != "block") continue;
    for (uint32_t i = 0; i < ts_node_named_child_count(scope); ++i) {
      TSNode item = ts_node_named_child(scope, i);
      const std::string_view item_kind = ts_node_type(item);
      if (item_kind == "use_declaration") {
        if (rust_use_may_bind(node_text(item, source), first)) return false;
        continue;
      }
      TSNode name = child_by_field(item, "name");
      if (!ts_node_is_null(name) && item_kind != "extern_crate_declaration" && node_text(name, source) == first)
        return false;
    }
  }
  return true;
}

// What a path call's associated type is named on (ParsedCall::
// associated_of): the type of `Input::Error::from_error`, the qualified
// type of `<Input as StreamOnce>::Error::empty`; "" for any other path.
std::string rust_associated_of(TSNode function, std::string_view source) {
  if (std::string_view(ts_node_type(function)) != "scoped_identifier") return {};
  TSNode associated = child_by_field(function, "path");
  if (ts_node_is_null(associated) || std::string_view(ts_node_type(associated)) != "scoped_identifier") return {};
  if (!starts_uppercase(node_text(child_by_field(associated, "name"), source))) return {};
  TSNode head = child_by_field(associated, "path");
  if (ts_node_is_null(head)) return {};
  const std::string_view kind = ts_node_type(head);
  if (kind == "identifier" || kind == "type_identifier") {
    std::string name = node_text(head, source);
    return starts_uppercase(name) && name != "Self" ? name : std::string();
  }
  if (kind != "bracketed_type" || ts_node_named_child_count(head) != 1) return {};
  TSNode qualified = ts_node_named_child(head, 0);
  if (std::string_view(ts_node_type(qualified)) != "qualified_type") return {};
  const std::string type = without_spaces(node_text(child_by_field(qualified, "type"), source));
  const std::string trait = without_spaces(node_text(child_by_field(qualified, "alias"), source));
  if (!is_identifier(type) || trait.empty()) return {};
  return "<" + type + " as " + trait + ">";
}

// The type a value written at `node` must have, as the code around it
// declares it: a `let`'s written type, the declared result of the
// function whose result it is (its tail, through `if`, `match` and
// blocks, or a `return`), one element of a tuple of such a type, or what
// `Some(..)`, `Ok(..)` and `Err(..)` wrap. A null node when nothing says
// (a closure's body, an argument of another call, a statement).
TSNode rust_expected_type(TSNode node, std::string_view source, int depth = 0) {
  TSNode none{};
  TSNode parent = ts_node_parent(node);
  if (ts_node_is_null(parent) || depth > 24) return none;
  const std::string_view kind = ts_node_type(parent);
  const auto is_value = [&](std::string_view field) { return ts_node_eq(child_by_field(parent, field), node); };
  if (kind == "let_declaration") return is_value("value") ? child_by_field(parent, "type") : none;
  if (kind == "return_expression") {
    for (TSNode up = ts_node_parent(parent); !ts_node_is_null(up); up = ts_node_parent(up)) {
      const std::string_view up_kind = ts_node_type(up);
      if (up_kind == "closure_expression" || up_kind == "async_block") return none;
      if (up_kind == "function_item") return child_by_field(up, "return_type");
    }
    return none;
  }
  if (kind == "block") {
    // Only the tail expression, the block's last child with no `;` after.
    const uint32_t count = ts_node_named_child_count(parent);
    if (count == 0 || !ts_node_eq(ts_node_named_child(parent, count - 1), node)) return none;
    TSNode last = ts_node_child(parent, ts_node_child_count(parent) - 1);
    if (std::string_view(ts_node_type(last)) == "}" && ts_node_child_count(parent) >= 2 &&
        std::string_view(ts_node_type(ts_node_child(parent, ts_node_child_count(parent) - 2))) == ";")
      return none;
    TSNode holder = ts_node_parent(parent);
    if (ts_node_is_null(holder)) return none;
    const std::string_view holder_kind = ts_node_type(holder);
    if (holder_kind == "function_item") return child_by_field(holder, "return_type");
    if (holder_kind == "if_expression" || holder_kind == "else_clause" || holder_kind == "block" ||
        holder_kind == "unsafe_block" || holder_kind == "match_arm")
      return rust_expected_type(parent, source, depth + 1);
    return none;
  }
  // (The grammar wraps a block's `if` or `match` tail in a statement with
  // no `;`.)
  if (kind == "expression_statement") {
    const uint32_t count = ts_node_child_count(parent);
    if (count == 0 || std::string_view(ts_node_type(ts_node_child(parent, count - 1))) == ";") return none;
    return rust_expected_type(parent, source, depth + 1);
  }
  if (kind == "else_clause" || kind == "unsafe_block" || kind == "parenthesized_expression")
    return rust_expected_type(parent, source, depth + 1);
  // `Builder { built: true, ..Default::default() }`: the rest is a whole
  // value of the literal's type.
  if (kind == "base_field_initializer") {
    TSNode list = ts_node_parent(parent);
    TSNode literal = ts_node_is_null(list) ? list : ts_node_parent(list);
    if (ts_node_is_null(literal) || std::string_view(ts_node_type(literal)) != "struct_expression") return none;
    TSNode name = child_by_field(literal, "name");
    return std::string_view(ts_node_type(name)) == "type_identifier" ? name : none;
  }
  if (kind == "if_expression")
    return is_value("condition") ? none : rust_expected_type(parent, source, depth + 1);
  if (kind == "match_arm") {
    if (!is_value("value")) return none;
    TSNode block = ts_node_parent(parent);
    TSNode match = ts_node_is_null(block) ? block : ts_node_parent(block);
    return ts_node_is_null(match) ? none : rust_expected_type(match, source, depth + 1);
  }
  if (kind == "tuple_expression") {
    TSNode whole = rust_expected_type(parent, source, depth + 1);
    if (ts_node_is_null(whole) || std::string_view(ts_node_type(whole)) != "tuple_type") return none;
    uint32_t at = 0;
    for (; at < ts_node_named_child_count(parent); ++at)
      if (ts_node_eq(ts_node_named_child(parent, at), node)) break;
    return at < ts_node_named_child_count(whole) ? ts_node_named_child(whole, at) : none;
  }
  if (kind == "arguments") {
    // `Some(x)`, `Ok(x)`, `Err(x)`: the wrapped type of the expected one.
    TSNode call = ts_node_parent(parent);
    if (ts_node_is_null(call) || std::string_view(ts_node_type(call)) != "call_expression" ||
        ts_node_named_child_count(parent) != 1)
      return none;
    const std::string wrapper = node_text(child_by_field(call, "function"), source);
    const int argument = wrapper == "Some" || wrapper == "Ok" ? 0 : wrapper == "Err" ? 1 : -1;
    if (argument < 0) return none;
    TSNode whole = rust_expected_type(call, source, depth + 1);
    if (ts_node_is_null(whole) || std::string_view(ts_node_type(whole)) != "generic_type") return none;
    const std::string outer = node_text(child_by_field(whole, "type"), source);
    if ((argument == 0 && wrapper == "Some") != (outer == "Option")) return none;
    if (wrapper != "Some" && outer != "Result") return none;
    TSNode list = child_by_field(whole, "type_arguments");
    if (ts_node_is_null(list) || ts_node_named_child_count(list) <= static_cast<uint32_t>(argument)) return none;
    return ts_node_named_child(list, argument);
  }
  return none;
}

// The place a value written at `node` is stored in, as written, when its
// type is that place's: a struct literal's field (`Builder { target: .. }`
// gives "Builder::target", `Self { .. }` "Self::target") or an assigned
// field (`self.format = ..`); "" for any other.
std::string rust_expected_place(TSNode node, std::string_view source) {
  TSNode parent = ts_node_parent(node);
  if (ts_node_is_null(parent)) return {};
  const std::string_view kind = ts_node_type(parent);
  // `Builder { maybe: Some(Default::default()) }`: what the place's Option
  // holds, as its `unwrap()` reads.
  if (kind == "arguments" && ts_node_named_child_count(parent) == 1) {
    TSNode wrap = ts_node_parent(parent);
    if (ts_node_is_null(wrap) || std::string_view(ts_node_type(wrap)) != "call_expression" ||
        node_text(child_by_field(wrap, "function"), source) != "Some")
      return {};
    const std::string place = rust_expected_place(wrap, source);
    return place.empty() ? place : place + ".unwrap()";
  }
  if (kind == "field_initializer" && ts_node_eq(child_by_field(parent, "value"), node)) {
    TSNode list = ts_node_parent(parent);
    TSNode literal = ts_node_is_null(list) ? list : ts_node_parent(list);
    if (ts_node_is_null(literal) || std::string_view(ts_node_type(literal)) != "struct_expression") return {};
    const std::string type = without_spaces(node_text(child_by_field(literal, "name"), source));
    const std::string field = node_text(child_by_field(parent, "field"), source);
    if (!is_identifier(type) || !is_identifier(field)) return {};
    return type + "::" + field;
  }
  if (kind == "assignment_expression" && ts_node_eq(child_by_field(parent, "right"), node)) {
    TSNode left = child_by_field(parent, "left");
    if (std::string_view(ts_node_type(left)) != "field_expression") return {};
    return without_spaces(node_text(left, source));
  }
  return {};
}

// Whether the call at `node` is handed straight to another call as one of
// its arguments (itself, or borrowed with `&`): sets `call`'s
// expected_by_* to that call's callee as written and the position.
void rust_expected_argument(TSNode node, std::string_view source, ParsedCall& call) {
  TSNode value = node;
  TSNode parent = ts_node_parent(value);
  bool borrowed = false;
  if (!ts_node_is_null(parent) && std::string_view(ts_node_type(parent)) == "reference_expression") {
    // (`&mut From::from(x)` hands a place no parameter names this way.)
    for (uint32_t i = 0; i < ts_node_child_count(parent); ++i)
      if (std::string_view(ts_node_type(ts_node_child(parent, i))) == "mutable_specifier") return;
    borrowed = true;
    value = parent;
    parent = ts_node_parent(value);
  }
  if (ts_node_is_null(parent) || std::string_view(ts_node_type(parent)) != "arguments") return;
  TSNode outer = ts_node_parent(parent);
  if (ts_node_is_null(outer) || std::string_view(ts_node_type(outer)) != "call_expression") return;
  TSNode function = child_by_field(outer, "function");
  const std::string_view function_kind = ts_node_type(function);
  // `self.data.cmp(&From::from(x))`: a comparison takes `&Self`, so what is
  // compared is of the receiver's type, which the linker reads.
  if (function_kind == "field_expression") {
    static constexpr std::string_view kComparisons[] = {"cmp", "partial_cmp", "eq", "ne", "lt", "le", "gt", "ge"};
    const std::string method = node_text(child_by_field(function, "field"), source);
    TSNode receiver = child_by_field(function, "value");
    if (!borrowed || ts_node_named_child_count(parent) != 1 || ts_node_is_null(receiver) ||
        std::ranges::find(kComparisons, method) == std::end(kComparisons))
      return;
    call.expected_of = without_spaces(node_text(receiver, source));
    return;
  }
  if (function_kind != "identifier" && function_kind != "scoped_identifier") return;
  std::size_t position = 0;
  for (uint32_t at = 0; at < ts_node_named_child_count(parent); ++at) {
    TSNode argument = ts_node_named_child(parent, at);
    if (std::string_view(ts_node_type(argument)).ends_with("comment")) continue;
    if (ts_node_eq(argument, value)) {
      call.expected_by_callee = without_spaces(node_text(function, source));
      if (ts_node_named_child_count(parent) > 0)
        call.expected_by_first = without_spaces(node_text(ts_node_named_child(parent, 0), source));
      call.expected_by_argument = position;
      call.expected_borrowed = borrowed;
      return;
    }
    ++position;
  }
}

void rust_call(Walk& walk, TSNode node) {
  // `self.downcast_ref::<T>()`, `d.is::<S>()`: the method's type arguments
  // are no part of its name.
  TSNode called = child_by_field(node, "function");
  bool method_type_arguments = false;
  if (std::string_view(ts_node_type(called)) == "generic_function" &&
      std::string_view(ts_node_type(child_by_field(called, "function"))) == "field_expression") {
    called = child_by_field(called, "function");
    method_type_arguments = true;
  }
  std::optional<std::string> written =
      rust_through_qualified_self(called, walk.text_without_spaces(called), walk.source());
  if (!written) return;
  // `(5 as Limb).pow(n)`: the cast keeps its spaces (the linker reads the
  // type it names off them), where a text without spaces would read as
  // one name. (Only a cast to a number's type or an alias of one: `(self
  // as &dyn Error).record(..)` is a call through a trait object.)
  if (std::string_view(ts_node_type(called)) == "field_expression") {
    TSNode held = child_by_field(called, "value");
    if (!ts_node_is_null(held) && std::string_view(ts_node_type(held)) == "parenthesized_expression" &&
        ts_node_named_child_count(held) == 1) {
      TSNode cast = ts_node_named_child(held, 0);
      TSNode cast_value = child_by_field(cast, "value");
      TSNode cast_type = child_by_field(cast, "type");
      if (std::string_view(ts_node_type(cast)) == "type_cast_expression" && !ts_node_is_null(cast_value) &&
          !ts_node_is_null(cast_type) &&
          (std::string_view(ts_node_type(cast_type)) == "primitive_type" ||
           std::string_view(ts_node_type(cast_type)) == "type_identifier")) {
        const std::string receiver = walk.text_without_spaces(held);
        if (written->starts_with(receiver))
          *written = "(" + walk.text_without_spaces(cast_value) + " as " + walk.text_without_spaces(cast_type) + ")" +
                     written->substr(receiver.size());
      }
    }
  }
  std::string_view function = *written;
  // (`::std::cmp::max` is the standard library's path written from the
  // crates the build hands in; `::name` of another reads as the crate's own
  // root in the 2015 edition, and is left as it was.)
  for (std::string_view library : {"::std::", "::core::", "::alloc::"})
    if (function.starts_with(library)) function.remove_prefix(2);
  if (constructor_call(function)) return;
  ParsedCall call;
  call.caller = walk.caller();
  call.method_type_arguments = method_type_arguments;
  std::string_view head = function.substr(0, std::min(function.find_first_of("(.[<"), function.size()));
  if (head.ends_with("::")) head.remove_suffix(2);  // `make_hasher::<K>`
  if (const std::size_t first_end = head.find("::");
      first_end != std::string_view::npos &&
      rust_first_name_of_another_crate(node, head.substr(0, first_end), walk.source())) {
    // Another crate's path keeps its name, as a standard library's does:
    // no type or function of the project bears it.
    call.callee = std::string(function);
  } else {
    call.callee = rust_callee(function, resolution_type(walk), &walk.out().imports);
    call.module_path = rust_function_module(function, call.callee);
    call.associated_of = rust_associated_of(child_by_field(node, "function"), walk.source());
    // `Zero::zero()`, `From::from(x)`: a bare trait's function whose Self
    // only the type the result is given to tells.
    if (TSNode function = child_by_field(node, "function");
        std::string_view(ts_node_type(function)) == "scoped_identifier") {
      TSNode path = child_by_field(function, "path");
      if (!ts_node_is_null(path) && std::string_view(ts_node_type(path)) == "identifier")
        if (TSNode expected = rust_expected_type(node, walk.source()); !ts_node_is_null(expected))
          call.expected_type = without_spaces(node_text(expected, walk.source()));
        else {
          rust_expected_argument(node, walk.source(), call);
          if (call.expected_of.empty()) call.expected_of = rust_expected_place(node, walk.source());
          // (A place reads as a method call's receiver does: `self.data` is
          // "BigInt::data" in an impl of BigInt.)
          if (!call.expected_of.empty())
            call.expected_of = rust_callee(call.expected_of, resolution_type(walk), &walk.out().imports);
        }
    }
  }
  call.arguments = call_arguments(node, walk.source());
  // `Trait::method(self, ..)`, `Display::fmt(&*self, f)`: the receiver
  // handed as an argument (a `self` node, no identifier) names the impl's
  // type for the linker.
  if (TSNode list = child_by_field(node, "arguments"); !ts_node_is_null(list))
    for (uint32_t i = 0; i < ts_node_named_child_count(list) && i < call.arguments.size(); ++i)
      if (call.arguments[i].empty()) {
        std::string text = without_spaces(node_text(ts_node_named_child(list, i), walk.source()));
        // (`&**self` is what self derefs to, a wrapper's inner value: not
        // the impl's type, whose method would be the caller itself.)
        int stars = 0;
        for (; !text.empty() && (text.front() == '&' || text.front() == '*'); text.erase(0, 1)) stars += text.front() == '*';
        if (text.starts_with("mut")) text.erase(0, 3);
        for (; !text.empty() && text.front() == '*'; text.erase(0, 1)) ++stars;
        if (text == "self" && stars < 2) call.arguments[i] = "self";
        // (`de::Deserializer::deserialize_seq(self.de, v)`: a field handed in.)
        if (stars == 0 && text.starts_with("self.") && is_identifier(std::string_view(text).substr(5)))
          call.arguments[i] = text;
      }
  call.line = ts_node_start_point(node).row + 1;
  const std::string callee = call.callee;
  walk.add_call(std::move(call));
  rust_closure_parameters(walk, node, callee);
}

// What a `let` binding's value says it holds: `Foo` of `Foo::new(..)`,
// `Foo { .. }`, `a::Foo::from(x)?` or `&mut Foo::default()`; "make()" of a
// bare function's call, whose declared result the linker reads, and
// "Type::inner.lock()" of a method's call (`self.inner.lock()`), named as
// the call's receiver would be; "" when the value says nothing (a literal).
std::string rust_value_type(TSNode value, std::string_view source, const std::optional<std::string>& self_type) {
  while (!ts_node_is_null(value)) {
    const std::string_view kind = ts_node_type(value);
    if (kind == "try_expression") {
      // `self.0.as_mut().ok_or(err)?`: what the Option holds, as its
      // `unwrap()` gives it.
      value = ts_node_named_child(value, ts_node_named_child_count(value) - 1);
      if (ts_node_is_null(value) || std::string_view(ts_node_type(value)) != "call_expression") continue;
      TSNode function = child_by_field(value, "function");
      if (std::string_view(ts_node_type(function)) != "field_expression") continue;
      const std::string method = node_text(child_by_field(function, "field"), source);
      TSNode option = child_by_field(function, "value");
      if ((method == "ok_or" || method == "ok_or_else") && !ts_node_is_null(option)) {
        const std::string held = without_spaces(node_text(option, source));
        if (held.find('<') != std::string::npos) return {};
        return rust_callee(held + ".unwrap", self_type) + "()";
      }
    } else if (kind == "reference_expression" || kind == "parenthesized_expression") {
      value = ts_node_named_child(value, ts_node_named_child_count(value) - 1);
    } else if (kind == "field_expression" || kind == "identifier") {
      // `&mut self.section`: the place it borrows, whose type its
      // declaration says (kRustCopyOf, the place as calls name it).
      const std::string place = without_spaces(node_text(value, source));
      if (!std::ranges::all_of(place, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }))
        return {};
      return std::string(kRustCopyOf) + rust_callee(place, self_type);
    } else if (kind == "struct_expression") {
      return rust_type_name(child_by_field(value, "name"), source);
    } else if (kind == "call_expression") {
      // `self.section.clone()`: a value of the type cloned, a type
      // parameter's included, whose bounds say its methods (Clone's
      // `Self`).
      if (TSNode callee = child_by_field(value, "function"), arguments = child_by_field(value, "arguments");
          std::string_view(ts_node_type(callee)) == "field_expression" && !ts_node_is_null(arguments) &&
          ts_node_named_child_count(arguments) == 0 && node_text(child_by_field(callee, "field"), source) == "clone") {
        value = child_by_field(callee, "value");
        continue;
      }
      const std::string function = without_spaces(node_text(child_by_field(value, "function"), source));
      if (function.find('<') != std::string::npos) return {};
      if (function.find('.') != std::string::npos) return rust_callee(function, self_type) + "()";
      std::vector<std::string_view> segments = split_path(function);
      if (segments.size() == 1)
        return starts_uppercase(function) ? function : is_identifier(function) ? function + "()" : std::string();
      // (`writer::Builder::new()` keeps the module naming its type.)
      if (starts_uppercase(segments.back())) return std::string(segments[segments.size() - 2]);
      if (starts_uppercase(segments[segments.size() - 2]))
        return module_prefix(segments, segments.size() - 2) + std::string(segments[segments.size() - 2]);
      return {};
    } else {
      return {};
    }
  }
  return {};
}

// `let (slice1, slice2) = self.entries.split_at_mut(key);`: both names
// hold halves of the value split (kRustHalfOf).
void rust_let_halves(Walk& walk, TSNode node, TSNode pattern) {
  TSNode value = child_by_field(node, "value");
  if (ts_node_is_null(value) || !ts_node_is_null(child_by_field(node, "type")) ||
      std::string_view(ts_node_type(value)) != "call_expression" || ts_node_named_child_count(pattern) != 2)
    return;
  TSNode function = child_by_field(value, "function");
  if (std::string_view(ts_node_type(function)) != "field_expression") return;
  const std::string method = node_text(child_by_field(function, "field"), walk.source());
  if (method != "split_at" && method != "split_at_mut") return;
  TSNode split = child_by_field(function, "value");
  if (ts_node_is_null(split)) return;
  const std::string receiver = rust_callee(without_spaces(node_text(split, walk.source())), resolution_type(walk));
  for (uint32_t i = 0; i < 2; ++i) {
    TSNode name = ts_node_named_child(pattern, i);
    if (std::string_view(ts_node_type(name)) == "mut_pattern" && ts_node_named_child_count(name) > 0)
      name = ts_node_named_child(name, ts_node_named_child_count(name) - 1);
    if (std::string_view(ts_node_type(name)) != "identifier") continue;
    const std::string bound = node_text(name, walk.source());
    if (bound != "_") walk.bind_local(bound, node, std::string(kRustHalfOf) + receiver);
  }
}

// `let x: Foo = ..`, `let x = Foo::new(..)`: what x holds, for the calls
// made on it (the value's own calls are walked as ever).
void rust_let(Walk& walk, TSNode node) {
  TSNode pattern = child_by_field(node, "pattern");
  if (!ts_node_is_null(pattern) && std::string_view(ts_node_type(pattern)) == "tuple_pattern")
    return rust_let_halves(walk, node, pattern);
  if (ts_node_is_null(pattern) || std::string_view(ts_node_type(pattern)) != "identifier") return;
  std::string type;
  if (TSNode declared = child_by_field(node, "type"); !ts_node_is_null(declared))
    type = without_spaces(node_text(declared, walk.source()));
  else if (TSNode value = child_by_field(node, "value");
           !ts_node_is_null(value) && std::string_view(ts_node_type(value)) == "identifier" &&
           node_text(value, walk.source()) != node_text(pattern, walk.source()))
    type = std::string(kRustCopyOf) + node_text(value, walk.source());
  else
    type = rust_value_type(child_by_field(node, "value"), walk.source(), resolution_type(walk));
  walk.bind_local(node_text(pattern, walk.source()), node, std::move(type));
}

// `for strat in &self.strats`, `for x in v.iter()`: the loop's name holds
// an element of what it walks (kRustElementOf and the collection, `self.`
// named by the impl's type as the walker names it elsewhere), inside the
// loop alone; the names of any other pattern, or of a loop over anything
// else, hide the function's names of their spelling there, untyped.
void rust_for(Walk& walk, TSNode node) {
  if (walk.out().locals == nullptr) return;
  TSNode pattern = child_by_field(node, "pattern");
  TSNode body = child_by_field(node, "body");
  if (ts_node_is_null(pattern) || ts_node_is_null(body)) return;
  const std::uint64_t first_line = ts_node_start_point(node).row + 1;
  const std::uint64_t last_line = ts_node_end_point(body).row + 1;
  std::string_view source = walk.source();
  TSNode walked = child_by_field(node, "value");
  if (!ts_node_is_null(walked) && std::string_view(ts_node_type(walked)) == "reference_expression")
    walked = child_by_field(walked, "value");
  // `for (i, fragment) in fragments.iter().enumerate()`: the pair's second
  // name is an element of the collection, as a plain loop's would be (a
  // test module's impl of the element's trait is no guess for it).
  TSNode element_name{};
  const auto no_arguments = [](TSNode call) {
    TSNode arguments = child_by_field(call, "arguments");
    return !ts_node_is_null(arguments) && ts_node_named_child_count(arguments) == 0;
  };
  if (!ts_node_is_null(walked) && std::string_view(ts_node_type(walked)) == "call_expression" &&
      std::string_view(ts_node_type(pattern)) == "tuple_pattern" && ts_node_named_child_count(pattern) == 2 &&
      no_arguments(walked)) {
    TSNode function = child_by_field(walked, "function");
    if (!ts_node_is_null(function) && std::string_view(ts_node_type(function)) == "field_expression" &&
        node_text(child_by_field(function, "field"), source) == "enumerate") {
      TSNode adapted = child_by_field(function, "value");
      if (!ts_node_is_null(adapted) && std::string_view(ts_node_type(adapted)) == "call_expression") {
        walked = adapted;
        element_name = ts_node_named_child(pattern, 1);
      }
    }
  }
  if (!ts_node_is_null(walked) && std::string_view(ts_node_type(walked)) == "call_expression") {
    TSNode function = child_by_field(walked, "function");
    TSNode arguments = child_by_field(walked, "arguments");
    const std::string method = ts_node_is_null(function) || std::string_view(ts_node_type(function)) != "field_expression"
                                   ? std::string()
                                   : node_text(child_by_field(function, "field"), source);
    walked = (method == "iter" || method == "iter_mut" || method == "into_iter") && !ts_node_is_null(arguments) &&
                     ts_node_named_child_count(arguments) == 0
                 ? child_by_field(function, "value")
                 : TSNode{};
  }
  std::string collection;
  if (!ts_node_is_null(walked)) {
    const std::string_view kind = ts_node_type(walked);
    if (kind == "identifier") {
      collection = node_text(walked, source);
    } else if (kind == "self" && resolution_type(walk) && resolution_type(walk)->starts_with('[')) {
      // `for key in self.iter()` in `impl Encode for &'k [&'k Key]`: an
      // element of the impl's own type, a slice's.
      collection = "self";
    } else if (kind == "self" && resolution_type(walk) && is_identifier(*resolution_type(walk))) {
      // `for elem in self.iter()` in `impl Array`: what the type's own
      // method gives (`-> ArrayIter<'_>`, an alias of `Box<dyn Iterator<Item
      // = &'a Value>>`), the call as the walker names it.
      TSNode function = ts_node_parent(walked);
      TSNode call = ts_node_is_null(function) ? function : ts_node_parent(function);
      if (!ts_node_is_null(call) && std::string_view(ts_node_type(call)) == "call_expression")
        collection = *resolution_type(walk) + "::" + node_text(child_by_field(function, "field"), source) + "()";
    } else if (kind == "field_expression") {
      TSNode holder = child_by_field(walked, "value");
      TSNode field = child_by_field(walked, "field");
      if (!ts_node_is_null(holder) && std::string_view(ts_node_type(holder)) == "self" &&
          std::string_view(ts_node_type(field)) == "field_identifier" && resolution_type(walk))
        collection = *resolution_type(walk) + "::" + node_text(field, source);
    }
  }
  TSNode name = ts_node_is_null(element_name) ? pattern : element_name;
  while (std::string_view(ts_node_type(name)) == "reference_pattern" ||
         std::string_view(ts_node_type(name)) == "mut_pattern") {
    if (ts_node_named_child_count(name) == 0) break;
    name = ts_node_named_child(name, ts_node_named_child_count(name) - 1);
  }
  if (std::string_view(ts_node_type(name)) == "identifier") {
    std::string bound = node_text(name, source);
    if (!ts_node_is_null(element_name)) {
      // (The pair's first name, the count, holds no type of the crate.)
      std::vector<std::string> counted;
      collect_bound_names(ts_node_named_child(pattern, 0), source, counted);
      for (std::string& count : counted)
        if (count != "_" && !starts_uppercase(count))
          walk.out().locals->push_back({walk.caller(), std::move(count), first_line, "", last_line});
    }
    if (bound == "_" || starts_uppercase(bound)) return;
    walk.out().locals->push_back({walk.caller(), std::move(bound), first_line,
                                  collection.empty() ? std::string() : std::string(kRustElementOf) + collection,
                                  last_line});
    return;
  }
  std::vector<std::string> names;
  collect_bound_names(pattern, source, names);
  for (std::string& bound : names)
    if (bound != "_" && !starts_uppercase(bound))
      walk.out().locals->push_back({walk.caller(), std::move(bound), first_line, "", last_line});
}

bool rust_keyword(std::string_view word) {
  static constexpr std::string_view kWords[] = {"if", "while", "match", "return", "in", "for", "loop", "as",
                                                "let", "mut", "move", "ref", "where", "impl", "dyn", "fn",
                                                "else", "break", "continue", "unsafe", "async", "await", "box"};
  for (std::string_view w : kWords)
    if (w == word) return true;
  return false;
}

// The calls written in a macro's arguments (`assert_eq!(parse(s), ...)`,
// `write!(f, "{}", self.name())`): the grammar keeps them as a tree of
// tokens, no expressions, so a call is read as a name (a path, or a chain
// of fields and calls before a `.`) followed by a parenthesised group.
void rust_token_tree_calls(Walk& walk, TSNode tree) {
  std::string_view source = walk.source();
  const uint32_t count = ts_node_child_count(tree);
  std::vector<TSNode> tokens;
  tokens.reserve(count);
  for (uint32_t i = 0; i < count; ++i) tokens.push_back(ts_node_child(tree, i));
  auto is_group = [&](std::size_t i) { return std::string_view(ts_node_type(tokens[i])) == "token_tree"; };
  // A punctuation token is its own type (a group's text is never read:
  // it may be a large table).
  auto punctuation = [&](std::size_t i) {
    return ts_node_is_named(tokens[i]) ? std::string_view() : std::string_view(ts_node_type(tokens[i]));
  };
  auto is_name = [&](std::size_t i) {
    if (is_group(i)) return false;
    const std::string word = node_text(tokens[i], source);
    return is_identifier(word) && !rust_keyword(word);
  };
  auto opens_with_parenthesis = [&](std::size_t i) {
    return ts_node_child_count(tokens[i]) > 0 && std::string_view(ts_node_type(ts_node_child(tokens[i], 0))) == "(";
  };
  // `recv(r) -> msg => ..`, `default() => ..` of `select!`: an arm's
  // head, which the macro matches as tokens, never a call (an expression
  // is followed by neither arrow).
  auto heads_an_arm = [&](std::size_t i) {
    return i + 1 < tokens.size() && (punctuation(i + 1) == "->" || punctuation(i + 1) == "=>");
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!is_group(i)) continue;
    if (i >= 1 && is_name(i - 1) && opens_with_parenthesis(i) && !heads_an_arm(i) &&
        !(i >= 2 && !is_group(i - 2) && node_text(tokens[i - 2], source) == "fn")) {
      // Back over `a::b::`, `x.y.`, `f(..).` and `v[..].` to where the
      // callee starts.
      std::size_t start = i - 1;
      while (start >= 2 && (punctuation(start - 1) == "." || punctuation(start - 1) == "::") &&
             (is_name(start - 2) || (is_group(start - 2) && punctuation(start - 1) == "."))) {
        start -= 2;
        while (is_group(start) && start >= 1 && (is_name(start - 1) || is_group(start - 1))) --start;
      }
      const uint32_t from = ts_node_start_byte(tokens[start]);
      const std::string function =
          without_spaces(source.substr(from, ts_node_end_byte(tokens[i - 1]) - from));
      if (!constructor_call(function)) {
        ParsedCall call;
        call.caller = walk.caller();
        call.callee = rust_callee(function, resolution_type(walk), &walk.out().imports);
        call.line = ts_node_start_point(tokens[start]).row + 1;
        walk.add_call(std::move(call));
      }
    }
    rust_token_tree_calls(walk, tokens[i]);
  }
}

void rust_macro(Walk& walk, TSNode node) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = node_text(child_by_field(node, "macro"), walk.source()) + "!";
  // A macro's token tree is no argument list: its arguments are unknown.
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i)
    if (TSNode child = ts_node_child(node, i); std::string_view(ts_node_type(child)) == "token_tree")
      rust_token_tree_calls(walk, child);
}

}  // namespace

const WalkerTable& rust_walker_table() {
  static const WalkerTable table{
      .rules = {{"function_item", "name", rust_function},
                {"impl_item", "type", rust_impl},
                {"trait_item", "name", rust_trait},
                {"function_signature_item", "name", rust_signature},
                {"struct_item", "name", rust_struct},
                {"enum_item", "name", rust_enum},
                {"type_item", "name", rust_type_alias},
                {"use_declaration", "", node_text_import},
                {"let_declaration", "pattern", rust_let},
                {"tuple_struct_pattern", "type", rust_tuple_pattern},
                {"struct_pattern", "type", rust_struct_pattern},
                {"call_expression", "function", rust_call},
                {"closure_expression", "parameters", rust_closure},
                {"for_expression", "pattern", rust_for},
                {"macro_invocation", "macro", rust_macro}},
      .kinds_read = {"arguments", "identifier", "generic_type", "reference_type", "scoped_type_identifier",
                     "token_tree", "field_declaration_list", "field_declaration", "type_identifier",
                     "primitive_type", "reference_expression", "try_expression", "parenthesized_expression",
                     "struct_expression", "ordered_field_declaration_list", "enum_variant", "attribute_item",
                     "visibility_modifier", "match_arm", "if_expression", "while_expression", "block",
                     "closure_expression", "function_item", "parameters", "ref_pattern", "mut_pattern",
                     "remaining_field_pattern", "type_parameter", "where_clause", "where_predicate", "struct_pattern",
                     "field_pattern", "trait_item", "trait_bounds", "closure_parameters", "parameter",
                     "tuple_pattern", "tuple_type", "reference_pattern", "mutable_specifier", "source_file",
                     "declaration_list", "use_declaration", "extern_crate_declaration", "for_expression",
                     "field_expression", "field_identifier", "self", "associated_type", "bracketed_type",
                     "qualified_type", "scoped_identifier"},
      .fields_read = {"trait", "arguments", "body", "type", "type_arguments", "name", "value", "function",
                      "consequence", "type_parameters", "bounds", "left", "pattern", "parameters", "field", "alias", "path"},
  };
  return table;
}

}  // namespace parser
