// The Java walker table: classes, records, interfaces and enums (a class's
// kind follows its name: ...Controller, ...Service, ...Repository), their
// simple base types, methods and constructors with signatures, method
// invocations, object creations (`this(...)` and `super(...)` too), and
// import and package declarations.
// Annotations produce nothing.
#include <algorithm>
#include <cctype>
#include <string>

#include "parse/call_rules.h"
#include "parse/declaration_handlers.h"
#include "parse/declaration_readers.h"
#include "parse/overload_shapes.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

NodeKind kind_by_name_suffix(std::string_view name) {
  if (ends_with(name, "Controller")) return NodeKind::Controller;
  if (ends_with(name, "Service")) return NodeKind::Service;
  if (ends_with(name, "Repository")) return NodeKind::Repository;
  return NodeKind::Class;
}

// The name a base type is matched by: `AbstractList` of `AbstractList<E>`,
// `Serializable` of `java.io.Serializable`; empty for anything else (an
// annotated or array type). Declarations are found by their simple name, so
// type arguments and a package qualifier are left off.
std::string base_type_name(TSNode base, std::string_view source) {
  if (ts_node_is_null(base)) return {};
  const std::string_view kind = ts_node_type(base);
  if (kind == "type_identifier") return node_text(base, source);
  if (kind == "generic_type" || kind == "scoped_type_identifier") {
    // A generic type's first named child is its (maybe qualified) name; a
    // qualified name's last type identifier is the simple one.
    std::string name;
    const uint32_t count = ts_node_named_child_count(base);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode part = ts_node_named_child(base, i);
      const std::string_view part_kind = ts_node_type(part);
      if (kind == "generic_type") return part_kind == "type_arguments" ? std::string() : base_type_name(part, source);
      if (part_kind == "type_identifier") name = node_text(part, source);
    }
    return name;
  }
  return {};
}

// A base written through the classes it is nested in (`ImmutableMap.Builder`
// of `ImmutableMap.Builder<K, V>`), which its marker keeps beside the
// simple name it is named by (in its declared-type column, so that
// whatever finds markers by the base's simple name still does); "" for a bare
// name or one qualified by a package alone (`java.io.Serializable`), whose
// simple name says as much. A nested class of its heir's own simple name
// (`class Builder extends ImmutableMap.Builder`) is another class, which
// only the path tells from the heir itself.
std::string base_member_path(TSNode base, std::string_view source) {
  if (ts_node_is_null(base)) return {};
  if (std::string_view(ts_node_type(base)) == "generic_type") base = ts_node_named_child(base, 0);
  if (ts_node_is_null(base) || std::string_view(ts_node_type(base)) != "scoped_type_identifier") return {};
  std::string path;
  for (const char c : node_text(base, source))
    if (!std::isspace(static_cast<unsigned char>(c))) path += c;
  // From the first class's name on: the package before it names no class.
  std::size_t from = 0;
  while (from < path.size() && !std::isupper(static_cast<unsigned char>(path[from]))) {
    const std::size_t dot = path.find('.', from);
    if (dot == std::string::npos) return {};
    from = dot + 1;
  }
  path.erase(0, from);
  if (path.find('.') == std::string::npos) return {};
  // (Annotated parts, `Outer.@A Inner`, are no path of names.)
  if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$.") != std::string::npos)
    return {};
  return path;
}

void java_inheritance(Walk& walk, TSNode node, const std::string& name) {
  std::string_view source = walk.source();
  TSNode superclass = child_by_field(node, "superclass");
  if (!ts_node_is_null(superclass)) {
    uint32_t count = ts_node_child_count(superclass);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode written = ts_node_child(superclass, i);
      std::string base = base_type_name(written, source);
      if (base.empty()) continue;
      walk.out().entities.push_back(inheritance_entity(name, "extends", std::move(base), node));
      if (std::string path = base_member_path(written, source); !path.empty())
        walk.out().entities.back().return_type = std::move(path);
      break;
    }
  }
  // A class's `implements` list, and an interface's `extends` list (which
  // the grammar gives no field).
  const auto link_list = [&](TSNode holder, std::string_view link) {
    uint32_t lists = ts_node_child_count(holder);
    for (uint32_t i = 0; i < lists; ++i) {
      TSNode list = ts_node_child(holder, i);
      if (std::string_view(ts_node_type(list)) != "type_list") continue;
      uint32_t count = ts_node_child_count(list);
      for (uint32_t j = 0; j < count; ++j) {
        TSNode written = ts_node_child(list, j);
        std::string base = base_type_name(written, source);
        if (base.empty()) continue;
        walk.out().entities.push_back(inheritance_entity(name, link, std::move(base), node));
        if (std::string path = base_member_path(written, source); !path.empty())
          walk.out().entities.back().return_type = std::move(path);
      }
    }
  };
  TSNode interfaces = child_by_field(node, "interfaces");
  if (!ts_node_is_null(interfaces)) link_list(interfaces, "implements");
  const uint32_t children = ts_node_child_count(node);
  for (uint32_t i = 0; i < children; ++i) {
    TSNode child = ts_node_child(node, i);
    if (std::string_view(ts_node_type(child)) == "extends_interfaces") link_list(child, "extends");
  }
}

// A member type's name with the types it is nested in, outermost first
// ("CommandLine.Model.ArgGroupSpec.Builder"), as other files may write
// it; "" for a top-level type, or one declared in a method or an
// anonymous class, which no other file names. It tells apart one file's
// member classes of one name (picocli's many `Builder`s).
std::string java_member_path(TSNode node, std::string_view source, const std::string& name) {
  std::string path = name;
  bool nested = false;
  for (TSNode at = ts_node_parent(node); !ts_node_is_null(at); at = ts_node_parent(at)) {
    const std::string_view kind = ts_node_type(at);
    if (kind == "class_body" || kind == "interface_body" || kind == "enum_body" || kind == "enum_body_declarations")
      continue;
    if (kind == "class_declaration" || kind == "interface_declaration" || kind == "enum_declaration" ||
        kind == "record_declaration") {
      path = node_text(child_by_field(at, "name"), source) + "." + path;
      nested = true;
      continue;
    }
    if (kind == "program") break;
    return {};
  }
  return nested ? path : std::string();
}

void java_type(Walk& walk, TSNode node, NodeKind kind) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, kind));
  if (std::string path = java_member_path(node, walk.source(), name); !path.empty())
    walk.out().entities.back().signature = std::move(path);
  java_inheritance(walk, node, name);
  walk.walk_children_with_scope(node, name);
}

void java_class(Walk& walk, TSNode node) {
  java_type(walk, node, kind_by_name_suffix(node_text(child_by_field(node, "name"), walk.source())));
}
void java_interface(Walk& walk, TSNode node) { java_type(walk, node, NodeKind::Interface); }
void java_enum(Walk& walk, TSNode node) { java_type(walk, node, NodeKind::Enum); }

// `<T extends Collection<?>>` of a generic method, spaces folded, when
// one of its type parameters is bounded ("" otherwise): overloads told
// apart by nothing but their parameters' bounds (`notEmpty(T map)` of `T
// extends Map` beside that of `T extends Collection`) differ there alone.
std::string java_bounded_type_parameters(TSNode method, std::string_view source) {
  TSNode list = child_by_field(method, "type_parameters");
  if (ts_node_is_null(list)) return {};
  bool bounded = false;
  for (uint32_t i = 0; i < ts_node_named_child_count(list) && !bounded; ++i) {
    TSNode parameter = ts_node_named_child(list, i);
    for (uint32_t j = 0; j < ts_node_named_child_count(parameter); ++j)
      if (std::string_view(ts_node_type(ts_node_named_child(parameter, j))) == "type_bound") bounded = true;
  }
  if (!bounded) return {};
  std::string folded;
  for (char c : node_text(list, source)) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (space && (folded.empty() || folded.back() == ' ')) continue;
    folded += space ? ' ' : c;
  }
  return folded;
}

void java_method(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, callable_kind(walk));
  e.parameters = java_parameters(node, source);
  e.return_type = field_text(node, "type", source);
  // (Written after the name, as a C++ template's arguments are, where the
  // parameter list's reader looks for them.)
  e.signature = build_signature(name + java_bounded_type_parameters(node, source), e.parameters, e.return_type);
  if (TSNode modifiers = first_child_of_kind(node, "modifiers");
      !ts_node_is_null(modifiers) && !ts_node_is_null(first_child_of_kind(modifiers, "static")))
    e.signature->insert(0, kStaticSignaturePrefix);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void java_constructor(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Method);
  e.parameters = java_parameters(node, source);
  e.signature = build_signature(name, e.parameters, std::nullopt);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

// The kind of what a call returns where the method's name says it by the
// platform's own convention, whoever defines it: `map.size()` an int,
// `x.toString()` a text, `s.getBytes()` an array, `c.isEmpty()` a bool;
// `String.valueOf(..)` a text. "" for any other call.
// The convention holds only for the platform's own parameter counts (the
// static helpers' too: `Files.size(path)`, `Objects.equals(a, b)`): a
// static `Equivalence.equals()` of no argument is a factory of its class,
// no `Object.equals(Object)`.
bool java_conventional_arity(std::string_view name, int arity) {
  struct Arity {
    std::string_view name;
    int least, most;
  };
  static constexpr Arity kArities[] = {
      {"equals", 1, 2},     {"compareTo", 1, 1},   {"indexOf", 1, 2},     {"lastIndexOf", 1, 2},
      {"contains", 1, 1},   {"startsWith", 1, 2},  {"endsWith", 1, 1},    {"substring", 1, 2},
      {"toLowerCase", 0, 1}, {"toUpperCase", 0, 1}, {"getBytes", 0, 1},   {"toString", 0, 2},
      {"size", 0, 1},       {"length", 0, 0},      {"hashCode", 0, 1},    {"ordinal", 0, 0},
      {"intValue", 0, 0},   {"longValue", 0, 0},   {"trim", 0, 0},        {"isEmpty", 0, 0},
      {"hasNext", 0, 0},    {"toCharArray", 0, 0},
  };
  for (const Arity& a : kArities)
    if (a.name == name) return arity >= a.least && arity <= a.most;
  return true;
}

int java_argument_count(TSNode call) {
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(arguments)) return -1;
  int written = 0;
  for (uint32_t i = 0, count = ts_node_named_child_count(arguments); i < count; ++i) {
    const std::string_view kind = ts_node_type(ts_node_named_child(arguments, i));
    if (kind != "line_comment" && kind != "block_comment") ++written;
  }
  return written;
}

std::string java_conventional_result(TSNode call, std::string_view source) {
  const std::string name = node_text(child_by_field(call, "name"), source);
  if (!java_conventional_arity(name, java_argument_count(call))) return {};
  static constexpr std::string_view kIntegers[] = {"size",        "length",    "hashCode", "ordinal",
                                                   "indexOf",     "lastIndexOf", "compareTo", "intValue"};
  if (name == "longValue") return "0long";
  // (The unboxing methods of Number, Boolean and Character: `setValue(
  // ((Boolean) value).booleanValue())` is the boolean overload, never the
  // Object one it is written in.)
  if (name == "doubleValue") return ".";
  if (name == "floatValue") return ".float";
  if (name == "charValue") return "'";
  if (name == "shortValue") return "0short";
  if (name == "byteValue") return "0byte";
  static constexpr std::string_view kTexts[] = {"toString", "trim", "toLowerCase", "toUpperCase", "substring"};
  static constexpr std::string_view kBools[] = {"equals",   "isEmpty", "contains",    "startsWith",
                                                "endsWith", "hasNext", "booleanValue"};
  if (name == "getBytes") return "=[]byte";
  static constexpr std::string_view kArrays[] = {"toCharArray"};
  for (std::string_view n : kIntegers)
    if (name == n) return "0";
  for (std::string_view n : kTexts)
    if (name == n) return "\"";
  // (A bare `startsWith(..)` or `contains(..)` is most often a matcher a
  // test imports statically, Hamcrest's, no test on an object.)
  for (std::string_view n : kBools)
    if (name == n && !ts_node_is_null(child_by_field(call, "object"))) return "b";
  for (std::string_view n : kArrays)
    if (name == n) return "=[]char";
  const std::string object = node_text(child_by_field(call, "object"), source);
  if ((name == "valueOf" || name == "format" || name == "join") && object == "String") return "\"";
  // The platform's static factories and conversions overload families are
  // given (`notEmpty(Collections.emptyMap(), ..)` is the Map overload,
  // `append(Double.doubleToLongBits(l), ..)` the long one).
  struct Factory {
    std::string_view object, name, kind;
  };
  static constexpr Factory kFactories[] = {
      {"Collections", "emptyMap", "=Map"},        {"Collections", "singletonMap", "=Map"},
      {"Collections", "unmodifiableMap", "=Map"}, {"Collections", "emptyList", "=List"},
      {"Collections", "singletonList", "=List"},  {"Collections", "unmodifiableList", "=List"},
      {"Collections", "emptySet", "=Set"},        {"Collections", "singleton", "=Set"},
      {"Collections", "unmodifiableSet", "=Set"}, {"Arrays", "asList", "=List"},
      {"Double", "doubleToLongBits", "0long"},    {"Double", "doubleToRawLongBits", "0long"},
      {"Float", "floatToIntBits", "0int"},        {"Float", "floatToRawIntBits", "0int"},
      {"Files", "newInputStream", "=InputStream"},  {"Files", "newOutputStream", "=OutputStream"},
      {"Files", "newBufferedReader", "=BufferedReader"}, {"Files", "newBufferedWriter", "=BufferedWriter"},
  };
  for (const Factory& f : kFactories)
    if (object == f.object && name == f.name) return std::string(f.kind);
  // `Integer.valueOf(3)`: a box of its class, an object (`assertEquals(
  // Object, Object)`'s), never a number or an array.
  static constexpr std::string_view kBoxes[] = {"Integer", "Long",    "Short",   "Byte",
                                                "Double",  "Float",   "Boolean", "Character"};
  if (name == "valueOf" && std::ranges::find(kBoxes, object) != std::end(kBoxes)) return "=" + object;
  return {};
}

// What an argument shows of its type, in overload_shapes' letters: a
// literal's kind, a text joined with one (`"x" + n`), the class an object
// is made or cast as (`new Foo()`, `(Foo) x`, `Foo.class`); "@name" for a
// name the linker looks up among the caller's declared locals, "@name()"
// for a call of the caller's own methods, "@object.name()" for one on a
// named object, "@Class." for a constant of a class, "@name[]" for an
// element of a declared array; "" when it shows nothing.
std::string java_argument_kind(TSNode argument, std::string_view source) {
  const std::string_view kind = ts_node_type(argument);
  if (kind == "string_literal") return "\"";  // a text block too
  if (kind == "character_literal") return "'";
  if (kind == "true" || kind == "false") return "b";
  // (A literal is of one type: `1` an int, `1L` a long, `1.5` a double,
  // `1.5f` a float.)
  if (kind == "decimal_integer_literal" || kind == "hex_integer_literal" || kind == "octal_integer_literal" ||
      kind == "binary_integer_literal")
    return node_text(argument, source).ends_with('L') || node_text(argument, source).ends_with('l') ? "0long" : "0";
  if (kind == "decimal_floating_point_literal" || kind == "hex_floating_point_literal") {
    const std::string text = node_text(argument, source);
    return text.ends_with('f') || text.ends_with('F') ? ".float" : ".";
  }
  if (kind == "identifier") return "@" + node_text(argument, source);
  // `lhs[i]` of a declared array: its element ("@lhs[]").
  if (kind == "array_access") {
    TSNode array = child_by_field(argument, "array");
    if (!ts_node_is_null(array) && std::string_view(ts_node_type(array)) == "identifier")
      return "@" + node_text(array, source) + "[]";
    return {};
  }
  if (kind == "parenthesized_expression" && ts_node_named_child_count(argument) == 1)
    return java_argument_kind(ts_node_named_child(argument, 0), source);
  // `copy(in = Files.newInputStream(p), os)`: an assignment is of its left
  // side's type.
  if (kind == "assignment_expression")
    if (TSNode left = child_by_field(argument, "left"); !ts_node_is_null(left)) return java_argument_kind(left, source);
  // `-1` is the literal's number, negated.
  if (kind == "unary_expression") {
    TSNode op = child_by_field(argument, "operator");
    TSNode operand = child_by_field(argument, "operand");
    if (ts_node_is_null(op) || ts_node_is_null(operand) || (node_text(op, source) != "-" && node_text(op, source) != "+"))
      return {};
    const std::string inner = java_argument_kind(operand, source);
    // (`-exponent` of a name: the name's kind, which the linker looks up.)
    const bool name = inner.size() > 1 && inner.front() == '@' && inner.find_first_of(".()[]:+") == std::string::npos;
    return inner.starts_with('0') || inner.starts_with('.') || name ? inner : std::string();
  }
  if (kind == "binary_expression") {
    TSNode op = child_by_field(argument, "operator");
    if (ts_node_is_null(op)) return {};
    const std::string written = node_text(op, source);
    const std::string left = java_argument_kind(child_by_field(argument, "left"), source);
    const std::string right = java_argument_kind(child_by_field(argument, "right"), source);
    const auto text = [](std::string_view k) { return k == "\"" || k == "=\""; };
    if (written == "+" && (text(left) || text(right))) return "\"";
    if (written != "+" && written != "-" && written != "*" && written != "/" && written != "%") return {};
    // Arithmetic is of its operands' promoted type, as Java types it: the
    // widest of double, float, long and int (a byte, short or char is
    // added as an int). A side of long or wider decides even where the
    // other shows nothing, as that side is some number here: of `SHORT +
    // WORD + (long) DWORD` the `getBytes(long)` beside `getBytes(
    // BigInteger)`. A name beside an int literal is of the name's kind
    // (`pow(x, n - 1)` of a `long n`), which the linker looks up.
    const int wide = std::max(java_promotion_rank(left), java_promotion_rank(right));
    const int narrow = std::min(java_promotion_rank(left), java_promotion_rank(right));
    static constexpr std::string_view kPromoted[] = {"", "0", "0long", ".float", "."};
    const auto unread = [](std::string_view k) { return k.empty() || k.front() == '@'; };
    if (narrow >= 1 || (wide >= 2 && (unread(left) || unread(right)))) return std::string(kPromoted[wide]);
    const auto named = [](std::string_view k) {
      return k.size() > 1 && k.front() == '@' && k.find_first_of(".()[]:") == std::string_view::npos;
    };
    if (named(left) && right == "0") return left;
    if (named(right) && left == "0") return right;
    // (Two names, `pow(x, p - order)` of a `double p` and an `int order`:
    // each side's kind is the linker's to look up, "@+@p+@order", and the
    // promoted one of the two is the argument's.)
    const auto simple = [&](std::string_view k) { return named(k) || java_promotion_rank(k) > 0; };
    if ((named(left) || named(right)) && simple(left) && simple(right)) return "@+" + left + "+" + right;
    return {};
  }
  if (kind == "class_literal") return "=Class";
  // `a(i % 2 == 0 ? '/' : '\\')`: a conditional whose branches show one
  // kind is of that kind (branches of two kinds are typed by rules of
  // their own, left unknown here).
  if (kind == "ternary_expression") {
    const std::string consequence = java_argument_kind(child_by_field(argument, "consequence"), source);
    if (!consequence.empty() &&
        consequence == java_argument_kind(child_by_field(argument, "alternative"), source))
      return consequence;
    return {};
  }
  // `formatter.print(this)`: an object of the class the code is written
  // in (of an anonymous class's, some subclass: unknown).
  if (kind == "this") {
    for (TSNode up = ts_node_parent(argument); !ts_node_is_null(up); up = ts_node_parent(up)) {
      const std::string_view held = ts_node_type(up);
      if (held == "class_body" && std::string_view(ts_node_type(ts_node_parent(up))) == "object_creation_expression")
        return {};
      if (held == "class_declaration" || held == "enum_declaration" || held == "record_declaration")
        return "=" + node_text(child_by_field(up, "name"), source);
    }
    return {};
  }
  // `JsonReadFeature.ALLOW_COMMENTS`: a constant of a class, which is of
  // that class when the class is an enum, else of the type the class
  // declares it with (the linker and the resolver ask: `Integer.MAX_VALUE`
  // is an int), "@JsonReadFeature:ALLOW_COMMENTS.".
  if (kind == "field_access") {
    TSNode object = child_by_field(argument, "object");
    const std::string field = node_text(child_by_field(argument, "field"), source);
    // (A nested enum named through its class, `JsonParser.Feature.X`, by
    // its own name, as a parameter's type gives its kind.)
    if (!ts_node_is_null(object) && std::string_view(ts_node_type(object)) == "field_access" &&
        std::string_view(ts_node_type(child_by_field(object, "object"))) == "identifier")
      object = child_by_field(object, "field");
    const std::string cls = ts_node_is_null(object) ? std::string() : node_text(object, source);
    // (An array's `length` is an int: `checkState(bytes.length >= 4, "..",
    // bytes.length)` is the int overload, not the Object one.)
    if (field == "length" && !ts_node_is_null(object) &&
        (std::string_view(ts_node_type(object)) == "identifier" ||
         std::string_view(ts_node_type(object)) == "field_access") &&
        !cls.empty() && cls.front() >= 'a' && cls.front() <= 'z')
      return "0";
    // `this.level`: the caller's class's field, though a parameter of its
    // name hides it ("@this:level.").
    if (!ts_node_is_null(object) && std::string_view(ts_node_type(object)) == "this" && !field.empty())
      return "@this:" + field + ".";
    // (`Boolean.TRUE` is a box, an object.)
    if (cls == "Boolean" && (field == "TRUE" || field == "FALSE")) return "=Boolean";
    const auto constant = [](std::string_view name) {
      return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      }) && name.front() >= 'A' && name.front() <= 'Z';
    };
    if (std::string_view(ts_node_type(object)) == "identifier" && constant(field) && cls.front() >= 'A' &&
        cls.front() <= 'Z' && std::ranges::any_of(cls, [](char c) { return c >= 'a' && c <= 'z'; }))
      return "@" + cls + ":" + field + ".";
    // `cmd.words` of a local or parameter: of the type its class declares
    // the field with, which the linker and the resolver ask for the same
    // way ("@cmd:words."). (A field named as a constant is left as it was.)
    if (std::string_view(ts_node_type(object)) == "identifier" && !cls.empty() && cls.front() >= 'a' &&
        cls.front() <= 'z' && !field.empty() && field.front() >= 'a' && field.front() <= 'z' && field != "length")
      return "@" + cls + ":" + field + ".";
    return {};
  }
  if (kind == "array_creation_expression") {
    // (`new int[] {..}` is an int[]; one of more dimensions an array of
    // arrays, which an Object[] takes.)
    const std::string text = node_text(argument, source);
    const std::string element = node_text(child_by_field(argument, "type"), source);
    if (element.empty()) return "=[]";
    if (text.find("][") != std::string::npos) return "=[][]";
    return "=" + type_kind(element + "[]", true);
  }
  if (kind == "method_invocation") {
    std::string conventional = java_conventional_result(argument, source);
    if (!conventional.empty()) return conventional;
    // `getValue()`, `this.getValue()`: a method of the caller's file, whose
    // declared result the linker reads ("@getValue()").
    TSNode object = child_by_field(argument, "object");
    if (ts_node_is_null(object) || std::string_view(ts_node_type(object)) == "this")
      return "@" + node_text(child_by_field(argument, "name"), source) + "()";
    // `p.currentToken()` on a local, parameter or field: what that class's
    // method declares it returns, which the class's file says
    // ("@p.currentToken()").
    // (`super.columnMap()`: the superclass's method, "@super.columnMap()".)
    if (std::string_view(ts_node_type(object)) == "identifier" || std::string_view(ts_node_type(object)) == "super")
      return "@" + node_text(object, source) + "." + node_text(child_by_field(argument, "name"), source) + "()";
    // `FidoFetch.getFido().getURL(..)`, `h.getDocument().getRootElement()`:
    // a chain of calls from a name, each on what the one before returns,
    // each with its count of arguments, which tells a setter from a getter
    // of one name (`settings(s)` beside `settings()`):
    // "@h.getDocument:0.getRootElement:0()", which the resolver follows
    // from class to class.
    const auto link = [&](TSNode call) {
      return node_text(child_by_field(call, "name"), source) + ":" + std::to_string(java_argument_count(call));
    };
    // (`delegate().rowMap()`, `this.delegate().rowMap()`: from a method
    // of the caller's class, "@this.delegate:0.rowMap:0()"; from `super.`,
    // the superclass's.)
    std::vector<std::string> links{link(argument)};
    std::string root;
    while (std::string_view(ts_node_type(object)) == "method_invocation" && links.size() < 6) {
      links.push_back(link(object));
      object = child_by_field(object, "object");
      if (ts_node_is_null(object)) {
        root = "this";
        break;
      }
    }
    if (root.empty() && !ts_node_is_null(object)) {
      const std::string_view object_kind = ts_node_type(object);
      if (object_kind == "identifier" || object_kind == "this" || object_kind == "super")
        root = node_text(object, source);
    }
    if (links.size() < 2 || root.empty()) return {};
    std::string chain = "@" + root;
    for (auto link = links.rbegin(); link != links.rend(); ++link) chain += "." + *link;
    return chain + "()";
  }
  if (kind == "object_creation_expression" || kind == "cast_expression") {
    const std::string type = type_kind(node_text(child_by_field(argument, "type"), source), true);
    return type.empty() ? std::string() : "=" + type;
  }
  return {};
}

// A Java call keeps what its arguments show of their types: overloads of
// one name and arity differ by them (`assertEquals(long, long)` beside
// `assertEquals(Object, Object)` and `assertEquals(double, double)`).
void record_java_call(Walk& walk, TSNode node, std::string callee) {
  record_call(walk, node, std::move(callee));
  TSNode arguments = child_by_field(node, "arguments");
  if (ts_node_is_null(arguments)) return;
  std::string kinds;
  bool known = false;
  const uint32_t count = ts_node_named_child_count(arguments);
  for (uint32_t i = 0, written = 0; i < count; ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    const std::string_view kind = ts_node_type(argument);
    if (kind == "line_comment" || kind == "block_comment") continue;
    if (written++) kinds += ',';
    const std::string item = java_argument_kind(argument, walk.source());
    known = known || !item.empty();
    kinds += item;
  }
  if (known && !walk.out().calls.empty()) walk.out().calls.back().argument_kinds = std::move(kinds);
}

// The class an anonymous class extends, where `node` lies in the body of
// one (`new StrBuilder() { .. }` gives "StrBuilder", its type arguments
// left out); "" inside a named class first, or where the type is no plain
// name. The methods of an anonymous class are kept under the enclosing
// class, so `super.append(str)` there says nothing of whose `append` it
// is: the class written at `new` does.
std::string anonymous_class_base(TSNode node, std::string_view source) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = ts_node_type(up);
    if (kind == "class_declaration" || kind == "interface_declaration" || kind == "enum_declaration" ||
        kind == "record_declaration")
      return {};
    if (kind != "class_body") continue;
    const TSNode creation = ts_node_parent(up);
    if (ts_node_is_null(creation) || std::string_view(ts_node_type(creation)) != "object_creation_expression")
      return {};
    std::string type = node_text(child_by_field(creation, "type"), source);
    type = type.substr(0, type.find('<'));
    const bool plain = !type.empty() && type.front() >= 'A' && type.front() <= 'Z' &&
                       std::ranges::all_of(type, [](char c) {
                         return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                       });
    return plain ? type : std::string();
  }
  return {};
}

void java_invocation(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  auto object = field_text(node, "object", source);
  // (Written as `super(StrBuilder).append`, which the linker reads as a
  // super call of that base.)
  if (object && *object == "super")
    if (std::string base = anonymous_class_base(node, source); !base.empty()) object = "super(" + base + ")";
  record_java_call(walk, node, object ? *object + "." + name : name);
}

// How many parameters the platform's functional interfaces of this simple
// name take (java.util.function's, Runnable, Callable, Comparator, and the
// test frameworks' `Executable` and `ThrowingRunnable`); -1 for any other.
// (A project's interface of one of these names takes as many by custom:
// Guava's Function, Supplier and Predicate do.)
int functional_interface_parameters(std::string_view name) {
  static constexpr std::string_view kNone[] = {"Runnable", "Callable", "Supplier", "BooleanSupplier", "IntSupplier",
                                               "LongSupplier", "DoubleSupplier", "Executable", "ThrowingRunnable"};
  static constexpr std::string_view kOne[] = {
      "Function", "Consumer", "Predicate", "UnaryOperator", "IntFunction", "LongFunction", "DoubleFunction",
      "ToIntFunction", "ToLongFunction", "ToDoubleFunction", "IntConsumer", "LongConsumer", "DoubleConsumer",
      "IntPredicate", "LongPredicate", "DoublePredicate", "IntUnaryOperator", "LongUnaryOperator",
      "DoubleUnaryOperator", "IntToLongFunction", "IntToDoubleFunction", "LongToIntFunction", "LongToDoubleFunction",
      "DoubleToIntFunction", "DoubleToLongFunction"};
  static constexpr std::string_view kTwo[] = {
      "BiFunction", "BiConsumer", "BiPredicate", "BinaryOperator", "Comparator", "ToIntBiFunction",
      "ToLongBiFunction", "ToDoubleBiFunction", "IntBinaryOperator", "LongBinaryOperator", "DoubleBinaryOperator",
      "ObjIntConsumer", "ObjLongConsumer", "ObjDoubleConsumer"};
  if (std::ranges::find(kNone, name) != std::end(kNone)) return 0;
  if (std::ranges::find(kOne, name) != std::end(kOne)) return 1;
  if (std::ranges::find(kTwo, name) != std::end(kTwo)) return 2;
  return -1;
}

// The platform's methods that take functions, by name, the number of
// arguments written (-1 any) and the argument's place: the parameter
// counts of the interface there, a bit for each (`forEach` of an
// Iterable's Consumer or a Map's BiConsumer). Names only: the object they
// are called on is rarely typed, and a project's method of these names
// takes functions of the same shape far more often than not.
struct FunctionArgument {
  std::string_view method;
  int arguments;
  int place;
  int counts;
};
constexpr FunctionArgument kFunctionArguments[] = {
    {"Collector.of", -1, 0, 1 << 0},    {"Collector.of", -1, 1, 1 << 2},      {"Collector.of", -1, 2, 1 << 2},
    {"Collector.of", -1, 3, 1 << 1},    {"collectingAndThen", 2, 1, 1 << 1},  {"withInitial", 1, 0, 1 << 0},
    {"assertThrows", -1, 1, 1 << 0},    {"assertDoesNotThrow", -1, 0, 1 << 0}, {"map", 1, 0, 1 << 1},
    {"flatMap", 1, 0, 1 << 1},          {"filter", 1, 0, 1 << 1},             {"peek", 1, 0, 1 << 1},
    {"anyMatch", 1, 0, 1 << 1},         {"allMatch", 1, 0, 1 << 1},           {"noneMatch", 1, 0, 1 << 1},
    {"mapToInt", 1, 0, 1 << 1},         {"mapToLong", 1, 0, 1 << 1},          {"mapToDouble", 1, 0, 1 << 1},
    {"mapToObj", 1, 0, 1 << 1},         {"takeWhile", 1, 0, 1 << 1},          {"dropWhile", 1, 0, 1 << 1},
    {"removeIf", 1, 0, 1 << 1},         {"ifPresent", 1, 0, 1 << 1},          {"thenApply", 1, 0, 1 << 1},
    {"thenAccept", 1, 0, 1 << 1},       {"forEach", 1, 0, (1 << 1) | (1 << 2)}, {"forEachOrdered", 1, 0, 1 << 1},
    {"computeIfAbsent", 2, 1, 1 << 1},  {"computeIfPresent", 2, 1, 1 << 2},   {"compute", 2, 1, 1 << 2},
    {"merge", 3, 2, 1 << 2},            {"orElseGet", 1, 0, 1 << 0},          {"orElseThrow", 1, 0, 1 << 0},
    {"supplyAsync", -1, 0, 1 << 0},     {"runAsync", -1, 0, 1 << 0},          {"comparing", -1, 0, 1 << 1},
    {"comparingInt", 1, 0, 1 << 1},     {"comparingLong", 1, 0, 1 << 1},      {"comparingDouble", 1, 0, 1 << 1},
    {"sorted", 1, 0, 1 << 2},           {"reduce", 1, 0, 1 << 2},             {"reduce", 2, 1, 1 << 2},
    {"reduce", 3, 1, 1 << 2},           {"reduce", 3, 2, 1 << 2},             {"collect", 3, 0, 1 << 0},
    {"collect", 3, 1, 1 << 2},          {"collect", 3, 2, 1 << 2},            {"toMap", -1, 0, 1 << 1},
    {"toMap", -1, 1, 1 << 1},           {"toMap", -1, 2, 1 << 2},             {"toMap", 4, 3, 1 << 0},
    {"groupingBy", -1, 0, 1 << 1},      {"generate", 1, 0, 1 << 0},           {"iterate", 2, 1, 1 << 1},
    {"replaceAll", 1, 0, (1 << 1) | (1 << 2)}};

// The interface a method reference is handed to, where the code around
// it shows it: the type it is cast to, the declared type of the variable
// it initialises, the declared result of the method returning it, or its
// place among a platform method's arguments (ParsedCall::reference_counts,
// before the receiver's part is applied); 0 where none says.
int java_reference_interface(TSNode reference, std::string_view source) {
  TSNode parent = ts_node_parent(reference);
  while (!ts_node_is_null(parent) && std::string_view(ts_node_type(parent)) == "parenthesized_expression")
    parent = ts_node_parent(parent);
  if (ts_node_is_null(parent)) return 0;
  const std::string_view kind = ts_node_type(parent);
  const auto of_type = [&](TSNode type) {
    const int n = functional_interface_parameters(base_type_name(type, source));
    return n < 0 ? 0 : 1 << n;
  };
  if (kind == "cast_expression") return of_type(child_by_field(parent, "type"));
  if (kind == "variable_declarator") {
    TSNode declaration = ts_node_parent(parent);
    if (ts_node_is_null(declaration)) return 0;
    const std::string_view declared = ts_node_type(declaration);
    if (declared != "local_variable_declaration" && declared != "field_declaration") return 0;
    return of_type(child_by_field(declaration, "type"));
  }
  if (kind == "return_statement") {
    for (TSNode at = ts_node_parent(parent); !ts_node_is_null(at); at = ts_node_parent(at)) {
      const std::string_view around = ts_node_type(at);
      if (around == "lambda_expression" || around == "class_body") return 0;
      if (around == "method_declaration") return of_type(child_by_field(at, "type"));
    }
    return 0;
  }
  if (kind != "argument_list") return 0;
  TSNode call = ts_node_parent(parent);
  if (ts_node_is_null(call) || std::string_view(ts_node_type(call)) != "method_invocation") return 0;
  std::string name = node_text(child_by_field(call, "name"), source);
  if (auto object = field_text(call, "object", source); object && *object == "Collector") name = "Collector." + name;
  int place = -1, arguments = 0;
  const uint32_t count = ts_node_named_child_count(parent);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode argument = ts_node_named_child(parent, i);
    if (std::string_view(ts_node_type(argument)) == "block_comment" ||
        std::string_view(ts_node_type(argument)) == "line_comment")
      continue;
    if (ts_node_eq(argument, reference)) place = arguments;
    ++arguments;
  }
  if (place < 0) return 0;
  for (const FunctionArgument& known : kFunctionArguments)
    if (known.method == name && (known.arguments < 0 || known.arguments == arguments) && known.place == place)
      return known.counts;
  return 0;
}

// `this::back`, `AttributedStyle::bold`, `reader::readLine`, `super::close`,
// `Foo::new`: the method a functional interface runs, a call of it written
// as the receiver's (`this.back`, `new Foo`), at its name's line. An
// array's constructor (`int[]::new`) is none of the project's.
void java_method_reference(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  const uint32_t count = ts_node_child_count(node);
  if (count < 3) return;
  TSNode receiver = ts_node_child(node, 0);
  TSNode named = ts_node_child(node, count - 1);
  const std::string_view receiver_kind = ts_node_type(receiver);
  if (receiver_kind == "array_type") return;
  std::string written = node_text(receiver, source);
  std::string callee;
  if (std::string_view(ts_node_type(named)) == "new") {
    callee = "new " + written;
  } else if (std::string_view(ts_node_type(named)) == "identifier") {
    callee = written + "." + node_text(named, source);
  } else {
    return;
  }
  record_call(walk, node, std::move(callee));
  if (walk.out().calls.empty()) return;
  ParsedCall& call = walk.out().calls.back();
  call.method_reference = true;
  // (A class's name before `::` lets its instance methods take the
  // interface's first parameter as their object; an object's, or a
  // constructor's, takes the parameters as they are.)
  if (const int counts = java_reference_interface(node, source); counts != 0) {
    const std::string_view named_type = std::string_view(written).substr(0, written.find('<'));
    const std::string_view last = named_type.substr(named_type.rfind('.') + 1);
    const bool type = receiver_kind != "this" && receiver_kind != "super" && !last.empty() && last.front() >= 'A' &&
                      last.front() <= 'Z' && named_type.find_first_of("()[") == std::string_view::npos;
    if (callee.starts_with("new ")) call.reference_counts = counts;
    else if (type) call.reference_counts = counts | ((counts >> 1) << kReferenceInstanceShift);
    else call.reference_counts = counts << kReferenceInstanceShift;
  }
  call.arguments.clear();
  call.line = ts_node_start_point(named).row + 1;
}

// The text of a type written with a qualifier (`a.b.C`, `Outer.Inner`),
// blanks left out and type arguments of the outer type dropped; "" for a
// type named alone.
std::string scoped_type_text(TSNode type, std::string_view source) {
  if (ts_node_is_null(type)) return {};
  if (std::string_view(ts_node_type(type)) == "generic_type" && ts_node_named_child_count(type) > 0)
    type = ts_node_named_child(type, 0);
  if (std::string_view(ts_node_type(type)) != "scoped_type_identifier") return {};
  std::string path;
  for (char c : node_text(type, source))
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') path += c;
  return path;
}

// Whether a scoped type's text names a class outside the platform's
// packages, with no type arguments or annotations inside it.
bool outside_the_platform(std::string_view path) {
  return !path.empty() && path.find_first_of("<@") == std::string_view::npos && !path.starts_with("java.") &&
         !path.starts_with("javax.");
}

// Where the class starts in a scoped type's text, past the package's
// names (in lower case); npos where no part is in capitals.
std::size_t class_start(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size() && !(path[start] >= 'A' && path[start] <= 'Z')) {
    const std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) return std::string_view::npos;
    start = dot + 1;
  }
  return start;
}

// `javax.crypto.Cipher` of a type written with a package of the platform
// (`java.`, `javax.`), type arguments left off; "" for any other.
std::string platform_path(TSNode type, std::string_view source) {
  std::string path = scoped_type_text(type, source);
  if (path.find('@') != std::string::npos || !(path.starts_with("java.") || path.starts_with("javax."))) return {};
  return path;
}

// The class a declared variable holds, by the simple name its calls are
// matched with; `var x = new Foo()` holds a Foo. A primitive or an array
// keeps its type as written (`byte[]`, `long`), which no class is named:
// overloads of one arity are told apart by it. A `var` of anything else
// keeps kJavaVarInitialiser and the call it is given, if it is one.
std::string declared_class(TSNode type, TSNode value, std::string_view source) {
  if (!ts_node_is_null(type)) {
    const std::string_view kind = ts_node_type(type);
    if (kind == "integral_type" || kind == "floating_point_type" || kind == "boolean_type" ||
        (kind == "array_type" && node_text(type, source).find('<') == std::string::npos))
      return node_text(type, source);
  }
  // (`javax.crypto.Cipher cipher` beside the project's own `Cipher`: a
  // type written with the platform's package keeps it, so that the linker
  // sees the platform's object, whose methods are none of the project's.)
  if (std::string path = platform_path(type, source); !path.empty()) return path;
  std::string name = base_type_name(type, source);
  if (name != "var") return name;
  const std::string_view kind = ts_node_is_null(value) ? std::string_view() : ts_node_type(value);
  if (kind == "object_creation_expression" || kind == "cast_expression")
    if (std::string made = base_type_name(child_by_field(value, "type"), source); !made.empty()) return made;
  if (kind == "string_literal") return "String";
  // (What a call gives, its declared result, is the linker's to read; of
  // anything else the language infers a type no declaration here says.)
  if (kind == "method_invocation") return std::string(kJavaVarInitialiser) + node_text(value, source);
  return std::string(kJavaVarInitialiser);
}

// The path a declared type names a member class by (`ArgGroupSpec.Builder`
// of `ArgGroupSpec.Builder b`, `CommandLine.Help.ColorScheme` of
// `picocli.CommandLine.Help.ColorScheme<T> c`, its package left off), kept
// beside the simple name under the local's name and kJavaTypePathSuffix:
// one file may hold many member classes of one simple name (picocli's
// `Builder`s). "" for a type written by its simple name alone, or through
// a generic outer class (`Outer<T>.Inner`).
std::string declared_path(TSNode type, std::string_view source) {
  std::string path = scoped_type_text(type, source);
  if (!outside_the_platform(path)) return {};
  const std::size_t start = class_start(path);
  if (start == std::string::npos) return {};
  path.erase(0, start);
  return path.find('.') == std::string::npos ? std::string() : path;
}

// The one type argument of a declared type, a class named simply
// (`Waiter` of `PooledObject<Waiter>`); "" for none, several, a wildcard,
// an array or a type parameter (in capitals: `T`).
std::string single_type_argument(TSNode type, std::string_view source) {
  if (ts_node_is_null(type) || std::string_view(ts_node_type(type)) != "generic_type") return {};
  for (uint32_t i = 0; i < ts_node_named_child_count(type); ++i) {
    TSNode part = ts_node_named_child(type, i);
    if (std::string_view(ts_node_type(part)) != "type_arguments") continue;
    if (ts_node_named_child_count(part) != 1) return {};
    TSNode argument = ts_node_named_child(part, 0);
    if (std::string_view(ts_node_type(argument)) != "type_identifier") return {};
    std::string name = node_text(argument, source);
    if (name.empty() || !(name.front() >= 'A' && name.front() <= 'Z') ||
        std::ranges::none_of(name, [](char c) { return c >= 'a' && c <= 'z'; }))
      return {};
    return name;
  }
  return {};
}

// `byte buff[]`, `String args[]`: the brackets written after the name
// make the declared type an array all the same.
std::string with_declarator_dimensions(std::string type, TSNode declarator, std::string_view source) {
  TSNode dimensions = child_by_field(declarator, "dimensions");
  if (type.empty() || ts_node_is_null(dimensions)) return type;
  for (char c : node_text(dimensions, source))
    if (c == '[') type += "[]";
  return type;
}

// `org.jsoup.nodes` of a type written with a package other than the
// platform's (`org.jsoup.nodes.Document`), type arguments left off; "" for
// a type named alone, by its class's path, or with `java.`/`javax.`.
std::string written_package(TSNode type, std::string_view source) {
  std::string path = scoped_type_text(type, source);
  if (!outside_the_platform(path)) return {};
  const std::size_t end = class_start(path);
  if (end == std::string::npos) return {};
  return end < 2 ? std::string() : path.substr(0, end - 1);
}

void bind_declared_path(Walk& walk, const std::string& name, TSNode at, TSNode type) {
  if (std::string package = written_package(type, walk.source()); !package.empty())
    walk.bind_local(name + std::string(kJavaTypePackageSuffix), at, std::move(package));
  if (std::string path = declared_path(type, walk.source()); !path.empty())
    walk.bind_local(name + std::string(kJavaTypePathSuffix), at, std::move(path));
  if (std::string argument = single_type_argument(type, walk.source()); !argument.empty())
    walk.bind_local(name + std::string(kJavaTypeArgumentSuffix), at, std::move(argument));
}

// A parameter (`List<?> list`, `for (Entry e : entries)`, `catch (IOException e)`)
// says what its name holds: `list.size()` is List's.
void java_typed_name(Walk& walk, TSNode node) {
  TSNode name = child_by_field(node, "name");
  if (ts_node_is_null(name) || std::string_view(ts_node_type(name)) != "identifier") return;
  TSNode declared = child_by_field(node, "type");
  // A catch's type is a child of its own (`catch (IOException e)`); a
  // union (`catch (A | B e)`) names no one class.
  if (ts_node_is_null(declared))
    for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i)
      if (TSNode child = ts_node_named_child(node, i); std::string_view(ts_node_type(child)) == "catch_type")
        if (ts_node_named_child_count(child) == 1) declared = ts_node_named_child(child, 0);
  std::string type = with_declarator_dimensions(declared_class(declared, TSNode{}, walk.source()), node, walk.source());
  if (type.empty()) return;
  const std::size_t before = walk.out().locals ? walk.out().locals->size() : 0;
  walk.bind_local(node_text(name, walk.source()), node, std::move(type));
  bind_declared_path(walk, node_text(name, walk.source()), node, declared);
  // A catch's parameter is its clause's alone: `catch (ParsingException ex)`
  // then `catch (IOException ex)` are two objects of two classes, and
  // `ex.getLineNumber()` in the first is ParsingException's.
  TSNode clause = ts_node_parent(node);
  if (walk.out().locals && std::string_view(ts_node_type(node)) == "catch_formal_parameter" && !ts_node_is_null(clause))
    for (std::size_t i = before; i < walk.out().locals->size(); ++i)
      (*walk.out().locals)[i].last_line = ts_node_end_point(clause).row + 1;
}

// Each declarator of a declaration (`ListIterator<E> it =
// list.listIterator(), other;`) bound to its declared class, its name
// after `prefix`.
void bind_declarators(Walk& walk, TSNode node, std::string_view prefix) {
  TSNode type = child_by_field(node, "type");
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode declarator = ts_node_named_child(node, i);
    if (std::string_view(ts_node_type(declarator)) != "variable_declarator") continue;
    TSNode name = child_by_field(declarator, "name");
    if (ts_node_is_null(name) || std::string_view(ts_node_type(name)) != "identifier") continue;
    std::string held = with_declarator_dimensions(declared_class(type, child_by_field(declarator, "value"), walk.source()),
                                                  declarator, walk.source());
    if (held.empty()) continue;
    walk.bind_local(std::string(prefix) + node_text(name, walk.source()), declarator, std::move(held));
    bind_declared_path(walk, std::string(prefix) + node_text(name, walk.source()), declarator, type);
  }
}

void java_local_declaration(Walk& walk, TSNode node) { bind_declarators(walk, node, ""); }

// A resource of `try (final OutputStream out = open(f))` is a local as a
// declaration makes one (`var` by the class its value is made of); one
// named after the parenthesis (`try (out)`) declares nothing.
void java_resource(Walk& walk, TSNode node) {
  TSNode name = child_by_field(node, "name");
  TSNode type = child_by_field(node, "type");
  if (ts_node_is_null(name) || ts_node_is_null(type) || std::string_view(ts_node_type(name)) != "identifier") return;
  std::string held = declared_class(type, child_by_field(node, "value"), walk.source());
  if (!held.empty()) walk.bind_local(node_text(name, walk.source()), node, std::move(held));
}

// `private final Logger logger = ...;`: kept as the class's own "this."
// local, so that `logger.log()` in its methods is Logger's.
void java_field(Walk& walk, TSNode node) { bind_declarators(walk, node, "this."); }

void java_new(Walk& walk, TSNode node) {
  record_java_call(walk, node, "new " + node_text(child_by_field(node, "type"), walk.source()));
}

// `this(...)` and `super(...)` in a constructor run a constructor of the
// class itself or of its superclass: calls of that class, as `new X()` is.
// (No superclass written: Object's, outside the project.)
void java_constructor_call(Walk& walk, TSNode node) {
  const bool own = std::string_view(ts_node_type(child_by_field(node, "constructor"))) == "this";
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = ts_node_type(up);
    if (kind != "class_declaration" && kind != "enum_declaration" && kind != "record_declaration") continue;
    std::string name;
    if (own) {
      name = node_text(child_by_field(up, "name"), walk.source());
    } else if (TSNode superclass = child_by_field(up, "superclass"); !ts_node_is_null(superclass)) {
      for (uint32_t i = 0; i < ts_node_child_count(superclass) && name.empty(); ++i)
        name = base_type_name(ts_node_child(superclass, i), walk.source());
    }
    if (!name.empty()) record_java_call(walk, node, "new " + name);
    return;
  }
}

}  // namespace

const WalkerTable& java_walker_table() {
  static const WalkerTable table{
      .rules = {{"class_declaration", "name", java_class},
                {"record_declaration", "name", java_class},
                {"interface_declaration", "name", java_interface},
                {"enum_declaration", "name", java_enum},
                {"method_declaration", "name", java_method},
                {"constructor_declaration", "name", java_constructor},
                {"method_invocation", "name", java_invocation},
                {"object_creation_expression", "type", java_new},
                {"explicit_constructor_invocation", "constructor", java_constructor_call},
                {"method_reference", "", java_method_reference},
                {"formal_parameter", "name", java_typed_name},
                {"catch_formal_parameter", "name", java_typed_name},
                {"enhanced_for_statement", "name", java_typed_name},
                {"local_variable_declaration", "type", java_local_declaration},
                {"resource", "type", java_resource},
                {"field_declaration", "type", java_field},
                {"import_declaration", "", node_text_import},
                {"package_declaration", "", node_text_import}},
      .kinds_read = {"type_identifier", "type_list", "formal_parameter", "argument_list", "generic_type",
                     "scoped_type_identifier", "type_arguments", "extends_interfaces", "variable_declarator",
                     "identifier", "string_literal", "character_literal", "true", "false",
                     "decimal_integer_literal", "hex_integer_literal", "octal_integer_literal",
                     "binary_integer_literal", "decimal_floating_point_literal", "hex_floating_point_literal",
                     "parenthesized_expression", "binary_expression", "class_literal", "array_creation_expression",
                     "cast_expression", "line_comment", "block_comment", "this", "super", "catch_type",
                     "type_bound", "class_body", "interface_body", "enum_body", "enum_body_declarations",
                     "class_declaration", "interface_declaration", "enum_declaration", "record_declaration",
                     "program", "assignment_expression", "method_invocation", "object_creation_expression",
                     "method_reference", "array_type", "new"},
      .fields_read = {"superclass", "interfaces", "parameters", "name", "type", "object", "arguments", "value",
                      "operator", "left", "right", "constructor", "type_parameters"},
  };
  return table;
}

}  // namespace parser
