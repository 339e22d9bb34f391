// The text form of call evidence; see call_evidence.h.
//
// "e1" then fields split by U+001F: flags (after them, U+001D and a
// macro's gate when there is one, and U+001D and its target's id when
// known; "d" decisive, "m" member, "l"
// loose owner, "g" global, "x" outside, "t" a type named, "p" own package,
// "u" a type a declaration writes, "i" included only, "a" through "->", "o"
// the caller's file holds a method of the name, "c" a const object, "n"
// one declared without const, "b" an owner whose type was written bare, "h" a bare call in a class's
// member that the file's part of its hierarchy does not hold, "v" a bare
// name read as a value, "k" a short name called inside the caller's
// namespace), the
// owner (with, after U+001D, the class its type is written within), the
// bases split by U+001E, and the modules split by U+001E, each
// of them module, path and local split by U+001D, then (when counted) the
// number of arguments the call passes ("" when uncounted and a field route
// follows) with, after U+001D, the kinds of its arguments, then (for a call through fields) U+001E, the holder class and
// each field with "." or ">" after its name (a TypeScript method's return
// ")", or U+001D and the number of its call's arguments before it when
// counted, then U+001D and what its one argument is when said; a callback's parameter U+001D argument "," parameter "("), split by
// U+001E, then (for an object a guard tests) U+001E, the guard's name, U+001D
// and its module, after the route's place (empty when there is no route). No name of any source
// holds these control characters (the walkers take names from the text).
#include "parse/call_evidence.h"

#include "parse/cpp_class_scope.h"
#include "parse/cpp_declared_parameters.h"

#include <algorithm>
#include <string>

#include "parse/call_rules.h"
#include "parse/rust_smart_pointers.h"
#include "parse/ts_types.h"

namespace parser {
namespace {

constexpr char kField = '\x1f';
constexpr char kItem = '\x1e';
constexpr char kPart = '\x1d';
constexpr std::string_view kTag = "e1";
// What the field route's field starts with: no other field starts with an
// item separator, so a store can find every call through fields.
constexpr std::string_view kRoute = "\x1f\x1e";

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A field's name as a class's node keeps it: an identifier, or the
// places of a Rust tuple struct's or variant's fields ("0", "Class.0").
bool field_name(std::string_view name) {
  if (is_identifier(name)) return true;
  for (std::string_view part : split(name, '.'))
    if (part.empty() || (!is_identifier(part) && part.find_first_not_of("0123456789") != std::string_view::npos))
      return false;
  return !name.empty();
}

// A C# list's element kept beside its field ("Columns[]").
bool csharp_element_field(std::string_view name) {
  return name.ends_with(kCSharpElementSuffix) && is_identifier(name.substr(0, name.size() - kCSharpElementSuffix.size()));
}

}  // namespace

std::string encode_call_evidence(const CallEvidence& evidence) {
  if (evidence.empty() && evidence.arity < 0 && !evidence.method_reference) return {};
  std::string out(kTag);
  out += kField;
  if (evidence.decisive) out += 'd';
  if (evidence.member) out += 'm';
  if (evidence.loose_owner) out += 'l';
  if (evidence.global) out += 'g';
  if (evidence.outside) out += 'x';
  if (evidence.type_named) out += 't';
  if (evidence.own_package) out += 'p';
  if (evidence.type_use) out += 'u';
  if (evidence.included_only) out += 'i';
  if (evidence.arrow) out += 'a';
  if (evidence.const_object) out += 'c';
  if (evidence.mutable_object) out += 'n';
  if (evidence.own_method) out += 'o';
  if (evidence.bare_owner) out += 'b';
  if (evidence.base_initializer) out += 'e';
  if (evidence.base_chain) out += 'r';
  if (evidence.method_reference) {
    out += 'f';
    // (Digits after it, which no flag is: a reader before them skips them.)
    if (evidence.reference_counts > 0) out += std::to_string(evidence.reference_counts);
  }
  if (evidence.through_class) out += 's';
  if (evidence.bare_in_class) out += 'h';
  if (evidence.enclosing_after) out += 'w';
  if (evidence.own_field) out += 'y';
  if (evidence.value_use) out += 'v';
  if (evidence.macro_head) out += 'z';
  if (evidence.enclosing_namespace) out += 'k';
  if (evidence.trait_owner) out += 'q';
  if (!evidence.macro_gate.empty()) {
    out += kPart;
    out += evidence.macro_gate;
    if (!evidence.macro_target.empty()) {
      out += kPart;
      out += evidence.macro_target;
    }
  }
  out += kField;
  out += evidence.owner;
  // (The lookup rides after the scope, an empty one kept before it: an
  // older reader takes both for a scope of no class, which no member
  // alias bears.)
  // (And the written namespace after the lookup, empty ones kept before it.)
  const bool qualified = !evidence.written_namespace.empty();
  if (!evidence.owner_scope.empty() || !evidence.owner_lookup.empty() || qualified) {
    out += kPart;
    out += evidence.owner_scope;
  }
  if (!evidence.owner_lookup.empty() || qualified) {
    out += kPart;
    out += evidence.owner_lookup;
  }
  if (qualified) {
    out += kPart;
    out += evidence.written_namespace;
  }
  out += kField;
  for (std::size_t i = 0; i < evidence.bases.size(); ++i) {
    if (i > 0) out += kItem;
    out += evidence.bases[i];
  }
  out += kField;
  for (std::size_t i = 0; i < evidence.modules.size(); ++i) {
    if (i > 0) out += kItem;
    const ModuleRef& ref = evidence.modules[i];
    out += ref.module;
    out += kPart;
    out += ref.path;
    out += kPart;
    out += ref.local;
  }
  if (evidence.arity >= 0 || !evidence.holder.empty() || !evidence.guard.empty()) {
    out += kField;
    if (evidence.arity >= 0) out += std::to_string(evidence.arity);
    if (evidence.arity >= 0 && !evidence.argument_kinds.empty()) {
      out += kPart;
      out += evidence.argument_kinds;
    }
  }
  if (!evidence.holder.empty()) {
    out += kRoute;
    out += evidence.holder;
    for (const FieldHop& hop : evidence.fields) {
      out += kItem;
      out += hop.name;
      switch (hop.kind) {
        case FieldHop::Kind::Field: out += hop.arrow ? '>' : '.'; break;
        case FieldHop::Kind::Returns:
          if (hop.argument >= 0) {
            out += kPart;
            out += std::to_string(hop.argument);
            if (!hop.given.empty()) {
              out += kPart;
              out += hop.given;
            }
          }
          out += ')';
          break;
        case FieldHop::Kind::Argument:
          out += kPart;
          out += std::to_string(hop.argument);
          out += ',';
          out += std::to_string(hop.parameter);
          out += '(';
          break;
      }
    }
  }
  if (!evidence.guard.empty()) {
    // (Its own field after the route's, which starts with the route's
    // mark, so a changed result finds these calls as it finds routes.)
    if (evidence.holder.empty()) out += kField;
    out += kRoute;
    out += evidence.guard;
    out += kPart;
    out += evidence.guard_module;
  }
  return out;
}

std::string_view field_route_mark() { return kRoute; }

namespace {

bool has_flag(std::string_view text, char flag) {
  if (!text.starts_with(kTag) || text.size() <= kTag.size() || text[kTag.size()] != kField) return false;
  std::string_view flags = text.substr(kTag.size() + 1, text.find(kField, kTag.size() + 1) - kTag.size() - 1);
  flags = flags.substr(0, flags.find(kPart));
  return flags.find(flag) != std::string_view::npos;
}

}  // namespace

bool is_type_use(std::string_view text) { return has_flag(text, 'u'); }

bool is_value_use(std::string_view text) { return has_flag(text, 'v'); }

bool names_no_place(std::string_view text) {
  // Flags, owner, bases and modules all empty, and no field route.
  static constexpr std::string_view kCountsOnly = "e1\x1f\x1f\x1f\x1f\x1f";
  return text.empty() || (text.starts_with(kCountsOnly) && text.find(kRoute) == std::string_view::npos);
}

std::string_view call_result_hop() { return "()"; }

std::string encode_field_types(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, type] : fields) {
    if (!out.empty()) out += ';';
    out += name;
    out += ' ';
    // A type written over several lines is joined.
    bool blank = false;
    for (char c : type) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        blank = true;
        continue;
      }
      if (blank && out.back() != ' ') out += ' ';
      blank = false;
      out += c;
    }
  }
  return out;
}

std::vector<std::pair<std::string_view, std::string_view>> decode_field_types(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  for (std::string_view line : split(text, ';')) {
    std::size_t space = line.find(' ');
    // A Go interface's method is kept by its call, "Header()".
    std::string_view name = line.substr(0, space == std::string_view::npos ? 0 : space);
    if (name.ends_with("()")) name.remove_suffix(2);
    // (A later result of one, "PeekLine().1".)
    if (std::size_t call = name.find("()."); call != std::string_view::npos && call + 3 < name.size() &&
        std::ranges::all_of(name.substr(call + 3), [](char c) { return c >= '0' && c <= '9'; }))
      name = name.substr(0, call);
    // (A function of the object literal a TypeScript or JavaScript
    // module's function returns is kept as "makeA().open".)
    const bool returned_literal_function = [&] {
      const std::size_t call = name.find("().");
      return call != std::string_view::npos && is_identifier(name.substr(0, call)) && is_identifier(name.substr(call + 3));
    }();
    // (A TypeScript member keyed by a constant is kept as "[key]".)
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    // (A function-typed property's parameter is kept as "code(0)".)
    // (What a C++ class's own `operator[]` gives is kept as "[]"; a Go
    // generic type's parameter's constraint as "#1".)
    if (space == std::string_view::npos || space + 1 >= line.size() ||
        !(field_name(name) || returned_literal_function || is_ts_parameter_key(name) || is_ts_signature_key(name) || is_ts_type_argument_key(name) || name == cpp_indexed_hop() || name == class_scope_key() || is_cpp_declared_parameters_key(name) || name == rust_smart_pointers_kept_key() ||
          is_go_constraint_field(name) || csharp_element_field(name)))
      continue;
    fields.emplace_back(line.substr(0, space), line.substr(space + 1));
  }
  return fields;
}

CallEvidence decode_call_evidence(std::string_view text) {
  CallEvidence evidence;
  std::vector<std::string_view> fields = split(text, kField);
  if (fields.size() < 5 || fields.size() > 8 || fields[0] != kTag) return evidence;
  if (fields.size() == 8) {
    const std::string_view guard = fields[7].substr(std::min<std::size_t>(1, fields[7].size()));
    const std::size_t part = guard.find(kPart);
    if (!fields[7].starts_with(kItem) || part == 0 || part == std::string_view::npos) return evidence;
    evidence.guard = std::string(guard.substr(0, part));
    evidence.guard_module = std::string(guard.substr(part + 1));
  }
  if (fields.size() >= 7 && !fields[6].empty()) {
    std::vector<std::string_view> route = split(fields[6], kItem);
    // (A Go route may hold no field: the holder is the object's own type.)
    if (route.size() < 2 || !route[0].empty() || route[1].empty()) return evidence;
    for (std::size_t i = 2; i < route.size(); ++i) {
      std::string_view hop = route[i];
      if (hop.empty()) return evidence;
      const char kind = hop.back();
      hop.remove_suffix(1);
      auto number = [](std::string_view digits) {
        int value = 0;
        if (digits.empty() || digits.size() > 4) return -1;
        for (char c : digits) {
          if (c < '0' || c > '9') return -1;
          value = value * 10 + (c - '0');
        }
        return value;
      };
      if (kind == ')') {
        // name, or name U+001D the call's number of arguments (U+001D
        // and what its one argument is, when said)
        const std::size_t part = hop.find(kPart);
        int arguments = -1;
        std::string given;
        if (part != std::string_view::npos) {
          std::string_view counted = hop.substr(part + 1);
          if (const std::size_t more = counted.find(kPart); more != std::string_view::npos) {
            given = std::string(counted.substr(more + 1));
            counted = counted.substr(0, more);
            if (given.empty()) return evidence;
          }
          arguments = number(counted);
          if (arguments < 0) return evidence;
          hop = hop.substr(0, part);
        }
        evidence.fields.push_back({std::string(hop), false, FieldHop::Kind::Returns, arguments, -1, std::move(given)});
        continue;
      }
      if (kind == '(') {
        // name U+001D argument "," parameter
        std::size_t part = hop.rfind(kPart);
        std::size_t comma = part == std::string_view::npos ? part : hop.find(',', part);
        if (comma == std::string_view::npos) return evidence;
        int argument = number(hop.substr(part + 1, comma - part - 1));
        int parameter = number(hop.substr(comma + 1));
        if (argument < 0 || parameter < 0) return evidence;
        evidence.fields.push_back(
            {std::string(hop.substr(0, part)), false, FieldHop::Kind::Argument, argument, parameter});
        continue;
      }
      if (hop.empty() || (kind != '.' && kind != '>')) return evidence;
      evidence.fields.push_back({std::string(hop), kind == '>'});
    }
    evidence.holder = std::string(route[1]);
  }
  if (fields.size() >= 6 && !(fields.size() >= 7 && fields[5].empty())) {
    std::string_view counted = fields[5];
    if (std::size_t part = counted.find(kPart); part != std::string_view::npos) {
      evidence.argument_kinds = std::string(counted.substr(part + 1));
      counted = counted.substr(0, part);
    }
    int arity = 0;
    for (char c : counted) {
      if (c < '0' || c > '9' || arity > 10000) return evidence;
      arity = arity * 10 + (c - '0');
    }
    if (counted.empty()) return evidence;
    evidence.arity = arity;
  }
  // (A macro's gate follows the flags.)
  if (const std::size_t gate = fields[1].find(kPart); gate != std::string_view::npos) {
    const std::string_view said = fields[1].substr(gate + 1);
    const std::size_t target = said.find(kPart);
    evidence.macro_gate = std::string(said.substr(0, target));
    if (target != std::string_view::npos) evidence.macro_target = std::string(said.substr(target + 1));
    fields[1] = fields[1].substr(0, gate);
  }
  evidence.decisive = fields[1].find('d') != std::string_view::npos;
  evidence.member = fields[1].find('m') != std::string_view::npos;
  evidence.loose_owner = fields[1].find('l') != std::string_view::npos;
  evidence.global = fields[1].find('g') != std::string_view::npos;
  evidence.outside = fields[1].find('x') != std::string_view::npos;
  evidence.type_named = fields[1].find('t') != std::string_view::npos;
  evidence.own_package = fields[1].find('p') != std::string_view::npos;
  evidence.included_only = fields[1].find('i') != std::string_view::npos;
  evidence.arrow = fields[1].find('a') != std::string_view::npos;
  evidence.const_object = fields[1].find('c') != std::string_view::npos;
  evidence.mutable_object = fields[1].find('n') != std::string_view::npos;
  evidence.type_use = fields[1].find('u') != std::string_view::npos;
  evidence.own_method = fields[1].find('o') != std::string_view::npos;
  evidence.bare_owner = fields[1].find('b') != std::string_view::npos;
  evidence.base_initializer = fields[1].find('e') != std::string_view::npos;
  evidence.base_chain = fields[1].find('r') != std::string_view::npos;
  if (const std::size_t reference = fields[1].find('f'); reference != std::string_view::npos) {
    evidence.method_reference = true;
    int counts = 0;
    for (std::size_t at = reference + 1; at < fields[1].size() && fields[1][at] >= '0' && fields[1][at] <= '9' &&
                                         counts < (1 << 16);
         ++at)
      counts = counts * 10 + (fields[1][at] - '0');
    evidence.reference_counts = counts < (1 << 16) ? counts : 0;
  }
  evidence.through_class = fields[1].find('s') != std::string_view::npos;
  evidence.bare_in_class = fields[1].find('h') != std::string_view::npos;
  evidence.enclosing_after = fields[1].find('w') != std::string_view::npos;
  evidence.own_field = fields[1].find('y') != std::string_view::npos;
  evidence.value_use = fields[1].find('v') != std::string_view::npos;
  evidence.macro_head = fields[1].find('z') != std::string_view::npos;
  evidence.enclosing_namespace = fields[1].find('k') != std::string_view::npos;
  evidence.trait_owner = fields[1].find('q') != std::string_view::npos;
  const std::size_t scope = fields[2].find(kPart);
  evidence.owner = std::string(fields[2].substr(0, scope));
  if (scope != std::string_view::npos) {
    const std::string_view rest = fields[2].substr(scope + 1);
    const std::size_t lookup = rest.find(kPart);
    evidence.owner_scope = std::string(rest.substr(0, lookup));
    if (lookup != std::string_view::npos) {
      const std::string_view after = rest.substr(lookup + 1);
      const std::size_t written = after.find(kPart);
      evidence.owner_lookup = std::string(after.substr(0, written));
      if (written != std::string_view::npos) evidence.written_namespace = std::string(after.substr(written + 1));
    }
  }
  for (std::string_view base : split(fields[3], kItem)) evidence.bases.emplace_back(base);
  for (std::string_view item : split(fields[4], kItem)) {
    std::vector<std::string_view> parts = split(item, kPart);
    if (parts.size() != 3) continue;
    evidence.modules.push_back({std::string(parts[0]), std::string(parts[1]), std::string(parts[2])});
  }
  return evidence;
}

}  // namespace parser
