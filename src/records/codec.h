// The binding layer of records: each record type is declared once, as an
// ordered list of fields with their keys and presence rules, and gets its
// reader and writer from that declaration.
//
//   struct Entry { std::string name; std::uint16_t port = 0; std::optional<std::string> note; };
//   template <> struct records::RecordSchema<Entry> {
//     static constexpr std::string_view name = "Entry";
//     static auto fields() {
//       return std::make_tuple(records::field("name", &Entry::name),
//                              records::field("port", &Entry::port).with_default(6381),
//                              records::field("note", &Entry::note).optional());
//     }
//   };
//
// Readers accept the object form and the array form (fields by position),
// ignore undeclared keys, refuse repeated declared keys, fill defaults and
// report errors with their position. Writers put keys in declaration order.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/json_reader.h"
#include "records/json_writer.h"

namespace records {

// Presence rules what a read does about a member the input lacks. In the object form Required is
// an error, Defaulted calls make_default and Optional assigns Member{}. In the array form an input
// that ends early can be made up by Defaulted fields alone, so an Optional one is an error there.
// Writing never looks at it; the two skip flags decide that.
enum class Presence { Required, Defaulted, Optional };

// One declared field. The builder methods are const and return a changed copy, so they chain in
// whatever order suits the declaration. Where with_default and optional are both called, the later
// call sets presence.
template <typename Record, typename Member>
struct Field {
  std::string_view key;
  Member Record::*member;
  Presence presence = Presence::Required;
  // Holds a callable once with_default has run and is empty otherwise, so it may be called only
  // when presence is Defaulted.
  std::function<Member()> make_default;
  bool skip_when_absent_ = false;  // an absent optional value is left out
  bool skip_when_empty_ = false;   // an empty list or text is left out
  std::vector<std::string_view> aliases;

  Field with_default(Member value) const {
    Field f = *this;
    f.presence = Presence::Defaulted;
    f.make_default = [value] { return value; };
    return f;
  }
  // The member's own default-constructed value.
  Field defaulted() const { return with_default(Member{}); }
  // A std::optional member is still Required unless this is called: its type lets the value be
  // null, while this lets the key be missing.
  Field optional() const {
    Field f = *this;
    f.presence = Presence::Optional;
    return f;
  }
  // Acts on std::optional members alone, since is_absent_value is false for other types. Without
  // it an empty optional is written as null.
  Field skip_when_absent() const {
    Field f = *this;
    f.skip_when_absent_ = true;
    return f;
  }
  // Acts only where the member's Codec has an empty() function, as strings, paths, vectors and
  // string maps do. A std::optional has none, so an optional that holds an empty list is still
  // written.
  Field skip_when_empty() const {
    Field f = *this;
    f.skip_when_empty_ = true;
    return f;
  }
  // An alias counts when reading objects; write puts out key alone. An object that gives both the
  // key and an alias has the field twice and is refused.
  Field alias(std::string_view other) const {
    Field f = *this;
    f.aliases.push_back(other);
    return f;
  }
  bool answers_to(std::string_view k) const {
    if (k == key) return true;
    for (auto a : aliases)
      if (a == k) return true;
    return false;
  }
};

// Deduces both types from the member pointer; presence starts as Required. The key is kept as a
// view, and the declared fields live in a static, so the text behind it must last as long as the
// program, as a string literal does.
template <typename Record, typename Member>
Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return Field<Record, Member>{key, member};
}

// Specialise for each record type: `name` and `fields()`.
template <typename T>
struct RecordSchema;

// Specialise for each enumeration without data: `name` and `variants`, an
// array of (value, text) pairs in declaration order.
template <typename T>
struct EnumSchema;

// Falls back to false when RecordSchema<T>::fields() is not a valid expression, which is so while
// the primary template is merely declared. The specialisation must therefore come before the first
// use of Codec<T> or is_record<T>, because the answer is fixed at that first instantiation.
template <typename T, typename = void>
struct is_record : std::false_type {};
template <typename T>
struct is_record<T, std::void_t<decltype(RecordSchema<T>::fields())>> : std::true_type {};

template <typename T, typename = void>
struct is_enum_schema : std::false_type {};
template <typename T>
struct is_enum_schema<T, std::void_t<decltype(EnumSchema<T>::variants)>> : std::true_type {};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <typename T>
struct is_string_map : std::false_type {};
template <typename T>
struct is_string_map<std::map<std::string, T>> : std::true_type {};

// Left undefined, so that reading or writing a type with no codec fails to compile. The second
// parameter is there for enable_if conditions. A specialisation gives expected() (the words used
// in type errors), read and write, and adds empty() where skip_when_empty should work.
template <typename T, typename = void>
struct Codec;

// A 64-bit unsigned value that is neither a count nor a size (a time in
// seconds, for one): its read errors say "u64" where those of a count
// (std::uint64_t) say "usize". Written and read like any unsigned integer.
using u64 = unsigned long long;
// integer_name tells the two apart by type, so they must differ. They do where std::uint64_t is
// unsigned long, as on 64-bit Linux; where it is unsigned long long the build stops here.
static_assert(!std::is_same_v<u64, std::uint64_t>, "u64 must stay a type apart from std::uint64_t");

namespace detail {

// Consumes the offending value in order to describe it, so callers must return the error and not
// go on reading. When the value itself cannot be read, that error is returned in place of the type
// mismatch.
inline std::unexpected<base::Error> invalid_type(JsonReader& reader, std::string_view expected) {
  auto found = reader.describe_and_skip();
  if (!found) return std::unexpected(found.error());
  return std::unexpected(reader.error(fmt::format("invalid type: {}, expected {}", *found, expected)));
}

// Integer types that are not listed, std::int64_t among them, end up as "i64".
template <typename I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, unsigned long long> && !std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "usize";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else return "i64";
}

}  // namespace detail

// --- primitives -----------------------------------------------------------

template <>
struct Codec<std::string> {
  static constexpr std::string_view expected() { return "a string"; }
  static base::Status read(JsonReader& r, std::string& out) {
    if (r.peek() != TokenKind::String) return detail::invalid_type(r, expected());
    auto s = r.read_string();
    if (!s) return std::unexpected(s.error());
    out = std::move(*s);
    return {};
  }
  static void write(JsonWriter& w, const std::string& v) { w.string_value(v); }
  static bool empty(const std::string& v) { return v.empty(); }
};

template <>
struct Codec<std::filesystem::path> {
  static constexpr std::string_view expected() { return "path string"; }
  static base::Status read(JsonReader& r, std::filesystem::path& out) {
    if (r.peek() != TokenKind::String) return detail::invalid_type(r, expected());
    auto s = r.read_string();
    if (!s) return std::unexpected(s.error());
    out = std::move(*s);
    return {};
  }
  static void write(JsonWriter& w, const std::filesystem::path& v) { w.string_value(v.string()); }
  static bool empty(const std::filesystem::path& v) { return v.empty(); }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view expected() { return "a boolean"; }
  static base::Status read(JsonReader& r, bool& out) {
    auto kind = r.peek();
    if (kind != TokenKind::True && kind != TokenKind::False) return detail::invalid_type(r, expected());
    auto b = r.read_bool();
    if (!b) return std::unexpected(b.error());
    out = *b;
    return {};
  }
  static void write(JsonWriter& w, bool v) { w.bool_value(v); }
};

template <typename I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static constexpr std::string_view expected() { return detail::integer_name<I>(); }
  // read_number returns a variant, and each alternative has its own check. For std::uint16_t, 6381
  // is stored, while 70000 is above 65535 and gives "invalid value: integer `70000`, expected
  // u16". On an error out keeps its former value.
  static base::Status read(JsonReader& r, I& out) {
    if (r.peek() != TokenKind::Number) return detail::invalid_type(r, expected());
    auto n = r.read_number();
    if (!n) return std::unexpected(n.error());
    if (auto* u = std::get_if<std::uint64_t>(&*n)) {
      if (*u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return std::unexpected(r.error(fmt::format("invalid value: integer `{}`, expected {}", *u, expected())));
      out = static_cast<I>(*u);
      return {};
    }
    // The signed alternative is handled as a negative number: unsigned types refuse it whatever
    // its value, and signed types check the lower bound alone. For std::int32_t, -3000000000 is
    // below -2147483648 and is refused.
    if (auto* s = std::get_if<std::int64_t>(&*n)) {
      if constexpr (std::is_unsigned_v<I>) {
        return std::unexpected(r.error(fmt::format("invalid value: integer `{}`, expected {}", *s, expected())));
      } else {
        if (*s < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
          return std::unexpected(r.error(fmt::format("invalid value: integer `{}`, expected {}", *s, expected())));
        out = static_cast<I>(*s);
        return {};
      }
    }
    // Reached when the number is neither integer alternative. A number read as a double is refused
    // even if its value is whole; it is not rounded.
    return std::unexpected(r.error(fmt::format("invalid type: floating point `{}`, expected {}",
                                               format_number_text(std::get<double>(*n)), expected())));
  }
  static void write(JsonWriter& w, I v) {
    if constexpr (std::is_unsigned_v<I>) w.unsigned_value(v);
    else w.signed_value(v);
  }

 private:
  static std::string format_number_text(double d) { return write_dynamic(nlohmann::json(d), false); }
};

template <typename F>
struct Codec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static constexpr std::string_view expected() { return std::is_same_v<F, float> ? "f32" : "f64"; }
  static base::Status read(JsonReader& r, F& out) {
    if (r.peek() != TokenKind::Number) return detail::invalid_type(r, expected());
    auto n = r.read_number();
    if (!n) return std::unexpected(n.error());
    // Takes integers as well as doubles, without a range or precision check: 9007199254740993
    // becomes 9007199254740992 in a double.
    out = std::visit([](auto v) { return static_cast<F>(v); }, *n);
    return {};
  }
  static void write(JsonWriter& w, F v) {
    // The float goes to its own writer call unwidened, because 0.1f turned into a double is
    // 0.10000000149011612.
    if constexpr (std::is_same_v<F, float>) w.f32_value(v);
    else w.f64_value(v);
  }
};

// A dynamic value kept as it was read.
template <>
struct Codec<nlohmann::json> {
  static constexpr std::string_view expected() { return "any valid JSON value"; }
  static base::Status read(JsonReader& r, nlohmann::json& out) {
    auto v = r.read_value();
    if (!v) return std::unexpected(v.error());
    out = std::move(*v);
    return {};
  }
  static void write(JsonWriter& w, const nlohmann::json& v) { w.dynamic_value(v); }
};

// --- containers -----------------------------------------------------------

template <typename T>
struct Codec<std::optional<T>> {
  static constexpr std::string_view expected() { return Codec<T>::expected(); }
  // Null means absent whatever T is, so an optional dynamic value never ends up holding a null
  // read from the input. Other values are read into a local first, so a failed read leaves out as
  // it was.
  static base::Status read(JsonReader& r, std::optional<T>& out) {
    if (r.peek() == TokenKind::Null) {
      out.reset();
      return r.read_null();
    }
    T value{};
    if (auto ok = Codec<T>::read(r, value); !ok) return ok;
    out = std::move(value);
    return {};
  }
  static void write(JsonWriter& w, const std::optional<T>& v) {
    if (v) Codec<T>::write(w, *v);
    else w.null_value();
  }
};

template <typename T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view expected() { return "a sequence"; }
  // Replaces the old content of out. After an error out holds the elements read before the bad
  // one, so callers should drop it.
  static base::Status read(JsonReader& r, std::vector<T>& out) {
    if (r.peek() != TokenKind::Array) return detail::invalid_type(r, expected());
    if (auto ok = r.begin_array(); !ok) return ok;
    out.clear();
    while (true) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      T element{};
      // The size before push_back is the index of the element being read: 2 for the third one. The
      // step lives for one turn of the loop, so it covers errors in that element and no later
      // ones.
      PathStep step(r, out.size());
      if (auto ok = Codec<T>::read(r, element); !ok) return ok;
      out.push_back(std::move(element));
    }
    r.end_container();
    return {};
  }
  static void write(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& element : v) Codec<T>::write(w, element);
    w.end_array();
  }
  static bool empty(const std::vector<T>& v) { return v.empty(); }
};

// A map with text keys, written in key order.
template <typename T>
struct Codec<std::map<std::string, T>> {
  static constexpr std::string_view expected() { return "a map"; }
  // Unlike a record's declared keys, a repeated key is not refused by this loop: with
  // {"a":1,"a":2} the second value replaces the first.
  static base::Status read(JsonReader& r, std::map<std::string, T>& out) {
    if (r.peek() != TokenKind::Object) return detail::invalid_type(r, expected());
    if (auto ok = r.begin_object(); !ok) return ok;
    out.clear();
    while (true) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      T value{};
      PathStep step(r, **key);
      if (auto ok = Codec<T>::read(r, value); !ok) return ok;
      // The key may be moved from only here, after the value has been read, since the path step
      // above was made from it.
      out[std::move(**key)] = std::move(value);
    }
    r.end_container();
    return {};
  }
  static void write(JsonWriter& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [k, value] : v) {
      w.key(k);
      Codec<T>::write(w, value);
    }
    w.end_object();
  }
  static bool empty(const std::map<std::string, T>& v) { return v.empty(); }
};

// --- enumerations without data ---------------------------------------------

namespace detail {
// Lists the accepted texts for error messages: "`a`" for one, "`a` or `b`" for two, "one of `a`,
// `b`, `c`" from three on.
template <typename E>
std::string variant_list() {
  const auto& variants = EnumSchema<E>::variants;
  std::vector<std::string> names;
  for (const auto& [value, text] : variants) names.push_back(fmt::format("`{}`", text));
  if (names.size() == 1) return names[0];
  if (names.size() == 2) return names[0] + " or " + names[1];
  return "one of " + fmt::format("{}", fmt::join(names, ", "));
}
}  // namespace detail

template <typename E>
struct Codec<E, std::enable_if_t<is_enum_schema<E>::value>> {
  static std::string expected() { return fmt::format("enum {}", EnumSchema<E>::name); }
  // Accepts "Variant" and {"Variant": null}. The text is matched exactly, including case.
  static base::Status read(JsonReader& r, E& out) {
    auto kind = r.peek();
    std::string text;
    if (kind == TokenKind::String) {
      auto s = r.read_string();
      if (!s) return std::unexpected(s.error());
      text = std::move(*s);
    } else if (kind == TokenKind::Object) {
      // {"Variant": null} is the other accepted spelling.
      if (auto ok = r.begin_object(); !ok) return ok;
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) return std::unexpected(r.error("invalid length 0, expected 1 element"));
      text = std::move(**key);
      // The name is matched before its value is looked at, so an unknown variant is reported as
      // such even if its value is wrong too. From here on out is already set, though a later check
      // may still fail.
      if (auto ok = match(r, text, out); !ok) return ok;
      if (r.peek() != TokenKind::Null) return detail::invalid_type(r, "unit variant");
      if (auto ok = r.read_null(); !ok) return ok;
      // There must be exactly one key: {"A":null,"B":null} fails here with "expected `}`".
      auto end = r.next_key();
      if (!end) return std::unexpected(end.error());
      if (*end) return std::unexpected(r.error("expected `}`"));
      r.end_container();
      return {};
    } else {
      return detail::invalid_type(r, expected());
    }
    return match(r, text, out);
  }
  static void write(JsonWriter& w, E v) { w.string_value(text_of(v)); }
  // The first pair with this value wins. If variants lists two texts for one value, both can be
  // read and the earlier one is written.
  static std::string_view text_of(E v) {
    for (const auto& [value, text] : EnumSchema<E>::variants)
      if (value == v) return text;
    return "";
  }

 private:
  static base::Status match(JsonReader& r, const std::string& text, E& out) {
    for (const auto& [value, name] : EnumSchema<E>::variants) {
      if (name == text) {
        out = value;
        return {};
      }
    }
    return std::unexpected(
        r.error(fmt::format("unknown variant `{}`, expected {}", text, detail::variant_list<E>())));
  }
};

// --- records ----------------------------------------------------------------

namespace detail {

// Asks at compile time whether the member's codec has empty(); without one the value never counts
// as empty.
template <typename Member>
bool is_empty_value(const Member& value) {
  if constexpr (requires { Codec<Member>::empty(value); }) return Codec<Member>::empty(value);
  else return false;
}

template <typename Member>
bool is_absent_value(const Member& value) {
  if constexpr (is_optional<Member>::value) return !value.has_value();
  else return false;
}

// The comma fold calls f from the first field to the last, an order that the array form and the
// writer rely on. It cannot be stopped midway, so callbacks that are done or have failed must
// return early by a flag of their own.
template <typename Tuple, typename F, size_t... I>
void for_each_field(const Tuple& t, F&& f, std::index_sequence<I...>) {
  (f(std::get<I>(t), I), ...);
}

template <typename Tuple, typename F>
void for_each_field(const Tuple& t, F&& f) {
  for_each_field(t, std::forward<F>(f), std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

}  // namespace detail

// A type must not have both a RecordSchema and an EnumSchema: it would match two specialisations
// and be ambiguous.
template <typename T>
struct Codec<T, std::enable_if_t<is_record<T>::value>> {
  static std::string expected() { return fmt::format("struct {}", RecordSchema<T>::name); }

  static base::Status read(JsonReader& r, T& out) {
    switch (r.peek()) {
      case TokenKind::Object: return read_object(r, out);
      case TokenKind::Array:
        // The reader can forbid the array form; a list is then reported as a wrong type, like a
        // number or a text.
        if (!r.array_form_allowed()) return detail::invalid_type(r, expected());
        return read_array(r, out);
      case TokenKind::End: return std::unexpected(r.error("EOF while parsing a value"));
      default: return detail::invalid_type(r, expected());
    }
  }

  // Looks at the value and the skip flags, never at defaults: a port of 6381 is written even
  // though a reader would fill it in. For the Entry example, an unset note comes out as null,
  // since the field is declared without skip_when_absent.
  static void write(JsonWriter& w, const T& value) {
    w.begin_object();
    detail::for_each_field(fields(), [&](const auto& f, size_t) {
      const auto& member = value.*(f.member);
      if (f.skip_when_absent_ && detail::is_absent_value(member)) return;
      if (f.skip_when_empty_ && detail::is_empty_value(member)) return;
      w.key(f.key);
      using Member = std::decay_t<decltype(member)>;
      Codec<Member>::write(w, member);
    });
    w.end_object();
  }

 private:
  // Built once per record type, on first use, and shared by reads and writes after that, so the
  // default functions and alias lists are not made anew for each record.
  static const auto& fields() {
    static const auto declared = RecordSchema<T>::fields();
    return declared;
  }
  // The call to fields() stands inside decltype and is never run, which lets the count be a
  // constant although fields() itself is not constexpr.
  static constexpr size_t field_count() { return std::tuple_size_v<std::decay_t<decltype(RecordSchema<T>::fields())>>; }

  // Works in two passes: the first reads the keys as they come, in any order, and the second
  // settles the fields that were not seen. Values go straight into out, so after an error it may
  // be partly filled.
  static base::Status read_object(JsonReader& r, T& out) {
    if (auto ok = r.begin_object(); !ok) return ok;
    // Indexed by place in the declaration, not by key text, so a key and its aliases share one
    // flag.
    std::array<bool, field_count()> seen{};
    while (true) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      bool matched = false;
      base::Status status;
      detail::for_each_field(fields(), [&](const auto& f, size_t index) {
        // The fold visits the remaining fields too, so this line makes them do nothing once one
        // has matched. If two fields answer to the same key, the one declared first gets it.
        if (matched || !status || !f.answers_to(**key)) return;
        matched = true;
        if (seen[index]) {
          // Names the field by its declared key even when the input used an alias, and stops
          // before the second value is read, so the first value stays in out.
          status = std::unexpected(r.error(fmt::format("duplicate field `{}`", f.key)));
          return;
        }
        seen[index] = true;
        using Member = std::decay_t<decltype(out.*(f.member))>;
        PathStep step(r, **key);
        status = Codec<Member>::read(r, out.*(f.member));
      });
      if (!status) return status;
      if (!matched) {
        // An undeclared key still has a value that must be consumed before next_key can go on, and
        // a value that cannot be skipped fails the whole read.
        PathStep step(r, **key);
        if (auto ok = r.skip_value(); !ok) return ok;
      }
    }
    r.end_container();
    base::Status status;
    // Runs after the object has ended, since a key may come last. With several required fields
    // missing, the first in declaration order is reported.
    detail::for_each_field(fields(), [&](const auto& f, size_t index) {
      if (!status || seen[index]) return;
      switch (f.presence) {
        case Presence::Required:
          status = std::unexpected(r.error(fmt::format("missing field `{}`", f.key)));
          break;
        case Presence::Defaulted: out.*(f.member) = f.make_default(); break;
        case Presence::Optional: {
          // Spelled out: `= {}` is ambiguous for some members (paths).
          using Member = std::decay_t<decltype(out.*(f.member))>;
          out.*(f.member) = Member{};
          break;
        }
      }
    });
    return status;
  }

  // Fields are filled by position, and keys and aliases play no part. For the Entry example, ["a"]
  // sets name, gives port its default 6381, then fails at note, which is Optional and not
  // Defaulted: "invalid length 2, expected struct Entry with 3 elements".
  static base::Status read_array(JsonReader& r, T& out) {
    if (auto ok = r.begin_array(); !ok) return ok;
    size_t index = 0;
    bool ended = false;
    base::Status status;
    detail::for_each_field(fields(), [&](const auto& f, size_t i) {
      if (!status) return;
      // Once the end has been seen next_element is not called again; the remaining fields go
      // straight to the default or the error.
      if (!ended) {
        auto more = r.next_element();
        if (!more) {
          status = std::unexpected(more.error());
          return;
        }
        ended = !*more;
      }
      if (ended) {
        if (f.presence == Presence::Defaulted) {
          out.*(f.member) = f.make_default();
        } else {
          std::string elements = field_count() == 1 ? "1 element" : fmt::format("{} elements", field_count());
          status = std::unexpected(
              r.error(fmt::format("invalid length {}, expected {} with {}", i, expected(), elements)));
        }
        return;
      }
      using Member = std::decay_t<decltype(out.*(f.member))>;
      PathStep step(r, i);
      status = Codec<Member>::read(r, out.*(f.member));
      index = i + 1;
    });
    if (!status) return status;
    // If ended is false, every field took an element and the closing bracket has not been met yet,
    // so one more step is needed to find it or an extra element.
    if (!ended) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (*more) {
        // Read from text, an extra element is "trailing characters"; read
        // from a parsed value (or where a reader asks for it), a too long
        // array is told by its length.
        if (r.with_positions() && !r.overlong_array_as_length())
          return std::unexpected(r.error("trailing characters"));
        // Starts from the elements already read and counts each extra one while skipping it. Four
        // elements for the three fields of Entry give "invalid length 4, expected fewer elements
        // in array".
        size_t length = field_count();
        while (*more) {
          ++length;
          if (auto ok = r.skip_value(); !ok) return ok;
          more = r.next_element();
          if (!more) return std::unexpected(more.error());
        }
        return std::unexpected(
            r.error(fmt::format("invalid length {}, expected fewer elements in array", length)));
      }
    }
    r.end_container();
    (void)index;
    return {};
  }
};

// --- entry points ------------------------------------------------------------

// Reads exactly one value of T from a whole text (white space around it).
template <typename T>
base::Result<T> from_text(std::string_view text) {
  JsonReader reader(text);
  T value{};
  if (auto ok = Codec<T>::read(reader, value); !ok) return std::unexpected(ok.error());
  // Without this check a valid value followed by more text would be accepted. The value is
  // returned only when both steps succeed, so callers never see a half-filled one.
  if (auto ok = reader.expect_end(); !ok) return std::unexpected(ok.error());
  return value;
}

// Reads T from a value parsed earlier; errors carry no position.
template <typename T>
base::Result<T> from_value(const nlohmann::json& value) {
  // The value is turned back into text so that the same codecs serve both entry points, at the
  // cost of a write and a second parse. The text is a named local declared before the reader, so
  // it outlives it.
  std::string text = write_dynamic(value, false);
  JsonReader reader(text, /*with_positions=*/false);
  T out{};
  if (auto ok = Codec<T>::read(reader, out); !ok) return std::unexpected(ok.error());
  return out;
}

// Uses the codec of the static type T, so a type without one fails to compile here. The flag given
// to the writer is the one difference from to_pretty.
template <typename T>
std::string to_compact(const T& value) {
  JsonWriter writer(false);
  Codec<T>::write(writer, value);
  return writer.take();
}

template <typename T>
std::string to_pretty(const T& value) {
  JsonWriter writer(true);
  Codec<T>::write(writer, value);
  return writer.take();
}

// The record as a dynamic value: when written, its keys come out in
// ascending byte order like any dynamic object's.
template <typename T>
nlohmann::json to_value(const T& value) {
  // Goes through text, so the skip flags and enum texts apply as in any written record. The parse
  // call reports bad text by throwing, not through base::Result.
  return nlohmann::json::parse(to_compact(value));
}

// Reads a dynamic value from text; with `reject_duplicates` a key given
// twice in one object is an error (the strict reader).
base::Result<nlohmann::json> parse_dynamic(std::string_view text, bool reject_duplicates = false);

}  // namespace records
