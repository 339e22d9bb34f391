// The objects a C++ file declares at namespace scope, for the calls of the
// files that see them. A call of such a name runs the object's `operator()`
// (range-v3's `ranges::begin(rng)` runs `inline constexpr _begin_::fn
// begin{};`), and ordinary lookup finding an object leaves argument-
// dependent lookup out, so no method or hidden friend of the name that a
// match by name alone would find is what runs. The graph has no node for
// such an object, so the resolver needs the names apart.
//
// Three facts, each a tagged part of the FILE node's text:
// - "#objects a n::b": names declared so in the file, written out, with
//   the namespaces around them (`inline constexpr T a{};`, `namespace n {
//   constexpr auto& b = holder<T>::value; }`);
// - "#declaring M/1": the file's function-like macro `M` declares such an
//   object named by its argument at place 1 (`#define
//   RANGES_INLINE_VARIABLE(type, name) inline constexpr type name{};`);
// - "#objuse M/1/next": the file's uses of a macro of capitals at namespace
//   scope, each bare name argument by its place, with the namespaces
//   around the use (`RANGES_INLINE_VARIABLE(next_fn, next)` in `namespace
//   ranges`: "RANGES_INLINE_VARIABLE/1/ranges::next"), which the resolver
//   joins with the macros that declare.
// Read from the text alone; pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parser {

struct NamespaceObjects {
  std::vector<std::string> objects;                 // names declared written out, "ns::name"
  std::vector<std::string> declaring;               // "M/place"
  std::vector<std::string> uses;                    // "M/place/ns::name"
  bool empty() const { return objects.empty() && declaring.empty() && uses.empty(); }
};

// `source` is the file's text with its comments blanked.
NamespaceObjects namespace_objects(std::string_view source);

// The FILE node text's parts for them, "" for none.
std::string encode_namespace_objects(const NamespaceObjects& found);

// Each reader takes its own part of such a text, found among every part.
std::vector<std::string_view> decode_namespace_objects(std::string_view text);
std::vector<std::string_view> decode_object_declaring_macros(std::string_view text);
std::vector<std::string_view> decode_object_macro_uses(std::string_view text);

}  // namespace parser
