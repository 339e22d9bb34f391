// The call linker of one file; see call_linking.h.
#include "parse/call_linking.h"
#include "parse/ruby_ancestors.h"
#include "parse/elixir_modules.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <charconv>
#include <deque>
#include <limits>
#include <set>

#include "base/text.h"
#include "base/without_spaces.h"
#include "base/unicode_lower.h"
#include "parse/cpp_class_scope.h"
#include "parse/cpp_declared_parameters.h"
#include "parse/cpp_number_types.h"
#include "parse/file_graph.h"
#include "parse/header_macros.h"
#include "parse/jsdoc_types.h"
#include "parse/linkage_mark.h"
#include "parse/overload_shapes.h"
#include "parse/python_path_values.h"
#include "parse/rust_iterator_chains.h"
#include "parse/rust_pinned_values.h"
#include "parse/rust_smart_pointers.h"
#include "parse/rust_text_literals.h"
#include "parse/rust_modules.h"
#include "parse/rust_uses.h"
#include "parse/ts_types.h"

namespace graph {
namespace {

// `caret.origin` or `node.getFirstChild()` of an object another file's guard
// tests: the way on starts at what the guard says the object is, as the
// checker narrows it. What the object was before the test (a type the file
// reads, or a way through another file's declarations, `for (const caret of
// range.iterNodeCarets())`) gives way to it: that way would carry on from the
// unnarrowed declaration, and a route holds one start.
void route_from_guard(parser::CallEvidence& route) {
  if (route.guard.empty() || route.holder == parser::kGuardedBy) return;
  route.holder = std::string(parser::kGuardedBy);
  route.fields.clear();
}

// Walks `owner` and the classes it derives from that this file defines
// (`in_file`), breadth first in the order the bases are written, each once:
// the first class `decide` answers for gives the walk's result; a class it
// has nothing to say of passes the question to its bases.
template <class Result, class InFile, class Decide>
Result first_in_file_hierarchy(const std::string& owner,
                               const std::unordered_map<std::string_view, std::vector<std::string_view>>& bases,
                               InFile in_file, Decide decide) {
  std::deque<std::string> queue{owner};
  std::unordered_set<std::string> seen;
  while (!queue.empty()) {
    std::string current = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(current).second || !in_file(current)) continue;
    if (std::optional<Result> decided = decide(current)) return *decided;
    if (auto found = bases.find(current); found != bases.end())
      for (std::string_view base : found->second) queue.emplace_back(base);
  }
  return Result{};
}

// `CSVFormat.DEFAULT`, `ArchiveStreamFactory.INSTANCE`: a constant named in
// capitals of a class named as classes are (a capital, lower case in it),
// which by the language's custom holds an object of that class.
bool java_class_constant(std::string_view cls, std::string_view constant) {
  return !constant.empty() && parser::is_identifier(constant) &&
         std::ranges::none_of(constant, [](char c) { return c >= 'a' && c <= 'z'; }) &&
         std::ranges::any_of(constant, [](char c) { return c >= 'A' && c <= 'Z'; }) && parser::is_identifier(cls) &&
         cls.front() >= 'A' && cls.front() <= 'Z' && std::ranges::any_of(cls, [](char c) { return c >= 'a' && c <= 'z'; });
}


// The route a Python type text of a field of another file's class names
// (`for b in t.args` of a `t: TypeAliasType`: "\x1eTypeAliasType.args.[of]"),
// with `more` hops after it, for the resolver to read from that class's
// node; false for a text that names none.
bool python_field_route(std::string_view text, std::vector<parser::FieldHop> more, parser::CallEvidence& route) {
  if (!text.starts_with(parser::python_field_mark())) return false;
  text.remove_prefix(parser::python_field_mark().size());
  std::vector<std::string_view> parts;
  for (std::string_view left = text;;) {
    const std::size_t dot = left.find('.');
    parts.push_back(left.substr(0, dot));
    if (dot == std::string_view::npos) break;
    left = left.substr(dot + 1);
  }
  if (parts.size() < 2 || !parser::is_identifier(parts.front())) return false;
  std::vector<parser::FieldHop> hops;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (!parser::is_identifier(parts[i]) && parts[i] != parser::python_iterated_hop() &&
        parts[i] != parser::python_indexed_hop())
      return false;
    hops.push_back({std::string(parts[i]), false, parser::FieldHop::Kind::Field});
  }
  route.holder = std::string(parts.front());
  route.fields = std::move(hops);
  route.fields.insert(route.fields.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return true;
}

// Whether a Java name reads as a class's: capitalised with a lower-case
// letter in it (an upper-case constant is a field).
bool is_java_class_name(std::string_view name) {
  return !name.empty() && name.front() >= 'A' && name.front() <= 'Z' &&
         std::ranges::all_of(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }) &&
         std::ranges::any_of(name, [](char c) { return c >= 'a' && c <= 'z'; });
}

// Whether every name of a dotted path is a class's.
bool java_classes_only(std::string_view path) {
  for (std::string_view left = path; !left.empty();) {
    const std::size_t dot = left.find('.');
    if (!is_java_class_name(left.substr(0, dot))) return false;
    left = dot == std::string_view::npos ? std::string_view() : left.substr(dot + 1);
  }
  return !path.empty();
}

// Whether `root.rest` reads as a path of Java classes (`Outer.Model.Leaf`).
bool java_class_path(std::string_view root, std::string_view rest) {
  return is_java_class_name(root) && !rest.empty() && java_classes_only(rest);
}

// Whether a Java call's receiver is a class written with its package
// (`org.hamcrest.core.AllOf` of `org.hamcrest.core.AllOf.allOf()`,
// `a.b.Outer.Inner`): one or more lower-case package names, each name
// after them a class.
bool java_package_class_path(std::string_view receiver) {
  std::size_t at = 0;
  std::size_t packages = 0;
  while (at < receiver.size()) {
    const std::size_t dot = receiver.find('.', at);
    const std::string_view name = receiver.substr(at, dot == std::string_view::npos ? dot : dot - at);
    const bool package = !name.empty() && name.front() >= 'a' && name.front() <= 'z' &&
                         std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
    if (!package) break;
    ++packages;
    if (dot == std::string_view::npos) return false;
    at = dot + 1;
  }
  return packages > 0 && at < receiver.size() && java_classes_only(receiver.substr(at));
}

// Whether a C++ declared type names its class with no qualifier before it
// (`Iterator*`, `const Node&`, `Box<a::B>`; `SkipList<K, C>::Iterator` and
// `std::unique_ptr<Job>` are qualified): the text outside its template
// arguments holds no "::".
bool written_bare(std::string_view type) {
  int depth = 0;
  for (std::size_t i = 0; i < type.size(); ++i) {
    if (type[i] == '<') ++depth;
    else if (type[i] == '>') --depth;
    else if (depth == 0 && type[i] == ':' && i + 1 < type.size() && type[i + 1] == ':') return false;
  }
  return true;
}

// The class a C++ declared type is written within (`BasicIo` of `const
// Exiv2::BasicIo::AutoPtr&`), where its last name may be that class's
// member alias; "" for a type named bare, through a template's arguments
// or the standard library's.
std::string_view written_scope(std::string_view type) {
  type = base::trim(type);
  while (!type.empty() && (type.back() == '&' || type.back() == '*' || type.back() == ' ')) type.remove_suffix(1);
  if (type.starts_with("const ")) type.remove_prefix(6);
  if (type.find('<') != std::string_view::npos || type.find(' ') != std::string_view::npos) return {};
  const std::size_t last = type.rfind("::");
  if (last == std::string_view::npos || last == 0) return {};
  std::string_view scope = type.substr(0, last);
  if (const std::size_t outer = scope.rfind("::"); outer != std::string_view::npos) scope.remove_prefix(outer + 2);
  if (scope.empty() || scope == "std" || !parser::is_identifier(scope)) return {};
  return scope;
}

using parser::CallEvidence;
using parser::ParsedEntity;

// What a block binding with no known type gives inside its block, which
// no written type can be: the scope's own binding of the name is hidden.
constexpr std::string_view kHidden = "\x01";

// The mark of an object held by a field of one of the runtime's own
// objects (`request.headers` of a `Request`): nothing of the project.
constexpr std::string_view kRuntimeObject = "\x02runtime.";

// How many steps a Go variable's type is followed through the locals it
// was given from.
constexpr int kDeepestGoChain = 12;

bool is_target_kind(const ParsedEntity& e, parser::Language language) {
  return parser::is_call_target_kind(e.kind, language);
}

std::string method_key(std::string_view owner, std::string_view method) {
  std::string key(owner);
  key += '\0';
  key += method;
  return key;
}

// "A::f" is the method f of A (a C++ definition out of its class); the
// qualifier's last segment names the class.
std::optional<std::pair<std::string_view, std::string_view>> qualified_method(std::string_view name) {
  std::size_t at = name.rfind("::");
  if (at == std::string_view::npos || at == 0 || at + 2 >= name.size()) return std::nullopt;
  std::string_view owner = name.substr(0, at);
  if (std::size_t before = owner.rfind("::"); before != std::string_view::npos) owner = owner.substr(before + 2);
  if (owner.find("::") != std::string_view::npos || owner.empty()) return std::nullopt;
  return std::pair{owner, name.substr(at + 2)};
}

// A Python `@overload` stub: only a declaration for type checkers; the
// implementation follows it in the same scope.
bool is_overload_stub(const ParsedEntity& e) {
  for (const parser::ParsedDecorator& decorator : e.decorators) {
    std::string_view name = decorator.name;
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    if (name == "overload") return true;
  }
  return false;
}

// The fixture of a test macro's body (`TEST_F(Fixture, Name) { ... }`):
// the macro makes the body a method of a class derived from the fixture,
// so its unqualified calls mean the fixture's methods, as a method's
// implicit `this` does. The grammar reads the head as a function of two
// parameters whose first one's type is the fixture; the walker names it
// after the test case, so the macro is read from the head as written.
std::optional<std::string> test_fixture_of(const ParsedEntity& e) {
  static constexpr std::array<std::string_view, 4> kFixtureMacros = {"TEST_F", "TEST_P", "TYPED_TEST",
                                                                     "TYPED_TEST_P"};
  // (Inside an unnamed namespace, where tests usually stand, the head
  // carries the namespace's mark before the macro.)
  const std::string_view head =
      e.signature ? parser::without_unnamed_namespace_mark(*e.signature) : std::string_view();
  const std::string_view macro = base::trim(head.substr(0, std::min(head.find('('), head.size())));
  if (std::ranges::find(kFixtureMacros, macro) == kFixtureMacros.end() || e.parameters.size() != 2) return std::nullopt;
  const std::optional<std::string>& fixture = e.parameters.front().type_annotation;
  if (!fixture || fixture->empty() || !e.parameters.front().name.empty()) return std::nullopt;
  return *fixture;
}

// A C++ template's or Java generic's arguments are no part of the name.
std::string_view without_type_arguments(std::string_view callee) {
  if (!callee.ends_with('>')) return callee;
  std::size_t open = callee.find('<');
  return open == std::string_view::npos || open == 0 ? callee : callee.substr(0, open);
}

// The class template a C++ receiver names with arguments (`Codec` of
// `records::Codec<float>`), or "" when its last piece takes none.
std::string_view template_of_receiver(std::string_view receiver) {
  if (!receiver.ends_with('>')) return {};
  int depth = 0;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = receiver.size(); i-- > 0 && open == std::string_view::npos;) {
    if (receiver[i] == '>') ++depth;
    if (receiver[i] == '<' && --depth == 0) open = i;
  }
  if (open == std::string_view::npos || open == 0) return {};
  std::string_view name = receiver.substr(0, open);
  if (std::size_t at = name.rfind("::"); at != std::string_view::npos) name = name.substr(at + 2);
  return parser::is_identifier(name) ? name : std::string_view();
}

// The receiver's names after its root, joined by "." whatever the
// language's separators ("path" of os.path, "a.b" of x::a::b).
std::string dotted_rest(std::string_view rest, const parser::CallRules& rules) {
  std::string out;
  std::string_view left = rest;
  while (!left.empty()) {
    std::size_t best = std::string_view::npos, length = 0;
    for (std::string_view separator : rules.separators)
      if (std::size_t at = left.find(separator); at != std::string_view::npos && at < best) {
        best = at;
        length = separator.size();
      }
    if (!out.empty()) out += '.';
    out += left.substr(0, best);
    left = best == std::string_view::npos ? std::string_view() : left.substr(best + length);
  }
  return out;
}

// The class a receiver constructs when it is a call of a dotted name with
// its arguments (`Base()`, `mod.Parser(x)`): "Base", "mod.Parser"; "" for
// any other receiver, and for `f()[0]` or `f()(x)` whose result is no
// object of the name.
std::string_view constructed_receiver(std::string_view receiver) {
  if (!receiver.ends_with(')')) return {};
  std::size_t open = receiver.find('(');
  if (open == std::string_view::npos || open == 0) return {};
  int depth = 0;
  for (std::size_t i = open; i < receiver.size(); ++i) {
    if (receiver[i] == '(') ++depth;
    else if (receiver[i] == ')' && --depth == 0 && i + 1 != receiver.size()) return {};
  }
  std::string_view made = receiver.substr(0, open);
  for (std::string_view left = made; !left.empty();) {
    std::size_t dot = left.find('.');
    if (!parser::is_identifier(left.substr(0, dot))) return {};
    left = dot == std::string_view::npos ? std::string_view() : left.substr(dot + 1);
    if (dot != std::string_view::npos && left.empty()) return {};
  }
  return made;
}

// The function and the fields after its call of a receiver `f(...).a.b`
// (`get_app().layout` of `get_app().layout.has_focus()`): "get_app" and
// {"layout"}; none for any other shape (a call among the fields, a dotted
// function).
std::optional<std::pair<std::string_view, std::vector<std::string_view>>> fields_of_call_result(
    std::string_view receiver) {
  const std::size_t open = receiver.find('(');
  if (open == std::string_view::npos || open == 0 || !parser::is_identifier(receiver.substr(0, open))) return std::nullopt;
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = open; i < receiver.size() && close == std::string_view::npos; ++i) {
    if (receiver[i] == '(') ++depth;
    else if (receiver[i] == ')' && --depth == 0) close = i;
  }
  if (close == std::string_view::npos || close + 1 >= receiver.size() || receiver[close + 1] != '.') return std::nullopt;
  std::vector<std::string_view> fields;
  for (std::string_view left = receiver.substr(close + 2);;) {
    const std::size_t dot = left.find('.');
    if (!parser::is_identifier(left.substr(0, dot))) return std::nullopt;
    fields.push_back(left.substr(0, dot));
    if (dot == std::string_view::npos) break;
    left = left.substr(dot + 1);
  }
  return std::make_pair(receiver.substr(0, open), std::move(fields));
}

using parser::joined_path;
using parser::member_of;

// A plain receiver's names, each with whether the call goes on from it
// through "->" (`a->b.c` of `a->b.c.m()`: a >, b ., c as `final_arrow`);
// none when a "::" joins them (a namespace's or class's member).
std::vector<parser::FieldHop> field_chain(std::string_view receiver, bool final_arrow) {
  std::vector<parser::FieldHop> chain;
  while (!receiver.empty()) {
    std::size_t dot = receiver.find('.');
    std::size_t arrow = receiver.find("->");
    std::size_t at = std::min(dot, arrow);
    if (receiver.substr(0, at).find("::") != std::string_view::npos) return {};
    chain.push_back({std::string(receiver.substr(0, at)), at == std::string_view::npos ? final_arrow : at == arrow});
    if (at == std::string_view::npos) break;
    receiver.remove_prefix(at + (at == arrow ? 2 : 1));
  }
  return chain;
}

// A receiver written as fields of a call's result, `f(x).a.b` or
// `Ctx::get ()->a`: the call, up to its closing parenthesis, and where the
// names after it begin; 0 for any other receiver.
std::pair<std::string_view, std::size_t> result_fields(std::string_view receiver) {
  const std::size_t close = receiver.rfind(')');
  if (close == std::string_view::npos || close == 0) return {{}, 0};
  std::string_view rest = receiver.substr(close + 1);
  std::size_t at = close + 1;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
    rest.remove_prefix(1);
    ++at;
  }
  const std::size_t lead = rest.starts_with("->") ? 2 : rest.starts_with('.') ? 1 : 0;
  if (lead == 0) return {{}, 0};
  rest.remove_prefix(lead);
  at += lead;
  for (std::string_view left = rest;;) {
    const std::size_t next = std::min(left.find('.'), left.find("->"));
    if (!parser::is_identifier(left.substr(0, next))) return {{}, 0};
    if (next == std::string_view::npos) break;
    left.remove_prefix(next + (left.substr(next).starts_with("->") ? 2 : 1));
  }
  return {base::trim(receiver.substr(0, close + 1)), at};
}

bool uses_evidence(const parser::CallRules& rules) {
  return rules.bare_calls != parser::BareCalls::Anything || rules.member_calls != parser::MemberCalls::Anything ||
         !rules.self_words.empty() || rules.builtins != nullptr;
}

}  // namespace

std::string parameter_identifier(std::string_view declarator) {
  auto identifier_byte = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
  };
  std::size_t i = 0;
  while (i < declarator.size()) {
    unsigned char c = static_cast<unsigned char>(declarator[i]);
    if (identifier_byte(c) && !(c >= '0' && c <= '9')) break;
    ++i;
  }
  std::size_t start = i;
  while (i < declarator.size() && identifier_byte(static_cast<unsigned char>(declarator[i]))) ++i;
  return std::string(declarator.substr(start, i - start));
}

CallLinker::CallLinker(const parser::ParsedFile& file)
    : file_(file), rules_(parser::call_rules(file.language)) {
  if (file.language == parser::Language::Elixir) elixir_aliases_ = parser::elixir_aliases(file.imports);
  const bool folded = file.language == parser::Language::Php;
  for (const ParsedEntity& e : file.entities) {
    if (e.kind == parser::NodeKind::File && file_entity_ == nullptr) {
      file_entity_ = &e;
      if ((file.language == parser::Language::C || file.language == parser::Language::Cpp) && e.return_type) {
        narrow_rows_ = parser::decode_narrow_rows(*e.return_type);
        std::sort(narrow_rows_.begin(), narrow_rows_.end());
      }
      if (file.language == parser::Language::Python && e.return_type) {
        untaken_ = parser::decode_python_untaken(*e.return_type);
        rebound_ = parser::decode_python_rebound(*e.return_type);
        branch_twins_ = parser::decode_python_branch_twins(*e.return_type);
      }
    }
    by_name_[e.name].push_back(&e);
    if (file.language == parser::Language::JavaScript && !e.prototype_owner.empty())
      prototype_owners_.insert(e.prototype_owner);
    if (folded && is_target_kind(e, file_.language)) by_folded_name_[base::to_lower_unicode(e.name)].push_back(&e);
    if (parser::is_class_like_kind(e.kind) && e.name.find("::") == std::string::npos)
      classes_by_folded_name_[base::to_lower_unicode(e.name)].push_back(&e);
  }
  // Python's dotted bases (`module.Base`), by their last name, after the
  // bases the class's markers list in the order written: `super()` means
  // the first of them (the class's own entity comes before its markers).
  std::vector<std::pair<std::string_view, std::string_view>> dotted_bases;
  for (const ParsedEntity& e : file.entities) {
    if (e.kind == parser::NodeKind::Class && file.language == parser::Language::Python && !e.targets.empty())
      written_bases_[e.name].insert(written_bases_[e.name].end(), e.targets.begin(), e.targets.end());
    if (e.kind == parser::NodeKind::Class && file.language == parser::Language::Python)
      for (const std::string& base : e.targets) {
        std::string_view last = base;
        if (std::size_t dot = last.rfind('.'); dot != std::string_view::npos) last = last.substr(dot + 1);
        if (!last.empty()) dotted_bases.emplace_back(e.name, last);
      }
    if (e.kind == parser::NodeKind::Type && e.parent && !e.targets.empty() &&
        (e.name.find("::extends::") != std::string::npos || e.name.find("::implements::") != std::string::npos)) {
      // A Java nested class whose base is another file's nested class of
      // its own simple name (`class Builder extends ImmutableMap.Builder`,
      // ImmutableMap declared elsewhere) is no heir of itself: the base
      // goes by its path to the store's classes. (An outer class this file
      // declares keeps the simple name: its classes' methods are here.)
      std::string_view base = e.targets.front();
      if (file.language == parser::Language::Java && base == *e.parent && e.return_type) {
        const std::string_view written = *e.return_type;
        const std::string_view outer = written.substr(0, written.find('.'));
        if (written.ends_with("." + std::string(base)) &&
            std::ranges::none_of(file.entities, [&](const ParsedEntity& other) {
              return parser::is_class_like_kind(other.kind) && other.name == outer;
            }))
          base = written;
      }
      bases_[*e.parent].push_back(base);
    }
    if (!parser::is_callable_kind(e.kind)) continue;
    if (e.parent && class_named(*e.parent)) methods_[method_key(*e.parent, e.name)].push_back(&e);
    if (auto qualified = qualified_method(e.name)) {
      methods_[method_key(qualified->first, qualified->second)].push_back(&e);
      qualified_methods_[qualified->second].push_back(&e);
    }
    auto& names = locals_[&e];
    for (const parser::ParsedParameter& parameter : e.parameters)
      if (std::string name = parameter_identifier(parameter.name); !name.empty()) {
        if (rules_.typed_declarations && parameter.type_annotation && !parameter.type_annotation->empty()) {
          // (PHP's `?\Out\Buffer $b` holds a Buffer or nothing; a type of
          // the language, `string $s`, holds no object of the project.)
          if (file_.language != parser::Language::Php)
            local_types_[&e][name] = *parameter.type_annotation;
          if ((file_.language == parser::Language::Cpp || file_.language == parser::Language::C) &&
              base::trim(parameter.name).starts_with('*'))
            pointer_locals_[&e][name] = *parameter.type_annotation;
          // (A C++ parameter's `const Node* n`: its `const` is the object's,
          // which the signature says and the type alone does not.)
          if (file_.language == parser::Language::Cpp && e.signature &&
              parser::parameter_declared_const(*e.signature, name))
            const_locals_[&e].insert(name);
          else if (std::string_view cls = parser::php_declared_class(*parameter.type_annotation); !cls.empty())
            local_types_[&e][name] = std::string(parser::php_imported_class(cls, file.imports));
        }
        names.insert(std::move(name));
      }
    if (rules_.first_parameter_is_self && e.parent && class_named(*e.parent) && !e.parameters.empty()) {
      bool is_static = std::ranges::any_of(e.decorators, [](const parser::ParsedDecorator& d) { return d.name == "staticmethod"; });
      if (!is_static) self_names_[&e] = parameter_identifier(e.parameters.front().name);
    }
  }
  for (const auto& [cls, base] : dotted_bases) {
    auto& listed = bases_[cls];
    if (std::ranges::find(listed, base) == listed.end()) listed.push_back(base);
  }
  // A Ruby class's bases in the order a method is looked up in them: its
  // included modules, the last included first, before its superclass.
  if (file.language == parser::Language::Ruby)
    for (auto& [cls, listed] : bases_)
      if (listed.size() > 1) {
        std::vector<std::string_view> ordered = parser::ruby_bases_in_lookup_order(file.entities, cls);
        if (ordered.size() == listed.size()) listed.assign(ordered.begin(), ordered.end());
      }
  // The fields a Python class body gave their type (see below).
  std::set<std::pair<std::string, std::string>> body_valued;
  for (const parser::ParsedLocal& local : file.locals) {
    const ParsedEntity* owner = caller_of(local.scope, local.line);
    if (owner == file_entity_) owner = nullptr;
    if (local.name.starts_with("::")) {
      aliases_.try_emplace(local.name.substr(2), local.type);
      continue;
    }
    if (std::size_t dot = local.name.find('.'); dot != std::string::npos) {
      // `self.x = Foo()` in a method, `private x: Foo` in a class body.
      std::optional<std::string> cls;
      // A C++ field's scope is its class, which a constructor defined in
      // the class's body may share its name with.
      if (local.name.starts_with("this.") && class_named(local.scope)) cls = local.scope;
      else if (owner && parser::is_class_like_kind(owner->kind)) cls = owner->name;
      else cls = owner_class(owner);
      // (`this._nextBuffers = new BufferList()` in a constructor function
      // is a field of its objects, which its prototype functions read. Only
      // a field given a type: which others the objects hold says nothing.)
      if (!cls && local.name.starts_with("this.") && !local.type.empty()) cls = constructor_function_of(owner);
      // `impl<'a, T: ?Sized> Value for &'a mut T where T: Value`: an impl
      // for a reference to its own type parameter has no type of the file
      // as its holder, yet `T::record(self, ..)` in it runs the bound's
      // method (never the method of the impl for `&'a T` beside it).
      if (!cls && file_.language == parser::Language::Rust && local.name.starts_with("self.<") &&
          parser::is_identifier(local.scope)) {
        rust_impl_bounds_[local.scope][local.name.substr(dot + 1)].emplace_back(local.line, local.type);
        continue;
      }
      // A Python method's `const = Const(None)` then `const.parent =
      // yield_` sets a field of another class's object, never one of the
      // method's own class. (An object the method makes of its own class,
      // `obj = cls.__new__(cls)`, or one nothing types may be its own.)
      if (cls && owner && file_.language == parser::Language::Python && !parser::is_class_like_kind(owner->kind)) {
        const std::string object(std::string_view(local.name).substr(0, dot));
        if (!is_self_receiver(owner, object) && object != *cls)
          if (auto typed = local_types_.find(owner); typed != local_types_.end())
            if (auto held = typed->second.find(object);
                held != typed->second.end() && parser::python_class_name(held->second) &&
                !parser::python_collection_type(held->second) && held->second != *cls)
              continue;
      }
      // (A TypeScript field declared with no type a class says is known to
      // be the class's own all the same.)
      // (A Python field given a chain of the object's fields is untyped to
      // every reader but the one that follows the chain.)
      const bool chain = file_.language == parser::Language::Python && parser::python_self_chain(local.type);
      if (cls && chain) python_field_chains_[*cls].try_emplace(local.name.substr(dot + 1), local.type);
      if (cls && (local.type.empty() || chain)) {
        untyped_fields_[*cls].insert(local.name.substr(dot + 1));
        if (local.declared_untyped) declared_untyped_fields_[*cls].insert(local.name.substr(dot + 1));
        if (local.object_literal_last_line != 0)
          literal_fields_[*cls].emplace(local.name.substr(dot + 1),
                                        std::pair(local.line, local.object_literal_last_line));
      } else if (cls) {
        // A method's `self.history_manager = HistoryManager()` is what the
        // objects read, over the class body's value of the name (a trait's
        // `history_manager = Instance(...)`, a default of None's kind).
        const std::string field = local.name.substr(dot + 1);
        auto [held, fresh] = field_types_[*cls].try_emplace(field, local.type);
        if (!fresh && body_valued.erase({*cls, field}) > 0) held->second = local.type;
      }
      // (Each impl of a Rust type may bound its parameters apart.)
      if (cls && file_.language == parser::Language::Rust && local.name.substr(dot + 1).starts_with('<'))
        rust_impl_bounds_[*cls][local.name.substr(dot + 1)].emplace_back(local.line, local.type);
      continue;
    }
    // A Python class body's `template = HTML(...)` is an attribute every
    // object of the class reads (`self.template.format()`), as a field.
    if (file_.language == parser::Language::Python && owner && parser::is_class_like_kind(owner->kind) &&
        local.last_line == 0 && parser::python_class_name(local.type) && !parser::python_collection_type(local.type))
      if (field_types_[owner->name].try_emplace(local.name, local.type).second) body_valued.insert({owner->name, local.name});
    // (A guard's test binds no name: what it tests stays what it was, a
    // parameter or an import.)
    if (!local.type.starts_with(parser::kGuardedBy) || local.last_line == 0) {
      locals_[owner].insert(local.name);
      if (local.held_to_line != 0)
        parameter_spans_[owner][local.name].push_back(
            {local.held_from_line, local.held_to_line, local.held_from_column, local.held_to_column});
      else
        scope_wide_locals_[owner].insert(local.name);
    }
    if (local.object_literal_last_line != 0 && local.last_line == 0)
      literal_locals_[owner][local.name] = std::pair(local.line, local.object_literal_last_line);
    if (file_.language == parser::Language::Go) go_bound_lines_[owner][local.name].emplace_back(local.line, local.last_line);
    if (file_.language == parser::Language::Python && local.last_line == 0)
      python_bindings_[owner][local.name].push_back({local.line, local.assigned_through, local.type});
    if (local.last_line != 0)
      block_types_[owner][local.name].push_back(
          {local.line, local.last_line, local.type, local.literal_parameter, local.const_object});
    else if (!local.type.empty()) local_types_[owner][local.name] = local.type;
    if (local.last_line == 0 && !local.type.empty()) {
      if (local.pointer) pointer_locals_[owner][local.name] = local.type;
      else if (auto pointers = pointer_locals_.find(owner); pointers != pointer_locals_.end())
        pointers->second.erase(local.name);
    }
    if (local.last_line == 0 && file_.language == parser::Language::Cpp)
      (local.const_object ? const_locals_ : mutable_locals_)[owner].insert(local.name);
    // (A name bound twice in one function holds what the binding before
    // the call gave it: `const encoder = new UpdateEncoderV1()` in one
    // block and `new UpdateEncoderV2()` in the next, `left = new Item()`;
    // C++'s `StringList value;` of an `if` and `ByteVectorList value;` of
    // its `else`.)
    if (local.last_line == 0 && !local.type.empty() &&
        (file_.language == parser::Language::Python || file_.language == parser::Language::Rust ||
         file_.language == parser::Language::Cpp || file_.language == parser::Language::Php ||
         file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
         file_.language == parser::Language::Tsx))
      typed_bindings_[owner][local.name].push_back({local.line, local.type, local.literal_parameter});
  }
  // JavaScript's `this.clear = function () {}` in a class's constructor or
  // method: a member of the class's objects, where the class has no method
  // of the name (`this.clear()` in its other methods reaches it). Not where
  // the class declares a field of the name (`#interrupt;`, `frameCleanup =
  // null`), which holds whichever function was given it last.
  const auto declared_field = [&](const std::string& cls, const std::string& name) {
    const auto typed = field_types_.find(cls);
    const auto untyped = untyped_fields_.find(cls);
    return (typed != field_types_.end() && typed->second.contains(name)) ||
           (untyped != untyped_fields_.end() && untyped->second.contains(name));
  };
  if (file_.language == parser::Language::JavaScript)
    for (const ParsedEntity& e : file.entities)
      if (e.this_member && !e.name.starts_with('#'))
        if (const ParsedEntity* method = enclosing_function(&e);
            method && method->kind == parser::NodeKind::Method && method->parent && class_named(*method->parent) &&
            !declared_field(*method->parent, e.name))
          if (auto [held, fresh] = methods_.try_emplace(method_key(*method->parent, e.name)); fresh)
            held->second.push_back(&e);
  // A Python property is read as a field holding what its getter returns.
  if (file_.language == parser::Language::Python)
    for (const ParsedEntity& e : file.entities)
      if (e.kind == parser::NodeKind::Method && e.parent && e.return_type &&
          parser::python_class_name(*e.return_type) && !parser::python_collection_type(*e.return_type) &&
          std::ranges::any_of(e.decorators,
                              [](const parser::ParsedDecorator& d) { return parser::python_property_decorator(d.name); }))
        field_types_[*e.parent].try_emplace(e.name, *e.return_type);
  // `self._transport = self._init_transport(...)`: the field holds what the
  // class's own method returns (`-> BaseTransport`, or `return self`), as
  // a local given that call does.
  if (file_.language == parser::Language::Python)
    for (auto& [cls, fields] : field_types_)
      for (auto& [field, type] : fields) {
        std::string_view text = type;
        if (text.ends_with("()")) text.remove_suffix(2);
        if (!text.starts_with("self.") || !parser::is_identifier(text.substr(5))) continue;
        std::vector<std::string> elsewhere;
        const ParsedEntity* method = method_in_hierarchy(cls, text.substr(5), elsewhere);
        if (method == nullptr || method->kind != parser::NodeKind::Method || !method->return_type ||
            parser::python_collection_type(*method->return_type))
          continue;
        if (*method->return_type == parser::python_self_type()) type = cls;
        else if (parser::python_class_name(*method->return_type)) type = *method->return_type;
      }
  auto bind = [&](parser::ImportBinding binding) {
    if (binding.own_package || binding.local == "*") {
      star_modules_.push_back(binding.module);
    } else if (!binding.local.empty() && binding.local != parser::kModuleExportsLocal) {  // (binds no name)
      // (A named `require` is both a stored text and a binding of the walk.)
      std::vector<parser::ImportBinding>& bound = imported_[binding.local];
      if (std::ranges::find(bound, binding) == bound.end()) bound.push_back(std::move(binding));
    }
  };
  // A name bound both by an import of a branch that never runs and by one
  // that does (`if sys.version_info >= (3, 8): from functools import
  // cached_property` / `else: from .compat import cached_property`) is
  // the running one's; an untaken import alone still binds its names.
  std::unordered_map<std::string, std::size_t> untaken_left;
  for (const std::string& text : file.untaken_imports) ++untaken_left[text];
  std::vector<parser::ImportBinding> untaken_bindings;
  std::unordered_set<std::string> taken_locals;
  for (const std::string& text : file.imports) {
    auto untaken = untaken_left.find(text);
    const bool runs = untaken == untaken_left.end() || untaken->second == 0;
    if (!runs) --untaken->second;
    for (parser::ImportBinding& binding : parser::import_bindings(file.language, text)) {
      if (runs) {
        taken_locals.insert(binding.local);
        bind(std::move(binding));
      } else {
        untaken_bindings.push_back(std::move(binding));
      }
    }
  }
  // So is one the module's own def or class of a branch that runs binds
  // (`if sys.version_info < (3, 5): from inspect import formatargspec` /
  // `else: def formatargspec(...)`): the def is what the name holds.
  const auto defined_where_it_runs = [&](std::string_view name) {
    return std::ranges::any_of(file.entities, [&](const ParsedEntity& e) {
      if ((e.kind != parser::NodeKind::Function && e.kind != parser::NodeKind::Class) || e.parent || e.name != name ||
          parser::in_untaken_branch(untaken_, e.start_line))
        return false;
      return std::ranges::none_of(file.entities, [&](const ParsedEntity& around) {
        return (around.kind == parser::NodeKind::Function || around.kind == parser::NodeKind::Method ||
                around.kind == parser::NodeKind::Class) &&
               &around != &e && around.start_line < e.start_line && e.end_line <= around.end_line;
      });
    });
  };
  for (parser::ImportBinding& binding : untaken_bindings)
    if (binding.local == "*" ||
        (!taken_locals.contains(binding.local) &&
         !(file.language == parser::Language::Python && defined_where_it_runs(binding.local))))
      bind(std::move(binding));
  for (const parser::ImportBinding& binding : file.bindings) bind(binding);
  for (const parser::ScopedImport& scoped : file.scoped_imports) {
    const ParsedEntity* owner = caller_of(scoped.scope, scoped.line);
    std::vector<parser::ImportBinding> bound =
        scoped.bindings.empty() ? parser::import_bindings(file.language, scoped.text) : scoped.bindings;
    for (parser::ImportBinding& binding : bound) {
      // (No function of that name holds it: read as the module's, as before.)
      const bool in_class = owner != nullptr && parser::is_class_like_kind(owner->kind);
      if (owner == nullptr ||
          !(in_class || parser::is_callable_kind(owner->kind) || owner->kind == parser::NodeKind::Route))
        bind(std::move(binding));
      else if (!binding.local.empty() && binding.local != "*") {
        // A class body's import is also an attribute of the class, which
        // `self.walk()` and `Message.walk(m)` reach from its methods.
        if (in_class) class_imported_[owner->name][binding.local].push_back(binding);
        scoped_import_places_[owner][binding.local].emplace_back(scoped.line, scoped.block_end);
        scoped_imported_[owner][binding.local].push_back(std::move(binding));
      }
    }
  }
  // A field a function sets to what its own import names (`from .connection
  // import Listener` then `self._listener = Listener()`) holds that class in
  // every method: the name is read as the module's import where it types a
  // field, which another method's call on the field needs.
  if (!scoped_imported_.empty())
    for (const parser::ParsedLocal& local : file.locals) {
      if (local.type.empty() || !(local.name.starts_with("self.") || local.name.starts_with("cls."))) continue;
      std::string_view type = local.type;
      while (!type.empty() && !parser::is_identifier(type.substr(0, 1))) type.remove_prefix(1);
      const std::string root(type.substr(0, std::min(type.find_first_of(".[("), type.size())));
      if (root.empty() || imported_.contains(root)) continue;
      for (const ParsedEntity* e = caller_of(local.scope, local.line); e != nullptr; e = scope_parent(e))
        if (auto own = scoped_imported_.find(e); own != scoped_imported_.end() && !parser::is_class_like_kind(e->kind))
          if (auto named = own->second.find(root); named != own->second.end()) {
            imported_[root] = named->second;
            break;
          }
    }
  if (file_.language == parser::Language::Python) settle_python_element_types();
}

std::string CallLinker::python_iterated_element(const ParsedEntity* owner, std::string_view iterated) const {
  // (`self.get_hooks{}`: the values of the mapping the def gives, as the
  // walker marks `self.get_hooks().values()`.)
  const bool values = iterated.ends_with(parser::python_mapping_mark());
  if (values) iterated.remove_suffix(parser::python_mapping_mark().size());
  // The def whose result is iterated: a method reached through an object
  // (`self.rows`, `table.rows`), the file's function, else the class's
  // `__iter__` (`for x in Table()`, `for x in table`).
  auto element_of = [&](const ParsedEntity* def) -> std::string {
    if (def == nullptr || !def->return_type) return {};
    const std::string_view type = *def->return_type;
    const std::string_view mark = values ? parser::python_mapping_mark() : parser::python_sequence_mark();
    if (!type.starts_with(mark)) return {};
    return std::string(type.substr(mark.size()));
  };
  if (values) {
    if (auto result = python_method_result(owner, iterated)) {
      std::vector<std::string> elsewhere;
      return element_of(method_in_hierarchy(result->first, result->second, elsewhere));
    }
    return {};
  }
  auto iterated_class = [&](std::string_view cls) -> std::string {
    if (!parser::is_identifier(cls) || !class_named(cls)) return {};
    std::vector<std::string> elsewhere;
    return element_of(method_in_hierarchy(std::string(cls), "__iter__", elsewhere));
  };
  if (auto result = python_method_result(owner, iterated)) {
    std::vector<std::string> elsewhere;
    const ParsedEntity* method = method_in_hierarchy(result->first, result->second, elsewhere);
    if (method && method->return_type && !method->return_type->starts_with(parser::python_sequence_mark()))
      return iterated_class(*method->return_type);
    // `for op in self.ops` in an heir whose base's `__init__` set `self.ops
    // = list(ops)` of `ops: Sequence[Op]`: the walker sees the fields of
    // the method's own class only, the linker the whole hierarchy's.
    if (method == nullptr && elsewhere.empty() && iterated.starts_with("self.") &&
        is_self_receiver(owner, iterated.substr(0, 4)))
      if (const std::string_view held = field_type(result->first, result->second);
          held.starts_with(parser::python_sequence_mark()))
        return std::string(held.substr(parser::python_sequence_mark().size()));
    return element_of(method);
  }
  if (!parser::is_identifier(iterated)) return {};
  if (class_named(iterated)) return iterated_class(iterated);
  // `for field in self` in a container's method: what its class's
  // `__iter__` declares it gives.
  if (is_self_receiver(owner, iterated))
    if (const std::optional<std::string> cls = owner_class(owner)) return iterated_class(*cls);
  const ParsedEntity* function = nullptr;
  for (const ParsedEntity* e : named(iterated))
    if (e->kind == parser::NodeKind::Function && !e->parent) function = e;
  if (function && function->return_type && !function->return_type->starts_with(parser::python_sequence_mark()))
    return iterated_class(*function->return_type);
  return element_of(function);
}

void CallLinker::settle_python_element_types() {
  // (Read first, written after: an element's def may be found through
  // another local's type.)
  std::vector<std::pair<std::string*, std::string>> settled;
  auto settle = [&](const ParsedEntity* owner, std::string& type) {
    if (parser::python_iterated_type(type))
      settled.emplace_back(&type, python_iterated_element(owner, std::string_view(type).substr(0, type.size() - 2)));
  };
  for (auto& [owner, names] : local_types_)
    for (auto& [name, type] : names) settle(owner, type);
  for (auto& [owner, names] : typed_bindings_)
    for (auto& [name, bindings] : names)
      for (TypedBinding& binding : bindings) settle(owner, binding.type);
  for (auto& [owner, names] : block_types_)
    for (auto& [name, bindings] : names)
      for (BlockBinding& binding : bindings) settle(owner, binding.type);
  for (auto& [type, element] : settled) *type = std::move(element);
  // (A collection's own methods, `self.rows.append(r)`, are the language's.)
  auto builtin = [](std::string& type) {
    if (type.starts_with(parser::python_sequence_mark())) type = "list";
    else if (type.starts_with(parser::python_mapping_mark())) type = "dict";
  };
  for (auto& [owner, names] : local_types_)
    for (auto& [name, type] : names) builtin(type);
  for (auto& [owner, names] : typed_bindings_)
    for (auto& [name, bindings] : names)
      for (TypedBinding& binding : bindings) builtin(binding.type);
  for (auto& [owner, names] : block_types_)
    for (auto& [name, bindings] : names)
      for (BlockBinding& binding : bindings) builtin(binding.type);
  for (auto& [cls, fields] : field_types_)
    for (auto& [name, type] : fields) builtin(type);
}

const CallLinker::Entities& CallLinker::named(std::string_view name) const {
  static const Entities none;
  auto found = by_name_.find(name);
  return found == by_name_.end() ? none : found->second;
}

bool CallLinker::is_narrow_twin(const ParsedEntity& entity) const {
  return entity.kind == parser::NodeKind::Function && !entity.parent &&
         std::binary_search(narrow_rows_.begin(), narrow_rows_.end(), entity.start_line);
}

const ParsedEntity* CallLinker::class_named(std::string_view name) const {
  // (A C++ `A::B` is a definition out of its class; Ruby's `class
  // Gem::Command` is the class itself, declared by its path.)
  const bool paths_name_classes = file_.language == parser::Language::Ruby;
  for (const ParsedEntity* e : named(name))
    if (parser::is_class_like_kind(e->kind) && (paths_name_classes || e->name.find("::") == std::string::npos)) return e;
  return nullptr;
}

const ParsedEntity* CallLinker::nested_class_path(std::string_view root, std::string_view rest) const {
  // (A TypeScript namespace is a TYPE that names no type, whose classes
  // the walker records with no parent: its lines hold them.)
  const bool typescript = file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx;
  const auto is_namespace = [&](const ParsedEntity& e) {
    return typescript && e.kind == parser::NodeKind::Type && !e.signature && !e.return_type;
  };
  const auto is_step = [&](const ParsedEntity& e) {
    return e.kind == parser::NodeKind::Class || (typescript && parser::is_class_like_kind(e.kind)) || is_namespace(e);
  };
  const ParsedEntity* outer = nullptr;
  for (const ParsedEntity* e : named(root))
    if (is_step(*e) && !e->parent) {
      // (Two top-level classes of the name: which one runs is not read here.)
      if (outer) return nullptr;
      outer = e;
    }
  while (outer && !rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string_view step = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    const bool in_namespace = is_namespace(*outer);
    const ParsedEntity* inner = nullptr;
    for (const ParsedEntity* e : named(step))
      if (is_step(*e) && e != outer && (in_namespace ? !e->parent : e->parent && *e->parent == outer->name) &&
          e->start_line >= outer->start_line && e->end_line <= outer->end_line &&
          (!inner || e->start_line < inner->start_line))
        inner = e;
    // (The first of the name in the outer body: one nested deeper, in
    // another nested class, starts after it.)
    outer = inner;
  }
  return outer && !is_namespace(*outer) ? outer : nullptr;
}

const ParsedEntity* CallLinker::own_method_of(const ParsedEntity& cls, std::string_view name) const {
  for (const ParsedEntity* e : named(name))
    // (A TypeScript class may be one line, `class A { static f() {} }`.)
    if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == cls.name && e->start_line >= cls.start_line &&
        e->end_line <= cls.end_line && class_around(e, cls.name) == &cls)
      return e;
  return nullptr;
}

bool CallLinker::property_function_of_object_types(std::string_view alias, std::string_view property) const {
  // (An alias of an object type keeps no text; a union's keeps its members.)
  const auto object_type = [&](std::string_view name) {
    const ParsedEntity* e = class_named(name);
    return e != nullptr && e->kind == parser::NodeKind::Type && (!e->signature || e->signature->empty()) &&
           !field_type(std::string(name), parser::ts_property_result_key(property)).empty();
  };
  const ParsedEntity* e = class_named(alias);
  if (e == nullptr || e->kind != parser::NodeKind::Type) return false;
  if (!e->signature || e->signature->empty()) return object_type(alias);
  const std::vector<std::string_view> members = parser::ts_union_members(*e->signature);
  return !members.empty() && std::ranges::all_of(members, [&](std::string_view member) {
    return parser::is_identifier(member) && object_type(member);
  });
}

const ParsedEntity* CallLinker::method_shared_by_union(std::string_view alias, std::string_view name) const {
  if (!parser::is_identifier(alias)) return nullptr;
  const ParsedEntity* union_alias = nullptr;
  for (const ParsedEntity* e : named(alias))
    if (e->kind == parser::NodeKind::Type && e->signature && !e->signature->empty()) union_alias = e;
  if (union_alias == nullptr) return nullptr;
  const std::vector<std::string_view> members = parser::ts_union_members(*union_alias->signature);
  if (members.size() < 2) return nullptr;
  const ParsedEntity* shared = nullptr;
  for (std::string_view member : members) {
    const std::string_view cls = parser::ts_type_class(member);
    if (!parser::is_identifier(cls)) return nullptr;
    const ParsedEntity* declared = class_named(cls);
    if (declared == nullptr ||
        (declared->kind != parser::NodeKind::Class && declared->kind != parser::NodeKind::Interface))
      return nullptr;
    std::vector<std::string> elsewhere;
    const ParsedEntity* method = method_in_hierarchy(std::string(cls), name, elsewhere);
    if (method == nullptr || !parser::is_callable_kind(method->kind) || (shared != nullptr && shared != method))
      return nullptr;
    shared = method;
  }
  return shared;
}

bool CallLinker::tested_before(const ParsedEntity* caller, std::string_view receiver) const {
  if (caller == nullptr) return false;
  return std::ranges::any_of(file_.calls, [&](const parser::ParsedCall& call) {
    if (call.caller != caller->name || call.line > call_line_ || call.arguments.size() != 1 ||
        base::trim(call.arguments.front()) != receiver)
      return false;
    const std::string_view test = parser::short_callee_name(call.callee);
    return test.size() > 2 && test.starts_with("is") && test[2] >= 'A' && test[2] <= 'Z';
  });
}

const ParsedEntity* CallLinker::class_around(const ParsedEntity* inner, std::string_view name) const {
  const ParsedEntity* first = class_named(name);
  if (first == nullptr || inner == nullptr) return first;
  // (Nested classes of one name in several outer ones, a test's `WithMessage`
  // in each `WithLong` and `WithDouble`: the one whose lines hold `inner`.)
  const ParsedEntity* around = nullptr;
  for (const ParsedEntity* cls : named(name))
    if (cls != inner && parser::is_class_like_kind(cls->kind) && cls->name.find("::") == std::string::npos &&
        cls->start_line <= inner->start_line && inner->end_line <= cls->end_line &&
        (around == nullptr || cls->start_line >= around->start_line))
      around = cls;
  return around ? around : first;
}

const ParsedEntity* CallLinker::class_seen_at_call(std::string_view name) const {
  if (call_line_ == 0) return nullptr;
  const std::uint64_t row = call_line_ - 1;
  std::size_t classes = 0;
  const ParsedEntity* seen = nullptr;
  for (const ParsedEntity* cls : named(name)) {
    if (!parser::is_class_like_kind(cls->kind) || cls->name.find("::") != std::string::npos) continue;
    ++classes;
    if (cls->start_line > row) continue;
    // The innermost definition around the class: a class made inside a
    // function is a name of that function only.
    auto [scope, unread] = class_scopes_.try_emplace(cls, nullptr);
    if (unread)
      for (const ParsedEntity& e : file_.entities)
        if (parser::is_callable_kind(e.kind) && e.start_line <= cls->start_line && cls->end_line <= e.end_line &&
            (!scope->second || e.start_line >= scope->second->start_line))
          scope->second = &e;
    const ParsedEntity* around = scope->second;
    if (around && (row < around->start_line || around->end_line < row)) continue;
    if (!seen || cls->start_line >= seen->start_line) seen = cls;
  }
  return classes > 1 ? seen : nullptr;
}

const ParsedEntity* CallLinker::caller_of(std::string_view scope, std::uint64_t line) const {
  const ParsedEntity* best = nullptr;
  const ParsedEntity* first = nullptr;
  // Of the entities whose lines hold the call, the innermost: a decorator
  // factory's `def append(fn)` holding its own `def append(self, item)`
  // calls `_tidy(append)` after the inner one ends, and that call is the
  // outer one's. (Calls and locals count lines from one, entities from
  // zero.)
  const ParsedEntity* holder = nullptr;
  const std::uint64_t row = line == 0 ? 0 : line - 1;
  for (const ParsedEntity* e : named(scope)) {
    if (!first) first = e;
    if (e->start_line <= line && (!best || e->start_line >= best->start_line)) best = e;
    if (e->start_line <= row && row <= e->end_line && (!holder || e->start_line >= holder->start_line)) holder = e;
  }
  if (holder) return holder;
  return best ? best : first;
}

const ParsedEntity* CallLinker::enclosing_function(const ParsedEntity* entity) const {
  if (entity == nullptr || !entity->parent) return nullptr;
  const ParsedEntity* best = nullptr;
  // (Python: only a def whose lines hold the entity. `def group(self)` of
  // one class is no function around the methods of a later `class group`.)
  const bool python = file_.language == parser::Language::Python;
  // (C#: nor a constructor, named as its class, for the class's methods
  // after it: its parameters are no names of theirs. A method reading the
  // field `logger` took the constructor's `ILogger logger` parameter.)
  const bool held_only = python || file_.language == parser::Language::CSharp;
  for (const ParsedEntity* e : named(*entity->parent)) {
    if (!parser::is_callable_kind(e->kind) || e == entity) continue;
    if (held_only && e->end_line < entity->end_line) continue;
    if (e->start_line <= entity->start_line && (!best || e->start_line >= best->start_line)) best = e;
  }
  return best;
}

const ParsedEntity* CallLinker::scope_parent(const ParsedEntity* entity) const {
  if (entity == nullptr || !entity->parent) return nullptr;
  const ParsedEntity* best = nullptr;
  for (const ParsedEntity* e : named(*entity->parent)) {
    if (e == entity || !(parser::is_callable_kind(e->kind) || parser::is_class_like_kind(e->kind))) continue;
    if (e->start_line <= entity->start_line && e->end_line >= entity->end_line &&
        (!best || e->start_line >= best->start_line))
      best = e;
  }
  return best;
}

bool CallLinker::is_class_method(const ParsedEntity& entity) const {
  if (!parser::is_callable_kind(entity.kind)) return false;
  if (entity.parent && class_named(*entity.parent)) return true;
  return qualified_method(entity.name).has_value();
}

bool CallLinker::inside_another_callable(const ParsedEntity* caller) const {
  for (const ParsedEntity* e = caller; e != nullptr; e = enclosing_function(e))
    if (std::ranges::any_of(file_.entities, [&](const ParsedEntity& around) {
          return &around != e && parser::is_callable_kind(around.kind) && around.start_line <= e->start_line &&
                 e->end_line <= around.end_line && (around.start_line < e->start_line || e->end_line < around.end_line);
        }))
      return true;
  return false;
}

bool CallLinker::java_object_method(std::string_view name) {
  static constexpr std::string_view kObjectMethods[] = {"equals", "hashCode", "toString", "getClass", "notify",
                                                        "notifyAll", "wait",   "clone",    "finalize"};
  return std::ranges::find(kObjectMethods, name) != std::end(kObjectMethods);
}

std::optional<std::string> CallLinker::owner_class(const ParsedEntity* caller) const {
  // A JavaScript or TypeScript field's value runs as the object is made
  // (`prune = throttle(() => this.sessions.values())`): its calls are the
  // class's, and `this` there is the new object.
  const bool script = file_.language == parser::Language::JavaScript ||
                      file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx;
  if (caller && caller->kind == parser::NodeKind::Class && script) return caller->name;
  // So does a Java field's initializer (`supplier = this::readOneByte`).
  if (caller && parser::is_class_like_kind(caller->kind) && file_.language == parser::Language::Java &&
      class_named(caller->name))
    return caller->name;
  // A C++ call whose caller is the class itself lies in a member kept as
  // no node of its own (an operator's body, a destructor's): it runs on
  // the class's object, so its bare calls are the class's methods (an
  // `operator=` calling `assert_invariant()` went to another copy of the
  // class in another file).
  if (caller && (caller->kind == parser::NodeKind::Class || caller->kind == parser::NodeKind::Struct) &&
      file_.language == parser::Language::Cpp && class_named(caller->name))
    return caller->name;
  for (const ParsedEntity* e = caller; e != nullptr; e = enclosing_function(e)) {
    if (!parser::is_callable_kind(e->kind)) return std::nullopt;
    if (file_.language == parser::Language::Cpp)
      if (auto fixture = test_fixture_of(*e)) return fixture;
    if (e->parent && class_named(*e->parent)) return *e->parent;
    if (auto qualified = qualified_method(e->name)) return std::string(qualified->first);
  }
  return std::nullopt;
}

std::optional<std::string> CallLinker::constructor_function_of(const ParsedEntity* caller) const {
  if (caller == nullptr || file_.language != parser::Language::JavaScript || caller->kind != parser::NodeKind::Function)
    return std::nullopt;
  if (!caller->prototype_owner.empty() && prototype_owners_.contains(caller->prototype_owner))
    return caller->prototype_owner;
  if (prototype_owners_.contains(caller->name) && !caller->parent) return caller->name;
  return std::nullopt;
}

std::string_view CallLinker::python_cast_type(const ParsedEntity* caller, std::string_view receiver) const {
  const std::string_view made = constructed_receiver(receiver);
  if (made.empty()) return {};
  // `cast` of `from typing import cast`, or `typing.cast` of `import
  // typing` (under any name the file gives either).
  auto from_typing = [&](std::string_view local, bool member) {
    auto imported = imported_.find(std::string(local));
    if (imported == imported_.end() || bound_locally(caller, local)) return false;
    return std::ranges::any_of(imported->second, [&](const parser::ImportBinding& binding) {
      return binding.module == "typing" && (member ? member_of(binding) == "cast" : member_of(binding).empty());
    });
  };
  const std::size_t dot = made.find('.');
  const bool typing_cast = dot == std::string_view::npos
                               ? from_typing(made, true)
                               : made.substr(dot + 1) == "cast" && from_typing(made.substr(0, dot), false);
  if (!typing_cast) return {};
  // The first argument, up to the comma at the call's own level.
  std::string_view arguments = receiver.substr(made.size() + 1, receiver.size() - made.size() - 2);
  int depth = 0;
  std::size_t end = 0;
  for (; end < arguments.size(); ++end) {
    const char c = arguments[end];
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    else if (c == ',' && depth == 0) break;
  }
  if (end == arguments.size()) return {};
  std::string_view written = arguments.substr(0, end);
  while (!written.empty() && std::isspace(static_cast<unsigned char>(written.front()))) written.remove_prefix(1);
  while (!written.empty() && std::isspace(static_cast<unsigned char>(written.back()))) written.remove_suffix(1);
  if (written.size() >= 2 && (written.front() == '"' || written.front() == '\'') && written.back() == written.front())
    written = written.substr(1, written.size() - 2);
  if (written.empty()) return {};
  for (std::string_view left = written; !left.empty();) {
    const std::size_t next = left.find('.');
    if (!parser::is_identifier(left.substr(0, next))) return {};
    left = next == std::string_view::npos ? std::string_view() : left.substr(next + 1);
    if (next != std::string_view::npos && left.empty()) return {};
  }
  return written;
}

std::string CallLinker::python_path_receiver(const ParsedEntity* caller, std::string_view receiver) const {
  const std::optional<std::string_view> root = parser::python_path_made_from(receiver);
  if (!root) return {};
  std::string_view made = constructed_receiver(*root);
  if (made.empty()) {
    if (!parser::is_identifier(*root) || is_self_receiver(caller, *root)) return {};
    const bool local = bound_locally(caller, *root);
    if (!local && imported_.contains(std::string(*root))) return {};
    made = typed_local(local ? caller : nullptr, *root);
  } else if (bound_locally(caller, made.substr(0, made.find('.')))) {
    return {};
  }
  // The class as the file imports it: `Path` of `from pathlib import
  // Path` (under any name), `pathlib.Path` of `import pathlib`.
  const std::size_t dot = made.find('.');
  const std::string_view local = made.substr(0, dot);
  if (!parser::is_identifier(local) || class_named(local)) return {};
  auto imported = imported_.find(std::string(local));
  if (imported == imported_.end()) return {};
  const bool pathlib = std::ranges::any_of(imported->second, [&](const parser::ImportBinding& binding) {
    if (binding.module != "pathlib") return false;
    if (dot == std::string_view::npos) return parser::python_pathlib_class(member_of(binding));
    return member_of(binding).empty() && parser::python_pathlib_class(made.substr(dot + 1));
  });
  return pathlib ? std::string(made) : std::string();
}

void CallLinker::python_path_method_route(const ParsedEntity* caller, std::string_view made,
                                          parser::CallEvidence& route) const {
  const std::size_t dot = made.rfind('.');
  if (dot == std::string_view::npos) return;
  const std::string_view object = made.substr(0, dot);
  // (The method written as called, so that one step of a path is read.)
  const std::string called = std::string(made) + "()";
  const std::optional<std::string_view> root = parser::python_path_made_from(called);
  if (!root || *root != object) return;
  // The method whose result the path is made from: called in place
  // (`self._chef.cache_dir(n)`, its arguments dropped), or what a local
  // was given (`directory = self._chef.cache_dir(n)`).
  std::string_view callee;
  if (object.ends_with(')')) {
    int depth = 0;
    std::size_t open = object.size();
    while (open-- > 0) {
      if (object[open] == ')') ++depth;
      else if (object[open] == '(' && --depth == 0) break;
    }
    if (open == std::string_view::npos || open == 0) return;
    callee = object.substr(0, open);
  } else if (parser::is_identifier(object) && bound_locally(caller, object)) {
    callee = typed_local(caller, object);
  } else if (object.find('.') != std::string_view::npos) {
    // (`self._env.path` of a property: what its def says it gives.)
    callee = object;
  }
  if (callee.empty() || callee.find_first_of("()[] ") != std::string_view::npos) return;
  auto result = python_method_result(caller, callee);
  if (!result) return;
  route.holder = std::move(result->first);
  route.fields.push_back({std::move(result->second), false, parser::FieldHop::Kind::Returns});
  route.fields.push_back({std::string(made.substr(dot + 1)), false, parser::FieldHop::Kind::Returns});
}

std::string_view CallLinker::python_module_class_name(const ParsedEntity* caller, std::string_view made) const {
  if (!parser::is_identifier(made) || class_named(made) || imported_.contains(std::string(made)) ||
      bound_locally(caller, made))
    return made;
  auto module_level = local_types_.find(nullptr);
  if (module_level == local_types_.end()) return made;
  auto held = module_level->second.find(std::string(made));
  if (held == module_level->second.end() || held->second == made) return made;
  std::string_view type = held->second;
  if (class_named(type)) return type;
  // What the file's function the variable was given the result of returns
  // (a factory's class), when that is one of the file's classes.
  CallEvidence ignored;
  python_function_result(type, ignored);
  return type != held->second && class_named(type) ? type : made;
}

void CallLinker::python_function_result(std::string_view& type, CallEvidence& route) const {
  const ParsedEntity* function = nullptr;
  for (const ParsedEntity* e : named(type))
    if (e->kind == parser::NodeKind::Function && !e->parent) function = e;
  if (function && function->return_type) {
    type = *function->return_type;
    // (What a module's function gives, `return logging.getLogger(name)`:
    // read as the file writes that call, as a local bound by it is.)
    if (type.starts_with(parser::python_module_call_mark())) type.remove_prefix(parser::python_module_call_mark().size());
    // (A collection's methods are the language's.)
    if (type.starts_with(parser::python_sequence_mark())) type = "list";
    else if (type.starts_with(parser::python_mapping_mark())) type = "dict";
  } else if (!function && imported_.contains(std::string(type)) && !(type.front() >= 'A' && type.front() <= 'Z')) {
    route.holder = std::string(type);
    route.fields.push_back({std::string(parser::call_result_hop()), false});
  }
}

void CallLinker::python_result_fields(std::string_view function, std::vector<parser::FieldHop> hops, std::string& type,
                                      CallEvidence& route) const {
  if (hops.empty()) return;
  std::string_view result = function;
  CallEvidence through;
  python_function_result(result, through);
  if (!through.holder.empty()) {
    route.holder = std::move(through.holder);
    route.fields = std::move(through.fields);
    route.fields.insert(route.fields.end(), std::make_move_iterator(hops.begin()), std::make_move_iterator(hops.end()));
    return;
  }
  if (result == function || !parser::python_class_name(result) || !parser::is_identifier(result)) return;
  if (!class_named(result)) {
    route.holder = std::string(result);
    route.fields = std::move(hops);
  } else if (hops.size() == 1) {
    type = std::string(field_type(std::string(result), hops.front().name));
  } else {
    type = std::string(field_chain_type(result, hops, route));
  }
}

std::optional<std::string> CallLinker::python_own_method_result(const ParsedEntity* caller, std::string_view made,
                                                                std::string_view called) const {
  if (!made.starts_with("self.") || !is_self_receiver(caller, "self")) return std::nullopt;
  const std::string_view method_name = made.substr(5);
  const std::optional<std::string> owner = owner_class(caller);
  if (!parser::is_identifier(method_name) || !owner) return std::nullopt;
  std::vector<std::string> elsewhere;
  const ParsedEntity* method = method_in_hierarchy(*owner, method_name, elsewhere);
  if (method == nullptr || method->kind != parser::NodeKind::Method || !method->return_type ||
      parser::python_collection_type(*method->return_type))
    return std::nullopt;
  std::string cls;
  if (*method->return_type == parser::python_self_type()) cls = *owner;
  else if (parser::python_class_name(*method->return_type) && class_named(*method->return_type)) cls = *method->return_type;
  // (Only where that class declares the method called itself: one it
  // takes from a base is the resolver's, which reads the whole hierarchy.)
  const bool declared = std::ranges::any_of(named(called), [&](const ParsedEntity* e) {
    return e->kind == parser::NodeKind::Method && e->parent && *e->parent == cls;
  });
  if (cls.empty() || !declared) return std::nullopt;
  return cls;
}

std::optional<std::pair<std::string, std::string>> CallLinker::python_method_result(const ParsedEntity* caller,
                                                                                    std::string_view made) const {
  const std::size_t dot = made.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view object = made.substr(0, dot);
  const std::string_view method = made.substr(dot + 1);
  if (!parser::is_identifier(method)) return std::nullopt;
  const bool capitalised = method.front() >= 'A' && method.front() <= 'Z';
  const std::string_view root = object.substr(0, object.find('.'));
  if (root.size() != object.size() && is_self_receiver(caller, root)) {
    // `self.nodes_manager.get_node(...)`: a method of the class the
    // caller's class's field holds.
    const std::string_view field = object.substr(root.size() + 1);
    const std::optional<std::string> owner = owner_class(caller);
    if (!parser::is_identifier(field) || !owner) return std::nullopt;
    const std::string_view held = field_type(*owner, field);
    if (!parser::python_class_name(held)) return std::nullopt;
    std::string cls(held.substr(held.rfind('.') == std::string_view::npos ? 0 : held.rfind('.') + 1));
    if (!parser::is_identifier(cls) || builtin_class(cls)) return std::nullopt;
    return std::make_pair(std::move(cls), std::string(method));
  }
  if (root.size() != object.size()) {
    // `mod.Factory.make()`: a class of an imported module, by its capital.
    const std::string_view cls = object.substr(root.size() + 1);
    if (!imported_.contains(std::string(root)) || bound_locally(caller, root) || !parser::is_identifier(cls) ||
        !parser::python_class_name(cls))
      return std::nullopt;
    return std::make_pair(std::string(cls), std::string(method));
  }
  if (!parser::is_identifier(root)) return std::nullopt;
  std::string cls;
  if (is_self_receiver(caller, root)) {
    if (auto owner = owner_class(caller)) cls = *owner;
  } else if (class_named(root) || (imported_.contains(std::string(root)) && !bound_locally(caller, root) &&
                                     parser::python_class_name(root))) {
    // A classmethod of the file's class or an imported one, by its
    // capital (`Outer.Inner()` makes an object of a nested class).
    if (capitalised) return std::nullopt;
    cls = std::string(root);
  } else if (const bool local = bound_locally(caller, root); local || !imported_.contains(std::string(root))) {
    const std::string_view held = typed_local(local ? caller : nullptr, root);
    const std::string_view last = held.substr(held.rfind('.') == std::string_view::npos ? 0 : held.rfind('.') + 1);
    if (!parser::is_identifier(last) || held.ends_with("()")) return std::nullopt;
    // An object of a class: the file's own, or one named by its capital.
    if (class_named(last) || parser::python_class_name(last)) cls = std::string(last);
  }
  if (cls.empty() || builtin_class(cls)) return std::nullopt;
  return std::make_pair(std::move(cls), std::string(method));
}

bool CallLinker::python_field_result_route(const ParsedEntity* caller, std::string_view made,
                                           parser::CallEvidence& route) const {
  // `self.<field>.<method>`, the field holding `self.<other>.<first>` or
  // `self.<first>`.
  const auto split = [](std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
      const std::size_t dot = text.find('.', from);
      parts.push_back(text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
      if (dot == std::string_view::npos) return parts;
      from = dot + 1;
    }
  };
  const std::vector<std::string_view> parts = split(made);
  if (parts.size() != 3 || !is_self_receiver(caller, parts[0]) || !parser::is_identifier(parts[1]) ||
      !parser::is_identifier(parts[2]))
    return false;
  const std::optional<std::string> owner = owner_class(caller);
  if (!owner) return false;
  const std::vector<std::string_view> held = split(field_type(*owner, parts[1]));
  // (The field's value as the class's methods wrote it, their own `self`.)
  if (held.size() < 2 || held.size() > 3 || held[0] != "self" ||
      !std::ranges::all_of(held, [](std::string_view part) { return parser::is_identifier(part); }))
    return false;
  std::string holder = *owner;
  if (held.size() == 3) {
    const std::string_view cls = field_type(*owner, held[1]);
    const std::string_view last = cls.substr(cls.rfind('.') == std::string_view::npos ? 0 : cls.rfind('.') + 1);
    if (!parser::python_class_name(cls) || !parser::is_identifier(last) || builtin_class(last)) return false;
    holder = std::string(last);
  }
  route.holder = std::move(holder);
  route.fields.push_back({std::string(held.back()), false, parser::FieldHop::Kind::Returns});
  route.fields.push_back({std::string(parts[2]), false, parser::FieldHop::Kind::Returns});
  return true;
}

bool CallLinker::held_at_call(const ParsedEntity* scope, std::string_view name) const {
  // (C and C++ calls keep no column: a lambda's or a member operator's
  // parameter holds on the lines of its text.)
  const bool lines_only = (file_.language == parser::Language::C || file_.language == parser::Language::Cpp) && call_line_ != 0 && call_column_line_ == 0;
  if (call_line_ == 0 || (call_line_ != call_column_line_ && !lines_only)) return true;
  const auto spans = parameter_spans_.find(scope);
  if (spans == parameter_spans_.end()) return true;
  const auto held = spans->second.find(std::string(name));
  if (held == spans->second.end()) return true;
  if (auto wide = scope_wide_locals_.find(scope);
      wide != scope_wide_locals_.end() && wide->second.contains(std::string(name)))
    return true;
  if (lines_only)
    return std::ranges::any_of(held->second, [&](const HeldSpan& span) {
      return span.from_line <= call_line_ && call_line_ <= span.to_line;
    });
  const auto at = std::pair(call_line_, call_column_);
  return std::ranges::any_of(held->second, [&](const HeldSpan& span) {
    return std::pair(span.from_line, span.from_column) <= at && at < std::pair(span.to_line, span.to_column);
  });
}

bool CallLinker::bound_locally(const ParsedEntity* caller, std::string_view name) const {
  for (const ParsedEntity* e = caller; e != nullptr && e != file_entity_; e = function_around(e)) {
    auto found = locals_.find(e);
    if (found == locals_.end() || !found->second.contains(std::string(name)) || !held_at_call(e, name)) continue;
    // (A Go name no binding holds on the call's line is not this one.)
    if (auto bound = go_bound_lines_.find(e); bound != go_bound_lines_.end() && call_line_ != 0)
      if (auto lines = bound->second.find(std::string(name)); lines != bound->second.end() &&
          std::ranges::none_of(lines->second, [&](const std::pair<std::uint64_t, std::uint64_t>& held) {
            return held.first <= call_line_ && (held.second == 0 || call_line_ <= held.second);
          }))
        continue;
    return true;
  }
  return false;
}

const ParsedEntity* CallLinker::function_around(const ParsedEntity* entity) const {
  if (const ParsedEntity* function = enclosing_function(entity)) return function;
  if (file_.language != parser::Language::Python) return nullptr;
  // A method of a class made inside a function (`class LazyFunction:` in
  // `lazy_function`) sees that function's names; the class body's own do
  // not reach its methods.
  const ParsedEntity* around = scope_parent(entity);
  while (around != nullptr && parser::is_class_like_kind(around->kind)) around = scope_parent(around);
  return around != nullptr && parser::is_callable_kind(around->kind) ? around : nullptr;
}

const ParsedEntity* CallLinker::defined_in_chain(const ParsedEntity* caller, std::string_view name) const {
  // (JavaScript's `const source = sink => { sink(v) }` beside a `const
  // sink = ...` of the function around: the parameter hides the helper.)
  const bool script = file_.language == parser::Language::JavaScript ||
                      file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx;
  // (A helper a block declares, `if (..) { const push = .. }`, is seen in
  // that block alone: a call after it is the function's other `push`.)
  const auto out_of_sight = [&](const ParsedEntity& candidate) {
    return script && call_line_ != 0 && candidate.visible_rows &&
           (call_line_ - 1 < candidate.visible_rows->first || candidate.visible_rows->second < call_line_ - 1);
  };
  // (Of two in sight, the block's own hides the function's.)
  const auto span = [](const ParsedEntity& candidate) {
    return candidate.visible_rows ? candidate.visible_rows->second - candidate.visible_rows->first
                                  : std::numeric_limits<std::uint64_t>::max();
  };
  for (const ParsedEntity* e = caller; e != nullptr && e != file_entity_; e = function_around(e)) {
    const ParsedEntity* seen = nullptr;
    for (const ParsedEntity* candidate : named(name))
      if (is_target_kind(*candidate, file_.language) && !candidate->property_only && !candidate->reassigned &&
          candidate->parent && *candidate->parent == e->name && enclosing_function(candidate) == e &&
          !out_of_sight(*candidate) && (seen == nullptr || (script && span(*candidate) < span(*seen))))
        seen = candidate;
    if (seen != nullptr) return seen;
    if (script)
      if (auto bound = locals_.find(e);
          bound != locals_.end() && bound->second.contains(std::string(name)) && held_at_call(e, name))
        return nullptr;
  }
  return nullptr;
}

const ParsedEntity* CallLinker::bound_in_class_body(const ParsedEntity* caller, std::string_view name,
                                                    std::uint64_t call_line) const {
  // A Python class body runs as its own scope: a bare name there is first
  // one the body bound above the call (`_T = _build(1)` after `def _build`,
  // a decorator defined in the class), which a method's body never sees.
  if (file_.language != parser::Language::Python || caller == nullptr || parser::is_callable_kind(caller->kind))
    return nullptr;
  for (const ParsedEntity* candidate : named(name))
    if (parser::is_callable_kind(candidate->kind) && candidate->parent && *candidate->parent == caller->name &&
        candidate->start_line + 1 < call_line && candidate->start_line >= caller->start_line &&
        candidate->end_line <= caller->end_line)
      return candidate;
  return nullptr;
}

bool CallLinker::annotated_plain_self(const ParsedEntity* caller, std::string_view receiver) const {
  if (file_.language != parser::Language::Python) return false;
  for (const ParsedEntity* e = caller; e != nullptr; e = enclosing_function(e)) {
    if (self_names_.contains(e)) return false;
    const bool declares = std::ranges::any_of(
        e->parameters, [&](const parser::ParsedParameter& p) { return parameter_identifier(p.name) == receiver; });
    if (!declares) continue;
    if (e->kind == parser::NodeKind::Method || (e->parent && class_named(*e->parent))) return false;
    const auto typed = local_types_.find(e);
    return typed != local_types_.end() && typed->second.contains(std::string(receiver));
  }
  return false;
}

bool CallLinker::is_self_receiver(const ParsedEntity* caller, std::string_view receiver) const {
  if (std::ranges::find(rules_.self_words, receiver) != rules_.self_words.end()) {
    // (Not a Python name the function binds itself, not as a parameter,
    // to a value nothing types: a loop's `for cls in mro: cls.goto(..)` in
    // a method of `self` calls each class of the order, never the caller's
    // own class's `goto`. `cls = type(self)` still names the class.)
    if (file_.language == parser::Language::Python)
      for (const ParsedEntity* e = caller; e != nullptr && e != file_entity_; e = function_around(e)) {
        if (std::ranges::any_of(e->parameters, [&](const parser::ParsedParameter& p) {
              return parameter_identifier(p.name) == receiver;
            }))
          break;
        auto bound = locals_.find(e);
        if (bound == locals_.end() || !bound->second.contains(std::string(receiver))) continue;
        if (typed_local(caller, receiver).empty()) return false;
        break;
      }
    return !annotated_plain_self(caller, receiver);
  }
  if (!rules_.first_parameter_is_self) return false;
  for (const ParsedEntity* e = caller; e != nullptr; e = enclosing_function(e))
    if (auto self = self_names_.find(e); self != self_names_.end()) return self->second == receiver;
  return false;
}

const ParsedEntity* CallLinker::function_whose_this(const ParsedEntity* caller, std::string_view receiver) const {
  if (!parser::is_identifier(receiver) || typed_local(caller, receiver) != "this") return nullptr;
  // (The innermost function binding the name is the one the call sees.)
  for (const ParsedEntity* e = caller; e != nullptr && e != file_entity_; e = function_around(e))
    if (auto types = local_types_.find(e); types != local_types_.end())
      if (auto held = types->second.find(std::string(receiver)); held != types->second.end())
        return held->second == "this" ? e : nullptr;
  return nullptr;
}

const ParsedEntity* CallLinker::function_of_held_literal(const ParsedEntity* caller, std::string_view receiver,
                                                          std::string_view name) const {
  if (!parser::is_identifier(receiver)) return nullptr;
  // The binding the caller sees: the innermost function's, else the
  // module's. (Any other binding of the name there, a parameter or a
  // second value, says nothing of a literal.)
  const ParsedEntity* scope = nullptr;
  for (const ParsedEntity* e = caller; e != nullptr && e != file_entity_; e = function_around(e)) {
    const auto found = locals_.find(e);
    if (found != locals_.end() && found->second.contains(std::string(receiver))) {
      scope = e;
      break;
    }
    if (std::ranges::any_of(e->parameters, [&](const parser::ParsedParameter& p) {
          return parameter_identifier(p.name) == receiver;
        }))
      return nullptr;
  }
  const auto held = literal_locals_.find(scope);
  if (held == literal_locals_.end()) return nullptr;
  const auto rows = held->second.find(std::string(receiver));
  if (rows == held->second.end()) return nullptr;
  // (Entities count rows from 0, bindings lines from 1. The literal's own
  // functions end with it; a literal nested in it ends before.)
  for (const ParsedEntity* e : named(name))
    if (e->property_only && e->object_literal_rows && e->object_literal_rows->first + 1 >= rows->second.first &&
        e->object_literal_rows->second + 1 == rows->second.second)
      return e;
  return nullptr;
}

std::string_view CallLinker::call_that_made(const ParsedEntity* caller, std::string_view local) const {
  const auto bound_at = bound_at_;
  std::string_view held = typed_local(caller, local);
  bound_at_ = bound_at;
  if (!held.ends_with("()")) return {};
  held.remove_suffix(2);
  return held;
}

bool CallLinker::package_call_result(const ParsedEntity* caller, std::string_view local) const {
  const std::string_view held = call_that_made(caller, local);
  if (held.empty()) return false;
  const std::size_t dot = held.find('.');
  const std::string_view head = held.substr(0, dot);
  if (!parser::is_identifier(head) || (dot != std::string_view::npos && !parser::is_identifier(held.substr(dot + 1))) ||
      !named(head).empty() || bound_locally(caller, head))
    return false;
  return imported_from_package(head);
}

bool CallLinker::imported_from_package(std::string_view name) const {
  const auto bindings = imported_.find(std::string(name));
  return bindings != imported_.end() && !bindings->second.empty() &&
         std::ranges::all_of(bindings->second, [](const parser::ImportBinding& binding) {
           return !binding.module.empty() && binding.module.front() != '.' && binding.module.front() != '/';
         });
}

const ParsedEntity* CallLinker::function_of_returned_literal(const ParsedEntity* caller, std::string_view receiver,
                                                              std::string_view name) const {
  std::string_view made = receiver;
  // (`this.b.open()` of the class's `private b = makeB()`.)
  if (receiver.starts_with("this.") && parser::is_identifier(receiver.substr(5))) {
    if (const std::optional<std::string> owner = owner_class(caller)) made = field_type(*owner, receiver.substr(5));
    if (!made.ends_with("()")) return nullptr;
  } else if (!made.ends_with("()")) {
    if (!parser::is_identifier(receiver) || !bound_locally(caller, receiver)) return nullptr;
    const auto bound_at = bound_at_;
    made = typed_local(caller, receiver);
    bound_at_ = bound_at;
  }
  if (!made.ends_with("()")) return nullptr;
  made.remove_suffix(2);
  // (A parameter or local of the factory's name is some other function.)
  if (!parser::is_identifier(made) || bound_locally(caller, made)) return nullptr;
  for (const ParsedEntity* e : named(name))
    if (e->property_only && e->returned_by == made) return e;
  return nullptr;
}

std::string_view CallLinker::python_nested_class_of_self(const ParsedEntity* caller, std::string_view type) const {
  const std::size_t dot = type.find('.');
  if (dot == std::string_view::npos || !is_self_receiver(caller, type.substr(0, dot))) return {};
  const std::string_view nested = type.substr(dot + 1);
  if (!parser::is_identifier(nested)) return {};
  const std::optional<std::string> owner = owner_class(caller);
  if (!owner) return {};
  const bool found = any_in_hierarchy(*owner, [&](std::string_view current) {
    return std::ranges::any_of(named(nested), [&](const ParsedEntity* e) {
      return e->kind == parser::NodeKind::Class && e->parent && *e->parent == current;
    });
  });
  return found ? nested : std::string_view();
}

bool CallLinker::builtin_class(std::string_view name) const {
  return file_.language == parser::Language::Python && name != "object" && rules_.builtins &&
         rules_.builtins->contains(name) && named(name).empty() && !imported_.contains(std::string(name));
}

std::optional<std::string_view> CallLinker::imported_base(std::string_view cls, std::string_view base) const {
  if (file_.language != parser::Language::Python) return std::nullopt;
  auto written = written_bases_.find(std::string(cls));
  if (written == written_bases_.end()) return std::nullopt;
  for (const std::string& text : written->second) {
    const std::size_t dot = text.find('.');
    const std::string_view root = std::string_view(text).substr(0, dot);
    if (!imported_.contains(std::string(root))) continue;
    // A dotted base is never the file's own class, though one of the file
    // may share its last name (socket.py's `class socket(_socket.socket)`).
    if (dot == std::string::npos ? text == base && !class_named(base)
                                 : std::string_view(text).ends_with("." + std::string(base)))
      return text;
  }
  return std::nullopt;
}

std::vector<std::string_view> CallLinker::imported_class_names(std::string_view local) const {
  if (file_.language != parser::Language::Python) return {local};
  auto imported = imported_.find(std::string(local));
  if (imported == imported_.end()) return {local};
  std::vector<std::string_view> names;
  for (const parser::ImportBinding& binding : imported->second) {
    const std::string_view member = member_of(binding);
    // (`import m as Base` binds a module, no class: the name says nothing.)
    if (member.empty() || !parser::is_identifier(member)) return {local};
    if (std::ranges::find(names, member) == names.end()) names.push_back(member);
  }
  return names.empty() ? std::vector<std::string_view>{local} : names;
}

std::vector<parser::ModuleRef> CallLinker::base_modules(std::string_view written, std::string_view name) const {
  std::vector<parser::ModuleRef> refs;
  const std::size_t dot = written.find('.');
  const std::string root(written.substr(0, dot));
  const std::string_view inner = dot == std::string_view::npos ? std::string_view() : written.substr(dot + 1);
  auto imported = imported_.find(root);
  if (imported == imported_.end()) return refs;
  for (const parser::ImportBinding& binding : imported->second)
    refs.push_back({binding.module, joined_path({member_of(binding), inner, name}), root});
  return refs;
}

std::vector<parser::ModuleRef> CallLinker::required_class_modules(std::string_view base, std::string_view name) const {
  std::vector<parser::ModuleRef> refs;
  if (file_.language != parser::Language::JavaScript || class_named(base)) return refs;
  auto bound = imported_.find(std::string(base));
  if (bound == imported_.end()) return refs;
  for (const parser::ImportBinding& binding : bound->second)
    if (member_of(binding).empty() && !binding.default_export &&
        (binding.module.starts_with("./") || binding.module.starts_with("../")))
      refs.push_back({binding.module, joined_path({"exports", name}), {}});
  return refs;
}

CallLink CallLinker::beyond_file(std::vector<std::string> elsewhere, const std::vector<std::string>& imported,
                                 std::string_view name) const {
  CallLink link;
  auto last_name = [](std::string_view written) {
    return std::string(written.substr(written.rfind('.') == std::string_view::npos ? 0 : written.rfind('.') + 1));
  };
  if (elsewhere.empty())
    for (const std::string& written : imported)
      for (parser::ModuleRef& ref : base_modules(written, name)) link.evidence.modules.push_back(std::move(ref));
  for (const std::string& base : elsewhere)
    for (parser::ModuleRef& ref : required_class_modules(base, name)) link.evidence.modules.push_back(std::move(ref));
  // By name only a base the file defines no class of the name of: one it
  // does (`class sdist(orig.sdist)`) would be found as itself or a stranger.
  for (const std::string& written : imported)
    if (!class_named(last_name(written))) elsewhere.push_back(last_name(written));
  if (elsewhere.empty()) return link;
  link.evidence.owner = std::move(elsewhere.front());
  link.evidence.bases.assign(std::make_move_iterator(elsewhere.begin() + 1), std::make_move_iterator(elsewhere.end()));
  return link;
}

const ParsedEntity* CallLinker::rebound_in_class_body(const ParsedEntity* first, const Entities& methods) const {
  // The body's own level: the leftmost of the class's methods. A def
  // deeper in (`if sys.version_info ...:` twins, unknown tests) says
  // nothing of which runs.
  if (!first->parent) return first;
  std::uint64_t body_col = first->start_col;
  for (const ParsedEntity* e : methods) body_col = std::min(body_col, e->start_col);
  if (first->start_col != body_col) return first;
  const ParsedEntity* last = first;
  for (const ParsedEntity* e : methods) {
    if (e->start_line <= last->start_line || e->start_col != body_col || e->parent != first->parent) continue;
    if (is_overload_stub(*e) || e->property_only) continue;
    if (!untaken_.empty() && parser::in_untaken_branch(untaken_, e->start_line)) continue;
    // (`@name.setter def name` is the property's other half, no new method.)
    const std::string half = e->name + ".";
    if (std::ranges::any_of(e->decorators, [&](const parser::ParsedDecorator& d) { return d.name.starts_with(half); }))
      continue;
    // (Two classes of one name, each defining the method: another class.)
    const bool other_class = std::ranges::any_of(named(*first->parent), [&](const ParsedEntity* cls) {
      return parser::is_class_like_kind(cls->kind) && last->start_line < cls->start_line && cls->start_line < e->start_line;
    });
    if (other_class) break;
    last = e;
  }
  return last;
}

const ParsedEntity* CallLinker::method_in_hierarchy(const std::string& owner, std::string_view name,
                                                    std::vector<std::string>& elsewhere, bool* builtin_base,
                                                    std::vector<std::string>* imported) const {
  std::deque<std::string> queue{owner};
  std::unordered_set<std::string> seen;
  while (!queue.empty()) {
    std::string current = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(current).second) continue;
    if (auto methods = methods_.find(method_key(current, name)); methods != methods_.end()) {
      const ParsedEntity* stub = nullptr;
      // Same-named classes keep their methods under one key: the class
      // the call sees holds the one meant.
      const ParsedEntity* seen = methods->second.size() > 1 ? class_seen_at_call(current) : nullptr;
      // An object literal's function written in a field's value (`g = new
      // Gesture({ now: () => this.now() })`) belongs to that object, not
      // the class: the class's own member of the name comes first.
      const ParsedEntity* literal = nullptr;
      for (const ParsedEntity* method : methods->second) {
        if (seen && (method->start_line < seen->start_line || seen->end_line < method->end_line)) continue;
        if (file_.language == parser::Language::Python && is_overload_stub(*method)) {
          if (!stub) stub = method;
          continue;
        }
        if (method->property_only) {
          if (!literal) literal = method;
          continue;
        }
        return file_.language == parser::Language::Python ? rebound_in_class_body(method, methods->second) : method;
      }
      if (stub) return stub;
      if (literal) return literal;
    }
    // A Python class nested in one of the hierarchy (`class IMAP4: class
    // error(Exception)`, raised as `self.error(...)`): calling it makes one.
    if (file_.language == parser::Language::Python)
      for (const ParsedEntity* e : named(name))
        if (e->kind == parser::NodeKind::Class && e->parent && *e->parent == current) return e;
    if (!class_named(current)) {
      if (builtin_class(current)) {
        if (builtin_base) *builtin_base = true;
        continue;
      }
      // Defined in another file: its methods and bases are the store's.
      // (A Python base imported under a second name, `from ..sansio.response
      // import Response as _SansIOResponse`, is that module's class of its
      // own name. Imported in two places, the C module's class or else the
      // pure one's, both are named, the first written first: a class
      // outside the project is none of the store's, and the next one is.)
      for (std::string_view imported_as : imported_class_names(current)) elsewhere.emplace_back(imported_as);
      continue;
    }
    if (auto bases = bases_.find(current); bases != bases_.end())
      for (std::string_view base : bases->second) {
        // A C# class named as its own base (`class File : TagLib.File`)
        // extends another class of that name, another file's: its methods
        // are the store's to search, not nothing.
        if (file_.language == parser::Language::CSharp && base == current) {
          if (std::ranges::find(elsewhere, base) == elsewhere.end()) elsewhere.emplace_back(base);
          continue;
        }
        if (imported)
          if (std::optional<std::string_view> written = imported_base(current, base)) {
            if (std::ranges::find(*imported, *written) == imported->end()) imported->emplace_back(*written);
            continue;
          }
        queue.emplace_back(base);
      }
  }
  return nullptr;
}

namespace {

// The type `((T) x)` casts its object to, as written (its type arguments
// left off); none for a receiver that is no such parenthesised cast.
std::optional<std::string_view> java_cast_type(std::string_view receiver) {
  if (!receiver.starts_with('(') || !receiver.ends_with(')')) return std::nullopt;
  int depth = 0;
  for (std::size_t i = 0; i + 1 < receiver.size(); ++i) {
    if (receiver[i] == '(') ++depth;
    else if (receiver[i] == ')' && --depth == 0) return std::nullopt;
  }
  const std::string_view inner = base::trim(receiver.substr(1, receiver.size() - 2));
  if (!inner.starts_with('(')) return std::nullopt;
  const std::size_t close = inner.find(')');
  if (close == std::string_view::npos || base::trim(inner.substr(close + 1)).empty()) return std::nullopt;
  std::string_view type = base::trim(inner.substr(1, close - 1));
  type = base::trim(type.substr(0, type.find('<')));
  const std::string_view simple = type.substr(type.rfind('.') + 1);
  if (!parser::is_identifier(simple) || !(simple.front() >= 'A' && simple.front() <= 'Z')) return std::nullopt;
  if (type.starts_with("java.") || type.starts_with("javax.")) return type;
  return simple;
}

// The type a Go conversion gives that writes its type in parentheses
// (`(*time.Duration)(d)`, `(*T)(nil)`, `(Message)(m)`), as written, its
// `*` left off; "" for any other receiver (`(*p)`, `(f)(x)`'s type is
// told by the caller, which knows what names a type).
std::string_view go_parenthesised_conversion(std::string_view receiver) {
  receiver = base::trim(receiver);
  if (!receiver.starts_with('(') || !receiver.ends_with(')')) return {};
  const auto group_end = [](std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '(') ++depth;
      else if (text[i] == ')' && --depth == 0) return i;
    return std::string_view::npos;
  };
  const std::size_t close = group_end(receiver);
  if (close == std::string_view::npos) return {};
  const std::string_view operand = receiver.substr(close + 1);
  if (!operand.starts_with('(') || group_end(operand) != operand.size() - 1) return {};
  std::string_view type = base::trim(receiver.substr(1, close - 1));
  if (type.starts_with('*')) type = base::trim(type.substr(1));
  const std::size_t dot = type.find('.');
  if (!parser::is_identifier(type.substr(0, dot)) ||
      (dot != std::string_view::npos && !parser::is_identifier(type.substr(dot + 1))))
    return {};
  return type;
}

// The type a C++ named cast converts its operand to, as written
// (`Token *` of `const_cast<Token *>(tok)`, `Element*` of
// `(static_cast<Element*>(node))`); none for a receiver that is no such
// cast as a whole.
std::optional<std::string_view> cpp_cast_type(std::string_view receiver) {
  receiver = base::trim(receiver);
  // (Parentheses around the whole cast.)
  while (receiver.starts_with('(') && receiver.ends_with(')')) {
    int depth = 0;
    bool whole = true;
    for (std::size_t i = 0; i + 1 < receiver.size() && whole; ++i) {
      if (receiver[i] == '(') ++depth;
      else if (receiver[i] == ')' && --depth == 0) whole = false;
    }
    if (!whole) break;
    receiver = base::trim(receiver.substr(1, receiver.size() - 2));
  }
  std::size_t at = 0;
  while (at < receiver.size() && parser::is_identifier(receiver.substr(at, 1))) ++at;
  const std::string_view keyword = receiver.substr(0, at);
  if (keyword != "static_cast" && keyword != "const_cast" && keyword != "dynamic_cast" && keyword != "reinterpret_cast")
    return std::nullopt;
  while (at < receiver.size() && (receiver[at] == ' ' || receiver[at] == '\t')) ++at;
  if (at >= receiver.size() || receiver[at] != '<') return std::nullopt;
  const std::size_t open = at;
  int angles = 0;
  for (; at < receiver.size(); ++at) {
    if (receiver[at] == '<') ++angles;
    else if (receiver[at] == '>' && --angles == 0) break;
  }
  if (at >= receiver.size()) return std::nullopt;
  const std::string_view type = base::trim(receiver.substr(open + 1, at - open - 1));
  std::size_t paren = at + 1;
  while (paren < receiver.size() && (receiver[paren] == ' ' || receiver[paren] == '\t')) ++paren;
  if (paren >= receiver.size() || receiver[paren] != '(' || !receiver.ends_with(')') || type.empty())
    return std::nullopt;
  // (The operand's parentheses close at the end: not `static_cast<A*>(x)->b()`.)
  int depth = 0;
  for (std::size_t i = paren; i < receiver.size(); ++i) {
    if (receiver[i] == '(') ++depth;
    else if (receiver[i] == ')' && --depth == 0 && i + 1 != receiver.size()) return std::nullopt;
  }
  // (`const_cast<const Token*>(this)->tokAt(i)` calls the const overload
  // of the caller's own method, which the caller's class decides apart.)
  if (base::trim(receiver.substr(paren + 1, receiver.size() - paren - 2)) == "this") return std::nullopt;
  return type;
}

}  // namespace

std::string_view CallLinker::java_call_result(const ParsedEntity* caller, std::string_view receiver) const {
  // Whether the call opening at `open` closes at the end, its anonymous
  // class body included (not `a(x).b(y)`).
  const auto one_call = [&](std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < receiver.size(); ++i) {
      const char c = receiver[i];
      if (c == '(' || c == '{') ++depth;
      else if ((c == ')' || c == '}') && --depth == 0 && i + 1 != receiver.size() &&
               !(c == ')' && base::trim(receiver.substr(i + 1)).starts_with('{')))
        return false;
    }
    return depth == 0;
  };
  if (receiver.starts_with("new ")) {
    // `new JUnitCore().run()`, `new Callable() { ... }.call()`: the class made.
    const std::size_t open = receiver.find('(');
    if (open == std::string_view::npos || !one_call(open)) return {};
    std::string_view made = receiver.substr(4, receiver.find_first_of("(<", 4) - 4);
    while (!made.empty() && made.back() == ' ') made.remove_suffix(1);
    if (const std::size_t dot = made.rfind('.'); dot != std::string_view::npos) made = made.substr(dot + 1);
    return parser::is_identifier(made) ? made : std::string_view();
  }
  // `Foo.class.getName()`, `x.getClass().getSimpleName()`: a Class.
  if (receiver.ends_with(".class") || receiver == "getClass()" || receiver.ends_with(".getClass()")) return "Class";
  // `((SSLSocket) socket).getEnabledProtocols()`: the class cast to (one
  // the file writes with its package, `javax.net.ssl.SSLServerSocket`, so).
  if (std::optional<std::string_view> cast = java_cast_type(receiver)) return *cast;
  if (receiver.starts_with("this.")) receiver.remove_prefix(5);
  const std::size_t open = receiver.find('(');
  if (open == std::string_view::npos || !receiver.ends_with(')') || !parser::is_identifier(receiver.substr(0, open)) ||
      !one_call(open))
    return {};
  const std::optional<std::string> owner = owner_class(caller);
  if (!owner) return {};
  std::vector<std::string> elsewhere;
  const ParsedEntity* method = method_in_hierarchy(*owner, receiver.substr(0, open), elsewhere);
  if (method == nullptr || !method->return_type) return {};
  return parser::java_class_name(*method->return_type);
}

namespace {

// Go: the type `new(T)` at the start of `receiver` names (as written) and
// the chain after it ("" for the object itself); none when the receiver
// starts otherwise.
std::optional<std::pair<std::string_view, std::string_view>> go_new_receiver(std::string_view receiver) {
  if (!receiver.starts_with("new(")) return std::nullopt;
  int depth = 0;
  for (std::size_t i = 3; i < receiver.size(); ++i) {
    if (receiver[i] == '(' || receiver[i] == '[') ++depth;
    else if ((receiver[i] == ')' || receiver[i] == ']') && --depth == 0) {
      const std::string_view type = base::trim(receiver.substr(4, i - 4));
      const std::string_view rest = receiver.substr(i + 1);
      if (type.empty() || (!rest.empty() && !rest.starts_with('.'))) return std::nullopt;
      return std::pair(type, rest.empty() ? rest : rest.substr(1));
    }
  }
  return std::nullopt;
}

// One step of a Java chain of names and calls: the name, and its call's
// number of arguments (-1 for a name that is no call).
struct JavaStep {
  std::string_view name;
  int arguments = -1;
};

// Past the blanks and comments at `i` of Java text: a chain written one
// call a line (`builder()\n    .enable(..) // why\n    .build()`) is the
// same chain as on one line.
std::size_t past_java_blanks(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
      ++i;
    } else if (text.substr(i).starts_with("//")) {
      const std::size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (text.substr(i).starts_with("/*")) {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  return i;
}

// The steps of `text` as a chain of names and calls (`doc.select("a,
// b").first()`); none when it is anything else (an index, a literal, a
// cast, `new`).
std::optional<std::vector<JavaStep>> java_chain_steps(std::string_view text) {
  std::vector<JavaStep> steps;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '$'))
      ++i;
    JavaStep step{text.substr(start, i - start)};
    if (!parser::is_identifier(step.name)) return std::nullopt;
    // (A blank may stand before the arguments: `data.Mid (offset, 4)`.)
    if (const std::size_t open = past_java_blanks(text, i); open < text.size() && text[open] == '(') i = open;
    if (i < text.size() && text[i] == '(') {
      // Its arguments, counted by the commas outside brackets and quotes.
      int depth = 0, commas = 0;
      bool any = false;
      for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
          for (++i; i < text.size() && text[i] != c; ++i)
            if (text[i] == '\\') ++i;
          any = true;
          continue;
        }
        if (c == '(' || c == '[' || c == '{') {
          if (depth++ > 0) any = true;
        } else if (c == ')' || c == ']' || c == '}') {
          if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
          ++commas;
        } else if (c != ' ' && c != '\n' && c != '\t') {
          any = true;
        }
      }
      if (i == text.size()) return std::nullopt;
      ++i;
      step.arguments = any ? commas + 1 : 0;
    }
    steps.push_back(step);
    i = past_java_blanks(text, i);
    if (i == text.size()) break;
    if (text[i] != '.') return std::nullopt;
    i = past_java_blanks(text, i + 1);
  }
  if (steps.empty() || i != text.size()) return std::nullopt;
  return steps;
}

// The class `new Foo<T>(..)` makes at the start of `text` (its last name)
// and the chain of calls written after it (`append(y)` of
// `new Foo(x).append(y)`); none when the object is all there is, or an
// anonymous class's body follows it.
std::optional<std::pair<std::string_view, std::string_view>> java_made_then(std::string_view text) {
  const std::size_t open = text.find('(');
  if (!text.starts_with("new ") || open == std::string_view::npos) return std::nullopt;
  std::string_view made = base::trim(text.substr(4, text.find_first_of("(<", 4) - 4));
  if (const std::size_t dot = made.rfind('.'); dot != std::string_view::npos) made = made.substr(dot + 1);
  if (!parser::is_identifier(made)) return std::nullopt;
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && --depth == 0) {
      const std::string_view rest = text.substr(past_java_blanks(text, i + 1));
      if (!rest.starts_with('.') || rest.size() == 1) return std::nullopt;
      return std::pair(made, rest.substr(past_java_blanks(rest, 1)));
    }
  }
  return std::nullopt;
}

// `ColorScheme.Builder` of `new ColorScheme.Builder(x)` (a package's names
// left off, type arguments too), when the object made is all the text is;
// nullopt for a class written by its simple name or anything else.
std::optional<std::string> java_made_member_path(std::string_view text) {
  if (!text.starts_with("new ") || !text.ends_with(')')) return std::nullopt;
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && --depth == 0 && i + 1 != text.size()) return std::nullopt;
  }
  std::string path;
  for (char c : text.substr(4, text.find_first_of("(<", 4) - 4))
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') path += c;
  // (A package's names are in lower case: the path starts at its class.)
  while (!path.empty() && !(path.front() >= 'A' && path.front() <= 'Z')) {
    const std::size_t dot = path.find('.');
    if (dot == std::string::npos) return std::nullopt;
    path.erase(0, dot + 1);
  }
  if (path.find('.') == std::string::npos) return std::nullopt;
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t dot = std::min(path.find('.', from), path.size());
    if (!parser::is_identifier(std::string_view(path).substr(from, dot - from))) return std::nullopt;
    from = dot + 1;
  }
  return path;
}

}  // namespace

std::string_view CallLinker::java_static_import_class(std::string_view member) const {
  const auto imported = imported_.find(std::string(member));
  if (imported == imported_.end()) return {};
  std::string_view from;
  for (const parser::ImportBinding& binding : imported->second) {
    if (binding.member != member || binding.module.empty()) return {};
    const std::string_view cls = std::string_view(binding.module).substr(binding.module.rfind('.') + 1);
    if (!from.empty() && from != cls) return {};
    from = cls;
  }
  // (A platform class's, `Arrays.asList`, returns none of the project's
  // objects: no class to start at.)
  if (from.empty() || imported->second.front().module.starts_with("java.") ||
      imported->second.front().module.starts_with("javax."))
    return {};
  return from;
}

void CallLinker::java_result_route(const ParsedEntity* caller, std::string_view receiver, CallEvidence& route) const {
  if (receiver.starts_with("new ")) {
    // `new ToStringBuilder(x).append(y).toString()`: the chain starts at
    // the class made, each later step its method's declared result.
    std::optional<std::pair<std::string_view, std::string_view>> made = java_made_then(receiver);
    if (!made) return;
    const std::optional<std::vector<JavaStep>> chain = java_chain_steps(made->second);
    if (!chain || std::ranges::any_of(*chain, [](const JavaStep& step) { return step.arguments < 0; })) return;
    route.holder = std::string(made->first);
    for (const JavaStep& step : *chain)
      route.fields.push_back({std::string(step.name), false, parser::FieldHop::Kind::Returns, step.arguments});
    return;
  }
  if (receiver.starts_with("this.")) receiver.remove_prefix(5);
  // (Fields of what a call returns are not followed: a class's node keeps
  // no field types for the resolver to read.)
  std::optional<std::vector<JavaStep>> chain = java_chain_steps(receiver);
  if (!chain || chain->back().arguments < 0) return;
  // `CommandLine.Model.ArgGroupSpec.builder().build()`: a member class
  // named with the classes it is nested in starts the chain as its simple
  // name would (a capitalised name with lower case in it is a class,
  // `Foo.CONSTANT` a field).
  const auto class_like = [](std::string_view name) {
    return !name.empty() && name.front() >= 'A' && name.front() <= 'Z' &&
           std::ranges::any_of(name, [](char c) { return c >= 'a' && c <= 'z'; });
  };
  // (Of another file's classes only: a chain through the file's own is
  // the file's to link, `CSVFormat.Predefined.valueOf(f).getFormat()`
  // through an enum's implicit method among them.)
  if (std::size_t classes = 0; !bound_locally(caller, chain->front().name) && !class_named(chain->front().name)) {
    while (classes + 1 < chain->size() && (*chain)[classes].arguments < 0 && class_like((*chain)[classes].name)) ++classes;
    if (classes > 1 && (*chain)[classes - 1].arguments < 0) chain->erase(chain->begin(), chain->begin() + (classes - 1));
  }
  // `Style.DEBUG.apply(ansi).a(m)`: a constant in capitals of another
  // file's class is an object of that class, as for a call on it.
  if (chain->size() >= 3 && (*chain)[0].arguments < 0 && (*chain)[1].arguments < 0 &&
      class_like((*chain)[0].name) && !bound_locally(caller, (*chain)[0].name) &&
      class_named((*chain)[0].name) == nullptr && java_class_constant((*chain)[0].name, (*chain)[1].name))
    chain->erase(chain->begin() + 1);
  const std::vector<JavaStep>& steps = *chain;
  if (std::any_of(steps.begin() + 1, steps.end(), [](const JavaStep& step) { return step.arguments < 0; })) return;
  std::string_view holder;
  // (The one type argument the local or field is declared with: `Waiter`
  // of `PooledObject<Waiter>`.)
  std::string_view argument;
  std::size_t first_hop = 1;
  const std::string_view head = steps.front().name;
  if (steps.front().arguments >= 0) {
    // `getTestClass().getJavaClass()`: a method of the caller's class,
    // defined here (its declared result), or in a base another file
    // declares, where the resolver reads it.
    const std::optional<std::string> owner = owner_class(caller);
    if (!owner) return;
    std::vector<std::string> elsewhere;
    const ParsedEntity* method = method_in_hierarchy(*owner, head, elsewhere);
    if (method != nullptr) {
      if (!method->return_type) return;
      holder = parser::java_class_name(*method->return_type);
    } else if (!elsewhere.empty()) {
      route.holder = *owner;
      first_hop = 0;
    } else if (std::string_view from = java_static_import_class(head); !from.empty()) {
      // `is(a).between(b, c)` of `import static ..ComparableUtils.is;`:
      // the result of that class's static method, as `ComparableUtils.
      // is(a)` would be read.
      route.holder = std::string(from);
      first_hop = 0;
    } else {
      return;
    }
  } else if (bound_locally(caller, head)) {
    // `doc.body().html()`: the local's or parameter's declared class.
    holder = parser::java_class_name(typed_local(caller, head));
    const std::uint64_t bound_at = bound_at_;
    argument = typed_local(caller, std::string(head) + std::string(parser::kJavaTypeArgumentSuffix));
    bound_at_ = bound_at;
  } else if (!imported_.contains(std::string(head))) {
    // A field of the caller's class or of an enclosing one.
    if (auto owner = owner_class(caller))
      for (const ParsedEntity* cls = class_named(*owner); holder.empty();) {
        holder = parser::java_class_name(field_type(cls ? cls->name : *owner, head));
        if (!holder.empty())
          argument = field_type(cls ? cls->name : *owner, std::string(head) + std::string(parser::kJavaTypeArgumentSuffix));
        if (cls == nullptr || !cls->parent) break;
        cls = class_named(*cls->parent);
        if (cls == nullptr) break;
      }
    // (`parser.nonOptions().ofType(..)` of a field a base of another file
    // declares: the route starts at that field, which the resolver reads
    // there.)
    if (holder.empty() && !(head.front() >= 'A' && head.front() <= 'Z') &&
        field_of_base_elsewhere(caller, head, route))
      first_hop = 0;
  }
  // `Jsoup.parse(html).body()`: a class named as the receiver, its static
  // method's result.
  if (holder.empty() && first_hop == 1 && !bound_locally(caller, head) && head.front() >= 'A' && head.front() <= 'Z' &&
      std::ranges::any_of(head, [](char c) { return c >= 'a' && c <= 'z'; }) &&
      (class_named(head) != nullptr || named(head).empty()))
    holder = head;
  if (first_hop == 0 && !route.fields.empty()) {
    // (Started at a base's field: the calls after it.)
    first_hop = 1;
  } else if (first_hop == 1) {
    // A type parameter (`T item`) stands for some class the file does not say.
    if (holder.empty() || std::ranges::none_of(holder, [](char c) { return c >= 'a' && c <= 'z'; })) return;
    route.holder = std::string(holder);
    // One type argument, a class (`PooledObject<Waiter>`), kept for the
    // resolver: what a method returning the class's type parameter gives.
    if (!argument.empty()) route.holder += "<" + std::string(argument) + ">";
  }
  for (std::size_t i = first_hop; i < steps.size(); ++i)
    route.fields.push_back({std::string(steps[i].name), false, parser::FieldHop::Kind::Returns, steps[i].arguments});
}

const ParsedEntity* CallLinker::java_class_around(std::uint64_t row, const ParsedEntity* inner) const {
  const ParsedEntity* around = nullptr;
  for (const ParsedEntity& e : file_.entities)
    if (&e != inner && parser::is_class_like_kind(e.kind) && e.start_line <= row && row <= e.end_line &&
        (!inner || (inner->end_line <= e.end_line &&
                    (e.start_line < inner->start_line || e.end_line > inner->end_line))) &&
        (!around || e.start_line >= around->start_line))
      around = &e;
  return around;
}

const ParsedEntity* CallLinker::java_local_class_method(const ParsedEntity* cls) const {
  const ParsedEntity* outer = java_class_around(cls->start_line, cls);
  // (Entities keep lines only: a class written on one line with its
  // methods, `interface Factory { Object create(); }`, lies in none of
  // them, nor in a method of exactly its lines.)
  const auto holds = [&](const ParsedEntity& e) {
    return e.parent != cls->name && e.start_line <= cls->start_line && cls->end_line <= e.end_line &&
           (e.start_line < cls->start_line || cls->end_line < e.end_line);
  };
  const ParsedEntity* in = nullptr;
  for (const ParsedEntity& e : file_.entities)
    if (parser::is_callable_kind(e.kind) && holds(e) && (!outer || e.start_line >= outer->start_line) &&
        (!in || e.start_line >= in->start_line))
      in = &e;
  return in;
}

bool CallLinker::java_unseen_local(const ParsedEntity& e, std::uint64_t row) const {
  const ParsedEntity* cls = parser::is_class_like_kind(e.kind) ? &e : java_class_around(e.start_line);
  if (cls == nullptr) return false;
  const ParsedEntity* in = java_local_class_method(cls);
  return in != nullptr && (row < in->start_line || in->end_line < row);
}

const ParsedEntity* CallLinker::java_class_at(std::uint64_t row, std::string_view path) const {
  const auto declared_in = [&](const ParsedEntity* cls) { return java_local_class_method(cls); };
  // A class nested directly in `outer` (nullptr: a top-level class).
  const auto nested_in = [&](const ParsedEntity* outer, std::string_view name) -> const ParsedEntity* {
    for (const ParsedEntity* e : named(name)) {
      if (!parser::is_class_like_kind(e->kind) || declared_in(e) != nullptr) continue;
      if (outer == nullptr ? !e->parent.has_value()
                           : e->parent && *e->parent == outer->name && e->start_line > outer->start_line &&
                                 e->end_line <= outer->end_line && java_class_around(e->start_line, e) == outer)
        return e;
    }
    return nullptr;
  };
  const std::size_t dot = path.find('.');
  const std::string_view first = path.substr(0, dot);
  // A local class declared above the row in a method around it comes
  // first (`class A {..}` in a test, beside the test class's own `A`).
  const ParsedEntity* found = nullptr;
  for (const ParsedEntity* e : named(first))
    if (parser::is_class_like_kind(e->kind) && e->start_line <= row && (!found || e->start_line > found->start_line))
      if (const ParsedEntity* in = declared_in(e); in && in->start_line <= row && row <= in->end_line) found = e;
  for (const ParsedEntity* around = found ? nullptr : java_class_around(row); around && !found;) {
    found = around->name == first ? around : nested_in(around, first);
    around = java_class_around(around->start_line, around);
  }
  if (!found) found = nested_in(nullptr, first);
  for (std::string_view rest = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
       found && !rest.empty();) {
    const std::size_t next = rest.find('.');
    found = nested_in(found, rest.substr(0, next));
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  return found;
}

std::optional<CallLink> CallLinker::java_made_chain_link(std::string_view receiver, std::string_view name) const {
  if (!receiver.starts_with("new ") || call_line_ == 0) return std::nullopt;
  const std::size_t open = receiver.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view path = base::trim(receiver.substr(4, receiver.find_first_of("(<", 4) - 4));
  // The constructor's arguments, then the steps written after them.
  std::size_t close = open;
  for (int depth = 0; close < receiver.size(); ++close) {
    const char c = receiver[close];
    if (c == '"' || c == '\'') {
      for (++close; close < receiver.size() && receiver[close] != c; ++close)
        if (receiver[close] == '\\') ++close;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if ((c == ')' || c == ']' || c == '}') && --depth == 0) break;
  }
  if (close >= receiver.size()) return std::nullopt;
  const std::string_view after = receiver.substr(close + 1);
  std::vector<JavaStep> steps;
  if (!after.empty()) {
    // (An anonymous class's body, `new Foo() { .. }.run()`, is another class.)
    if (!after.starts_with('.')) return std::nullopt;
    std::optional<std::vector<JavaStep>> chain = java_chain_steps(after.substr(1));
    if (!chain || std::ranges::any_of(*chain, [](const JavaStep& step) { return step.arguments < 0; }))
      return std::nullopt;
    steps = std::move(*chain);
  }
  const ParsedEntity* cls = java_class_at(call_line_ - 1, path);
  if (cls == nullptr) return std::nullopt;
  for (const JavaStep& step : steps) {
    const ParsedEntity* method = java_own_method(cls, step.name, step.arguments);
    if (method == nullptr || !method->return_type) return std::nullopt;
    // Its result as the method's own place scopes the name written.
    std::string_view written = base::trim(std::string_view(*method->return_type).substr(0, method->return_type->find('<')));
    if (written.find('[') != std::string_view::npos || written.empty()) return std::nullopt;
    cls = java_class_at(method->start_line, written);
    if (cls == nullptr) return std::nullopt;
  }
  const ParsedEntity* method = java_own_method(cls, name, -1);
  if (method == nullptr) return std::nullopt;
  return CallLink{CallLink::Kind::Target, method, {}, std::nullopt};
}

const ParsedEntity* CallLinker::java_own_method(const ParsedEntity* holder, std::string_view method,
                                                int arguments) const {
  const ParsedEntity* best = nullptr;
  int best_fit = 0;
  for (const ParsedEntity* e : named(method)) {
    if (!parser::is_callable_kind(e->kind) || !e->parent || *e->parent != holder->name ||
        e->start_line < holder->start_line || e->end_line > holder->end_line || java_class_around(e->start_line) != holder)
      continue;
    const int score = arguments < 0 ? 0 : fit(*e, static_cast<std::size_t>(arguments), {});
    if (!best || score > best_fit) {
      best = e;
      best_fit = score;
    }
  }
  return best;
}

std::optional<std::string_view> CallLinker::java_mocked_object(std::string_view receiver) const {
  constexpr std::string_view kMockito = "org.mockito.Mockito";
  // (`import org.mockito.Mockito;`, or `import static
  // org.mockito.Mockito.verify;` for the bare name.)
  const auto from_mockito = [&](std::string_view name, bool member) {
    auto imported = imported_.find(std::string(name));
    return imported != imported_.end() &&
           std::ranges::any_of(imported->second, [&](const parser::ImportBinding& b) {
             return b.module == kMockito && (member ? b.member == name : b.member.empty());
           });
  };
  std::string_view call = receiver;
  bool qualified = false;
  if (call.starts_with("Mockito.")) {
    if (!from_mockito("Mockito", false)) return std::nullopt;
    call.remove_prefix(8);
    qualified = true;
  }
  const std::size_t open = call.find('(');
  if (open == std::string_view::npos || !call.ends_with(')')) return std::nullopt;
  const std::string_view name = call.substr(0, open);
  if (name != "verify" && name != "spy") return std::nullopt;
  if (!qualified && !from_mockito(name, true) && std::ranges::find(star_modules_, kMockito) == star_modules_.end())
    return std::nullopt;
  std::vector<std::string_view> arguments =
      base::split_outside_brackets(call.substr(open + 1, call.size() - open - 2), ',');
  if (arguments.empty()) return std::nullopt;
  std::string_view object = base::trim(arguments.front());
  if (object.starts_with("this.")) object.remove_prefix(5);
  if (!parser::is_identifier(object)) return std::nullopt;
  // (The one call, to the end: not `verify(a).b(c)`.)
  int depth = 0;
  for (std::size_t i = open; i + 1 < call.size(); ++i) {
    if (call[i] == '(') ++depth;
    else if (call[i] == ')' && --depth == 0) return std::nullopt;
  }
  return object;
}

std::string CallLinker::java_imported_member_path(std::string_view simple) const {
  auto imported = imported_.find(std::string(simple));
  if (imported == imported_.end() || imported->second.size() != 1) return {};
  const parser::ImportBinding& binding = imported->second.front();
  if (!binding.member.empty() || binding.module.starts_with("java.") || binding.module.starts_with("javax."))
    return {};
  // (A package's names are in lower case: the path starts at its class.)
  const std::string_view module = binding.module;
  std::size_t start = 0;
  while (start < module.size() && !(module[start] >= 'A' && module[start] <= 'Z')) {
    const std::size_t dot = module.find('.', start);
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
  const std::string_view path = module.substr(start);
  if (path.find('.') == std::string_view::npos || !path.ends_with("." + std::string(simple))) return {};
  return std::string(path);
}

bool CallLinker::declared_alone(const ParsedEntity* caller, std::string_view object, std::string_view simple,
                                std::initializer_list<std::string_view> written_marks) const {
  const std::uint64_t bound_at = bound_at_;
  bool alone = false;
  if (bound_locally(caller, object)) {
    alone = typed_local(caller, object) == simple && std::ranges::all_of(written_marks, [&](std::string_view mark) {
              return typed_local(caller, std::string(object) + std::string(mark)).empty();
            });
  } else {
    // (A field of another file's class is declared as that file reads it.)
    const std::optional<std::string> owner = owner_class(caller);
    alone = owner && field_type(*owner, object) == simple && std::ranges::all_of(written_marks, [&](std::string_view mark) {
              return field_type(*owner, std::string(object) + std::string(mark)).empty();
            });
  }
  bound_at_ = bound_at;
  return alone;
}

std::string CallLinker::java_written_package(const ParsedEntity* caller, std::string_view object,
                                             std::string_view simple) const {
  const std::uint64_t bound_at = bound_at_;
  const auto marked = [&](std::string_view mark) -> std::string {
    const std::string key = std::string(object) + std::string(mark);
    if (bound_locally(caller, object))
      return typed_local(caller, object) == simple ? std::string(typed_local(caller, key)) : std::string();
    const std::optional<std::string> owner = owner_class(caller);
    return owner && field_type(*owner, object) == simple ? std::string(field_type(*owner, key)) : std::string();
  };
  std::string package = marked(parser::kJavaTypePackageSuffix);
  // (`a.b.Outer.Inner`: a member class, whose path decides.)
  if (!package.empty() && !marked(parser::kJavaTypePathSuffix).empty()) package.clear();
  bound_at_ = bound_at;
  return package;
}

std::string CallLinker::java_import_package(const ParsedEntity* caller, std::string_view object,
                                            std::string_view simple) const {
  if (!parser::is_identifier(object) || !parser::is_identifier(simple) || !named(simple).empty()) return {};
  // (A type parameter, `M _mapper` of `<M extends ObjectMapper>`, is named
  // in capitals alone: some class no import says.)
  if (std::ranges::none_of(simple, [](char c) { return c >= 'a' && c <= 'z'; })) return {};
  // (Written with a package, `com.x.Y field`: that package's class, which
  // no import need bring; another package's Y, the caller's own included,
  // is another class. Written with a class's path, `IgnorePropertiesUtil.
  // Checker c`: the imports of the simple name do not decide.)
  if (std::string package = java_written_package(caller, object, simple); !package.empty()) return package;
  if (!declared_alone(caller, object, simple, {parser::kJavaTypePackageSuffix, parser::kJavaTypePathSuffix})) return {};
  const auto platform = [](std::string_view module) {
    return module.starts_with("java.") || module.starts_with("javax.");
  };
  if (const auto imported = imported_.find(std::string(simple)); imported != imported_.end()) {
    if (imported->second.size() != 1) return {};
    const parser::ImportBinding& binding = imported->second.front();
    const std::string tail = "." + std::string(simple);
    if (!binding.member.empty() || !binding.module.ends_with(tail) || platform(binding.module)) return {};
    const std::string package = binding.module.substr(0, binding.module.size() - tail.size());
    // (`import a.Outer.Inner;`: a member class, whose outer class decides.)
    for (std::string_view part : base::split_outside_brackets(package, '.'))
      if (part.empty() || !(part.front() >= 'a' && part.front() <= 'z')) return {};
    return package;
  }
  std::string packages = "*";
  bool platform_star = false;
  for (const std::string& module : star_modules_) {
    if (!module.ends_with(".*")) continue;
    const std::string_view package = std::string_view(module).substr(0, module.size() - 2);
    if (platform(package)) platform_star = true;
    else packages += "," + std::string(package);
  }
  return platform_star ? packages : std::string();
}

std::optional<CallLink> CallLinker::java_declared_member_link(const ParsedEntity* caller, std::string_view local,
                                                              std::string_view simple, std::string_view name) const {
  if (call_line_ == 0 || !parser::is_identifier(simple)) return std::nullopt;
  const std::uint64_t bound_at = bound_at_;
  const std::string path(typed_local(caller, std::string(local) + std::string(parser::kJavaTypePathSuffix)));
  bound_at_ = bound_at;
  if (!path.empty() && !path.ends_with("." + std::string(simple))) return std::nullopt;
  // (A parameter of the caller's own that writes the path: what the
  // lookup found is its declaration's, not another binding's of the name,
  // which a loop's `RepositoryLayout.Checksum checksum` in the constructor
  // beside `Checksum checksum` here may be.)
  const bool parameter_writes_it =
      caller != nullptr && !path.empty() && std::ranges::any_of(caller->parameters, [&](const parser::ParsedParameter& p) {
        if (p.name != local || !p.type_annotation) return false;
        std::string written;
        for (const char c : *p.type_annotation)
          if (!std::isspace(static_cast<unsigned char>(c))) written += c;
        written = written.substr(0, written.find('<'));
        return written == path || written.ends_with("." + path);
      });
  return java_member_path_link(path, simple, name, parameter_writes_it);
}

std::optional<CallLink> CallLinker::java_member_path_link(std::string_view path, std::string_view simple,
                                                          std::string_view name, bool path_declared) const {
  if (call_line_ == 0 || !parser::is_identifier(simple)) return std::nullopt;
  const auto classes = std::ranges::count_if(named(simple), [](const ParsedEntity* e) {
    return parser::is_class_like_kind(e->kind);
  });
  if (path.empty() && classes < 2) return std::nullopt;
  if (classes > 0)
    if (const ParsedEntity* cls = java_class_at(call_line_ - 1, path.empty() ? simple : std::string_view(path))) {
      if (const ParsedEntity* method = java_own_method(cls, name, -1))
        return CallLink{CallLink::Kind::Target, method, {}, std::nullopt};
      return std::nullopt;
    }
  // (Held in another file: the resolver takes, of the classes of the
  // simple name, the one nested as the path writes it. So where the path
  // written here names an outer class the file declares nowhere, though
  // the file has a class of the simple name, when this file's class of
  // that name extends another file's class of the name by its path
  // (`ImmutableList.Builder` in ImmutableBiMap's own `Builder extends
  // ImmutableMap.Builder`), or when the caller's own parameter is declared
  // with the path (`path_declared`: jackson-core's `enable(JsonParser.
  // Feature f)` in JsonFactory, which has its own `Feature`, calls
  // JsonParser's `f.getMask()`, not its own).)
  const auto outer_declared_here = [&] {
    return std::ranges::any_of(named(path.substr(0, path.find('.'))),
                               [](const ParsedEntity* e) { return parser::is_class_like_kind(e->kind); });
  };
  const auto based_by_path = [&] {
    auto bases = bases_.find(simple);
    return bases != bases_.end() && std::ranges::any_of(bases->second, [](std::string_view base) {
             return base.find('.') != std::string_view::npos;
           });
  };
  if (path.empty() || (classes > 0 && ((!path_declared && !based_by_path()) || outer_declared_here())))
    return std::nullopt;
  // A platform class's member class (`Map.Entry e` of `import
  // java.util.Map`, or of `import java.util.*;` where the project's only
  // Map is another class's member, `Thread.State s`) runs none of the
  // project's methods, even where a class of the project bears the simple
  // name (jackson-databind's test `interface Entry`).
  const std::string outer(path.substr(0, path.find('.')));
  const CallLink platform{CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  if (java_platform_member_holder(outer)) return platform;
  const auto imported = imported_.find(outer);
  if (imported == imported_.end() && rules_.builtins && rules_.builtins->contains(outer)) return platform;
  if (imported != imported_.end() && std::ranges::all_of(imported->second, [](const parser::ImportBinding& b) {
        return b.module.starts_with("java.") || b.module.starts_with("javax.");
      }))
    return platform;
  CallLink link;
  link.evidence.owner = std::string(path);
  link.evidence.member = true;
  return link;
}

namespace {

// A PHP receiver cut at its joints outside brackets and strings:
// "$this->a->b(1)" is "$this", "a", "b(1)"; "Foo::make()" is "Foo", "make()".
std::vector<std::string_view> php_chain_links(std::string_view text) {
  std::vector<std::string_view> links;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    if (depth != 0) continue;
    std::size_t joint = 0;
    if (text.substr(i).starts_with("?->")) joint = 3;
    else if (text.substr(i).starts_with("->") || text.substr(i).starts_with("::")) joint = 2;
    if (joint == 0) continue;
    links.push_back(base::trim(text.substr(start, i - start)));
    i += joint - 1;
    start = i + 1;
  }
  links.push_back(base::trim(text.substr(start)));
  return links;
}

}  // namespace

void CallLinker::php_result_route(const ParsedEntity* caller, std::string_view receiver, CallEvidence& route) const {
  const std::vector<std::string_view> links = php_chain_links(receiver);
  if (links.size() < 2) return;
  std::string holder;
  std::size_t next = 1;
  const std::string_view root = links.front();
  if (root == "$this" || root == "self" || root == "static") {
    std::optional<std::string> own = owner_class(caller);
    if (!own) return;
    holder = std::move(*own);
    // `$this->composer->getPackage()`: the property's declared class.
    if (!links[1].ends_with(')')) {
      auto fields = field_types_.find(holder);
      if (fields == field_types_.end()) return;
      auto field = fields->second.find(std::string(links[1]));
      if (field == fields->second.end()) return;
      holder = std::string(parser::php_declared_class(field->second));
      next = 2;
    }
  } else if (root.starts_with('$')) {
    holder = std::string(parser::php_declared_class(typed_local(caller, root)));
  } else if (parser::is_identifier(root) && root != "parent") {
    holder = std::string(parser::php_imported_class(root, file_.imports));
  }
  if (holder.empty() || next >= links.size()) return;
  std::vector<parser::FieldHop> hops;
  for (std::size_t i = next; i < links.size(); ++i) {
    const std::string_view link = links[i];
    const std::size_t open = link.find('(');
    if (open == std::string_view::npos || !link.ends_with(')')) return;
    const std::string_view method = base::trim(link.substr(0, open));
    if (!parser::is_identifier(method)) return;
    hops.push_back({std::string(method), false, parser::FieldHop::Kind::Returns});
  }
  route.holder = std::move(holder);
  route.fields = std::move(hops);
}

void CallLinker::cpp_result_route(const ParsedEntity* caller, std::string_view receiver, bool arrow,
                                  CallEvidence& route) const {
  if (caller == nullptr || !receiver.ends_with(')')) return;
  // The opening of the last call's arguments.
  int depth = 0;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = receiver.size(); i-- > 0;) {
    const char c = receiver[i];
    if (c == ')') ++depth;
    else if (c == '(' && --depth == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos || open == 0) return;
  const std::string_view called = base::trim(receiver.substr(0, open));
  const std::size_t dot = called.rfind('.');
  const std::size_t deref = called.rfind("->");
  const bool through_arrow = deref != std::string_view::npos && (dot == std::string_view::npos || deref > dot);
  const std::size_t cut = through_arrow ? deref : dot;
  if (cut == std::string_view::npos) {
    free_result_route(caller, called, arrow, route);
    return;
  }
  if (cut == 0) return;
  const std::string_view root = called.substr(0, cut);
  const std::string_view method = called.substr(cut + (through_arrow ? 2 : 1));
  if (!parser::is_identifier(root) || !parser::is_identifier(method) || !bound_locally(caller, root)) return;
  const std::string_view held = typed_local(caller, root);
  if (held.empty()) return;
  const std::string_view cls = parser::declared_class(held, through_arrow);
  // (A class of this file answers here, by its own method's result.)
  if (cls.empty() || class_named(cls) != nullptr) return;
  const std::string_view arguments = receiver.substr(open + 1, receiver.size() - open - 2);
  // (Uncounted where a text may hold a comma: `add_option("-l,--level", ...)`.)
  const int count = base::trim(arguments).empty()                       ? 0
                    : arguments.find_first_of("\"'") != std::string_view::npos ? -1
                                                                        : static_cast<int>(base::split_outside_brackets(arguments, ',').size());
  route.holder = std::string(cls);
  route.fields.push_back({std::string(method), arrow, parser::FieldHop::Kind::Returns, count});
}

std::string_view CallLinker::own_method_result(const ParsedEntity* caller, std::string_view receiver) const {
  if (receiver.starts_with("this->")) receiver.remove_prefix(6);
  const std::size_t open = receiver.find('(');
  if (open == std::string_view::npos || !parser::is_identifier(receiver.substr(0, open))) return {};
  // (One call: its arguments close at the end, `a(x).b(y)` is a chain.)
  int depth = 0;
  for (std::size_t i = open; i < receiver.size(); ++i) {
    if (receiver[i] == '(') ++depth;
    if (receiver[i] == ')' && --depth == 0 && i + 1 != receiver.size()) return {};
  }
  const std::string_view method = receiver.substr(0, open);
  if (bound_locally(caller, method) || class_named(method)) return {};
  const ParsedEntity* e = method_near_caller(caller, method);
  if (e == nullptr || e == caller || !e->signature) return {};
  const std::string_view returned = parser::declared_return_type(*e->signature, e->name);
  std::string_view written = returned;
  while (written.starts_with("const ")) written = base::trim(written.substr(6));
  if (written.starts_with("::")) written.remove_prefix(2);
  if (written.starts_with("std::")) return returned;
  // (The class itself, its reference or pointer: no template's argument.)
  for (bool changed = true; changed;) {
    changed = false;
    while (!written.empty() && (written.back() == '&' || written.back() == '*' || written.back() == ' ')) {
      written.remove_suffix(1);
      changed = true;
    }
    if (written.ends_with(" const")) {
      written.remove_suffix(6);
      changed = true;
    }
  }
  if (parser::is_identifier(written) && class_named(written)) return returned;
  return {};
}

void CallLinker::free_result_route(const ParsedEntity* caller, std::string_view function, bool arrow,
                                   CallEvidence& route) const {
  // (`ns::f`, `Class::f`, `f`: names joined by "::", no template arguments.)
  std::string_view last = function;
  if (last.starts_with("::")) last.remove_prefix(2);
  for (std::string_view rest = last; !rest.empty();) {
    const std::size_t at = rest.find("::");
    if (!parser::is_identifier(rest.substr(0, at))) return;
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 2);
  }
  const bool qualified = last.find("::") != std::string_view::npos;
  if (qualified) last = last.substr(last.rfind("::") + 2);
  // A class written as a call makes an object of it, whose methods the
  // plain lookup already ranks; a local holding a callable returns what
  // nobody wrote down; a bare name in a method may be a method of its own
  // class (`FirstChild()->Value()`), which that class's header declares.
  if (class_named(last) || bound_locally(caller, last) || (!qualified && owner_class(caller))) return;
  // Only another file's function: deduced_type keeps the call's text then
  // (this file's gives its declared result, which the linker answers
  // without the resolver), and the file defines nothing callable of the
  // name (`Environment::Instance()` of a class the file names through a
  // typedef).
  const std::string call = std::string(function) + "()";
  if (deduced_type(caller, call) != call) return;
  if (std::ranges::any_of(named(last), [](const ParsedEntity* e) { return parser::is_callable_kind(e->kind); })) return;
  route.holder = std::string(function);
  route.fields.push_back({std::string(parser::call_result_hop()), arrow});
}

std::string_view CallLinker::typed_local(const ParsedEntity* caller, std::string_view name) const {
  const std::string_view type = typed_local_as_kept(caller, name);
  return type.starts_with(parser::kJavaVarInitialiser) ? std::string_view() : type;
}

std::optional<std::string_view> CallLinker::java_var_initialiser(const ParsedEntity* caller,
                                                                 std::string_view name) const {
  const std::string_view type = typed_local_as_kept(caller, name);
  if (!type.starts_with(parser::kJavaVarInitialiser)) return std::nullopt;
  return base::trim(type.substr(parser::kJavaVarInitialiser.size()));
}

std::string_view CallLinker::typed_local_as_kept(const ParsedEntity* caller, std::string_view name) const {
  bound_at_ = 0;
  auto find_in = [&](const ParsedEntity* e) -> std::string_view {
    if (auto blocks = block_types_.find(e); blocks != block_types_.end() && call_line_ != 0)
      if (auto bindings = blocks->second.find(std::string(name)); bindings != blocks->second.end()) {
        // The innermost block holding the call: the one starting last.
        const BlockBinding* inner = nullptr;
        for (const BlockBinding& binding : bindings->second)
          if (binding.first_line <= call_line_ && call_line_ <= binding.last_line &&
              !(bound_before_ && binding.first_line == call_line_ && !binding.literal_parameter) &&
              (inner == nullptr || binding.first_line >= inner->first_line))
            inner = &binding;
        // Its type, or none known: the scope's binding is hidden there.
        if (inner != nullptr) {
          bound_at_ = inner->first_line;
          return inner->type.empty() ? std::string_view(kHidden) : std::string_view(inner->type);
        }
      }
    // (A binding's own right side runs before it, over all its lines:
    // `generator = Point(generator.curve(), ..)`.)
    if (file_.language == parser::Language::Python)
      if (std::optional<std::string_view> before = python_value_before_assignment(e, name)) return *before;
    // (A binding's own right side runs before it: `x = x.parent()`.)
    if (auto bound = typed_bindings_.find(e); bound != typed_bindings_.end() && call_line_ != 0)
      if (auto bindings = bound->second.find(std::string(name)); bindings != bound->second.end() && bindings->second.size() > 1) {
        // (A callback's parameter on the call's own line is the name there
        // over another callback's of a line before, `xs.map((p) => ..)`
        // twice; a variable bound before keeps the name, as the file's
        // other bindings say nothing of which is meant.)
        const TypedBinding* on_line = nullptr;
        for (auto binding = bindings->second.rbegin(); binding != bindings->second.rend(); ++binding) {
          if (binding->line < call_line_) return on_line && binding->parameter ? on_line->type : binding->type;
          if (binding->parameter && binding->line == call_line_) on_line = &*binding;
        }
        if (on_line) return on_line->type;
      }
    auto types = local_types_.find(e);
    if (types == local_types_.end()) return {};
    auto type = types->second.find(std::string(name));
    return type == types->second.end() ? std::string_view() : std::string_view(type->second);
  };
  std::string_view type;
  // (A method of a class made inside a function sees that function's
  // locals: `f = Filter()` then `class Element:` whose methods call
  // `f.coerce()`.)
  for (const ParsedEntity* e = caller; e != nullptr && e != file_entity_ && type.empty(); e = function_around(e))
    type = find_in(e);
  if (type.empty()) type = find_in(nullptr);
  if (type == kHidden) return {};
  // (A union of classes names none: its calls were made once per member.)
  if (!parser::jsdoc_union_members(type).empty()) return {};
  // Python: `event: E` of a module's `E = KeyPressEvent`, a second name of
  // a class the file imports: an object of that class.
  if (file_.language == parser::Language::Python && parser::is_identifier(type) && parser::python_class_name(type) &&
      !class_named(type) && !imported_.contains(std::string(type)))
    if (auto module_level = local_types_.find(nullptr); module_level != local_types_.end())
      if (auto held = module_level->second.find(std::string(type));
          held != module_level->second.end() && held->second != type && parser::python_class_name(held->second))
        return held->second;
  return type;
}

std::optional<std::string_view> CallLinker::python_value_before_assignment(const ParsedEntity* scope,
                                                                             std::string_view name) const {
  if (call_line_ == 0) return std::nullopt;
  const auto scoped = python_bindings_.find(scope);
  if (scoped == python_bindings_.end()) return std::nullopt;
  const auto bindings = scoped->second.find(std::string(name));
  if (bindings == scoped->second.end()) return std::nullopt;
  const PythonBinding* own = nullptr;
  for (const PythonBinding& b : bindings->second)
    if (b.assigned_through != 0 && b.first_line <= call_line_ && call_line_ <= b.assigned_through) own = &b;
  if (own == nullptr) return std::nullopt;
  // The latest binding made before that assignment began; of several
  // entries of one binding (a name bound, then typed), a typed one.
  const PythonBinding* before = nullptr;
  for (const PythonBinding& b : bindings->second) {
    if (b.first_line >= own->first_line) continue;
    if (before == nullptr || b.first_line > before->first_line || (b.first_line == before->first_line && !b.type.empty()))
      before = &b;
  }
  if (before == nullptr || before->type.empty()) return std::string_view(kHidden);
  return std::string_view(before->type);
}

std::string_view CallLinker::deduced_type(const ParsedEntity* caller, std::string_view type, int depth) const {
  if (depth > 4) return {};
  // A lambda's capture copied from a name (`[raw = p]`): what that name
  // holds, a local's or a field's of a class of this file; a field of a
  // class another file declares stays "=name", for the route through it.
  if (type.starts_with('=') && parser::is_identifier(type.substr(1))) {
    const std::string_view copied = type.substr(1);
    if (bound_locally(caller, copied)) return deduced_type(caller, typed_local(caller, copied), depth + 1);
    if (file_binds(copied)) return deduced_type(nullptr, typed_local(nullptr, copied), depth + 1);
    if (auto owner = fields_owner(caller); owner && class_named(*owner)) return field_type(*owner, copied);
    return type;
  }
  if (type.ends_with("[]")) {
    const std::string_view container = type.substr(0, type.size() - 2);
    if (container.ends_with("()")) return library_range_element(container.substr(0, container.size() - 2));
    std::string_view held;
    if (bound_locally(caller, container)) held = deduced_type(caller, typed_local(caller, container), depth + 1);
    else if (file_binds(container)) held = deduced_type(nullptr, typed_local(nullptr, container), depth + 1);
    else if (auto owner = fields_owner(caller)) held = field_type(*owner, container);
    return parser::element_type(held);
  }
  if (!type.ends_with("()")) return type;
  const std::string_view function = type.substr(0, type.size() - 2);
  if (const std::size_t at = function.find_last_of(".>"); at != std::string_view::npos && at > 0)
    return method_result(caller, function.substr(0, function[at] == '>' ? at - 1 : at), function[at] == '>',
                         function.substr(at + 1), depth);
  // A variable holding a callable: what a `std::function<R(Args)>` gives
  // is R as its declaration writes it; a lambda's result is not written.
  if (bound_locally(caller, function))
    return parser::std_function_result(typed_local(caller, function));
  if (file_binds(function)) return parser::std_function_result(typed_local(nullptr, function));
  std::string_view last = function;
  std::string_view qualifier;
  if (std::size_t at = last.rfind("::"); at != std::string_view::npos) {
    qualifier = last.substr(0, at);
    if (std::size_t inner = qualifier.rfind("::"); inner != std::string_view::npos) qualifier = qualifier.substr(inner + 2);
    last = last.substr(at + 2);
  }
  if (class_named(last)) return last;
  // `Regex::compile()` is no method `compile` of another class of this
  // file (the caller's own, say): a qualified name takes the method of
  // the class it names, or a free function when it names no class here.
  auto meant = [&](const ParsedEntity* e) {
    if (qualifier.empty() || e->name == function) return true;
    if (e->parent) {
      std::string_view parent = *e->parent;
      if (std::size_t inner = parent.rfind("::"); inner != std::string_view::npos) parent = parent.substr(inner + 2);
      return parent == qualifier;
    }
    return !class_named(qualifier);
  };
  for (std::string_view name : {function, last})
    for (const ParsedEntity* e : named(name))
      if (parser::is_callable_kind(e->kind) && e->signature && meant(e))
        return parser::declared_return_type(*e->signature, e->name);
  return type;
}

std::string_view CallLinker::library_range_element(std::string_view made_by) const {
  // Ranges of the standard library whose elements are the library's own
  // objects (directory entries, paths, characters, matches, numbers),
  // whatever the arguments hold. A view or span over the project's
  // objects (`std::views::reverse(nodes)`) is left unknown.
  static constexpr std::string_view kLibraryElements[] = {
      "directory_iterator", "recursive_directory_iterator", "path",  "string", "string_view", "wstring",
      "sregex_iterator",    "cregex_iterator",              "sregex_token_iterator", "iota"};
  const std::size_t at = made_by.rfind("::");
  if (at == std::string_view::npos) return {};
  const std::string_view last = made_by.substr(at + 2);
  if (std::ranges::find(kLibraryElements, last) == std::end(kLibraryElements)) return {};
  if (outer_namespace(made_by) != "std") return {};
  return made_types_.emplace_back("std::" + std::string(last) + "::value_type");
}

// The mark of a type method_result composes for a field's method of a
// class another file declares: "Owner.field>method()" after it.
constexpr std::string_view kFieldResult = "\x1f";

bool CallLinker::local_fields_result_route(const ParsedEntity* caller, std::string_view made_by,
                                           const std::vector<parser::FieldHop>& chain, CallEvidence& route) const {
  if (chain.empty() || !made_by.ends_with("()") || made_by.find('(') != made_by.size() - 2) return false;
  const std::vector<parser::FieldHop> made = field_chain(made_by.substr(0, made_by.size() - 2), chain.front().arrow);
  if (made.size() < 3 || !std::ranges::all_of(made, [](const parser::FieldHop& hop) {
        return parser::is_identifier(hop.name);
      }))
    return false;
  const std::string& object = made.front().name;
  const ParsedEntity* scope = bound_locally(caller, object) ? caller : nullptr;
  if (scope == nullptr && !file_binds(object)) return false;
  const std::string_view held = deduced_type(scope, typed_local(scope, object));
  if (held.starts_with(kFieldResult) || held.starts_with('=')) return false;
  bool standard = false;
  const std::string_view cls = parser::declared_class(held, made.front().arrow, &standard);
  if (cls.empty() || standard) return false;
  route.holder = std::string(cls);
  route.fields.assign(made.begin() + 1, made.end() - 1);
  route.fields.push_back({made.back().name, chain.front().arrow, parser::FieldHop::Kind::Returns});
  route.fields.insert(route.fields.end(), chain.begin() + 1, chain.end());
  return true;
}

std::string_view CallLinker::method_result(const ParsedEntity* caller, std::string_view object, bool arrow,
                                           std::string_view method, int depth) const {
  std::string_view cls;
  if (!parser::is_identifier(method)) return {};
  if (object == "this") {
    if (auto owner = owner_class(caller)) cls = made_types_.emplace_back(std::move(*owner));
  } else if (parser::is_identifier(object)) {
    const parser::ParsedEntity* scope = bound_locally(caller, object) ? caller : nullptr;
    if (scope != nullptr || file_binds(object)) {
      const std::string_view held = deduced_type(scope, typed_local(scope, object), depth + 1);
      if (!held.starts_with(kFieldResult) && !held.starts_with('=')) cls = parser::declared_class(held, arrow);
    } else if (auto owner = fields_owner(caller)) {
      // A field of the method's class (`wal_->append()`): its declared
      // type here, or the class's header's for the resolver.
      if (class_named(*owner)) {
        cls = parser::declared_class(field_type(*owner, object), arrow);
      } else {
        return made_types_.emplace_back(std::string(kFieldResult) + *owner + "." + std::string(object) +
                                        (arrow ? ">" : ".") + std::string(method) + "()");
      }
    }
  }
  if (cls.empty()) return {};
  // The class's method here, by its declared return type; another file's
  // as `Class::method()`, whose return type the resolver reads.
  if (auto found = methods_.find(method_key(cls, method)); found != methods_.end())
    for (const ParsedEntity* e : found->second)
      if (e->signature) return parser::declared_return_type(*e->signature, e->name);
  if (class_named(cls)) return {};
  return made_types_.emplace_back(std::string(cls) + "::" + std::string(method) + "()");
}

std::string CallLinker::namespace_written(std::string_view qualifier) const {
  std::string written(qualifier);
  for (int depth = 0; depth < 4; ++depth) {
    const bool rooted = written.starts_with("::");
    const std::size_t from = rooted ? 2 : 0;
    const std::size_t end = written.find("::", from);
    auto alias = aliases_.find(written.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (alias == aliases_.end() || rooted) break;
    std::string named = base::without_spaces(alias->second);
    if (named.empty() || named == alias->first) break;
    written = named + (end == std::string::npos ? std::string() : written.substr(end));
  }
  return written;
}

std::string_view CallLinker::outer_namespace(std::string_view qualified) const {
  for (int depth = 0; depth < 4; ++depth) {
    while (qualified.starts_with("const ")) qualified.remove_prefix(6);
    if (qualified.starts_with("::")) qualified.remove_prefix(2);
    std::size_t end = 0;
    while (end < qualified.size() && parser::is_identifier(qualified.substr(end, 1))) ++end;
    const std::string_view first = qualified.substr(0, end);
    auto alias = aliases_.find(std::string(first));
    if (alias == aliases_.end() || alias->second == first) return first;
    qualified = alias->second;
  }
  return {};
}

bool CallLinker::any_in_hierarchy(std::string_view cls, const std::function<bool(std::string_view)>& found) const {
  std::deque<std::string_view> queue{cls};
  std::unordered_set<std::string_view> seen;
  while (!queue.empty() && seen.size() < 32) {
    std::string_view current = queue.front();
    queue.pop_front();
    if (!seen.insert(current).second) continue;
    if (found(current)) return true;
    if (auto bases = bases_.find(current); bases != bases_.end())
      for (std::string_view base : bases->second) queue.push_back(base);
  }
  return false;
}

namespace {

// The route's holder `cls` with the type arguments its value was written
// with kept after it for the resolver, as "AbstractSigner<,A>" with a place
// no argument fills left blank.
std::string holder_with_arguments(std::string_view cls, const std::vector<std::string_view>& given) {
  std::string holder(cls);
  if (given.empty()) return holder;
  holder += '<';
  for (std::size_t at = 0; at < given.size(); ++at) holder += (at ? "," : "") + std::string(given[at]);
  holder += '>';
  return holder;
}

}  // namespace

std::vector<std::string_view> CallLinker::ts_value_type_arguments(const ParsedEntity* caller, std::string_view object,
                                                                  std::string_view cls) const {
  std::vector<std::string_view> given;
  if (!parser::is_identifier(cls)) return given;
  const std::uint64_t bound_at = bound_at_;
  const bool own_field = object.starts_with("this.") && parser::is_identifier(object.substr(5));
  const std::optional<std::string> owner = own_field ? owner_class(caller) : std::nullopt;
  const bool local = !own_field && parser::is_identifier(object) && bound_locally(caller, object);
  if (!local && !owner) return given;
  for (std::size_t at = 0; at < 16; ++at) {
    const std::string key = parser::ts_base_argument_key(cls, at);
    const std::string_view held =
        owner ? field_type(*owner, std::string(object.substr(5)) + key) : typed_local(caller, std::string(object) + key);
    if (held.empty()) continue;
    given.resize(at + 1);
    given[at] = held;
  }
  bound_at_ = bound_at;
  return given;
}

std::string_view CallLinker::field_type(const std::string& owner, std::string_view field,
                                        const std::vector<std::string_view>& given) const {
  // As any_in_hierarchy walks, with the type arguments each heir gives
  // the base it leads to: a TypeScript field declared as its class's
  // parameter (`readonly provider!: P`) holds the heir's argument for it
  // (`extends AbstractSigner<JsonRpcApiProvider>`), else its bound.
  struct Reached {
    std::string_view name;
    std::vector<std::string_view> arguments;
  };
  std::deque<Reached> queue{{owner, given}};
  std::unordered_set<std::string_view> seen;
  const std::string wanted(field);
  while (!queue.empty() && seen.size() < 32) {
    Reached current = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(current.name).second) continue;
    auto fields = field_types_.find(std::string(current.name));
    if (fields != field_types_.end())
      if (auto type = fields->second.find(wanted); type != fields->second.end() && !type->second.empty()) {
        if (auto place = fields->second.find(parser::ts_parameter_field_key(field)); place != fields->second.end()) {
          std::size_t at = 0;
          const std::string& digits = place->second;
          if (std::from_chars(digits.data(), digits.data() + digits.size(), at).ec == std::errc() &&
              at < current.arguments.size() && !current.arguments[at].empty())
            return current.arguments[at];
        }
        return type->second;
      }
    auto bases = bases_.find(current.name);
    if (bases == bases_.end()) continue;
    for (std::string_view base : bases->second) {
      Reached next{base, {}};
      if (fields != field_types_.end())
        for (std::size_t at = 0; at < 16; ++at)
          if (auto given = fields->second.find(parser::ts_base_argument_key(base, at)); given != fields->second.end()) {
            next.arguments.resize(at + 1);
            next.arguments[at] = given->second;
          }
      queue.push_back(std::move(next));
    }
  }
  return {};
}

std::string_view CallLinker::python_field_held(std::string_view cls, std::string_view field,
                                              parser::CallEvidence& route) const {
  const std::string owner(cls);
  std::string_view type = field_type(owner, field);
  if (file_.language != parser::Language::Python) return type;
  if (type.empty()) {
    std::string_view chain;
    any_in_hierarchy(cls, [&](std::string_view current) {
      if (auto fields = python_field_chains_.find(std::string(current)); fields != python_field_chains_.end())
        if (auto held = fields->second.find(std::string(field)); held != fields->second.end()) chain = held->second;
      return !chain.empty();
    });
    if (chain.empty() || python_chain_depth_ > 2) return {};
    std::vector<parser::FieldHop> hops;
    for (std::string_view left = chain.substr(parser::python_chain_mark().size() + 5);;) {
      const std::size_t dot = left.find('.');
      hops.push_back({std::string(left.substr(0, dot)), false});
      if (dot == std::string_view::npos) break;
      left = left.substr(dot + 1);
    }
    ++python_chain_depth_;
    type = field_chain_type(cls, hops, route);
    --python_chain_depth_;
    return type;
  }
  // `impl_cls = SingleAckImpl` in the body of the heir whose object this
  // is: what `self.impl_cls(..)` made in the base's `setUp`.
  if (const std::string_view attribute = type.starts_with("self.") ? type.substr(5) : std::string_view();
      parser::is_identifier(attribute) && attribute != field)
    if (const std::string_view made = field_type(owner, attribute);
        parser::python_class_name(made) && !parser::python_collection_type(made))
      return made;
  return type;
}

bool CallLinker::runtime_class(std::string_view type) const {
  return parser::ts_runtime_class(type) && named(type).empty() && !imported_.contains(std::string(type)) &&
         !file_binds(type);
}

bool CallLinker::java_filter_stream_field(const ParsedEntity* caller, std::string_view field) const {
  static constexpr std::string_view kWrappingIn[] = {
      "FilterInputStream", "BufferedInputStream", "DataInputStream",   "PushbackInputStream", "CheckedInputStream",
      "InflaterInputStream", "GZIPInputStream",   "ZipInputStream",    "DigestInputStream",   "CipherInputStream",
      "FilterReader",      "PushbackReader"};
  static constexpr std::string_view kWrappingOut[] = {
      "FilterOutputStream", "BufferedOutputStream", "DataOutputStream", "PrintStream", "CheckedOutputStream",
      "DeflaterOutputStream", "GZIPOutputStream", "ZipOutputStream", "DigestOutputStream", "CipherOutputStream",
      "FilterWriter", "PrintWriter"};
  const std::optional<std::string> owner = owner_class(caller);
  if (!owner || !class_named(*owner)) return false;
  const auto wrapping = [&](std::string_view base) {
    if (class_named(base) != nullptr) return false;
    const auto& names = field == "in" ? kWrappingIn : kWrappingOut;
    if (std::ranges::find(names, base) == std::end(names)) return false;
    // (Named so by the platform's package, or by none: java.io's and
    // java.util.zip's classes are imported, a project's of the name is not.)
    const auto imported = imported_.find(std::string(base));
    return imported == imported_.end() || std::ranges::all_of(imported->second, [](const parser::ImportBinding& b) {
             return b.module.starts_with("java.") || b.module.starts_with("javax.");
           });
  };
  return any_in_hierarchy(*owner, [&](std::string_view current) {
    auto bases = bases_.find(current);
    return bases != bases_.end() && std::ranges::any_of(bases->second, wrapping);
  });
}

bool CallLinker::base_elsewhere(std::string_view cls) const {
  return any_in_hierarchy(cls, [&](std::string_view current) { return class_named(current) == nullptr; });
}

std::string_view CallLinker::field_chain_type(std::string_view start, std::span<const parser::FieldHop> hops,
                                              CallEvidence& route) const {
  std::string current(start);
  auto defined_here = [&](std::string_view name) {
    return std::ranges::any_of(named(name), [](const ParsedEntity* e) { return parser::is_class_like_kind(e->kind); });
  };
  for (std::size_t i = 0; i < hops.size(); ++i) {
    if (!defined_here(current)) {
      route.holder = std::move(current);
      route.fields.assign(hops.begin() + static_cast<std::ptrdiff_t>(i), hops.end());
      return {};
    }
    const bool routed = !route.holder.empty();
    std::string_view type = python_field_held(current, hops[i].name, route);
    if (!routed && !route.holder.empty()) {
      // (A chain that ends in another file's class: the resolver reads
      // the hops after this one there.)
      route.fields.insert(route.fields.end(), hops.begin() + static_cast<std::ptrdiff_t>(i) + 1, hops.end());
      return {};
    }
    if (type.empty() && base_elsewhere(current)) {
      // A field no class of this file declares, with a base another file
      // declares (a test fixture's `state_` of its header's base class):
      // the resolver reads the bases' fields there.
      route.holder = std::move(current);
      route.fields.assign(hops.begin() + static_cast<std::ptrdiff_t>(i), hops.end());
      return {};
    }
    if (type.empty() || i + 1 == hops.size()) return type;
    // A field of a standard or unknown type: what its members hold is
    // not written here. (A Python class named through its module,
    // `chk: mypy.checker.TypeChecker`, is found by its own name.)
    std::string_view next = file_.language == parser::Language::Python
                                ? (parser::python_class_name(type) ? type.substr(type.rfind('.') + 1) : std::string_view())
                                : parser::declared_class(type, hops[i].arrow);
    // A Python field given what a function returns (`self._repo =
    // open_repo(name)` in a test's `setUp`, then `self._repo.refs.get()`):
    // the hops after it go on from that function's result, which this
    // file's def declares or the resolver reads where it is imported from.
    if (next.empty() && file_.language == parser::Language::Python && parser::is_identifier(type)) {
      std::string found;
      python_result_fields(type, std::vector<parser::FieldHop>(hops.begin() + static_cast<std::ptrdiff_t>(i) + 1, hops.end()),
                           found, route);
      return found.empty() ? std::string_view() : std::string_view(made_types_.emplace_back(std::move(found)));
    }
    if (next.empty() || (file_.language == parser::Language::Python && !parser::is_identifier(next))) return {};
    current = std::string(next);
  }
  return {};
}

std::optional<std::string> CallLinker::fields_owner(const ParsedEntity* caller) const {
  for (const ParsedEntity* e = caller; e != nullptr && parser::is_callable_kind(e->kind); e = enclosing_function(e))
    if (e->parent && e->parent->find("::") != std::string::npos &&
        std::ranges::any_of(named(*e->parent), [](const ParsedEntity* c) { return parser::is_class_like_kind(c->kind); }))
      return *e->parent;
  return owner_class(caller);
}

std::string_view CallLinker::iterated_element(const ParsedEntity* caller, std::string_view receiver) const {
  receiver = base::trim(receiver);
  if (!receiver.starts_with("(*") || !receiver.ends_with(')')) return {};
  const std::string_view name = base::trim(receiver.substr(2, receiver.size() - 3));
  if (!parser::is_identifier(name) || name == "this" || !bound_locally(caller, name)) return {};
  std::string_view held = base::trim(typed_local(caller, name));
  while (held.starts_with("const ")) held = base::trim(held.substr(6));
  while (held.starts_with("typename ")) held = base::trim(held.substr(9));
  for (std::string_view kind : {"::const_reverse_iterator", "::reverse_iterator", "::const_iterator", "::iterator"})
    if (held.ends_with(kind)) {
      std::string_view container = held.substr(0, held.size() - kind.size());
      if (container.starts_with("::")) container.remove_prefix(2);
      // Only a standard sequence or set says what its iterator stands on
      // (a map's stands on a pair): its first argument, as a vector's.
      const std::size_t open = container.find('<');
      const std::string_view head = container.substr(0, open);
      if (open == std::string_view::npos ||
          !(head == "std::vector" || head == "std::deque" || head == "std::array" || head == "std::list" ||
            head == "std::forward_list" || head == "std::set" || head == "std::multiset" ||
            head == "std::unordered_set"))
        return {};
      const std::string_view element =
          parser::indexed_element_type(made_types_.emplace_back("std::vector" + std::string(container.substr(open))));
      return element.empty() ? std::string_view() : made_types_.emplace_back(element);
    }
  return {};
}

void CallLinker::cpp_indexed_receiver(const ParsedEntity* caller, std::string_view receiver, bool final_arrow,
                                      std::string_view& type, CallEvidence& route) const {
  // The way as hops: each name a field, each index an element taken out
  // of what the hop before it holds; a hop's arrow is whether the way goes
  // on from it through "->".
  std::vector<parser::FieldHop> hops;
  bool indexed = false;
  // `(*this)[0]`: the caller's own object, read as the way from `this`
  // whose first index its class's `operator[]` takes.
  std::string own_object;
  if (receiver.starts_with("(*this)[")) {
    own_object = "this" + std::string(receiver.substr(7));
    receiver = own_object;
  }
  for (std::size_t at = 0; at < receiver.size();) {
    std::size_t end = at;
    while (end < receiver.size() && parser::is_identifier(receiver.substr(end, 1))) ++end;
    if (end == at) return;
    hops.push_back({std::string(receiver.substr(at, end - at)), false, parser::FieldHop::Kind::Field});
    while (end < receiver.size() && receiver[end] == '[') {
      int depth = 0;
      std::size_t close = end;
      for (; close < receiver.size(); ++close) {
        if (receiver[close] == '[' || receiver[close] == '(') ++depth;
        else if ((receiver[close] == ']' || receiver[close] == ')') && --depth == 0) break;
      }
      if (close == receiver.size()) return;
      hops.push_back({std::string(parser::cpp_indexed_hop()), false, parser::FieldHop::Kind::Field});
      indexed = true;
      end = close + 1;
    }
    while (end < receiver.size() && (receiver[end] == ' ' || receiver[end] == '\t' || receiver[end] == '\n')) ++end;
    if (end == receiver.size()) {
      hops.back().arrow = final_arrow;
      break;
    }
    if (receiver.substr(end).starts_with("->")) {
      hops.back().arrow = true;
      end += 2;
    } else if (receiver[end] == '.') {
      ++end;
    } else {
      return;
    }
    while (end < receiver.size() && (receiver[end] == ' ' || receiver[end] == '\t' || receiver[end] == '\n')) ++end;
    at = end;
  }
  if (!indexed || hops.empty() || hops.front().name == parser::cpp_indexed_hop()) return;
  // Where the way starts: what a local, a parameter or a variable of the
  // file holds, else the caller's own class (`this->`, a bare field).
  std::string held;
  std::span<const parser::FieldHop> rest(hops);
  const std::string root = hops.front().name;
  if (root == "this") {
    if (auto owner = fields_owner(caller)) held = *owner;
    rest = rest.subspan(1);
  } else if (bound_locally(caller, root) || file_binds(root)) {
    const ParsedEntity* scope = bound_locally(caller, root) ? caller : nullptr;
    held = std::string(deduced_type(scope, typed_local(scope, root)));
    if (held.starts_with(kFieldResult) || held.starts_with('=')) return;
    if (held.ends_with("()")) {
      // `auto result = options.parse(argc, argv); result["x"].as<T>()`:
      // what another file's class's method returns ("Options::parse()"),
      // then its elements and fields, as the resolver reads them; by the
      // name alone any class's `as` ran. (A bare call's result, a method
      // of the caller's own bases perhaps, is not followed: the resolver
      // would look for a free function of the name.)
      if (held.find("::") == std::string::npos) return;
      route.holder = held.substr(0, held.size() - 2);
      route.fields.push_back({std::string(parser::call_result_hop()), hops.front().arrow});
      route.fields.insert(route.fields.end(), hops.begin() + 1, hops.end());
      return;
    }
    // (A pointer or an array is kept as its pointee's type, marked apart.)
    for (const ParsedEntity* e = scope;; e = function_around(e)) {
      if (auto pointers = pointer_locals_.find(e); pointers != pointer_locals_.end() && pointers->second.contains(root)) {
        held += "*";
        break;
      }
      if (e == nullptr || e == file_entity_) break;
    }
    rest = rest.subspan(1);
  } else if (!imported_.contains(root)) {
    if (auto owner = fields_owner(caller)) held = *owner;
  }
  if (held.empty()) return;
  bool arrow = root == "this";
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const parser::FieldHop& hop = rest[i];
    if (hop.name == parser::cpp_indexed_hop()) {
      // (A container the file names by a typedef, `typedef std::map<std::
      // string, FileState*> FileSystem;`, is indexed as what it names.)
      for (int depth = 0; depth < 4 && !base::trim(held).ends_with('*'); ++depth) {
        auto alias = aliases_.find(std::string(parser::declared_class(held, false)));
        if (alias == aliases_.end() || alias->second == held) break;
        held = alias->second;
      }
      std::string element(parser::indexed_element_type(held));
      if (element.empty()) {
        // A class of its own `operator[]` (`m[0]` of a `btMatrix3x3`,
        // whose rows it gives): what that operator returns, kept as the
        // class's field "[]", as this file declares it, else as the
        // class's own file does.
        const std::string cls(parser::declared_class(held, false));
        if (cls.empty()) return;
        const bool here = std::ranges::any_of(named(cls), [](const ParsedEntity* e) { return parser::is_class_like_kind(e->kind); });
        if (here) element = std::string(field_type(cls, parser::cpp_indexed_hop()));
        if (element.empty()) {
          // (A name the file gives something else, a typedef of a map,
          // is no other file's class.)
          if (here ? !base_elsewhere(cls) : !named(cls).empty()) return;
          route.holder = cls;
          route.fields.assign(rest.begin() + static_cast<std::ptrdiff_t>(i), rest.end());
          return;
        }
        if (element.empty()) return;
      }
      held = std::move(element);
    } else {
      const std::string cls(parser::declared_class(held, arrow));
      if (cls.empty()) return;
      const bool here = std::ranges::any_of(named(cls), [](const ParsedEntity* e) { return parser::is_class_like_kind(e->kind); });
      std::string_view field = here ? field_type(cls, hop.name) : std::string_view();
      if (field.empty()) {
        // (A class of another file, or a field its bases there declare:
        // the resolver reads the rest of the way.)
        if (here && !base_elsewhere(cls)) return;
        route.holder = cls;
        route.fields.assign(rest.begin() + static_cast<std::ptrdiff_t>(i), rest.end());
        return;
      }
      held = std::string(field);
    }
    arrow = hop.arrow;
  }
  type = made_types_.emplace_back(std::move(held));
}

std::string_view CallLinker::enclosing_field_type(const ParsedEntity* caller, std::string_view field) const {
  std::string_view declared;
  if (auto owner = owner_class(caller))
    for (const ParsedEntity* cls = class_named(*owner); declared.empty();) {
      declared = field_type(cls ? cls->name : *owner, field);
      if (cls == nullptr || !cls->parent) break;
      cls = class_named(*cls->parent);
      if (cls == nullptr) break;
    }
  return declared;
}

bool CallLinker::java_field_chain(const ParsedEntity* caller, std::string_view root, bool root_is_local,
                                  std::string_view rest, std::string_view& type, CallEvidence& route) const {
  if (!parser::is_identifier(root) || root.front() < 'a' || root.front() > 'z' || rest.empty()) return false;
  std::string_view declared;
  if (root_is_local) {
    declared = typed_local(caller, root);
  } else if (!imported_.contains(std::string(root))) {
    declared = enclosing_field_type(caller, root);
  }
  const std::string_view held = parser::java_class_name(declared);
  if (held.empty() || !class_named(held)) return false;
  std::vector<parser::FieldHop> hops;
  for (std::string_view left = rest; !left.empty();) {
    const std::size_t dot = left.find('.');
    if (!parser::is_identifier(left.substr(0, dot))) return false;
    hops.push_back({std::string(left.substr(0, dot)), false, parser::FieldHop::Kind::Field});
    left = dot == std::string_view::npos ? std::string_view() : left.substr(dot + 1);
  }
  CallEvidence chained;
  const std::string_view found = field_chain_type(held, hops, chained);
  if (found.empty() && chained.holder.empty()) return false;
  type = found;
  route = std::move(chained);
  return true;
}

bool CallLinker::field_of_base_elsewhere(const ParsedEntity* caller, std::string_view field, CallEvidence& route) const {
  std::optional<std::string> owner = owner_class(caller);
  // (A field's value, `flags = computed(() => this.editor.x())`, is the
  // class's own.)
  if (!owner && caller && parser::is_class_like_kind(caller->kind)) owner = caller->name;
  if (!owner || !parser::is_identifier(field) || !class_named(*owner) || !base_elsewhere(*owner) ||
      !field_type(*owner, field).empty())
    return false;
  // (Nor a field a class of this file declares with a type no class says.)
  if (any_in_hierarchy(*owner, [&](std::string_view current) {
        auto fields = untyped_fields_.find(std::string(current));
        return fields != untyped_fields_.end() && fields->second.contains(std::string(field));
      }))
    return false;
  route.holder = std::move(*owner);
  route.fields.push_back({std::string(field), false, parser::FieldHop::Kind::Field});
  return true;
}

void CallLinker::ts_receiver(std::string_view receiver, const ParsedEntity* caller, std::string& type,
                             CallEvidence& route, int depth) const {
  // `node.constructor`, `this.constructor`: the object's class itself, on
  // which a call runs a static method; across files the route's last step
  // says so.
  if (constexpr std::string_view kConstructor = ".constructor";
      receiver.ends_with(kConstructor) && receiver.size() > kConstructor.size() && depth < 8) {
    ts_receiver(receiver.substr(0, receiver.size() - kConstructor.size()), caller, type, route, depth + 1);
    if (!route.holder.empty()) {
      route.fields.push_back({"constructor", false, parser::FieldHop::Kind::Field});
    } else if (std::string_view cls = parser::ts_type_class(type); !cls.empty() && class_named(cls)) {
      type = std::string(cls);
      class_object_ = true;
    } else if (!cls.empty()) {
      // (A class of another file: the resolver reads it there.)
      route.holder = std::string(cls);
      route.fields = {{"constructor", false, parser::FieldHop::Kind::Field}};
      type.clear();
    } else {
      type.clear();
    }
    return;
  }
  ts_receiver_as_declared(receiver, caller, type, route, depth);
  // What a function declared `(): Writer` returns, a field's value, of the
  // file's `type Writer = PW.ProtobufWriter`: that class. (Not an alias
  // giving type arguments, `InstanceType<typeof window.Node>`, which the
  // resolver reads as the alias it is.)
  if (route.holder.empty()) ts_alias_class(type, false);
  // `klass: Klass<T>` of the file's alias giving its parameter's class
  // (`type Klass<T extends Node> = ... T['constructor']`): that class
  // itself, as the walker read the alias.
  if (route.holder.empty() && parser::is_identifier(type))
    if (const ParsedEntity* alias = class_named(type); alias && alias->kind == parser::NodeKind::Type &&
                                                       alias->return_type && alias->return_type->ends_with("['constructor']"))
      type = *alias->return_type;
  // `form: FieldApiOptions<T>['form']`: the field that type picks, as the
  // file's declarations say, else as the resolver reads it from the
  // declaring type's node (an interface's bases in other files included).
  for (int picks = 0; picks < 8 && route.holder.empty(); ++picks) {
    std::optional<std::pair<std::string_view, std::string_view>> access = parser::ts_indexed_access(type);
    if (!access) break;
    const std::string object(access->first), key(access->second);
    if (class_named(object)) {
      if (std::string_view held = field_type(object, key); !held.empty()) {
        type = std::string(held);
        continue;
      }
      // (`typeof Foo`, read as `Foo['constructor']`: the class itself.)
      if (key == "constructor") {
        type = object;
        class_object_ = true;
        return;
      }
      if (!base_elsewhere(object)) {
        type.clear();
        return;
      }
    }
    type.clear();
    route.holder = object;
    route.fields.push_back({key, false, parser::FieldHop::Kind::Field});
  }
  // `store: Store` of the file's `type Store = ReturnType<typeof
  // createAdapter>`: what that function returns, as a local given its
  // call holds (an object literal's functions among them).
  // (The alias may be read already: `ReturnType< typeof createAdapter >`.)
  if (route.holder.empty() && !type.empty() && depth < 8) {
    std::optional<std::string_view> made = parser::ts_returned_function(type);
    if (!made && parser::is_identifier(type))
      if (const ParsedEntity* alias = class_named(type); alias && alias->kind == parser::NodeKind::Type && alias->signature)
        made = parser::ts_returned_function(*alias->signature);
    if (made && !named(*made).empty()) {
      const std::string result = std::string(*made) + "()";
      ts_receiver(result, caller, type, route, depth + 1);
      return;
    }
  }
}

void CallLinker::ts_receiver_as_declared(std::string_view receiver, const ParsedEntity* caller, std::string& type,
                                         CallEvidence& route, int depth) const {
  type.clear();
  route.holder.clear();
  route.fields.clear();
  route.guard.clear();
  route.guard_module.clear();
  if (depth > 8) return;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!receiver.empty() && (blank(receiver.back()) || receiver.back() == '!')) receiver.remove_suffix(1);
  while (!receiver.empty() && blank(receiver.front())) receiver.remove_prefix(1);
  if (receiver.empty()) return;
  auto returns_of = [&](const ParsedEntity* e) {
    if (e == nullptr || !e->return_type) return std::string();
    // `getConnections(): Array<Connection>`: an array of that class, as
    // `Connection[]` says it (its class alone, Array, names no element).
    const std::string_view written = *e->return_type;
    if (written.starts_with("Array<") || written.starts_with("ReadonlyArray<"))
      if (const std::optional<std::string_view> element = parser::ts_element_type(written);
          element && parser::is_identifier(*element))
        return std::string(*element) + "[]";
    // (`@returns {Command[]}` of a JavaScript method: the same array.)
    if (written.ends_with("[]") && parser::is_identifier(written.substr(0, written.size() - 2)))
      return std::string(written);
    return std::string(parser::ts_result_class(written));
  };
  // An array's element: `xs[i]`, and what `xs.shift()` and the like give.
  auto element_of = [](std::string& held) {
    if (held.ends_with("[]")) held.resize(held.size() - 2);
    else held.clear();
  };
  // What iterating it gives: an array's or a Set's element.
  auto iterated_of = [](std::string& held) {
    const std::optional<std::string_view> element = parser::ts_element_type(held);
    held = element ? std::string(*element) : std::string();
  };
  if (receiver.back() == ']') {
    int level = 0;
    for (std::size_t i = receiver.size(); i-- > 0;) {
      if (receiver[i] == ']') ++level;
      else if (receiver[i] == '[' && --level == 0) {
        if (i == 0) {
          // `[...this.subscriptions]`: an array of what the spread one
          // holds (a Set's elements too).
          const std::vector<std::string_view> items =
              parser::ts_top_level_items(receiver.substr(1, receiver.size() - 2));
          if (items.size() != 1 || !items.front().starts_with("...")) return;
          CallEvidence ignored;
          ts_receiver(items.front().substr(3), caller, type, ignored, depth + 1);
          iterated_of(type);
          if (!type.empty()) type += "[]";
          return;
        }
        std::string_view array = receiver.substr(0, i);
        if (array.ends_with("?.")) array.remove_suffix(2);
        const std::string_view key = receiver.substr(i + 1, receiver.size() - i - 2);
        // `segments[i]` of `const { segments } = this` in a loop over `i`,
        // the field a base of another file declares: a key the caller
        // binds itself is no constant another class declares a member
        // under, so the route takes an element, as for a number. (Only a
        // local holding a chain of fields: of a local typed otherwise the
        // element is read as before.)
        if (parser::is_identifier(key) && parser::is_identifier(array) && bound_locally(caller, key)) {
          CallEvidence held_route;
          std::string held;
          ts_receiver(array, caller, held, held_route, depth + 1);
          if (!held_route.holder.empty() && held_route.holder != parser::kGuardedBy &&
              !(rules_.builtins && rules_.builtins->contains(held_route.holder)) && !held_route.fields.empty() &&
              std::ranges::all_of(held_route.fields, [](const parser::FieldHop& hop) {
                return hop.kind == parser::FieldHop::Kind::Field && parser::is_identifier(hop.name);
              })) {
            route = std::move(held_route);
            route.fields.push_back({std::string(parser::kIteratedElement), false, parser::FieldHop::Kind::Field});
            type.clear();
            return;
          }
        }
        // `(thing as Adm)[$mobx]`: the member a class declares under a
        // constant key, "[$mobx]" among its fields.
        if (parser::is_identifier(key) && !(key.front() >= '0' && key.front() <= '9')) {
          std::string held;
          ts_receiver(array, caller, held, route, depth + 1);
          const std::string member = "[" + std::string(key) + "]";
          if (!route.holder.empty()) {
            route.fields.push_back({member, false, parser::FieldHop::Kind::Field});
            return;
          }
          std::string_view cls = held.ends_with("[]") ? std::string_view() : parser::ts_type_class(held);
          if (!cls.empty() && parser::is_identifier(cls) && !parser::ts_library_type(cls) &&
              !(rules_.builtins && rules_.builtins->contains(cls))) {
            if (class_named(cls)) {
              type = std::string(field_type(std::string(cls), member));
              if (!type.empty()) return;
            }
            route.holder = std::string(cls);
            route.fields.push_back({member, false, parser::FieldHop::Kind::Field});
            return;
          }
          type = std::move(held);
          route.holder.clear();
          route.fields.clear();
          element_of(type);
          return;
        }
        CallEvidence held_route;
        ts_receiver(array, caller, type, held_route, depth + 1);
        // (`b.items()[0]` through another file's declarations: the resolver
        // takes the element at the end, as for a for-of over it.)
        if (!held_route.holder.empty() && held_route.holder != parser::kGuardedBy &&
            !(rules_.builtins && rules_.builtins->contains(held_route.holder)) &&
            key.find_first_not_of("0123456789") == std::string_view::npos && !key.empty()) {
          route = std::move(held_route);
          route.fields.push_back({std::string(parser::kIteratedElement), false, parser::FieldHop::Kind::Field});
          type.clear();
          return;
        }
        element_of(type);
        return;
      }
    }
    return;
  }
  if (receiver.back() == ')') {
    // A call: what its callee is declared to return.
    int level = 0;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = receiver.size(); i-- > 0;) {
      if (receiver[i] == ')') ++level;
      else if (receiver[i] == '(' && --level == 0) {
        open = i;
        break;
      }
    }
    if (open == std::string_view::npos) return;
    // `(a ?? this.rows).get()`, `(this.seen ??= new WeakMap()).has()`, `(obj
    // as Adm).get()`: what the parenthesised expression holds, read as the
    // walker reads a local's value (either side of `??`, the field before
    // its default, both sides of `||` when they agree, what `as` says).
    if (open == 0) {
      std::string_view inner = receiver.substr(1, receiver.size() - 2);
      if (auto sides = parser::ts_expression_sides(inner, "as")) {
        std::string_view written = sides->second;
        while (auto again = parser::ts_expression_sides(written, "as")) written = again->second;
        if (written != "any" && written != "unknown") type = std::string(written);
        return;
      }
      for (std::string_view op : {std::string_view("?\?="), std::string_view("??")})
        if (auto sides = parser::ts_expression_sides(inner, op)) {
          ts_receiver(sides->first, caller, type, route, depth + 1);
          if (type.empty() && route.holder.empty()) ts_receiver(sides->second, caller, type, route, depth + 1);
          return;
        }
      if (auto sides = parser::ts_expression_sides(inner, "||")) {
        std::string other;
        CallEvidence ignored;
        ts_receiver(sides->first, caller, type, ignored, depth + 1);
        ts_receiver(sides->second, caller, other, ignored, depth + 1);
        if (type != other) type.clear();
        return;
      }
      ts_receiver(inner, caller, type, route, depth + 1);
      return;
    }
    std::string_view callee = receiver.substr(0, open);
    while (!callee.empty() && blank(callee.back())) callee.remove_suffix(1);
    if (callee.ends_with('>')) {
      // Type arguments: `fromEvent<T>(...)`.
      int angle = 0;
      for (std::size_t i = callee.size(); i-- > 0;) {
        if (callee[i] == '>') ++angle;
        else if (callee[i] == '<' && --angle == 0) {
          callee = callee.substr(0, i);
          break;
        }
      }
    }
    if (callee.ends_with("?.")) callee.remove_suffix(2);
    // `new Foo(...).m()`: the new object. (`new Foo(...).with(x).m()`,
    // a method called on it first, is the chain's below: what that
    // method returns.)
    if (callee.starts_with("new ") && callee.find('(') == std::string_view::npos) {
      std::string_view made = callee.substr(4);
      while (!made.empty() && blank(made.front())) made.remove_prefix(1);
      if (parser::is_identifier(made)) type = std::string(made);
      // `new Intl.DateTimeFormat(loc).resolvedOptions()`: an object of a
      // class of the runtime's namespace, whose methods are the runtime's,
      // never the file's of the name.
      else if (const std::size_t dot = made.find('.'); dot != std::string_view::npos &&
                                                       parser::is_identifier(made.substr(dot + 1)) &&
                                                       runtime_class(made.substr(0, dot)) &&
                                                       !bound_locally(caller, made.substr(0, dot)))
        type = std::string(kRuntimeObject) + std::string(made);
      return;
    }
    if (parser::is_identifier(callee)) {
      if (bound_locally(caller, callee) || file_binds(callee)) return;
      for (const ParsedEntity* e : named(callee))
        if (e->kind == parser::NodeKind::Function && !is_class_method(*e)) {
          type = returns_of(e);
          return;
        }
      route.holder = std::string(callee) + "()";
      route.fields.push_back({"", false, parser::FieldHop::Kind::Returns});
      return;
    }
    std::size_t dot = callee.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return;
    std::string_view method = callee.substr(dot + 1);
    std::string_view object = callee.substr(0, dot);
    if (object.ends_with('?')) object.remove_suffix(1);
    // (`this.#presence().get(k)`: a private method is named with its `#`.)
    if (!parser::is_identifier(method.starts_with('#') ? method.substr(1) : method)) return;
    std::string held;
    ts_receiver(object, caller, held, route, depth + 1);
    // `TextSelection.between(a, b).getBookmark()`: what the class's static
    // method says it returns (`Selection`), of the file's class or, by its
    // node, of an imported one.
    if (held.empty() && route.holder.empty() && parser::is_identifier(object) && object.front() >= 'A' &&
        object.front() <= 'Z' && !bound_locally(caller, object)) {
      if (const ParsedEntity* cls = class_named(object); cls && cls->kind == parser::NodeKind::Class) {
        std::vector<std::string> elsewhere;
        if (const ParsedEntity* found = method_in_hierarchy(std::string(object), method, elsewhere)) {
          if (found->signature && found->signature->starts_with(parser::kStaticSignaturePrefix)) type = returns_of(found);
          return;
        }
        if (elsewhere.empty()) return;
      } else if (cls || !imported_.contains(std::string(object))) {
        return;
      }
      route.holder = std::string(object);
      route.fields.push_back({std::string(method), false, parser::FieldHop::Kind::Returns});
      return;
    }
    if (held.ends_with("[]")) {
      static constexpr std::array<std::string_view, 5> kElementMethods = {"shift", "pop", "at", "find", "findLast"};
      // (`xs.slice().forEach(...)`: a copy is an array of the same.)
      static constexpr std::array<std::string_view, 6> kArrayMethods = {"slice", "filter", "concat",
                                                                         "reverse", "sort", "splice"};
      if (std::ranges::find(kElementMethods, method) != kElementMethods.end()) {
        type = held.substr(0, held.size() - 2);
        // (`[this].pop()`: the object itself, of the caller's class.)
        if (type == "this") {
          const auto owner = owner_class(caller);
          type = owner ? *owner : std::string();
        }
      } else if (std::ranges::find(kArrayMethods, method) != kArrayMethods.end()) {
        type = held;
      }
      return;
    }
    // `node.getFirstChild()` of a node another file's guard tests: what
    // the method of the guard's type returns.
    route_from_guard(route);
    if (!route.holder.empty()) {
      route.fields.push_back({std::string(method), false, parser::FieldHop::Kind::Returns});
      return;
    }
    if (held.empty()) return;
    // `this.data_.get(key)` of a `Map<K, ObservableValue<V>>`: the value
    // type, unless the file names a class of its own so.
    std::string_view collection;
    // (`for (const m of this.byKey.values())`: each a value of the map,
    // which its `get` gives one of.)
    const bool map_values = method == "values";
    if (std::optional<std::string_view> value =
            parser::ts_collection_result(held, map_values ? std::string_view("get") : method, &collection))
      if (named(collection).empty() && !imported_.contains(std::string(collection))) {
        // (A type parameter, `V` of `Map<K, V>`, names no class.)
        const bool parameter = parser::is_identifier(*value) &&
                               std::ranges::none_of(*value, [](char c) { return c >= 'a' && c <= 'z'; });
        if (!parameter) type = std::string(*value) + (map_values ? "[]" : "");
        return;
      }
    std::string_view cls = parser::ts_type_class(held);
    if (cls.empty()) return;
    // `anchor.getNode()` of `anchor: PointType`, `type PointType =
    // TextPointType | ElementPointType`, object types declaring `getNode:
    // () => TextNode` (`() => ElementNode`): the resolver weighs what each
    // member's property gives.
    if (property_function_of_object_types(cls, method)) {
      route.holder = std::string(cls);
      route.fields.push_back({std::string(method), false, parser::FieldHop::Kind::Returns});
      return;
    }
    if (class_named(cls)) {
      std::vector<std::string> elsewhere;
      if (const ParsedEntity* found = method_in_hierarchy(std::string(cls), method, elsewhere)) {
        // (`timer = (t) => this.#clock.get(t)`: what the field's class's
        // method returns, which another file may declare; the resolver
        // reads it.)
        if (found->return_type)
          if (const auto handed = parser::ts_forwarded_result(*found->return_type)) {
            route.holder = std::string(handed->first);
            route.fields.push_back({std::string(handed->second), false, parser::FieldHop::Kind::Returns});
            return;
          }
        // (`min(n): this`, a fluent method: the object it was called on.)
        type = found->return_type && *found->return_type == "this" ? std::string(cls) : returns_of(found);
        return;
      }
      if (elsewhere.empty()) return;
    }
    // (`s.top()` of `s: Stack<string, ParserStackElement>`: a method
    // declared to return the class's parameter gives the argument.)
    route.holder = holder_with_arguments(cls, ts_value_type_arguments(caller, object, cls));
    route.fields.push_back({std::string(method), false, parser::FieldHop::Kind::Returns});
    return;
  }
  if (receiver == "this") {
    if (auto owner = owner_class(caller)) type = *owner;
    else type = std::string(typed_local(caller, receiver));
    return;
  }
  // `private x = atom(...)`: the call made on the field itself runs a
  // method of what that function returns. (Further on, `this.x.get()`,
  // `this.x[k]`, the field says nothing: what those give is the maker's
  // package's to say, whose declarations the project does not hold.)
  // Only a receiver's first step follows it; deeper, such a type says
  // nothing and is cleared. True when it was followed.
  auto through_maker = [&](std::string& field_type_text) {
    if (!field_type_text.ends_with("()")) return false;
    const std::string made = std::move(field_type_text);
    field_type_text.clear();
    if (depth > 0) return false;
    ts_receiver(made, caller, field_type_text, route, depth + 1);
    return true;
  };
  // (`this.#cache`: a private field is named with its `#`.)
  // (A function declaring what `this` is, `function compile(this: Ajv)`,
  // reads its fields as any typed object's, below.)
  const bool declared_this = !owner_class(caller) && parser::is_identifier(typed_local(caller, "this"));
  if (receiver.starts_with("this.") && parser::is_identifier(receiver.substr(receiver.starts_with("this.#") ? 6 : 5)) &&
      !declared_this) {
    if (auto owner = owner_class(caller)) type = std::string(field_type(*owner, receiver.substr(5)));
    else if (auto made_by = constructor_function_of(caller)) type = std::string(field_type(*made_by, receiver.substr(5)));
    if (type.empty() && field_of_base_elsewhere(caller, receiver.substr(5), route)) return;
    through_maker(type);
    return;
  }
  if (std::size_t dot = receiver.rfind('.'); dot != std::string_view::npos && dot > 0) {
    // `a.b` (`this.#cache.box`, `m.observer`): the field b of what a is,
    // which a class of this file declares, else the resolver reads from
    // the class's node (inherited fields too).
    std::string_view object = receiver.substr(0, dot);
    std::string_view field = receiver.substr(dot + 1);
    if (object.ends_with('?')) object.remove_suffix(1);
    if (object.ends_with('!')) object.remove_suffix(1);
    if (field.starts_with('#')) field.remove_prefix(1);
    if (!parser::is_identifier(field)) return;
    if (receiver[dot + 1] == '#') field = receiver.substr(dot + 1);
    std::string held;
    ts_receiver(object, caller, held, route, depth + 1);
    // `request.headers.get()` of a `@param {Request} request`: a field of
    // an object of the runtime's own class is the runtime's too, however
    // deep, and so is what its methods run. (The project's class of the
    // name is one the file defines or imports; `r: globalThis.Request`
    // names the runtime's whatever the file imports.)
    if (held.starts_with(kRuntimeObject) || held.starts_with("globalThis.")) {
      type = (held.starts_with(kRuntimeObject) ? "" : std::string(kRuntimeObject)) + held + "." + std::string(field);
      return;
    }
    if (route.holder.empty() && runtime_class(held)) {
      type = std::string(kRuntimeObject) + held + "." + std::string(field);
      return;
    }
    // `thing.data_` of a `thing` another file's guard tests: the field of
    // what the guard says, if it says.
    route_from_guard(route);
    if (!route.holder.empty()) {
      route.fields.push_back({std::string(field), false, parser::FieldHop::Kind::Field});
      return;
    }
    // `record.subs` of `record: { buffer: T[]; subs: Subscription }`.
    if (std::optional<std::string_view> member = parser::ts_object_member_type(held, field)) {
      type = std::string(*member);
      return;
    }
    std::string_view cls = held.ends_with("[]") ? std::string_view() : parser::ts_type_class(held);
    if (cls.empty() || !parser::is_identifier(cls)) return;
    // (`signer.provider` of `signer: AbstractSigner<JsonRpcApiProvider>`:
    // a field declared as the class's parameter holds the argument.)
    const std::vector<std::string_view> given = ts_value_type_arguments(caller, object, cls);
    if (class_named(cls)) {
      type = std::string(field_type(std::string(cls), field, given));
      if (through_maker(type) || !type.empty()) return;
    }
    route.holder = holder_with_arguments(cls, given);
    route.fields.push_back({std::string(field), false, parser::FieldHop::Kind::Field});
    return;
  }
  if (!parser::is_identifier(receiver)) return;
  const bool local = bound_locally(caller, receiver);
  if (!local && imported_.contains(std::string(receiver))) return;
  std::string_view held = typed_local(local ? caller : nullptr, receiver);
  if (held.starts_with(parser::kGuardedBy)) {
    ts_guarded_receiver(receiver, caller, held.substr(parser::kGuardedBy.size()), type, route, depth);
    return;
  }
  if (held.starts_with(parser::kHeldExpression)) {
    // A local given a name or fields (`const w = tx.writes`): what they
    // hold. (`const x = x.next` names another x, which this scope hides.)
    const std::string_view expression = held.substr(parser::kHeldExpression.size());
    const std::string_view root = expression.substr(0, expression.find_first_of(".!?"));
    // A global of the language the file does not rebind (`Object` of
    // `const O = Object`): its own methods run.
    if (root == expression && !bound_locally(caller, root) && !file_binds(root) && named(root).empty() &&
        !imported_.contains(std::string(root)) && rules_.builtins && rules_.builtins->contains(root)) {
      type = std::string(root);
      return;
    }
    if (root != receiver) ts_receiver(expression, caller, type, route, depth + 1);
    return;
  }
  if (held.ends_with(parser::kIteratedElement)) {
    // `for (const x of xs)`: an element of what xs holds.
    ts_receiver(held.substr(0, held.size() - parser::kIteratedElement.size()), caller, type, route, depth + 1);
    // (`for (const index of collection.indexes.values())` through another
    // file's declarations: the resolver takes the element at the end.)
    if (!route.holder.empty() && route.holder != parser::kGuardedBy &&
        !(rules_.builtins && rules_.builtins->contains(route.holder))) {
      route.fields.push_back({std::string(parser::kIteratedElement), false, parser::FieldHop::Kind::Field});
      type.clear();
      return;
    }
    route.holder.clear();
    route.fields.clear();
    iterated_of(type);
    return;
  }
  if (held == "this") {
    if (auto owner = owner_class(caller)) type = *owner;
    return;
  }
  if (held.ends_with("()")) {
    // A local given what a call returns (the walker's "callee()"): what
    // that callee returns. (`x = x()` says nothing of it; `this.keys()`
    // is a method's result, no field.)
    if (held.substr(0, held.size() - 2) == receiver) return;
    ts_receiver(held, caller, type, route, depth + 1);
    return;
  }
  if (held.starts_with("this.")) {
    if (auto owner = owner_class(caller)) type = std::string(field_type(*owner, held.substr(5)));
    // (`const t = this._target` of a field given what a call returns,
    // `this._target = createTarget()`: what that call returns, as for the
    // field itself.)
    if (type.ends_with("()")) {
      const std::string made = std::move(type);
      ts_receiver(made, caller, type, route, depth + 1);
      return;
    }
    if (type.empty()) field_of_base_elsewhere(caller, held.substr(5), route);
    return;
  }
  if (std::optional<parser::CallbackOrigin> origin = parser::decode_callback_origin(held)) {
    // `xs.forEach((x) => x.run())`: an array's own method hands its
    // callback the array's elements, first (`reduce`'s second).
    const std::size_t dot = origin->callee.rfind('.');
    if (!origin->constructed && origin->argument == 0 && dot != std::string::npos) {
      const std::optional<int> element = parser::array_callback_element(std::string_view(origin->callee).substr(dot + 1));
      if (element && origin->parameter == *element) {
        const bool for_each = std::string_view(origin->callee).substr(dot + 1) == "forEach";
        std::string array;
        CallEvidence through;
        ts_receiver(std::string_view(origin->callee).substr(0, dot), caller, array, through, depth + 1);
        // (A Set's `forEach` hands out its elements too, a Map's its values.)
        std::string collection = array;
        iterated_of(array);
        std::string_view map;
        if (array.empty() && for_each)
          if (std::optional<std::string_view> value = parser::ts_collection_result(collection, "get", &map);
              value && named(map).empty() && !imported_.contains(std::string(map)))
            array = std::string(*value);
        if (!array.empty()) {
          type = std::move(array);
          return;
        }
        // (`this._map.forEach((item) => ...)` of a base class's field in
        // another file: the resolver takes the element at the route's end.
        // JavaScript's, whose comments type such fields: on Effect's
        // TypeScript the route gave one wrong edge and no right one, a
        // callback's parameter bound at the file's level reaching a call
        // in another callback there. A TypeScript function's callback over
        // what another class's method declares it returns,
        // `document.getConnections().forEach((c) => ...)`, takes it too.)
        const bool declared_result = file_.language != parser::Language::JavaScript && caller != nullptr &&
                                     (caller->kind == parser::NodeKind::Function ||
                                      caller->kind == parser::NodeKind::Method) &&
                                     !through.fields.empty() &&
                                     through.fields.back().kind == parser::FieldHop::Kind::Returns &&
                                     !through.fields.back().name.empty();
        if ((file_.language == parser::Language::JavaScript || declared_result) && collection.empty() &&
            !through.holder.empty() &&
            through.holder != parser::kGuardedBy &&
            !(rules_.builtins && rules_.builtins->contains(through.holder))) {
          route = std::move(through);
          route.fields.push_back(
              {std::string(for_each ? parser::kForEachValue : parser::kIteratedElement), false, parser::FieldHop::Kind::Field});
          return;
        }
      }
    }
    // `this.iteratePlugins((plugin) => ...)`: what the method of the
    // object's class declares its callback is given, read by the resolver
    // from the method's signature. (JavaScript declares no such types; an
    // array's own method name, `options.map(..)` of an alias the step above
    // could not read, is left to the name as before: zod's lost an edge.)
    if (dot != std::string::npos && !origin->constructed && file_.language != parser::Language::JavaScript &&
        !parser::array_callback_element(std::string_view(origin->callee).substr(dot + 1))) {
      std::string object;
      CallEvidence through;
      ts_receiver(std::string_view(origin->callee).substr(0, dot), caller, object, through, depth + 1);
      const parser::FieldHop given{origin->callee.substr(dot + 1), false, parser::FieldHop::Kind::Argument,
                                   origin->argument, origin->parameter};
      if (!through.holder.empty() && through.holder != parser::kGuardedBy) {
        route = std::move(through);
        route.fields.push_back(given);
        return;
      }
      const std::string_view cls = parser::ts_type_class(object);
      if (through.holder.empty() && parser::is_identifier(cls) && !(rules_.builtins && rules_.builtins->contains(cls))) {
        route.holder = std::string(cls);
        route.fields = {given};
      }
      return;
    }
    // (Any other object's method says nothing the resolver could follow.)
    if (origin->callee.find('.') != std::string::npos) return;
    if (origin->constructed) {
      route.holder = origin->callee;
      route.fields.push_back({"constructor", false, parser::FieldHop::Kind::Argument, origin->argument, origin->parameter});
    } else {
      route.holder = origin->callee + "()";
      route.fields.push_back({"", false, parser::FieldHop::Kind::Argument, origin->argument, origin->parameter});
    }
    return;
  }
  type = std::string(held);
  // `w: Writer` of the file's `type Writer = ProtobufWriter.ProtobufWriter`.
  ts_alias_class(type, true);
}

void CallLinker::ts_alias_class(std::string& type, bool with_arguments) const {
  if (!parser::is_identifier(type) || std::ranges::any_of(named(type), [](const ParsedEntity* e) {
        return e->kind == parser::NodeKind::Class || e->kind == parser::NodeKind::Interface;
      }))
    return;
  for (const ParsedEntity* e : named(type))
    if (e->kind == parser::NodeKind::Type && e->signature && parser::ts_class_name_only(*e->signature) &&
        (with_arguments || e->signature->find('<') == std::string::npos)) {
      type = *e->signature;
      return;
    }
}

void CallLinker::ts_guarded_receiver(std::string_view receiver, const ParsedEntity* caller, std::string_view guard,
                                     std::string& type, CallEvidence& route, int depth) const {
  const std::string tested(guard);
  // What the object was before the test: the bindings begun before it.
  const std::string guard_before = route.guard;
  {
    const std::uint64_t line = call_line_;
    const bool before = bound_before_;
    call_line_ = bound_at_;
    bound_before_ = true;
    ts_receiver(receiver, caller, type, route, depth + 1);
    call_line_ = line;
    bound_before_ = before;
  }
  if (tested.starts_with(parser::kDiscriminant)) {
    // `point.type === 'element'` of `point: PointType`: the resolver picks
    // the union's member. (A class the file defines is read as before.)
    if (route.holder.empty()) {
      if (!parser::is_identifier(type)) return;
      if (const ParsedEntity* own = class_named(type); own && own->kind != parser::NodeKind::Type) return;
      // (A test, `other._tag !== 'Passthrough'` or a switch's `case
      // 'Transform':`, of a union the file declares with members of type
      // arguments, `Transform<T, E>`, which the resolver cannot tell
      // apart: the object as the file reads it, which the resolver's
      // reading of the whole union would not be; it sent `other.
      // transform(..)` by the name to another module's `transform`.)
      if (const ParsedEntity* alias = class_named(type);
          alias && alias->signature &&
          !std::ranges::all_of(parser::ts_union_members(*alias->signature),
                               [](std::string_view member) { return parser::is_identifier(member); }))
        return;
      route.holder = std::move(type);
      type.clear();
    }
    route.fields.push_back({"[" + tested + "]", false, parser::FieldHop::Kind::Field});
    return;
  }
  if (bound_locally(caller, tested)) return;
  // The file's own guard decides here: a type predicate on the object's
  // parameter says what it is; any other result, nothing. (A function, or
  // a variable of the file written with a function type.)
  std::optional<std::string_view> narrowed;
  bool own = false;
  for (const ParsedEntity* e : named(tested))
    if (e->kind == parser::NodeKind::Function && !is_class_method(*e) && !e->parent) {
      own = true;
      if (e->signature) narrowed = parser::ts_guarded_type(*e->signature);
      break;
    }
  if (!own && file_binds(tested)) {
    own = true;
    narrowed = parser::ts_guarded_type(typed_local(nullptr, tested));
  }
  if (narrowed) {
    type = std::string(*narrowed);
    route.holder.clear();
    route.fields.clear();
  }
  if (own) return;
  // Another file's, imported by name: the resolver reads its declared
  // result there.
  if (auto imported = imported_.find(tested); imported != imported_.end() && !imported->second.empty()) {
    const parser::ImportBinding& binding = imported->second.back();
    if (parser::is_identifier(binding.member) && !binding.default_export && !binding.module.empty()) {
      // What the object was came through another guard's test (`const
      // next = node.getNextSibling()` of a node a guard narrowed): the
      // route's one guard is this test's now, so that way is no route.
      if (route.guard != guard_before) {
        type.clear();
        route.holder.clear();
        route.fields.clear();
      }
      route.guard = binding.member;
      route.guard_module = binding.module;
    }
  }
}

bool CallLinker::guard_tests(const ParsedEntity* caller, std::string_view name, int depth) const {
  if (depth > 8 || !parser::is_identifier(name)) return false;
  const std::string_view held = typed_local(bound_locally(caller, name) ? caller : nullptr, name);
  if (held.starts_with(parser::kGuardedBy)) return true;
  if (!held.starts_with(parser::kHeldExpression)) return false;
  const std::string_view aliased = held.substr(parser::kHeldExpression.size());
  return aliased != name && guard_tests(caller, aliased, depth + 1);
}

bool CallLinker::file_binds(std::string_view name) const {
  auto file_level = locals_.find(nullptr);
  return file_level != locals_.end() && file_level->second.contains(std::string(name));
}

std::vector<parser::ImportBinding> CallLinker::type_only_bindings(std::string_view name) const {
  std::vector<parser::ImportBinding> found;
  for (const std::string& text : file_.imports)
    for (parser::ImportBinding& binding : parser::type_import_bindings(file_.language, text))
      if (binding.local == name) found.push_back(std::move(binding));
  return found;
}

bool CallLinker::made_by(std::string_view name, const ParsedEntity& factory) const {
  if (!file_binds(name)) return false;
  auto file_level = local_types_.find(nullptr);
  if (file_level == local_types_.end()) return false;
  auto held = file_level->second.find(std::string(name));
  return held != file_level->second.end() && held->second == factory.name;
}

bool CallLinker::go_unbound(const ParsedEntity* caller, std::string_view root) const {
  return parser::is_identifier(root) && root != "_" && !bound_locally(caller, root) && !file_binds(root) &&
         !imported_.contains(std::string(root)) && named(root).empty() &&
         !(rules_.builtins && rules_.builtins->contains(root));
}

void CallLinker::go_variable_route(std::string_view variable, std::string_view hops, CallEvidence& route) {
  route.holder = std::string(variable);
  route.fields = {{std::string(parser::go_variable_hop()), false}};
  for (std::string_view rest = hops; !rest.empty();) {
    std::size_t at = rest.find('.');
    route.fields.push_back({std::string(rest.substr(0, at)), false});
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  }
}

bool CallLinker::go_interface(std::string_view type) const {
  const ParsedEntity* declared = class_named(type);
  return declared != nullptr && declared->kind == parser::NodeKind::Interface;
}

bool CallLinker::go_embeds_imported(std::string_view type) const {
  return std::ranges::any_of(file_.entities, [&](const ParsedEntity& e) {
    if (!e.parent || *e.parent != type || !parser::is_inheritance_marker(e.name) || e.targets.empty()) return false;
    const std::string_view base = e.targets.front();
    const std::size_t dot = base.find('.');
    return dot != std::string_view::npos && imported_.contains(std::string(base.substr(0, dot)));
  });
}

std::string CallLinker::go_expression_type(const ParsedEntity* caller, std::string_view chain, std::string_view fields,
                                          CallEvidence& route, int depth) const {
  // `new(Int).Set()` of `y0 := new(Int).Set(y)`: from the type `new` names.
  if (chain.starts_with("new(")) {
    std::optional<std::pair<std::string_view, std::string_view>> made = go_new_receiver(chain);
    if (!made) return {};
    std::string longer(made->second);
    if (!fields.empty()) longer += (longer.empty() ? "" : ".") + std::string(fields);
    return go_object_type(caller, made->first, longer, route, depth + 1);
  }
  // The type the chain starts from: a variable's, a function's result
  // (`NewReader()`, `bufio.NewReader()`); the rest are fields and calls.
  std::size_t dot = chain.find('.');
  std::string_view root = chain.substr(0, dot);
  std::string_view rest = dot == std::string_view::npos ? std::string_view() : chain.substr(dot + 1);
  std::string held;
  if (root.ends_with("()")) {
    held = std::string(root);
  } else if (bound_locally(caller, root)) {
    held = std::string(typed_local(caller, root));
  } else if (imported_.contains(std::string(root)) && !file_binds(root)) {
    std::size_t next = rest.find('.');
    std::string_view called = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    if (!called.ends_with("()")) {
      // A package's variable (`binary.BigEndian.Uint32(b)`), which its
      // own file types.
      if (!parser::is_identifier(called)) return {};
      std::string longer(rest);
      if (!fields.empty()) longer += (longer.empty() ? "" : ".") + std::string(fields);
      go_variable_route(std::string(root) + "." + std::string(called), longer, route);
      return {};
    }
    held = std::string(root) + "." + std::string(called);
  } else if (file_binds(root)) {
    held = std::string(typed_local(nullptr, root));
  }
  std::string longer(rest);
  if (!fields.empty()) longer += (longer.empty() ? "" : ".") + std::string(fields);
  if (held.empty()) {
    if (go_unbound(caller, root)) go_variable_route(root, longer, route);
    return {};
  }
  return go_object_type(caller, held, longer, route, depth + 1);
}

std::string CallLinker::go_function_value_results(const ParsedEntity* caller, std::string_view local,
                                                 int depth) const {
  if (!caller || !parser::is_identifier(local) || depth > kDeepestGoChain) return {};
  const std::uint64_t bound_at = bound_at_;
  const std::string held(typed_local(caller, local));
  bound_at_ = bound_at;
  if (held.empty() || held == kHidden) return {};
  CallEvidence route;
  const std::string type = go_object_type(caller, held, {}, route, depth + 1);
  if (!parser::is_identifier(type)) return {};
  const ParsedEntity* declared = class_named(type);
  if (!declared || !declared->signature) return {};
  const std::string head = "type " + type + " func";
  if (!declared->signature->starts_with(head)) return {};
  // (Read as a function's declaration line: "func _(..) (..)".)
  return "func _" + declared->signature->substr(head.size());
}

std::string CallLinker::go_object_type(const ParsedEntity* caller, std::string_view held, std::string_view fields,
                                      CallEvidence& route, int depth) const {
  auto route_from = [&](std::string_view holder) {
    route.holder = std::string(holder);
    for (std::string_view rest = fields; !rest.empty();) {
      std::size_t at = rest.find('.');
      route.fields.push_back({std::string(rest.substr(0, at)), false});
      rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    }
    return std::string();
  };
  // (Each local on the way takes two: `name` of `for _, name := range
  // f.Names` in a loop over `list.List`, of `list := e.Fields`, is four.)
  if (depth > kDeepestGoChain) return {};
  // `cc := cs.cc`, `q := r.URL.Query()`: from the root's type on, as the
  // names stood where a block's binding was made.
  if (held.starts_with('=')) {
    const std::uint64_t line = call_line_;
    const bool before = bound_before_;
    if (bound_at_ != 0) {
      call_line_ = bound_at_;
      bound_before_ = true;
    }
    std::string type = go_expression_type(caller, held.substr(1), fields, route, depth + 1);
    call_line_ = line;
    bound_before_ = before;
    return type;
  }
  // A hop naming a call's result after its first ("1" of `_, w :=
  // io.Pipe()`), taken off the fields it leads: its index, else 0.
  auto result_index = [](std::string_view& rest) -> std::size_t {
    std::size_t dot = rest.find('.');
    std::optional<std::size_t> index = parser::go_result_hop(rest.substr(0, dot));
    if (!index) return 0;
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return *index;
  };
  std::string current(held);
  if (held.ends_with("()")) {
    // `r := NewReader(x)`: what the function's declaration returns first
    // (or at the place the hop after it says).
    std::string_view called = held.substr(0, held.size() - 2);
    if (called.find('.') != std::string_view::npos) return route_from(held);
    std::string_view after = fields;
    const std::size_t result = result_index(after);
    if (class_named(called)) {
      if (result != 0) return {};
      current = std::string(called);  // a conversion, `T(x)`
    } else {
      const ParsedEntity* function = nullptr;
      for (const ParsedEntity* e : named(called))
        if (e->kind == parser::NodeKind::Function && e->signature) function = e;
      if (function == nullptr) {
        // `key, err := extractor(c)` of a local function value: what its
        // type, a function type the file declares, gives.
        const std::string results = go_function_value_results(caller, called, depth);
        if (results.empty()) return route_from(held);
        current = parser::go_result_type(results, result);
      } else {
        current = parser::go_result_type(*function->signature, result);
      }
      if (current.empty()) return {};
    }
    fields = after;
  }
  while (!fields.empty()) {
    std::size_t dot = fields.find('.');
    std::string_view hop = fields.substr(0, dot);
    std::string_view after = dot == std::string_view::npos ? std::string_view() : fields.substr(dot + 1);
    const std::size_t result = hop.ends_with("()") ? result_index(after) : 0;
    // A struct of this file whose field, or method, says the type; a
    // struct of another file, or a field or method it does not declare
    // itself (one promoted from an embedded field), is the resolver's.
    std::string next;
    if (hop == parser::go_element_hop() || hop == parser::go_key_hop()) {
      // An element, a map's key or what a channel sends, of a collection
      // type ("[]T", "[K]T", "[<-]T"), or of a named one, by the type its
      // declaration gives (another file's is the resolver's to read).
      std::string collection = current;
      if (!current.starts_with('[')) {
        if (!parser::is_identifier(current) || !class_named(current)) {
          const bool named = parser::is_identifier(current.substr(current.find('.') + 1)) &&
                             !(rules_.builtins && rules_.builtins->contains(current));
          return named ? route_from(current) : std::string();
        }
        collection = std::string(field_type(current, parser::go_element_hop()));
      }
      const std::optional<std::string_view> part =
          hop == parser::go_element_hop() ? parser::go_element_type(collection) : parser::go_key_type(collection);
      if (!part || part->empty()) return {};
      next = std::string(*part);
    } else if (go_interface(current)) {
      // An interface's method set runs whichever type's method (the
      // file's same-named function stays the likeliest), but a method's
      // declared result says what the call gives.
      // (Its node keeps a later result as "PeekLine().1".)
      if (!hop.ends_with("()")) return {};
      next = std::string(field_type(current, result == 0 ? std::string(hop)
                                                          : std::string(hop) + "." + std::to_string(result)));
      // One it does not declare, promoted from an imported package's
      // interface it embeds (webdav's `File` of `http.File`, whose
      // `Stat()` gives an os.FileInfo): the resolver reads that it is
      // outside, where an unknown type had let `srcStat.IsDir()` go by the
      // name to the file's own IsDir.
      if (next.empty() && field_type(current, hop).empty() && go_embeds_imported(current)) return route_from(current);
      if (next.empty()) return {};
    } else if (parser::is_identifier(current) && class_named(current)) {
      if (hop.ends_with("()")) {
        const std::string_view method = hop.substr(0, hop.size() - 2);
        for (const ParsedEntity* e : named(method))
          if (e->kind == parser::NodeKind::Method && e->signature && parser::go_receiver_type(*e->signature) == current)
            next = parser::go_result_type(*e->signature, result);
      } else {
        next = std::string(field_type(current, hop));
      }
    }
    if (next.empty()) {
      // A field the file's struct does not declare, where it embeds a
      // struct of another file (kingpin's `a.commands` of Application's
      // `cmdMixin`, which embeds `*cmdGroup`): promoted from there, which
      // the resolver reads.
      if (!hop.ends_with("()") && hop != parser::go_element_hop() && hop != parser::go_key_hop() &&
          parser::is_identifier(current) && class_named(current) && field_type(current, hop).empty() &&
          any_in_hierarchy(current, [&](std::string_view cls) { return cls != current && !class_named(cls); }))
        return route_from(current);
      // A range's element through a field the file's own struct gives no
      // collection of a named type (a channel, a function): not known, and
      // no route that would pass over the file's same-named method.
      const std::string around = "." + std::string(fields) + ".";
      if (class_named(current) && around.find("." + std::string(parser::go_element_hop()) + ".") != std::string::npos)
        return {};
      return route_from(current);
    }
    current = std::move(next);
    fields = after;
  }
  return current;
}

namespace {
// Whether an extension takes `arity` arguments after the object it is
// called on (-1: not known). A call on an object never passes the `this`
// parameter itself, as a call through the extension's class does.
bool csharp_extension_takes(std::string_view signature, int arity) {
  const parser::ParameterShape shape = parser::csharp_parameter_shape(signature);
  return arity < 0 || shape.least < 0 || (arity >= shape.least && (arity <= shape.most || shape.variadic));
}

}  // namespace

std::vector<std::string> CallLinker::csharp_argument_classes(const std::vector<std::string>& arguments,
                                                             const ParsedEntity* caller, std::string_view kinds) const {
  std::vector<std::string> classes;
  const std::vector<std::string_view> shown =
      kinds.empty() ? std::vector<std::string_view>() : base::split_outside_brackets(kinds, ',');
  for (const std::string& argument : arguments) {
    // (What the call's text showed of it, a member's declared class or an
    // enum's value, `Encoding.UTF8`, `Kind.Blob`, comes first.)
    if (classes.size() < shown.size())
      if (std::string cls = parser::csharp_kind_class(shown[classes.size()]); !cls.empty()) {
        classes.push_back(std::move(cls));
        continue;
      }
    const std::string_view text = base::trim(argument);
    std::string held;
    if (parser::is_identifier(text) && bound_locally(caller, text)) {
      const std::string_view type = base::trim(typed_local(caller, text));
      if (parser::is_identifier(type)) held = parser::csharp_kind_class("=" + std::string(type));
    }
    classes.push_back(std::move(held));
  }
  return classes;
}

bool CallLinker::csharp_arguments_rule_out(const ParsedEntity& method, const std::vector<std::string>& classes) const {
  if (!method.signature) return false;
  const std::vector<std::string> types = parser::csharp_parameter_types(*method.signature);
  for (std::size_t i = 0; i < classes.size() && i < types.size(); ++i)
    if (!classes[i].empty() && parser::csharp_plain_value_type(types[i])) return true;
  return false;
}

const ParsedEntity* CallLinker::csharp_own_extension(std::string_view cls, std::string_view name, int arity) const {
  const ParsedEntity* found = nullptr;
  any_in_hierarchy(cls, [&](std::string_view current) {
    for (const ParsedEntity* e : named(name))
      if (e->kind == parser::NodeKind::Method && e->signature && parser::csharp_extended_type(*e->signature) == current &&
          csharp_extension_takes(*e->signature, arity) &&
          (!found || e->start_line < found->start_line))
        found = e;
    return found != nullptr;
  });
  return found;
}

std::optional<CallLink> CallLinker::typed_link(std::string_view type, std::string_view name, int arity,
                                               const std::vector<std::string>* arguments,
                                               const ParsedEntity* caller, std::string_view kinds) const {
  // An object a comment types as a whole module's export (`@param
  // {import('../core/request.js')} request`): the method of the class
  // that module exports, or none when it exports no class.
  if (std::optional<std::string_view> module = parser::jsdoc_module_of_type(type)) {
    CallLink link;
    link.evidence.modules.push_back({std::string(*module), joined_path({"exports", name}), {}});
    link.evidence.member = true;
    link.evidence.decisive = true;
    return link;
  }
  std::string_view cls = type;
  std::string_view root = type;
  if (std::size_t dot = type.rfind('.'); dot != std::string_view::npos) {
    cls = type.substr(dot + 1);
    root = type.substr(0, type.find('.'));
  }
  if (cls.empty()) return std::nullopt;
  // A Go type of the caller's own package holds no methods of its node:
  // the file's own functions, then its package's, are searched as for any
  // object.
  if (rules_.methods_beside_types && root == type) return std::nullopt;
  if (root == type && class_named(cls)) {
    if (const auto* bindings = class_body_import(std::string(cls), name)) return imported_link(*bindings, name);
    std::vector<std::string> elsewhere, imported;
    bool builtin_base = false;
    if (const ParsedEntity* method = method_in_hierarchy(std::string(cls), name, elsewhere, &builtin_base, &imported)) {
      // C#: `reader.ReadString ()` where the class's `ReadString (int
      // chars)` takes no such count and the file's `ReadString (this
      // IBinaryReader r)` does: the extension is what C# binds.
      // (So where each overload of the class that takes the count wants a
      // number, a character or a truth value where the call passes an
      // object of a class: `reader.ReadString (encoding)` of an `Encoding
      // encoding` is `ReadString (this IBinaryReader r, Encoding e)`, not
      // `ReadString (int chars)`.)
      if (file_.language == parser::Language::CSharp && arity >= 0 && method->parent) {
        const std::vector<std::string> classes =
            arguments ? csharp_argument_classes(*arguments, caller, kinds) : std::vector<std::string>();
        const auto takes = [&](const ParsedEntity& e) {
          return !e.signature || (csharp_extension_takes(*e.signature, arity) && !csharp_arguments_rule_out(e, classes));
        };
        const bool own_takes = std::ranges::any_of(named(name), [&](const ParsedEntity* e) {
          return e->kind == method->kind && e->parent == method->parent && takes(*e);
        });
        if (!own_takes)
          if (const ParsedEntity* extension = csharp_own_extension(cls, name, arity); extension && takes(*extension))
            return CallLink{CallLink::Kind::Target, extension, {}, std::nullopt};
      }
      return CallLink{CallLink::Kind::Target, method, {}, std::nullopt};
    }
    // A hierarchy that reaches a built-in type (`class Tokens(list)`):
    // a method none of its project classes defines is the built-in's.
    if (builtin_base && elsewhere.empty() && imported.empty())
      return CallLink{CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
    // C#: `type.RemovePinnedAndModifiers ()` of a `TypeSig type` whose
    // class this file holds, beside the file's `RemovePinnedAndModifiers
    // (this TypeSig a)`: the extension the file writes for the type, or
    // for the nearest of its bases, is what runs. (Handed to the bases of
    // other files, the call went by its name to any class's method, or to
    // an extension of another type.)
    if (file_.language == parser::Language::CSharp)
      if (const ParsedEntity* extension = csharp_own_extension(cls, name, arity))
        return CallLink{CallLink::Kind::Target, extension, {}, std::nullopt};
    // A Python hierarchy of the file whose objects set an attribute of the
    // name (`self.dispatch = lru_cache()(self._dispatch)`): the call runs
    // what the attribute holds, never another class's method of the name.
    if (elsewhere.empty() && imported.empty() && file_.language == parser::Language::Python &&
        any_in_hierarchy(cls, [&](std::string_view current) {
          const auto typed = field_types_.find(std::string(current));
          const auto untyped = untyped_fields_.find(std::string(current));
          return (typed != field_types_.end() && typed->second.contains(std::string(name))) ||
                 (untyped != untyped_fields_.end() && untyped->second.contains(std::string(name)));
        }))
      return CallLink{CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
    if (elsewhere.empty() && imported.empty())
      if (std::optional<CallLink> link = abstract_method_link(cls, name)) return link;
    if (elsewhere.empty() && imported.empty()) return std::nullopt;
    CallLink link = beyond_file(std::move(elsewhere), imported, name);
    link.evidence.decisive = builtin_base;
    link.evidence.member = true;
    return link;
  }
  if (auto imported = imported_.find(std::string(root)); imported != imported_.end()) {
    if (rules_.declared_types_decide && root == type) {
      // An imported class: its methods or its bases' (the class search
      // takes the imported class of the name first), or none of the
      // project's when the class is outside it.
      CallLink link;
      link.evidence.owner = std::string(cls);
      // Java: `State s` of `import p.Service.State;`, beside other
      // classes' nested `State`s of the package: the import's path says
      // which.
      if (file_.language == parser::Language::Java)
        if (std::string path = java_imported_member_path(cls); !path.empty()) link.evidence.owner = std::move(path);
      link.evidence.member = true;
      link.evidence.decisive = true;
      return link;
    }
    // `from m import Foo` (or `import m`): the class Foo of module m.
    std::string_view inner = root == type ? std::string_view() : type.substr(root.size() + 1);
    CallLink link;
    for (const parser::ImportBinding& binding : imported->second)
      // (`const FixedQueue = require('./fixed-queue')` of `module.exports =
      // class FixedQueue`: an object of the class the module is runs the
      // class's method, which the owner finds; none of the module's own.)
      // (Nor does an object of a TypeScript module's default export, `r:
      // Result<T, E>` of `import Result from './result'`: it runs the
      // methods of the class or alias the module exports, which the owner
      // finds, never the module's function of the method's name, there for
      // curried calls.)
      if (!(file_.language == parser::Language::JavaScript && root == type && member_of(binding).empty() &&
            (binding.module.starts_with("./") || binding.module.starts_with("../"))) &&
          !((file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx) &&
            root == type && binding.default_export))
        link.evidence.modules.push_back(
          {binding.module, joined_path({member_of(binding), rules_.methods_beside_types ? std::string_view() : inner, name}),
           std::string(root)});
    link.evidence.owner = std::string(cls);
    link.evidence.member = true;
    // A built-in type's method name on an imported class the project may
    // not hold (collections' deque is _collections', a C type): only that
    // class may say otherwise, never another class of its module.
    if (rules_.builtin_methods && rules_.builtin_methods->contains(name)) link.evidence.decisive = true;
    return link;
  }
  // A class of another file, or no class at all (`x = make()`): the
  // caller decides with what else it knows.
  return std::nullopt;
}

const ParsedEntity* CallLinker::method_of_class_named_like(std::string_view object, std::string_view name) const {
  while (object.starts_with('_')) object.remove_prefix(1);
  if (object.empty()) return nullptr;
  auto classes = classes_by_folded_name_.find(base::to_lower_unicode(object));
  if (classes == classes_by_folded_name_.end()) return nullptr;
  for (const ParsedEntity* e : classes->second) {
    std::vector<std::string> elsewhere;
    if (const ParsedEntity* method = method_in_hierarchy(e->name, name, elsewhere)) return method;
  }
  return nullptr;
}

const ParsedEntity* CallLinker::namespace_function(std::string_view space, std::string_view name) const {
  // (A namespace is a TYPE that names no type: an alias keeps the type it
  // stands for, an object type's holds no function.)
  for (const ParsedEntity* holder : named(space)) {
    if (holder->kind != parser::NodeKind::Type || holder->signature || holder->return_type) continue;
    for (const ParsedEntity* e : named(name))
      if ((e->kind == parser::NodeKind::Function || e->kind == parser::NodeKind::Class) &&
          e->start_line > holder->start_line && e->end_line <= holder->end_line)
        return e;
  }
  return nullptr;
}

const ParsedEntity* CallLinker::given_to(std::string_view holder, std::string_view name) const {
  const ParsedEntity* found = nullptr;
  for (const ParsedEntity* e : named(name)) {
    if (e->parent || e->kind != parser::NodeKind::Function || e->property_holder != holder) continue;
    if (found) return nullptr;
    found = e;
  }
  return found;
}

const ParsedEntity* CallLinker::own_export(std::string_view name) const {
  auto one = [&](auto&& wanted) -> const ParsedEntity* {
    const ParsedEntity* found = nullptr;
    for (const ParsedEntity* e : named(name)) {
      if (e->parent || e->kind != parser::NodeKind::Function || !wanted(*e)) continue;
      if (found) return nullptr;
      found = e;
    }
    return found;
  };
  if (const ParsedEntity* given = given_to("exports", name)) return given;
  // (`exports.ValidationError = class extends Error {..}`: that class.)
  const ParsedEntity* exported_class = nullptr;
  for (const ParsedEntity* e : named(name))
    if (!e->parent && e->kind == parser::NodeKind::Class && e->property_holder == "exports") {
      if (exported_class) return nullptr;
      exported_class = e;
    }
  if (exported_class) return exported_class;
  // `exports.lookup = lookup` of the file's `function lookup`: the
  // assignment names the declared function (or its second name), which
  // is then the export.
  return one([](const ParsedEntity& e) { return e.property_holder.empty() && !e.property_only && !e.reassigned; });
}

bool CallLinker::literal_of_other_scope(const ParsedEntity& target, const ParsedEntity* caller,
                                        std::string_view root) const {
  const bool typescript = file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx;
  if (!typescript || !target.property_only || !bound_locally(caller, root)) return false;
  // (Written in that very function, `onSuccess(...args) { ..
  // defaultOpts?.onSuccess?.(...args) }` of a literal handed to a call,
  // through a name a function around the literal binds: the object the
  // literal hands the work on to, made apart from it. Only a recursion
  // through a name given what holds the literal would be the literal. So
  // in another literal's function of that key, `query: (o) =>
  // untypedClient.query(o)` beside a `{ query: .. }` the same function
  // returns in another branch: the object handed the work is no literal
  // of the file, which a name given one would have linked already.)
  bool written_inside = false;
  for (const ParsedEntity* e = caller; e != nullptr && e != file_entity_; e = function_around(e)) {
    if (e == &target || (e->property_only && e->object_literal_rows && e->name == target.name)) {
      written_inside = true;
      continue;
    }
    if (auto found = locals_.find(e); found != locals_.end() && found->second.contains(std::string(root))) {
      if (written_inside) return true;
      break;
    }
  }
  for (const ParsedEntity* e = caller; e != nullptr && e != file_entity_; e = enclosing_function(e))
    if (target.parent && *target.parent == e->name) return false;
  // (A name given a call's result, an iterated element or a callback's
  // argument may well hold the literal: `const c = make(); c.read()`.)
  const auto bound_at = bound_at_;
  const std::string_view held = typed_local(caller, root);
  bound_at_ = bound_at;
  if (held.empty()) return true;
  // (An element of an array, `const s = state[0]`, is as unknown as the
  // array when the file cannot type it.)
  if (held.starts_with(parser::kHeldExpression) && held.ends_with(']')) {
    std::string type;
    CallEvidence route;
    ts_receiver(root, caller, type, route);
    bound_at_ = bound_at;
    return type.empty() && route.holder.empty();
  }
  return false;
}

const ParsedEntity* CallLinker::method_near_caller(const ParsedEntity* caller, std::string_view name) const {
  const std::optional<std::string> owner = owner_class(caller);
  if (!owner) return nullptr;
  std::vector<std::string> elsewhere;
  const ParsedEntity* found = method_in_hierarchy(*owner, name, elsewhere);
  if (found != caller) return found;
  // (`child.set()` in a node's own `set`: a node of a base class, whose
  // method the override goes on to.)
  if (auto bases = bases_.find(*owner); bases != bases_.end())
    for (std::string_view base : bases->second)
      if (const ParsedEntity* inherited = method_in_hierarchy(std::string(base), name, elsewhere)) return inherited;
  return nullptr;
}

const ParsedEntity* CallLinker::entity_for(std::string_view name, const ParsedEntity* caller, bool member) const {
  const bool filtered = uses_evidence(rules_);
  // `module.exports = function cast(schema, obj) { ... cast(schema, v) }`:
  // in its own body a function expression's name is that function, though
  // the function is kept under its holder's name or as a property only.
  if (!member && (file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
                  file_.language == parser::Language::Tsx))
    for (const ParsedEntity* e = caller; e != nullptr; e = enclosing_function(e))
      if (!e->expression_name.empty() && e->expression_name == name) return e;
  auto fits = [&](const ParsedEntity& e) {
    if (!is_target_kind(e, file_.language)) return false;
    if (member && &e == caller) return false;  // `x.read()` in `read` calls some other object's read
    // A second name is a property (`exports.Buffer = SafeBuffer`): in its
    // file a bare name is a variable or a declared function, never it.
    // (Python's module-level second name, `decodestring = decode`, is a
    // name of the module a bare call reaches.)
    if (!member && e.signature && !parser::alias_target(e.name, *e.signature).empty() &&
        (file_.language != parser::Language::Python || e.kind != parser::NodeKind::Function))
      return false;
    if (!member && (e.property_only || e.reassigned)) return false;
    // A Java local class (`class MyClass {..}` in one test method) is a
    // name of that method only: `new MyClass()` in another method makes
    // the package's class of the name, which the resolver finds.
    if (!member && file_.language == parser::Language::Java && call_line_ > 0 && java_unseen_local(e, call_line_ - 1))
      return false;
    // A Python def nested in another def is a name of that def only: where
    // a call sees it, defined_in_chain found it first (Twisted's tests
    // define `def list()` in one method; every `list(x)` of the file was it).
    // A module variable of its name may hold it, as a factory's result
    // (`_relax_case = _make_relax_case()` returning its nested def); one
    // given anything else (`f, g = symbols('f g', cls=Function)`, `h =
    // Function('h')` beside a test's own `def f`) holds no def of the file.
    if (!member && file_.language == parser::Language::Python && parser::is_callable_kind(e.kind))
      if (const ParsedEntity* factory = enclosing_function(&e); factory != nullptr && !made_by(e.name, *factory))
        return false;
    if (!filtered) return true;
    // A Go method hangs from no type's entity, but is one all the same.
    // (A JavaScript or TypeScript function declared in a callback of a
    // class's field, `static layer = Layer.effect(..., (queue) => { const
    // post = ... })`, is a helper of that callback, seen where it is
    // declared: no method of the class.)
    const bool helper_in_class = e.kind == parser::NodeKind::Function && e.visible_rows &&
                                 (file_.language == parser::Language::JavaScript ||
                                  file_.language == parser::Language::TypeScript ||
                                  file_.language == parser::Language::Tsx);
    const bool class_method = (is_class_method(e) && !helper_in_class) ||
                              (rules_.methods_beside_types && e.kind == parser::NodeKind::Method);
    if (member) return rules_.member_calls != parser::MemberCalls::Methods || class_method;
    // A bare name reaches the caller's own class only (searched before);
    // never another class's method.
    return rules_.bare_calls == parser::BareCalls::Anything || !class_method;
  };
  // C has no constructors, and in C++ a function of a type's name hides
  // the type: a call of a name the file gives both a struct and a function
  // (`struct btf_show` beside `btf_show()`) calls the function.
  const bool c = file_.language == parser::Language::C;
  const bool cpp = file_.language == parser::Language::Cpp;
  auto is_type = [](const ParsedEntity& e) {
    return e.kind == parser::NodeKind::Struct || e.kind == parser::NodeKind::Class;
  };
  // JavaScript: `self.send()` is a call on an object, which reaches a
  // function given to an object's property (`SendStream.prototype.send =
  // function send`) or a method before a function the file declares under
  // that name (`function send(req, path)`), which no object holds.
  const bool objects_hold = member && (file_.language == parser::Language::JavaScript ||
                                       file_.language == parser::Language::TypeScript ||
                                       file_.language == parser::Language::Tsx);
  // (A second name is a property's too: `res.set = res.header = function`.)
  auto held_by_object = [](const ParsedEntity& e) {
    return e.property_only || e.kind == parser::NodeKind::Method || e.kind == parser::NodeKind::Route ||
           (e.signature && !parser::alias_target(e.name, *e.signature).empty());
  };
  // C++: a bare call's unqualified lookup sees the namespaces around the
  // caller: a free function of another namespace (Catch's single header
  // holds `Clara::Detail::startsWith` beside `Catch::startsWith`) is the
  // call's only where the file has no other of the name (a using
  // directive or an argument's namespace may bring it in). A caller the
  // grammar sees in no namespace (one a macro opens) tells nothing.
  // (An unnamed namespace's names are its enclosing namespace's: each
  // such part of the path is passed over.)
  auto other_namespace = [&](const ParsedEntity& e) {
    if (!cpp || member || caller == nullptr || caller->cpp_scope.empty() || !e.cpp_namespace ||
        e.cpp_namespace->empty())
      return false;
    std::string ns;
    for (std::string_view part : base::split_outside_brackets(*e.cpp_namespace, ':'))
      if (!part.empty() && part != parser::kUnnamedNamespace) (ns += ns.empty() ? "" : "::") += part;
    if (ns.empty()) return false;
    const std::string& around = caller->cpp_scope;
    return !(around.starts_with(ns) && (around.size() == ns.size() || around.compare(ns.size(), 2, "::") == 0));
  };
  auto fitting = [&](const Entities& entities, bool around_only) -> const ParsedEntity* {
    const ParsedEntity* stub = nullptr;
    const ParsedEntity* type = nullptr;
    const ParsedEntity* declared = nullptr;
    const ParsedEntity* narrow = nullptr;
    const ParsedEntity* untaken = nullptr;
    for (const ParsedEntity* e : entities) {
      if (!fits(*e)) continue;
      if (around_only && other_namespace(*e)) continue;
      if ((c || cpp) && is_type(*e)) {
        if (cpp && !type) type = e;
        continue;
      }
      // Of C twins, the one a 64-bit build leaves out only where the file
      // holds no other (the resolver takes the same for other files' calls);
      // of C++ ones, the one a build switch's default leaves out.
      if ((c || cpp) && is_narrow_twin(*e)) {
        if (!narrow) narrow = e;
        continue;
      }
      if (file_.language == parser::Language::Python && is_overload_stub(*e)) {
        if (!stub) stub = e;
        continue;
      }
      // The twin of a branch the interpreter never enters only where the
      // file holds no other, and never where the running code binds the
      // name otherwise, unless the call too lies in such a branch.
      if (!untaken_.empty() && parser::in_untaken_branch(untaken_, e->start_line)) {
        const bool rebound = !e->parent && std::ranges::find(rebound_, e->name) != rebound_.end() &&
                             !(call_line_ != 0 && parser::in_untaken_branch(untaken_, call_line_ - 1));
        if (!untaken && !rebound) untaken = e;
        continue;
      }
      if (objects_hold && !held_by_object(*e)) {
        // (A helper declared in another function, `const write = ...` in
        // one factory, is no object's: `getWriter(s).write()` in another
        // runs the writer's method.)
        const bool helper_elsewhere =
            e->visible_rows && call_line_ != 0 &&
            (call_line_ - 1 < e->visible_rows->first || e->visible_rows->second < call_line_ - 1);
        if (!declared && !helper_elsewhere) declared = e;
        continue;
      }
      return e;
    }
    if (narrow) return narrow;
    if (untaken) return untaken;
    if (declared) return declared;
    return stub ? stub : type;
  };
  auto first_fitting = [&](const Entities& entities) -> const ParsedEntity* {
    // (A class of the name around the caller is no reason to pass over a
    // function: the match as before decides then.)
    if (cpp && !member)
      if (const ParsedEntity* around = fitting(entities, true); around != nullptr && !is_type(*around))
        return around;
    return fitting(entities, false);
  };
  // JavaScript and TypeScript: of the functions of the name, a bare call
  // sees those whose rows hold it, the innermost first (a file may declare
  // `const send = ...` in each of several callbacks), then the module's.
  // One declared inside a function it is not made in is no name it can see
  // (`failCause(cause)` of the module's `const failCause = exitFailCause`
  // beside a `const failCause = (cause) => ...` helper in another function).
  // Where the module binds the name itself (a variable, an import), only
  // those it sees are looked at then. (A name bound in some callback, `const
  // { invoke } = makeInvoke()` of a maker that declares `invoke`, may
  // still be one of them, handed out.)
  const Entities* candidates = &named(name);
  Entities in_sight;
  if (!member && call_line_ != 0 &&
      (file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
       file_.language == parser::Language::Tsx)) {
    const std::uint64_t row = call_line_ - 1;
    for (const ParsedEntity* e : *candidates)
      if (e->visible_rows && e->visible_rows->first <= row && row <= e->visible_rows->second) in_sight.push_back(e);
    const bool helper_in_sight = !in_sight.empty();
    // (A helper in sight comes before the module's function of its name, whose
    // rows say nothing of where it is seen: `const topmost` in a callback of
    // a module-level `Mount.makeStream(...)` hides the module's `topmost`.)
    const bool others = in_sight.size() < candidates->size();
    std::ranges::stable_sort(in_sight, {}, [](const ParsedEntity* e) {
      return e->visible_rows->second - e->visible_rows->first;
    });
    for (const ParsedEntity* e : *candidates)
      if (!e->visible_rows) in_sight.push_back(e);
    // (So does a function the module declares under the name, which every
    // row sees, before a helper of another function: `connect(this)` in a
    // method is the module's `function connect`, never the arrow a
    // constructor gave its parameter `connect`.)
    const bool module_function =
        std::ranges::any_of(in_sight, [](const ParsedEntity* e) { return !e->visible_rows; });
    if (others && (helper_in_sight || module_function)) {
      if (const ParsedEntity* found = first_fitting(in_sight)) return found;
    } else if (in_sight.size() < candidates->size() && (file_binds(name) || imported_.contains(std::string(name)))) {
      candidates = &in_sight;
    }
  }
  // Python: a call in one branch of a test the index cannot decide sees the
  // definition that branch made, of twins made in each branch.
  Entities own_branch;
  if (!member && file_.language == parser::Language::Python && call_line_ != 0 &&
      !branch_twins_.conditionals.empty()) {
    Entities fitting;
    std::vector<std::uint64_t> rows;
    for (const ParsedEntity* e : *candidates)
      if (fits(*e)) fitting.push_back(e), rows.push_back(e->start_line);
    for (std::size_t i : parser::python_branch_twins_seen(branch_twins_, call_line_ - 1, rows))
      own_branch.push_back(fitting[i]);
    if (!own_branch.empty()) candidates = &own_branch;
  }
  // Python: a function's body runs once its module is loaded, when a name
  // the module makes again by a def of its own level holds that later def
  // (locale's `def localeconv()` below the emulation its `except
  // ImportError:` defines).
  Entities standing;
  if (!member && file_.language == parser::Language::Python && caller != nullptr &&
      parser::is_callable_kind(caller->kind) &&
      std::ranges::any_of(*candidates, [](const ParsedEntity* e) { return e->replaced_below; })) {
    for (const ParsedEntity* e : *candidates)
      if (!e->replaced_below) standing.push_back(e);
    if (!standing.empty()) candidates = &standing;
  }
  if (const ParsedEntity* found = first_fitting(*candidates)) {
    // `Mechanism()` in a test method that defines its own `Mechanism`.
    if (file_.language == parser::Language::Python && parser::is_class_like_kind(found->kind))
      if (const ParsedEntity* seen = class_seen_at_call(name)) return seen;
    return found;
  }
  if (member)
    // C++ `obj.m()` of a method defined out of its class as `A::m`.
    if (auto qualified = qualified_methods_.find(name); qualified != qualified_methods_.end())
      if (const ParsedEntity* found = first_fitting(qualified->second)) return found;
  if (!by_folded_name_.empty())
    if (auto folded = by_folded_name_.find(base::to_lower_unicode(name)); folded != by_folded_name_.end())
      if (const ParsedEntity* found = first_fitting(folded->second)) return found;
  return nullptr;
}

const std::vector<parser::ImportBinding>* CallLinker::class_body_import(const std::string& owner,
                                                                       std::string_view name) const {
  if (class_imported_.empty()) return nullptr;
  // The class's attributes in the order Python looks them up, within the
  // file: a method of the name that comes first is what runs.
  using Found = const std::vector<parser::ImportBinding>*;
  return first_in_file_hierarchy<Found>(
      owner, bases_, [this](const std::string& c) { return class_named(c) != nullptr; },
      [&](const std::string& current) -> std::optional<Found> {
        if (methods_.contains(method_key(current, name))) return nullptr;
        if (auto own = class_imported_.find(current); own != class_imported_.end())
          if (auto named = own->second.find(std::string(name)); named != own->second.end()) return &named->second;
        return std::nullopt;
      });
}

CallLink CallLinker::imported_link(const std::vector<parser::ImportBinding>& bindings, std::string_view name) const {
  CallLink link;
  for (const parser::ImportBinding& binding : bindings) {
    // (`import m` binds a module, which no call runs.)
    if (!rules_.modules_callable && member_of(binding).empty()) continue;
    link.evidence.modules.push_back({binding.module, std::string(member_of(binding)), std::string(name)});
  }
  if (!link.evidence.modules.empty()) link.evidence.decisive = true;
  return link;
}

const ParsedEntity* CallLinker::prototype_function(const std::string& owner, std::string_view name) const {
  return first_in_file_hierarchy<const ParsedEntity*>(
      owner, bases_, [this](const std::string& c) { return class_named(c) != nullptr; },
      [&](const std::string& current) -> std::optional<const ParsedEntity*> {
        const ParsedEntity* found = nullptr;
        std::size_t count = 0;
        for (const ParsedEntity* e : named(name))
          if (e->prototype_owner == current) {
            found = e;
            ++count;
          }
        // (Assigned twice, in two branches: which one runs is not told here.)
        if (count > 0) return count == 1 ? found : nullptr;
        return std::nullopt;
      });
}

std::optional<CallLink> CallLinker::abstract_method_link(std::string_view cls, std::string_view name) const {
  if (file_.language != parser::Language::TypeScript && file_.language != parser::Language::Tsx) return std::nullopt;
  if (field_type(std::string(cls), std::string(name) + "()").empty()) return std::nullopt;
  // (Heirs may lie in other files too, even where this one holds one: the
  // resolver sees them all.)
  CallLink link;
  link.evidence.owner = std::string(cls);
  link.evidence.member = true;
  return link;
}

CallLink CallLinker::hierarchy_link(const std::string& owner, std::string_view name) const {
  if (const auto* bindings = class_body_import(owner, name)) return imported_link(*bindings, name);
  std::vector<std::string> elsewhere, imported;
  if (const ParsedEntity* method = method_in_hierarchy(owner, name, elsewhere, nullptr, &imported))
    return {CallLink::Kind::Target, method, {}, std::nullopt};
  // Every class of the hierarchy lies in this file and none has the
  // method: an attribute holding a function, not a method of the project;
  // or an abstract method, which an heir overrides.
  if (elsewhere.empty() && imported.empty()) {
    if (std::optional<CallLink> link = abstract_method_link(owner, name)) return *link;
    return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  }
  CallLink link = beyond_file(std::move(elsewhere), imported, name);
  link.evidence.decisive = true;
  return link;
}

std::string CallLinker::own_module() const {
  // The file as a sibling of itself: `.name` for `pkg/name.py`, `.` for a
  // package's `__init__.py`.
  std::string_view stem = file_.file_path;
  if (const std::size_t slash = stem.rfind('/'); slash != std::string_view::npos) stem.remove_prefix(slash + 1);
  if (stem.ends_with(".py")) stem.remove_suffix(3);
  return stem == "__init__" ? std::string(".") : "." + std::string(stem);
}

bool CallLinker::lacks_in_file(std::string_view cls, std::string_view name) const {
  if (file_.language != parser::Language::Python || !class_named(cls)) return false;
  if (class_body_import(std::string(cls), name)) return false;
  std::vector<std::string> elsewhere, imported;
  bool builtin = false;
  if (method_in_hierarchy(std::string(cls), name, elsewhere, &builtin, &imported)) return false;
  // `object` comes last in every order of lookup, after the class's other
  // bases, so a mixin of `object` says nothing of the next base; nor does
  // one of typing's Protocol or Generic (git's `class IterableObj(Protocol)`
  // before `Traversable` in `TraversableIterableObj`'s bases).
  std::erase(elsewhere, "object");
  const auto marker = [&](const std::string& written) { return typing_marker_base(written); };
  std::erase_if(elsewhere, marker);
  std::erase_if(imported, marker);
  return !builtin && elsewhere.empty() && imported.empty();
}

bool CallLinker::typing_marker_base(std::string_view written) const {
  if (file_.language != parser::Language::Python) return false;
  written = written.substr(0, written.find('['));
  const std::size_t dot = written.rfind('.');
  const std::string_view root = written.substr(0, written.find('.'));
  const std::string_view last = dot == std::string_view::npos ? written : written.substr(dot + 1);
  if ((last != "Protocol" && last != "Generic") || class_named(root)) return false;
  auto imported = imported_.find(std::string(root));
  if (imported == imported_.end() || imported->second.empty()) return false;
  return std::ranges::all_of(imported->second, [&](const parser::ImportBinding& binding) {
    if (binding.module != "typing" && binding.module != "typing_extensions") return false;
    // (`from typing import Protocol`, or `typing.Protocol` of `import typing`.)
    return dot == std::string_view::npos ? member_of(binding) == last
                                         : member_of(binding).empty() && written.find('.') == dot;
  });
}

CallLink CallLinker::ruby_super_link(std::string_view method, const ParsedEntity* caller) const {
  CallLink link;
  const auto singleton = [](const ParsedEntity* e) {
    return e->signature && parser::is_ruby_singleton_signature(*e->signature);
  };
  // Whether `base` is `holder`'s superclass: its marker stands on a row of
  // the holder's class line, where an include's stands on its statement's.
  const auto superclass_of = [&](std::string_view holder, std::string_view base) {
    for (const ParsedEntity* cls : named(holder))
      if (cls->kind == parser::NodeKind::Class)
        for (const ParsedEntity& marker : file_.entities)
          if (marker.kind == parser::NodeKind::Type && marker.parent && *marker.parent == holder &&
              marker.start_line == cls->start_line && !marker.targets.empty() && marker.targets.front() == base &&
              marker.name.find("::extends::") != std::string::npos)
            return true;
    return false;
  };
  // (holder, base) in lookup order, a base the file defines followed by its
  // own bases.
  std::vector<std::pair<std::string_view, std::string_view>> order;
  std::set<std::string_view> seen{*caller->parent};
  const auto push_bases = [&](std::string_view holder, std::size_t at) {
    auto bases = bases_.find(holder);
    if (bases == bases_.end()) return;
    std::vector<std::pair<std::string_view, std::string_view>> more;
    for (std::string_view base : bases->second) more.emplace_back(holder, base);
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
  };
  push_bases(*caller->parent, 0);
  for (std::size_t i = 0; i < order.size() && i < 64; ++i) {
    const auto [holder, base] = order[i];
    if (!seen.insert(base).second) continue;
    for (const ParsedEntity* e : named(method))
      if (parser::is_callable_kind(e->kind) && e->parent && *e->parent == base && e != caller &&
          singleton(e) == singleton(caller))
        return {CallLink::Kind::Target, e, {}, std::nullopt};
    if (class_named(base)) {
      push_bases(base, i + 1);
      continue;
    }
    if (!singleton(caller) && superclass_of(holder, base)) link.super_base = std::string(base);
    return link;
  }
  return link;
}

CallLink CallLinker::super_link(std::string_view method, const ParsedEntity* caller) const {
  CallLink link;
  if (caller == nullptr || !caller->parent) return link;
  auto bases = bases_.find(*caller->parent);
  if (bases == bases_.end() || bases->second.empty()) return link;
  // The first base the class names.
  std::optional<std::string_view> base = bases->second.front();
  // Ruby's `super` runs the next def of the name up the class's ancestors:
  // its included modules (the last first), then its superclass, then that
  // one's, as ruby_bases_in_lookup_order lists each class's. A def of a
  // base in the file is the target; a base the file defines without one is
  // passed through to its own bases. The first base of another file is
  // left to the resolver when it is a superclass; an included module of
  // another file may or may not define the method, and its name by its
  // last constant may be another module's, so the call stays unlinked. A
  // class method's `super` runs the base's class method, which another
  // file's answer does not tell from an instance method of the name: it
  // links within the file alone.
  if (file_.language == parser::Language::Ruby) return ruby_super_link(method, caller);
  // Python looks past a base whose whole hierarchy the file holds without
  // the method, to the next base as written (`class DateField(CheckMixin,
  // Field)`: `super().formfield()` is Field's). A base of another file or
  // of the language might hold the method itself, so the search stops at
  // the first such base.
  bool more_bases = file_.language == parser::Language::Python;
  // Of Python classes of one name (a test's `class TestVisitor(Base)` in
  // each of its methods, of other bases), the one whose rows hold the
  // caller: the bases listed by the name are all of theirs. Its first
  // base is the first marker its statement made.
  // The first base as the caller's class writes it, where the file holds
  // several classes of its name (their bases are listed together).
  std::string_view holder_written;
  if (file_.language == parser::Language::Python) {
    const ParsedEntity* holder = nullptr;
    std::size_t classes = 0;
    for (const ParsedEntity* e : named(*caller->parent)) {
      if (e->kind != parser::NodeKind::Class) continue;
      ++classes;
      if (e->start_line <= caller->start_line && caller->end_line <= e->end_line &&
          (!holder || e->start_line >= holder->start_line))
        holder = e;
    }
    if (classes > 1 && holder) {
      // (Same-named classes share one list of bases, which says nothing of
      // this one's second base.)
      more_bases = false;
      for (const ParsedEntity& marker : file_.entities)
        if (marker.kind == parser::NodeKind::Type && marker.parent == holder->name &&
            marker.start_line == holder->start_line && !marker.targets.empty() &&
            marker.name.find("::extends::") != std::string::npos) {
          base = marker.targets.front();
          holder_written = base::trim(std::string_view(marker.name).substr(marker.name.find("::extends::") + 11));
          break;
        }
    }
  }
  // A Python base written through an imported module (`class
  // ConsumerSet(messaging.Consumer)` beside the file's own `class
  // Consumer`) is that module's class, never the file's of its last name.
  const auto through_module = [&](std::string_view written) {
    if (file_.language != parser::Language::Python) return false;
    // (One of several classes of the name, `class Comparator(String.Comparator)`
    // beside `class Comparator(TypeEngine.Comparator)`: its own base says.)
    if (!holder_written.empty()) {
      const std::size_t dot = holder_written.find('.');
      return dot != std::string_view::npos && imported_.contains(std::string(holder_written.substr(0, dot))) &&
             !class_named(holder_written.substr(0, dot));
    }
    const std::optional<std::string_view> text = imported_base(*caller->parent, written);
    return text && text->find('.') != std::string_view::npos;
  };
  std::size_t at = 0;
  if (more_bases)
    for (std::size_t next = 1; next < bases->second.size() && !through_module(*base) && lacks_in_file(*base, method);
         ++next)
      base = bases->second[at = next];
  // A Python `@overload` stub of the base (under `if TYPE_CHECKING:` in
  // its body) only declares: the def after it runs.
  const ParsedEntity* stub = nullptr;
  const ParsedEntity* untaken = nullptr;
  // A Java class whose base bears its own simple name (Guava's nested
  // `ImmutableBiMap.Builder extends ImmutableMap.Builder`) extends another
  // class, never itself: the method is that class's, not a twin the
  // caller's own class defines. Which class of the name it is, the simple
  // name kept here does not say (by it alone the resolver took sibling
  // builders' methods), so the call is left unlinked.
  if (file_.language == parser::Language::Java && *base == *caller->parent) return link;
  const bool base_elsewhere = through_module(*base);
  for (const ParsedEntity* e : named(method))
    if (!base_elsewhere && parser::is_callable_kind(e->kind) && e->parent && *e->parent == *base && e != caller) {
      if (file_.language == parser::Language::Python && is_overload_stub(*e)) {
        if (!stub) stub = e;
        continue;
      }
      // The twin of a branch the interpreter never enters only where the
      // file holds no other.
      if (!untaken_.empty() && parser::in_untaken_branch(untaken_, e->start_line)) {
        if (!untaken) untaken = e;
        continue;
      }
      return {CallLink::Kind::Target, e, {}, std::nullopt};
    }
  if (stub) return {CallLink::Kind::Target, stub, {}, std::nullopt};
  if (untaken) return {CallLink::Kind::Target, untaken, {}, std::nullopt};
  if (more_bases && at + 1 < bases->second.size()) {
    // The bases in turn, for the resolver to try where the project's class
    // lacks the method (`class JSONField(CheckFieldDefaultMixin, Field)`):
    // an imported base by its modules, a base of the file through the
    // file's own module (`class BaseCreateView(ModelFormMixin,
    // ProcessFormView)`, ModelFormMixin on bases of other files). A base of
    // the file whose whole hierarchy here lacks the method is passed over;
    // a first one that has it in the file is the target as before. The
    // chain ends at a base the file neither defines nor imports.
    const bool first_here = !base_elsewhere && class_named(*base) != nullptr;
    if (!first_here || hierarchy_link(std::string(*base), method).kind != CallLink::Kind::Target) {
      std::vector<parser::ModuleRef> chain;
      std::size_t chained = 0;
      for (std::size_t next = at; next < bases->second.size(); ++next) {
        const std::string_view later = bases->second[next];
        std::vector<parser::ModuleRef> refs;
        if (class_named(later) && !through_module(later)) {
          if (lacks_in_file(later, method)) continue;
          refs.push_back({own_module(), joined_path({later, method}), std::string(later)});
        } else if (std::optional<std::string_view> written = imported_base(*caller->parent, later)) {
          refs = base_modules(*written, method);
        } else if (imported_.contains(std::string(later))) {
          refs = base_modules(later, method);
        }
        if (refs.empty()) break;
        chain.insert(chain.end(), std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()));
        ++chained;
      }
      if (chained > 1) {
        link.evidence.modules = std::move(chain);
        link.evidence.decisive = true;
        link.evidence.base_chain = true;
        return link;
      }
    }
  }
  if (file_.language == parser::Language::Python) {
    // The first base's hierarchy: what the file defines of it, then the
    // bases it imports by their modules (`super().__init__()` in a class
    // of `logging.Formatter` is logging's, none of the project's when the
    // project does not hold logging), then the others by name.
    if (std::optional<std::string_view> written = imported_base(*caller->parent, *base)) {
      link = beyond_file({}, {std::string(*written)}, method);
      link.evidence.decisive = true;
      return link;
    }
    // A base imported under a second name (`from ..jsonschema.MaxProperties
    // import MaxProperties as ParentMaxProperties`): by its class's name
    // the heir itself may answer (`class MaxProperties(
    // ParentMaxProperties)`), or any of the project's classes of that name
    // (each folder of rules its own `MaxProperties`), so the import's
    // module says which class it is.
    if (!class_named(*base) && imported_.contains(std::string(*base)) &&
        std::ranges::any_of(imported_class_names(*base), [&](std::string_view cls) { return cls != *base; })) {
      link = beyond_file({}, {std::string(*base)}, method);
      link.evidence.decisive = true;
      return link;
    }
    if (class_named(*base)) {
      CallLink found = hierarchy_link(std::string(*base), method);
      if (found.kind == CallLink::Kind::Target && found.target == caller) return link;
      return found;
    }
  }
  // A script's base of the file that lacks the method inherits it: Ajv's
  // `super.optimizeNodes()` in `class If extends BlockNode` runs
  // ParentNode's, BlockNode's own base (or one further up, in another file).
  if ((file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
       file_.language == parser::Language::Tsx) &&
      class_named(*base)) {
    CallLink found = hierarchy_link(std::string(*base), method);
    if (found.kind == CallLink::Kind::Target && found.target == caller) return link;
    return found;
  }
  // `super.addColumns()` of a base bound to a module of the project: that
  // module's class, however it is named there (see required_class_modules).
  if (std::vector<parser::ModuleRef> refs = required_class_modules(*base, method); !refs.empty()) {
    link.evidence.modules = std::move(refs);
    link.evidence.decisive = true;
    return link;
  }
  // A base the file defines itself lacks the method, and a class of that
  // name elsewhere is another class.
  if (!class_named(*base)) link.super_base = std::string(*base);
  return link;
}

int CallLinker::fit(const ParsedEntity& entity, std::size_t count, std::string_view kinds) const {
  parser::ParameterShape shape;
  // (A Java signature writes each parameter's declared type too; a member
  // class's is no parameter list.)
  if (file_.language == parser::Language::Cpp ||
      (file_.language == parser::Language::Java && entity.signature && parser::is_callable_kind(entity.kind))) {
    if (!entity.signature) return 0;
    shape = parser::parameter_shape(*entity.signature, file_.language == parser::Language::Java);
  } else if (file_.language == parser::Language::CSharp && parser::is_callable_kind(entity.kind)) {
    if (!entity.signature) return 0;
    shape = parser::csharp_parameter_shape(*entity.signature);
  } else {
    // A trailing `T... rest` takes any number of arguments, none included.
    shape.most = static_cast<int>(entity.parameters.size());
    shape.variadic = shape.most > 0 && entity.parameters.back().type_annotation &&
                     entity.parameters.back().type_annotation->ends_with("...");
    shape.least = shape.variadic ? shape.most - 1 : shape.most;
  }
  shape.unknown_is_object = file_.language == parser::Language::Java;
  return parser::overload_fit(shape, static_cast<int>(count), kinds);
}

const ParsedEntity* CallLinker::macro_namespace_function(std::string_view space, std::string_view name) const {
  if (file_.language != parser::Language::Cpp || space.empty() || class_named(space)) return nullptr;
  // (Only where the file's own macros open it: fmt's headers use the
  // macros of the one that defines them, and their top-level functions
  // are of both `fmt` and `detail`, which the grammar cannot tell apart.)
  if (std::ranges::find(file_.macro_namespaces, space) == file_.macro_namespaces.end()) return nullptr;
  // A namespace the file opens as written holds its functions: `space::f`
  // is none of the file's top-level ones.
  for (const ParsedEntity& e : file_.entities)
    if (e.parent && *e.parent == space) return nullptr;
  // (Nor is a library's, which the file includes as `<space/...>`.)
  const std::string library = "<" + std::string(space) + "/";
  for (const std::string& text : file_.imports)
    if (text.find(library) != std::string::npos) return nullptr;
  for (const ParsedEntity* e : named(name))
    if (e->kind == parser::NodeKind::Function && !e->parent && e->name == name) return e;
  return nullptr;
}

bool CallLinker::passes_more_than_every(const ParsedEntity& chosen, std::size_t count) const {
  const auto beyond = [&](const ParsedEntity& e) {
    if (!e.signature) return false;
    const parser::ParameterShape shape = parser::parameter_shape(*e.signature, false);
    return !shape.variadic && shape.most >= 0 && static_cast<int>(count) > shape.most;
  };
  if (!beyond(chosen)) return false;
  for (const ParsedEntity* e : named(chosen.name))
    if (e != &chosen && e->kind == chosen.kind && e->parent == chosen.parent && !beyond(*e)) return false;
  return true;
}

const ParsedEntity* CallLinker::overload_for(const ParsedEntity* chosen, const parser::ParsedCall& call,
                                             std::string_view kinds, const ParsedEntity* caller) const {
  if (!rules_.overloads_by_arity || chosen == nullptr ||
      (chosen->kind != parser::NodeKind::Method && chosen->kind != parser::NodeKind::Function))
    return chosen;
  // A method reference passes no arguments the overloads could be told
  // apart by: the one method of the name, else none of them.
  // (Where the code shows the interface it is handed to, the one
  // overload answering that interface.)
  if (call.method_reference) {
    const ParsedEntity* answer = nullptr;
    int best = 0;
    bool tied = false, several = false;
    for (const ParsedEntity* e : named(chosen->name)) {
      if (e->kind != chosen->kind || e->parent != chosen->parent) continue;
      several = several || e != chosen;
      if (call.reference_counts == 0 || !e->signature) continue;
      const int fit = parser::method_reference_fit(parser::parameter_shape(*e->signature, false), call.reference_counts);
      if (fit > best) best = fit, answer = e, tied = false;
      else if (fit == best && fit > 0) tied = true;
    }
    if (!several) return chosen;
    return tied ? nullptr : answer;
  }
  const std::size_t count = call.arguments.size();
  // (A bare call or one through `this` runs on the caller's own object,
  // const in a const method.)
  int wanted_const = -1;
  if (file_.language == parser::Language::Cpp && caller != nullptr && caller->signature &&
      chosen->kind == parser::NodeKind::Method &&
      (call.callee.find_first_of(".-:") == std::string::npos || call.callee.starts_with("this->")))
    wanted_const = parser::parameter_shape(*caller->signature).const_qualified ? 1 : 0;
  const auto const_fit = [&](const ParsedEntity& e) {
    if (wanted_const < 0 || !e.signature) return 0;
    return parser::parameter_shape(*e.signature).const_qualified == (wanted_const == 1) ? 1 : 0;
  };
  int best = fit(*chosen, count, kinds);
  int best_const = const_fit(*chosen);
  const ParsedEntity* found = chosen;
  bool tied = false;
  for (const ParsedEntity* e : named(chosen->name)) {
    if (e == chosen || e->kind != chosen->kind || e->parent != chosen->parent) continue;
    const int score = fit(*e, count, kinds);
    if (score > best || (score == best && const_fit(*e) > best_const)) {
      best = score;
      best_const = const_fit(*e);
      found = e;
      tied = false;
    } else if (score == best && const_fit(*e) == best_const) {
      tied = true;
    }
  }
  // A C++ constructor none of the file's overloads fits (the one called is
  // declared here and defined elsewhere), or that they do not tell apart:
  // the class it constructs.
  const bool cpp = file_.language == parser::Language::Cpp;
  const bool in_class_constructor = cpp && found->parent && *found->parent == found->name;
  if (in_class_constructor && (best < 0 || tied))
    if (const ParsedEntity* cls = class_named(found->name)) return cls;
  // Where the call passes more arguments than any of the file's
  // constructors takes, in the class body or out of it (`X::X()`), and
  // the class lies in another file, it runs one they are not (`new
  // FunCmplxAbs(*this)` beside `FunCmplxAbs()`: the implicit copy
  // constructor): none of this file's.
  const std::string_view short_name = parser::short_callee_name(found->name);
  const bool constructor =
      in_class_constructor ||
      (cpp && std::string_view(found->name).ends_with(std::string(short_name) + "::" + std::string(short_name)) &&
       (found->name.size() == 2 * short_name.size() + 2 ||
        std::string_view(found->name).substr(0, found->name.size() - 2 * short_name.size() - 2).ends_with("::")));
  if (constructor && best < 0 && passes_more_than_every(*chosen, count) && class_named(short_name) == nullptr)
    return nullptr;
  // A class's method of the name that takes fewer parameters than the call
  // passes, in every overload the file writes, is not what runs: the one
  // called is declared beside them and defined in another file (Cppcheck's
  // `simpleMatch(tok, pattern, count-1)` in the header's two-parameter
  // template, whose three-parameter twin the source defines).
  if (cpp && !constructor && chosen->kind == parser::NodeKind::Method && chosen->parent && best < 0 &&
      passes_more_than_every(*chosen, count))
    return nullptr;
  // `new TokenIfThenElse(*this)` in a `Clone()` beside
  // `TokenIfThenElse(ECmdCode)`: a copy, which the class's implicit copy
  // constructor makes unless the file writes one (a constructor whose
  // parameters name the class).
  if (constructor && call.argument_kinds == "@*this") {
    const auto copies = [&](const ParsedEntity& e) {
      if (!e.signature) return true;
      const std::string_view head = *e.signature;
      const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
      for (std::size_t at = head.find(short_name, head.find('(')); at != std::string_view::npos;
           at = head.find(short_name, at + 1))
        if (!word(head[at - 1]) && (at + short_name.size() == head.size() || !word(head[at + short_name.size()])))
          return true;
      return false;
    };
    bool written = copies(*chosen);
    for (const ParsedEntity* e : named(chosen->name))
      if (e != chosen && e->kind == chosen->kind && e->parent == chosen->parent) written = written || copies(*e);
    if (!written) return class_named(short_name);
  }
  return found;
}

std::string CallLinker::cpp_field_argument(const ParsedEntity* caller, std::string_view path) const {
  struct Hop {
    std::string_view name;
    bool arrow = false;
  };
  std::vector<Hop> hops;
  const std::size_t first = path.find_first_of(".~");
  const std::string_view root = path.substr(0, first);
  for (std::size_t at = first; at != std::string_view::npos;) {
    const bool arrow = path[at] == '~';
    const std::size_t next = path.find_first_of(".~", at + 1);
    hops.push_back({path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1), arrow});
    at = next;
  }
  if (!parser::is_identifier(root) || std::ranges::any_of(hops, [](const Hop& h) { return !parser::is_identifier(h.name); }))
    return {};
  // Where the way starts: the caller's class for `this`, a local's
  // declared class, else the caller's class holding the name as a field.
  std::string current;
  std::size_t next_hop = 0;
  if (root == "this") {
    std::optional<std::string> owner = fields_owner(caller);
    if (!owner || hops.empty()) return {};
    current = std::move(*owner);
  } else if (std::string_view local = typed_local(caller, root); !local.empty()) {
    if (hops.empty()) return {};
    current = std::string(parser::declared_class(local, hops.front().arrow));
  } else if (!bound_locally(caller, root) && !file_binds(root)) {
    std::optional<std::string> owner = fields_owner(caller);
    if (!owner) return {};
    current = std::move(*owner);
    hops.insert(hops.begin(), Hop{root, false});
  } else {
    return {};
  }
  for (; next_hop < hops.size(); ++next_hop) {
    if (current.empty() || !parser::is_identifier(parser::short_callee_name(current))) return {};
    std::string_view type;
    if (class_named(current) != nullptr) type = field_type(current, hops[next_hop].name);
    // A class of another file, or one whose field lies in a base another
    // file declares: the resolver reads the rest of the way.
    if (type.empty()) {
      if (class_named(current) != nullptr && !base_elsewhere(current)) return {};
      std::string deferred(1, parser::kDeferredResult);
      deferred += parser::short_callee_name(current);
      for (std::size_t i = next_hop; i < hops.size(); ++i) {
        deferred += '#';
        if (i > next_hop && hops[i].arrow) deferred += '*';
        deferred += hops[i].name;
      }
      return deferred;
    }
    if (next_hop + 1 == hops.size()) return parser::field_kind(type);
    current = std::string(parser::declared_class(type, hops[next_hop + 1].arrow));
  }
  return {};
}

std::string CallLinker::java_superclass(const ParsedEntity* caller) const {
  const std::optional<std::string> owner = owner_class(caller);
  if (!owner) return {};
  const ParsedEntity* cls = nullptr;
  for (const ParsedEntity* e : named(*owner))
    if (parser::is_class_like_kind(e->kind)) {
      if (cls != nullptr) return {};
      cls = e;
    }
  if (cls == nullptr) return {};
  for (const ParsedEntity& marker : file_.entities)
    if (marker.kind == parser::NodeKind::Type && marker.parent == cls->name && !marker.targets.empty() &&
        marker.name.find("::extends::") != std::string::npos) {
      const std::string& base = marker.targets.front();
      // (A base of the class's own simple name is another class of that
      // name, written with a qualifier the marker does not keep.)
      return base == cls->name ? std::string() : base;
    }
  return {};
}

namespace {

// Whether a declared type (no pointer of its own) is of an object, no
// number, truth value, character or text: a pointer to one says which
// overload of pointers runs, where a pointer to a number is any pointer.
// The class's name says it, a capital first and a small letter in it
// (`Expr`, `XMLElement`): an alias of a number (gflags' `int32`) reads as
// a class to type_kind, and ties `RegisterFlagValidator(const int32*)`
// with its `const double*` twin.
bool object_kind(std::string_view type) {
  const std::string kind = parser::type_kind(type);
  if (kind.empty() || kind.front() == '"' || kind == parser::kWideText || kind.front() == '0' || kind.front() == '.' ||
      kind == "b" || kind.front() == '*' || kind.front() == '\'' || kind.starts_with("[]"))
    return false;
  return kind.front() >= 'A' && kind.front() <= 'Z' && std::ranges::any_of(kind, [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

bool CallLinker::java_platform_class(std::string_view cls) const {
  if (!parser::is_identifier(cls) || class_named(cls) != nullptr) return false;
  const auto imported = imported_.find(std::string(cls));
  if (imported == imported_.end()) return rules_.builtins && rules_.builtins->contains(std::string(cls));
  return std::ranges::all_of(imported->second, [](const parser::ImportBinding& b) {
    return b.module.starts_with("java.") || b.module.starts_with("javax.");
  });
}

bool CallLinker::java_platform_member_holder(std::string_view cls) const {
  // (java.util's classes whose member classes files name through them,
  // taken from the package imported whole: a same-package class of the
  // name would come first, which no file of the project is seen to write.)
  static constexpr std::string_view kHolders[] = {"Map", "AbstractMap"};
  if (std::ranges::find(kHolders, cls) == std::end(kHolders) || class_named(cls) != nullptr ||
      imported_.contains(std::string(cls)))
    return false;
  return std::ranges::find(star_modules_, std::string("java.util.*")) != star_modules_.end();
}

std::string CallLinker::argument_kinds(const parser::ParsedCall& call, const ParsedEntity* caller) const {
  if (call.argument_kinds.find('@') == std::string::npos) return call.argument_kinds;
  const bool cpp = file_.language == parser::Language::Cpp;
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = call.argument_kinds.find(',', start);
    std::string_view item = std::string_view(call.argument_kinds).substr(start, comma - start);
    if (file_.language == parser::Language::Java && item.starts_with("@+")) {
      // Java arithmetic of two operands the file names (walker_java's
      // "@+@p+@order"): of the promoted type of their kinds, the widest of
      // double, float, long and int; unknown where a side is no number.
      std::string sides(item.substr(2));
      std::ranges::replace(sides, '+', ',');
      parser::ParsedCall operands;
      operands.argument_kinds = std::move(sides);
      const std::string kinds = argument_kinds(operands, caller);
      int narrow = 4, wide = 0;
      for (std::string_view side : base::split_outside_brackets(kinds, ',')) {
        narrow = std::min(narrow, parser::java_promotion_rank(side));
        wide = std::max(wide, parser::java_promotion_rank(side));
      }
      static constexpr std::string_view kPromoted[] = {"", "=0int", "=0long", "=.float", "=.double"};
      if (narrow >= 1) out += kPromoted[wide];
    } else if (cpp && item.starts_with('@') && item.find_first_of(".~") != std::string_view::npos &&
        parser::is_identifier(item.substr(item.find_last_of(".~") + 1))) {
      out += cpp_field_argument(caller, item.substr(1));
    } else if (cpp && item.starts_with('@') && item.ends_with("()") && item.find_first_of(".~") != std::string_view::npos) {
      // `v.get_string ()` of a `Variant v`, `p->name()` of a `Node* p`: what
      // the method of the object's declared class returns, which the
      // class's declaration says ("^Variant.get_string" for the resolver).
      const std::size_t at = item.find_first_of(".~");
      const std::string_view object = item.substr(1, at - 1);
      const std::string_view method = item.substr(at + 1, item.size() - at - 3);
      std::string_view cls;
      if (parser::is_identifier(object) && parser::is_identifier(method) && bound_locally(caller, object)) {
        bool standard = false;
        // (An `auto` element of a range-for is of its container's element.)
        std::string_view held = typed_local(caller, object);
        if (held.ends_with("[]")) held = deduced_type(caller, held);
        cls = parser::declared_class(held, item[at] == '~', &standard);
        if (standard) cls = {};
      }
      if (parser::is_identifier(cls))
        out += std::string(1, parser::kDeferredResult) + std::string(cls) + "." + std::string(method);
    } else if (cpp && item.starts_with('@') && item.ends_with("()") && item.find("::") != std::string_view::npos) {
      // `Datetime::monthName (m)`: what the class's static method returns,
      // which its declaration says ("^Datetime.monthName" for the
      // resolver); a namespace's function (no class of the name) says
      // nothing there.
      const std::string_view path = item.substr(1, item.size() - 3);
      const std::string_view cls = path.substr(0, path.find("::"));
      const std::string_view method = path.substr(path.find("::") + 2);
      if (parser::is_identifier(cls) && parser::is_identifier(method) && !bound_locally(caller, cls))
        out += std::string(1, parser::kDeferredResult) + std::string(cls) + "." + std::string(method);
    } else if (item.starts_with('@') && item.ends_with("()") && item.find('.') != std::string_view::npos) {
      // `assertToken(JsonToken.X, p.currentToken())`: what the object's
      // class's method returns. The class's file says, which the resolver
      // reads ("^JsonParser.currentToken"); the file's own overloads take
      // it as unknown.
      const std::string_view object = item.substr(1, item.find('.') - 1);
      const std::string_view method = item.substr(item.find('.') + 1, item.size() - item.find('.') - 3);
      std::string_view cls;
      // (`super.columnMap()`: the superclass's method, whose file says what
      // it returns; by no kind the NavigableMap overload was taken.)
      std::string superclass;
      if (file_.language == parser::Language::Java && object == "super") {
        superclass = java_superclass(caller);
        cls = superclass;
      } else if (file_.language == parser::Language::Java && object == "this" && method.find('.') != std::string_view::npos) {
        // (A chain from a method of the caller's own class,
        // `delegate().rowMap()`: that class's method first.)
        if (std::optional<std::string> owner = owner_class(caller); owner && parser::is_identifier(*owner)) {
          superclass = *owner;
          cls = superclass;
        }
      } else if (bound_locally(caller, object)) {
        cls = parser::java_class_name(typed_local(caller, object));
      } else if (std::optional<std::string> owner = owner_class(caller); owner && !imported_.contains(std::string(object))) {
        cls = parser::java_class_name(field_type(*owner, object));
      }
      // (A static method of a class named as the object: `Foo.of(x)`.)
      if (cls.empty() && !bound_locally(caller, object) && !object.empty() && object.front() >= 'A' &&
          object.front() <= 'Z' && std::ranges::any_of(object, [](char c) { return c >= 'a' && c <= 'z'; }))
        cls = object;
      // (A platform class's, `cal.getTime()` of a `Calendar cal`: the
      // type the platform declares it to return, a Date, and of
      // `cal.getTime().getTime()` a long; no file of the project says.)
      if (const std::string platform = file_.language == parser::Language::Java && java_platform_class(cls)
                                           ? parser::java_platform_result_chain(cls, method)
                                           : std::string();
          !platform.empty()) {
        if (std::string kind = parser::type_kind(platform, true); !kind.empty()) out += "=" + kind;
      } else if (parser::is_identifier(cls) && std::ranges::any_of(cls, [](char c) { return c >= 'a' && c <= 'z'; }))
        out += std::string(1, parser::kDeferredResult) + std::string(cls) + "." + std::string(method);
    } else if (item.starts_with('@') && item.ends_with("[]")) {
      // An element of a declared array (`append(lhs[i], rhs[i])` of `long[]
      // lhs`) is of the array's element type.
      std::string type(typed_local(caller, item.substr(1, item.size() - 3)));
      if (type.ends_with("...")) type = type.substr(0, type.size() - 3) + "[]";
      if (type.ends_with("[]")) {
        type.resize(type.size() - 2);
        if (std::string kind = parser::type_kind(type, file_.language == parser::Language::Java); !kind.empty())
          out += "=" + kind;
      }
    } else if (cpp && item.starts_with("@&") && parser::is_identifier(item.substr(2))) {
      // `&e` of a `const Expr& e` or an `Expr e`: a pointer to an object of
      // the declared class, to a const one where the declaration says so.
      // (A pointer's own address, or a name no local holds, says nothing;
      // nor does a number's, `&value` of an `int`: its pointer's kind is
      // any pointer's, which ties tinyxml2's `QueryAttribute(name, int*)`
      // with the `float*` one.)
      const std::string_view object = item.substr(2);
      std::string type(base::trim(typed_local(caller, object)));
      bool pointer = false;
      if (auto pointers = pointer_locals_.find(caller); pointers != pointer_locals_.end())
        pointer = pointers->second.contains(std::string(object));
      while (type.ends_with('&')) type = std::string(base::trim(type.substr(0, type.size() - 1)));
      if (!type.empty() && bound_at_ == 0 && !pointer && type.find('*') == std::string::npos) {
        const bool constant = type.starts_with("const ") || type.ends_with(" const") || const_local(caller, object);
        if (constant && !type.starts_with("const ")) type = "const " + type;
        if (object_kind(type))
          if (const std::string kind = parser::type_kind(type + "*"); !kind.empty()) out += "=" + kind;
      }
    } else if (item == "@*this") {
      // (The object itself, for the file's constructors to read as a copy:
      // of no kind here.)
    } else if (item.starts_with('@') && item.ends_with('.')) {
      // A constant of a class: of the class when it is an enum, else of
      // the type the class declares it with, which the file, else the
      // class's own file, says ("@POP3Command:CAPA.").
      std::string_view cls = item.substr(1, item.size() - 2);
      std::string_view constant;
      if (const std::size_t colon = cls.find(':'); colon != std::string_view::npos) {
        constant = cls.substr(colon + 1);
        cls = cls.substr(0, colon);
      }
      // (A field of an object the caller declares, `cmd.words` of a
      // `CommandLine cmd`, is of the type that object's class declares it
      // with: "@cmd:words.", a name no class bears.)
      const bool object_field = !constant.empty() && bound_locally(caller, cls);
      if (cls == "this" && file_.language == parser::Language::Java) {
        // `this.level`: a field of the caller's class as the class
        // declares it, whatever the caller's own names hide; one the
        // class's hierarchy declares elsewhere the resolver reads
        // ("^Builder#level").
        if (std::optional<std::string> owner = owner_class(caller); owner && parser::is_identifier(*owner)) {
          const ParsedEntity* around = class_around(caller, *owner);
          const std::string kind =
              parser::type_kind(field_type(around ? around->name : *owner, constant), true);
          if (!kind.empty()) {
            out += "=" + kind;
          } else if (around != nullptr && around->kind != parser::NodeKind::Enum && base_elsewhere(*owner)) {
            out += std::string(1, parser::kDeferredResult) + *owner + "#" + std::string(constant);
          }
        }
      } else if (object_field) {
        const std::string_view held = parser::java_class_name(typed_local(caller, cls));
        if (!parser::is_identifier(held)) {
          // C#: a `var` given a chain (`var dir = peImage.ImageNTHeaders.
          // OptionalHeader.DataDirectories[14]`, a loop's element of
          // `peImage.ImageSectionHeaders`): the member's class as the chain's
          // classes declare it, read here or by the resolver through the
          // route's fields ("^IPEImage#ImageNTHeaders#..#VirtualAddress").
          if (file_.language == parser::Language::CSharp)
            out += csharp_chain_kind(caller, std::string(cls) + "." + std::string(constant));
        } else if (class_named(held)) {
          const std::string kind = parser::type_kind(field_type(std::string(held), constant), true);
          if (!kind.empty()) out += "=" + kind;
        } else {
          out += std::string(1, parser::kDeferredResult) + std::string(held) + "#" + std::string(constant);
        }
      } else if (const ParsedEntity* declared = class_named(cls)) {
        if (declared->kind == parser::NodeKind::Enum) {
          out += "=" + std::string(cls);
        } else if (!constant.empty()) {
          const std::string_view type = field_type(std::string(cls), constant);
          const std::string kind = parser::type_kind(type, !cpp);
          if (!kind.empty()) out += "=" + kind;
        }
      } else if (file_.language == parser::Language::CSharp && cls == "Encoding" && !constant.empty() &&
                 !bound_locally(caller, cls)) {
        // (`Encoding.UTF8`: every static member of that shape the
        // platform's `Encoding` has is an encoding.)
        out += "=Encoding";
      } else if (!bound_locally(caller, cls)) {
        out += std::string(1, parser::kDeferredResult) + std::string(cls);
        // (A C++ constant of another file's class, `Color::Red` of an
        // enum class, is of the enum where the name is one; what a class
        // declares its static constants with is not read.)
        if (!constant.empty() && !cpp) out += "#" + std::string(constant);
      }
    } else if (item.starts_with('@') && item.ends_with("()")) {
      // What a method of the file returns (`safeMultiply(getValue(), n)`):
      // the caller's class's method of the name, else the file's only one.
      const std::string_view called = item.substr(1, item.size() - 3);
      const ParsedEntity* own = nullptr;
      const ParsedEntity* only = nullptr;
      std::size_t count = 0;
      for (const ParsedEntity* e : named(called)) {
        // (A `void` overload gives no argument: `verify(await(e, n, u))` in
        // `void await(e)` is the boolean overload's result, not the caller's.)
        // (A C++ file's free function too: `fail(errno_text())` of the
        // file's `std::string errno_text()`.)
        const bool function = e->kind == parser::NodeKind::Method || (cpp && e->kind == parser::NodeKind::Function);
        if (!function || !e->return_type || *e->return_type == "void") continue;
        if (!own && caller && e->parent && caller->parent && *e->parent == *caller->parent) own = e;
        only = e, ++count;
      }
      const ParsedEntity* method = own ? own : count == 1 ? only : nullptr;
      if (method) {
        if (std::string kind = parser::type_kind(*method->return_type, file_.language == parser::Language::Java);
            !kind.empty())
          out += "=" + kind;
      } else if (cpp && count == 0 && named(called).empty() && !called.empty() && called.front() >= 'A' &&
                 called.front() <= 'Z') {
        // A C++ object made in place by its class's name (`String(data)`),
        // no function of the file: the class's, where the project holds it.
        // (A function of another file named in small letters, `floor(x)`,
        // is as often the library's of the name: it says nothing.)
        out += std::string(1, parser::kDeferredResult) + std::string(called) + "()";
      } else if (std::optional<std::string> owner = owner_class(caller);
                 count == 0 && file_.language == parser::Language::Java && owner && parser::is_identifier(*owner)) {
        // A method no class of the file has (`parse(newReader(path))` of a
        // test base's `newReader` in another file): what the caller's
        // class's hierarchy says it returns, which the resolver reads.
        out += std::string(1, parser::kDeferredResult) + *owner + "." + std::string(called);
      }
    } else if (item.starts_with('@')) {
      std::string type(typed_local(caller, item.substr(1)));
      // (A C++ `auto` local: the element of the container a range-for
      // walks, `for (auto& dep : deps)` of a `std::vector <std::string>`.)
      if (cpp && type.ends_with("[]")) type = std::string(deduced_type(caller, type));
      // A Java field of the caller's class or of one enclosing it
      // (`join(ARRAY_LIST, SEPARATOR_CHAR)` of a test's constants), by its
      // declared type.
      if (type.empty() && file_.language == parser::Language::Java && !bound_locally(caller, item.substr(1)))
        if (auto owner = owner_class(caller))
          for (const ParsedEntity* cls = class_around(caller, *owner); type.empty();) {
            type = field_type(cls ? cls->name : *owner, item.substr(1));
            if (cls == nullptr || !cls->parent) break;
            cls = class_around(cls, *cls->parent);
            if (cls == nullptr) break;
          }
      // (C#: a `var` given a chain, `var rva = header.MetaData.
      // VirtualAddress`, is of what the chain's last member is declared
      // with.)
      if (type.empty() && file_.language == parser::Language::CSharp && parser::is_identifier(item.substr(1)) &&
          bound_locally(caller, item.substr(1)) && java_var_initialiser(caller, item.substr(1))) {
        out += csharp_chain_kind(caller, item.substr(1));
        if (comma == std::string::npos) break;
        out += ',';
        start = comma + 1;
        continue;
      }
      // (One no class of the file declares, `parseArgument(args)` of a
      // test base's `String[] args` in another file: what the caller's
      // class's hierarchy declares it with, which the resolver reads as
      // "^Test#args". An enum's name there would say the enum itself.)
      if (type.empty() && file_.language == parser::Language::Java && !bound_locally(caller, item.substr(1)) &&
          parser::is_identifier(item.substr(1)) && !imported_.contains(std::string(item.substr(1))) &&
          !file_binds(item.substr(1)))
        if (auto owner = owner_class(caller); owner && parser::is_identifier(*owner))
          if (const ParsedEntity* cls = class_around(caller, *owner);
              cls != nullptr && cls->kind != parser::NodeKind::Enum && base_elsewhere(*owner)) {
            // (Of a class whose base is another file's class of its own
            // simple name, written by its path, the way starts at that
            // base: the name alone reads any class's `Builder`, Guava's
            // ImmutableRangeMap's `entries` for ImmutableMap's.)
            std::string holder = *owner;
            if (auto bases = bases_.find(*owner); bases != bases_.end())
              for (std::string_view base : bases->second)
                if (base.find('.') != std::string_view::npos && parser::java_class_name(base) == *owner)
                  holder = std::string(base);
            out += std::string(1, parser::kDeferredResult) + holder + "#" + std::string(item.substr(1));
            if (comma == std::string::npos) break;
            out += ',';
            start = comma + 1;
            continue;
          }
      // A C++ name of no local: a field of the caller's class (`b2Mul(m_xf,
      // p)` in a b2Body method), whose declared type its class says.
      if (type.empty() && cpp) {
        out += cpp_field_argument(caller, item.substr(1));
        if (comma == std::string::npos) break;
        out += ',';
        start = comma + 1;
        continue;
      }
      // (A parameter of the caller's bounded type parameter, `T map` of
      // `<T extends Map<?, ?>>`, holds what the bound says.)
      if (file_.language == parser::Language::Java && caller && caller->signature)
        if (const std::string_view bound = parser::type_parameter_bound(*caller->signature, type); !bound.empty())
          type = std::string(bound);
      // (A Java varargs parameter, `Object... args`, holds an array.)
      if (file_.language == parser::Language::Java && type.ends_with("..."))
        type = type.substr(0, type.size() - 3) + "[]";
      // (A C or C++ parameter `const char* name` holds a pointer, which
      // its stored type, `char`, does not say: a text, not a number. A
      // local of the body that hides it has a type of its own. A call
      // naming its template's arguments, `find_escape<char>(begin, end)`,
      // runs the template, which a plain `const char*` overload beside it
      // would outrank on that kind. A pointer to an object stays one:
      // wabt's `cast<LocalGetExpr>(expr)` of a `const Expr* expr` runs the
      // `cast(const Base*)` template, never `cast(Base*)` or the one taking
      // a `std::unique_ptr`.)
      if (!type.empty() && bound_at_ == 0 && caller != nullptr &&
          (call.callee.find('<') == std::string::npos || (cpp && object_kind(type))))
        if (auto pointers = pointer_locals_.find(caller); pointers != pointer_locals_.end())
          if (auto pointer = pointers->second.find(std::string(item.substr(1)));
              pointer != pointers->second.end() && pointer->second == type) {
            // (`const Token* tok`: a pointer to a const object, which binds
            // no overload taking a pointer to a mutable one.)
            if (cpp && const_local(caller, item.substr(1))) type = "const " + type;
            type += "*";
          }
      const std::string kind =
          type.empty() ? std::string() : parser::type_kind(type, file_.language == parser::Language::Java);
      if (!kind.empty()) out += "=" + kind;
    } else {
      out += item;
    }
    if (comma == std::string::npos) break;
    out += ',';
    start = comma + 1;
  }
  return out;
}

const ParsedEntity* CallLinker::static_or_instance(const ParsedEntity* method, std::string_view callee,
                                                   const ParsedEntity* caller) const {
  const bool script = file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
                      file_.language == parser::Language::Tsx;
  const std::size_t dot = callee.rfind('.');
  if (!script || method->kind != parser::NodeKind::Method || !method->parent || dot == std::string_view::npos)
    return method;
  const auto is_static = [](const ParsedEntity* e) {
    return e->signature && e->signature->starts_with(parser::kStaticSignaturePrefix);
  };
  // (`this.getBarycoord(..)` in a static method of the class: `this` is
  // the class object there, whose static method runs.)
  const bool static_this = callee.substr(0, dot) == "this" && caller != nullptr && is_static(caller) &&
                           caller->kind == parser::NodeKind::Method && caller->parent == method->parent;
  const bool through_class = callee.substr(0, dot) == *method->parent || class_object_ || static_this;
  if (is_static(method) == through_class) return method;
  for (const ParsedEntity* e : named(method->name))
    if (e->kind == parser::NodeKind::Method && e->parent == method->parent && is_static(e) == through_class) return e;
  return method;
}

std::size_t CallLinker::ruby_hierarchies_defining(std::string_view name) const {
  std::unordered_set<std::string_view> holders;
  for (const ParsedEntity* e : named(name))
    if (e->kind == parser::NodeKind::Method && e->parent) holders.insert(*e->parent);
  // (An override of a base's method the file holds is that hierarchy's:
  // minitest's `failure.result_label` is Assertion's or a subclass's.)
  return static_cast<std::size_t>(std::ranges::count_if(holders, [&](std::string_view holder) {
    return !any_in_hierarchy(holder, [&](std::string_view current) {
      return current != holder && holders.contains(current);
    });
  }));
}

bool CallLinker::ruby_method_of_a_stranger(const ParsedEntity& method, const std::string& owner) const {
  // (A class nested in another is named, not looked up: `ResolvError.new`
  // in Resolv::Hosts makes Resolv's.)
  if (file_.language != parser::Language::Ruby || method.kind != parser::NodeKind::Method || !method.parent ||
      *method.parent == owner)
    return false;
  const ParsedEntity* own = class_named(owner);
  const ParsedEntity* holder = class_named(*method.parent);
  if (own == nullptr || own->ruby_module || holder == nullptr || holder->ruby_module) return false;
  // (An heir's method is the call's where the object is the heir's: a
  // base's `required_variable_names.each` runs what each subclass defines.
  // Its bases as this file writes them are followed; one of another file
  // is taken for no heir of the owner.)
  return !any_in_hierarchy(holder->name, [&](std::string_view current) { return current == owner; });
}

const ParsedEntity* CallLinker::ruby_singleton_or_instance(const ParsedEntity* method, std::string_view callee,
                                                           const ParsedEntity* caller) const {
  if (method->kind != parser::NodeKind::Method || !method->parent) return method;
  const auto singleton = [](const ParsedEntity* e) {
    return e->signature && parser::is_ruby_singleton_signature(*e->signature);
  };
  const std::size_t dot = callee.rfind('.');
  const std::string_view receiver = dot == std::string_view::npos ? std::string_view() : callee.substr(0, dot);
  const bool in_singleton = caller != nullptr && singleton(caller);
  const bool through_class = receiver == "self.class" || is_constant_path(receiver) ||
                             ((receiver.empty() || receiver == "self") && in_singleton);
  if (singleton(method) == through_class) return method;
  // (None of the other kind: the one there is, as a module's `def m` that
  // `module_function` or `extend self` makes the module's own too.)
  for (const ParsedEntity* e : named(method->name))
    if (e->kind == parser::NodeKind::Method && e->parent == method->parent && singleton(e) == through_class) return e;
  return method;
}

const ParsedEntity* CallLinker::settled(const ParsedEntity* entity) const {
  if (!entity->signature) return entity;
  std::string_view aliased = parser::alias_target(entity->name, *entity->signature);
  if (aliased.empty()) return entity;
  auto plain = [](const ParsedEntity& e) { return !e.signature || parser::alias_target(e.name, *e.signature).empty(); };
  // A Python second name stands for what its name meant where it was
  // given: the latest definition above it in its own scope (the class's
  // method of `shutdown = close`, not another class's `close`).
  if (file_.language == parser::Language::Python) {
    const ParsedEntity* found = nullptr;
    for (const ParsedEntity* e : named(aliased))
      if (is_target_kind(*e, file_.language) && plain(*e) && e->start_line < entity->start_line &&
          (e->kind == parser::NodeKind::Class ? !e->parent : e->parent == entity->parent) &&
          (!found || e->start_line >= found->start_line))
        found = e;
    if (found) return found;
    // (`random = _inst.random` names a method of the file's object.)
    if (entity->parent) return entity;
  }
  for (const ParsedEntity* e : named(aliased))
    if (is_target_kind(*e, file_.language) && plain(*e)) return e;
  return entity;
}

const parser::ParsedEntity* CallLinker::lua_table_function(std::string_view callee, const parser::ParsedEntity* caller) const {
  // A Lua function keeps the name it is declared with (`M.parse`,
  // `File:finish`), so the call written the same way names it; the bare
  // name `parse` may be another table's.
  // The function whose local of the name is nearest, from `scope` out to
  // the file's level (none: the file's own, or no local of the name).
  auto local_owner = [&](const ParsedEntity* scope, std::string_view name) -> const ParsedEntity* {
    for (const ParsedEntity* e = scope; e != nullptr && e != file_entity_; e = function_around(e))
      if (auto found = locals_.find(e); found != locals_.end() && found->second.contains(std::string(name))) return e;
    return nullptr;
  };
  // A bare call of a local that holds one of the file's table functions
  // (`local xml_escape = _M.xml_escape`, `local map, reduce = seq.map,
  // seq.reduce`) runs that function.
  if (callee.find_first_of(".:") == std::string_view::npos) {
    if (!parser::is_identifier(callee)) return nullptr;
    const ParsedEntity* owner = local_owner(caller, callee);
    auto types = local_types_.find(owner);
    if (types == local_types_.end()) return nullptr;
    auto held = types->second.find(std::string(callee));
    if (held == types->second.end() || !held->second.starts_with(parser::kLuaFunctionAlias)) return nullptr;
    for (const ParsedEntity* e : named(std::string_view(held->second).substr(parser::kLuaFunctionAlias.size())))
      if (is_target_kind(*e, file_.language)) return e;
    return nullptr;
  }
  for (const ParsedEntity* e : named(callee))
    if (is_target_kind(*e, file_.language)) return e;
  // Inside a function of a table (`function File:init()`), self is that
  // table: `self:finish()` and `self.finish()` name `File:finish` or
  // `File.finish`.
  //
  // A table or object made by `setmetatable(o, {__index = C})` (or by
  // `setmetatable(o, C)` of a `C.__index = C`) reads what it lacks from
  // C, then from what C's own metatable indexes: `o:init()` of such a
  // local, and `self:init()` in a function of a table so made, run C's
  // `init` where the table has none.
  const std::size_t separator_at = callee.find_first_of(".:");
  const std::string_view root = callee.substr(0, separator_at);
  const std::string_view rest = callee.substr(separator_at + 1);
  if (rest.find_first_of(".:") != std::string_view::npos) return nullptr;
  auto function_of = [&](const std::string& table) -> const ParsedEntity* {
    for (const char* separator : {":", "."})
      for (const ParsedEntity* e : named(table + separator + std::string(rest)))
        if (is_target_kind(*e, file_.language)) return e;
    return nullptr;
  };
  // What the nearest local of the name, from `scope` out to the file's
  // level, indexes: a parameter or a plain local of that name hides a
  // made object of an outer one.
  auto indexed_by = [&](const ParsedEntity* scope, std::string_view name) -> std::string {
    const ParsedEntity* owner = local_owner(scope, name);
    auto types = local_types_.find(owner);
    if (types == local_types_.end()) return {};
    auto type = types->second.find(std::string(name));
    return type == types->second.end() || !parser::is_identifier(type->second) ? std::string() : type->second;
  };
  // (Each table up the chain is the file's own: a local of its level.)
  auto through_metatables = [&](std::string table) -> const ParsedEntity* {
    for (int depth = 0; depth < 8 && !table.empty(); ++depth) {
      if (const ParsedEntity* e = function_of(table)) return e;
      table = indexed_by(nullptr, table);
    }
    return nullptr;
  };
  if (root != "self") return parser::is_identifier(root) ? through_metatables(indexed_by(caller, root)) : nullptr;
  if (caller == nullptr) return nullptr;
  const std::size_t cut = caller->name.find_last_of(".:");
  if (cut == std::string::npos || cut == 0) return nullptr;
  const std::string table = caller->name.substr(0, cut);
  if (const ParsedEntity* e = function_of(table)) return e;
  return parser::is_identifier(table) ? through_metatables(indexed_by(nullptr, table)) : nullptr;
}

bool CallLinker::lua_local_on_object(const ParsedEntity& e, const ParsedEntity* caller, std::string_view root) const {
  // A function declared `local` is a variable of its scope: `line:find(p)`
  // on a string never runs the file's `local function find(t, v)`. Through
  // `self` it may (`self:swap(a, b)` of a table built as `{ swap = swap }`).
  return file_.language == parser::Language::Lua && root != "self" && !is_self_receiver(caller, root) && e.signature &&
         parser::is_lua_local_signature(*e.signature) && e.name.find_first_of(".:") == std::string::npos;
}

bool CallLinker::is_constant_path(std::string_view receiver) {
  if (receiver.starts_with("::")) receiver.remove_prefix(2);
  while (!receiver.empty()) {
    const std::size_t cut = receiver.find("::");
    const std::string_view segment = receiver.substr(0, cut);
    if (!parser::is_identifier(segment) || segment.front() < 'A' || segment.front() > 'Z') return false;
    if (cut == std::string_view::npos) return true;
    receiver.remove_prefix(cut + 2);
  }
  return false;
}

CallLink CallLinker::ruby_constant_link(std::string_view receiver, std::string_view name) const {
  // `Gem::Platform.local`, `SharedHelpers.digest`: a constant names a class
  // or module, whose own (singleton) method runs, or its ancestors'; a core
  // class's (`File.read`) or one the project does not hold (`DateTime.parse`)
  // runs none of the project's, whatever methods of that name it has.
  std::string_view owner = receiver.substr(receiver.rfind("::") == std::string_view::npos ? 0 : receiver.rfind("::") + 2);
  const std::string_view root = receiver.substr(receiver.starts_with("::") ? 2 : 0).substr(0, receiver.find("::"));
  if (rules_.builtins && (rules_.builtins->contains(root) || rules_.builtins->contains(owner)) && !class_named(owner))
    return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  if (class_named(owner)) {
    std::vector<std::string> elsewhere;
    if (const ParsedEntity* method = method_in_hierarchy(std::string(owner), name, elsewhere))
      return {CallLink::Kind::Target, method, {}, std::nullopt};
  }
  CallLink link;
  link.evidence.owner = std::string(owner);
  link.evidence.member = true;
  link.evidence.decisive = true;
  link.evidence.through_class = true;
  return link;
}

bool CallLinker::rust_static_name(std::string_view receiver) {
  return !receiver.empty() && std::ranges::any_of(receiver, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
         std::ranges::all_of(receiver, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool CallLinker::rust_thread_local_accessor(std::string_view name) {
  static constexpr std::string_view kAccessors[] = {"with", "try_with", "with_borrow", "with_borrow_mut",
                                                    "set",  "get",      "take",        "replace"};
  return std::ranges::find(kAccessors, name) != std::end(kAccessors);
}

CallLink CallLinker::elixir_imported_link(std::string_view name, std::size_t arity) const {
  // A bare call its own module does not answer runs a function an `import`
  // brings in, else Kernel's, which every module imports; never a function
  // of the name that some other module defines (`inspect(x)` is Kernel's,
  // not the `inspect/2` of a protocol implementation).
  std::vector<std::string> modules;
  bool kernel_left_out = false;
  for (const parser::ElixirImport& import : parser::elixir_imports(file_.imports, elixir_aliases_)) {
    const auto lists = [&](const std::vector<std::string>& names) { return std::ranges::find(names, name) != names.end(); };
    if ((import.only && !lists(*import.only)) || lists(import.except)) {
      kernel_left_out = kernel_left_out || import.module == "Kernel";
      continue;
    }
    if (class_named(import.module)) {
      std::vector<std::string> elsewhere;
      if (const ParsedEntity* method = method_in_hierarchy(import.module, name, elsewhere))
        return CallLink{CallLink::Kind::Target, elixir_of_arity(method, arity), {}, std::nullopt};
      continue;
    }
    if (import.module != "Kernel") modules.push_back(import.module);
  }
  if (!kernel_left_out) modules.emplace_back("Kernel");
  CallLink link;
  if (modules.empty()) return CallLink{CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  link.evidence.owner = modules.front();
  link.evidence.bases.assign(modules.begin() + 1, modules.end());
  link.evidence.member = true;
  link.evidence.arity = static_cast<int>(arity);
  // (A `use` may import modules no line names: where the file has one,
  // the match by name stays the fallback, but for Kernel's own names.)
  link.evidence.decisive = !parser::elixir_uses_a_module(file_.imports) ||
                           (!kernel_left_out && parser::elixir_kernel_name(name));
  return link;
}

const ParsedEntity* CallLinker::elixir_of_arity(const ParsedEntity* found, std::size_t arity, bool or_none) const {
  if (found == nullptr || !found->parent) return found;
  bool unknown = false;
  const auto takes = [&](const ParsedEntity& e) {
    const std::optional<std::pair<int, int>> range = e.signature ? parser::elixir_arity_range(*e.signature) : std::nullopt;
    unknown = unknown || !range;
    return range && range->first <= static_cast<int>(arity) && static_cast<int>(arity) <= range->second;
  };
  if (takes(*found)) return found;
  auto methods = methods_.find(method_key(*found->parent, found->name));
  if (methods == methods_.end()) return found;
  for (const ParsedEntity* e : methods->second)
    if (takes(*e)) return e;
  return or_none && !unknown ? nullptr : found;
}

std::optional<CallLink> CallLinker::elixir_module_link(std::string_view receiver, std::string_view name,
                                                       const ParsedEntity* caller, std::size_t arity) const {
  // A call through a module names that module's function: `Path.expand(p)`
  // runs Path's `expand`, never Macro's of the same name, and a module the
  // project does not define (`String`, `Enum` outside Elixir's own tree)
  // runs none of the project's functions. An Erlang module's (`:lists`) is
  // never one of the project's either.
  std::string own_module;
  if (caller && caller->kind == parser::NodeKind::Class) own_module = caller->name;
  else if (std::optional<std::string> owner = owner_class(caller)) own_module = *owner;
  std::optional<std::string> module = parser::elixir_receiver_module(receiver, elixir_aliases_, own_module);
  if (!module) return std::nullopt;
  if (*module == parser::kErlangModule) return CallLink{CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  if (class_named(*module)) {
    std::vector<std::string> elsewhere;
    if (const ParsedEntity* method = method_in_hierarchy(*module, name, elsewhere))
      return CallLink{CallLink::Kind::Target, elixir_of_arity(method, arity), {}, std::nullopt};
  }
  CallLink link;
  // (Another file's module: the resolver picks its function of the arity.)
  link.evidence.arity = static_cast<int>(arity);
  link.evidence.owner = std::move(*module);
  link.evidence.member = true;
  link.evidence.decisive = true;
  return link;
}

namespace {

// The prelude's traits, which no `use` names.
constexpr std::string_view kRustPreludeTraits[] = {
    "Iterator", "IntoIterator", "DoubleEndedIterator", "ExactSizeIterator", "Extend", "FromIterator", "Clone",
    "Copy",     "Default",      "Drop",                "Eq",                "PartialEq", "Ord",    "PartialOrd",
    "From",     "Into",         "TryFrom",             "TryInto",           "AsRef",     "AsMut",  "ToOwned",
    "ToString", "Fn",           "FnMut",               "FnOnce",            "Send",      "Sync",   "Unpin",
    "Sized"};

}  // namespace

bool CallLinker::rust_in_impl_of_crate_trait(const ParsedEntity& method) const {
  const auto& kPrelude = kRustPreludeTraits;
  for (const ParsedEntity& marker : file_.entities) {
    if (marker.kind != parser::NodeKind::Type || !marker.parent || !method.parent || *marker.parent != *method.parent ||
        marker.start_line > method.start_line || method.end_line > marker.end_line)
      continue;
    const std::size_t at = marker.name.find("::impl::");
    if (at == std::string::npos) continue;
    // The trait as the impl writes it (`fmt::Debug`, `DataMap`,
    // `Index<usize>`), its arguments left off.
    std::string_view written = std::string_view(marker.name).substr(at + 8);
    written = written.substr(0, written.find('<'));
    const std::size_t path = written.find("::");
    const std::string_view first = written.substr(0, path);
    if (path != std::string_view::npos)
      return first == "crate" || first == "self" || first == "super" ||
             (first != "std" && first != "core" && first != "alloc" &&
              !parser::rust_outside_module_named(file_.imports, first));
    return std::ranges::find(kPrelude, first) == std::end(kPrelude) &&
           !parser::rust_outside_module_named(file_.imports, first);
  }
  return false;
}

parser::RustModuleCrate CallLinker::rust_type_module_crate(std::string_view module) const {
  // (The uses of the file's modules and functions count as its own.)
  std::vector<std::string> uses = file_.imports;
  for (const parser::ScopedImport& scoped : file_.scoped_imports) uses.push_back(scoped.text);
  return parser::rust_module_crate(module, uses, file_.rust_modules);
}

bool CallLinker::rust_other_crate_type(std::string_view module) const {
  return rust_type_module_crate(module) == parser::RustModuleCrate::Other;
}

bool CallLinker::rust_in_trait_impl(const ParsedEntity& method) const {
  return std::ranges::any_of(file_.entities, [&](const ParsedEntity& marker) {
    return marker.kind == parser::NodeKind::Type && marker.name.find("::impl::") != std::string::npos &&
           marker.start_line <= method.start_line && method.end_line <= marker.end_line;
  });
}

// How far a Rust item is from the build a call runs in: 0 built by
// default, 1 left out by the crate's default features, 2 built by no
// ordinary build (`cfg(miri)`). Of twins the lowest is the one called.
static int rust_build_rank(const ParsedEntity& e) { return e.unbuilt ? 2 : e.default_left_out ? 1 : 0; }

CallLink CallLinker::rust_path_link(std::string_view type, std::string_view name) const {
  // `Square::new()` (and `self.area()`, which the walker names after the
  // impl's type) runs an associated function of that type or of a trait
  // it implements: never a same-named function of another type, which a
  // match by the name alone took (`Vec::new()` ran the file's, or another
  // file's, only `new`). A type the project does not hold (`Vec`,
  // `String`) runs none of the project's.
  // `R::byte_offset(self)` of a type parameter: a method of a trait bounding
  // it, never the impl's own method for `&mut R` (itself).
  if (type.size() == 1) return rust_trait_method(name);
  // `DebugLine::from(..)` beside `define_section!(DebugLine, ..)`: the type
  // the crate's macro writes in this file, which no `use` brings, runs what
  // the macro wrote, never another module's type of the name.
  if (!class_named(type) && std::ranges::find(file_.rust_macro_types, type) != file_.rust_macro_types.end() &&
      !rust_use_naming(type))
    return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  // (A trait's supertraits the file declares hold their methods for it.)
  // Of one type name's methods of the name in several inline modules of
  // the file (once_cell's `mod unsync` and `mod sync`, each with its
  // `OnceCell::get`), the one nearest the call, which lies in the caller's
  // module far more often than the first written does.
  // (Methods of trait impls, `fmt` of Display beside Debug's, are no such
  // twins: the first stays.)
  const ParsedEntity* found = nullptr;
  const auto distance = [&](const ParsedEntity* e) {
    const std::uint64_t row = call_line_ == 0 ? 0 : call_line_ - 1;
    return row > e->start_line ? row - e->start_line : e->start_line - row;
  };
  const auto inherent = [&](const ParsedEntity* method) { return !rust_in_trait_impl(*method); };
  any_in_hierarchy(type, [&](std::string_view current) {
    for (const ParsedEntity* e : named(name))
      if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == current &&
          (!found ||
           (call_line_ != 0 && distance(e) < distance(found) && inherent(e) && inherent(found))))
        found = e;
    return found != nullptr;
  });
  // (An inherent method written twice under exclusive `cfg`s: which one
  // is built the file does not say.)
  found = rust_built_twin(found);
  if (found && rust_cfg_twin(*found)) return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  if (found) return {CallLink::Kind::Target, found, {}, std::nullopt};
  // `type Mat = Transform2D<f32>;` of the file (euclid's tests write one
  // in each test module): a call through the alias, `Mat::identity()` or
  // on a value of it, is one through the type it names, as the alias
  // writes it: the file's own type, or a type of a module of the crate
  // (`default::Transform2D<f32>`), which the resolver reads there.
  // (An alias a function's body writes is seen in that body alone:
  // euclid's tests each write their own `type Translation = ..`; of those
  // the call sees, the nearest above it.)
  const std::uint64_t call_row = call_line_ == 0 ? 0 : call_line_ - 1;
  const auto seen_at_call = [&](const ParsedEntity* alias) {
    return std::ranges::none_of(file_.entities, [&](const ParsedEntity& body) {
      return parser::is_callable_kind(body.kind) && body.start_line <= alias->start_line &&
             alias->start_line <= body.end_line && (call_row < body.start_line || body.end_line < call_row);
    });
  };
  // (Two the call sees that name different types are `cfg` twins, spin's
  // `type InnerMutex<T, R>` of its spin and ticket locks: which is built
  // the file does not say, unless the crate's default features leave all
  // but one out, minimal-lexical's `VecType` of StackVec beside HeapVec's
  // under `feature = "alloc"`.)
  const auto alias_seen = [&](const ParsedEntity* alias) {
    return alias->kind == parser::NodeKind::Type && alias->signature && alias->name.find("::") == std::string::npos &&
           seen_at_call(alias);
  };
  int nearest_rank = 2;
  for (const ParsedEntity* alias : named(type))
    if (alias_seen(alias)) nearest_rank = std::min(nearest_rank, rust_build_rank(*alias));
  const ParsedEntity* nearest_alias = nullptr;
  bool twinned = false;
  for (const ParsedEntity* alias : named(type))
    if (alias_seen(alias) && rust_build_rank(*alias) == nearest_rank) {
      if (nearest_alias && *nearest_alias->signature != *alias->signature) twinned = true;
      if (!nearest_alias || (alias->start_line <= call_row && alias->start_line > nearest_alias->start_line))
        nearest_alias = alias;
    }
  if (twinned) nearest_alias = nullptr;
  const RustHeld held = nearest_alias && rust_alias_depth_ <= 4 ? rust_held(*nearest_alias->signature, std::nullopt)
                                                                : RustHeld{};
  if (!held.type.empty() && !held.type_parameter && !held.opaque && held.route.empty() &&
      !(held.type == type && held.module.empty())) {
    if (held.module.empty() && class_named(held.type)) {
      ++rust_alias_depth_;
      CallLink through = rust_path_link(held.type, name);
      --rust_alias_depth_;
      return through;
    }
    // (An alias of a type another module of the crate holds, which a
    // `use crate::stackvec::StackVec;` brings: that type's, which the
    // resolver finds by its name; the alias's own name is one no other
    // file's type bears. A name the `use` gives, petgraph's `NodeIndex as
    // GraphNodeIndex`, is no type's: the resolver reads the alias then.)
    const auto renamed_by_use = [&](std::string_view named) {
      const std::optional<std::string_view> text = rust_use_naming(named);
      return text && text->find(" as " + std::string(named)) != std::string_view::npos;
    };
    if (held.module.empty() && !class_named(held.type) && rust_used_from_crate(held.type) &&
        !renamed_by_use(held.type)) {
      CallLink through;
      through.evidence.owner = held.type;
      through.evidence.member = true;
      through.evidence.decisive = true;
      return through;
    }
    // (`use default;` of a crate of the 2015 edition binds its own module
    // from the crate's root, as another crate's would read; a module of
    // the standard library, `use alloc::collections::btree_map`, is none.)
    const std::string_view first = std::string_view(held.module).substr(0, held.module.find("::"));
    const std::string root_module = parser::rust_root_use_module(file_.imports, first);
    const bool root_use = !root_module.empty() && root_module == first && first != "std" && first != "core" &&
                          first != "alloc";
    if (!held.module.empty() && (rust_through_crate_modules(held) || root_use)) {
      CallLink through;
      through.evidence.owner = held.type;
      through.evidence.member = true;
      through.evidence.decisive = true;
      through.evidence.holder = held.written;
      return through;
    }
  }
  CallLink link;
  link.evidence.owner = std::string(type);
  link.evidence.member = true;
  link.evidence.decisive = true;
  // Supertraits of another file, which the resolver searches after the
  // type (it leaves this file's own types to the linker).
  any_in_hierarchy(type, [&](std::string_view current) {
    if (current != type && !class_named(current)) link.evidence.bases.emplace_back(current);
    return false;
  });
  return link;
}

const ParsedEntity* CallLinker::rust_trait_path_target(std::string_view trait, std::string_view name,
                                                       const parser::ParsedCall& call, const ParsedEntity* caller,
                                                       bool foreign) const {
  // `ser::SerializeSeq::end(self)`, `Display::fmt(x, f)`: a trait's method
  // named through the trait runs the impl of that trait for the type of the
  // first argument (the receiver written as an argument), which the type's
  // methods of that name in other impls are not.
  // (A trait the file declares keeps its own method as the fallback: what
  // runs when no impl of it here fits.)
  if (call.arguments.empty()) return nullptr;
  // (Through another crate's module the trait is that crate's, whatever
  // type of the file bears its name: toml's `struct SerializeSeq`.)
  if (const ParsedEntity* declared = class_named(trait);
      !foreign && declared && declared->kind != parser::NodeKind::Interface)
    return nullptr;
  std::string_view first = call.arguments.front();
  for (bool changed = true; changed;) {
    changed = false;
    for (std::string_view prefix : {"&", "*", "mut ", " "})
      if (first.starts_with(prefix)) first.remove_prefix(prefix.size()), changed = true;
  }
  std::string self_type;
  if (first == "self") {
    if (caller && caller->parent) self_type = *caller->parent;
  } else if (parser::is_identifier(first)) {
    self_type = rust_receiver_type(caller, first).type;
  } else if (first.starts_with("self.") && caller && caller->parent) {
    // (`de::Deserializer::deserialize_seq(self.de, v)`: a field's type.)
    self_type = rust_receiver_type(caller, *caller->parent + "::" + std::string(first.substr(5))).type;
  }
  if (self_type.empty()) return nullptr;
  auto in_impl_of_trait = [&](const ParsedEntity& method) {
    return std::ranges::any_of(file_.entities, [&](const ParsedEntity& marker) {
      return marker.kind == parser::NodeKind::Type && marker.parent && *marker.parent == self_type &&
             !marker.targets.empty() && marker.targets.front() == trait &&
             marker.name.find("::impl::") != std::string::npos && marker.start_line <= method.start_line &&
             method.end_line <= marker.end_line;
    });
  };
  // (A method of an inherent impl, `impl<T, U> Chain<T, U> { fn new }`, is
  // never what a path through a trait runs: `IntoIter::new(self)` of an
  // imported struct `IntoIter` is that struct's function.)
  auto in_a_trait_impl = [&](const ParsedEntity& method) { return rust_in_trait_impl(method); };
  const ParsedEntity* only = nullptr;
  std::size_t count = 0;
  for (const ParsedEntity* e : named(name)) {
    if (e->kind != parser::NodeKind::Method || !e->parent || *e->parent != self_type) continue;
    // (A function of the trait that takes no self, `IndexType::new(x)` of
    // `fn new(x: usize) -> Self`, is chosen by the type its result is
    // given to, never by its argument's: the impl for usize is no answer.
    // The walker keeps the parameters after self, so one with self takes
    // one argument more than it lists.)
    if (e->parameters.size() + 1 != call.arguments.size()) continue;
    if (in_impl_of_trait(*e)) return e;
    if (e != caller && in_a_trait_impl(*e)) only = e, ++count;
  }
  return count == 1 ? only : nullptr;
}

std::string CallLinker::rust_parameter_expects(const parser::ParsedCall& call, const ParsedEntity* caller) const {
  const std::string& callee = call.expected_by_callee;
  // `mem::replace(self, Zero::zero())`: what it puts in the place is of
  // the place's type, the impl's own where the place is `self` (a method
  // taking `&mut self`, as replace asks).
  // (A trait's provided method has no one type for `self`.)
  if (callee == "mem::replace" || callee == "std::mem::replace" || callee == "core::mem::replace") {
    const ParsedEntity* holder = caller && caller->parent ? class_named(*caller->parent) : nullptr;
    const bool in_impl = caller && caller->parent && !(holder && holder->kind == parser::NodeKind::Interface);
    return in_impl && call.expected_by_argument == 1 && !call.expected_borrowed && call.expected_by_first == "self"
               ? "Self"
               : "";
  }
  // `div_rem(u, From::from(x))`: the declared type of that parameter of
  // the file's one free function of the name, never one of its own type
  // parameters (`fn f<T>(x: T)`: the caller's choice, unsaid here).
  if (!parser::is_identifier(callee)) return {};
  const ParsedEntity* function = nullptr;
  for (const ParsedEntity* e : named(callee)) {
    if (e->kind != parser::NodeKind::Function || e->parent) continue;
    if (function != nullptr) return {};
    function = e;
  }
  if (function == nullptr || call.expected_by_argument >= function->parameters.size() ||
      !function->parameters[call.expected_by_argument].type_annotation)
    return {};
  std::string type = base::without_spaces(*function->parameters[call.expected_by_argument].type_annotation);
  // (`&From::from(x)` fits `&T` and gives T; handed bare it fits no
  // reference or pointer the way a value's type says.)
  if (call.expected_borrowed) {
    if (!type.starts_with('&') || type.starts_with("&mut")) return {};
    type.erase(0, 1);
    if (type.starts_with('\'')) return {};
  } else if (type.starts_with('&') || type.starts_with('*')) {
    return {};
  }
  if (function->signature) {
    const std::string_view head = std::string_view(*function->signature).substr(0, function->signature->find('('));
    const std::string_view bare = std::string_view(type).substr(0, type.find('<'));
    for (std::size_t at = head.find(bare); !bare.empty() && at != std::string_view::npos; at = head.find(bare, at + 1)) {
      const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
      const std::size_t end = at + bare.size();
      if ((at == 0 || !part(head[at - 1])) && (end >= head.size() || !part(head[end])) &&
          head.find('<') != std::string_view::npos && head.find('<') < at)
        return {};
    }
  }
  return type;
}

std::string CallLinker::rust_root_module_of(std::string_view name) const {
  std::string path = parser::rust_root_use_path(file_.imports, name);
  if (!path.empty()) return path;
  // (A glob is taken to bring no prelude trait: `T: Copy + Zero` under
  // `use num::*` is the prelude's Copy beside num's Zero.)
  if (std::ranges::find(kRustPreludeTraits, name) != std::end(kRustPreludeTraits)) return {};
  return parser::rust_root_glob_module(file_.imports, name);
}

CallLink CallLinker::rust_bound_method(const ParsedEntity* caller, std::string_view parameter,
                                       std::string_view name) const {
  // The bound the function writes (`fn f<I: Input>`), else its impl's
  // (`impl<R: Read> Deserializer<R>`).
  const std::string key = "<" + std::string(parameter) + ">";
  // `self.dummy_idx()` in `impl<G: NodeIndexable> WithDummy for G`: the
  // parameter implements the impl's trait as well. A bound's method of the
  // name runs first (where clauses come before impls: `self.on_event(ev)`
  // in `impl<R: EventReceiver> MarkedEventReceiver for R` is the bound's),
  // then the file's implemented trait's own.
  const ParsedEntity* implemented = nullptr;
  if (caller && caller->parent && *caller->parent == parameter)
    for (const ParsedEntity& marker : file_.entities)
      if (!implemented && marker.kind == parser::NodeKind::Type && marker.parent && *marker.parent == parameter &&
          !marker.targets.empty() && marker.name.find("::impl::") != std::string::npos &&
          marker.start_line <= caller->start_line && caller->end_line <= marker.end_line)
        if (const ParsedEntity* trait = class_named(marker.targets.front());
            trait && trait->kind == parser::NodeKind::Interface)
          for (const ParsedEntity* e : named(name))
            if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == trait->name) implemented = e;
  const auto fallback = [&] {
    return implemented ? CallLink{CallLink::Kind::Target, implemented, {}, std::nullopt} : rust_trait_method(name);
  };
  const auto with_implemented = [&](CallLink link) {
    if (implemented && link.evidence.owner != *implemented->parent &&
        std::ranges::find(link.evidence.bases, *implemented->parent) == link.evidence.bases.end())
      link.evidence.bases.push_back(*implemented->parent);
    return link;
  };
  std::string bound(typed_local(caller, key));
  std::string_view further = bound.empty() ? std::string_view() : typed_local(caller, key + "+");
  if (bound.empty() && caller && caller->parent) {
    bound = std::string(rust_impl_bound(*caller->parent, key, caller));
    further = rust_impl_further_bounds(*caller->parent, key, caller);
  }
  if (bound.empty()) return fallback();
  // Bound by several traits (`I: Slice + InputIter + InputLength`): the
  // file's own trait among them that declares the method, else the
  // crate's traits a `use` names, each searched for it in turn.
  if (!further.empty()) {
    std::vector<std::string> traits{bound};
    for (std::string_view rest = further; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      traits.emplace_back(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    std::vector<std::string> crate_traits;
    // (Those a `use` written from the crate's root brings, as the 2015
    // edition writes the crate's own, with the module it names them in.)
    std::vector<std::pair<std::string, std::string>> root_traits;
    for (std::string& trait : traits) {
      trait = std::string(base::trim(trait));
      if (trait.find("::") != std::string::npos || !parser::is_identifier(trait)) continue;
      if (const ParsedEntity* declared = class_named(trait); declared && declared->kind == parser::NodeKind::Interface) {
        for (const ParsedEntity* e : named(name))
          if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == trait)
            return {CallLink::Kind::Target, e, {}, std::nullopt};
        continue;
      }
      // (A glob of the crate's, a test module's `use super::*` too, is
      // taken to bring no prelude trait: `Copy` of `T: Copy + One` is the
      // prelude's.)
      const bool prelude = std::ranges::find(kRustPreludeTraits, trait) != std::end(kRustPreludeTraits);
      if (rust_used_from_crate(trait) || (rust_globbed_from_crate(trait) && !prelude)) crate_traits.push_back(trait);
      else if (std::string module = rust_root_module_of(trait); !module.empty())
        root_traits.emplace_back(trait, std::move(module));
    }
    // `T: Copy + Zero + PartialOrd` of `use num::Zero` or `use num::*`:
    // the one such trait's, in its module's file; another crate's path
    // reads alike and finds no file of the crate there. (Of two or more,
    // which declares the method only their files say: each is named with
    // its module, and the resolver takes the one whose file declares it.)
    if (crate_traits.empty() && !root_traits.empty()) {
      CallLink link;
      link.evidence.owner = root_traits.front().first;
      link.evidence.member = true;
      link.evidence.decisive = true;
      link.evidence.trait_owner = true;
      for (auto& [trait, module] : root_traits) {
        if (trait != link.evidence.owner) link.evidence.bases.push_back(trait);
        link.evidence.modules.push_back({std::move(module), std::move(trait), {}});
      }
      return with_implemented(std::move(link));
    }
    if (!crate_traits.empty()) {
      CallLink link;
      link.evidence.owner = std::move(crate_traits.front());
      link.evidence.bases.assign(std::make_move_iterator(crate_traits.begin() + 1),
                                 std::make_move_iterator(crate_traits.end()));
      link.evidence.member = true;
      link.evidence.decisive = true;
      link.evidence.trait_owner = true;
      return with_implemented(std::move(link));
    }
  }
  std::string_view trait = bound;
  const bool own = trait.starts_with("crate::") || trait.starts_with("self::") || trait.starts_with("super::");
  const bool pathed = trait.find("::") != std::string_view::npos;
  const std::string_view first = trait.substr(0, trait.find("::"));
  if (pathed) trait.remove_prefix(trait.rfind("::") + 2);
  // A method of the trait for the resolver to find, in the file of the
  // module given when one is known.
  auto trait_method_link = [&](std::optional<std::string> module) {
    CallLink link;
    link.evidence.owner = std::string(trait);
    link.evidence.member = true;
    link.evidence.decisive = true;
    link.evidence.trait_owner = true;
    if (module) link.evidence.modules.push_back({std::move(*module), std::string(trait), {}});
    return with_implemented(std::move(link));
  };
  // The file's own trait: its method, or a supertrait's of the name.
  if (const ParsedEntity* declared = class_named(trait);
      !pathed && declared && declared->kind == parser::NodeKind::Interface) {
    for (const ParsedEntity* e : named(name))
      if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == trait)
        return {CallLink::Kind::Target, e, {}, std::nullopt};
    return fallback();
  }
  // Another file's trait of the crate: written through `crate::`, or
  // named (itself or the module its path starts with) by a `use` from
  // the crate. Any other (`Serializer` of `use serde::Serializer`,
  // `io::Read`) is another crate's, whose methods the project's
  // same-named types' are not.
  // `R: read::Read<'de>` of a `use crate::read::{self, ..}`: the trait of
  // that module of the crate, when the module's own file declares it (a
  // module that re-exports std's or a no_std twin's, `io::Write`, runs
  // none the resolver finds there).
  if (!own && pathed && std::ranges::count(bound, ':') == 2 && parser::is_identifier(first) &&
      rust_used_from_crate(first))
    return trait_method_link(std::string(first));
  // `A: SeqAccess<'de>` of a `use de::{SeqAccess, ..}` written from the
  // crate's root, as a crate of the 2015 edition writes its own: the trait
  // a file of the crate at that path declares. Another crate's path reads
  // alike (`use serde::de::Visitor`); no file of the project lies there,
  // and the call stays unlinked, as a library trait's method is.
  if (!own && !pathed && !rust_used_from_crate(trait) && !rust_globbed_from_crate(trait))
    if (std::string path = rust_root_module_of(trait); !path.empty()) return trait_method_link(std::move(path));
  // `T: de::DeserializeSeed<'de>` of a `use de::{self, ..}` or `use de;`
  // written from the crate's root, as the 2015 edition writes the crate's
  // own modules: that module's trait, in its file (another crate's module,
  // `use serde::de;`, has none there, and the call stays unlinked).
  if (!own && pathed && std::ranges::count(bound, ':') == 2 && parser::is_identifier(first))
    if (std::string module = parser::rust_root_use_module(file_.imports, first); !module.empty())
      return trait_method_link(std::move(module));
  // (`C: UnindexedConsumer<T>` under `use super::plumbing::*`: a trait no
  // `use` names, from a module of the crate the file takes whole.)
  if (!own && (pathed || !(rust_used_from_crate(trait) || rust_globbed_from_crate(trait))))
    return rust_trait_method(name);
  return trait_method_link(std::nullopt);
}

std::string_view CallLinker::rust_impl_bound(const std::string& type, const std::string& key,
                                            const ParsedEntity* caller) const {
  // `impl Consumer for Cloned<C> where C: Consumer` beside `impl
  // UnindexedConsumer for Cloned<C> where C: UnindexedConsumer`: the bound
  // of the impl holding the caller, the last to open before it.
  if (auto bounds = rust_impl_bounds_.find(type); bounds != rust_impl_bounds_.end())
    if (auto written = bounds->second.find(key); written != bounds->second.end()) {
      std::string_view nearest;
      std::uint64_t opened = 0;
      for (const auto& [line, trait] : written->second)
        if (line <= caller->start_line + 1 && line >= opened) nearest = trait, opened = line;
      if (!nearest.empty()) return nearest;
    }
  return field_type(type, key);
}

std::string_view CallLinker::rust_impl_further_bounds(const std::string& type, const std::string& key,
                                                      const ParsedEntity* caller) const {
  // (Of the impl rust_impl_bound reads, by the line it opens on: another
  // impl's further bounds are no bounds of this one's parameter.)
  auto bounds = rust_impl_bounds_.find(type);
  if (bounds == rust_impl_bounds_.end() || caller == nullptr) return {};
  auto first = bounds->second.find(key);
  auto further = bounds->second.find(key + "+");
  if (first == bounds->second.end() || further == bounds->second.end()) return {};
  std::uint64_t opened = 0;
  bool found = false;
  for (const auto& entry : first->second)
    if (entry.first <= caller->start_line + 1 && entry.first >= opened) opened = entry.first, found = true;
  if (!found) return {};
  for (const auto& [line, traits] : further->second)
    if (line == opened) return traits;
  return {};
}

std::optional<CallLink> CallLinker::java_nested_class_link(const parser::CalleeParts& parts) const {
  const std::string_view outer = parts.root;
  for (const ParsedEntity* e : named(parts.name))
    if (is_target_kind(*e, file_.language) && e->parent && *e->parent == outer)
      return CallLink{CallLink::Kind::Target, e, {}, std::nullopt};
  // (A class of the file whose nested classes hold none of the name says
  // nothing more here.)
  if (!named(outer).empty() || file_binds(outer)) return std::nullopt;
  // Whether a dotted name's last part before `skip` characters is a
  // package's (lower-case): a class imported from a package has a file of
  // its own, in which its nested class is found by name. One nested in
  // another (`import p.Outer.Help`) lies in its outer class's file beside
  // that file's other nested classes of the name; those the match by name
  // keeps telling apart as before.
  const auto of_package = [](std::string_view module, std::size_t skip) {
    module.remove_suffix(std::min(skip, module.size()));
    if (module.ends_with('.')) module.remove_suffix(1);
    const std::string_view last = module.substr(module.rfind('.') == std::string_view::npos ? 0 : module.rfind('.') + 1);
    return !last.empty() && last.front() >= 'a' && last.front() <= 'z';
  };
  CallLink link;
  if (auto imported = imported_.find(std::string(outer)); imported != imported_.end()) {
    for (const parser::ImportBinding& binding : imported->second) {
      if (!member_of(binding).empty() || !of_package(binding.module, outer.size() + 1)) return std::nullopt;
      link.evidence.modules.push_back({binding.module, std::string(parts.name), std::string(outer)});
    }
  } else {
    // The package's class, or one a `.*` import of a package brings, as an
    // import of it would name it.
    for (std::string_view module : star_modules_) {
      if (!module.ends_with(".*")) continue;
      if (!of_package(module, 1)) return std::nullopt;
      link.evidence.modules.push_back(
          {std::string(module.substr(0, module.size() - 1)) + std::string(outer), std::string(parts.name),
           std::string(outer)});
    }
  }
  if (link.evidence.modules.empty()) return std::nullopt;
  link.evidence.decisive = true;
  return link;
}

bool CallLinker::rust_used_from_crate(std::string_view name) const {
  const std::optional<std::string_view> text = rust_use_naming(name);
  return text && (text->starts_with("crate::") || text->starts_with("self::") || text->starts_with("super::"));
}

std::optional<std::string_view> CallLinker::rust_use_naming(std::string_view name) const {
  auto word_at = [&](std::string_view text, std::size_t at) {
    auto part = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    return (at == 0 || !part(text[at - 1])) && (at + name.size() >= text.size() || !part(text[at + name.size()]));
  };
  for (std::string_view text : file_.imports) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.starts_with("pub")) text.remove_prefix(std::min(text.find(' ') + 1, text.size()));
    if (!text.starts_with("use ")) continue;
    text.remove_prefix(4);
    bool named_here = false;
    for (std::size_t at = text.find(name); at != std::string_view::npos && !named_here; at = text.find(name, at + 1))
      named_here = word_at(text, at);
    if (named_here) return text;
  }
  return std::nullopt;
}

bool CallLinker::rust_names_a_trait_only(std::string_view name) const {
  if (const ParsedEntity* declared = class_named(name)) return declared->kind == parser::NodeKind::Interface;
  // (A name a `use` of the crate brings may be a struct of another file:
  // its own `Type::f()` then, which only the resolver tells apart.)
  // Another crate's name (`use num_traits::Zero`) the result's type tells
  // apart from a type of that crate: a type's function of another crate
  // gives that type, never the crate's type it is given to.
  if (const std::optional<std::string_view> text = rust_use_naming(name))
    return !text->starts_with("crate::") && !text->starts_with("self::") && !text->starts_with("super::");
  // The prelude's traits whose functions take no self.
  return name == "From" || name == "Default" || name == "FromIterator";
}

bool CallLinker::rust_trait_function_gives_self(std::string_view trait, std::string_view name) const {
  // (`Deserialize::deserialize(d)` gives `Result<Self, D::Error>`: the
  // result's type is not Self, and says nothing of it.)
  if (class_named(trait) != nullptr) {
    for (const ParsedEntity* e : named(name))
      if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == trait)
        return e->return_type && base::without_spaces(*e->return_type) == "Self";
    return false;
  }
  // Another file's or crate's trait: the functions known to give Self.
  for (std::string_view known : {"from", "default", "zero", "one", "from_iter", "min_value", "max_value"})
    if (name == known) return true;
  return false;
}

bool CallLinker::rust_globbed_from_crate(std::string_view name) const {
  bool globbed = false;
  for (std::string_view text : file_.imports) {
    text = base::trim(text);
    if (text.starts_with("pub")) text.remove_prefix(std::min(text.find(' ') + 1, text.size()));
    if (!text.starts_with("use ")) continue;
    text.remove_prefix(4);
    while (text.ends_with(';') || text.ends_with(' ')) text.remove_suffix(1);
    const bool crate = text.starts_with("crate::") || text.starts_with("self::") || text.starts_with("super::");
    if (crate && text.ends_with("::*")) globbed = true;
    // A name a `use` writes out is that use's, which rust_used_from_crate
    // judges (`use std::iter::Iterator` beside a glob of the crate's).
    const std::size_t last = text.rfind("::");
    if (last != std::string_view::npos && text.substr(last + 2) == name) return false;
    if (text.find(name) != std::string_view::npos && text.find('{') != std::string_view::npos) return false;
  }
  return globbed;
}

CallLink CallLinker::rust_trait_method(std::string_view name) const {
  // Of a type parameter's bounds the file may hold the trait: its method
  // (a declaration or a provided body). A library trait's runs none of the
  // project's.
  for (const ParsedEntity* e : named(name))
    if (e->kind == parser::NodeKind::Method && e->parent)
      if (const ParsedEntity* owner = class_named(*e->parent); owner && owner->kind == parser::NodeKind::Interface)
        return {CallLink::Kind::Target, e, {}, std::nullopt};
  return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
}

bool CallLinker::rust_result_names(const ParsedEntity* caller, std::string_view type) const {
  if (caller == nullptr || !caller->return_type) return false;
  const std::string_view result = *caller->return_type;
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  for (std::size_t at = result.find(type); at != std::string_view::npos; at = result.find(type, at + 1)) {
    const std::size_t end = at + type.size();
    if ((at > 0 && word(result[at - 1])) || (end < result.size() && word(result[end]))) continue;
    // `D::Error`, `Self::Error`: a type parameter's or the impl's
    // associated type, not the crate's own type.
    if (at >= 2 && result.substr(at - 2, 2) == "::") {
      std::size_t from = at - 2;
      while (from > 0 && word(result[from - 1])) --from;
      const std::string_view before = result.substr(from, at - 2 - from);
      if (before == "Self" || before.size() == 1) continue;
    }
    return true;
  }
  // A crate's `Result<T>` (`type Result<T> = result::Result<T, Error>`),
  // for a trait named Error.
  if (type == "Error" && result.starts_with("Result<") && result.ends_with('>')) {
    int depth = 0;
    for (char c : result.substr(7, result.size() - 8)) {
      if (c == '<' || c == '(' || c == '[') ++depth;
      else if (c == '>' || c == ')' || c == ']') --depth;
      else if (c == ',' && depth == 0) return false;
    }
    return true;
  }
  return false;
}

// The innermost function whose body holds a definition (Rust's nested
// `fn`s carry no parent): twins are of one scope only.
static const ParsedEntity* rust_function_holding(const std::vector<ParsedEntity>& entities, const ParsedEntity& e) {
  const ParsedEntity* best = nullptr;
  for (const ParsedEntity& f : entities)
    if (&f != &e && parser::is_callable_kind(f.kind) && f.start_line < e.start_line && e.end_line <= f.end_line &&
        (!best || f.start_line >= best->start_line))
      best = &f;
  return best;
}

bool CallLinker::rust_cfg_twin(const ParsedEntity& entity) const {
  // (The walker keeps no attributes: twins are told by their places.)
  auto holder = [&](const ParsedEntity& e) { return rust_function_holding(file_.entities, e); };
  // A method of an impl of a trait: the type's methods of one name in
  // other trait impls (`fmt` of Display and of Debug) are no twins.
  auto in_trait_impl = [&](const ParsedEntity& method) {
    return std::ranges::any_of(file_.entities, [&](const ParsedEntity& marker) {
      return marker.kind == parser::NodeKind::Type && marker.name.find("::impl::") != std::string::npos &&
             marker.start_line <= method.start_line && method.end_line <= marker.end_line;
    });
  };
  if (entity.kind == parser::NodeKind::Method && in_trait_impl(entity)) return false;
  const ParsedEntity* scope = nullptr;
  bool scope_read = false;
  for (const ParsedEntity* other : named(entity.name)) {
    if (other == &entity || other->kind != entity.kind || other->parent != entity.parent) continue;
    // (A variant no ordinary build makes, `cfg(miri)`, runs nowhere; one
    // the crate's default build leaves out yields to the one it makes.)
    if (rust_build_rank(*other) > rust_build_rank(entity)) continue;
    if (entity.kind == parser::NodeKind::Method && in_trait_impl(*other)) continue;
    if (!scope_read) scope = holder(entity), scope_read = true;
    if (holder(*other) != scope) continue;
    // Variants are written one after the other; a definition between them
    // says another module holds the second (`mod tests` below the code).
    const ParsedEntity& first = entity.start_line < other->start_line ? entity : *other;
    const ParsedEntity& second = &first == &entity ? *other : entity;
    if (std::ranges::none_of(file_.entities, [&](const ParsedEntity& e) {
          return e.start_line > first.end_line && e.start_line < second.start_line;
        }))
      return true;
  }
  return false;
}

const ParsedEntity* CallLinker::rust_built_twin(const ParsedEntity* entity) const {
  if (entity == nullptr || rust_build_rank(*entity) == 0) return entity;
  if (linking_caller_ != nullptr && rust_build_rank(*linking_caller_) >= rust_build_rank(*entity)) return entity;
  const ParsedEntity* best = entity;
  const ParsedEntity* scope = nullptr;
  bool scope_read = false;
  for (const ParsedEntity* other : named(entity->name)) {
    if (other == entity || rust_build_rank(*other) >= rust_build_rank(*best) || other->kind != entity->kind ||
        other->parent != entity->parent || function_around(other) != function_around(entity))
      continue;
    if (!scope_read) scope = rust_function_holding(file_.entities, *entity), scope_read = true;
    if (rust_function_holding(file_.entities, *other) == scope) best = other;
  }
  return best;
}

const ParsedEntity* CallLinker::rust_named(std::string_view name, const ParsedEntity* caller,
                                           parser::NodeKind kind) const {
  const ParsedEntity* first = nullptr;
  for (const ParsedEntity* e : named(name)) {
    if (e->kind != kind) continue;
    // (`x.next()` inside a `next` is some other object's `next`.)
    if (kind == parser::NodeKind::Method && e == caller) continue;
    // A function defined inside the caller's body hides the others of
    // its name (`fn imp()` written in several functions).
    if (kind == parser::NodeKind::Function && caller && e != caller && caller->start_line <= e->start_line &&
        e->end_line <= caller->end_line)
      return e;
    if (!first) first = e;
  }
  return first;
}

const ParsedEntity* CallLinker::rust_method_of_one_type(std::string_view name, const ParsedEntity* caller,
                                                        bool& several) const {
  several = false;
  std::vector<const ParsedEntity*> found;
  for (const ParsedEntity* e : named(name))
    if (e->kind == parser::NodeKind::Method && e != caller) found.push_back(e);
  if (found.empty()) return nullptr;
  if (std::ranges::all_of(found, [&](const ParsedEntity* e) { return e->parent == found.front()->parent; }))
    return found.front();
  // A trait of the file declaring it, which every other type holding it
  // implements (`f.call(..)` beside `trait MapFn` and its impls): the
  // trait's method, as for a value of a type the trait bounds.
  const auto of_trait = [&](const ParsedEntity* e) {
    const ParsedEntity* owner = e->parent ? class_named(*e->parent) : nullptr;
    return owner != nullptr && owner->kind == parser::NodeKind::Interface;
  };
  const ParsedEntity* declared = nullptr;
  if (std::ranges::count_if(found, of_trait) == 1) declared = *std::ranges::find_if(found, of_trait);
  const auto implements = [&](const ParsedEntity* e) {
    return e == declared || (e->parent && std::ranges::any_of(file_.entities, [&](const ParsedEntity& marker) {
                               return marker.kind == parser::NodeKind::Type && marker.parent == e->parent &&
                                      !marker.targets.empty() && marker.targets.front() == *declared->parent &&
                                      marker.name.find("::impl::") != std::string::npos;
                             }));
  };
  if (declared && std::ranges::all_of(found, implements)) return declared;
  several = true;
  return nullptr;
}

namespace {

// Of one scope's bindings of a name, those of the import in force at the
// call's line: the latest one before the call whose block still holds it
// (`if a: from .x import Filter; w = Filter(w)` then `if b: from .y import
// Filter; w = Filter(w)`). When none is certainly in force (the call after
// an `if`/`else` pair of them, or before them all), all of them, as written.
std::vector<parser::ImportBinding> bindings_in_force(
    const std::vector<parser::ImportBinding>& bindings,
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>* places, std::uint64_t line) {
  if (places == nullptr || places->size() != bindings.size() || line == 0) return bindings;
  std::uint64_t latest = 0;
  for (const auto& [at, block_end] : *places)
    if (at <= line && line <= block_end && at > latest) latest = at;
  if (latest == 0) return bindings;
  std::vector<parser::ImportBinding> in_force;
  for (std::size_t i = 0; i < bindings.size(); ++i)
    if ((*places)[i].first == latest) in_force.push_back(bindings[i]);
  return in_force;
}

}  // namespace

CallLinker::ScopedImportsInForce::ScopedImportsInForce(const CallLinker& linker, const ParsedEntity* caller,
                                                       std::uint64_t line)
    : linker_(linker) {
  if (linker.scoped_imported_.empty()) return;
  std::vector<const ParsedEntity*> chain;  // the caller's first
  // (A class body's names are seen by that body alone: its methods and the
  // classes nested in it look past them, to the module's.)
  for (const ParsedEntity* e = caller; e != nullptr; e = linker.scope_parent(e))
    if (auto own = linker.scoped_imported_.find(e); own != linker.scoped_imported_.end() &&
                                                    (e == caller || !parser::is_class_like_kind(e->kind)))
      chain.push_back(e);
  for (auto scope = chain.rbegin(); scope != chain.rend(); ++scope) {
    const auto places = linker.scoped_import_places_.find(*scope);
    for (const auto& [local, all_bindings] : linker.scoped_imported_.at(*scope)) {
      const std::vector<std::pair<std::uint64_t, std::uint64_t>>* placed = nullptr;
      if (places != linker.scoped_import_places_.end())
        if (auto of_name = places->second.find(local); of_name != places->second.end()) placed = &of_name->second;
      std::vector<parser::ImportBinding> bindings = bindings_in_force(all_bindings, placed, line);
      auto held = linker.imported_.find(local);
      if (held == linker.imported_.end()) {
        hidden_.emplace_back(local, std::nullopt);
        linker.imported_.emplace(local, std::move(bindings));
      } else {
        hidden_.emplace_back(local, std::move(held->second));
        held->second = std::move(bindings);
      }
    }
  }
}

CallLinker::ScopedImportsInForce::~ScopedImportsInForce() {
  for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it) {
    if (it->second) linker_.imported_[it->first] = std::move(*it->second);
    else linker_.imported_.erase(it->first);
  }
}

const ParsedEntity* CallLinker::python_closure_self_method(const parser::ParsedCall& call,
                                                           const ParsedEntity* caller) const {
  if (file_.language != parser::Language::Python || caller == nullptr) return caller;
  const std::size_t dot = call.callee.find('.');
  if (dot == std::string::npos || call.callee.find('.', dot + 1) != std::string::npos) return caller;
  const std::string_view receiver = std::string_view(call.callee).substr(0, dot);
  if (std::ranges::find(rules_.self_words, receiver) == rules_.self_words.end()) return caller;
  // The innermost method's own object: `self` when it is named so.
  const ParsedEntity* method = caller;
  while (method != nullptr && !self_names_.contains(method)) {
    if (declares_parameter(*method, receiver)) return caller;
    method = enclosing_function(method);
  }
  if (method == nullptr || self_names_.at(method) == receiver || declares_parameter(*method, receiver)) return caller;
  // `def visitDefOrBase(s, node): self.write_inline_def(...)` in a class
  // made inside a method: that method's `self`, whose class holds the call.
  for (const ParsedEntity* e = function_around(method); e != nullptr && e != file_entity_; e = function_around(e)) {
    if (auto self = self_names_.find(e); self != self_names_.end() && self->second == receiver) return e;
    if (declares_parameter(*e, receiver)) return caller;
  }
  return caller;
}

bool CallLinker::declares_parameter(const ParsedEntity& function, std::string_view name) const {
  return std::ranges::any_of(function.parameters,
                             [&](const parser::ParsedParameter& p) { return parameter_identifier(p.name) == name; });
}

CallLink CallLinker::link(const parser::ParsedCall& call, const ParsedEntity* caller) const {
  const ScopedImportsInForce in_force(*this, caller, call.line);
  // A module variable holding one function is linked as a call of that
  // function; the caller stores the call under the name it was written by.
  // `self.strip(path)` of an object its class's method gave a def it
  // nests (`self.strip = strip`): that def, which no scope names here.
  if (call.held_callee.starts_with(parser::python_own_function_mark())) {
    const std::string_view own = std::string_view(call.held_callee).substr(parser::python_own_function_mark().size());
    const std::size_t at = own.rfind('@');
    const std::string name(own.substr(0, at));
    for (const ParsedEntity* e : named(name))
      if (parser::is_callable_kind(e->kind) && own.substr(at + 1) == std::to_string(e->start_line))
        return CallLink{CallLink::Kind::Target, e, {}, std::nullopt};
    return CallLink{CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  }
  if (!call.held_callee.empty()) {
    parser::ParsedCall held = call;
    held.callee = call.held_callee;
    held.held_callee.clear();
    return link_in_scope(held, python_closure_self_method(held, caller));
  }
  return link_in_scope(call, python_closure_self_method(call, caller));
}

CallLink CallLinker::link_in_scope(const parser::ParsedCall& call, const ParsedEntity* caller) const {
  call_line_ = call.line;
  call_column_ = call.column;
  call_column_line_ = call.column == 0 ? 0 : call.line;
  bound_before_ = false;
  class_object_ = false;
  php_written_space_.clear();
  php_written_class_.clear();
  linking_caller_ = caller;
  CallLink out = link_as_written(call, caller);
  // (However a Rust call reached its target, of `cfg` twins it runs the
  // one the build makes.)
  if (file_.language == parser::Language::Rust && out.kind == CallLink::Kind::Target)
    out.target = rust_built_twin(out.target);
  linking_caller_ = nullptr;
  call_line_ = 0;
  if (!php_written_space_.empty() && out.kind == CallLink::Kind::Pending && out.evidence.owner == php_written_class_ &&
      out.evidence.owner_scope.empty())
    out.evidence.owner_scope = php_written_space_;
  // An entry of a constructor's initializer list names a base's
  // constructor or a member: of this file only a class or a constructor
  // of the name is called; another file's is left to the resolver with
  // the constructor's class, whose bases it reads.
  if (call.base_initializer) {
    const std::string_view named = parser::short_callee_name(call.callee);
    const auto constructs = [&](const parser::ParsedEntity& e) {
      return parser::is_class_like_kind(e.kind) ||
             (parser::short_callee_name(e.name) == named &&
              ((e.parent && parser::short_callee_name(*e.parent) == named) ||
               std::string_view(e.name).ends_with(std::string(named) + "::" + std::string(named))));
    };
    if (out.kind == CallLink::Kind::Target && out.target && !constructs(*out.target))
      return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
    if (out.kind == CallLink::Kind::Pending) {
      out.evidence = {};
      out.evidence.base_initializer = true;
      if (caller != nullptr) out.evidence.owner = std::string(parser::short_callee_name(caller->name));
    }
  }
  // `self.re_match(s)` of a Python property (`@cached_property def
  // re_match`): what the property holds is called, not the getter.
  if (out.kind == CallLink::Kind::Target && out.target && file_.language == parser::Language::Python &&
      out.target->kind == parser::NodeKind::Method && call.callee.find('.') != std::string::npos &&
      std::ranges::any_of(out.target->decorators,
                          [](const parser::ParsedDecorator& d) { return parser::python_property_decorator(d.name); }))
    return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  // Overloads share a name: the one taking as many arguments as the call
  // passes is meant (`shuffle(list)` beside `shuffle(list, rnd)`).
  const std::string kinds = rules_.overloads_by_arity ? argument_kinds(call, caller) : std::string();
  if (out.kind == CallLink::Kind::Target && out.target) {
    const ParsedEntity* overload = overload_for(out.target, call, parser::without_deferred_results(kinds), caller);
    if (overload != nullptr) out.target = settled(overload);
    else if (call.method_reference) return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
    else out = CallLink{};
    // Java: `sendCommand(command.getCommand(), args)` among the class's
    // overloads of that count, an argument being what another file's
    // method returns: the resolver, which reads that method's result,
    // chooses among them (taking the argument as unknown here took the
    // overload of a class parameter, the caller itself).
    if (out.kind == CallLink::Kind::Target && file_.language == parser::Language::Java && out.target->parent &&
        parser::is_callable_kind(out.target->kind) && kinds.find(parser::kDeferredResult) != std::string::npos &&
        std::ranges::count_if(named(out.target->name), [&](const ParsedEntity* e) {
          return e->kind == out.target->kind && e->parent == out.target->parent && fit(*e, call.arguments.size(), {}) >= 0;
        }) > 1) {
      CallLink deferred;
      deferred.evidence.owner = *out.target->parent;
      deferred.evidence.member = true;
      deferred.evidence.decisive = true;
      out = std::move(deferred);
    }
    // C++: a method of a class body calling its own name with as many
    // arguments as an overload the body only declares takes (`int
    // exec(const std::string& q) { return exec(q.c_str()); }` beside `int
    // exec(const char* q);`, SQLiteCpp's forwarding overloads): that
    // overload, defined in another file, which the resolver reads from the
    // class; never the caller itself. (Not from a template: which of the
    // two an instance runs is its argument's to say, and the resolver may
    // answer with a copy of the template in another header, Catch's
    // single include beside its parts.)
    if (out.kind == CallLink::Kind::Target && file_.language == parser::Language::Cpp && out.target == caller &&
        caller != nullptr && caller->kind == parser::NodeKind::Method && caller->parent &&
        !(caller->signature && caller->signature->starts_with("template")))
      if (auto fields = field_types_.find(*caller->parent); fields != field_types_.end())
        if (auto declared = fields->second.find(
                parser::cpp_declared_parameters_key(caller->name, static_cast<int>(call.arguments.size())));
            declared != fields->second.end() && parser::cpp_declared_least(declared->second) >= 0) {
          CallLink deferred;
          deferred.evidence.owner = *caller->parent;
          deferred.evidence.member = true;
          deferred.evidence.decisive = true;
          out = std::move(deferred);
        }
    // Java: `write(bytes)` of a `byte[]` in a class whose own overloads
    // take a String or an int: none of them runs, but one a base declares
    // (`OutputStream.write(byte[])`); the resolver searches the bases for
    // one that takes the arguments, and a library base's is none of the
    // project's.
    // (Only a bare call, on the caller's own object, and one whose
    // arguments' kinds, not their count, rule the overload out.)
    // (So with `send(data, n, host, port)` where none of the class's own
    // overloads takes that many arguments: the base's overload of four.
    // Not a constructor's, `super(..)` or `this(..)`, whose class the
    // call names itself.)
    const auto no_own_overload_takes = [&] {
      if (out.target->name == parser::short_callee_name(*out.target->parent)) return false;
      return std::ranges::none_of(named(out.target->name), [&](const ParsedEntity* e) {
        return e->kind == out.target->kind && e->parent == out.target->parent && fit(*e, call.arguments.size(), {}) >= 0;
      });
    };
    // (C# alike: `Render (output)` in a class whose own `Render ()` takes
    // none runs the base's `Render (ByteVector)`.)
    const bool bases_overload =
        file_.language == parser::Language::Java || file_.language == parser::Language::CSharp;
    if (out.kind == CallLink::Kind::Target && bases_overload && out.target->parent &&
        !call.method_reference && parser::is_callable_kind(out.target->kind) && call.callee.find('.') == std::string::npos &&
        owner_class(caller) == out.target->parent &&
        ((fit(*out.target, call.arguments.size(), {}) >= 0 &&
          fit(*out.target, call.arguments.size(), parser::without_deferred_results(kinds)) < 0) ||
         no_own_overload_takes()))
      if (auto bases = bases_.find(*out.target->parent); bases != bases_.end() && !bases->second.empty()) {
        CallLink inherited;
        for (std::string_view base : bases->second) inherited.evidence.bases.emplace_back(base);
        inherited.evidence.decisive = true;
        out = std::move(inherited);
      }
  }
  if (out.kind == CallLink::Kind::Target && out.target) out.target = static_or_instance(out.target, call.callee, caller);
  if (out.kind == CallLink::Kind::Target && out.target && file_.language == parser::Language::Ruby) {
    out.target = ruby_singleton_or_instance(out.target, call.callee, caller);
    // `Foo.new(..)` of a class defining its own `def self.new` runs that
    // method (which makes the object itself, or picks a subclass).
    if (parser::is_class_like_kind(out.target->kind) && call.callee.starts_with(rules_.constructor_prefix))
      if (auto own = methods_.find(method_key(out.target->name, "new")); own != methods_.end())
        for (const ParsedEntity* method : own->second)
          if (method->signature && parser::is_ruby_singleton_signature(*method->signature)) {
            out.target = method;
            break;
          }
  }
  // A Go type written as a call (`HandlerFunc(f)`) is a conversion:
  // nothing runs.
  if (out.kind == CallLink::Kind::Target && out.target && file_.language == parser::Language::Go &&
      parser::is_class_like_kind(out.target->kind))
    return {CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  // Another file's overloads are told apart by the resolver.
  // A C++ call with no other evidence keeps its count too: its name's
  // overloads are often one header's (`base::fail`).
  if (out.kind == CallLink::Kind::Pending && call.method_reference) {
    out.evidence.method_reference = true;
    out.evidence.reference_counts = call.reference_counts;
  }
  // Java: `FileSystemProviders.getFileSystemProvider(p)` names its class,
  // through which only a static method is called: of overloads the
  // arguments fit alike, the resolver takes a static one (a typed object's
  // call, an instance one).
  if (out.kind == CallLink::Kind::Pending && file_.language == parser::Language::Java && !call.method_reference &&
      out.evidence.member && !out.evidence.owner.empty() && !out.evidence.loose_owner)
    if (const std::size_t dot = call.callee.rfind('.'); dot != std::string::npos) {
      const std::string_view receiver = std::string_view(call.callee).substr(0, dot);
      if (receiver == out.evidence.owner && is_java_class_name(receiver) && !bound_locally(caller, receiver))
        out.evidence.through_class = true;
    }
  // (So does a Java `super.m(..)` of a base in another file, whose
  // overloads there its arguments tell apart.)
  if (out.kind == CallLink::Kind::Pending && rules_.overloads_by_arity && !call.method_reference &&
      (!out.evidence.empty() || file_.language == parser::Language::Cpp ||
       (file_.language == parser::Language::Java && out.super_base))) {
    out.evidence.arity = static_cast<int>(call.arguments.size());
    out.evidence.argument_kinds = kinds;
  }
  return out;
}

CallLink CallLinker::link_as_written(const parser::ParsedCall& call, const ParsedEntity* caller) const {
  auto target = [](const ParsedEntity* e) { return CallLink{CallLink::Kind::Target, e, {}, std::nullopt}; };
  const CallLink not_a_call{CallLink::Kind::NotACall, nullptr, {}, std::nullopt};
  std::string_view callee = call.callee;
  // PHP: `$template->render()` of a `$template = $twig->load('index')` its
  // function binds nowhere else is read as `$twig->load('index')->render()`:
  // a call on what that call returns (see php_call_result).
  std::string through_result;
  if (file_.language == parser::Language::Php && callee.starts_with('$'))
    if (const std::size_t arrow = callee.find("->"); arrow != std::string_view::npos)
      if (const std::string_view root = callee.substr(0, arrow); parser::is_identifier(root.substr(1)) && root != "$this")
        if (const std::optional<std::string_view> given = java_var_initialiser(caller, root);
            given && given->ends_with(')')) {
          // (Only where the chain's start says whose method is called: a
          // call the route cannot follow, `Psr7\Utils::streamFor($r)`, leaves
          // the local as one nothing types.)
          CallEvidence route;
          php_result_route(caller, *given, route);
          if (!route.holder.empty()) {
            through_result = std::string(*given) + std::string(callee.substr(arrow));
            callee = through_result;
          }
        }
  // `_safe_super(Mock, self).__init__()` of a module's `_safe_super = super`.
  std::string as_super;
  if (file_.language == parser::Language::Python && !callee.starts_with("super("))
    if (const std::size_t open = callee.find('('); open != std::string_view::npos && open > 0) {
      const std::string name(callee.substr(0, open));
      auto module_level = local_types_.find(nullptr);
      if (parser::is_identifier(name) && !bound_locally(caller, name) && module_level != local_types_.end())
        if (auto held = module_level->second.find(name); held != module_level->second.end() && held->second == "super") {
          as_super = "super" + std::string(callee.substr(open));
          callee = as_super;
        }
    }
  // `super_self = super(Bag, self)` then `super_self.get(k)`: the local
  // holds the proxy, whose methods are the bases', as `super().get(k)`
  // runs them (never a same-named method of another class of the file).
  // A proxy of `super(Other, self)` starts at a place in the order of
  // bases the file cannot tell: its calls stay unlinked rather than guessed.
  if (file_.language == parser::Language::Python && as_super.empty())
    if (const std::size_t dot = callee.find('.'); dot != std::string_view::npos && dot > 0) {
      const std::string_view name = callee.substr(0, dot);
      const std::string_view method = callee.substr(dot + 1);
      if (parser::is_identifier(name) && parser::is_identifier(method) && bound_locally(caller, name)) {
        const std::string_view held = typed_local(caller, name);
        if (held == "super?") return not_a_call;
        if (held == "super") {
          as_super = "super()." + std::string(method);
          callee = as_super;
        }
      }
    }
  // Python's `super(Function, self).__init__(..)` in a `Lambda(Function)`
  // starts past the class it names, not past the caller's own: Function's
  // bases' `__init__` runs, never Function's. A class of another file is
  // left unlinked: where its bases lead, the file cannot tell.
  if (file_.language == parser::Language::Python && callee.starts_with("super(") && caller && caller->parent)
    if (auto method = super_call_method(callee)) {
      const std::string_view inside = callee.substr(6, callee.find(')') - 6);
      const std::size_t comma = inside.find(',');
      const std::string_view written = base::trim(inside.substr(0, comma));
      if (comma != std::string_view::npos && parser::is_identifier(written) && written != *caller->parent) {
        const ParsedEntity* named_class = class_named(written);
        if (named_class == nullptr) {
          CallLink held;
          held.evidence.member = true;
          held.evidence.decisive = true;
          return held;
        }
        ParsedEntity from = *caller;
        from.parent = named_class->name;
        from.start_line = named_class->start_line;
        from.end_line = named_class->end_line;
        return super_link(*method, &from);
      }
    }
  // Java's `super.m()` in an anonymous class, which the walker writes with
  // the class the `new` names (`super(StrBuilder).append`): the methods of
  // an anonymous class are kept under the enclosing class, whose bases are
  // not this one's.
  if (file_.language == parser::Language::Java && callee.starts_with("super(") && caller)
    if (auto method = super_call_method(callee)) {
      const std::string_view base = callee.substr(6, callee.find(')') - 6);
      if (!parser::is_identifier(base)) return {};
      if (class_named(base)) {
        CallLink found = hierarchy_link(std::string(base), *method);
        if (found.kind == CallLink::Kind::Target && found.target == caller) return {};
        return found;
      }
      CallLink link;
      link.super_base = std::string(base);
      return link;
    }
  if (auto method = super_call_method(callee)) return super_link(*method, caller);
  // PHP's `parent::m()` runs the method of the class the caller's extends.
  if (file_.language == parser::Language::Php && callee.starts_with("parent::") &&
      parser::is_identifier(callee.substr(8)))
    return super_link(callee.substr(8), caller);
  bool constructed = false;
  // (`new Foo().run` is a call of run on the object made, not a construction.)
  if (!rules_.constructor_prefix.empty() && callee.starts_with(rules_.constructor_prefix) &&
      !(file_.language == parser::Language::Java && callee.find('(') != std::string_view::npos)) {
    callee.remove_prefix(rules_.constructor_prefix.size());
    constructed = true;
  }
  // C#: `new List<string> ()` in a file opening System.Collections.Generic
  // makes the platform's generic collection, never a project class of that
  // simple name in a namespace the file does not open (TagLib's non-generic
  // `Riff.List`), unless the file declares the class itself.
  if (constructed && file_.language == parser::Language::CSharp)
    if (const std::size_t open = callee.find('<'); open != std::string_view::npos && callee.ends_with('>')) {
      static constexpr std::string_view kGenericCollections[] = {
          "Dictionary", "HashSet", "KeyValuePair", "LinkedList", "List", "Queue", "SortedDictionary",
          "SortedList", "SortedSet", "Stack"};
      const std::string_view made = base::trim(callee.substr(0, open));
      const bool opened = std::ranges::any_of(file_.imports, [](std::string_view text) {
        return base::trim(text) == "using System.Collections.Generic;";
      });
      if (opened && std::ranges::find(kGenericCollections, made) != std::end(kGenericCollections) &&
          class_named(made) == nullptr)
        return not_a_call;
    }
  // PHP: `new Scalar\String_(..)` makes the class String_ of the namespace
  // the file's `use` of Scalar names (or its own namespace's), which
  // another namespace's String_ is not: that namespace's folder is looked
  // in first, then the match by the class's name.
  // (Nor is the file's own class of the name meant then.)
  // A path written out (`new Psr7\Request` of `use GuzzleHttp\Psr7;`,
  // whose classes may lie in a root folder no namespace's names tell) is
  // the project's class of the name only within the caller's own vendor,
  // the first name of its namespace: another vendor's (`new \Psr\Log\
  // NullLogger`) is found by its namespace's folder or not at all, and a
  // class of the global namespace (`new \Exception`) from a namespaced
  // file is the language's own.
  std::string php_class;
  std::vector<parser::ModuleRef> php_namespaces;
  bool php_other_namespace = false;
  bool php_other_vendor = false;
  if (constructed && file_.language == parser::Language::Php && !callee.empty()) {
    const std::string full = parser::php_full_class_name(callee, file_.imports);
    const std::size_t slash = full.rfind('\\');
    php_class = slash == std::string::npos ? full : full.substr(slash + 1);
    const std::string own = parser::php_file_namespace(file_.imports);
    const std::string space = base::to_lower_unicode(slash == std::string::npos ? std::string() : full.substr(0, slash));
    php_other_namespace = space != base::to_lower_unicode(own);
    if (php_other_namespace && callee.find('\\') != std::string_view::npos) {
      if (space.empty()) return not_a_call;
      const auto vendor = [](std::string_view name) { return name.substr(0, name.find('\\')); };
      php_other_vendor = vendor(space) != vendor(base::to_lower_unicode(own));
    }
    if (slash != std::string::npos)
      for (std::string_view space = std::string_view(full).substr(0, slash); !space.empty();) {
        php_namespaces.push_back({std::string(space), php_class, php_class});
        const std::size_t next = space.find('\\');
        if (next == std::string_view::npos) break;
        space.remove_prefix(next + 1);
      }
    callee = php_class;
  }
  // PHP: `Psr7\Header::parse(..)` of `use GuzzleHttp\Psr7;` calls the
  // method of the class Header as `Header::parse(..)` would, when the path
  // stays within the caller's vendor (another vendor's class, or the
  // global namespace's, is left as it was); so does `H::parse(..)` of
  // `use GuzzleHttp\Psr7\Header as H;`, whose class is named only by the
  // alias.
  std::string php_scoped;
  if (!constructed && file_.language == parser::Language::Php)
    if (const std::size_t joint = callee.find("::"); joint != std::string_view::npos && joint > 0) {
      const std::string_view cls = callee.substr(0, joint);
      const bool path = cls.find('\\') != std::string_view::npos &&
                        std::ranges::all_of(cls, [](char c) {
                          return c == '\\' || c == '_' || std::isalnum(static_cast<unsigned char>(c)) ||
                                 static_cast<unsigned char>(c) >= 0x80;
                        });
      const bool alias = !path && parser::php_imported_class(cls, file_.imports) != cls;
      if (!path && !alias && parser::is_identifier(cls) && cls != "self" && cls != "static" && cls != "parent") {
        const std::string full = parser::php_full_class_name(cls, file_.imports);
        if (const std::size_t slash = full.rfind('\\'); slash != std::string::npos) {
          php_written_space_ = full.substr(0, slash);
          php_written_class_ = full.substr(slash + 1);
        }
      }
      if (path || alias) {
        const std::string full = parser::php_full_class_name(cls, file_.imports);
        const std::size_t slash = full.rfind('\\');
        const auto vendor = [](std::string_view name) { return name.substr(0, name.find('\\')); };
        const std::string own = base::to_lower_unicode(parser::php_file_namespace(file_.imports));
        const std::string space = base::to_lower_unicode(full);
        if (slash != std::string::npos && !own.empty() && vendor(space) == vendor(own)) {
          php_scoped = full.substr(slash + 1) + std::string(callee.substr(joint));
          php_written_space_ = full.substr(0, slash);
          php_written_class_ = full.substr(slash + 1);
          callee = php_scoped;
        }
      }
    }
  callee = without_type_arguments(callee);
  // `::a::f()`, written from the global namespace, reads as `a::f()` (it
  // was taken for a call on an object), its namespace kept rooted.
  bool rooted = false;
  if (file_.language == parser::Language::Cpp && callee.starts_with("::") &&
      callee.find("::", 2) != std::string_view::npos) {
    callee.remove_prefix(2);
    rooted = true;
  }
  // Ruby: `::File.stat(path)` names the top-level constant File: the core
  // class, as `File.stat` is (not an object nothing types, whose method a
  // name match would take), and `::Rack::Utils` is Rack::Utils.
  if (file_.language == parser::Language::Ruby && callee.starts_with("::") && callee.size() > 2 &&
      std::isupper(static_cast<unsigned char>(callee[2])))
    callee.remove_prefix(2);
  for (std::string_view prefix : rules_.builtin_prefixes)
    if (callee.starts_with(prefix)) return not_a_call;
  if (rules_.global_scope_prefix && callee.starts_with("::") && callee.find("::", 2) == std::string_view::npos) {
    const std::string_view global = callee.substr(2);
    for (const ParsedEntity* e : named(global))
      if (e->kind == parser::NodeKind::Function && !e->parent && e->name == global) return target(e);
    // Another file's global function, if any, is the resolver's to find
    // (a class's or a namespace's of that name is none).
    CallLink link;
    link.evidence.global = true;
    return link;
  }
  // `uint64_t(x)`, `size_t(n)`: a built-in number type written as a call
  // converts its argument and runs nothing. A class's conversion operator
  // (`operator uint64_t`, held under the type's name) is no callee of it;
  // only a global function a project defines by that name could be.
  if (file_.language == parser::Language::Cpp && parser::is_cpp_number_type(callee)) {
    for (const ParsedEntity* e : named(callee))
      if (e->kind == parser::NodeKind::Function && !e->parent && e->name == callee) return target(e);
    CallLink link;
    link.evidence.global = true;
    return link;
  }
  // A qualified name the file defines as it stands (`Foo::bar` out of class).
  if (callee.find("::") != std::string_view::npos)
    for (const ParsedEntity* e : named(callee))
      if (is_target_kind(*e, file_.language)) return target(e);
  if (file_.language == parser::Language::Lua)
    if (const ParsedEntity* e = lua_table_function(callee, caller)) return target(e);

  // TypeScript: `queryCore.loaded!.defOf(..)`, a non-null assertion in a
  // chain of names, reaches what the chain without it does (the assertion
  // only drops `undefined` from the type). (Only where every piece left is
  // a name: other receivers read `!` where they read it.)
  std::string asserted;
  if ((file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx) &&
      callee.find("!.") != std::string_view::npos) {
    for (std::size_t at = 0; at < callee.size(); ++at)
      if (!(callee[at] == '!' && at + 1 < callee.size() && callee[at + 1] == '.')) asserted += callee[at];
    if (parser::split_callee(asserted, rules_).plain_receiver) callee = asserted;
  }
  parser::CalleeParts parts = parser::split_callee(callee, rules_);
  // Java: `new org.x.Store(..)`, a class written with its package: that
  // package's class, as a star import of it would find it, never the
  // caller's own package's class of the name; none of the project's where
  // the package lies outside it (`new java.util.zip.CRC32()`).
  if (constructed && file_.language == parser::Language::Java && parts.plain_receiver && !parts.receiver.empty() &&
      !bound_locally(caller, parts.root) && named(parts.root).empty() && !imported_.contains(std::string(parts.root)) &&
      !file_binds(parts.root) && java_package_class_path(callee) && !java_package_class_path(parts.receiver)) {
    CallLink link;
    link.evidence.modules.push_back({std::string(parts.receiver) + ".*", std::string(parts.name), std::string(parts.name)});
    link.evidence.decisive = true;
    return link;
  }
  // Java: `new Remote.Builder(..)` makes the nested class of that outer
  // class, whichever others hold a class of the name (`Event.Builder`):
  // the outer class's own file's, one the file imports, or the package's.
  if (constructed && file_.language == parser::Language::Java && parts.plain_receiver && !parts.receiver.empty() &&
      parts.receiver == parts.root && is_java_class_name(parts.root) && !bound_locally(caller, parts.root))
    if (std::optional<CallLink> nested = java_nested_class_link(parts)) return *nested;
  // Java: `new Builder(..)` or `new Help.ColorScheme.Builder(..)` in a file
  // of several classes of the name: the one the path names where the call
  // stands (its constructor, when the class writes one), as the language
  // scopes it; the nearest class of the name above the call may be another
  // class's.
  if (constructed && file_.language == parser::Language::Java && parts.plain_receiver && call_line_ > 0 &&
      std::ranges::count_if(named(parts.name), [](const ParsedEntity* e) { return parser::is_class_like_kind(e->kind); }) > 1 &&
      (parts.receiver.empty() || !bound_locally(caller, parts.root)))
    if (const ParsedEntity* made = java_class_at(
            call_line_ - 1, parts.receiver.empty() ? std::string(parts.name)
                                                   : std::string(parts.receiver) + "." + std::string(parts.name))) {
      const ParsedEntity* constructor = nullptr;
      int best = 0;
      for (const ParsedEntity* e : named(parts.name))
        if (parser::is_callable_kind(e->kind) && e->parent && *e->parent == made->name && made->start_line <= e->start_line &&
            e->end_line <= made->end_line && java_class_around(e->start_line) == made)
          if (const int score = fit(*e, call.arguments.size(), {}); !constructor || score > best) {
            constructor = e;
            best = score;
          }
      return target(constructor ? constructor : made);
    }
  if (constructed) parts.receiver = {};  // `new a.b.Foo` constructs the class Foo
  const std::string_view name = parts.name;
  const bool evidence = uses_evidence(rules_);

  if (parts.receiver.empty()) {
    // A bare Elixir call runs the caller's own module's function of the
    // name when it has one, never another module's of the same file
    // (`did_you_mean` of KeyError, not of UndefinedFunctionError above it);
    // otherwise an import's or Kernel's.
    if (file_.language == parser::Language::Elixir) {
      std::optional<std::string> own = caller && caller->kind == parser::NodeKind::Class ? std::optional(caller->name)
                                                                                       : owner_class(caller);
      if (own && class_named(*own)) {
        std::vector<std::string> elsewhere;
        // (None of the module's functions of the name taking as many: an
        // import's, as `line()` beside the module's own `line(meta)` is
        // Inspect.Algebra's `line/0`.)
        if (const ParsedEntity* method = method_in_hierarchy(*own, name, elsewhere))
          if (const ParsedEntity* fits = elixir_of_arity(method, call.arguments.size(), true)) return target(fits);
      }
      if (own) return elixir_imported_link(name, call.arguments.size());
    }
    if (!evidence) {
      if (file_.language == parser::Language::Rust) {
        // A bare `name()` in Rust is a free function (methods need `self.`
        // or a type's path): never the file's method of that name. Written
        // through a module the file imports or through the crate's root
        // (`tokens::new(..)` of `use super::tokens::{self, Tokens}`,
        // `crate::it::pair::new(..)`), it is that module's function, not
        // the file's own of the name, which the resolver finds by the path.
        const std::string_view module_head = std::string_view(call.module_path).substr(0, call.module_path.find("::"));
        // (`self::new(..)` is the file's module; `super::` may be the
        // file's too, from an inline `mod tests`.)
        const bool other_module = !module_head.empty() && module_head != "self" && module_head != "super" &&
                                  (module_head == "crate" || parser::rust_crate_module_named(file_.imports, module_head));
        if (const ParsedEntity* e =
                other_module ? nullptr : rust_built_twin(rust_named(name, caller, parser::NodeKind::Function))) {
          // `fn imp()` written twice in one scope, under `cfg(feature = ..)`
          // and `cfg(not(..))`: which one is built the crate's features
          // say, which the file does not; no edge rather than a guess.
          if (rust_cfg_twin(*e)) return not_a_call;
          return target(e);
        }
        // `try_lock()` of a parameter `try_lock: F` (a closure handed in)
        // calls what it holds, no function of the project.
        if (caller && std::ranges::any_of(caller->parameters, [&](const parser::ParsedParameter& parameter) {
              return parameter_identifier(parameter.name) == name;
            }))
          return not_a_call;
        // Nor another file's method (`Type::name` elsewhere): the resolver
        // looks among free functions only, first in the module the path
        // names (`take::new(..)` of `use crate::buf::take`), beside which
        // another module's `new` is no candidate.
        CallLink link;
        link.evidence.global = true;
        if (!call.module_path.empty()) link.evidence.modules.push_back({call.module_path, std::string(name), {}});
        return link;
      }
      if (const ParsedEntity* e = entity_for(name, caller, false)) return target(e);
      return {};
    }
      if (const ParsedEntity* nested = defined_in_chain(caller, name)) return target(nested);
    if (const ParsedEntity* own = bound_in_class_body(caller, name, call.line)) return target(own);
    if (bound_locally(caller, name)) return not_a_call;
    std::optional<std::string> owner;
    std::vector<std::string> elsewhere;
    // Ruby: a bare call in a class's method runs the method its class, the
    // modules it includes and its superclasses define, when one of them
    // does; the rest of the hierarchy, in other files, is the resolver's to
    // search before the match by name.
    if (rules_.bare_calls == parser::BareCalls::OwnClassFirst || file_.language == parser::Language::Ruby) {
      owner = owner_class(caller);
      if (owner)
        if (const ParsedEntity* method = method_in_hierarchy(*owner, name, elsewhere)) return target(method);
      // C++: a method the caller's own class body only declares (`void
      // Reset(void);`, defined as `Big5Prober::Reset` in its source) is the
      // one a bare call runs, before any base's: the search in other files
      // starts at the class itself, never at a base whose pure virtual
      // leaves the name to a stranger's match. (Not in a template: which
      // specialisation's definition runs is its argument's to say,
      // `BasicError<char>::setMsg` of Exiv2's source or another. A member
      // of a class template defined outside it is written through the
      // class's arguments, `BasicError<charT>::BasicError(..)`.)
      const bool in_template = caller != nullptr && caller->signature &&
                               (caller->signature->starts_with("template") ||
                                caller->signature->find(">::") != std::string::npos);
      if (file_.language == parser::Language::Cpp && owner && !elsewhere.empty() && elsewhere.front() != *owner &&
          !in_template && class_named(*owner) != nullptr)
        if (auto fields = field_types_.find(*owner);
            fields != field_types_.end() && fields->second.contains(std::string(name) + "()"))
          elsewhere.insert(elsewhere.begin(), *owner);
    }
    auto imported = imported_.find(std::string(name));
    bool stranger_here = false;
    if ((imported == imported_.end() || !rules_.imports_before_file_names) && !php_other_namespace)
      if (const ParsedEntity* e = entity_for(name, caller, false)) {
        // A module-level definition that an import of the file rebinds
        // (Python's C-module or fallback imports) is not what the name calls.
        // (A Python second name given after such an import is kept only
        // where the import may have left the name None, `f = f or _py_f`:
        // its fallback is what the name then calls.)
        const bool fallback = file_.language == parser::Language::Python && e->signature &&
                              !parser::alias_target(e->name, *e->signature).empty();
        const bool rebound =
            imported != imported_.end() && !is_class_method(*e) && !fallback &&
            std::ranges::any_of(imported->second, [&](const parser::ImportBinding& binding) {
              return parser::binds_over_definition(rules_, binding, name, file_.file_path);
            });
        // (A Ruby class's bare call never runs another class's method of
        // the file: Ruby looks only up the class's ancestors, whose part in
        // other files is the resolver's.)
        stranger_here = owner && ruby_method_of_a_stranger(*e, *owner);
        if (!rebound && !stranger_here) return target(e);
        // (Of the file's others of the name, an heir's override.)
        if (stranger_here)
          for (const ParsedEntity* other : named(name))
            if (other != e && other->kind == parser::NodeKind::Method && is_target_kind(*other, file_.language) &&
                !ruby_method_of_a_stranger(*other, *owner))
              return target(other);
      }
    if (imported != imported_.end()) {
      // A Python or Go module is no callable: a name that only `import m`
      // binds and that the file calls comes from an import the parser
      // misread (a statement in error), and says nothing.
      if (CallLink link = imported_link(imported->second, name); !link.evidence.modules.empty()) return link;
    }
    if (file_binds(name)) return not_a_call;
    // Go: `min`, `max` and `clear` became the language's in 1.21; code
    // written before declares its own, often in another file of the
    // package (go-diff's mathutil.go), which then shadows the builtin for
    // every file of it. Only the caller's own package can answer such a
    // name (the resolver keeps to its folder), so a package that declares
    // none gets no edge. The older builtins (`len`, `append`, a type's
    // conversion) are hardly ever declared again and stay unlinked.
    const bool go_late_builtin =
        file_.language == parser::Language::Go && (name == "min" || name == "max" || name == "clear");
    if (rules_.builtins && rules_.builtins->contains(name) && !go_late_builtin) return not_a_call;
    // Java: a bare call in a named nested class that writes no base and
    // holds no method of the name runs the enclosing class's, innermost
    // first, as Java looks the name up: jsch's `skip(length)` in
    // ChannelSftp's RequestQueue is ChannelSftp's `skip(long)`, never
    // Buffer's `skip(int)` of another file. (A method every class inherits
    // from Object is the nested class's own. A base the walker may read
    // amiss, `extends AbstractMultiset<E>.EntrySet` read as the class's own
    // name, leaves it to the search below, as does an enclosing class whose
    // hierarchy goes on in other files.) So does one whose bases are all
    // other classes of this file that hold none of the name either (Guava's
    // `of()` in ImmutableSet's `RegularSetBuilderImpl extends
    // SetBuilderImpl`).
    const auto bases_here_hold_none = [&](const std::string& cls) {
      auto written = bases_.find(cls);
      if (written == bases_.end()) return true;
      if (!std::ranges::all_of(written->second, [&](std::string_view base) {
            return base != cls && class_named(base) != nullptr;
          }))
        return false;
      std::vector<std::string> beyond;
      return method_in_hierarchy(cls, name, beyond) == nullptr && beyond.empty();
    };
    if (file_.language == parser::Language::Java && owner && elsewhere.empty() && !java_object_method(name) &&
        bases_here_hold_none(*owner) && !inside_another_callable(caller))
      if (const ParsedEntity* cls = class_named(*owner); cls != nullptr && cls->parent)
        for (const ParsedEntity* around = class_named(*cls->parent); around != nullptr;
             around = around->parent ? class_named(*around->parent) : nullptr) {
          std::vector<std::string> beyond;
          if (const ParsedEntity* method = method_in_hierarchy(around->name, name, beyond)) return target(method);
          if (!beyond.empty()) break;
        }
    CallLink link;
    if (!elsewhere.empty()) {
      link.evidence.owner = std::move(elsewhere.front());
      link.evidence.bases.assign(std::make_move_iterator(elsewhere.begin() + 1),
                                 std::make_move_iterator(elsewhere.end()));
      // Java: a bare call in a top-level class runs a method of the class's
      // hierarchy (or one a static import brings, searched first). Where
      // the hierarchy goes on in other files and holds no method of the
      // name there, the method is a library base's (`assertEquals` of a
      // test over JUnit's `TestCase`), never another class's of the name,
      // a subclass's included. (In a nested class, and in an anonymous or
      // local class, whose methods are kept under the outer class's name
      // inside one of its methods, the enclosing classes' hierarchies and
      // the anonymous class's base hold methods too, which the evidence
      // does not name.)
      const auto in_method_body = [&] { return inside_another_callable(caller); };
      if (file_.language == parser::Language::Java && owner)
        if (const ParsedEntity* cls = class_named(*owner); cls != nullptr && !cls->parent && !in_method_body())
          link.evidence.decisive = true;
      // (A named class nested in one of this file that defines the method:
      // that one, when the nested class's hierarchy holds none, else the
      // inherited one; never a stranger's of the name.)
      if (file_.language == parser::Language::Java && owner)
        if (const ParsedEntity* cls = class_named(*owner); cls != nullptr && cls->parent && !in_method_body()) {
          bool enclosing_defines = false;
          std::vector<std::string> enclosing_beyond;
          for (const ParsedEntity* around = class_named(*cls->parent); around != nullptr;
               around = around->parent ? class_named(*around->parent) : nullptr) {
            std::vector<std::string> beyond;
            if (method_in_hierarchy(around->name, name, beyond) != nullptr) {
              enclosing_defines = true;
              link.evidence.decisive = true;
              link.evidence.enclosing_after = true;
              // (The nested class itself first, then its hierarchy: the
              // resolver walks it whole, the class's own file included.)
              if (link.evidence.owner != cls->name) {
                link.evidence.bases.insert(link.evidence.bases.begin(), std::move(link.evidence.owner));
                link.evidence.owner = cls->name;
              }
              break;
            }
            for (std::string& base : beyond)
              if (std::ranges::find(enclosing_beyond, base) == enclosing_beyond.end())
                enclosing_beyond.push_back(std::move(base));
          }
          // (No enclosing class of this file defines it: their hierarchies
          // in other files are searched with the nested class's, and a
          // method none of them holds is a library base's, as in a
          // top-level class, never another class's of the package: jsch's
          // `read()` in `MyPipedInputStream extends PipedInputStream`
          // inside `Channel` is the stream's, not `Session.read`. A name in
          // capitals is a class made, `new X(..)`, which a member class of
          // any of those bases may answer: left to the search by name.)
          if (!enclosing_defines && !name.empty() && !std::isupper(static_cast<unsigned char>(name.front()))) {
            for (std::string& base : enclosing_beyond)
              if (base != link.evidence.owner && std::ranges::find(link.evidence.bases, base) == link.evidence.bases.end())
                link.evidence.bases.push_back(std::move(base));
            link.evidence.decisive = true;
          }
        }
    }
    // (A class nested in another sees the enclosing class's members by
    // their bare names too, which no base walk covers; and a member the
    // class body only declares is defined in another file.)
    if (file_.language == parser::Language::Cpp && owner && field_type(*owner, std::string(name) + "()").empty()) {
      const ParsedEntity* own = class_named(*owner);
      link.evidence.bare_in_class = own == nullptr ? qualified_method(*owner) == std::nullopt
                                                   : !(own->parent && class_named(*own->parent));
    }
    // (So is a Ruby class's whose file holds another class's method of the
    // name: where its hierarchy holds none, what runs is a top-level def or
    // one made at run time (`module_eval "def setup_#{name}"`), never
    // another class's the name matches, in this file or another. A
    // hierarchy that lies all in this file leaves a top-level def alone, as
    // `::f()` does elsewhere. Elsewhere the match by name stays: a module
    // reopened by its path in another file (`module Minitest::Assertions`)
    // is one no hierarchy search unites.)
    if (stranger_here) {
      if (link.evidence.owner.empty()) link.evidence.global = true;
      else link.evidence.bare_in_class = true;
    }
    for (const std::string& module : star_modules_) link.evidence.modules.push_back({module, std::string(name), {}});
    link.evidence.modules.insert(link.evidence.modules.begin(), php_namespaces.begin(), php_namespaces.end());
    if (php_other_vendor) link.evidence.decisive = true;
    link.evidence.own_package = rules_.methods_beside_types;
    // `Slice(key)`, `Log(info_log, ...)`: a class or function of the
    // project named like a common method; what the file includes says
    // which, where the name alone would be dropped. In C every bare call
    // is of a function, never of a method on a built-in object, so the
    // common names are too (Linux's `sort(...)` of `linux/sort.h`, which
    // `lib/sort.c` implements, and its `find`, `hash`, `insert`).
    const bool capitalised = !name.empty() && name.front() >= 'A' && name.front() <= 'Z';
    // So is a C name of one or two letters, which the length rule would
    // drop unread: a macro's of two capitals (radeon's `U8(ptr)` runs
    // `get_u8`) or a function's (`f(1)` of a header declaring `f`, which
    // `h.c` defines).
    const bool short_c_name = file_.language == parser::Language::C && name.size() <= 2;
    if ((file_.language == parser::Language::Cpp ? capitalised : file_.language == parser::Language::C) &&
        link.evidence.owner.empty() && link.evidence.modules.empty() && !name.empty() &&
        (short_c_name || parser::is_common_call_name(base::to_lower_unicode(name))))
      link.evidence.included_only = true;
    // `Gt(5)` in a function of `namespace testing`: a name of two letters
    // alone is dropped as a guess, but the caller's namespace names the
    // function. Only a free function's (a namespace's functions are kept
    // as its methods): a member's bare call may be its class's, and a
    // definition written `Outer::f` keeps its class in the scope its node
    // holds.
    if (file_.language == parser::Language::Cpp && !owner && link.evidence.owner.empty() &&
        link.evidence.modules.empty() && !name.empty() && name.size() <= 2 && caller != nullptr &&
        parser::is_callable_kind(caller->kind) && caller->cpp_namespace && !caller->cpp_namespace->empty() &&
        caller->name.find("::") == std::string::npos)
      link.evidence.enclosing_namespace = true;
    return link;
  }

  const std::string_view receiver = parts.receiver;
  const std::string_view root = parts.root;
  if (file_.language == parser::Language::Elixir)
    if (std::optional<CallLink> link = elixir_module_link(receiver, name, caller, call.arguments.size())) return *link;
  const bool qualified = callee.substr(receiver.size()).starts_with("::");
  // C++: `Codec<float>::read(r, v)` in a member of another specialization
  // of that template (`Codec<Finite>::read`, or a `Codec<std::vector<T>>`
  // reading its elements): which specialization the arguments pick is the
  // compiler's matching of them against every partial one, which no name
  // tells. A pick among the methods of every specialization by name was a
  // guess, and one that changed with what the resolver's run had read. The
  // file's specialization of exactly those arguments, or else the primary
  // template's method where this file defines one (`BuiltInDefaultValue<T>
  // ::Get()` in `BuiltInDefaultValue<const T>`), is what runs unless a
  // partial one fits better; else no edge.
  // (The primary template naming itself with other arguments is left as
  // it was: a template with no specializations has one `Box<int>::g`.)
  if (file_.language == parser::Language::Cpp && qualified && caller != nullptr)
    if (const std::string_view used = template_of_receiver(receiver); !used.empty()) {
      const std::string written = std::string(used) + "<";
      bool specialized = false;
      if (caller->parent) {
        // `records::Codec<agent::Finite>`, as the class was declared.
        std::string_view own = *caller->parent;
        const std::size_t open = own.find('<');
        own = own.substr(0, std::min(open, own.size()));
        if (std::size_t at = own.rfind("::"); at != std::string_view::npos) own = own.substr(at + 2);
        specialized = own == used && open != std::string_view::npos;
      }
      // `Status Codec<agent::Role>::read(...)` defined out of its class
      // (in a namespace, its parent).
      if (auto defined = qualified_method(caller->name); !specialized && defined && defined->first == used)
        specialized = caller->signature && caller->signature->find(written) != std::string::npos;
      if (specialized) {
        // A class as written without the namespace before its name:
        // `Codec<agent::Finite>` of `records::Codec<agent::Finite>`.
        const auto unqualified = [](std::string_view cls) {
          const std::size_t open = std::min(cls.find('<'), cls.size());
          const std::size_t at = cls.substr(0, open).rfind("::");
          return at == std::string_view::npos ? cls : cls.substr(at + 2);
        };
        // The specialization of exactly those arguments this file declares
        // (`UniversalTersePrinter<const wchar_t*>`), else the primary's.
        const ParsedEntity* primary = nullptr;
        for (const ParsedEntity* e : named(name))
          if (is_target_kind(*e, file_.language) && e != caller && e->parent) {
            const std::string_view held = unqualified(*e->parent);
            if (held == unqualified(receiver)) return target(e);
            if (held == used && primary == nullptr) primary = e;
          }
        return primary ? target(primary) : not_a_call;
      }
    }
  if (!evidence) {
    // `de::Error::custom(..)`, `ser::SerializeSeq::end(self)` of another
    // crate's module, which the walker keeps as written: the file's impl
    // of that trait for the receiver handed in, else another crate's.
    if (qualified && file_.language == parser::Language::Rust && receiver.find("::") != std::string_view::npos) {
      const std::string_view trait = receiver.substr(receiver.rfind("::") + 2);
      if (parser::is_identifier(trait))
        if (const ParsedEntity* e = rust_trait_path_target(trait, name, call, caller, true)) return target(e);
      // `flavors::zero::Channel::new()`, `writer::Builder::new()`: a type of
      // a module of the crate, that module's file's (the resolver reads
      // which), never the caller's own type of the name.
      if (const RustHeld type = rust_held(receiver, caller ? caller->parent : std::nullopt);
          !type.type.empty() && type.type.front() >= 'A' && type.type.front() <= 'Z' &&
          rust_through_crate_modules(type)) {
        CallLink link;
        link.evidence.owner = type.type;
        link.evidence.member = true;
        link.evidence.decisive = true;
        link.evidence.holder = type.written;
        return link;
      }
      // `de::Error::custom(msg)` whose Self the caller's declared result
      // gives: the crate's type named like the trait (`-> Error`, a
      // crate's `Result<T>`), whose impl of it is another file's; a type
      // parameter's (`D::Error`) or none, another crate's.
      if (!receiver.starts_with("std::") && !receiver.starts_with("core::") && !receiver.starts_with("alloc::") &&
          parser::is_identifier(trait) && rust_result_names(caller, trait)) {
        CallLink link;
        link.evidence.owner = std::string(trait);
        link.evidence.member = true;
        return link;
      }
      return not_a_call;
    }
      if (qualified && file_.language == parser::Language::Rust && parser::is_identifier(receiver)) {
      // (What a bound's associated type is, the crate's traits say; a
      // crate's own type of its name, easy.rs's `Error`, is not it.)
      if (!call.associated_of.empty())
        if (std::optional<CallLink> through =
                rust_associated_type_link(caller, call.associated_of + "::" + std::string(receiver)))
          return *through;
      // `E::from_error_kind(i, e)`, `Error::from_error_kind(..)` of `Error:
      // ParseError<I>`: a type parameter of the caller runs the method of
      // the trait bounding it, another file's included, never an impl's.
      // (`Ix::new(i)`, `Ty::is_directed()` in `impl<Ix: IndexType>`: a
      // parameter the caller's impl bounds, as well.)
      const std::string parameter_key = "<" + std::string(receiver) + ">";
      if (!typed_local(caller, parameter_key).empty() ||
          (caller && caller->parent && !class_named(receiver) &&
           !rust_impl_bound(*caller->parent, parameter_key, caller).empty()))
        return rust_bound_method(caller, receiver, name);
      // `Zero::zero()`, `From::from(x)` under `-> BigUint` or `let v:
      // BigInt`: the impl of that trait for the type the result is given
      // to, which the compiler picks by that type alone. (Given to a type
      // parameter, it is the bound's: no function of the crate's types.)
      if ((!call.expected_type.empty() || !call.expected_by_callee.empty() || !call.expected_of.empty()) &&
          rust_names_a_trait_only(receiver) &&
          rust_trait_function_gives_self(receiver, name)) {
        std::string expected = !call.expected_type.empty() ? call.expected_type : rust_parameter_expects(call, caller);
        // `self.data.cmp(&From::from(x))`, `Builder { target: Default::default()
        // }`: of the place's type, the file's or one another file's fields
        // lead to (the resolver follows those and takes that type's
        // function). A pointer's is the library's impl for the pointer.
        if (call.expected_type.empty() && !call.expected_of.empty()) {
          RustHeld compared = rust_receiver_type(caller, call.expected_of);
          // (`Some(Default::default())` given to a place of `Option<Style>`:
          // the type the Option holds, where the file says it; through
          // another file's fields the way is not followed.)
          if (call.expected_of.ends_with(".unwrap()")) {
            if (compared.opaque && compared.type.empty() && compared.route.empty() && compared.pointer.empty() &&
                compared.arguments.size() == 1 && !compared.generic_arguments)
              compared = {compared.arguments.front(), false};
            else
              compared = {.opaque = true};
          }
          expected.clear();
          if (compared.pointer.empty() && !compared.elsewhere && !compared.type_parameter && !compared.opaque) {
            if (!compared.route.empty() && compared.type.empty() && compared.module.empty()) {
              CallLink link;
              link.evidence.member = true;
              link.evidence.decisive = true;
              link.evidence.holder = compared.route_holder;
              link.evidence.fields = compared.route;
              return link;
            }
            if (compared.route.empty() && !rust_std_library_type(compared.type) &&
                !rust_std_value_holder(compared.type))
              expected = compared.type;
          }
        }
        if (expected == "Self" && caller && caller->parent) expected = *caller->parent;
        const RustHeld held = rust_held(expected, caller ? caller->parent : std::nullopt);
        // (The type itself, never what a reference or `Box<T>` holds: the
        // wrapper's impl runs then.)
        const bool written_bare =
            expected.starts_with(held.type) && (expected.size() == held.type.size() || expected[held.type.size()] == '<');
        if (written_bare && !held.type.empty() && !held.type_parameter && !held.opaque && held.route.empty() &&
            held.module.empty() && held.type != receiver && parser::is_identifier(held.type) &&
            held.type.front() >= 'A' && held.type.front() <= 'Z' && typed_local(caller, "<" + held.type + ">").empty() &&
            !(caller && caller->parent && !class_named(held.type) &&
              !rust_impl_bound(*caller->parent, "<" + held.type + ">", caller).empty())) {
          // (A path through a trait never runs the type's inherent function
          // of the name: euclid's `Point2D::zero()` beside its blanket impl.)
          // (A type of this file with no such impl here derives it, most
          // often: another file's type of its name is no answer.)
          CallLink through = rust_path_link(held.type, name);
          // (`From::from(f as f64)` in `impl From<f32> for Value`'s own
          // `from` runs another impl of From, never itself.)
          if (through.kind == CallLink::Kind::Target
                  ? rust_in_trait_impl(*through.target) && through.target != caller
                  : class_named(held.type) == nullptr)
            return through;
        }
      }
      if (const ParsedEntity* e = rust_trait_path_target(receiver, name, call, caller)) return target(e);
      CallLink link = rust_path_link(receiver, name);
      // `self.node_weight(id)` in `impl Data for Graph`'s own `node_weight`
      // (petgraph's impls of its own traits forward so): the inherent
      // method another file's impl writes runs, which only the resolver
      // sees. (A library trait's method calls itself more often than a type
      // has an inherent one of its name: regex's `Iterator::next` of
      // Matches runs `self.next()` again past an empty match.)
      if (link.kind == CallLink::Kind::Target && link.target == caller && caller->parent &&
          *caller->parent == receiver && rust_in_impl_of_crate_trait(*caller)) {
        CallLink elsewhere;
        elsewhere.evidence.owner = std::string(receiver);
        elsewhere.evidence.member = true;
        elsewhere.evidence.decisive = true;
        return elsewhere;
      }
      return link;
    }
    if (!qualified && file_.language == parser::Language::Rust) {
      // A parameter, a field of self or a call's result whose type the
      // file declares: that type's method (the file's, or another file's
      // by the type's name).
      // (`"sending on a full channel".fmt(f)` in a `Display` impl: a text
      // literal's method of the library's names, or of the standard traits
      // every type may implement, is str's own, never the impl's.)
      if (parser::rust_text_literal(receiver) &&
          ((rules_.builtin_methods && rules_.builtin_methods->contains(name)) || parser::rust_std_trait_method(name)))
        return not_a_call;
      // `self.enumerate().max_by(..)`: what a library adaptor gives runs the
      // library's Iterator methods, never the crate's of the name.
      if (parser::rust_library_iterator_call(receiver, name)) return not_a_call;
      if (rust_pin_projection_field(caller, receiver) && parser::rust_pinned_value_method(name)) return not_a_call;
      if (rust_macro_projection(caller, receiver, name)) return not_a_call;
      RustHeld held = rust_receiver_type(caller, receiver);
      // `self.entry.key()` of `entry: indexmap::map::OccupiedEntry<'a, ..>`:
      // a value of another crate's type runs none of the crate's methods
      // (toml_edit's own OccupiedEntry of easy/map.rs took its calls).
      if (!held.type.empty() && !held.module.empty() && rust_other_crate_type(held.module)) return not_a_call;
      // `self.ty.clone()` of `ty: Box<Type>`, `p.cmp(q)` of `p: &Rc<Node>`:
      // the pointer's own impl of the library's trait runs, never Type's.
      if (!held.pointer.empty() && parser::rust_smart_pointer_answers(held.pointer, name)) return not_a_call;
      // `self.subscriber.enabled()` of `Arc<dyn Subscriber>`, `b.visit()` of
      // a `Box<Node>`: the crate's impl of its trait for the pointer itself
      // (`impl<S: Subscriber + ?Sized> Subscriber for Arc<S>`) runs before
      // anything the pointer derefs to, as the compiler's probe tries the
      // pointer first. This file's impl decides here; another file's only
      // the resolver sees, and what the pointer holds comes after it there.
      // (A type this file declares keeps its own impls' answer: the
      // resolver would not look at them again.)
      if (!held.pointer.empty() && !held.type.empty() && held.route.empty() && held.module.empty() &&
          !held.type_parameter && !held.elsewhere && parser::is_identifier(held.type)) {
        for (const ParsedEntity* e : named(name))
          if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == held.pointer && rust_in_trait_impl(*e))
            return target(e);
        const ParsedEntity* declared = class_named(held.type);
        if (declared == nullptr || declared->kind == parser::NodeKind::Interface) {
          CallLink link;
          link.evidence.owner = held.pointer;
          link.evidence.member = true;
          link.evidence.decisive = true;
          link.evidence.bases.push_back(held.type);
          return link;
        }
      }
      // (`self.msb.private_invert()` in an impl for another file's struct,
      // where this file declares a function of the name: the file's own
      // evidence decides, as it did before that struct's fields were read.)
      // (An inherent method of another of the file's own types is no such
      // evidence: object's `SymbolTable::get` beside `impl pe::ImageSymbol`'s
      // `self.section_number.get(LE)`.)
      if (held.type.empty() && held.route.size() == 1 && caller && caller->parent &&
          held.route_holder == *caller->parent && receiver == held.route_holder + "::" + held.route.front().name &&
          std::ranges::any_of(named(name), [&](const ParsedEntity* e) {
            return !(e->kind == parser::NodeKind::Method && e->parent && *e->parent != held.route_holder &&
                     class_named(*e->parent) && !rust_in_trait_impl(*e));
          }))
        held = {};
      // `callback: CB` with `CB: ProducerCallback<T>`: a type parameter of
      // a longer name, which its bound, written apart, tells from a type.
      // (`i: Input` of `Input: InputTake + Compare<T>`: a type parameter
      // the function declares is one whatever its name, a type of the
      // crate named so included, which it hides.)
      // (`self.ix.index()` of a field `ix: Ix` under `impl<Ix: IndexType>`:
      // a parameter the caller's impl bounds is one too, unless the file
      // declares a type of its name.)
      const bool plain_type = !held.type.empty() && held.route.empty() && held.module.empty() &&
                              held.arguments.empty() && !held.type_parameter && parser::is_identifier(held.type);
      const std::uint64_t receiver_bound_at = bound_at_;
      const bool declared_parameter =
          plain_type && (!typed_local(caller, "<" + held.type + ">").empty() ||
                         (caller && caller->parent && !class_named(held.type) &&
                          !rust_impl_bound(*caller->parent, "<" + held.type + ">", caller).empty()));
      bound_at_ = receiver_bound_at;
      if (declared_parameter ||
          (!held.type.empty() && held.route.empty() && held.module.empty() && held.arguments.empty() &&
           !held.type_parameter && std::ranges::none_of(held.type, [](char c) { return c >= 'a' && c <= 'z'; }) &&
           !class_named(held.type))) {
        const std::string key = "<" + held.type + ">";
        if (!typed_local(caller, key).empty() || (caller && caller->parent && !field_type(*caller->parent, key).empty())) {
          RustHeld parameter;
          parameter.type_parameter = true;
          parameter.parameter = std::move(held.type);
          held = std::move(parameter);
        }
      }
      // What another file's declarations lead to: the resolver follows
      // them; where they say nothing, the type the builders' custom gives
      // decides, or, with none, the match by name as before.
      // (The file's own evidence comes first, as for a value of no known
      // type: a method of the fallback type the file holds, a library
      // method's name, the file's method of the name.)
      if (!held.route.empty()) {
        CallLink link;
        if (held.elsewhere) {
          // (What another module's type gives, when its file does not say,
          // is no guess among this file's types or methods of the name.)
          link.evidence.member = true;
          link.evidence.decisive = true;
        } else if (!held.type.empty()) {
          link = rust_path_link(held.type, name);
          if (link.kind != CallLink::Kind::Pending) return link;
        } else {
          // (`self.0.args.insert(..)` where `self.0` is another file's
          // struct: that struct's field says what runs, the resolver reads
          // it; the one type of this file with a method of the name is no
          // guess for it. Several such types still say the name is too
          // common to follow by itself.)
          // (`self.data.cmp(..)` of a field `data: BigUint` another file
          // declares: a library trait's method runs the crate's impl of
          // that trait only where the resolver reaches one of the crate's
          // types that has it, and a `Box` or `Rc` the field is written
          // inside none; a lost way or a library value links nothing. The
          // library's other names, `len`, `map`, stay unlinked: clap's
          // `p.positionals.len()` reached the crate's stand-in VecMap,
          // which the default features replace by the vec_map crate's.)
          if (rules_.builtin_methods && rules_.builtin_methods->contains(name)) {
            if (!parser::rust_std_trait_method(name) && name != "into_iter") return not_a_call;
            link.evidence.decisive = true;
            link.evidence.holder = held.route_holder;
            link.evidence.fields = held.route;
            return link;
          }
          bool several = false;
          rust_method_of_one_type(name, caller, several);
          if (several) return not_a_call;
          if (rules_.collection_methods && rules_.collection_methods->contains(name)) return not_a_call;
        }
        link.evidence.holder = held.route_holder;
        link.evidence.fields = held.route;
        return link;
      }
      if (held.elsewhere) {
        CallLink link;
        link.evidence.owner = held.type;
        link.evidence.member = true;
        link.evidence.decisive = true;
        // (`counter::Sender<flavors::array::Channel<T>>`: the modules say
        // which of the crate's types of those names it is.)
        // (A first name only a `use` path starts from goes as a path from
        // the root, `::indexmap::map::OccupiedEntry<..>`: the crate's
        // module there in the 2015 edition, another crate otherwise, which
        // only the crate's files tell the resolver.)
        if (rust_through_crate_modules(held))
          link.evidence.holder = rust_type_module_crate(held.module) == parser::RustModuleCrate::Root
                                     ? "::" + held.written
                                     : held.written;
        return link;
      }
      // (A slice's methods of the library's names, `partial_cmp`, `eq`,
      // `len`, are the library's: the crate's `impl PartialOrd<Bytes> for
      // [u8]` compares a slice with a Bytes, not with another slice.)
      if (held.type.starts_with('[') && rules_.builtin_methods && rules_.builtin_methods->contains(name))
        return not_a_call;
      if (!held.type.empty()) {
        // A wrapper without a method of the name (`guard.notify()` of a
        // `Guard<Waker>` that derefs to its argument): what it wraps.
        CallLink link = rust_path_link(held.type, name);
        if (link.kind == CallLink::Kind::Target || held.arguments.empty() || !rust_derefs_to_arguments(held.type))
          return link;
        return rust_deref_link(held.type, held.arguments, name);
      }
      // A value of no type the file names: what it derefs to, never the
      // file's same-named method of another type.
      if (held.opaque) {
        if (rules_.builtin_methods && rules_.builtin_methods->contains(name)) {
          // (`Span::new(..).unwrap().as_str()`: what an Option of one of the
          // file's types holds runs that type's own method, whatever the
          // library calls its methods.)
          for (const std::string& argument : held.arguments)
            if (class_named(argument))
              for (const ParsedEntity* e : named(name))
                if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == argument) return target(e);
          return not_a_call;
        }
        return rust_deref_link({}, held.arguments, name);
      }
      // Of a type parameter: a method of a trait bounding it, the file's
      // trait's when there is one; a library trait's otherwise.
      if (held.type_parameter) return rust_bound_method(caller, held.parameter, name);
      // (`lines.len()`, `self.items.clone()` on a type the file does not say.)
      if (rules_.builtin_methods && rules_.builtin_methods->contains(name)) return not_a_call;
      // `i.iter_elements().next().map(|t| t.as_char())` under `<I as
      // InputIter>::Item: AsChar`: a value nothing types, in a function
      // bounding an associated type by the crate's traits, is such an item
      // when one of them declares the method (the resolver says, for another
      // file's trait), and none of the crate's other methods of the name
      // (a value of no known type is no guess among them).
      if (!typed_local(caller, "<" + std::string(parser::kRustItemBounds) + ">").empty()) {
        CallLink item = rust_bound_method(caller, parser::kRustItemBounds, name);
        if (item.kind == CallLink::Kind::Target ||
            (item.kind == CallLink::Kind::Pending && !item.evidence.owner.empty()))
          return item;
      }
      // `WORKER_THREAD_STATE.with(..)`: a static the file does not type is a
      // `thread_local!`'s key (its type is written inside the macro), whose
      // accessors are the library's.
      if (rust_static_name(receiver) && rust_thread_local_accessor(name)) return not_a_call;
      // (`s.parse::<u32>()`, `rng.gen::<T>()` on a value nothing types: a
      // library generic's, never the crate's one method of the name.)
      if (call.method_type_arguments) return not_a_call;
      // `x.name()` is a method of whatever x is, never a free function: the
      // file's, where one type's impls hold it; where several types' do
      // (`strat.is_match(p)` of a loop over strategies, beside the set's own
      // `is_match`), picking the first would be a guess.
      bool several = false;
      if (const ParsedEntity* e = rust_method_of_one_type(name, caller, several)) return target(e);
      if (several) return not_a_call;
      // `ranges.iter()`, `scratch.clear()` on what the file does not type:
      // a slice's, a Vec's or a map's far more often than another file's
      // collection's of that name, which the name alone would pick.
      if (rules_.collection_methods && rules_.collection_methods->contains(name)) return not_a_call;
      return {};
    }
    if (const ParsedEntity* e = entity_for(name, caller, true); e && !lua_local_on_object(*e, caller, root))
      return target(e);
    return {};
  }
  // Java: `TreeBidiMap.this.remove(k)` in an inner class is the enclosing
  // object's method, of that class's hierarchy.
  // (A method of an anonymous class written in one of the class's methods
  // is kept under the class's name too: its object is not that one.)
  if (file_.language == parser::Language::Java && receiver.ends_with(".this") &&
      parser::is_identifier(receiver.substr(0, receiver.size() - 5)) &&
      class_named(receiver.substr(0, receiver.size() - 5))) {
    const std::string outer(receiver.substr(0, receiver.size() - 5));
    CallLink link = hierarchy_link(outer, name);
    const auto anonymous = [&](const ParsedEntity* e) {
      return e == caller || std::ranges::any_of(file_.entities, [&](const ParsedEntity& around) {
               return &around != e && parser::is_callable_kind(around.kind) && around.start_line < e->start_line &&
                      e->end_line <= around.end_line;
             });
    };
    if (link.kind != CallLink::Kind::Target || !anonymous(link.target)) return link;
    for (const ParsedEntity* e : named(name))
      if (e->kind == parser::NodeKind::Method && e->parent && *e->parent == outer && !anonymous(e)) return target(e);
  }
  // Python: `self` in a class body is no name of its own there, only a
  // lambda's parameter (`TRANSFORMS = {Add: lambda self, e: self.sql(e)}`,
  // `x = property(lambda self: self.get())`), which the class's objects are
  // handed as methods are: `self.sql` is the class's, as in its methods.
  if (file_.language == parser::Language::Python && receiver == "self" && caller &&
      caller->kind == parser::NodeKind::Class && class_named(caller->name))
    return hierarchy_link(caller->name, name);
  if (is_self_receiver(caller, receiver)) {
    if (auto owner = owner_class(caller)) {
      CallLink own = hierarchy_link(*owner, name);
      // `this.grep(re)` in a method of `class Runner` whose `grep` the file
      // assigns to the prototype (`Runner.prototype.grep = function`): the
      // class's objects run that function, where the class and its bases
      // in the file define no method of the name.
      if (own.kind != CallLink::Kind::Target && file_.language == parser::Language::JavaScript)
        if (const ParsedEntity* assigned = prototype_function(*owner, name)) return target(assigned);
      // `consumeInternal(this: MixedInParser)`: a method of one part of a
      // class assembled from several says what `this` is, and a method its
      // own class lacks is one of the others', looked up by that type as a
      // parameter's would be.
      const bool declares_this = (file_.language == parser::Language::TypeScript ||
                                  file_.language == parser::Language::Tsx) &&
                                 receiver == "this" && !typed_local(caller, receiver).empty();
      // C#: `this.GetSafeEnumerable ()` in a class whose hierarchy goes on
      // in other files and holds no method of the name there runs an
      // extension of a type the class derives from (a platform `IList<T>`
      // its base implements): the call is made on an object of the
      // hierarchy, whose extended types the resolver reads. (A bare call
      // is never an extension's.)
      if (file_.language == parser::Language::CSharp && receiver == "this" && own.kind == CallLink::Kind::Pending &&
          !own.evidence.owner.empty())
        own.evidence.member = true;
      if (own.kind == CallLink::Kind::Target || !declares_this) return own;
    } else if (caller && caller->name == name && is_target_kind(*caller, file_.language)) {
      // `this.set()` inside `app.set = function set`: the object's own
      // function called again (another object's would not be `this`).
      return target(caller);
    }
  }
  if (file_.language == parser::Language::Ruby && parts.plain_receiver && is_constant_path(receiver))
    return ruby_constant_link(receiver, name);
  // `@package.extract_files(dir)` of an instance variable every binding in
  // the class gives `Gem::Package.new(..)`: that class's method.
  if (file_.language == parser::Language::Ruby && receiver.size() > 1 && receiver.front() == '@' &&
      parser::is_identifier(receiver.substr(1)))
    if (std::optional<std::string> owner = owner_class(caller))
      if (const std::string_view held = field_type(*owner, receiver.substr(1)); !held.empty()) {
        if (class_named(held)) {
          std::vector<std::string> elsewhere;
          if (const ParsedEntity* method = method_in_hierarchy(std::string(held), name, elsewhere)) return target(method);
        }
        CallLink link;
        link.evidence.owner = std::string(held);
        link.evidence.member = true;
        return link;
      }
  // `self.class.find(x)` in a class's method calls the class object's
  // `find`, as `Recipe.find(x)` written in it does, where the class or an
  // ancestor in the file defines one. (In a module's method `self.class`
  // is the includer's class, which the file may not show: the call is
  // left to what follows.)
  if (file_.language == parser::Language::Ruby && receiver == "self.class")
    if (std::optional<std::string> owner = owner_class(caller)) {
      std::vector<std::string> elsewhere;
      if (const ParsedEntity* method = method_in_hierarchy(*owner, name, elsewhere))
        for (const ParsedEntity* e : named(name))
          if (e->kind == parser::NodeKind::Method && e->parent == method->parent && e->signature &&
              parser::is_ruby_singleton_signature(*e->signature))
            return target(e);
    }
  const bool root_is_local = bound_locally(caller, root);
  // Python: `FixedBytesColumn.Reader.__getitem__(self, i)`, a method of a
  // class nested in a class of the file, named through its outer classes:
  // that nested class's own method, of the one the path names among the
  // file's nested classes of that name. (One it inherits is left to what
  // follows.) TypeScript's `Errors.Refused.fromCode()`, of a class given
  // to a static field or exported by a namespace, is the same: never the
  // first `fromCode` of the file's other classes.
  const bool class_path_language = file_.language == parser::Language::Python ||
                                   file_.language == parser::Language::TypeScript ||
                                   file_.language == parser::Language::Tsx;
  if (class_path_language && parts.plain_receiver && !root_is_local && !parts.rest.empty() &&
      !imported_.contains(std::string(root)))
    if (const ParsedEntity* inner = nested_class_path(root, parts.rest))
      if (const ParsedEntity* method = own_method_of(*inner, name)) return target(method);
  // `Erase.ALL.value()`, a constant of an enum the file declares: that
  // enum's own method, never another enum's of the file of the name
  // (jansi's `Color.value()` beside `Erase.value()`).
  if (file_.language == parser::Language::Java && parts.plain_receiver && !root_is_local &&
      java_class_constant(root, parts.rest) && !file_binds(root)) {
    const ParsedEntity* only = nullptr;
    int enums = 0;
    for (const ParsedEntity* e : named(root))
      if (e->kind == parser::NodeKind::Enum) only = e, ++enums;
    if (enums == 1)
      if (const ParsedEntity* method = java_own_method(only, name, -1)) return target(method);
  }
  // C++: a chain from a variable of a standard library class that takes
  // no type arguments (`fs::path folder; folder.filename().string()`):
  // what its members give is the library's too. (A container's or an
  // optional's element may be a class of the project.)
  if (file_.language == parser::Language::Cpp && !parts.plain_receiver && root_is_local &&
      rules_.declared_types_decide) {
    const std::string_view held = deduced_type(caller, typed_local(caller, root));
    if (!held.empty() && !held.starts_with(kFieldResult) && held.find('<') == std::string_view::npos) {
      bool standard = false;
      if (!aliases_.empty() && !held.starts_with("std::") && outer_namespace(held) == "std") standard = true;
      (void)parser::declared_class(held, receiver.substr(root.size()).starts_with("->"), &standard);
      if (standard) return not_a_call;
    }
  }
  if (parts.plain_receiver && !root_is_local)
    if (auto imported = imported_.find(std::string(root)); imported != imported_.end()) {
      CallLink link;
      const std::string rest = dotted_rest(parts.rest, rules_);
      for (const parser::ImportBinding& binding : imported->second) {
        link.evidence.modules.push_back(
            {binding.module, joined_path({member_of(binding), rest, name}), std::string(root)});
        // A TypeScript module's default export of an object literal
        // (`export default { get() {} }`, `export default api` of a `const
        // api = {..}`): its functions are no members of the module, but
        // of the object it exports, as `api.get()` of a named import
        // reaches them.
        if (binding.default_export && (file_.language == parser::Language::TypeScript ||
                                       file_.language == parser::Language::Tsx))
          link.evidence.modules.push_back({binding.module, joined_path({"default", rest, name}), std::string(root)});
      }
      link.evidence.decisive = true;
      // Go: `binary.BigEndian.PutUint32()`, a variable of the package,
      // whose type its declaring file gives, then the fields after it.
      if (rules_.methods_beside_types && !parts.rest.empty() && !file_binds(root)) {
        const std::size_t dot = parts.rest.find('.');
        if (std::string_view variable = parts.rest.substr(0, dot); parser::is_identifier(variable))
          go_variable_route(std::string(root) + "." + std::string(variable),
                            dot == std::string_view::npos ? std::string_view() : parts.rest.substr(dot + 1),
                            link.evidence);
      }
      return link;
    }
  // Java: `org.hamcrest.core.AllOf.allOf(..)`, a class named with its
  // package where it is called, is that class as an import of it names it
  // (nested classes included, `a.b.Outer.Inner.m()`); a class outside the
  // project (`java.util.Arrays.asList`) is no method of it. Taken by the
  // method's name, the caller's own `allOf` was a call of itself.
  if (file_.language == parser::Language::Java && parts.plain_receiver && !root_is_local && named(root).empty() &&
      !imported_.contains(std::string(root)) && !file_binds(root))
    if (const std::string_view holder = receiver.substr(0, receiver.rfind('.'));
        java_package_class_path(receiver) ||
        (holder.size() < receiver.size() && java_package_class_path(holder) &&
         java_class_constant(holder.substr(holder.rfind('.') + 1), receiver.substr(holder.size() + 1)))) {
      const auto owner = owner_class(caller);
      if (!owner || field_type(*owner, root).empty()) {
        const std::string_view cls = receiver.substr(receiver.rfind('.') + 1);
        CallLink link;
        // (`a.b.Escapes.UNESCAPE.translate(s)`: a constant of the class
        // before it, the object the module's search reads it as.)
        if (!java_package_class_path(receiver))
          link.evidence.modules.push_back({std::string(holder), std::string(cls) + "." + std::string(name),
                                           std::string(holder.substr(holder.rfind('.') + 1))});
        else
          link.evidence.modules.push_back({std::string(receiver), std::string(name), std::string(cls)});
        link.evidence.decisive = true;
        return link;
      }
    }
  // (TypeScript: an interface or type alias is no value; a variable of its
  // name beside it given what a function returns, `const Author =
  // createRecordType<Author>(...)` and what a chain from there gives, is
  // what the call runs on. One given what another module's member makes,
  // `const Action = Data.taggedEnum<...>()`, or declared with the type
  // itself, is left as the type says: its members are made at run time,
  // and the file's functions of their names are other objects'.)
  auto value_beside_type = [&] {
    if (file_.language != parser::Language::TypeScript && file_.language != parser::Language::Tsx) return false;
    const ParsedEntity* type = class_named(root);
    if (type->kind != parser::NodeKind::Interface && type->kind != parser::NodeKind::Type) return false;
    if (!file_binds(root)) return false;
    const std::string_view held = typed_local(nullptr, root);
    return held.empty() || (held.ends_with("()") && parser::is_identifier(held.substr(0, held.size() - 2)));
  };
  // `Paths.join()` of the file's own `namespace Paths`: its function.
  if ((file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx) &&
      parts.plain_receiver && receiver == root && !root_is_local)
    if (const ParsedEntity* function = namespace_function(root, name))
      return CallLink{CallLink::Kind::Target, function, {}, std::nullopt};
  // `Base.color(..)` of `Base.color = function (type, str) {}` beside the
  // file's `class Base`: a function given to the class object itself,
  // which no static method of the class's stands for.
  if (parts.plain_receiver && receiver == root && !root_is_local && class_named(root) &&
      (file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
       file_.language == parser::Language::Tsx)) {
    const ParsedEntity* given = nullptr;
    std::size_t count = 0;
    for (const ParsedEntity* e : named(name))
      if (e->property_holder == root) {
        given = e;
        ++count;
      }
    // (A function a namespace merged with the class declares,
    // `BoxLayout.getStretch` of `export namespace BoxLayout { export
    // function getStretch() }`, is the class object's own member, before
    // any static method its bases elsewhere may hold.)
    if (count == 1 && (!given->property_only || hierarchy_link(std::string(root), name).kind == CallLink::Kind::NotACall))
      return CallLink{CallLink::Kind::Target, given, {}, std::nullopt};
  }
  if (parts.plain_receiver && receiver == root && !root_is_local && class_named(root) && !value_beside_type())
    return hierarchy_link(std::string(root), name);
  // Python: `BaseResolver.__init__(self)` of a class only a star import
  // brings (yaml's `from .resolver import *`): that module's class, never
  // a same-named method of another class of this file.
  if (file_.language == parser::Language::Python && parts.plain_receiver && receiver == root && !root_is_local &&
      !star_modules_.empty() && named(root).empty() && !file_binds(root) && root.front() >= 'A' && root.front() <= 'Z' &&
      !(rules_.builtins && rules_.builtins->contains(root))) {
    CallLink link;
    link.evidence.owner = std::string(root);
    link.evidence.member = true;
    for (const std::string& module : star_modules_) link.evidence.modules.push_back({module, joined_path({root, name}), {}});
    return link;
  }
  // Python: `namedtype.NamedTypes(...)` of a module a star-imported module
  // imports (`from pyasn1_modules.rfc2459 import *`, which holds `from
  // pyasn1.type import namedtype`): looked up through those modules first,
  // then as a call on an object the file does not know.
  if (file_.language == parser::Language::Python && parts.plain_receiver && !root_is_local && !star_modules_.empty() &&
      named(root).empty() && !file_binds(root) && !(rules_.builtins && rules_.builtins->contains(root)) &&
      !(root.front() >= 'A' && root.front() <= 'Z') && !is_self_receiver(caller, root)) {
    CallLink link;
    link.evidence.member = true;
    const std::string rest = dotted_rest(parts.rest, rules_);
    for (const std::string& module : star_modules_)
      link.evidence.modules.push_back({module, joined_path({root, rest, name}), {}});
    return link;
  }
  if (qualified && parts.plain_receiver && !root_is_local) {
    // `fs::exists(p)`, `Clock::now()`: the standard library's, through an
    // alias of the file.
    const std::string_view space = outer_namespace(root);
    if (space == "std") return not_a_call;
  }
  if (qualified && parts.plain_receiver) {
    // `ns::f()` or `Type::f()` of a type another file defines.
    std::string_view owner = receiver;
    if (std::size_t at = owner.rfind("::"); at != std::string_view::npos) owner = owner.substr(at + 2);
    for (const ParsedEntity* e : named(name))
      if (is_target_kind(*e, file_.language) && e->parent && *e->parent == owner) return target(e);
    if (auto methods = methods_.find(method_key(owner, name)); methods != methods_.end())
      return target(methods->second.front());
    if (const ParsedEntity* e = macro_namespace_function(owner, name)) return target(e);
    CallLink link;
    link.evidence.owner = std::string(owner);
    if (file_.language == parser::Language::Cpp && !root_is_local)
      link.evidence.written_namespace = (rooted ? "::" : "") + namespace_written(receiver);
    // `fmt::format(...)`, `nlohmann::json::array()`: a library's when the
    // file, itself or through its headers, includes `<fmt/...>` and the
    // project holds none of those headers (the resolver looks), unless the
    // file names such a namespace or class itself.
    const std::string_view space = outer_namespace(root);
    if (!root_is_local && parser::is_identifier(space) && named(space).empty() && named(root).empty()) {
      link.evidence.modules.push_back({std::string(space), {}, {}});
      link.evidence.outside = true;
    }
    return link;
  }
  // `exports.sign(str)` (or `module.exports.sign(str)`) beside the file's
  // `exports.sign = function (..)`: the module calls its own export, which
  // is no object of the platform's. (A file that rebinds `exports` to
  // another module was answered through its imports above.)
  if (file_.language == parser::Language::JavaScript && parts.plain_receiver && !root_is_local &&
      (receiver == "exports" || receiver == "module.exports"))
    if (const ParsedEntity* own = own_export(name)) return target(own);
  // hapi's `internals.pipe(request, stream)` beside `internals.pipe =
  // function (..)`: the function given to that object of the file, even
  // where a stream's method has the name or an export of the file does.
  // (A variable holding an object of a known class, `const d = new Date()`
  // given `d.toISOString = function`, is left to that class's methods.)
  if (file_.language == parser::Language::JavaScript && parts.plain_receiver && receiver == root && !root_is_local &&
      receiver != "exports" && typed_local(caller, root).empty())
    if (const ParsedEntity* given = given_to(root, name)) return target(given);
  if (parts.plain_receiver && !root_is_local && rules_.builtins && rules_.builtins->contains(root) &&
      named(root).empty()) {
    // C#: a class of the project's own namespace named as a System class
    // (TagLib's `Asf.Object`, whose `Object.RenderDWord (v)` its namespace's
    // files call) is what the name means there, before the platform's;
    // the resolver takes it only where the caller's file sees it.
    if (file_.language == parser::Language::CSharp && receiver == root && root.front() >= 'A' && root.front() <= 'Z' &&
        root != "System") {
      CallLink link;
      link.evidence.owner = std::string(root);
      link.evidence.member = true;
      link.evidence.decisive = true;
      return link;
    }
    return not_a_call;
  }
  if (rules_.member_calls == parser::MemberCalls::Nothing) return not_a_call;
  // What the object is: a local or field whose declaration or construction
  // names its class; else its own name may name one (`parser.feed()`).
  std::string_view type;
  std::string part_held;
  std::string_view object;
  // C++: an object reached through fields of a class another file
  // declares, which the resolver follows with that class's field types.
  CallEvidence route;
  const bool final_arrow = callee.substr(receiver.size()).starts_with("->");
  std::string go_type;
  // `Bag.Builder::add` in Bag.java: the method of the class nested as the
  // path writes it in the file's own class, never the platform's of the
  // name (`add` of a collection) that a field `Builder` of no known type
  // was read to run.
  if (file_.language == parser::Language::Java && parts.plain_receiver && !root_is_local &&
      java_class_path(root, parts.rest) && !file_binds(root) &&
      std::ranges::any_of(named(root), [](const ParsedEntity* e) { return parser::is_class_like_kind(e->kind); })) {
    const std::size_t last = parts.rest.rfind('.');
    const std::string_view nested = last == std::string_view::npos ? parts.rest : parts.rest.substr(last + 1);
    if (std::optional<CallLink> member =
            java_member_path_link(std::string(root) + "." + std::string(parts.rest), nested, name);
        member && member->kind == CallLink::Kind::Target)
      return *member;
  }
  if (file_.language == parser::Language::CSharp && csharp_chain_receiver(caller, receiver, type, route)) {
    // (An element, or a chain through a `var`: read above.)
  } else if (parts.plain_receiver && rules_.fields_with_classes) {
    const std::vector<parser::FieldHop> chain = field_chain(receiver, final_arrow);
    std::string start;
    std::span<const parser::FieldHop> hops;
    // The chain from a field a lambda's capture copied, in the capture's place.
    std::vector<parser::FieldHop> copied_chain;
    const bool file_level = !root_is_local && file_binds(root);
    if (chain.empty()) {
      // `ns::x.m()`: a namespace's variable, not a chain of fields.
    } else if (chain.size() > 1 && is_self_receiver(caller, root)) {
      if (auto owner = fields_owner(caller)) start = *owner;
      hops = std::span(chain).subspan(1);
    } else if (root_is_local || file_level) {
      const parser::ParsedEntity* scope = root_is_local ? caller : nullptr;
      std::string_view held = deduced_type(scope, typed_local(scope, root));
      if (held.empty() && rules_.declared_types_decide && file_.language == parser::Language::Cpp)
        if (local_fields_result_route(caller, typed_local(scope, root), chain, route)) held = {};
      if (held.starts_with(kFieldResult) && held.ends_with("()")) {
        // What a method of a field of the caller's class returns, that
        // class declared in another file: the resolver reads the field's
        // type there, then the method's return type, then the fields after.
        std::string_view text = held.substr(kFieldResult.size(), held.size() - kFieldResult.size() - 2);
        const std::size_t dot = text.find('.');
        const std::size_t end = text.find_first_of(".>", dot + 1);
        route.holder = std::string(text.substr(0, dot));
        route.fields.push_back({std::string(text.substr(dot + 1, end - dot - 1)), text[end] == '>'});
        route.fields.push_back({std::string(text.substr(end + 1)), chain.front().arrow,
                                parser::FieldHop::Kind::Returns});
        route.fields.insert(route.fields.end(), chain.begin() + 1, chain.end());
        held = {};
      } else if (held.ends_with("()")) {
        // What another file's function returns: the resolver reads its
        // declared return type, then the fields after it.
        route.holder = std::string(held.substr(0, held.size() - 2));
        route.fields.push_back({std::string(parser::call_result_hop()), chain.front().arrow});
        route.fields.insert(route.fields.end(), chain.begin() + 1, chain.end());
        held = {};
      }
      if (held.starts_with('=')) {
        // `[sender = sender_] { sender->run(); }`: a field of the method's
        // class, as if the call named it.
        copied_chain.assign(chain.begin(), chain.end());
        copied_chain.front().name = std::string(held.substr(1));
        if (auto owner = fields_owner(caller)) start = *owner;
        hops = copied_chain;
      } else if (chain.size() == 1) {
        type = held;
      } else if (!held.empty()) {
        bool standard = false;
        start = parser::declared_class(held, chain.front().arrow, &standard);
        hops = std::span(chain).subspan(1);
      }
    } else if (!imported_.contains(std::string(root))) {
      // A name no scope of the file binds, in a method: a field of the
      // method's class (`startup.close()` in `void State::f()`).
      if (auto owner = fields_owner(caller)) start = *owner;
      hops = chain;
    }
    if (!start.empty() && !hops.empty()) type = field_chain_type(start, hops, route);
    if (parts.rest.empty()) object = root;
    else if (chain.size() == 2 && is_self_receiver(caller, root)) object = parts.rest;
  } else if (parts.plain_receiver) {
    if (parts.rest.empty()) {
      if (root_is_local) type = typed_local(caller, root);
      else if (!imported_.contains(std::string(root))) type = typed_local(nullptr, root);
      // Java: `var b = parser.accepts("a"); b.describedAs(..)` runs what
      // the call gives, as `parser.accepts("a").describedAs(..)` would; a
      // `var` nothing declares (a loop's element) runs none of the
      // project's methods by the name alone.
      if (root_is_local && file_.language == parser::Language::Java)
        if (const std::optional<std::string_view> given = java_var_initialiser(caller, root)) {
          if (given->empty() || !given->ends_with(')')) return not_a_call;
          if (std::optional<CallLink> chained = java_made_chain_link(*given, name)) return *chained;
          type = java_call_result(caller, *given);
          if (type.empty()) java_result_route(caller, *given, route);
          if (type.empty() && route.holder.empty()) return not_a_call;
        }
      if (root_is_local && file_.language == parser::Language::Java && !type.empty())
        if (std::optional<CallLink> member = java_declared_member_link(caller, root, type, name)) return *member;
      // Java and C#: a field (a C# property too) of the caller's class (or
      // a base of this file), by its declared class.
      if (type.empty() && !root_is_local &&
          (file_.language == parser::Language::Java || file_.language == parser::Language::CSharp) &&
          !imported_.contains(std::string(root))) {
        // (The field may be an enclosing class's: `logger` of the outer
        // class in a nested one.)
        type = enclosing_field_type(caller, root);
        // `out.write(c)` in a class over the platform's FilterOutputStream
        // (`in` of a FilterInputStream, a FilterReader's, a PrintWriter's
        // `out`): the stream it wraps, a field the platform's class
        // declares, whose methods are the platform's; by the name alone a
        // project stream's `write` was taken.
        if (type.empty() && file_.language == parser::Language::Java && (root == "in" || root == "out") &&
            java_filter_stream_field(caller, root))
          return not_a_call;
        // A capitalised name that no scope of the file binds is a class
        // (its package's, or java.lang's): `Assert.assertEquals()` is
        // that class's static method, never a same-named one of the
        // caller's class. (An upper-case constant is some field.)
        if (type.empty() && root.front() >= 'A' && root.front() <= 'Z' && named(root).empty() &&
            std::ranges::any_of(root, [](char c) { return c >= 'a' && c <= 'z'; })) {
          type = root;
          // (C# names fields and properties in capitals too: `TraceWriter.
          // Trace(..)` of a base's `ITraceWriter TraceWriter` in another
          // file. A member of the name there comes first, as C# looks a
          // simple name up among the members before the types; the class
          // of the name stays the rest of the evidence.)
          if (file_.language == parser::Language::CSharp) field_of_base_elsewhere(caller, root, route);
        }
        // A field a base of another file declares (a test fixture's
        // `protected OptionParser parser`): its type there, which the
        // resolver reads; by the name alone the interface it implements
        // was taken.
        if (type.empty() && !(root.front() >= 'A' && root.front() <= 'Z')) field_of_base_elsewhere(caller, root, route);
      }
      // `resp, environ = wsgi.create(..)`: the part of what the call gives,
      // read from the file's own function here, else a hop of the route.
      std::optional<std::size_t> part;
      if (file_.language == parser::Language::Python)
        if (const std::size_t at = type.rfind("[#"); at != std::string_view::npos)
          if ((part = parser::python_part_index(type.substr(at)))) type = type.substr(0, at);
      // (`b` of a `for b in t.args`, `t` of a class another file defines:
      // the route through that class's field.)
      if (file_.language == parser::Language::Python && part) {
        // (A part nothing types leaves the name as it read before: the
        // whole call's.)
        const std::string_view whole = type;
        python_function_result(type, route);
        if (route.holder.empty() && !parser::is_identifier(type) && !type.starts_with(parser::python_parts_mark()))
          if (auto result = python_method_result(root_is_local ? caller : nullptr, type)) {
            route.holder = std::move(result->first);
            route.fields.push_back({std::move(result->second), false, parser::FieldHop::Kind::Returns});
          }
        if (!route.holder.empty()) {
          route.fields.push_back({parser::python_part_hop(*part), false});
          type = {};
        } else if (const std::size_t dot = whole.find('.'); dot != std::string_view::npos &&
                   whole.rfind('.') == dot && imported_.contains(std::string(whole.substr(0, dot))) &&
                   !bound_locally(caller, whole.substr(0, dot)) && !class_named(whole.substr(0, dot))) {
          // (`wsgi.create(..)`: the module's function, whose part the
          // resolver takes as the next name of the path.)
          part_held = std::string(whole) + "." + parser::python_part_hop(*part);
          type = part_held;
        } else {
          part_held = parser::python_part_of(type, *part);
          type = part_held.empty() ? whole : std::string_view(part_held);
        }
      } else if (file_.language == parser::Language::Python && python_field_route(type, {}, route)) {
        type = {};
      } else if (file_.language == parser::Language::Python && parser::is_identifier(type) && !class_named(type)) {
        // `logger = getLogger(...)`: what the function says it returns.
        python_function_result(type, route);
      } else if (file_.language == parser::Language::Python && route.holder.empty()) {
        // `xs = factory.buildProtocol(addr)`, `d = self._query(...)`: what
        // the method of the object's class returns, which the resolver
        // reads from the method's node; the rest of the evidence after it.
        if (std::optional<std::string> own = root_is_local ? python_own_method_result(caller, type, name) : std::nullopt)
          type = std::move(*own);
        else if (auto result = python_method_result(root_is_local ? caller : nullptr, type)) {
          route.holder = std::move(result->first);
          route.fields.push_back({std::move(result->second), false, parser::FieldHop::Kind::Returns});
        } else if (root_is_local && python_field_result_route(caller, type, route)) {
        }
        // `cached = self._chef.cache_dir(n).joinpath(n)`: what pathlib's
        // method makes of what that method returns.
        else if (root_is_local)
          python_path_method_route(caller, type, route);
      }
      if (rules_.methods_beside_types && !type.empty()) {
        go_type = go_object_type(root_is_local ? caller : nullptr, type, {}, route);
        type = go_type;
      } else if (rules_.methods_beside_types && go_unbound(caller, root)) {
        // (`encodeStatePool.Put(e)`, the pool declared in another file.)
        go_variable_route(root, {}, route);
      }
      object = root;
    } else if (parts.rest.find_first_of(".:") == std::string_view::npos && is_self_receiver(caller, root)) {
      if (auto owner = owner_class(caller)) type = python_field_held(*owner, parts.rest, route);
      // `self._module.words_to_int(w)` of a field given a module the file
      // imports (`self._module = _eui48`): that module's function, which
      // the resolver reaches through the field as it does from another
      // file's object (`state.md.helpers.parse_dest(..)`).
      if (file_.language == parser::Language::Python && route.holder.empty() &&
          std::string_view(type).starts_with(parser::python_module_field_mark()))
        if (auto owner = owner_class(caller)) {
          route.holder = *owner;
          route.fields.push_back({std::string(parts.rest), false});
          type = {};
        }
      // Python: a field the class's base of another file sets
      // (`self._coordinator` of a task's base `Task.__init__`), whose type
      // the resolver reads from the base's node there; C#: a property or
      // field a base of another file declares (`this.Configs.Add(c)`), and
      // Java: a field so (`this.inbuf.hasData()`).
      if (type.empty() && route.holder.empty() &&
          (file_.language == parser::Language::Python || file_.language == parser::Language::CSharp ||
           file_.language == parser::Language::Java))
        field_of_base_elsewhere(caller, parts.rest, route);
      // A field given what a method of an imported class returns
      // (`self.io_loop = IOLoop.current()` in another method): that
      // method's declared result first, as for a local given it. (A class
      // of this file is the typed link's below, as before.) So too a
      // method of another field of the object (`self._stopped =
      // self.handler.event_object()`): that value's `self` is the caller's
      // own object, whose field's class says what the method gives. (A
      // field given the object's own method, `self.x = self.make()`, is
      // left as it was: a type comment or the class's declaration of the
      // field says more than the method's result.)
      if (!type.empty() && file_.language == parser::Language::Python && route.holder.empty() &&
          !class_named(std::string_view(type).substr(0, type.find('.'))))
        if (auto result = python_method_result(
                type.starts_with("self.") && std::ranges::count(type, '.') >= 2 ? caller : nullptr, type)) {
          route.holder = std::move(result->first);
          route.fields.push_back({std::move(result->second), false, parser::FieldHop::Kind::Returns});
        }
      // `self.logger = get_logger(name)`: what the function says it
      // returns, as for a local given it.
      if (file_.language == parser::Language::Python && route.holder.empty() && parser::is_identifier(type) &&
          !class_named(type))
        python_function_result(type, route);
      object = parts.rest;
    } else if (file_.language == parser::Language::Java && !root_is_local && named(root).empty() &&
               !imported_.contains(std::string(root)) && java_class_constant(root, parts.rest) &&
               class_named(root) == nullptr) {
      // `Factory.DEFAULT.create(in)` of a class of the package or of one a
      // star import opens: the module's search reads the constant as the
      // class declares it, an object of the class itself where it names no
      // other, as for an imported class. (Taken as the class's own object,
      // `Escapes.UNESCAPE.translate(s)` of a `Translator UNESCAPE` had no
      // edge, or one to a same-named method of another class.)
      CallLink link;
      for (const std::string& module : star_modules_)
        if (module.ends_with(".*"))
          link.evidence.modules.push_back({module.substr(0, module.size() - 1) + std::string(root),
                                           std::string(parts.rest) + "." + std::string(name), std::string(root)});
      if (!link.evidence.modules.empty()) {
        link.evidence.decisive = true;
        return link;
      }
      type = root;
    } else if (file_.language == parser::Language::Java && !root_is_local && named(root).empty() &&
               !imported_.contains(std::string(root)) && java_class_path(root, parts.rest)) {
      // `Outer.Model.Leaf.builder()` of a class of the package: the static
      // method of the nested class written last, never a same-named method
      // of another class.
      type = parts.rest.substr(parts.rest.rfind('.') == std::string_view::npos ? 0 : parts.rest.rfind('.') + 1);
      object = root;
      // (Of several classes of that simple name, `IList.Builder::combine`
      // beside another file's `IBiMap.Builder`, the one nested so.)
      // A method its hierarchy does not hold in the project (an enum's
      // `valueOf`) is the platform's, never another class's of the name.
      if (std::optional<CallLink> member =
              java_member_path_link(std::string(root) + "." + std::string(parts.rest), type, name)) {
        if (member->kind == CallLink::Kind::Pending) member->evidence.decisive = true;
        return *member;
      }
    } else if (file_.language == parser::Language::Java && parts.plain_receiver &&
               java_field_chain(caller, root, root_is_local, parts.rest, type, route)) {
      // (`current.entry.getSize()`: read above.)
    } else if (file_.language == parser::Language::Java && !root_is_local && parts.plain_receiver &&
               named(root).empty() && !imported_.contains(std::string(root)) && root.front() >= 'a' &&
               root.front() <= 'z' && field_of_base_elsewhere(caller, root, route)) {
      // `io.in.read(..)` of a field `IO io` a base of another file
      // declares: the fields after it as their classes declare them, which
      // the resolver reads; by the name alone any class's `read` was taken.
      for (std::string_view left = parts.rest; !left.empty();) {
        const std::size_t dot = left.find('.');
        if (!parser::is_identifier(left.substr(0, dot))) {
          route = {};
          break;
        }
        route.fields.push_back({std::string(left.substr(0, dot)), false, parser::FieldHop::Kind::Field});
        left = dot == std::string_view::npos ? std::string_view() : left.substr(dot + 1);
      }
    } else if (file_.language == parser::Language::Python &&
               (root_is_local || !imported_.contains(std::string(root)))) {
      // `waiter.event.wait()`, `waiter` an object of a class of this file:
      // the field's class as that class's methods assign it.
      // (`self.chk.expr_checker.accept()`: the fields of the method's own
      // class, the first of another file's class.)
      const std::optional<std::string> own = is_self_receiver(caller, root) ? owner_class(caller) : std::nullopt;
      const std::string_view held = own ? std::string_view(*own) : typed_local(root_is_local ? caller : nullptr, root);
      // (`event.app.layout.focus_last()`: a field of a field, each the
      // class its holder's node says.)
          std::vector<parser::FieldHop> hops;
      for (std::string_view left = parts.rest; !left.empty();) {
        const std::size_t dot = left.find('.');
        if (!parser::is_identifier(left.substr(0, dot))) {
          hops.clear();
          break;
        }
        hops.push_back({std::string(left.substr(0, dot)), false});
        left = dot == std::string_view::npos ? std::string_view() : left.substr(dot + 1);
      }
      if (!hops.empty() && python_field_route(held, hops, route)) {
        // (`x.node.accept()` of an `x = t.items[0]` through another file's class.)
      } else if (parser::is_identifier(held) && class_named(held)) {
        if (hops.size() == 1) type = python_field_held(held, parts.rest, route);
        else if (!hops.empty()) type = field_chain_type(held, hops, route);
      } else if (const std::string_view cls = held.substr(held.rfind('.') == std::string_view::npos ? 0 : held.rfind('.') + 1);
                 parser::is_identifier(cls) && parser::python_class_name(held) && !builtin_class(cls) && !hops.empty() &&
                 parser::is_identifier(held.substr(0, held.find('.'))) &&
                 held.find("..") == std::string_view::npos) {
        // `env.events.emit()`, `env: BuildEnvironment` a class of another
        // file: the field's class as that class's node keeps it, which the
        // resolver reads; a name match took any class's `emit`, or none.
        // (A docstring's `pkg.futures.TransferFuture` is that class.)
        route.holder = std::string(cls);
        route.fields = std::move(hops);
      } else if (std::optional<std::pair<std::string, std::string>> made =
                     hops.empty() ? std::nullopt : python_method_result(root_is_local ? caller : nullptr, held)) {
        // `df = self._resolve()` and then `df.expression.copy()`: the fields
        // of the class a method of this file says it returns, that class's
        // own or, another file's, as the resolver reads them. (A method of
        // another file's class is left as it was: the file's own method of
        // the name stays the guess.)
        std::vector<std::string> elsewhere;
        const ParsedEntity* method = method_in_hierarchy(made->first, made->second, elsewhere);
        const std::string_view result = method && method->return_type ? std::string_view(*method->return_type) : "";
        if (parser::is_identifier(result) && parser::python_class_name(result) && !builtin_class(result)) {
          if (!class_named(result)) {
            route.holder = std::string(result);
            route.fields = std::move(hops);
          } else if (hops.size() == 1) {
            type = field_type(std::string(result), hops.front().name);
          } else {
            type = field_chain_type(result, hops, route);
          }
        }
      } else if (parser::is_identifier(held) && !parser::python_class_name(held) && !hops.empty()) {
        // `app = get_app()` and then `app.layout.focus_last()`: the fields
        // of what the function returns, the file's function by its declared
        // result, an imported one's as the resolver reads it.
        std::string found;
        python_result_fields(held, std::move(hops), found, route);
        if (!found.empty()) type = std::move(found);
      } else if (root_is_local && !hops.empty()) {
        // `archive = self._chef.cache_dir(n) / n` and then
        // `archive.parent.mkdir()`: the path's route, then the fields.
        python_path_method_route(caller, held, route);
        if (!route.holder.empty()) route.fields.insert(route.fields.end(), hops.begin(), hops.end());
      }
    } else if (file_.language == parser::Language::CSharp && parser::is_identifier(parts.rest) &&
               parser::is_identifier(root)) {
      // C#: `doc.Sections.Add(s)`, `given.Keys.Add(k)`: the property or
      // field of the object's declared class (a parameter's, a local's, a
      // field's of the caller's class), by the type that class declares
      // it with; the resolver reads it where the class is another file's.
      std::string_view declared = root_is_local ? typed_local(caller, root) : std::string_view();
      if (declared.empty() && !root_is_local)
        if (auto owner = owner_class(caller)) declared = field_type(*owner, root);
      // `JsonTypeReflector.ReflectionDelegateFactory.CreateMethodCall(m)`:
      // a static property of a class named in capitals that no scope of
      // the file binds, by the type that class declares it with (read by
      // the resolver where the class is another file's).
      if (declared.empty() && !root_is_local && root.front() >= 'A' && root.front() <= 'Z' &&
          std::ranges::any_of(root, [](char c) { return c >= 'a' && c <= 'z'; }) &&
          parts.rest.front() >= 'A' && parts.rest.front() <= 'Z' && !builtin_class(root) &&
          std::ranges::all_of(named(root), [](const ParsedEntity* e) { return parser::is_class_like_kind(e->kind); })) {
        if (class_named(root)) {
          type = field_type(std::string(root), parts.rest);
        } else {
          route.holder = std::string(root);
          route.fields.push_back({std::string(parts.rest), false, parser::FieldHop::Kind::Field});
        }
      }
      std::string held(base::trim(declared));
      if (held.ends_with('?')) held.pop_back();
      if (const std::size_t dot = held.rfind('.'); dot != std::string::npos) held.erase(0, dot + 1);
      if (parser::is_identifier(held) && !builtin_class(held)) {
        if (class_named(held)) type = field_type(held, parts.rest);
        if (type.empty() && (!class_named(held) || base_elsewhere(held))) {
          route.holder = std::move(held);
          route.fields.push_back({std::string(parts.rest), false, parser::FieldHop::Kind::Field});
        }
      }
    } else if (rules_.methods_beside_types && (root_is_local || !imported_.contains(std::string(root)))) {
      // Go: `c.mu.Lock()`, `r.Header.Get()` on a receiver or variable of a
      // declared type, through the fields its struct says.
      if (std::string_view held = typed_local(root_is_local ? caller : nullptr, root); !held.empty()) {
        go_type = go_object_type(root_is_local ? caller : nullptr, held, parts.rest, route);
        type = go_type;
      } else if (go_unbound(caller, root)) {
        go_variable_route(root, parts.rest, route);
      }
      if (parts.rest.find('.') == std::string_view::npos) object = parts.rest;
    }
  } else if (file_.language == parser::Language::Cpp && rules_.fields_with_classes &&
             base::trim(receiver).find('[') != std::string_view::npos &&
             !base::trim(receiver).ends_with(')') && result_fields(base::trim(receiver)).second == 0) {
    cpp_indexed_receiver(caller, base::trim(receiver), final_arrow, type, route);
  } else if (file_.language == parser::Language::Cpp && !base::trim(receiver).ends_with(')') &&
             result_fields(base::trim(receiver)).second > 0) {
    // `Context::getContext ().config.get (k)`: a field of what a call
    // returns, which the resolver reads as it reads the call's result.
    const auto [called, at] = result_fields(base::trim(receiver));
    const std::vector<parser::FieldHop> chain = field_chain(base::trim(receiver).substr(at), final_arrow);
    CallEvidence result;
    if (!chain.empty()) cpp_result_route(caller, called, chain.front().arrow, result);
    if (!result.holder.empty()) {
      route = std::move(result);
      route.fields.insert(route.fields.end(), chain.begin(), chain.end());
    }
  } else if (file_.language == parser::Language::Cpp && rules_.fields_with_classes &&
             !iterated_element(caller, receiver).empty()) {
    // `(*it)->translate(...)` of a `std::vector<T*>::const_iterator it`:
    // the element the iterator stands on.
    type = iterated_element(caller, receiver);
  } else if (file_.language == parser::Language::Cpp && cpp_cast_type(receiver)) {
    // `const_cast<Token *>(tok)->type(t)`, `static_cast<Element*>(node)->f()`:
    // the class cast to runs the call, as a local of that type would.
    type = *cpp_cast_type(receiver);
  } else if (file_.language == parser::Language::Cpp && base::trim(receiver).ends_with(')')) {
    // (The chain may go on on the next line: `add_option(...)\n ->required()`.)
    cpp_result_route(caller, base::trim(receiver), base::trim(callee.substr(receiver.size())).starts_with("->"), route);
    // (A method of the caller's own class here: by the result it declares,
    // not the file's first method of the name whatever its class.)
    if (route.holder.empty()) type = own_method_result(caller, base::trim(receiver));
  } else if (file_.language == parser::Language::Php && base::trim(receiver).ends_with(')')) {
    php_result_route(caller, base::trim(receiver), route);
  } else if (file_.language == parser::Language::CSharp && base::trim(receiver).ends_with(')')) {
    // `data.Mid (offset, 4).ToUInt (false)` of a `ByteVector data`: what
    // the method returns, as its declared result says, runs the call. By
    // the name alone a method with overloads (`ToUInt ()`, `ToUInt
    // (bool)`) was left unlinked. (C# chains are written as Java's.)
    csharp_result_receiver(caller, base::trim(receiver), type, route);
  } else if (file_.language == parser::Language::Java) {
    // `new Help.ColorScheme.Builder(x).applySystemProperties().build()` in
    // a file of many nested `Builder`s: the class the path names where the
    // call stands, and each step's result as its method's place names it;
    // by the last name alone any of them was taken.
    if (std::optional<CallLink> chained = java_made_chain_link(receiver, name)) return *chained;
    // `new ColorScheme.Builder().build()` of a member class another file
    // holds: the class the path names there, of the many of its simple
    // name (picocli's `Builder`s), for the resolver to take.
    if (std::optional<std::string> path = java_made_member_path(receiver);
        path && !class_named(path->substr(0, path->find('.'))) &&
        !(rules_.builtins && rules_.builtins->contains(path->substr(0, path->find('.'))))) {
      CallLink link;
      link.evidence.owner = std::move(*path);
      link.evidence.member = true;
      return link;
    }
    type = java_call_result(caller, receiver);
    // `Mockito.verify(channel, times(1)).write(..)`: the mock handed in,
    // by its declared class (a local's, else a field's).
    if (type.empty())
      if (const std::optional<std::string_view> mocked = java_mocked_object(receiver)) {
        if (bound_locally(caller, *mocked)) {
          type = parser::java_class_name(typed_local(caller, *mocked));
        } else if (auto owner = owner_class(caller)) {
          for (const ParsedEntity* cls = class_named(*owner); type.empty();) {
            type = parser::java_class_name(field_type(cls ? cls->name : *owner, *mocked));
            if (cls == nullptr || !cls->parent) break;
            cls = class_named(*cls->parent);
            if (cls == nullptr) break;
          }
        }
        // (Of no class the file says: nothing known, no name guessed.)
        if (type.empty()) return not_a_call;
      }
    // (An object cast to a platform class written with its package runs
    // that class's method.)
    if (type.starts_with("java.") || type.starts_with("javax.")) return not_a_call;
    // `array[i].intValue()` of `Integer[] array`: the element's class (a
    // java.lang one runs none of the project's methods, below).
    // (`opts[i].reset()` of a field `Optimum[] opts` of the caller's class
    // likewise, never the class's own `reset`. Not a method every object
    // has, `equals` or `toString`: a class of the element's simple name in
    // another package that overrides it would be taken for one that does
    // not, commons-compress's pack200 `CPUTF8[]` for unpack200's.)
    const auto indexed_array = [&](std::string_view array) -> std::string_view {
      if (!parser::is_identifier(array)) return {};
      if (bound_locally(caller, array)) return typed_local(caller, array);
      static constexpr std::string_view kObjectMethods[] = {"equals", "hashCode", "toString", "getClass",
                                                            "clone",  "finalize", "notify",   "notifyAll", "wait"};
      if (std::ranges::find(kObjectMethods, name) != std::end(kObjectMethods)) return {};
      const auto owner = owner_class(caller);
      return owner ? field_type(*owner, array) : std::string_view();
    };
    if (const std::size_t open = receiver.find('[');
        type.empty() && open != std::string_view::npos && receiver.ends_with(']') &&
        receiver.find(']') + 1 == receiver.size())
      if (std::string_view held = indexed_array(receiver.substr(0, open));
          held.ends_with("[]") && held.find("[][]") == std::string_view::npos) {
        held.remove_suffix(2);
        if (held.starts_with("final ")) held.remove_prefix(6);
        held = base::trim(held.substr(0, held.find('<')));
        if (parser::is_identifier(held) && held.front() >= 'A' && held.front() <= 'Z') type = held;
      }
    // `CSVFormat.DEFAULT.builder()`: a constant named in capitals of
    // another file's class (`DEFAULT`, `INSTANCE`, an enum's values) is,
    // by the language's custom, an object of that class.
    if (type.empty())
      if (const std::size_t dot = receiver.find('.');
          dot != std::string_view::npos && receiver.find('.', dot + 1) == std::string_view::npos) {
        const std::string_view cls = receiver.substr(0, dot), constant = receiver.substr(dot + 1);
        if (java_class_constant(cls, constant) && !bound_locally(caller, cls) && class_named(cls) == nullptr)
          type = cls;
      }
    // What another file's method returns, for the resolver to follow.
    if (type.empty()) java_result_route(caller, receiver, route);
    // `Thread.currentThread().getName()`, `ctx.getSocketFactory().
    // createSocket()` of an `SSLContext ctx`: what a platform class's
    // method returns is the platform's object, whose declared type no file
    // of the project says; by the name alone a project method of it was
    // taken. (One declared with a type argument, `List<Point> points`, may
    // hand back an object of that class: left to the resolver.)
    if (!route.holder.empty() && !route.fields.empty() && route.fields.front().kind == parser::FieldHop::Kind::Returns &&
        route.holder.find('<') == std::string::npos && named(route.holder).empty()) {
      const auto imported = imported_.find(route.holder);
      const bool platform =
          imported == imported_.end()
              ? rules_.builtins && rules_.builtins->contains(route.holder)
              : std::ranges::all_of(imported->second, [](const parser::ImportBinding& b) {
                  return b.module.starts_with("java.") || b.module.starts_with("javax.");
                });
      if (platform) return not_a_call;
    }
  } else if (rules_.methods_beside_types) {
    // Go: a call on what a call returns (`time.Now().Add()`,
    // `r.URL.Query().Get()`), by the declared result; `new(big.Int).Neg(x)`
    // on the object `new` made, of the type it names.
    if (std::optional<std::pair<std::string_view, std::string_view>> made = go_new_receiver(receiver)) {
      std::string fields;
      if (!made->second.empty()) fields = parser::go_call_chain(made->second);
      if (made->second.empty() || !fields.empty()) {
        go_type = go_object_type(caller, made->first, fields, route);
        type = go_type;
      }
    } else if (std::string chain = parser::go_call_chain(receiver); !chain.empty()) {
      go_type = go_expression_type(caller, chain, {}, route);
      type = go_type;
    } else if (const std::string_view converted = go_parenthesised_conversion(receiver);
               !converted.empty() &&
               (converted.find('.') == std::string_view::npos
                    ? class_named(converted) != nullptr
                    : imported_.contains(std::string(converted.substr(0, converted.find('.')))) &&
                          !bound_locally(caller, converted.substr(0, converted.find('.'))))) {
      // `(*time.Duration)(d).String()`, `(*T)(nil).ProtoReflect()`: the
      // converted value's method, the type's (another package's runs none
      // of the project's).
      go_type = std::string(converted);
      type = go_type;
    } else if (receiver.ends_with(')')) {
      // `dest.(io.Closer).Close()`: the asserted type's method.
      if (std::size_t open = receiver.rfind(".("); open != std::string_view::npos) {
        go_type = parser::plain_go_type(receiver.substr(open + 2, receiver.size() - open - 3));
        if (go_type.starts_with('[')) go_type.clear();
        type = go_type;
      }
    }
  }
  // Java: `Foo.class.getName()` is Class's.
  if (file_.language == parser::Language::Java && parts.plain_receiver && receiver.ends_with(".class")) type = "Class";
  // Go: an object of a type of the caller's own package runs that type's
  // method (the file's own, else one its package's other files define, or
  // one promoted from an embedded field), never a same-named function. So
  // does one of a built-in type (`err.Error()`), which the resolver finds
  // is none of the package's.
  // (A value of a type parameter of another file's generic type, by the
  // constraint the resolver reads there.)
  if (rules_.methods_beside_types && route.holder.empty() && parser::go_type_parameter_of(type)) route.holder = type;
  if (rules_.methods_beside_types && route.holder.empty() && parser::is_identifier(type) && !go_interface(type)) {
    for (const ParsedEntity* e : named(name))
      if (e->kind == parser::NodeKind::Method && e->signature && parser::go_receiver_type(*e->signature) == type)
        return target(e);
    route.holder = std::string(type);
  }
  // Go: an interface of this file that does not declare the method but
  // embeds an imported package's interface (`interface { io.Reader; Close()
  // error }` and `r.Read()`): the method is that package's, which only the
  // resolver can tell is outside the project.
  if (rules_.methods_beside_types && route.holder.empty() && parser::is_identifier(type) && go_interface(type) &&
      field_type(std::string(type), std::string(name) + "()").empty() && go_embeds_imported(type))
    route.holder = std::string(type);
  // Go: an imported package's type (`*bufio.ReadWriter`) runs its own
  // method or one promoted from an embedded field, never another type's
  // of its package.
  if (rules_.methods_beside_types && route.holder.empty()) {
    const std::size_t dot = type.find('.');
    if (dot != std::string_view::npos && parser::is_identifier(type.substr(dot + 1)) &&
        imported_.contains(std::string(type.substr(0, dot))))
      route.holder = std::string(type);
  }
  // JavaScript: `this.exec()` in a function of a constructor's prototype
  // (`Aggregate.prototype.then = function () {...}`) is a call on one of
  // that constructor's objects, so the file's function of its prototype
  // under the name is what runs: before a method of the language's of that
  // name (RegExp's `exec`, Array's `find`) and before the constructor's
  // same-named static function (`SchemaNumber.cast = function`).
  // (So is `self.end()` of `var self = this` in such a function, read
  // there or in a callback inside it, which has a `this` of its own.)
  if (file_.language == parser::Language::JavaScript && caller) {
    const ParsedEntity* prototype_function = is_self_receiver(caller, receiver) ? caller
                                                                                : function_whose_this(caller, receiver);
    if (prototype_function && !prototype_function->prototype_owner.empty())
      for (const ParsedEntity* e : named(name))
        if (e->prototype_owner == prototype_function->prototype_owner) return target(e);
  }
  // JavaScript and TypeScript: `list.split(..)` of `let list = { split(..)
  // {..} }`: that object's own function, never the language's `split`.
  if (file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
      file_.language == parser::Language::Tsx)
    if (const ParsedEntity* literal = function_of_held_literal(caller, receiver, name)) return target(literal);
  if (file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
      file_.language == parser::Language::Tsx)
    if (const ParsedEntity* literal = function_of_returned_literal(caller, receiver, name)) return target(literal);
  // JavaScript and TypeScript: `this.toJSON()` in a method an object
  // literal writes (`{ inspect() { return this.toJSON() } }`): `this` is
  // that object (or one made from it, `Object.create(proto)`), so the
  // literal's own function of the name runs, never another object's.
  if ((file_.language == parser::Language::JavaScript || file_.language == parser::Language::TypeScript ||
       file_.language == parser::Language::Tsx) &&
      caller && caller->literal_this && caller->object_literal_rows && receiver == "this")
    for (const ParsedEntity* e : named(name))
      if (e->property_only && e->object_literal_rows == caller->object_literal_rows) return target(e);
  // TypeScript: what the declarations say the object is, through calls,
  // fields and callbacks' parameters.
  std::string ts_type;
  const bool typescript = file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx;
  // (A method's own `this` was its class's, above.) JavaScript's objects
  // are read the same way: what its locals and fields are given (`new
  // Foo()`) and what its comments declare (`@param {Item} item`).
  std::string guard, guard_module;
  const bool script = typescript || file_.language == parser::Language::JavaScript;
  // `this.constructor.cast()` in `SchemaBigInt.prototype.cast = function`:
  // the constructor itself, whose own function of the name
  // (`SchemaBigInt.cast = function cast`) runs, never a prototype
  // function of the name (an object's, not the constructor's).
  if (file_.language == parser::Language::JavaScript && caller != nullptr && !caller->prototype_owner.empty() &&
      base::trim(receiver) == "this.constructor")
    if (const ParsedEntity* own = given_to(caller->prototype_owner, name))
      return CallLink{CallLink::Kind::Target, own, {}, std::nullopt};
  if (script && !(is_self_receiver(caller, receiver) && owner_class(caller))) {
    ts_receiver(receiver, caller, ts_type, route);
    // (What a guard tests is the object itself: `thing.data_.get()` on a
    // tested `thing` is a call on one of its fields, which the guard types
    // only through the route from it.)
    std::string_view tested = receiver;
    while (!tested.empty() && (tested.back() == '!' || tested.back() == ' ' || tested.back() == '\n')) tested.remove_suffix(1);
    if (route.holder == parser::kGuardedBy || (parser::is_identifier(tested) && guard_tests(caller, tested))) {
      guard = route.guard;
      guard_module = route.guard_module;
    }
    // An array's own methods are the language's.
    if (ts_type.ends_with("[]")) ts_type.clear();
    // (A map's declared type keeps its value type: `Map<unknown,Foo>` is a Map.)
    const bool one_type = parser::ts_union_members(ts_type).size() == 1;
    if (ts_type.find('<') != std::string::npos) ts_type = std::string(parser::ts_type_class(ts_type));
    // `new globalThis.Response(...)`: the runtime's own class, never one of
    // the project's (those are reached by their names).
    if (ts_type.starts_with("globalThis.") || ts_type.starts_with(kRuntimeObject)) return not_a_call;
    type = ts_type;
    // `m.map(f)` of `m: Maybe<T>`, the file's `type Maybe<T> = Just<T> |
    // Nothing<T>` of interfaces over its `class MaybeImpl` (true-myth's):
    // the method each member reaches, where it is the same one. (Not a
    // union written at the value, `other: Task<U> | Result<U>`, which the
    // walker keeps as its first member, nor a value a test narrows:
    // true-myth's `result.isInstance(other)` makes `other` the Result,
    // whose `match` is another class's.)
    if (typescript && route.holder.empty() && guard.empty() && one_type)
      if (const ParsedEntity* shared = method_shared_by_union(ts_type, name);
          shared && !tested_before(caller, receiver))
        return target(shared);
  }
  // `Base().run()`: the object is the class's new instance, so the class
  // and its bases hold the method (never a subclass's of the same name).
  // Only a name that reads as a class: the file's class or a capitalised
  // name; `make().run()` says nothing of what `make` returns.
  // `(root / name).exists()`, `root.joinpath(x).write_text(..)`,
  // `root.parent.mkdir()` of a pathlib path: pathlib's methods, whatever
  // the object's own route said.
  std::string path_type;
  if (file_.language == parser::Language::Python) path_type = python_path_receiver(caller, receiver);
  if (!path_type.empty()) {
    type = path_type;
    route = {};
  }
  if (type.empty() && !parts.plain_receiver && file_.language == parser::Language::Python) {
    std::string_view made = constructed_receiver(receiver);
    std::string_view made_class = made.substr(made.rfind('.') == std::string_view::npos ? 0 : made.rfind('.') + 1);
    const std::string_view made_root = made.substr(0, made.find('.'));
    // `typing.cast(Item, v).touch()`: the object is of the type the cast
    // names, as a type checker reads it (not what typing's function makes).
    // (`self.group()` of a method `group` the caller's class has makes
    // what that method returns, not an object of a class named `group`.)
    const bool own_method_call = [&] {
      const std::size_t dot = made.find('.');
      if (dot == std::string_view::npos || !is_self_receiver(caller, made.substr(0, dot))) return false;
      const std::optional<std::string> owner = owner_class(caller);
      std::vector<std::string> elsewhere;
      const ParsedEntity* method = owner ? method_in_hierarchy(*owner, made.substr(dot + 1), elsewhere) : nullptr;
      return method && parser::is_callable_kind(method->kind);
    }();
    if (std::string_view cast = python_cast_type(caller, receiver); !cast.empty())
      type = cast;
    else if (!made.empty() && !own_method_call &&
             (class_named(made_class) || (made_class.front() >= 'A' && made_class.front() <= 'Z')))
      type = python_module_class_name(caller, made);
    // `defer.succeed(x).addCallback()`: what an imported module's function
    // returns, as for a local given it.
    else if (made_root.size() < made.size() && imported_.contains(std::string(made_root)) &&
             !bound_locally(caller, made_root)) {
      type = made;
      // `IOLoop.current().add_callback()`, `ioloop.IOLoop.current()`: a
      // method of an imported class, whose declared result the resolver
      // reads first, as for a local given it.
      if (route.holder.empty())
        if (auto result = python_method_result(caller, made)) {
          route.holder = std::move(result->first);
          route.fields.push_back({std::move(result->second), false, parser::FieldHop::Kind::Returns});
        }
    }
    // `get_app().exit()`: what the file's or an imported function returns,
    // as for a local given it.
    else if (parser::is_identifier(made) && !bound_locally(caller, made) && !class_named(made) &&
             route.holder.empty()) {
      std::string_view result = made;
      python_function_result(result, route);
      if (result != made || !route.holder.empty()) type = result;
    }
    // `self.get_thing().run()`: what that method returns, as for a local
    // given it.
    else if (!made.empty() && route.holder.empty())
      if (auto result = python_method_result(caller, made)) {
        route.holder = std::move(result->first);
        route.fields.push_back({std::move(result->second), false, parser::FieldHop::Kind::Returns});
      }
    // `t.args[0].accept()`, `t` of a class another file defines: an
    // element of that class's field, which the resolver reads there.
    if (made.empty() && route.holder.empty() && receiver.ends_with(']') &&
        receiver.find('[') == receiver.rfind('[')) {
      const std::string_view chain = receiver.substr(0, receiver.find('['));
      const std::string_view head = chain.substr(0, chain.find('.'));
      if (parser::is_identifier(head) && head.size() < chain.size() && !is_self_receiver(caller, head) &&
          (bound_locally(caller, head) || !imported_.contains(std::string(head)))) {
        std::string text(typed_local(bound_locally(caller, head) ? caller : nullptr, head));
        // (A class of this file says its fields here, or nothing.)
        if (class_named(text.substr(text.rfind('.') == std::string::npos ? 0 : text.rfind('.') + 1))) text.clear();
        for (std::string_view left = chain.substr(head.size() + 1); !text.empty();) {
          const std::size_t dot = left.find('.');
          text = parser::is_identifier(left.substr(0, dot)) ? parser::python_field_text(text, left.substr(0, dot))
                                                             : std::string();
          if (dot == std::string_view::npos) break;
          left = left.substr(dot + 1);
        }
        if (!text.empty()) python_field_route(parser::python_field_text(text, parser::python_indexed_hop()), {}, route);
      }
    }
    // `get_app().layout.has_focus()`: the fields of what the file's or an
    // imported function returns, as for a local given it.
    if (made.empty() && route.holder.empty())
      if (auto called = fields_of_call_result(receiver);
          called && !bound_locally(caller, called->first) && !class_named(called->first) &&
          !parser::python_class_name(called->first)) {
        std::vector<parser::FieldHop> hops;
        for (std::string_view field : called->second) hops.push_back({std::string(field), false});
        std::string found;
        python_result_fields(called->first, std::move(hops), found, route);
        if (!found.empty()) type = std::move(found);
      }
  }
  // C#: a text written in place (`"{0}".FormatWith(..)`) is a string.
  if (type.empty() && file_.language == parser::Language::CSharp && parser::csharp_string_literal(receiver))
    type = "string";
  // C#: a number written in place (`(0m).CompareTo (x)`) is the
  // platform's, and so is what a System class's static method gives
  // (`Convert.ToDecimal (a).CompareTo (b)`): by the name alone a project
  // class's `CompareTo` was taken.
  if (type.empty() && file_.language == parser::Language::CSharp) {
    std::string_view written = base::trim(receiver);
    while (written.size() > 2 && written.front() == '(' && written.back() == ')')
      written = base::trim(written.substr(1, written.size() - 2));
    if (!written.empty() && std::isdigit(static_cast<unsigned char>(written.front())) &&
        std::ranges::all_of(written, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'; }))
      return not_a_call;
    // (`Root.Method (..)`, the one call of the receiver.)
    const std::string_view root = written.substr(0, written.find_first_of(".(<"));
    const std::size_t open = written.find('(');
    if (written.ends_with(')') && open != std::string_view::npos && root.size() < open && written[root.size()] == '.' &&
        written.find(')') + 1 == written.size() &&
        parser::is_identifier(base::trim(written.substr(root.size() + 1, open - root.size() - 1))) &&
        parser::is_identifier(root) && root.front() >= 'A' && root.front() <= 'Z' && rules_.builtins &&
        rules_.builtins->contains(root) && named(root).empty() && !bound_locally(caller, root) && !file_binds(root))
      return not_a_call;
  }
  // Python: an object's `__dict__` is the interpreter's dict of its
  // attributes, whatever class holds it (`self.__dict__.__getitem__(k)` in
  // a mapping-like class delegates to that dict, never to a same-named
  // method of the file's other classes).
  if (file_.language == parser::Language::Python &&
      (receiver == "__dict__" || receiver.ends_with(".__dict__"))) {
    type = "dict";
    route = {};
  }
  // A C++ declaration says the type as written: its class, as the call
  // reaches the object (a smart pointer's `->` is its pointee's).
  const bool declared = rules_.typed_declarations && !type.empty();
  bool standard_type = false;
  // (`fs::path p;` of `namespace fs = std::filesystem;` too.)
  if (declared && !aliases_.empty()) {
    std::string_view written = type;
    if (written.starts_with("const ")) written.remove_prefix(6);
    if (!written.starts_with("std::") && outer_namespace(written) == "std") standard_type = true;
  }
  // (Only a variable named alone: what a field or a call gives is not read.)
  const bool plain_variable = declared && file_.language == parser::Language::Cpp && parts.plain_receiver &&
                              parts.rest.empty() && root_is_local;
  const bool const_object = plain_variable && const_local(caller, root);
  // (`Iterator* iter`, not `Table::Iterator iter_`: see bare_owner.)
  const bool bare_type = declared && file_.language == parser::Language::Cpp && written_bare(type);
  const std::string type_scope(declared && file_.language == parser::Language::Cpp ? written_scope(type) : "");
  // Java: a type written with the platform's package is the platform's,
  // even where the file imports or defines a class of its simple name
  // (`javax.crypto.Cipher cipher` in a class implementing the project's
  // `Cipher`); the simple name alone took the project's method.
  if (declared && rules_.declared_types_decide && file_.language == parser::Language::Java &&
      (type.starts_with("java.") || type.starts_with("javax.")))
    return not_a_call;
  if (declared) type = parser::declared_class(type, callee.substr(receiver.size()).starts_with("->"), &standard_type);
  // An object of the standard library (`std::filesystem::path p;
  // p.string()`): its methods are the library's.
  if (standard_type && rules_.declared_types_decide) return not_a_call;
  // The class the type names, when it is one the file does not define.
  std::string_view type_class = type.substr(type.rfind('.') == std::string_view::npos ? 0 : type.rfind('.') + 1);
  // (A TypeScript type the file imports by a runtime class's name,
  // `import { Response } from './types'`, is the importing module's: a
  // package's, or one of the project's, whose methods the resolver finds.)
  const bool imported_type =
      !ts_type.empty() && named(type_class).empty() && imported_.contains(std::string(type_class));
  const bool builtin_type = !type.empty() && rules_.builtins && !imported_type &&
                            (rules_.builtins->contains(type_class) || rules_.builtins->contains(type.substr(0, type.find('.'))) ||
                             (!ts_type.empty() && parser::ts_library_type(type_class) && named(type_class).empty() &&
                              !imported_.contains(std::string(type_class))));
  // Java: an object declared as a class of java.lang the file neither
  // defines nor imports (`Throwable cause; cause.getMessage()`), or as one
  // the file imports from the JDK (`java.util.function.Function f;
  // f.apply(x)` beside a project's own Function), runs that class's
  // method, whatever its name.
  if (declared && rules_.declared_types_decide && file_.language == parser::Language::Java &&
      named(type_class).empty()) {
    const auto imported = imported_.find(std::string(type_class));
    if (imported == imported_.end() ? builtin_type
                                    : std::ranges::all_of(imported->second, [](const parser::ImportBinding& b) {
                                        return b.module.starts_with("java.") || b.module.starts_with("javax.");
                                      }))
      return not_a_call;
  }
  // C#: an object declared as a predefined type or a System class the
  // file does not define (`string name; name.Trim()`, `Exception e`) runs
  // the platform's method, whatever its name. (A text or a Type the
  // platform gives no method of the name, `"{0}".FormatWith(..)`,
  // `type.IsValueType()`, runs an extension the project may write for
  // it, which the resolver looks for.)
  if (declared && builtin_type && rules_.declared_types_decide && file_.language == parser::Language::CSharp &&
      named(type_class).empty()) {
    if (const std::optional<std::string_view> extended = parser::csharp_extensible_platform_type(type_class, name)) {
      CallLink link;
      link.evidence.owner = std::string(*extended);
      link.evidence.member = true;
      link.evidence.decisive = true;
      return link;
    }
    return not_a_call;
  }
  // (`schema: Schema.Schema.Any` of `import type * as Schema from
  // 'effect/Schema'`: a type inside what the path's head names, which the
  // file does not define, never the file's own `Any`, a namespace's
  // interface of that name.)
  const std::string_view type_head = type.substr(0, type.find('.'));
  const bool foreign_path = !ts_type.empty() && type_head.size() < type.size() && parser::is_identifier(type_head) &&
                            named(type_head).empty();
  // Python: an object made by `self.Blueprint(...)` of a class nested in
  // the caller's class or a base of it: that nested class, never a method
  // of the caller's class found by the name alone.
  if (file_.language == parser::Language::Python && !type.empty())
    if (const std::string_view nested = python_nested_class_of_self(caller, type); !nested.empty()) {
      type = nested;
      type_class = nested;
    }
  // (C#: what the arguments show of their types tells overloads of one
  // count apart.)
  const std::string csharp_kinds =
      file_.language == parser::Language::CSharp && !type.empty() && !builtin_type ? argument_kinds(call, caller) : std::string();
  // (Java: see java_import_package.)
  const bool java_imported_owner = declared && file_.language == parser::Language::Java && type == type_class &&
                                   parts.plain_receiver && parts.rest.empty() && !is_self_receiver(caller, root);
  // (C#: an object this file declares with a class named alone, which the
  // resolver reads as this file's namespaces bring it into sight.)
  const bool csharp_named_alone = declared && file_.language == parser::Language::CSharp && type == type_class &&
                                  parser::is_identifier(type_class) && parts.plain_receiver && parts.rest.empty() &&
                                  !is_self_receiver(caller, root) && parser::is_identifier(root) &&
                                  declared_alone(caller, root, type_class, {parser::kCSharpTypeQualifiedSuffix});
  const auto mark_written = [&](parser::CallEvidence& evidence) {
    if (!evidence.written_namespace.empty()) return;
    if (java_imported_owner) evidence.written_namespace = java_import_package(caller, root, type_class);
    else if (csharp_named_alone) evidence.written_namespace = std::string(parser::kCSharpNamedAlone);
  };
  if (!type.empty() && !builtin_type)
    if (std::optional<CallLink> typed = typed_link(type, name, static_cast<int>(call.arguments.size()), &call.arguments, caller, csharp_kinds)) {
      if (typed->kind == CallLink::Kind::Pending && !route.holder.empty()) {
        typed->evidence.holder = std::move(route.holder);
        typed->evidence.fields = std::move(route.fields);
      }
      if (typed->kind == CallLink::Kind::Pending) {
        typed->evidence.guard = guard;
        typed->evidence.guard_module = guard_module;
        if (typed->evidence.owner == type_class) mark_written(typed->evidence);
      }
      return std::move(*typed);
    }
  // TypeScript: `persisted.get(k)`, `adm.values_.get(k)` on an object
  // nothing in the file types, with a name every Map and Set has: most
  // likely the library's own (five of six such calls the checker judged in
  // eight packages, which went by name to a project class's method), so as
  // for a built-in method only a class named like the object may say
  // otherwise.
  // (So is such a name on what a method of the caller's class gives that
  // writes no result and returns nothing the file types: tldraw's
  // `this._getPageStatesQuery().get()` of a `@computed` method returning
  // `this.store.query.records(..)`, a query of its store package, went to
  // a style map's `get`. Not where the class has a method of the name: a
  // builder's `this.set(a).set(b)` stays in the class.)
  const bool own_untyped_result =
      typescript && root == "this" && caller != nullptr && [&] {
        std::string_view called = base::trim(receiver);
        if (!called.starts_with("this.") || !called.ends_with(')')) return false;
        const std::size_t open = called.find('(');
        if (open == std::string_view::npos || !parser::is_identifier(called.substr(5, open - 5))) return false;
        int depth = 0;
        for (std::size_t i = open; i < called.size(); ++i) {
          if (called[i] == '(') ++depth;
          else if (called[i] == ')' && --depth == 0 && i + 1 != called.size()) return false;
        }
        const std::optional<std::string> owner = owner_class(caller);
        if (!owner) return false;
        std::vector<std::string> elsewhere;
        const ParsedEntity* method = method_in_hierarchy(*owner, called.substr(5, open - 5), elsewhere);
        if (method == nullptr || !parser::is_callable_kind(method->kind) || method->return_type) return false;
        // (Bases of another package, tldraw's `extends EventEmitter<..>`,
        // hold none of the project's methods.)
        elsewhere.clear();
        return method_in_hierarchy(*owner, name, elsewhere) == nullptr &&
               std::ranges::all_of(elsewhere, [&](const std::string& base) { return imported_from_package(base); });
      }();
  const bool collection_method =
      typescript && type.empty() && route.holder.empty() && guard.empty() &&
      ((root != "this" && !is_self_receiver(caller, root)) || own_untyped_result) &&
      parser::ts_collection_method_name(name) &&
      // (`arrayTraps.get = function` of the file: such an object's own.)
      std::ranges::none_of(named(name), [](const ParsedEntity* e) { return e->property_only; });
  const bool builtin_method = (rules_.builtin_methods && rules_.builtin_methods->contains(name)) || collection_method;
  if (builtin_type && builtin_method) return not_a_call;
  // Python: a special method called by its name (`self._lines.__len__()`
  // in a delegating `__len__`) on a value of a built-in type, a list, a
  // mapping, a string, a number, what `sorted` or `open` gives, runs that
  // type's own. (Not on what `type`, `super`, `getattr` or `next` give,
  // which may be the project's classes and objects.)
  if (builtin_type && file_.language == parser::Language::Python && type == type_class &&
      parser::python_builtin_value_type(type_class) && parser::python_special_method(name) && !class_named(type_class))
    return not_a_call;
  // TypeScript: an object declared as one of the language's own classes
  // (`hasMap_: Map<K, V>`, `s: Set<T>`) runs that class's method, whatever
  // its name (`get`, `delete`), unless the file names a class of its own so.
  if (builtin_type && !ts_type.empty() && named(type_class).empty() && !imported_.contains(std::string(type_class)))
    return not_a_call;
  // `session.unref()` of `const session = http2.connect(..)`, a local
  // given what a package's function gives through the module's import
  // (`import * as http2 from 'http2'`): an object of that package, whose
  // methods are none of the project's.
  if ((file_.language == parser::Language::TypeScript || file_.language == parser::Language::Tsx ||
       file_.language == parser::Language::JavaScript) &&
      parts.plain_receiver && receiver == root && root_is_local && type.empty() && route.holder.empty() &&
      package_call_result(caller, root))
    return not_a_call;
  // So does one declared with the file's alias of such classes (`type
  // Pending = Set<Promise<void>>`); another file's is the resolver's.
  if (!ts_type.empty() && parser::is_identifier(type_class))
    for (const ParsedEntity* e : named(type_class))
      if (e->kind == parser::NodeKind::Type && e->signature &&
          parser::ts_library_alias(*e->signature, [&](std::string_view cls) {
            return class_named(cls) != nullptr || imported_.contains(std::string(cls));
          }))
        return not_a_call;
  // (Not in TypeScript or JavaScript where the object is a local given
  // what a class's static method of another file returns: `const wallet =
  // HDNodeWallet.createRandom()` in class Wallet holds that method's
  // result, whatever its name is like. A route from fields or `this`,
  // which may be lost on the way, leaves the name its guess.)
  const bool made_by_imported_class = script && !route.holder.empty() && root_is_local && [&] {
    const std::string_view held = call_that_made(caller, root);
    const std::size_t dot = held.find('.');
    return dot != std::string_view::npos && parser::is_identifier(held.substr(0, dot)) &&
           parser::is_identifier(held.substr(dot + 1)) && imported_.contains(std::string(held.substr(0, dot)));
  }();
  // (Not in TypeScript where the declarations wrote what the object is:
  // `readonly type: AST` of a union alias is no object of the file's
  // class `Type`, whatever its name is like.)
  // (So where the field is written with a type the file keeps as none,
  // `readonly type: StringKeyword | NumberKeyword`.)
  const bool declared_otherwise =
      typescript && ((!ts_type.empty() && ts_type != "any" && ts_type != "unknown") ||
                     (parts.rest == object && is_self_receiver(caller, root) && [&] {
                       const std::optional<std::string> owner = owner_class(caller);
                       if (!owner) return false;
                       auto fields = declared_untyped_fields_.find(*owner);
                       return fields != declared_untyped_fields_.end() && fields->second.contains(std::string(object));
                     }()));
  // (Not in Python where the object is a field of the caller's own and
  // the method named like it the caller: `self.template.render(context)`
  // in a `Template`'s `render` hands the work to the object it wraps,
  // another class's (Django's backend over the engine's template). A local
  // of the name may be one of the class's own, `blueprint.register(..)`
  // of the nested blueprints in Flask's `Blueprint.register`.)
  if (!object.empty() && !made_by_imported_class && !declared_otherwise)
    if (const ParsedEntity* method = method_of_class_named_like(object, name);
        method && !(file_.language == parser::Language::Python && method == caller && root != object &&
                    is_self_receiver(caller, root)))
      return target(method);
  // Made by a capitalised name the file neither defines nor imports:
  // most likely a class of another file.
  // (A declared type says so whatever its case: `nlohmann::json j`.)
  const bool class_elsewhere = !type.empty() && !builtin_type && (named(type_class).empty() || foreign_path) &&
                               parser::is_identifier(type_class) &&
                               ((type_class.front() >= 'A' && type_class.front() <= 'Z') ||
                                (declared && rules_.declared_types_decide));
  // A declared class of another file holds the method: none of this file's
  // same-named functions is meant.
  // (So does a TypeScript declaration: `#query: Query` imported by
  // `import type`, which binds no value.)
  const bool declared_elsewhere = class_elsewhere && (rules_.typed_declarations || !ts_type.empty());
  // C++ files often call the methods of their own small types `get` or
  // `find` as the standard containers are called: the file's own first.
  // A field route decides before a same-named function of this file.
  // (Not a route through a variable the file does not bind, which may be
  // a local the walk does not see as well as one of the package's: the
  // file's own method of the name stays first, as with no route.)
  // (Nor an element of what another file declares, which the resolver
  // finds only where the declarations spell it out: the file's own method
  // of the name stays first, as before the element was followed.)
  const bool routed = !route.holder.empty() &&
                      !(!route.fields.empty() && route.fields.front().name == parser::go_variable_hop()) &&
                      !(!route.fields.empty() && (route.fields.back().name == parser::kIteratedElement ||
                                                  route.fields.back().name == parser::kForEachValue));
  // Python: an object nothing types may be of the file's own class with
  // the method or of another file's: the resolver, which sees the other
  // files, takes the file's own only when no other is in sight. (A file
  // holding several methods of the name, overload stubs among them, keeps
  // its own pick: there the file's first was right five times in six.)
  bool own_method = false;
  // So is a Python object made by a class the file takes from elsewhere
  // (`c = CapacityLimiter(2)` of a star import): a method of one of the
  // file's own classes (a test's helper) is not that class's.
  // (As is a Ruby local made by `Foo.new` of a class another file holds.)
  const bool made_elsewhere =
      class_elsewhere && (file_.language == parser::Language::Python || file_.language == parser::Language::Ruby);
  // TypeScript and JavaScript: `this.callbacks.onUpdate(n)` of a field the
  // class gives an object literal and no type (`callbacks = { onUpdate:
  // (n) => {} }`, or JavaScript's constructor's `this.callbacks = {...}`):
  // the field holds that object, so none of the class's own methods of
  // the name is meant (a setter of the callback, often). The literal's
  // own function of the name runs; with none (a value the literal does
  // not write as a function) the call stays unlinked rather than guess.
  if ((typescript || file_.language == parser::Language::JavaScript) && type.empty() && route.holder.empty() &&
      guard.empty() && !parts.rest.empty() && parser::is_identifier(parts.rest) &&
      (root == "this" || is_self_receiver(caller, root)))
    if (const std::optional<std::string> owner = owner_class(caller)) {
      std::optional<std::pair<std::uint64_t, std::uint64_t>> literal;
      any_in_hierarchy(*owner, [&](std::string_view current) {
        const auto fields = literal_fields_.find(std::string(current));
        if (fields == literal_fields_.end()) return false;
        const auto field = fields->second.find(std::string(parts.rest));
        if (field == fields->second.end()) return false;
        literal = field->second;
        return true;
      });
      if (literal) {
        for (const ParsedEntity* e : named(name))
          // (Entities count lines from 0, bindings from 1.)
          if (e->property_only && e->start_line + 1 > literal->first && e->start_line + 1 <= literal->second)
            return target(e);
        CallLink held;
        held.evidence.member = true;
        held.evidence.decisive = true;
        return held;
      }
    }
  // (Nor on an object another file's guard tests: the guard may say whose.)
  // (A C# route through another file's property says nothing when that
  // class is none of the project's: the file's own method stays the
  // guess it was.)
  if (!declared_elsewhere && !made_elsewhere && (!routed || file_.language == parser::Language::CSharp) &&
      guard.empty() &&
      (!builtin_method || file_.language == parser::Language::Cpp))
    if (const ParsedEntity* e = entity_for(name, caller, true);
        e && !literal_of_other_scope(*e, caller, root) && !lua_local_on_object(*e, caller, root)) {
      // TypeScript: a chain from `this` the file cannot type (`this.min(n).max(n)`
      // of a method with no declared result) most likely stays in the
      // caller's class, a builder's. Any other object nothing types (a
      // callback's parameter, what another object's method gave) is as
      // likely another file's class with the method as one of this file's:
      // the resolver, which sees the other files, takes the file's own only
      // when none is in sight (where one was, the file's own was wrong each
      // time the checker could tell: `observer.destroy()` in a callback of
      // a class that has a `destroy` of its own).
      // (So is a JavaScript one inside a method of the class that holds
      // the method of the name: `const t = this._target; t.dispose()` in a
      // class with a `dispose` of its own is most often another class's.
      // Elsewhere, a function beside the class, the file's own class stays
      // first, and so does a private `#name`, which only that class holds.)
      // (A JavaScript field of `this` nothing types, `this._parser.pause()`
      // in a `Protocol.prototype.destroy` beside its own `pause`, holds the
      // object a delegating class hands the work to, most often another
      // class's: no chain from `this` itself.)
      const bool javascript = file_.language == parser::Language::JavaScript;
      const bool of_this = root == "this" || is_self_receiver(caller, root);
      const bool this_field = javascript && of_this && type.empty() && !parts.rest.empty() &&
                              parser::is_identifier(parts.rest);
      const bool from_this = of_this && !this_field;
      const std::optional<std::string> caller_class = javascript ? owner_class(caller) : std::nullopt;
      const bool same_class_guess = javascript && type.empty() && !name.starts_with('#') && caller_class &&
                                    e->parent && *e->parent == *caller_class;
      const bool untyped_ts = (typescript || same_class_guess) && type.empty() && is_class_method(*e);
      if (untyped_ts && from_this)
        if (const ParsedEntity* near = method_near_caller(caller, name)) e = near;
      const bool alone = std::ranges::count_if(named(name), [&](const ParsedEntity* other) {
                           return other->kind == parser::NodeKind::Method || is_class_method(*other);
                         }) == 1;
      // (So is one whose written value is a call on itself, `self.palette`
      // given `self.palette.copy()`, or on what no class of this file
      // makes, `outer = loop.create_future()`: the text says nothing more
      // of its class than no text. A chain from one of the file's classes,
      // `Text("\n").join(..)`, `IOLoop.current()`, most often stays in
      // the file's class, and keeps its link.)
      const std::string_view type_root = type.substr(0, type.find_first_of(".(["));
      const bool typed_by_itself = !type.empty() && type.starts_with(std::string(base::trim(receiver)) + ".");
      const bool typed_from_elsewhere = !type.empty() && type_root.size() < type.size() && type_root != "self" &&
                                        type_root != "cls" && parser::is_identifier(type_root) &&
                                        class_named(type_root) == nullptr;
      // Python: a method's call of its own name on a field of its object
      // that nothing types, where the guess is the very method the caller's
      // class overrides (jedi's `ValueContext.is_module()` returning
      // `self._value.is_module()` over its base's `AbstractContext.
      // is_module`), hands the work to the object it wraps, which may be the
      // base's kind or another's (a context over a value): the base's
      // method is meant only where no other file the caller's sees has a
      // method of the name, as for a lone method. (A loop's element or a
      // local keeps the guess: a loader over its loaders, a type over its
      // arguments, a node over its children are most often the base's.)
      const auto overridden_by_caller = [&](const ParsedEntity& method) {
        if (caller == nullptr || !caller->parent || !is_class_method(*caller) || caller->name != name ||
            &method == caller || !of_this || !parser::is_identifier(parts.rest))
          return false;
        auto bases = bases_.find(*caller->parent);
        if (bases == bases_.end()) return false;
        for (const auto& base : bases->second) {
          std::vector<std::string> elsewhere;
          if (method_in_hierarchy(std::string(base), name, elsewhere) == &method) return true;
        }
        return false;
      };
      const bool python_guess = file_.language == parser::Language::Python &&
                                (type.empty() || typed_by_itself || typed_from_elsewhere) && is_class_method(*e) &&
                                (alone || overridden_by_caller(*e));
      // Python: a method's call of its own name on an object nothing types,
      // other than its own object (`return self.buf.__len__()` in a
      // receiver's `__len__`, `xsd_element.iter_decode(..)` in a wildcard's
      // `iter_decode`), hands the work on to the object it wraps. Where the
      // file's other method of the name does the same (a second receiver
      // over its own `self.buf`, the attribute wildcard over its
      // attribute), it is a sibling wrapper, not the object wrapped: jedi
      // placed each such call elsewhere, and the call stays unlinked rather
      // than guess. (A method of the name that does the work itself, a
      // parser's sink's `bind`, stays the guess: it was right there.)
      const auto hands_on_its_name = [&](const ParsedEntity& method) {
        for (const parser::ParsedCall& c : file_.calls) {
          // (Entities count rows from 0, calls lines from 1.)
          if (c.caller != method.name || c.line < method.start_line + 1 || c.line > method.end_line + 1) continue;
          const std::size_t dot = c.callee.rfind('.');
          if (dot == std::string::npos || std::string_view(c.callee).substr(dot + 1) != method.name) continue;
          const std::string_view object = std::string_view(c.callee).substr(0, dot);
          if (object != "self" && object != "cls" && !object.starts_with("super(")) return true;
        }
        return false;
      };
      if (file_.language == parser::Language::Python && (type.empty() || typed_by_itself || typed_from_elsewhere) &&
          caller != nullptr && is_class_method(*caller) && caller->name == name && e != caller &&
          is_class_method(*e) && !(of_this && parts.rest.empty()) && hands_on_its_name(*e)) {
        CallLink held;
        held.evidence.member = true;
        held.evidence.decisive = true;
        return held;
      }
      // C#: an object nothing types (`module.Find()` in a `Find` of the
      // caller's class, a `var` of a call's result) is as likely another
      // class's: the resolver links it only where one file of the project
      // has a method of the name.
      const bool csharp_guess = file_.language == parser::Language::CSharp && type.empty() && !from_this &&
                                !root.empty() && root != "base";
      // PHP: so is `$handler->isHandling()` of a `foreach` over handlers in
      // a class with an `isHandling` of its own (Monolog's Logger), and a
      // call on a property nothing types (`$this->stream->getSize()` in a
      // decorator's own `getSize`, the stream it wraps).
      const bool php_guess = file_.language == parser::Language::Php && type.empty() && root.starts_with('$') &&
                             (root != "$this" ? !from_this : receiver != root);
      // Ruby: an object nothing types (`@links.first.to_feed(rss)`, a
      // block's `t.have_required_values?`) in a file where three class
      // hierarchies or more define the method (rss's makers: a `to_feed` per
      // element class) is any of them, or another file's: no guess. (Of
      // two, a delegator and the class it hands the work to, RubyGems'
      // `ui.say` of UserInteraction over StreamUI, or a null object and the
      // real one, rake's InvocationChain, the guess was right.)
      const bool ruby_guess = file_.language == parser::Language::Ruby && type.empty() && !from_this &&
                              ruby_hierarchies_defining(name) > 2;
      // (Nor, C#, a route through a base's property, `this.CompoundFile.
      // SetData (this, data)`, where none of the own class's overloads of
      // the name takes as many arguments: the property's class holds the
      // method, which the resolver finds along the route.)
      const bool csharp_unfit_guess =
          file_.language == parser::Language::CSharp && routed && e->parent &&
          std::ranges::none_of(named(e->name), [&](const ParsedEntity* other) {
            return other->kind == e->kind && other->parent == e->parent && fit(*other, call.arguments.size(), {}) >= 0;
          });
      // TypeScript: `state.tr.lift(range, target)` on a local nothing types
      // (a parameter another package's function type declares, `any`) runs
      // some object's method, never the module's own function of the name
      // (ProseMirror's `export const lift: Command`) nor a helper declared
      // in a function (Effect's `const offer = (data) => mailbox.offer(data)`),
      // which no object holds as a member: neither the link nor a fallback.
      // (So does one from the file's own code on a name it binds: Effect's
      // layers are `Effect.gen(function* () {..})` given to a module's
      // const, whose locals, `mailbox` among them, are the file's. Not an
      // object literal the file binds, which may hold the function: `const
      // api = { offer }`.)
      const auto bound_by_file = [&] {
        if (caller != nullptr && caller != file_entity_) return false;
        const std::string local(root);
        const auto bound = locals_.find(nullptr);
        const auto literal = literal_locals_.find(nullptr);
        return bound != locals_.end() && bound->second.contains(local) &&
               (literal == literal_locals_.end() || !literal->second.contains(local));
      };
      const bool module_function_guess =
          typescript && type.empty() && !from_this && !root.empty() && e->kind == parser::NodeKind::Function &&
          !e->property_only && (!e->parent || enclosing_function(e) != nullptr) &&
          (bound_locally(caller, root) || bound_by_file());
      if (ruby_guess) {
        CallLink held;
        held.evidence.member = true;
        held.evidence.decisive = true;
        return held;
      }
      if (!module_function_guess) {
        if (!python_guess && !(untyped_ts && !from_this) && !this_field && !csharp_guess && !php_guess &&
            !csharp_unfit_guess)
          return target(e);
        own_method = true;
      }
    }
  CallLink link;
  link.evidence.member = true;
  link.evidence.own_method = own_method;
  // (What a declared variable is, whichever class the call reaches: its
  // own, or a base in another file of a class this file defines.)
  link.evidence.const_object = const_object;
  link.evidence.mutable_object = plain_variable && !const_object;
  link.evidence.own_field = file_.language == parser::Language::Cpp && parts.plain_receiver && parts.rest.empty() &&
                            !root_is_local && route.fields.size() == 1 && route.fields.front().name == root &&
                            caller != nullptr;
  // JavaScript: `processor = tokenizer(css)` or `this.tokenizer =
  // tokenizer(this.input)` of `let tokenizer = require('./tokenize')`
  // holds what the module's function makes, as `require('./tokenize')(css)`
  // would (see kFactoryResultMember): a function of that module, the
  // object its factory returns holds, whatever the module calls the
  // factory (`module.exports = function tokenizer`, kept as its exports).
  // (Not through an ES default import: axios's `composeSignals(..)` returns
  // an object given `signal.unsubscribe = () => ..`, which the module's
  // function of the name, a local of the factory, is not; the match by
  // name in the factory's file takes the one given to the object.)
  if (file_.language == parser::Language::JavaScript && route.holder.ends_with("()") && route.fields.size() == 1 &&
      route.fields.front().kind == parser::FieldHop::Kind::Returns && route.fields.front().name.empty()) {
    const std::string made = route.holder.substr(0, route.holder.size() - 2);
    if (parser::is_identifier(made) && named(made).empty())
      if (auto imported = imported_.find(made); imported != imported_.end())
        for (const parser::ImportBinding& binding : imported->second)
          if (binding.member.empty() && !binding.default_export && binding.module.starts_with('.'))
            link.evidence.modules.push_back(
                {binding.module, joined_path({parser::kFactoryResultMember, name}), made});
  }
  link.evidence.holder = std::move(route.holder);
  link.evidence.fields = std::move(route.fields);
  link.evidence.guard = guard;
  link.evidence.guard_module = guard_module;
  if (class_elsewhere) {
    link.evidence.owner = std::string(type_class);
    // Java: the package the file's imports take the class from, which the
    // resolver holds against the packages of the project's classes of the
    // name (jsch's own `GSSContext` beside `import org.ietf.jgss.
    // GSSContext;`, its `Signature` beside `import java.security.*;`).
    mark_written(link.evidence);
    // A path through a module imported for its types alone: that module
    // holds the type, as a value import's path says (a package's, whose
    // objects are none of the project's).
    if (foreign_path && !imported_.contains(std::string(type_head)))
      for (const parser::ImportBinding& binding : type_only_bindings(type_head))
        link.evidence.modules.push_back(
            {binding.module, joined_path({member_of(binding), type.substr(type_head.size() + 1), name}),
             std::string(type_head)});
    link.evidence.arrow = declared && callee.substr(receiver.size()).starts_with("->");
    link.evidence.bare_owner = bare_type;
    link.evidence.owner_scope = type_scope;
    // PHP: an object of a class the file imports only under another name
    // (`$o = new OtherGit()` of `use App\Other\Git as OtherGit;`), which
    // the local keeps by its class's own name: that `use`'s namespace.
    if (file_.language == parser::Language::Php && link.evidence.owner_scope.empty())
      link.evidence.owner_scope = parser::php_aliased_namespace(type_class, file_.imports);
    if (file_.language == parser::Language::Cpp && declared && bare_type && type_scope.empty())
      link.evidence.owner_lookup = parser::owner_lookup_text(caller ? std::string_view(caller->cpp_scope) : "",
                                                             file_.used_namespaces, file_.used_names, type_class);
    // A class the file takes from a star import (lzma's `from _lzma import
    // *` and `LZMACompressor()`): one of those modules holds it.
    if (file_.language == parser::Language::Python && type == type_class && !imported_.contains(std::string(type)))
      for (const std::string& module : star_modules_)
        link.evidence.modules.push_back({module, joined_path({type_class, name}), {}});
    // A type parameter (`K leftTask`, `T_SPLITR s`: upper case by custom)
    // stands for some class bounded elsewhere, which the file does not say.
    const bool type_parameter = std::ranges::none_of(type_class, [](char c) { return c >= 'a' && c <= 'z'; });
    link.evidence.decisive = declared_elsewhere && rules_.declared_types_decide && !type_parameter;
  } else if (parser::is_identifier(object)) {
    link.evidence.owner = std::string(object);
    link.evidence.loose_owner = true;
  }
  if (builtin_method) {
    // Most likely the built-in type's own method: only a class named like
    // the object, or the class it is declared with, may say otherwise.
    // (Through a field route only its class may say otherwise: the
    // evidence is decisive with no other owner.)
    // (Nor a Ruby object `Foo.new` made: its class may define the name.)
    if (!link.evidence.loose_owner && !declared_elsewhere && !routed &&
        !(made_elsewhere && file_.language == parser::Language::Ruby))
      return not_a_call;
    link.evidence.decisive = true;
  }
  return link;
}

}  // namespace graph
