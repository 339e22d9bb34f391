// The per-language rules of the design signals; see pattern_family_rules.h.
#include "quality/pattern_family_rules.h"

#include <algorithm>
#include <set>

#include "base/regex.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/python_lines.h"

namespace pattern_reasoning::signals {

// The list is a runtime vector here, as the tables below hold them; an empty list gives false.
bool contains_any_of(std::string_view text, const std::vector<std::string_view>& parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) { return contains(text, part); });
}

bool is_one_of(std::string_view text, const std::vector<std::string_view>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Replaces each `{T}` with the type's name: for `Tree`, `-> {T}` has its mark at 3, so `-> ` and
// `Tree` are appended and the search resumes at 6, the end. The search runs over the pattern and
// not over the result, so an inserted name is not itself expanded.
std::string with_type_name(std::string_view pattern, std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t mark = pattern.find("{T}", at);
    if (mark == std::string_view::npos) {
      out += pattern.substr(at);
      break;
    }
    out += pattern.substr(at, mark - at);
    out += name;
    at = mark + 3;
  }
  return out;
}

// The key pairs the address of the file's text with the type name, which avoids hashing or
// comparing whole files. The text must therefore stay in place while the cache is in use. The test
// is not part of the key: a second call for the same text and type returns the first answer,
// whichever test it passes.
bool AbstractTypeCache::is_abstract(std::string_view file_text, const std::string& type, Test test) {
  auto key = std::make_pair(file_text.data(), type);
  if (auto found = known_.find(key); found != known_.end()) return found->second;
  const bool abstract = test(file_text, type);
  known_.emplace(std::move(key), abstract);
  return abstract;
}

namespace {

std::string_view trimmed(std::string_view text) { return base::trim_white_space(text); }

std::string_view ltrim(std::string_view text) { return base::trim_leading_white_space(text); }

// Expects a trimmed line. Blank lines count as comments too, and a leading `*` is taken as the
// middle or the end of a block comment.
bool is_comment_line(std::string_view line) {
  return line.empty() || line == "*" || line.starts_with("//") || line.starts_with("*") || line.starts_with("/*");
}

// Bytes from 0x80 up count, so a UTF-8 identifier is not cut in the middle. The cast comes first
// because plain `char` may be signed, and such a byte would then compare as negative.
bool is_identifier_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The identifier that starts at `at` (empty when none does).
std::string_view identifier_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_identifier_byte(text[end])) ++end;
  return text.substr(at, end - at);
}

// ---- Rust and TypeScript: braces and semicolons ----

bool ends_braced_header(std::string_view line) { return contains_any(line, "{", ";", "=>"); }

// `pub(crate) fn load()` is not public here: it holds neither `pub fn` nor `pub async fn`, and it
// does not start with `pub ` because a parenthesis follows the word. The unnamed second parameter
// keeps the signature the rules table shares with Python, which judges by name.
bool rust_is_public(std::string_view header, std::string_view) {
  if (contains_any(header, "pub fn", "pub async fn")) return true;
  std::string_view rest = ltrim(header);
  return rest.size() >= 4 && rest.starts_with("pub ");
}

// Members are public unless marked otherwise, so an empty header counts as public. A leading `#`
// is the language's own private-name mark.
bool ts_is_public(std::string_view header, std::string_view) {
  if (contains_any(header, "private ", "protected ")) return false;
  std::string_view rest = ltrim(header);
  return rest.empty() || !rest.starts_with('#');
}

// Expects a trimmed line. The visibility words go before the parenthesis test, since `pub(crate) `
// holds a parenthesis itself: `pub(crate) size: usize,` becomes `size: usize,`, and `size` before
// the colon is the field's name. Without that order the line would be dropped as a function.
bool counts_as_rust_field(std::string_view line) {
  if (is_comment_line(line)) return false;
  if (contains_any(line, "struct ", "impl ", "enum ")) return false;
  std::string_view rest = strip_leading_modifiers(line, {"pub(crate) ", "pub(super) ", "pub "});
  if (contains(rest, "(")) return false;
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  return is_identifier(trimmed(rest.substr(0, colon)));
}

// Expects a trimmed line. Statements, accessors and nested declarations are ruled out by how they
// start, methods by their parenthesis. For `private readonly cache?: Cache;` the modifiers go
// first, the cut falls at the colon, and the `?` is removed to leave `cache`.
bool counts_as_ts_field(std::string_view line) {
  if (is_comment_line(line) || contains(line, "(")) return false;
  for (std::string_view start : {"this.", "return", "const ", "let ", "var ", "if ", "for ", "while ", "get ", "set ",
                                 "{", "}", "class ", "interface "})
    if (line.starts_with(start)) return false;
  std::string_view rest = strip_leading_modifiers(
      line, {"private ", "public ", "protected ", "readonly ", "static ", "declare ", "abstract ", "override "});
  // A field may have a type, an initial value or both, so whichever of `=` and `:` comes first
  // ends the name.
  auto cut = rest.find_first_of("=:");
  if (cut == std::string_view::npos) return false;
  std::string_view name = trimmed(rest.substr(0, cut));
  while (name.ends_with('?')) name.remove_suffix(1);
  return is_identifier(name);
}

// Counts matching lines, not parsed declarations, so two fields written on one line count once.
std::uint64_t rust_field_count(const TypeView& view) {
  return std::count_if(view.body.begin(), view.body.end(),
                       [](std::string_view line) { return counts_as_rust_field(trimmed(line)); });
}

std::uint64_t ts_field_count(const TypeView& view) {
  return std::count_if(view.body.begin(), view.body.end(),
                       [](std::string_view line) { return counts_as_ts_field(trimmed(line)); });
}

// Names each marker that rust_storage_offer scores, so a line refused here would score 0 there as
// well. A marker added to one must be added to the other.
bool rust_may_offer_storage(std::string_view line) {
  return contains_any(line, "OnceLock", "OnceCell", "lazy_static", "Lazy", "thread_local", "static mut");
}

// The line must mention the type or `Self`; a static cell for something else says nothing about
// this type. Stronger markers are tested first, so a line with both `OnceLock` and `thread_local`
// scores 0.95, not 0.85.
double rust_storage_offer(std::string_view line, const TypeView& view) {
  const std::string_view name = view.type.name;
  if (!contains(line, name) && !contains(line, "Self")) return 0;
  if (contains_any(line, "OnceLock", "OnceCell")) return 0.95;
  if (contains_any(line, "lazy_static", "Lazy")) return 0.9;
  if (contains_any(line, "thread_local", "static mut")) return 0.85;
  return 0;
}

// Wider than ts_storage_offer on purpose of order: both of its scoring forms need either `static`
// or `new ` together with `const `, so they pass this test first.
bool ts_may_offer_storage(std::string_view line) {
  return contains(line, "static") || (contains(line, "new ") && contains(line, "const "));
}

// For a type `Registry`, `static instance = new Registry()` scores 0.8 by the first test. `private
// static instance?: Registry;` creates nothing on that line and falls to the second, 0.75.
double ts_storage_offer(std::string_view line, const TypeView& view) {
  const std::string_view name = view.type.name;
  if (contains(line, "new " + std::string(name)) && contains_any(line, "const ", "static ")) return 0.8;
  if (contains(line, "static") && contains(line, "instance")) return 0.75;
  return 0;
}

// No value means no sign of a restricted constructor, which covers both a class without a
// `constructor` method and one whose header carries neither keyword.
std::optional<double> ts_private_constructor(const TypeView& view) {
  auto constructor = std::find_if(view.methods.begin(), view.methods.end(),
                                  [](const NodeRecord* m) { return m->name == "constructor"; });
  if (constructor != view.methods.end() &&
      contains_any(declaration_header(**constructor, view.files), "private", "protected"))
    return 0.9;
  return std::nullopt;
}

// One public constructor settles it: the type can be built from outside, so there is no score. If
// constructors exist and none is public the score is 0.85. With no methods, or none named like a
// constructor, only the weaker 0.6 remains, because nothing shows that construction is being held
// back.
std::optional<double> rust_private_constructor(const TypeView& view) {
  if (view.methods.empty()) return 0.6;
  bool any_constructor = false;
  for (const NodeRecord* method : view.methods) {
    if (!is_constructor_name(method->name, Family::Rust)) continue;
    any_constructor = true;
    if (is_public_member(*method, Family::Rust, view.files)) return std::nullopt;
  }
  return any_constructor ? 0.85 : 0.6;
}

// A Rust method takes its receiver as lower-case `self`, so `fn new() -> Self` is static while `fn
// get(&self)` is not.
bool rust_is_static(const NodeRecord&, std::string_view header, const FileTexts&) { return !contains(header, "self"); }
bool ts_is_static(const NodeRecord&, std::string_view header, const FileTexts&) { return contains(header, "static "); }

bool rust_abstract_result(std::string_view header) {
  return contains_any(header, "Box<dyn ", "Rc<dyn ", "Arc<dyn ", "-> impl ");
}

// Reads the type after the parameter list: `create(kind: string): Shape {` leaves ` Shape {` after
// `):`, then `Shape` once the brace and spaces are gone. A capitalised result counts, while
// primitives such as `string` fail the upper-case test. Without a result annotation the answer is
// false.
bool ts_abstract_result(std::string_view header) {
  auto at = header.find("):");
  if (at == std::string_view::npos) return false;
  std::string_view result = trimmed(header.substr(at + 2));
  while (result.ends_with('{')) result.remove_suffix(1);
  result = trimmed(result);
  return !result.empty() && result != "this" && result != "void" && starts_upper_case(result);
}

// A TypeScript type that the file never declares as a class, or declares
// as an interface or an abstract class.
bool ts_declares_abstractly(std::string_view file_text, const std::string& type) {
  // The text `abstract class Shape` also contains `class Shape`, so the first test alone would
  // take an abstract class for a concrete one; the last test corrects that. A type the file does
  // not declare, such as an imported one, counts as abstract.
  return !contains(file_text, "class " + type) || contains(file_text, "interface " + type) ||
         contains(file_text, "abstract class " + type);
}

// One `name: Type` line of a Rust struct or a TypeScript class body.
std::optional<FieldShape> braced_field_shape(std::string_view line, Family family, std::string_view file_text,
                                             AbstractTypeCache& abstract_types) {
  if (is_comment_line(line)) return std::nullopt;
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view before = line.substr(0, colon);
  // A parenthesis before the colon marks a method's parameter list, as in `add(item: Item)`. One
  // after the colon is let through, since it may belong to the field's type.
  if (contains(before, "(")) return std::nullopt;
  auto words = base::split_white_space(before);
  if (words.empty()) return std::nullopt;
  // The name is the last word before the colon, which drops modifiers without listing them:
  // `private readonly strategy?: Strategy;` gives `strategy?`, then `strategy`.
  std::string_view name = words.back();
  while (name.ends_with('?')) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  std::string_view type = line.substr(colon + 1);
  const bool collection = contains_any(type, "Vec<", "Vec <", "[]", "Array<", "HashMap<", "Map<");
  std::string_view t = trimmed(type);
  while (!t.empty() && (t.back() == ';' || t.back() == ',')) t.remove_suffix(1);
  t = trimmed(t);
  bool ts_abstract = false;
  // Only a plain capitalised name is looked up; generics and arrays are left to the collection
  // tests. The listed built-ins must be excluded because the file does not normally declare them,
  // and ts_declares_abstractly would then report them as abstract.
  if (family == Family::TypeScript && !t.empty() && starts_upper_case(t) && !contains(t, "<") && !t.ends_with("[]") &&
      !is_one_of(t, {"Set", "Map", "Date", "Array", "Error", "String", "Number", "Object", "Symbol", "RegExp",
                     "Boolean", "Promise", "Function"})) {
    ts_abstract = abstract_types.is_abstract(file_text, std::string(t), ts_declares_abstractly);
  }
  FieldShape shape{std::string(name), FieldKind::Other};
  // In Rust the type's own text decides: `Box<dyn Strategy>` is a single abstract field, and
  // `Vec<Box<dyn Observer>>` an abstract collection, because `Vec<` matched above.
  if (contains_any(type, "dyn ", "dyn<", "impl ") || ts_abstract) {
    shape.kind = collection ? FieldKind::AbstractCollection : FieldKind::AbstractSingle;
  } else if (family == Family::TypeScript && collection && t.size() >= 2 && t.ends_with("[]")) {
    // `observers: Observer[];` arrives as `Observer[]` and leaves `Observer`; `Handler<Event>[]`
    // leaves `Handler` after the cut at `<`. The element is judged by its capital and the short
    // list below alone, without asking the cache.
    std::string_view element = t.substr(0, t.size() - 2);
    element = trimmed(element.substr(0, element.find('<')));
    if (!element.empty() && starts_upper_case(element) &&
        !is_one_of(element, {"Date", "Array", "String", "Number", "Object", "Boolean"}))
      shape.kind = FieldKind::AbstractCollection;
  }
  return shape;
}

// The family is a template parameter so that each instantiation has the two-argument signature the
// rules table stores. A type whose file was not read yields no shapes.
template <Family kFamily>
std::vector<FieldShape> braced_field_shapes(const TypeView& view, AbstractTypeCache& abstract_types) {
  std::vector<FieldShape> shapes;
  if (!view.file_read) return shapes;
  for (std::string_view line : view.body)
    if (auto shape = braced_field_shape(trimmed(line), kFamily, view.file_text, abstract_types))
      shapes.push_back(std::move(*shape));
  return shapes;
}

// Shared by the Rust and TypeScript entries; Python has its own list in build_rules. This vector
// and the two after it are filled during static initialisation and copied at the first rules_for
// call, so that call must not come from another source file's static initialiser, where they might
// still be empty.
const std::vector<std::string_view> kDelegationIgnored = {
    "len",    "take",   "iter",    "lock",    "clone",   "as_ref",   "as_mut",     "unwrap",
    "insert", "borrow", "is_some", "is_none", "replace", "is_empty", "borrow_mut", "get_or_insert"};
// Holds both snake_case and camelCase spellings because Rust and TypeScript use the same list;
// Python extends it through joined.
const std::vector<std::string_view> kRegisterNames = {"on",          "register",     "subscribe",
                                                      "add_observer", "add_listener", "addListener",
                                                      "addObserver", "observe",      "connect"};
const std::vector<std::string_view> kNotifyNames = {"publish", "broadcast", "notify", "dispatch", "emit", "fire"};

// Takes the first list by value, so extending it for one language leaves the shared list as it
// was.
std::vector<std::string_view> joined(std::vector<std::string_view> first, const std::vector<std::string_view>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// ---- Python: indentation, colons, self and cls ----

bool is_dunder(std::string_view name) { return name.size() > 4 && name.starts_with("__") && name.ends_with("__"); }

// The line without a trailing comment ('#' outside quotes).
std::string_view python_code(std::string_view line) { return line.substr(0, base::code_before_comment(line, "#")); }

// The comment has to go before the test: `def run(self):  # start` ends in a colon only once `#
// start` is cut off.
bool python_ends_header(std::string_view line) { return trimmed(python_code(line)).ends_with(':'); }

// A leading underscore means private by Python convention, but names such as `__len__` are part of
// the language's protocols and stay public. `__load` has no closing underscores and is private.
bool python_is_public(std::string_view, std::string_view name) { return !name.starts_with('_') || is_dunder(name); }

// The file lines of a node, from its first line to its last, both included.
std::vector<std::string_view> node_lines(const NodeRecord& node, const FileTexts& files) {
  std::vector<std::string_view> out;
  auto file = files.find(node.file_path);
  if (file == files.end() || node.start_line < 0) return out;
  const auto& lines = file->second.lines();
  const std::size_t end = std::min<std::size_t>(lines.size(), node.end_line < 0 ? 0 : node.end_line + 1);
  for (auto i = static_cast<std::size_t>(node.start_line); i < end; ++i) out.push_back(lines[i]);
  return out;
}

// The index of the line that ends a def's or a class's header (its
// colon), counted from the declaration line; 0 when none is found.
std::size_t header_end(const std::vector<std::string_view>& lines) {
  // The search stops after eight lines. Callers begin at the result plus one: with `def
  // __init__(`, `self,` and `):` the result is 2 and the body starts at 3. The fallback 0 treats
  // the declaration line as the whole header.
  for (std::size_t i = 0; i < lines.size() && i < 8; ++i)
    if (python_ends_header(lines[i])) return i;
  return 0;
}

// Un-annotated fluent methods: every return of the body is `return self`.
bool python_returns_self_in_body(const NodeRecord& method, const FileTexts& files) {
  // `return self.size` and a bare `return` both end the search with false, since one such exit
  // breaks the chain of calls. A body without a return also gives false, because `any` is never
  // set.
  const std::vector<std::string_view> lines = node_lines(method, files);
  bool any = false;
  for (std::size_t i = header_end(lines) + 1; i < lines.size(); ++i) {
    const std::string_view code = trimmed(python_code(lines[i]));
    if (code != "return" && !code.starts_with("return ") && !code.starts_with("return(")) continue;
    if (code != "return self") return false;
    any = true;
  }
  return any;
}

// Group 1 is the name and group 2 the annotation: `limit: int = 5` gives `limit` and `int`. The
// lookahead refuses `==`. The `$` branch admits `limit: int` without a value, but also a lone
// word, which python_attributes has to filter out.
const base::Regex& python_class_attribute() {
  static const base::Regex compiled =
      *base::Regex::compile(R"(^([A-Za-z_]\w*)[ \t]*(?::[ \t]*([^=]+?))?[ \t]*(?:=(?!=)|$))");
  return compiled;
}
// Group 3 is the assigned value: `self.strategy: Strategy = chosen` gives `strategy`, `Strategy`
// and `chosen`. `self.count += 1`, `self.count == 1` and `self.a.b = 1` do not match, because
// after the name only an annotation or a single `=` may follow.
const base::Regex& python_self_attribute() {
  static const base::Regex compiled =
      *base::Regex::compile(R"(^self[ \t]*\.[ \t]*([A-Za-z_]\w*)[ \t]*(?::[ \t]*([^=]+?))?[ \t]*=(?!=)[ \t]*(.*)$)");
  return compiled;
}

// Needed because a one-line block looks like an annotation: in `try: setup()` the expression for
// class attributes sees a name `try` with the type `setup()`.
const std::vector<std::string_view> kPythonKeywords = {
    "def",  "class",  "return", "if",     "elif",     "else",   "for",   "while", "with",  "try",
    "except", "finally", "pass", "raise", "import", "from",   "async", "await", "assert", "del",
    "global", "nonlocal", "lambda", "yield", "break", "continue", "match", "case"};

// One attribute a Python class declares: at class level (`name: T`,
// `name = v`) or on self in a method (`self.name: T = v`, `self.name = v`).
struct PythonAttribute {
  std::string name;
  std::string type;   // the annotation, empty when none
  std::string value;  // what a self attribute is assigned, trimmed
};

// Finds attributes by indentation. The first code line after the header fixes the depth of the
// class body; lines at that depth are read as class attributes, and lines at another depth are
// searched for assignments to `self`. An attribute assigned several times appears several times,
// in line order.
std::vector<PythonAttribute> python_attributes(const TypeView& view) {
  std::vector<PythonAttribute> found;
  const std::vector<std::string_view>& body = view.body;
  if (body.empty()) return found;
  // Marks the lines that lie inside multi-line strings, so that docstring text such as `name:
  // value` is not read as a declaration.
  const std::vector<bool> in_string = parser::python_lines_in_strings(body);
  const std::size_t header = header_end(body);
  std::optional<std::size_t> body_indent;
  for (std::size_t i = header + 1; i < body.size(); ++i) {
    if (in_string[i] || parser::python_line_holds_no_code(body[i])) continue;
    const std::size_t indent = parser::python_indentation(body[i]);
    if (!body_indent) body_indent = indent;
    const std::string_view code = trimmed(python_code(body[i]));
    if (indent == *body_indent) {
      if (auto match = python_class_attribute().find(code)) {
        const std::string_view name = match->group(1);
        // The expression also matches a lone word. Requiring an annotation or an `=` keeps `limit:
        // int` and `limit = 5` but drops `limit` or `pass`.
        const bool annotated = match->has_group(2);
        if ((annotated || code.find('=') != std::string_view::npos) && !is_dunder(name) &&
            !is_one_of(name, kPythonKeywords))
          found.push_back({std::string(name), std::string(trimmed(match->group(2))), ""});
      }
    } else if (auto match = python_self_attribute().find(code)) {
      found.push_back({std::string(match->group(1)), std::string(trimmed(match->group(2))),
                       std::string(trimmed(match->group(3)))});
    }
  }
  return found;
}

// The set merges repeated assignments: `self.total = 0` in one method and `self.total = 1` in
// another make one field.
std::uint64_t python_field_count(const TypeView& view) {
  std::set<std::string> names;
  for (const PythonAttribute& attribute : python_attributes(view)) names.insert(attribute.name);
  return names.size();
}

// Every storage form below names an instance slot: a module-level
// instance of a value type (`_One = Decimal(1)`) is no singleton.
bool python_may_offer_storage(std::string_view line) { return contains(line, "nstance"); }

// `at` is the position just after a name and may equal the text's length. ` = None` gives true, `
// == None` and ` is None` false. For `: Optional[Registry] = None` the position first jumps over
// the annotation to its `=`; an annotation without a value assigns nothing.
bool assigned_after(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < text.size() && text[at] == ':') {  // an annotation
    at = text.find('=', at);
    if (at == std::string_view::npos) return false;
  }
  return at < text.size() && text[at] == '=' && (at + 1 >= text.size() || text[at + 1] != '=');
}

// Whether a line of the type's file lies in the type's own lines.
bool in_body(std::string_view line, const TypeView& view) {
  // Compares addresses, not contents, so an identical line elsewhere in the file is not mistaken
  // for the type's own. This holds only while `line` and `view.body` are views into the same text.
  if (view.body.empty()) return false;
  return line.data() >= view.body.front().data() && line.data() <= view.body.back().data();
}

// The indentation of the first code line after the class's header.
std::size_t class_body_indentation(const TypeView& view) {
  // Returns npos when the body has no code line, a value no real indentation equals, so the depth
  // comparison in python_storage_offer then fails.
  const std::vector<bool> in_string = parser::python_lines_in_strings(view.body);
  for (std::size_t i = header_end(view.body) + 1; i < view.body.size(); ++i)
    if (!in_string[i] && !parser::python_line_holds_no_code(view.body[i]))
      return parser::python_indentation(view.body[i]);
  return std::string_view::npos;
}

// Scores two forms. An assignment to an instance attribute through `cls` or the class's name gives
// 0.9; a class-level slot that is empty or holds the type's own instance gives 0.75. The stronger
// form is tried first, over each occurrence in the line.
double python_storage_offer(std::string_view line, const TypeView& view) {
  const std::string_view name = view.type.name;
  const std::string_view code = trimmed(python_code(line));
  const bool own_line = in_body(line, view);
  // cls._instance = super().__new__(cls) in the class; Registry._instance =
  // Registry() anywhere.
  for (const std::string& owner : {std::string("cls."), std::string(name) + "."}) {
    // Outside the class's own lines `cls` stands for some other class, so only the explicit type
    // name counts there.
    if (owner == "cls." && !own_line) continue;
    for (std::size_t at = code.find(owner); at != std::string_view::npos; at = code.find(owner, at + 1)) {
      // Rejects a match inside a longer name or path: for `Registry`, neither
      // `MyRegistry._instance` nor `app.Registry._instance` counts.
      if (at > 0 && (is_identifier_byte(code[at - 1]) || code[at - 1] == '.')) continue;
      const std::string_view attribute = identifier_at(code, at + owner.size());
      // Reading the slot is not enough: `if cls._instance is None:` has no `=` after the attribute
      // and goes on to the next occurrence, while `cls._instance = super().__new__(cls)` scores.
      if (contains(base::ascii_lower(attribute), "instance") && assigned_after(code, at + owner.size() + attribute.size()))
        return 0.9;
    }
  }
  // _instance = None: a slot of the class waiting for its instance, at the
  // class's own depth (in a method the same line is a local variable).
  const std::string_view slot = identifier_at(code, 0);
  if (!own_line || slot.empty() || is_dunder(slot) || !contains(base::ascii_lower(slot), "instance") ||
      parser::python_indentation(line) != class_body_indentation(view))
    return 0;
  // Empty, a cache of instances by key, or the instance itself; a slot
  // holding another type's instance (`_repr_instance = Repr()`) is no
  // storage of this one.
  const std::size_t equals = code.find('=', slot.size());
  if (equals == std::string_view::npos || !assigned_after(code, slot.size())) return 0;
  // With `_instance: Optional["Registry"] = None` the search for `=` starts after the slot's name,
  // so the value is `None` and the annotation plays no part.
  const std::string_view value = trimmed(code.substr(equals + 1));
  if (value == "None" || value == "{}" || value == "dict()" || value.starts_with(std::string(name) + "("))
    return 0.75;
  return 0;
  return 0;
}

// Python cannot make __init__ private; a class controls its construction
// by overriding __new__, or refuses it by raising in __init__.
std::optional<double> python_private_constructor(const TypeView& view) {
  // The methods are gone through once for `__new__` before `__init__` is looked at, so the result
  // does not depend on their order in the class: a class with both gets 0.85 even if its
  // `__init__` raises.
  for (const NodeRecord* method : view.methods)
    if (method->name == "__new__") return 0.85;
  for (const NodeRecord* method : view.methods) {
    if (method->name != "__init__") continue;
    const std::vector<std::string_view> lines = node_lines(*method, view.files);
    const std::vector<bool> in_string = parser::python_lines_in_strings(lines);
    for (std::size_t i = header_end(lines) + 1; i < lines.size(); ++i) {
      if (in_string[i] || parser::python_line_holds_no_code(lines[i])) continue;
      const std::string_view code = trimmed(lines[i]);
      if (code.starts_with("\"\"\"") || code.starts_with("'''")) continue;  // the docstring
      if (code.starts_with("raise ") || code == "raise") return 0.9;
      // Only the first statement after the docstring is judged. A `raise` further down is usually
      // a check of the arguments, not a refusal to be constructed.
      break;
    }
  }
  return std::nullopt;
}

// __new__ is static by nature; other methods by their decorators.
bool python_is_static(const NodeRecord& method, std::string_view, const FileTexts& files) {
  if (method.name == "__new__") return true;
  auto file = files.find(method.file_path);
  if (file == files.end()) return false;
  const auto& lines = file->second.lines();
  // Walks up from the line above the `def` through adjoining lines that start with `@`, so stacked
  // decorators are all seen; the first other line ends the walk. The signed row lets the loop stop
  // below 0 when the method is at the top of the file.
  for (auto row = static_cast<std::int64_t>(method.start_line) - 1; row >= 0; --row) {
    if (static_cast<std::size_t>(row) >= lines.size()) break;
    const std::string_view code = trimmed(lines[static_cast<std::size_t>(row)]);
    if (!code.starts_with('@')) break;
    if (code.starts_with("@classmethod") || code.starts_with("@staticmethod")) return true;
  }
  return false;
}

// python_declares_abstractly answers true for a type the file does not define, which would make
// imported names such as `Path` or `Lock` look like abstractions. This list removes them before
// that question is asked.
const std::vector<std::string_view> kPythonNotAbstract = {
    "Any",       "None",      "Self",    "NoReturn", "Optional", "Union",   "Callable", "Type",  "Path",
    "Logger",    "Lock",      "RLock",   "Event",    "Condition", "Thread", "Queue",    "Decimal", "Fraction",
    "Enum",      "Exception", "Pattern", "Match",    "Iterator",  "Iterable", "Generator"};

// Python allows an annotation to be written as a string, so `"Tree"` and `Tree` must compare
// alike. One pair of matching quotes is removed, with the spaces on both sides of it.
std::string_view unquoted(std::string_view text) {
  text = trimmed(text);
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = trimmed(text.substr(1, text.size() - 2));
  return text;
}

// For `def create(kind: str) -> "Shape":` the text after the arrow is cut at its last colon and
// unquoted, leaving `Shape`, which counts. Looking only after the arrow keeps parameter colons
// out. Results with brackets, such as `List[Shape]`, are refused.
bool python_abstract_result(std::string_view header) {
  const std::size_t arrow = header.find("->");
  if (arrow == std::string_view::npos) return false;
  std::string_view result = header.substr(arrow + 2);
  result = result.substr(0, result.rfind(':'));
  result = unquoted(result);
  return !result.empty() && starts_upper_case(result) && result.find('[') == std::string_view::npos &&
         !is_one_of(result, kPythonNotAbstract);
}

// A Python type the file never defines as a class, or defines as an
// abstract base or a protocol.
bool python_declares_abstractly(std::string_view file_text, const std::string& type) {
  for (const char* after : {"(", ":"}) {
    // The `(` or `:` after the name keeps `class Shape` from matching `class ShapeFactory`.
    const std::string needle = "class " + type + after;
    for (std::size_t at = file_text.find(needle); at != std::string_view::npos; at = file_text.find(needle, at + 1)) {
      if (at > 0 && is_identifier_byte(file_text[at - 1])) continue;
      const std::size_t end = file_text.find('\n', at);
      const std::string_view line = file_text.substr(at, end == std::string_view::npos ? file_text.npos : end - at);
      // The first definition found decides by its own line: `class Shape(ABC):` is abstract,
      // `class Square(Shape):` is not, whatever its base may be.
      return contains_any(line, "ABC", "Protocol", "ABCMeta");
    }
  }
  return true;
}

// Reduces an annotation to one bare name before asking the cache. `Optional[Strategy]` has 18
// characters, so 8 are taken from position 9, giving `Strategy`; `Strategy | None` is cut at the
// bar. Dotted names and remaining generics are refused.
bool python_abstract_name(std::string_view type, std::string_view file_text, AbstractTypeCache& abstract_types) {
  type = unquoted(type);
  if (type.starts_with("Optional[") && type.ends_with(']')) type = unquoted(type.substr(9, type.size() - 10));
  if (const std::size_t bar = type.find('|'); bar != std::string_view::npos) type = unquoted(type.substr(0, bar));
  if (type.empty() || !starts_upper_case(type) || type.find_first_of("[.") != std::string_view::npos ||
      is_one_of(type, kPythonNotAbstract) || !is_identifier(type))
    return false;
  return abstract_types.is_abstract(file_text, std::string(type), python_declares_abstractly);
}

const std::vector<std::string_view> kPythonCollections = {
    "list[",     "List[",    "set[",   "Set[",   "frozenset[", "FrozenSet[", "Sequence[", "MutableSequence[",
    "Iterable[", "Collection[", "dict[", "Dict[", "Mapping[",   "MutableMapping[", "deque[", "Deque[", "WeakSet["};

// The element a collection annotation holds: inside its outermost
// brackets, the value of a mapping.
std::string_view collection_element(std::string_view type) {
  // `dict[str, Observer]` has a comma at depth 0, so the element is `Observer`. In
  // `list[Callable[[int], None]]` the comma lies at depth 1 and does not split, leaving the whole
  // `Callable[[int], None]`. Missing or reversed brackets give an empty view.
  const std::size_t open = type.find('['), close = type.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return {};
  std::string_view inner = type.substr(open + 1, close - open - 1);
  int depth = 0;
  std::size_t last_comma = std::string_view::npos;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '[') ++depth;
    else if (inner[i] == ']') --depth;
    else if (inner[i] == ',' && depth == 0) last_comma = i;
  }
  if (last_comma != std::string_view::npos) inner = inner.substr(last_comma + 1);
  return unquoted(inner);
}

// Names that say a collection holds observers, set up empty in a method.
bool is_observer_collection(const PythonAttribute& attribute) {
  // Both name and value must fit: `self._listeners = []` counts, `self._listeners = load()` does
  // not. Class-level attributes are stored with an empty value, so they cannot pass the second
  // test.
  const std::string lower = base::ascii_lower(attribute.name);
  if (!contains_any(lower, "observer", "listener", "subscriber", "callback", "handler", "watcher", "hook"))
    return false;
  return is_one_of(attribute.value, {"[]", "list()", "set()", "{}", "dict()", "WeakSet()", "weakref.WeakSet()",
                                     "deque()", "collections.deque()"});
}

// The annotated parameters of __init__ (`strategy: SortStrategy`), by name.
std::map<std::string, std::string, std::less<>> init_parameter_types(const TypeView& view) {
  std::map<std::string, std::string, std::less<>> types;
  for (const NodeRecord* method : view.methods) {
    if (method->name != "__init__") continue;
    const std::vector<std::string_view> lines = node_lines(*method, view.files);
    std::string header;
    // A header may span several lines; they are joined with spaces so that the scan below sees one
    // parameter list.
    for (std::size_t i = 0; i < lines.size() && i <= header_end(lines); ++i) header += std::string(lines[i]) + " ";
    const std::size_t open = header.find('(');
    if (open == std::string::npos) continue;
    int depth = 0;
    std::string piece;
    // Stores the parameter gathered in `piece`. `strategy: SortStrategy = None` gives the type
    // `SortStrategy` after the cut at `=`, and `self`, having no colon, is dropped. The views
    // point into `piece`, so they are copied into the map before it is cleared.
    auto take = [&] {
      const std::size_t colon = piece.find(':');
      if (colon != std::string::npos) {
        std::string_view name = trimmed(std::string_view(piece).substr(0, colon));
        std::string_view type = std::string_view(piece).substr(colon + 1);
        type = trimmed(type.substr(0, type.find('=')));
        if (is_identifier(name) && !type.empty()) types[std::string(name)] = std::string(type);
      }
      piece.clear();
    };
    for (std::size_t i = open + 1; i < header.size(); ++i) {
      const char c = header[i];
      if (c == '(' || c == '[') ++depth;
      // A closing bracket at depth 0 is the one that ends the parameter list. Otherwise it lowers
      // the depth and is kept as text, so the comma in `sizes: dict[str, int]` does not end that
      // parameter.
      if ((c == ')' || c == ']') && depth-- == 0) break;
      if (c == ',' && depth == 0) take();
      else piece += c;
    }
    // The last parameter has no comma after it and would be lost without this call.
    take();
  }
  return types;
}

// Gives one shape per attribute found, including kind Other. An attribute without an annotation
// borrows the type of the `__init__` parameter assigned to it: with `strategy: SortStrategy`, the
// line `self.strategy = strategy` is judged as a `SortStrategy`.
std::vector<FieldShape> python_field_shapes(const TypeView& view, AbstractTypeCache& abstract_types) {
  std::vector<FieldShape> shapes;
  if (!view.file_read) return shapes;
  const auto parameters = init_parameter_types(view);
  for (const PythonAttribute& attribute : python_attributes(view)) {
    std::string type = attribute.type;
    if (type.empty())
      if (auto given = parameters.find(attribute.value); given != parameters.end()) type = given->second;
    FieldShape shape{attribute.name, FieldKind::Other};
    // Tested before the type because such a collection often has no annotation: `self._observers =
    // []` would otherwise stay Other.
    if (is_observer_collection(attribute)) {
      shape.kind = FieldKind::AbstractCollection;
    } else if (contains_any_of(type, kPythonCollections)) {
      const std::string_view element = collection_element(type);
      // `Callable` needs its own test, since python_abstract_name refuses it, yet a list of
      // callables serves as a list of handlers.
      if (element.starts_with("Callable") || python_abstract_name(element, view.file_text, abstract_types))
        shape.kind = FieldKind::AbstractCollection;
    } else if (!type.empty() && python_abstract_name(type, view.file_text, abstract_types)) {
      shape.kind = FieldKind::AbstractSingle;
    }
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

// Builds one entry per family. `{T}` in the patterns is the mark that with_type_name replaces.
// Rust must stay first, because rules_for falls back to the front entry.
std::vector<FamilyRules> build_rules() {
  std::vector<FamilyRules> rules;
  rules.push_back({
      .family = Family::Rust,
      .extensions = {".rs"},
      .ends_header = ends_braced_header,
      .is_public = rust_is_public,
      .own_type_returns = {"-> Self", "-> &mut Self", "-> {T}"},
      .returns_self_in_body = nullptr,
      .never_fluent = nullptr,
      .constructor_names = {"new", "default", "create"},
      .constructor_prefix = "with_",
      .field_count = rust_field_count,
      .may_offer_storage = rust_may_offer_storage,
      .storage_offer = rust_storage_offer,
      .private_constructor = rust_private_constructor,
      .is_static = rust_is_static,
      .accessor_marks = {},
      .accessor_ladder = {{"Self", 0.9}, {"&'static {T}", 0.9}, {"&{T}", 0.85}, {"-> {T}", 0.85}, {"{T}", 0.8}},
      .abstract_result = rust_abstract_result,
      .field_shapes = braced_field_shapes<Family::Rust>,
      .self_receiver = "self.",
      .delegation_ignored = kDelegationIgnored,
      .register_names = kRegisterNames,
      .notify_names = kNotifyNames,
  });
  // Serves JavaScript as well, as the extensions show. `returns_self_in_body` and `never_fluent`
  // are null here and for Rust, so they must be tested before being called.
  rules.push_back({
      .family = Family::TypeScript,
      .extensions = {".ts", ".tsx", ".js", ".jsx", ".mts", ".cts"},
      .ends_header = ends_braced_header,
      .is_public = ts_is_public,
      .own_type_returns = {": this", ": {T}"},
      .returns_self_in_body = nullptr,
      .never_fluent = nullptr,
      .constructor_names = {"constructor"},
      .constructor_prefix = "",
      .field_count = ts_field_count,
      .may_offer_storage = ts_may_offer_storage,
      .storage_offer = ts_storage_offer,
      .private_constructor = ts_private_constructor,
      .is_static = ts_is_static,
      .accessor_marks = {"this"},
      .accessor_ladder = {{"Self", 0.9}, {"&'static {T}", 0.9}, {"&{T}", 0.85}, {"-> {T}", 0.85}, {"{T}", 0.8}},
      .abstract_result = ts_abstract_result,
      .field_shapes = braced_field_shapes<Family::TypeScript>,
      .self_receiver = "this.",
      .delegation_ignored = kDelegationIgnored,
      .register_names = kRegisterNames,
      .notify_names = kNotifyNames,
  });
  // Python sets both optional functions: a method may return `self` without an annotation, and
  // names such as `__enter__` are kept out of the fluent ones. Types may be quoted, so the return
  // patterns and the accessor ladder list the quoted spellings too.
  rules.push_back({
      .family = Family::Python,
      .extensions = {".py", ".pyi"},
      .ends_header = python_ends_header,
      .is_public = python_is_public,
      .own_type_returns = {"-> Self", "-> \"Self\"", "-> 'Self'", "-> {T}", "-> \"{T}\"", "-> '{T}'"},
      .returns_self_in_body = python_returns_self_in_body,
      .never_fluent = is_dunder,
      .constructor_names = {"__init__", "__new__"},
      .constructor_prefix = "",
      .field_count = python_field_count,
      .may_offer_storage = python_may_offer_storage,
      .storage_offer = python_storage_offer,
      .private_constructor = python_private_constructor,
      .is_static = python_is_static,
      .accessor_marks = {"cls"},
      .accessor_ladder = {{"Self", 0.9}, {"-> {T}", 0.85}, {"-> \"{T}\"", 0.85}, {"-> '{T}'", 0.85}, {"{T}", 0.8}},
      .abstract_result = python_abstract_result,
      .field_shapes = python_field_shapes,
      .self_receiver = "self.",
      .delegation_ignored = {"append", "extend", "insert", "pop", "remove", "clear", "copy", "get", "items", "keys",
                             "values", "add", "discard", "update", "setdefault", "sort", "index", "count"},
      .register_names = joined(kRegisterNames, {"attach", "add_handler", "add_callback", "add_subscriber",
                                                "register_callback"}),
      .notify_names = joined(kNotifyNames, {"notify_all", "notify_observers", "notify_listeners", "trigger"}),
  });
  return rules;
}

}  // namespace

// The table is built once, at the first call, and is not changed afterwards, so the returned
// reference stays valid for later use. A family without an entry gets the Rust rules.
const FamilyRules& rules_for(Family family) {
  static const std::vector<FamilyRules> rules = build_rules();
  for (const FamilyRules& rule : rules)
    if (rule.family == family) return rule;
  return rules.front();
}

}  // namespace pattern_reasoning::signals
