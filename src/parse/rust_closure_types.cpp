/*
 * Carries a closure parameter's type from the called function's signature to the place where the
 * parameter is used, all as plain text. One pair of functions writes and reads back a placeholder
 * type that records callee, argument and parameter. The other pair writes a signature, when a
 * closure is taken, and looks a parameter's type up in it. Each pair agrees on a text layout, so
 * its writer and reader must change together; no state is kept between calls.
 */
#include "parse/rust_closure_types.h"

#include <vector>

#include "base/text.h"

namespace parser {

namespace {

// No Rust type starts with `|`, so a placeholder can't be mistaken for a written type.
constexpr std::string_view kPlaceMark = "|closure|";

// `Fn(&Context)` of `FnOnce(&Context) -> R`, `impl FnMut(&Scope<'env>)`
// or `dyn Fn(u8)`: the parameter list's text; nullopt for any other type.
std::optional<std::string_view> fn_trait_arguments(std::string_view type) {
  type = base::trim(type);
  for (std::string_view prefix : {"impl ", "dyn ", "&mut ", "&", "Box<"})
    if (type.starts_with(prefix)) type = base::trim(type.substr(prefix.size()));
  std::size_t open = type.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view trait = base::trim(type.substr(0, open));
  if (trait != "Fn" && trait != "FnMut" && trait != "FnOnce") return std::nullopt;
  // Counting brackets finds the end of the parameter list: `FnMut(&Scope<'env>)` goes 1, 2, 1, 0
  // and yields `&Scope<'env>`. A return type after that is never reached.
  int depth = 0;
  for (std::size_t i = open; i < type.size(); ++i) {
    if (type[i] == '(' || type[i] == '<' || type[i] == '[') ++depth;
    else if ((type[i] == ')' || type[i] == '>' || type[i] == ']') && --depth == 0)
      return type.substr(open + 1, i - open - 1);
  }
  return std::nullopt;
}

}  // namespace

// Both positions count from zero: `cx` in `Context::with(|cx| ..)` becomes
// `|closure|Context::with|0|0`.
std::string rust_closure_place(std::string_view callee, std::size_t argument, std::size_t parameter) {
  return std::string(kPlaceMark) + std::string(callee) + "|" + std::to_string(argument) + "|" +
         std::to_string(parameter);
}

std::optional<RustClosurePlace> rust_closure_place_of(std::string_view type) {
  if (!type.starts_with(kPlaceMark)) return std::nullopt;
  type.remove_prefix(kPlaceMark.size());
  // The numbers are split off from the right, so the callee may itself contain `|`.
  const std::size_t second = type.rfind('|');
  // With `second` at 0, `second - 1` below would wrap round and search the whole text.
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  const std::size_t first = type.rfind('|', second - 1);
  if (first == std::string_view::npos) return std::nullopt;
  RustClosurePlace place;
  place.callee = std::string(type.substr(0, first));
  // `std::stoul` throws on text without a leading number or on one too large; either means no
  // place.
  try {
    place.argument = std::stoul(std::string(type.substr(first + 1, second - first - 1)));
    place.parameter = std::stoul(std::string(type.substr(second + 1)));
  } catch (...) {
    return std::nullopt;
  }
  return place;
}

std::string rust_closure_signature(std::string_view name, std::string_view parameters, std::string_view bounds) {
  bool takes_closure = !bounds.empty();
  for (std::string_view written : base::split_outside_brackets(parameters, ','))
    if (const std::size_t colon = written.find(':'); colon != std::string_view::npos)
      takes_closure = takes_closure || fn_trait_arguments(written.substr(colon + 1)).has_value();
  if (!takes_closure) return {};
  // The ` where ` is written even when `bounds` is empty, as for `f: impl Fn(u8)`, because the
  // lookup rejects a signature without it.
  return std::string(name) + "(" + std::string(parameters) + ") where " + std::string(bounds);
}

std::optional<std::string> rust_closure_parameter_type(std::string_view signature, std::size_t argument,
                                                       std::size_t parameter) {
  const std::size_t open = signature.find('(');
  const std::size_t where = signature.rfind(") where ");
  if (open == std::string_view::npos || where == std::string_view::npos || where < open) return std::nullopt;
  const std::vector<std::string_view> parameters =
      base::split_outside_brackets(signature.substr(open + 1, where - open - 1), ',');
  // (`&self` takes no argument of a call through the type's path, which
  // is how a closure-taking method is called: `Context::with(..)`.)
  std::size_t at = 0;
  std::string_view declared;
  for (std::string_view written : parameters) {
    written = base::trim(written);
    if (written.empty() || written == "self" || written.ends_with("self") || written.find(':') == std::string_view::npos)
      continue;
    if (at++ == argument) {
      declared = base::trim(written.substr(written.find(':') + 1));
      break;
    }
  }
  // Empty when the call passes more arguments than the signature declares.
  if (declared.empty()) return std::nullopt;
  std::optional<std::string_view> arguments = fn_trait_arguments(declared);
  if (!arguments) {
    // A type parameter: its closure bound among the written ones.
    for (std::string_view bound : base::split_outside_brackets(signature.substr(where + 8), ',')) {
      const std::size_t colon = bound.find(':');
      if (colon == std::string_view::npos || base::trim(bound.substr(0, colon)) != declared) continue;
      arguments = fn_trait_arguments(bound.substr(colon + 1));
      // A bound that is no closure trait doesn't end the search: with `F: Send, F: Fn(u8)` the
      // second one answers.
      if (arguments) break;
    }
  }
  if (!arguments) return std::nullopt;
  const std::vector<std::string_view> types = base::split_outside_brackets(*arguments, ',');
  // `Fn()` has no type to give, even for parameter 0.
  if (parameter >= types.size() || base::trim(types[parameter]).empty()) return std::nullopt;
  return std::string(base::trim(types[parameter]));
}

}  // namespace parser
