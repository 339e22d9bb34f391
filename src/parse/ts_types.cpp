// TypeScript type texts; see ts_types.h.
#include "parse/ts_types.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "parse/call_rules.h"

namespace parser {

std::string literal_function_field(std::string_view holder, std::string_view key) {
  return std::string(holder) + "." + std::string(key);
}

std::string literal_function_row_text(std::uint64_t row) { return "@" + std::to_string(row); }

// Reads back what literal_function_row_text writes: "@12" gives 1, then 1 * 10 + 2 = 12. The `@`
// and at least one digit are required, so "@" alone or a plain name gives none.
std::optional<std::uint64_t> literal_function_row(std::string_view value) {
  if (value.size() < 2 || value.front() != '@') return std::nullopt;
  std::uint64_t row = 0;
  for (char c : value.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return row;
}
namespace {

// The result views the same characters as `text` and copies nothing. The readers below pass such
// views on to their callers, so a returned type lives only as long as the text it was read from.
std::string_view trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The position of the bracket closing the one at `open`, or npos.
std::size_t closing(std::string_view text, std::size_t open) {
  // One count serves all four kinds of bracket, without checking that an opener and its closer are
  // of one kind. In `(a: () => void) => b` the inner pair brings it back to 1, the `>` of `=>` is
  // passed over, and the `)` after `void` brings it to 0, so the result is 14.
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    else if ((c == '>' && i > 0 && text[i - 1] == '=')) continue;
    else if (c == ')' || c == ']' || c == '}' || c == '>') {
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

// The parts of `text` between its top-level `separator`s (none inside
// (), <>, [] or {}; the ">" of "=>" closes nothing), trimmed; with
// `arrow_ends`, a top-level "=>" ends the splitting: a function type's
// return type runs to the end (`(a: A) => B | void` returns `B | void`).
std::vector<std::string_view> split_top_level(std::string_view text, char separator, bool arrow_ends) {
  // With `arrow_ends`, `A | (x: B) => C | D` splits into `A` and `(x: B) => C | D`: the loop stops
  // at the arrow and the last push takes all that is left.
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    else if (c == '>' && i > 0 && text[i - 1] == '=' && depth == 0 && arrow_ends) break;
    else if (c == '>' && i > 0 && text[i - 1] == '=') continue;
    else if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
    else if (c == separator && depth == 0) {
      parts.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // This push runs whatever the loop found, so there is at least one part; an empty text gives one
  // empty part, which callers have to drop or refuse.
  parts.push_back(trimmed(text.substr(start)));
  return parts;
}

// The members of a top-level union (`A | null`), or the type itself.
std::vector<std::string_view> union_members(std::string_view type) { return split_top_level(type, '|', true); }

// The one member of a union that is neither null nor undefined, with its
// parentheses dropped; "" when there are several.
std::string_view held_type(std::string_view type) {
  std::string_view held;
  for (std::string_view member : union_members(trimmed(type))) {
    if (member.empty()) continue;  // a leading "|"
    if (member == "null" || member == "undefined") continue;
    // A second real member makes the type ambiguous, and the empty view tells callers to read no
    // single type from it.
    if (!held.empty()) return {};
    held = member;
  }
  // The parentheses go only when the first one closes at the very end, so `(a: A) => B` and `(A |
  // B)[]` stay whole. What is left may itself be a union: `(A | B) | null` gives `A | B`.
  while (held.size() > 1 && held.front() == '(' && closing(held, 0) == held.size() - 1)
    held = trimmed(held.substr(1, held.size() - 2));
  return held;
}

// A parameter item's type ("name?: Type" gives "Type"), skipping its
// default value; none when it declares none.
std::optional<std::string_view> item_type(std::string_view item) {
  // The depth keeps a colon inside a destructuring pattern from being taken for the annotation: in
  // `{ a: b }: Props` the first colon is at depth 1, the second at 0, and the result is `Props`.
  int depth = 0;
  for (std::size_t i = 0; i < item.size(); ++i) {
    char c = item[i];
    if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    else if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
    else if (c == ':' && depth == 0) {
      std::string_view type = trimmed(item.substr(i + 1));
      return type.empty() ? std::nullopt : std::optional(type);
    }
  }
  return std::nullopt;
}

// The character after `this` decides, so a parameter named `thisArg` is an ordinary one; the size
// test keeps `item[4]` in range.
bool is_this_item(std::string_view item) {
  item = trimmed(item);
  return item == "this" || (item.starts_with("this") && item.size() > 4 && (item[4] == ':' || item[4] == ' '));
}

// The item at `index` of a parameter list, `this` not counted.
std::optional<std::string_view> parameter_at(std::string_view list, std::size_t index) {
  // Counts only the items that take an argument. In `this: Window, ev: Event` index 0 is therefore
  // `ev`, in step with the positions of a call's arguments.
  std::size_t at = 0;
  for (std::string_view item : ts_top_level_items(list)) {
    if (is_this_item(item)) continue;
    if (at++ == index) {
      // A rest parameter takes this argument and the rest: its type is an array.
      if (trimmed(item).starts_with("...")) return std::nullopt;
      return item_type(item);
    }
  }
  return std::nullopt;
}

// A function type's parameter list (inside its parentheses) and its result
// (after `=>`), a generic's `<..>` read past: `<T>(x: T) => void`. None for
// a constructor type or a text that is no function type.
std::optional<std::pair<std::string_view, std::string_view>> function_type_parts(std::string_view type) {
  // Going through held_type first lets a nullable callback be read as well: `((a: A) => B) | null`
  // becomes `(a: A) => B` before its parentheses are looked at.
  std::string_view function = held_type(type);
  if (function.starts_with("new ")) return std::nullopt;
  if (function.starts_with('<')) {
    std::size_t close = closing(function, 0);
    if (close == std::string_view::npos) return std::nullopt;
    function = trimmed(function.substr(close + 1));
  }
  if (!function.starts_with('(')) return std::nullopt;
  std::size_t close = closing(function, 0);
  if (close == std::string_view::npos) return std::nullopt;
  // The arrow has to follow the closing parenthesis directly, which tells a function type from a
  // parenthesized one such as `(A | B)[]`.
  const std::string_view after = trimmed(function.substr(close + 1));
  if (!after.starts_with("=>")) return std::nullopt;
  // `<T>(x: T) => void` gives `x: T` and `void`. Either part may be empty, as the first is for `()
  // => void`.
  return std::pair{function.substr(1, close - 1), trimmed(after.substr(2))};
}

}  // namespace

// For these utility types ts_type_class reads through to the first argument, so `Readonly<User>`
// is looked up as `User`. A name belongs here only if its result's members come from that first
// argument.
bool ts_keeps_argument_members(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kSameMembers = {
      "Readonly", "Partial", "Required", "NonNullable", "Exclude", "Extract", "Pick", "Omit"};
  return std::ranges::find(kSameMembers, name) != kSameMembers.end();
}

bool ts_library_type(std::string_view name) {
  static constexpr std::array<std::string_view, 15> kLibrary = {
      "Iterator", "IterableIterator", "IteratorResult", "AsyncIterator", "AsyncIterableIterator", "Generator",
      "AsyncGenerator", "MapIterator", "SetIterator", "ArrayIterator", "StringIterator", "ReadonlyMap",
      "ReadonlySet", "PromiseLike", "ArrayLike"};
  return std::ranges::find(kLibrary, name) != kLibrary.end();
}

// Type arguments must run to the end of the text, so `Box<T>[]` is refused. For `ns.Box<T>` they
// are cut off first, then `ns` and `Box` are each checked as a name.
bool ts_class_name_only(std::string_view type) {
  type = trimmed(type);
  if (std::size_t open = type.find('<'); open != std::string_view::npos) {
    if (closing(type, open) != type.size() - 1) return false;
    type = trimmed(type.substr(0, open));
  }
  if (type.empty()) return false;
  for (std::size_t start = 0;;) {
    const std::size_t dot = type.find('.', start);
    if (!is_identifier(type.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool ts_dom_type(std::string_view name) {
  // The browser's interfaces are named by families (`HTMLInputElement`,
  // `SVGPathElement`, `IDBObjectStore`, `KeyboardEvent`, `ResizeObserver`);
  // the rest that code declares objects with are listed.
  static constexpr std::array<std::string_view, 6> kPrefixes = {"HTML", "SVG", "IDB", "CSS", "DOM", "RTC"};
  static constexpr std::array<std::string_view, 3> kSuffixes = {"Element", "Event", "Observer"};
  static constexpr std::array<std::string_view, 44> kNames = {
      "Attr", "BroadcastChannel", "CanvasRenderingContext2D", "CharacterData", "ChildNode", "Clipboard",
      "Comment", "DataTransfer", "Document", "DocumentFragment", "EventSource", "File", "FileList", "FileReader",
      "FontFace", "History", "ImageBitmap", "ImageData", "Location", "MediaQueryList", "MessageChannel",
      "MessagePort", "MutationRecord", "NamedNodeMap", "Navigator", "Node", "NodeIterator", "NodeList",
      "OffscreenCanvas", "ParentNode", "Path2D", "Range", "Selection", "ShadowRoot", "StaticRange", "Storage",
      "Text", "Touch", "TouchList", "TreeWalker", "WebSocket", "Window", "Worker", "XMLHttpRequest"};
  // A family prefix counts only with a capital after it: `DOMRect` matches, while `DOM` alone or
  // `DOMain` does not.
  const auto capital_after = [&](std::size_t at) { return name.size() > at && name[at] >= 'A' && name[at] <= 'Z'; };
  // Prefixes and suffixes match by spelling alone, so a project's own `ClickEvent` matches too; a
  // caller that must tell them apart has to ask about project classes itself, as ts_library_alias
  // does. A suffix needs something before it, so plain `Element` and `Event` are not matched here.
  return std::ranges::any_of(kPrefixes, [&](std::string_view p) { return name.starts_with(p) && capital_after(p.size()); }) ||
         std::ranges::any_of(kSuffixes, [&](std::string_view s) { return name.size() > s.size() && name.ends_with(s); }) ||
         std::ranges::find(kNames, name) != kNames.end();
}

bool ts_runtime_class(std::string_view name) {
  // These two are refused before the lookup, whatever the table of built-in names holds.
  if (!is_identifier(name) || name == "Object" || name == "Function") return false;
  static constexpr std::array<std::string_view, 5> kDocument = {"Element", "Document", "DocumentFragment",
                                                                "ShadowRoot", "Window"};
  const NameSet* globals = call_rules(Language::JavaScript).builtins;
  // The built-in names may be absent, hence the null test. `Element` has to be listed in
  // `kDocument` because ts_dom_type refuses the bare suffix. Other DOM types pass only by the
  // prefixes and suffixes tested here, so `FileList` is accepted only if the built-in names hold
  // it.
  return (globals && globals->contains(name)) || std::ranges::find(kDocument, name) != kDocument.end() ||
         (ts_dom_type(name) &&
          (name.starts_with("HTML") || name.starts_with("SVG") || name.ends_with("Element") || name.ends_with("Event")));
}

bool ts_array_type(std::string_view type) {
  type = trimmed(type);
  // Each member counts here, null included, so `A[] | null` is not an array type to this test;
  // held_type would have dropped the null.
  if (union_members(type).size() != 1) return false;
  if (type.starts_with("readonly ")) type = trimmed(type.substr(9));
  // A tuple such as `[A, B]` counts as an array when its bracket closes at the end.
  if (type.starts_with('[')) return closing(type, 0) == type.size() - 1;
  if (type.ends_with("[]")) return true;
  // `array.size() - 1` is the index of the `<`: for `Array<A>` that is 5, and its closing bracket
  // must be the last character, at 7.
  for (std::string_view array : {std::string_view("Array<"), std::string_view("ReadonlyArray<")})
    if (type.starts_with(array)) return closing(type, array.size() - 1) == type.size() - 1;
  return false;
}

bool ts_library_alias(std::string_view aliased, const std::function<bool(std::string_view)>& project_class) {
  if (ts_array_type(aliased)) return true;
  // `type DOMNode = InstanceType<typeof window.Node>`: an object the
  // global's class makes.
  std::string_view held = trimmed(aliased);
  // The order matters: the last wrapper is also a prefix of the two before it, and the first match
  // returns. Tried first, it would leave `window.Node` as the class's name instead of `Node`.
  for (std::string_view wrapper : {std::string_view("InstanceType<typeof window."),
                                   std::string_view("InstanceType<typeof globalThis."),
                                   std::string_view("InstanceType<typeof ")})
    if (held.starts_with(wrapper) && held.ends_with('>')) {
      // The last 1 taken off is the closing `>`. For `InstanceType<typeof window.Node>` that is 32
      // - 27 - 1 = 4 characters, `Node`.
      const std::string_view cls = trimmed(held.substr(wrapper.size(), held.size() - wrapper.size() - 1));
      const NameSet* globals = call_rules(Language::TypeScript).builtins;
      return is_identifier(cls) && ((globals && globals->contains(cls)) || ts_dom_type(cls)) && !project_class(cls);
    }
  // Members that name no class have been dropped from this list, so `Map<K, V> | null` is decided
  // by `Map` alone. An alias such as `string` leaves the list empty, and the emptiness test below
  // is needed because `all_of` is true of an empty range.
  const std::vector<std::string_view> classes = ts_union_classes(aliased);
  const NameSet* globals = call_rules(Language::TypeScript).builtins;
  return !classes.empty() && std::ranges::all_of(classes, [&](std::string_view cls) {
    // The project's classes have the last word: a project class that shares a library type's name
    // makes the alias a project type.
    return ((globals && globals->contains(cls)) || ts_library_type(cls) || ts_dom_type(cls)) && !project_class(cls);
  });
}

std::optional<std::string_view> ts_returned_function(std::string_view aliased) {
  std::string_view held = trimmed(aliased);
  constexpr std::string_view kReturnType = "ReturnType<";
  if (!held.starts_with(kReturnType) || !held.ends_with('>')) return std::nullopt;
  held = trimmed(held.substr(kReturnType.size(), held.size() - kReturnType.size() - 1));
  constexpr std::string_view kTypeof = "typeof";
  // Tests the character after `typeof` by asking whether the seven characters together are still a
  // name: `typeofX` is one and is refused, `typeof ` is not. The size test before it makes sure
  // there is a seventh character.
  if (!held.starts_with(kTypeof) || held.size() == kTypeof.size() || is_identifier(held.substr(0, kTypeof.size() + 1)))
    return std::nullopt;
  held = trimmed(held.substr(kTypeof.size()));
  if (!is_identifier(held)) return std::nullopt;
  return held;
}

// Reads a type text of the form `Store.open()` as the class and the method whose result it stands
// for. The 3 taken off below covers the dot and the `()`: 12 - 5 - 3 = 4 characters, `open`. The
// text is not trimmed, so it must come without blanks around it.
std::optional<std::pair<std::string_view, std::string_view>> ts_forwarded_result(std::string_view type) {
  if (!type.ends_with("()")) return std::nullopt;
  const std::size_t dot = type.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view cls = type.substr(0, dot);
  const std::string_view method = type.substr(dot + 1, type.size() - dot - 3);
  if (!is_identifier(cls) || !is_identifier(method)) return std::nullopt;
  return std::pair(cls, method);
}

bool ts_collection_method_name(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kCollectionMethods = {
      "get", "set", "has", "delete", "add", "clear", "values", "keys", "entries", "forEach"};
  return std::ranges::find(kCollectionMethods, name) != kCollectionMethods.end();
}

// `Map<string, User>` with `get` gives `User`, and so does `Array<User>` with `pop`. The
// `undefined` such a call may also return is not part of the result. `name` may be null; it is
// written only when there is a result. The `User[]` form has no type arguments and gives none
// here; ts_element_type reads it.
std::optional<std::string_view> ts_collection_result(std::string_view type, std::string_view method,
                                                     std::string_view* name) {
  std::string_view held = held_type(type);
  const std::size_t open = held.find('<');
  // The arguments must close at the end of the text, or `Map<K, V>[]` would be read as the map
  // rather than as an array of maps.
  if (open == std::string_view::npos || closing(held, open) != held.size() - 1) return std::nullopt;
  const std::string_view collection = trimmed(held.substr(0, open));
  const std::vector<std::string_view> arguments = ts_top_level_items(held.substr(open + 1, held.size() - open - 2));
  static constexpr std::array<std::string_view, 3> kMaps = {"Map", "WeakMap", "ReadonlyMap"};
  static constexpr std::array<std::string_view, 2> kArrays = {"Array", "ReadonlyArray"};
  static constexpr std::array<std::string_view, 5> kElementMethods = {"at", "pop", "shift", "find", "findLast"};
  std::optional<std::string_view> result;
  if (std::ranges::find(kMaps, collection) != kMaps.end() && method == "get" && arguments.size() == 2)
    result = arguments[1];
  else if (std::ranges::find(kArrays, collection) != kArrays.end() && arguments.size() == 1 &&
           std::ranges::find(kElementMethods, method) != kElementMethods.end())
    result = arguments[0];
  if (result && name) *name = collection;
  return result;
}

// Takes off one level only: `User[][]` gives `User[]`. A `Map` is left out, since iterating it
// gives pairs and not one of its arguments; ts_for_each_value handles its values.
std::optional<std::string_view> ts_element_type(std::string_view type) {
  std::string_view held = held_type(type);
  if (held.starts_with("readonly ")) held = trimmed(held.substr(9));
  if (held.ends_with("[]") && held.size() > 2) {
    std::string_view element = trimmed(held.substr(0, held.size() - 2));
    // The parentheses were needed only to bind the `[]`, so `(A | B)[]` gives `A | B`, which the
    // union readers can split.
    while (element.size() > 1 && element.front() == '(' && closing(element, 0) == element.size() - 1)
      element = trimmed(element.substr(1, element.size() - 2));
    return element;
  }
  const std::size_t open = held.find('<');
  if (open == std::string_view::npos || closing(held, open) != held.size() - 1) return std::nullopt;
  static constexpr std::array<std::string_view, 10> kIterated = {
      "Array",    "ReadonlyArray",    "Set",         "ReadonlySet", "WeakSet",
      "Iterable", "IterableIterator", "MapIterator", "SetIterator", "ArrayIterator"};
  if (std::ranges::find(kIterated, trimmed(held.substr(0, open))) == kIterated.end()) return std::nullopt;
  const std::vector<std::string_view> arguments = ts_top_level_items(held.substr(open + 1, held.size() - open - 2));
  if (arguments.size() != 1 || arguments.front().empty()) return std::nullopt;
  return arguments.front();
}

// `forEach` passes a map's value first, and that is the type `get` gives, so `Map<string, User>`
// yields `User`. Arrays and sets are answered by the first line, which gives none for maps.
std::optional<std::string_view> ts_for_each_value(std::string_view type) {
  if (std::optional<std::string_view> element = ts_element_type(type)) return element;
  return ts_collection_result(type, "get", nullptr);
}

// Reduces a type to the one class name whose members can be looked up, or "" when there is none:
// for unions of several types, primitives, arrays and function types. `ns.Store<T> | null` loses
// the null, then the arguments, then the qualifier, and gives `Store`.
std::string_view ts_type_class(std::string_view type) {
  std::string_view held = held_type(type);
  if (held.empty()) return {};
  if (std::size_t open = held.find('<'); open != std::string_view::npos) {
    if (closing(held, open) != held.size() - 1) return {};
    // The recursion unwraps nested utility types one at a time: `Partial<Pick<User, "id">>` goes
    // to `Pick<User, "id">`, then to `User`.
    if (ts_keeps_argument_members(trimmed(held.substr(0, open)))) {
      std::vector<std::string_view> arguments = split_top_level(held.substr(open + 1, held.size() - open - 2), ',', false);
      return arguments.empty() ? std::string_view() : ts_type_class(arguments.front());
    }
    // `InstanceType<typeof StorageClass>`: an object of that class.
    if (trimmed(held.substr(0, open)) == "InstanceType") {
      const std::string_view argument = trimmed(held.substr(open + 1, held.size() - open - 2));
      if (argument.starts_with("typeof ") && is_identifier(trimmed(argument.substr(7)))) return trimmed(argument.substr(7));
    }
    held = trimmed(held.substr(0, open));
  }
  // This has to come after the type arguments are cut off; in `Store<ns.Item>` the last dot would
  // otherwise be the one inside them.
  if (std::size_t dot = held.rfind('.'); dot != std::string_view::npos) held = held.substr(dot + 1);
  // `Promise` is listed so that it yields no class here; ts_result_class looks inside the promise
  // before it asks.
  static constexpr std::array<std::string_view, 14> kPrimitive = {
      "any", "unknown", "never", "void", "object", "string", "number", "boolean", "bigint", "symbol",
      "this", "Function", "Object", "Promise"};
  for (std::string_view primitive : kPrimitive)
    if (held == primitive) return {};
  // The digit test refuses number literal types such as `42`.
  if (!is_identifier(held) || (held.front() >= '0' && held.front() <= '9')) return {};
  return held;
}

// Accepts `load(0)`, `load(=>)` and `load(=)`, the forms built by ts_parameter_key,
// ts_property_result_key and ts_property_literal_key. At least one character must stand between
// the parentheses, so `load()` is refused, and so is the signature key `load(:)`.
bool is_ts_parameter_key(std::string_view key) {
  const std::size_t open = key.find('(');
  if (open == std::string_view::npos || open == 0 || key.size() < open + 3 || key.back() != ')') return false;
  const std::string_view digits = key.substr(open + 1, key.size() - open - 2);
  if (digits == "=>" || digits == "=") return is_identifier(key.substr(0, open));
  return is_identifier(key.substr(0, open)) &&
         std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

// The suffix cannot occur in an identifier, so this key never meets a member's own name.
// is_ts_signature_key recognizes it by the same three characters, and the two must change
// together.
std::string ts_signature_key(std::string_view method) { return std::string(method) + "(:)"; }

bool is_ts_signature_key(std::string_view key) {
  return key.ends_with("(:)") && is_identifier(key.substr(0, key.size() - 3));
}

// `onChange` at position 0 gives `onChange(0)`. A negative position would give a key that
// is_ts_parameter_key refuses, as it takes digits only.
std::string ts_parameter_key(std::string_view property, int position) {
  return std::string(property) + "(" + std::to_string(position) + ")";
}

std::string ts_property_result_key(std::string_view property) { return std::string(property) + "(=>)"; }
std::string ts_property_literal_key(std::string_view property) { return std::string(property) + "(=)"; }

std::string ts_parameter_field_key(std::string_view field) { return std::string(field) + "<>"; }

// `Repo` at 1 gives `<Repo>1`, which is_ts_type_argument_key accepts with nothing before the `<`.
std::string ts_base_argument_key(std::string_view base, std::size_t position) {
  return "<" + std::string(base) + ">" + std::to_string(position);
}

// Covers two families of keys: those ending in `<>`, as ts_parameter_field_key writes them, and
// those with a name between the brackets and a position after them, as ts_base_argument_key does.
// A new form of key has to be added here as well as where it is built.
bool is_ts_type_argument_key(std::string_view key) {
  // (A method's result declared as the parameter is kept as "top()<>".)
  if (key.ends_with("<>")) {
    std::string_view name = key.substr(0, key.size() - 2);
    if (name.ends_with("()")) name.remove_suffix(2);
    return is_identifier(name);
  }
  // (A value's, "signer<AbstractSigner>0", has its name before.)
  const std::size_t open = key.find('<');
  const std::size_t close = key.find('>');
  // Requiring a character after the `>` matters because the digit check below would accept an
  // empty position.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open || close + 1 >= key.size())
    return false;
  if (open > 0 && !is_identifier(key.substr(0, open))) return false;
  return is_identifier(key.substr(open + 1, close - open - 1)) &&
         std::ranges::all_of(key.substr(close + 1), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::pair<std::string_view, std::string_view>> ts_indexed_access(std::string_view type) {
  type = trimmed(type);
  if (type.size() < 5 || type.back() != ']') return std::nullopt;
  // The last bracket is taken, so `A["b"]["c"]` leaves `A["b"]` as the object; ts_type_class finds
  // no class in that, and the whole access gives none.
  const std::size_t open = type.rfind('[');
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  std::string_view key = trimmed(type.substr(open + 1, type.size() - open - 2));
  if (key.size() < 3 || (key.front() != '\'' && key.front() != '"') || key.back() != key.front()) return std::nullopt;
  key = key.substr(1, key.size() - 2);
  // The key may also be one of this file's parameter keys: `Props["onChange(0)"]` gives `Props`
  // and `onChange(0)`.
  if (!is_identifier(key) && !is_ts_parameter_key(key)) return std::nullopt;
  const std::string_view object = ts_type_class(type.substr(0, open));
  if (object.empty()) return std::nullopt;
  return std::pair{object, key};
}

// Reads through a nullable promise too, as held_type drops the null. One level is removed per
// call: `Promise<Promise<A>>` gives `Promise<A>`, and ts_result_class recurses for the rest.
std::optional<std::string_view> ts_promised_type(std::string_view type) {
  std::string_view held = held_type(type);
  if (!held.ends_with('>')) return std::nullopt;
  for (std::string_view promise : {std::string_view("Promise<"), std::string_view("PromiseLike<")})
    if (held.starts_with(promise) && closing(held, promise.size() - 1) == held.size() - 1)
      return trimmed(held.substr(promise.size(), held.size() - promise.size() - 1));
  return std::nullopt;
}

std::string_view ts_result_class(std::string_view type) {
  // `getConnection(): Promise<SQLConnection>`: what awaiting it gives. A
  // method of the class called on the promise itself does not type-check,
  // and the promise's own (`then`, `catch`) are no project class's.
  if (std::optional<std::string_view> promised = ts_promised_type(type)) return ts_result_class(*promised);
  if (std::string_view cls = ts_type_class(type); !cls.empty()) return cls;
  std::string_view found;
  // Reached when there is no single class, as for `User | false`. Members without a class of their
  // own that a result is often paired with are passed over, so that gives `User`.
  for (std::string_view member : union_members(trimmed(type))) {
    if (member.empty() || member == "null" || member == "undefined" || member == "void" || member == "boolean" ||
        member == "true" || member == "false")
      continue;
    std::string_view cls = ts_type_class(member);
    // Either a member with no class (`User | string`) or a second class (`User | Team`) makes the
    // result unknown rather than a guess at the first.
    if (cls.empty() || !found.empty()) return {};
    found = cls;
  }
  return found;
}

std::vector<std::string_view> ts_top_level_items(std::string_view list) {
  // Splitting goes on past an arrow here, unlike for unions: `f: (a: A) => B, c: C` has to give
  // two items.
  std::vector<std::string_view> items = split_top_level(list, ',', false);
  if (!items.empty() && items.back().empty()) items.pop_back();  // a trailing comma, or no items
  return items;
}

std::optional<std::pair<std::string_view, std::string_view>> ts_expression_sides(std::string_view expression,
                                                                                 std::string_view op) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < expression.size(); ++i) {
    const char c = expression[i];
    if (quote != 0) {
      // Steps over the escaped character, so the `\'` in `'it\'s'` does not end the string.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') quote = c;
    else if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    else if (depth == 0 && i > 0 && (expression[i - 1] == ' ' || expression[i - 1] == '\n') &&
             expression.substr(i).starts_with(op) && i + op.size() < expression.size() &&
             (expression[i + op.size()] == ' ' || expression[i + op.size()] == '\n'))
      return std::pair(trimmed(expression.substr(0, i)), trimmed(expression.substr(i + op.size())));
  }
  return std::nullopt;
}

// In `(name: string, n: number) -> User` index 1 gives `number`. The first `(` of the text is
// taken as the start of the parameters.
std::optional<std::string_view> ts_signature_parameter_type(std::string_view signature, std::size_t index) {
  std::size_t open = signature.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = closing(signature, open);
  if (close == std::string_view::npos) return std::nullopt;
  return parameter_at(signature.substr(open + 1, close - open - 1), index);
}

std::optional<std::string_view> ts_signature_return_type(std::string_view signature) {
  std::size_t open = signature.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = closing(signature, open);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view after = signature.substr(close + 1);
  // The arrow, with its two blanks, must follow the closing parenthesis at once; this is the form
  // ts_function_type_signature writes, so a change to one needs the other. The 4 below is its
  // length.
  if (!after.starts_with(" -> ")) return std::nullopt;
  std::string_view type = trimmed(after.substr(4));
  return type.empty() ? std::nullopt : std::optional(type);
}

// In `{ id: string; owner?: User }` the member `owner` gives `User`. Members may be separated by
// `;` or by `,`, hence the two nested splits; both ignore separators inside nested types.
std::optional<std::string_view> ts_object_member_type(std::string_view type, std::string_view member) {
  type = trimmed(type);
  if (type.size() < 2 || type.front() != '{' || closing(type, 0) != type.size() - 1) return std::nullopt;
  for (std::string_view line : split_top_level(type.substr(1, type.size() - 2), ';', false))
    for (std::string_view item : split_top_level(line, ',', false)) {
      std::size_t end = 0;
      while (end < item.size() && is_identifier(item.substr(0, end + 1))) ++end;
      // The whole leading name is compared, so asking for `owner` does not stop at `ownerId`.
      if (end == 0 || item.substr(0, end) != member) continue;
      // (`name?: Type` too; a method `name(): T` is no field's type.)
      std::string_view rest = trimmed(item.substr(end));
      if (rest.starts_with('?')) rest = trimmed(rest.substr(1));
      // Returning here ends the search at the first member of that name, even if a later one has a
      // type.
      if (!rest.starts_with(':')) return std::nullopt;
      return item_type(item);
    }
  return std::nullopt;
}

// Takes a guard in either form, `(x: unknown) => x is Foo` or `isFoo(x: unknown) -> x is Foo`, and
// gives `Foo`. Both branches only fill `parameters` and `returned`; the check of the predicate
// below is shared.
std::optional<std::string_view> ts_guarded_type(std::string_view written) {
  std::string_view parameters, returned;
  std::string_view function = trimmed(written);
  while (function.size() > 1 && function.front() == '(' && closing(function, 0) == function.size() - 1)
    function = trimmed(function.substr(1, function.size() - 2));
  if (function.starts_with('<')) {
    // A generic function type: `<T>(x: unknown) => x is T`.
    const std::size_t close = closing(function, 0);
    if (close == std::string_view::npos) return std::nullopt;
    function = trimmed(function.substr(close + 1));
  }
  if (function.starts_with('(')) {
    const std::size_t close = closing(function, 0);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = trimmed(function.substr(close + 1));
    if (!after.starts_with("=>")) return std::nullopt;
    parameters = function.substr(1, close - 1);
    returned = trimmed(after.substr(2));
  } else {
    std::optional<std::string_view> result = ts_signature_return_type(written);
    const std::size_t open = written.find('(');
    // When there is no `(`, `open` is npos and closing returns npos without reading a character,
    // so the test below covers that case too.
    const std::size_t close = closing(written, open);
    if (!result || close == std::string_view::npos) return std::nullopt;
    parameters = written.substr(open + 1, close - open - 1);
    returned = *result;
  }
  const std::size_t is = returned.find(" is ");
  if (is == std::string_view::npos) return std::nullopt;
  const std::string_view name = returned.substr(0, is);
  // Refuses `asserts x is Foo`, where the text before ` is ` is `asserts x` and not a single name.
  if (!is_identifier(name)) return std::nullopt;
  // The predicate names the parameter the tested argument is given to:
  // the first, `this` not counted.
  for (std::string_view item : ts_top_level_items(parameters)) {
    if (is_this_item(item)) continue;
    item = trimmed(item);
    std::size_t end = 0;
    while (end < item.size() && is_identifier(item.substr(0, end + 1))) ++end;
    // A predicate about another parameter gives none: in `(a: A, b: B) => b is C` the first
    // parameter is `a`, so nothing is learned about the argument passed first.
    if (item.substr(0, end) != name) return std::nullopt;
    const std::string_view type = trimmed(returned.substr(is + 4));
    return type.empty() ? std::nullopt : std::optional(type);
  }
  return std::nullopt;
}

std::optional<std::string_view> ts_function_type_parameter(std::string_view type, std::size_t index) {
  const auto parts = function_type_parts(type);
  if (!parts) return std::nullopt;
  return parameter_at(parts->first, index);
}

// Rewrites `<T>(x: T) => T` as `(x: T) -> T`, so that ts_signature_parameter_type and
// ts_signature_return_type can read a function type as they do a declared signature. The type
// parameters are dropped. The result is a new string and does not depend on the life of `type`.
std::optional<std::string> ts_function_type_signature(std::string_view type) {
  const auto parts = function_type_parts(type);
  if (!parts) return std::nullopt;
  return "(" + std::string(parts->first) + ") -> " + std::string(parts->second);
}

std::optional<std::string_view> ts_function_type_result(std::string_view type) {
  const auto parts = function_type_parts(type);
  if (!parts || parts->second.empty()) return std::nullopt;
  return parts->second;
}

// Keeps the members as written, parentheses included, where held_type gives up on more than one.
std::vector<std::string_view> ts_union_members(std::string_view type) {
  std::vector<std::string_view> members;
  for (std::string_view member : union_members(trimmed(type)))
    if (!member.empty() && member != "null" && member != "undefined") members.push_back(member);
  return members;
}

namespace {
// Opens an encoded origin and ends its callee. decode_callback_origin tells an origin from an
// ordinary type text by this first character, so a callee must not contain it.
constexpr char kOrigin = '\x1d';
}  // namespace

// A member without a class is dropped silently: `Cat | string` gives `Cat` alone. Callers cannot
// tell from the list that something was left out, and a class named twice appears twice.
std::vector<std::string_view> ts_union_classes(std::string_view type) {
  std::vector<std::string_view> classes;
  for (std::string_view member : union_members(trimmed(type)))
    if (std::string_view cls = ts_type_class(member); !cls.empty()) classes.push_back(cls);
  return classes;
}

// The position, in the callback's own parameters, of the one that receives an element. `reduce`
// and `reduceRight` pass the accumulator first, so the element comes at 1.
std::optional<int> array_callback_element(std::string_view method) {
  static constexpr std::array<std::string_view, 9> kFirst = {"forEach", "map",       "filter",   "some",   "every",
                                                             "find",    "findIndex", "findLast", "flatMap"};
  if (std::ranges::find(kFirst, method) != kFirst.end()) return 0;
  if (method == "reduce" || method == "reduceRight") return 1;
  return std::nullopt;
}

// Writes the mark, an optional `new `, the callee, the mark again, then the two positions with a
// comma between. Argument 0 and parameter 1 of `xs.reduce` end in `0,1`. decode_callback_origin
// depends on this order.
std::string encode_callback_origin(const CallbackOrigin& origin) {
  std::string out(1, kOrigin);
  if (origin.constructed) out += "new ";
  out += origin.callee;
  out += kOrigin;
  out += std::to_string(origin.argument);
  out += ',';
  out += std::to_string(origin.parameter);
  return out;
}

std::optional<CallbackOrigin> decode_callback_origin(std::string_view type) {
  if (!type.starts_with(kOrigin)) return std::nullopt;
  type.remove_prefix(1);
  std::size_t part = type.find(kOrigin);
  // A missing second mark is carried over as npos, so the one test below covers both a missing
  // mark and a missing comma.
  std::size_t comma = part == std::string_view::npos ? part : type.find(',', part);
  if (comma == std::string_view::npos) return std::nullopt;
  CallbackOrigin origin;
  std::string_view callee = type.substr(0, part);
  origin.constructed = callee.starts_with("new ");
  if (origin.constructed) callee.remove_prefix(4);
  // A method of an object (`xs.forEach`), whose object the linker reads.
  const std::size_t dot = callee.rfind('.');
  // Only a call may have an object before its last dot. For `this.items.forEach` just `forEach` is
  // checked as a name, whereas after `new ` the whole callee must be one.
  const bool method = !origin.constructed && dot != std::string_view::npos && dot > 0;
  if (!is_identifier(method ? callee.substr(dot + 1) : callee)) return std::nullopt;
  origin.callee = std::string(callee);
  auto number = [](std::string_view digits, int& value) {
    value = 0;
    // Four digits at most keep the value under 10000, so the `int` cannot overflow. A minus sign
    // is refused below, so an origin encoded with a negative position does not decode.
    if (digits.empty() || digits.size() > 4) return false;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  if (!number(type.substr(part + 1, comma - part - 1), origin.argument) ||
      !number(type.substr(comma + 1), origin.parameter))
    return std::nullopt;
  return origin;
}

}  // namespace parser
