// build_file_graph and its ids; see file_graph.h.
#include "parse/file_graph.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/siphash.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/call_evidence.h"
#include "parse/cpp_class_scope.h"
#include "parse/written_base.h"
#include "parse/python_base_order.h"
#include "parse/python_nested_classes.h"
#include "parse/python_property_list.h"
#include "parse/ruby_ancestors.h"
#include "parse/rust_features.h"
#include "parse/rust_smart_pointers.h"
#include "parse/call_linking.h"
#include "parse/call_rules.h"
#include "parse/flow_ids.h"
#include "parse/go_platform.h"
#include "parse/import_bindings.h"
#include "parse/repeated_calls.h"
#include "parse/ts_types.h"
#include "parse/type_names.h"

namespace graph {
namespace {

using parser::CodeEdge;
using parser::CodeNode;
using parser::EdgeRelation;
using parser::NodeKind;
using parser::ParsedEntity;

std::string clean(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '/' || c == '\\' || c == '.' || c == '-' || c == ' ') c = '_';
  return base::to_lower_unicode(out);
}

// clean(path): every id of a file starts with it, and ids are made by the
// thousand for the same path, so the last one made on this thread is kept.
const std::string& cleaned_path(std::string_view path) {
  thread_local std::string last_path;
  thread_local std::string last_cleaned;
  thread_local bool any = false;
  if (!any || path != last_path) {
    last_path.assign(path);
    last_cleaned = clean(path);
    any = true;
  }
  return last_cleaned;
}

std::string kind_word(NodeKind kind) { return base::ascii_lower(parser::node_kind_label(kind)); }

// The entities of a given name, in list order, found by scanning the list:
// enough for one question.
class ScannedNames {
 public:
  explicit ScannedNames(const std::vector<ParsedEntity>& entities) : entities_(entities) {}
  // Calls visit(entity) for each entity named `name` until it returns true.
  template <typename Visit>
  void each(std::string_view name, Visit visit) const {
    for (const ParsedEntity& e : entities_)
      if (e.name == name && visit(e)) return;
  }

 private:
  const std::vector<ParsedEntity>& entities_;
};

// The same from an index by name made once: building a file's graph asks
// for names again and again, and a scan for each would grow with the square
// of the file.
class IndexedNames {
 public:
  explicit IndexedNames(const std::vector<ParsedEntity>& entities) {
    by_name_.reserve(entities.size());
    for (const ParsedEntity& e : entities) by_name_[e.name].push_back(&e);
  }
  template <typename Visit>
  void each(std::string_view name, Visit visit) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return;
    for (const ParsedEntity* e : found->second)
      if (visit(*e)) return;
  }

 private:
  std::unordered_map<std::string_view, std::vector<const ParsedEntity*>> by_name_;
};

template <typename Names>
const ParsedEntity* first_named(const Names& names, std::string_view name) {
  const ParsedEntity* first = nullptr;
  names.each(name, [&](const ParsedEntity& e) {
    first = &e;
    return true;
  });
  return first;
}

bool is_callable(NodeKind kind) { return parser::is_callable_kind(kind); }
bool is_class_like(NodeKind kind) { return parser::is_class_like_kind(kind); }

// Among the entities named `name` (and accepted by `accept`) the one starting
// last at or before `line`, ties to the later; else the first accepted one.
template <typename Names, typename Accept>
const ParsedEntity* nearest_before(const Names& names, std::string_view name, std::uint64_t line, Accept accept) {
  const ParsedEntity* best = nullptr;
  const ParsedEntity* first = nullptr;
  names.each(name, [&](const ParsedEntity& e) {
    if (!accept(e)) return false;
    if (!first) first = &e;
    if (e.start_line <= line && (!best || e.start_line >= best->start_line)) best = &e;
    return false;
  });
  return best ? best : first;
}

template <typename Names>
std::string entity_id(std::string_view path, const ParsedEntity& entity, const Names& names) {
  std::string id = node_id(path, entity.kind, entity.name);
  int same = 0;
  names.each(entity.name, [&](const ParsedEntity& e) { return e.kind == entity.kind && ++same > 1; });
  if (same > 1) id += "__l" + std::to_string(entity.start_line);
  return id;
}

// Whether two texts give the same id text (clean(a) == clean(b)), checked
// without allocating when both are ASCII, as nearly all names are.
bool same_id_text(std::string_view a, std::string_view b) {
  auto ascii = [](std::string_view t) {
    return std::ranges::all_of(t, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (!ascii(a) || !ascii(b)) return clean(a) == clean(b);
  if (a.size() != b.size()) return false;
  auto folded = [](char c) {
    if (c == '/' || c == '\\' || c == '.' || c == '-' || c == ' ') return '_';
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

// The suffix that sets apart an entity whose id an earlier entity of another
// name already holds (`Final` and `final`): made from the exact name, so it
// stays the same whatever else the file holds.
std::string collision_suffix(std::string_view name, int attempt) {
  base::SipHash13 hash;
  hash.update(name);
  std::string suffix = fmt::format("__u{:08x}", static_cast<std::uint32_t>(hash.finish()));
  if (attempt > 0) suffix += "_" + std::to_string(attempt);
  return suffix;
}

// Each id's first holder. Keys view the ids of the list unique_entity_ids
// returns (reserved up front, so they never move).
using IdClaims = std::unordered_map<std::string_view, const ParsedEntity*>;

// The ids of all the file's entities, in list order: entity_id, and for an
// id that an earlier entity of a different name holds, that id with a
// suffix. Entities of the same name, kind and start line keep one id (the
// graph stores the first of them). `claims` gets each id's holder.
template <typename Names>
std::vector<std::string> unique_entity_ids(std::string_view path, const std::vector<ParsedEntity>& entities,
                                           const Names& names, IdClaims* claims = nullptr) {
  IdClaims local;
  IdClaims& held = claims ? *claims : local;
  held.reserve(entities.size());
  std::vector<std::string> ids;
  ids.reserve(entities.size());
  for (const ParsedEntity& e : entities) {
    std::string id = entity_id(path, e, names);
    for (int attempt = 0;; ++attempt) {
      auto at = held.find(id);
      if (at == held.end() || at->second->name == e.name) break;
      id = entity_id(path, e, names) + collision_suffix(e.name, attempt);
    }
    ids.push_back(std::move(id));
    held.try_emplace(ids.back(), &e);
  }
  return ids;
}

// Whether another entity of the list, of another name, could give `entity`'s
// id: only then need the whole file's ids be made to know its own.
bool may_collide(const ParsedEntity& entity, const std::vector<ParsedEntity>& entities) {
  for (const ParsedEntity& e : entities)
    if (e.kind == entity.kind && e.name != entity.name && same_id_text(e.name, entity.name)) return true;
  return false;
}

std::string normalise_callee(std::string_view text);

template <typename Names>
const ParsedEntity* first_call_target(const Names& names, std::string_view name) {
  const ParsedEntity* found = nullptr;
  names.each(name, [&](const ParsedEntity& e) {
    if (!is_call_target_kind(e.kind)) return false;
    found = &e;
    return true;
  });
  return found;
}

// The target a route names as its handler: an entity of the file that the
// text names (the whole text, then its last "::" or "." segment), else the
// placeholder "call_" + normalised text. Calls go through the call linker.
template <typename Names, typename IdOf>
std::string call_target(std::string_view callee, const Names& names, IdOf id_of) {
  std::size_t colons = callee.rfind("::");
  std::string_view last_colon = colons == std::string_view::npos ? callee : callee.substr(colons + 2);
  std::size_t dot = callee.rfind('.');
  std::string_view last_dot = dot == std::string_view::npos ? callee : callee.substr(dot + 1);
  for (std::string_view candidate : {callee, last_colon, last_dot})
    if (const ParsedEntity* e = first_call_target(names, candidate)) return id_of(*e);
  return "call_" + normalise_callee(callee);
}

std::string normalise_callee(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    char mapped = '_';
    if (c >= 'A' && c <= 'Z') mapped = static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) mapped = static_cast<char>(c);
    if (mapped == '_' && !out.empty() && out.back() == '_') continue;
    // Each non-ASCII character is one "_": its continuation bytes fold into
    // the run anyway.
    out += mapped;
  }
  std::size_t start = out.find_first_not_of('_');
  if (start == std::string::npos) return {};
  std::size_t end = out.find_last_not_of('_');
  return out.substr(start, end - start + 1);
}

std::string import_id(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '.' || c == '/' || c == ' ' || c == '"' || c == '\'' || c == '-' || c == ';' || c == '\\') c = '_';
  const std::string lowered = base::to_lower_unicode(out);
  std::string id = "import_" + lowered;
  // An underscore of the text reads like the characters made one: Trio's
  // `from ._abc import X` (its own module) and `from ..abc import X` (the
  // parent package's) gave one node, shared by every file importing either,
  // whose text was the last writer's, so one file's import was read as the
  // other's. So do capitals: SQLAlchemy's `from .sqltypes import NUMERIC`
  // and `from .sqltypes import Numeric` are two names of one file, and the
  // second import vanished into the first. A text holding an underscore or
  // a capital keeps the plain form with a digest of itself after "~" (no
  // name character), so no two texts share a node; the same text in two
  // files still does.
  if (text.find('_') != std::string_view::npos || lowered != out) {
    base::SipHash13 hash;
    hash.update(text);
    id += fmt::format("~{:08x}", static_cast<std::uint32_t>(hash.finish()));
  }
  return id;
}

std::string import_name(parser::Language language, std::string_view text) {
  return parser::import_stored_text(language, text);
}

using FieldList = std::vector<std::pair<std::string, std::string>>;

// The fields the walker found in each C++ class, Go or Rust struct of the
// file (its "this." locals, Rust's "self." ones), in the order written: a
// class's node keeps their declared types (in its return_type column,
// which a class otherwise leaves empty) for calls through them from other
// files. A field belongs to the class of
// its name whose rows hold its line.
std::unordered_map<const ParsedEntity*, FieldList> class_fields(const parser::ParsedFile& file) {
  std::unordered_map<const ParsedEntity*, FieldList> out;
  std::unordered_map<std::string_view, std::vector<const ParsedEntity*>> classes;
  std::unordered_map<std::string_view, std::vector<const ParsedEntity*>> methods;
  for (const ParsedEntity& e : file.entities) {
    if (is_class_like(e.kind)) classes[e.name].push_back(&e);
    if (e.kind == NodeKind::Method && e.parent) methods[e.name].push_back(&e);
  }
  // (A Rust struct's or enum's fields are its "self." locals, a variant's
  // "Variant.0"; "self.<R>" is a type parameter's bound and
  // "self.Self::NodeId" an impl's associated type, no field.)
  const bool rust = file.language == parser::Language::Rust;
  const std::string_view prefix = rust ? "self." : "this.";
  for (const parser::ParsedLocal& local : file.locals) {
    if (!local.name.starts_with(prefix) || local.type.empty()) continue;
    if (rust && (local.name.find('<') != std::string::npos || local.name.find("::") != std::string::npos)) continue;
    const std::uint64_t row = local.line == 0 ? 0 : local.line - 1;
    auto named = classes.find(local.scope);
    // `constructor(public values_ = new Map())`: a field its method's
    // parameter declares, of the method's class.
    if (named == classes.end())
      if (auto method = methods.find(local.scope); method != methods.end())
        for (const ParsedEntity* e : method->second)
          if (e->start_line <= row && row <= e->end_line) {
            named = classes.find(*e->parent);
            break;
          }
    if (named == classes.end()) continue;
    for (const ParsedEntity* cls : named->second)
      if (cls->start_line <= row && row <= cls->end_line) {
        out[cls].emplace_back(local.name.substr(prefix.size()), local.type);
        break;
      }
  }
  return out;
}

// Whether a Python type text is a collection of a class (`list[Type]`,
// "[]Type"; `dict[str, list[Rule]]`, "{}[]Rule"): a field of it is kept,
// for the resolver to take its elements out of it.
bool python_collection_of_class(std::string_view type) {
  if (!parser::python_collection_type(type)) return false;
  while (parser::python_collection_type(type)) type.remove_prefix(2);
  return parser::python_class_name(type) && parser::is_identifier(type.substr(type.rfind('.') + 1));
}

// Whether a Python type text names a class's method, whose result the
// field holds (`IOLoop.current` of `self.io_loop = IOLoop.current()`):
// kept for the resolver to read that method's declared result.
bool python_method_of_class(std::string_view type) {
  const std::size_t dot = type.rfind('.');
  if (dot == std::string_view::npos || dot + 1 >= type.size()) return false;
  const std::string_view method = type.substr(dot + 1);
  return method.front() >= 'a' && method.front() <= 'z' && parser::is_identifier(method) &&
         parser::python_class_name(type.substr(0, dot));
}

// Whether the class `cls` of the file defines `__getattr__` with a declared
// result: an attribute it lacks is then an object of that result's class.
bool python_has_dynamic_attributes(const parser::ParsedFile& file, const ParsedEntity& cls) {
  return std::ranges::any_of(file.entities, [&](const ParsedEntity& e) {
    return e.kind == NodeKind::Method && e.name == "__getattr__" && e.parent == cls.name && e.return_type &&
           e.start_line >= cls.start_line && e.end_line <= cls.end_line;
  });
}

// What `self.<property>.<method>()` names of the class `cls` whose
// property getter gives a class object (`return zmq.Context`) or one of
// several: "zmq.Context.instance", or the alternatives of each as an
// either text; "" for a property of any other result, or no property.
std::string python_property_class_method(const parser::ParsedFile& file, const ParsedEntity& cls,
                                         std::string_view property, std::string_view method) {
  if (method.empty() || !(method.front() >= 'a' && method.front() <= 'z')) return {};
  for (const ParsedEntity& e : file.entities) {
    if (e.kind != NodeKind::Method || e.name != property || !e.parent || *e.parent != cls.name || !e.return_type ||
        e.start_line < cls.start_line || e.end_line > cls.end_line ||
        std::ranges::none_of(e.decorators,
                             [](const parser::ParsedDecorator& d) { return parser::python_property_decorator(d.name); }))
      continue;
    const std::vector<std::string_view> either = parser::python_either_types(*e.return_type);
    if (either.empty()) {
      // (One class a getter gives, as `return zmq.Context` keeps it.)
      if (!e.return_type_inferred || !parser::python_class_name(*e.return_type)) return {};
      return *e.return_type + "." + std::string(method);
    }
    std::string out(parser::python_either_mark());
    for (std::size_t at = 0; at < either.size(); ++at) out += (at ? "|" : "") + std::string(either[at]) + "." + std::string(method);
    return out;
  }
  return {};
}

// The fields each Python class of the file is given by its methods
// (`self.core = _SectionCore()` in `__init__`), as the last typed binding
// in the class's rows says; one given what a method of the file returns
// (`self.project = self._Add(...)`) holds the class those methods agree
// on. Its node keeps them as a C++ class keeps its fields, for calls made
// through them from other files (`properties.VALUES.core.project.Get()`).
std::unordered_map<const ParsedEntity*, FieldList> python_class_fields(const parser::ParsedFile& file) {
  std::vector<const ParsedEntity*> classes;  // by first row
  std::map<std::string_view, std::string, std::less<>> returned;  // by method name, "" where they differ
  for (const ParsedEntity& e : file.entities) {
    if (e.kind == NodeKind::Class) classes.push_back(&e);
    if (e.kind != NodeKind::Method) continue;
    // (A method that returns its own object names no class of its own.)
    const std::string type = e.return_type == parser::python_self_type() ? std::string() : e.return_type.value_or("");
    auto [held, fresh] = returned.try_emplace(e.name, type);
    if (!fresh && held->second != type) held->second.clear();
  }
  std::ranges::stable_sort(classes, {}, &ParsedEntity::start_line);
  // The innermost class whose rows hold `row`: of those, the one that starts last.
  auto class_at = [&](std::uint64_t row) -> const ParsedEntity* {
    auto after = std::ranges::upper_bound(classes, row, {}, &ParsedEntity::start_line);
    for (auto it = after; it != classes.begin();) {
      --it;
      if ((*it)->end_line >= row) return *it;
    }
    return nullptr;
  };
  std::unordered_map<const ParsedEntity*, std::map<std::string, std::string, std::less<>>> found;
  // Every field a class with `__getattr__` sets, typed or not: an
  // attribute it sets is never the hook's (`self.initialized = False` of a
  // plugin manager whose `__getattr__` makes registers).
  std::unordered_map<const ParsedEntity*, std::set<std::string, std::less<>>> set_by_dynamic;
  // Every attribute a class's methods set on its objects: what no class
  // types is kept all the same, so that a call of it (`self._func.dispatch(t)`
  // of `self.dispatch = lru_cache()(self._dispatch)`) is known to run the
  // attribute, not another class's method of the name.
  std::unordered_map<const ParsedEntity*, std::set<std::string, std::less<>>> set_by_methods;
  for (const parser::ParsedLocal& local : file.locals) {
    if (local.name.starts_with("self.") && local.name.find('.', 5) == std::string::npos)
      if (const ParsedEntity* cls = class_at(local.line == 0 ? 0 : local.line - 1)) {
        if (python_has_dynamic_attributes(file, *cls)) set_by_dynamic[cls].insert(local.name.substr(5));
        if (parser::is_identifier(local.name.substr(5))) set_by_methods[cls].insert(local.name.substr(5));
      }
    // (A class body's own `template = HTML(...)` is read by its objects
    // as a field is; a method's plain locals are not.)
    const bool class_body = local.name.find('.') == std::string::npos &&
                            (parser::python_class_name(local.type) || python_collection_of_class(local.type)) &&
                            local.last_line == 0;
    // (A field given a chain of the object's fields is followed in its own
    // file only: to other files it says no more than an untyped binding.)
    if ((!local.name.starts_with("self.") && !class_body) || local.type.empty() || parser::python_self_chain(local.type) ||
        (!class_body && local.name.find('.', 5) != std::string::npos))
      continue;
    const ParsedEntity* cls = class_at(local.line == 0 ? 0 : local.line - 1);
    if (cls == nullptr || (class_body && local.scope != cls->name)) continue;
    const std::string field = class_body ? local.name : local.name.substr(5);
    std::string type = local.type;
    if (type.starts_with("self.")) {
      const std::string_view called = std::string_view(type).substr(5);
      // `self.context = self.Context.instance()` of a property giving a
      // class (or one of several): what that class's method returns, for
      // the resolver to read as for `zmq.Context.instance()`.
      if (const std::size_t dot = called.find('.'); !class_body && dot != std::string_view::npos &&
                                                    parser::is_identifier(called.substr(0, dot)) &&
                                                    parser::is_identifier(called.substr(dot + 1)))
        if (const std::string made = python_property_class_method(file, *cls, called.substr(0, dot),
                                                                  called.substr(dot + 1));
            !made.empty()) {
          found[cls][field] = made;
          continue;
        }
      auto held = returned.find(called);
      // `self.ops = self.ops_class(self)` of no method `ops_class` in the
      // file: a class attribute, which an heir in another file may set
      // (`ops_class = DatabaseOperations` in each backend). Kept as
      // written, for the resolver to read that attribute on the object's
      // own class.
      if (held == returned.end() && !class_body && parser::is_identifier(called)) {
        found[cls][field] = std::move(type);
        continue;
      }
      type = held == returned.end() ? std::string() : held->second;
    }
    // A class by its capital; `list`, `dict`, a collection's mark and what a
    // function made say nothing a call through the field could use.
    // (A module the file imports is kept by its mark, for the resolver.)
    if ((!parser::python_class_name(type) || parser::python_collection_type(type) || parser::python_iterated_type(type)) &&
        !python_collection_of_class(type) && !python_method_of_class(type) &&
        !type.starts_with(parser::python_module_field_mark()) && !type.starts_with(parser::python_either_mark())) {
      found[cls].erase(field);
      continue;
    }
    if (class_body) found[cls].try_emplace(field, std::move(type));
    else found[cls][field] = std::move(type);
  }
  // A property is read as a field: `@property def app(self) ->
  // Application` holds an Application (`event.app.exit()` from another
  // file), where no method gives the class a field of that name.
  for (const ParsedEntity& e : file.entities) {
    if (e.kind != NodeKind::Method || !e.return_type || !parser::python_class_name(*e.return_type) ||
        parser::python_collection_type(*e.return_type) ||
        std::ranges::none_of(e.decorators, [](const parser::ParsedDecorator& d) {
          return parser::python_property_decorator(d.name);
        }))
      continue;
    if (const ParsedEntity* cls = class_at(e.start_line); cls && e.parent && *e.parent == cls->name)
      found[cls].try_emplace(e.name, *e.return_type);
  }
  for (auto& [cls, names] : set_by_dynamic)
    for (const std::string& name : names) found[cls].try_emplace(name, std::string(parser::python_no_class_type()));
  for (auto& [cls, names] : set_by_methods)
    for (const std::string& name : names) {
      auto& fields = found[cls];
      if (auto held = fields.find(name); held == fields.end() || held->second.empty())
        fields[name] = std::string(parser::python_set_field_type());
    }
  std::unordered_map<const ParsedEntity*, FieldList> out;
  for (auto& [cls, fields] : found)
    for (auto& [name, type] : fields)
      if (!type.empty()) out[cls].emplace_back(name, std::move(type));
  // The order of a class's bases, which its links to them lose: the
  // inheritance markers follow their class, in the order written.
  for (const ParsedEntity* cls : classes) {
    std::vector<std::string_view> bases;
    for (const ParsedEntity& e : file.entities)
      if (e.kind == NodeKind::Type && e.parent == cls->name && e.start_line == cls->start_line && !e.targets.empty() &&
          e.name.find("::extends::") != std::string::npos)
        bases.push_back(e.targets.front());
    if (std::string order = parser::encode_python_base_order(bases); !order.empty())
      out[cls].emplace_back(std::string(parser::python_base_order_field()), std::move(order));
  }
  // The classes its body defines, by name and start row (the row a node's
  // id keeps where its file holds several classes of the name): of a
  // module's `Exchange.Bind` and `Queue.Bind`, `methods.Exchange.Bind(..)`
  // makes the one Exchange holds. (`classes` is sorted by start row: a
  // class's innermost holder is the nearest before it whose rows hold it.)
  std::unordered_map<const ParsedEntity*, std::vector<std::pair<std::string_view, std::uint64_t>>> nested_in;
  for (std::size_t at = 0; at < classes.size(); ++at)
    for (std::size_t before = at; before-- > 0;)
      if (classes[before]->start_line < classes[at]->start_line && classes[before]->end_line >= classes[at]->end_line) {
        nested_in[classes[before]].emplace_back(classes[at]->name, classes[at]->start_line);
        break;
      }
  for (const auto& [cls, nested] : nested_in)
    out[cls].emplace_back(std::string(parser::python_nested_classes_field()),
                          parser::encode_python_nested_classes(nested));
  // Its properties, which a call through an heir's object in another file
  // (`self.Context()`) must not take for the getter.
  std::unordered_map<const ParsedEntity*, std::vector<std::string_view>> properties;
  for (const ParsedEntity& e : file.entities)
    if (e.kind == NodeKind::Method && e.parent &&
        std::ranges::any_of(e.decorators,
                            [](const parser::ParsedDecorator& d) { return parser::python_property_decorator(d.name); }))
      if (const ParsedEntity* cls = class_at(e.start_line); cls && *e.parent == cls->name &&
                                                            std::ranges::find(properties[cls], e.name) == properties[cls].end())
        properties[cls].push_back(e.name);
  for (const auto& [cls, names] : properties)
    if (std::string listed = parser::encode_python_properties(names); !listed.empty())
      out[cls].emplace_back(std::string(parser::python_property_field()), std::move(listed));
  return out;
}

// The order of each Ruby class's and module's bases, which its links to
// them lose: the order Ruby looks a method up in (its included modules,
// the last included first, then its superclass), kept on its node as a
// Python class's node keeps its own, so that a method the class does not
// define is the nearest ancestor's in other files too.
std::unordered_map<const ParsedEntity*, FieldList> ruby_class_fields(const parser::ParsedFile& file) {
  std::unordered_map<const ParsedEntity*, FieldList> out;
  for (const ParsedEntity& cls : file.entities) {
    if (cls.kind != NodeKind::Class) continue;
    if (std::string order = parser::encode_python_base_order(parser::ruby_bases_in_lookup_order(file.entities, cls.name));
        !order.empty())
      out[&cls].emplace_back(std::string(parser::python_base_order_field()), std::move(order));
  }
  return out;
}

// What each module-level variable of a Python file holds, as its last
// binding says (`status = err`, `_log_manager = _LogManager()`): the
// module's FILE node keeps them, as a class keeps its fields, for calls
// made through the module from other files (`log.status.Print()`). A
// binding that says nothing (`x = compute()`) after a typed one leaves the
// name out.
FieldList module_variables(const parser::ParsedFile& file) {
  std::map<std::string, std::pair<std::uint64_t, std::string>, std::less<>> last;
  for (const parser::ParsedLocal& local : file.locals) {
    if (local.scope != file.file_path || local.name.empty() || local.name.find('.') != std::string::npos) continue;
    auto [held, fresh] = last.try_emplace(local.name, local.line, local.type);
    if (fresh) continue;
    if (!local.type.empty() && local.line >= held->second.first) held->second = {local.line, local.type};
    else if (local.line > held->second.first) held->second = {local.line, std::string()};
  }
  FieldList out;
  // (A TypeScript name given another's value, `const a = b.c`, is read in
  // its own file only: no type another file could follow.)
  const bool typescript = file.language == parser::Language::TypeScript || file.language == parser::Language::Tsx;
  // (A Python collection is the built-in it is to other files, whose
  // methods are the language's; a loop's element, and what another file's
  // class's field holds, are read in their own file only.)
  const bool python = file.language == parser::Language::Python;
  for (auto& [name, held] : last) {
    if (python && held.second.starts_with(parser::python_sequence_mark())) held.second = "list";
    else if (python && held.second.starts_with(parser::python_mapping_mark())) held.second = "dict";
    if (!held.second.empty() && !(typescript && held.second.starts_with(parser::kHeldExpression)) &&
        !(python && (parser::python_iterated_type(held.second) ||
                     held.second.starts_with(parser::python_field_mark()))))
      out.emplace_back(name, std::move(held.second));
  }
  // A module variable given an object literal (`const debugLogger = {
  // warn: () => .. }`): each of the literal's own functions, by the
  // variable's name and its key, so that another file's call through the
  // variable reaches that literal's function, not another literal's of
  // the key (two loggers of one module with the same keys).
  if (typescript || file.language == parser::Language::JavaScript) {
    std::map<std::string, std::string, std::less<>> literal_functions;
    for (const parser::ParsedLocal& local : file.locals) {
      if (local.scope != file.file_path || local.object_literal_last_line == 0 || local.last_line != 0 ||
          !parser::is_identifier(local.name))
        continue;
      for (const ParsedEntity& e : file.entities)
        if (e.property_only && e.object_literal_rows && e.object_literal_rows->first + 1 >= local.line &&
            e.object_literal_rows->second + 1 == local.object_literal_last_line && parser::is_identifier(e.name))
          literal_functions.try_emplace(parser::literal_function_field(local.name, e.name),
                                        parser::literal_function_row_text(e.start_line));
    }
    // So is each function of the literal a module's function returns,
    // under that function's call (`makeA().open`): of two factories
    // returning literals of the same keys, a call through what one made
    // reaches its own literal's.
    for (const ParsedEntity& e : file.entities)
      if (e.property_only && !e.returned_by.empty() && parser::is_identifier(e.name))
        literal_functions.try_emplace(parser::literal_function_field(e.returned_by + "()", e.name),
                                      parser::literal_function_row_text(e.start_line));
    for (auto& [key, row] : literal_functions) out.emplace_back(key, std::move(row));
  }
  // A Go file built on some platforms or tags only (`// +build
  // binary_log`) says so with each variable, as its functions' signatures
  // do: of a package's files that each declare `enc`, the one built here
  // gives the type its callers' `enc.AppendKey()` runs on.
  if (file.language == parser::Language::Go && !file.go_build.empty())
    for (auto& [name, type] : out) type += std::string(parser::kGoBuildMark) + file.go_build;
  return out;
}

// The type aliases a C++ file declares outside its functions (`using json
// = nlohmann::json;`, `typedef Widget Thing;`, a class's `using Clock =
// ...`), by name with what each names: its FILE node keeps them (a C++
// file has no module variables there), so a call through an object
// declared with one in another file reaches what it names. A name the
// file gives two types is left out, and so is a type the list could not
// hold (a lambda's body).
FieldList cpp_type_aliases(const parser::ParsedFile& file) {
  // (A class's alias bears its class's name as its scope, which its
  // constructor bears too: a function's own alias lies within its lines.)
  std::unordered_multimap<std::string_view, const ParsedEntity*> callables;
  for (const ParsedEntity& e : file.entities)
    if (is_callable(e.kind)) callables.emplace(e.name, &e);
  auto in_function = [&](const parser::ParsedLocal& local) {
    const auto [first, last] = callables.equal_range(local.scope);
    return std::any_of(first, last, [&](const auto& named) {
      const ParsedEntity& function = *named.second;
      return local.line == 0 || (local.line - 1 >= function.start_line && local.line - 1 <= function.end_line);
    });
  };
  std::map<std::string, std::string, std::less<>> named;
  for (const parser::ParsedLocal& local : file.locals) {
    if (!local.name.starts_with("::") || local.type.empty() || in_function(local)) continue;
    const std::string type = local.type.find(';') == std::string::npos ? local.type : std::string();
    auto [held, fresh] = named.try_emplace(local.name.substr(2), type);
    if (!fresh && held->second != type) held->second.clear();
    // A class's member alias is kept by its class's name too
    // ("BasicIo.AutoPtr", a name the list's reader takes), so that of a
    // dozen classes' `AutoPtr` the one a type written through its class
    // (`BasicIo::AutoPtr io`) means is found.
    if (!local.scope.empty() && local.scope != file.file_path) {
      std::string_view cls = local.scope;
      if (const std::size_t last = cls.rfind("::"); last != std::string_view::npos) cls.remove_prefix(last + 2);
      auto [member, first] = named.try_emplace(fmt::format("{}.{}", cls, local.name.substr(2)), type);
      if (!first && member->second != type) member->second.clear();
    }
  }
  FieldList out;
  for (auto& [name, type] : named)
    if (!type.empty()) out.emplace_back(name, std::move(type));
  return out;
}

CodeNode node_of(const ParsedEntity& e, std::string id, const std::string& path) {
  CodeNode n;
  n.id = std::move(id);
  n.name = e.name;
  n.node_type = std::string(parser::node_kind_label(e.kind));
  n.file_path = path;
  for (const auto& d : e.decorators) n.decorators.push_back(d.name);
  n.signature = e.signature;
  if (e.default_left_out)
    n.signature = n.signature.value_or("") +
                  std::string(e.default_stand_in ? parser::kRustStandInMark : parser::kRustLeftOutMark);
  n.return_type = e.return_type;
  if (e.framework_role) n.framework_role = parser::framework_role_text(*e.framework_role);
  n.start_line = e.start_line;
  n.end_line = e.end_line;
  n.start_col = e.start_col;
  n.end_col = e.end_col;
  return n;
}

CodeEdge edge(std::string source, std::string target, EdgeRelation relation,
              std::optional<std::string> target_name = std::nullopt, std::uint64_t call_line = 0) {
  return CodeEdge{std::move(source), std::move(target), std::move(target_name), call_line, relation};
}

// The marker of the trait impl for `owner` whose block holds `method`,
// in a file that declares no type of that name.
const ParsedEntity* enclosing_foreign_impl(const std::vector<ParsedEntity>& entities, const std::string& owner,
                                           const ParsedEntity& method) {
  for (const ParsedEntity& candidate : entities)
    if (candidate.kind == NodeKind::Type && candidate.parent == owner &&
        candidate.name.find("::impl::") != std::string::npos &&
        candidate.start_line <= method.start_line && candidate.end_line >= method.end_line)
      return &candidate;
  return nullptr;
}

// The marker edges of an inheritance entity; false when no marker applies
// (the caller then ties the entity to the file).
template <typename SourceId>
bool append_marker_edge(const ParsedEntity& e, const IndexedNames& names,
                        SourceId source_id, std::vector<CodeEdge>& edges) {
  auto parent_kind = [&]() {
    const ParsedEntity* p = first_named(names, *e.parent);
    return p ? p->kind : NodeKind::Class;
  };
  if (e.targets.empty()) return false;
  const std::string& base_name = e.targets.front();
  if (e.name.find("::impl::") != std::string::npos) {
    // From the node of the type the file declares, an enum's as a
    // struct's (`impl Latch for ScopeLatch` of an enum linked nothing).
    if (e.parent) {
      const ParsedEntity* declared = first_named(names, *e.parent);
      const NodeKind kind = declared && is_class_like(declared->kind) ? declared->kind : NodeKind::Struct;
      edges.push_back(edge(source_id(kind, *e.parent), "trait_" + base::to_lower_unicode(base_name),
                           EdgeRelation::Implements, base_name));
    }
    return true;
  }
  if (e.name.find("::implements::") != std::string::npos) {
    if (e.parent)
      edges.push_back(edge(source_id(parent_kind(), *e.parent), "interface_" + base::to_lower_unicode(base_name),
                           EdgeRelation::Implements, base_name));
    return true;
  }
  if (e.name.find("::extends::") != std::string::npos) {
    if (e.parent) {
      NodeKind kind = parent_kind();
      edges.push_back(edge(source_id(kind, *e.parent), kind_word(kind) + "_" + base::to_lower_unicode(base_name),
                           EdgeRelation::Extends, base_name));
    }
    return true;
  }
  return false;
}

std::optional<parser::CodeNode> file_route_node(const std::string& path, std::string& route_id) {
  std::string np = path;
  for (char& c : np)
    if (c == '\\') c = '/';
  std::size_t slash = np.rfind('/');
  std::string file_name = slash == std::string::npos ? np : np.substr(slash + 1);
  bool page = file_name == "page.ts" || file_name == "page.js" || file_name == "page.tsx" || file_name == "page.jsx";
  bool astro = !page && base::ascii_lower(np).ends_with(".astro");
  if (!page && !astro) return std::nullopt;
  std::string_view first = page ? "/app/" : "/pages/";
  std::string_view second = page ? "app/" : "pages/";
  std::size_t at = np.find(first);
  std::size_t len = first.size();
  if (at == std::string::npos) {
    at = np.find(second);
    len = second.size();
  }
  if (at == std::string::npos) return std::nullopt;
  std::string rest = np.substr(at + len);
  if (page) {
    std::size_t last = rest.rfind('/');
    rest = last == std::string::npos ? std::string() : rest.substr(0, last);
  } else if (std::size_t dot = rest.rfind('.'); dot != std::string::npos) {
    rest = rest.substr(0, dot);
  }
  std::string route = "/";
  bool any = false;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (auto kept = route_segment(std::string_view(rest).substr(start, end - start))) {
      if (any) route += '/';
      route += *kept;
      any = true;
    }
    start = end + 1;
  }
  route_id = "fileroute_get_" + clean(route + path);
  CodeNode n;
  n.id = route_id;
  n.name = "GET " + route;
  n.node_type = "ROUTE";
  n.file_path = path;
  n.framework_role = "FileRoute";
  return n;
}

// The classes a Python class keeps in its fields (`self.lock = locks.Event()`,
// `self.kept: Fmt`, a class body's `x = Fmt()`), by the class: of what
// python_class_fields gives, the plain class names alone (its marks of
// collections, modules and other fields say no class is held).
std::unordered_map<const ParsedEntity*, FieldList> python_field_classes(const parser::ParsedFile& file) {
  std::unordered_map<const ParsedEntity*, FieldList> out = python_class_fields(file);
  for (auto& [cls, fields] : out)
    std::erase_if(fields, [](const auto& field) {
      const std::string_view type = field.second;
      return type.starts_with("self.") || type.starts_with('(') || !parser::python_class_name(type) ||
             !std::ranges::all_of(type, [](char c) { return c == '.' || c == '_' || std::isalnum(static_cast<unsigned char>(c)); });
    });
  return out;
}

// The types an entity's declarations write: a function's parameter and
// return types, a class's or struct's field types. Bases are no use of a
// type here (they are the EXTENDS and IMPLEMENTS links), nor are what a
// variable was made by in a language that writes no types.
std::vector<std::string> written_types(const parser::ParsedFile& file, const ParsedEntity& e,
                                       const std::unordered_map<const ParsedEntity*, FieldList>& fields,
                                       const std::unordered_multimap<std::string_view, std::string_view>& local_types) {
  std::vector<std::string> out;
  auto add = [&](std::string_view text) {
    for (std::string& name : parser::written_type_names(file.language, text))
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  };
  if (is_callable(e.kind) && file.language == parser::Language::Go) {
    // Go keeps its parameters' types in the declaration line alone.
    if (e.signature)
      for (const std::string& type : parser::go_signature_types(*e.signature)) add(type);
  } else if (is_callable(e.kind)) {
    for (const parser::ParsedParameter& p : e.parameters)
      if (p.type_annotation) add(*p.type_annotation);
    for (const std::string& written : e.written_annotations) add(written);
    if (e.return_type && !e.return_type_inferred) add(*e.return_type);
    // A C function keeps what it returns in its signature alone.
    else if (file.language == parser::Language::C && e.signature)
      add(parser::declared_return_type(*e.signature, e.name));
    // A C function's locals name the structs it works on (`struct linear_c
    // *lc = ti->private;`), often the only place a file's own struct is
    // named at all.
    if (file.language == parser::Language::C)
      for (auto [at, end] = local_types.equal_range(e.name); at != end; ++at) add(at->second);
  } else if (auto held = fields.find(&e); held != fields.end()) {
    for (const auto& [field, type] : held->second)
      // (A Go interface's method is no field; a TypeScript field given a
      // call's result, `x = atom(...)`, names no type.)
      // ("PeekLine().1" is a later result of one.)
      // (Nor does a type parameter's place, a base's type argument or an
      // interface's own method, which the resolver alone reads.)
      // (A Rust field's `Box<Type>` uses Type: the pointer is the library's.)
      if (!field.ends_with("()") && field.find("().") == std::string::npos && !type.ends_with("()") &&
          !parser::is_ts_type_argument_key(field) && !parser::is_ts_signature_key(field))
        add(file.language == parser::Language::Rust ? parser::rust_without_smart_pointer(type) : std::string_view(type));
  }
  return out;
}

// Whether an entity is a type a declaration may name.
bool is_named_type(const ParsedEntity& e) { return is_class_like(e.kind) && !parser::is_inheritance_marker(e.name); }

}  // namespace

std::string file_id_prefix(std::string_view path) { return clean(path); }

std::string node_id(std::string_view path, NodeKind kind, std::string_view name) {
  return cleaned_path(path) + "_" + kind_word(kind) + "_" + clean(name);
}

std::string entity_node_id(std::string_view path, const ParsedEntity& entity,
                           const std::vector<ParsedEntity>& entities) {
  const ScannedNames names(entities);
  if (!may_collide(entity, entities)) return entity_id(path, entity, names);
  return entity_node_ids(path, entities)[static_cast<std::size_t>(&entity - entities.data())];
}

std::vector<std::string> entity_node_ids(std::string_view path, const std::vector<ParsedEntity>& entities) {
  return unique_entity_ids(path, entities, IndexedNames(entities));
}

std::string resolve_call_target(std::string_view path, std::string_view callee,
                                const std::vector<ParsedEntity>& entities) {
  return call_target(callee, ScannedNames(entities),
                     [&](const ParsedEntity& e) { return entity_node_id(path, e, entities); });
}

std::optional<std::string_view> super_call_method(std::string_view callee) {
  std::string_view rest;
  if (callee.starts_with("super.")) {
    rest = callee.substr(6);
  } else if (callee.starts_with("super(")) {
    // `super().m` and Python 2's `super(Class, self).m`.
    std::size_t close = callee.find(')');
    if (close == std::string_view::npos || callee.substr(close + 1, 1) != ".") return std::nullopt;
    if (callee.substr(6, close - 6).find('(') != std::string_view::npos) return std::nullopt;
    rest = callee.substr(close + 2);
  } else {
    return std::nullopt;
  }
  if (rest.empty() || rest.find_first_of(".()") != std::string_view::npos) return std::nullopt;
  return rest;
}

std::string id_stem(std::string_view path) { return cleaned_path(path); }

std::string separate_id_stem(std::string_view path) {
  base::SipHash13 hash;
  hash.update(path);
  return fmt::format("{}__p{:08x}", cleaned_path(path), static_cast<std::uint32_t>(hash.finish()));
}

std::string moved_id(std::string_view id, std::string_view from, std::string_view to) {
  for (std::string_view prefix : {std::string_view(), parser::kBlockIdPrefix, parser::kFlowVariableIdPrefix}) {
    if (!id.starts_with(prefix)) continue;
    std::string_view rest = id.substr(prefix.size());
    if (rest.size() > from.size() && rest.starts_with(from) && rest[from.size()] == '_')
      return fmt::format("{}{}{}", prefix, to, rest.substr(from.size()));
  }
  return std::string(id);
}

void move_id_stem(FileGraph& graph, std::string_view from, std::string_view to) {
  for (parser::CodeNode& node : graph.nodes) node.id = moved_id(node.id, from, to);
  for (parser::CodeEdge& edge : graph.edges) {
    edge.source = moved_id(edge.source, from, to);
    edge.target = moved_id(edge.target, from, to);
  }
}

std::optional<std::string> route_segment(std::string_view s) {
  if (s.empty() || s == "index") return std::nullopt;
  if (s.starts_with('(') && s.ends_with(')')) return std::nullopt;
  if (s.size() > 4 && s.starts_with("[...") && s.ends_with(']')) return std::string("*");
  if (s.size() >= 2 && s.starts_with('[') && s.ends_with(']'))
    return ":" + std::string(s.substr(1, s.size() - 2));
  return std::string(s);
}

FileGraph build_file_graph(const parser::ParsedFile& file) {
  FileGraph out;
  out.file_path = file.file_path;
  const std::string& path = file.file_path;
  const auto& entities = file.entities;
  const std::string file_id = node_id(path, NodeKind::File, path);
  std::unordered_set<std::string> emitted;
  const IndexedNames names(entities);
  IdClaims claims;
  const std::vector<std::string> ids = unique_entity_ids(path, entities, names, &claims);
  auto id_of = [&](const ParsedEntity& e) -> const std::string& {
    return ids[static_cast<std::size_t>(&e - entities.data())];
  };
  // The node an edge from a child at `line` names by kind and name (a
  // parent, an inheritance source): its plain id when an entity of that
  // name holds it. When none does (the name is defined twice, and each id
  // carries its line; or an entity of another name holds it), the entity
  // of that name and kind starting last at or before the child: the plain
  // id would name no node, and the edge would point from nothing.
  auto named_id = [&](NodeKind kind, const std::string& name, std::uint64_t line) {
    std::string id = node_id(path, kind, name);
    auto holder = claims.find(id);
    if (holder != claims.end() && holder->second->name == name) return id;
    const ParsedEntity* exact = nearest_before(names, name, line, [&](const ParsedEntity& e) { return e.kind == kind; });
    return exact ? id_of(*exact) : id;
  };
  // The owner of a method: the class-like entity of the parent's name in
  // this file whatever its kind (a Rust or Go method belongs to a struct,
  // a Rust impl may extend an enum), else the class of that name. Naming it
  // a class always left the methods of structs on a node that never exists.
  auto owner_id = [&](const std::string& parent, std::uint64_t line) {
    const ParsedEntity* owner = nullptr;
    names.each(parent, [&](const ParsedEntity& candidate) {
      if (!is_class_like(candidate.kind)) return false;
      owner = &candidate;
      return true;
    });
    return owner && owner->kind != NodeKind::Class ? named_id(owner->kind, parent, line)
                                                   : named_id(NodeKind::Class, parent, line);
  };
  // (A C header's walker keeps its structs' fields too, for C++ callers;
  // a TypeScript class its declared fields' types, for calls through them
  // from other files; a JavaScript class what its constructor's `new
  // Foo()` or a comment's `@type` says of them.)
  const bool keeps_fields = parser::call_rules(file.language).field_types_stored || file.language == parser::Language::C ||
                            file.language == parser::Language::TypeScript || file.language == parser::Language::Tsx ||
                            file.language == parser::Language::JavaScript;
  const auto fields = keeps_fields                                  ? class_fields(file)
                      : file.language == parser::Language::Python ? python_class_fields(file)
                      : file.language == parser::Language::Ruby   ? ruby_class_fields(file)
                                                                  : std::unordered_map<const ParsedEntity*, FieldList>{};
  for (const ParsedEntity& e : entities) {
    const std::string& id = id_of(e);
    if (!emitted.insert(id).second) continue;
    out.nodes.push_back(node_of(e, id, path));
    if (auto held = fields.find(&e); held != fields.end()) {
      // (A Rust type's list says that its fields keep their `Box`, `Rc`
      // or `Arc`, which a list written before they were kept lacks.)
      if (file.language == parser::Language::Rust) {
        FieldList kept = held->second;
        kept.emplace_back(parser::rust_smart_pointers_kept_key(), parser::rust_smart_pointers_kept_value());
        out.nodes.back().return_type = parser::encode_field_types(kept);
      } else {
        out.nodes.back().return_type = parser::encode_field_types(held->second);
      }
    }
    // (So does a free function's, after its declared result.)
    if (e.cpp_namespace && (e.kind == NodeKind::Function || e.kind == NodeKind::Method))
      out.nodes.back().return_type = parser::with_function_scope(e.return_type.value_or(""), *e.cpp_namespace);
    // (A C++ base written bare keeps where it is looked up from, on its
    // marker: see cpp_class_scope.h. Not where the file's own macros open
    // namespaces, which the heir's scope may miss.)
    if (file.language == parser::Language::Cpp && e.kind == NodeKind::Type && e.parent && !e.return_type &&
        file.macro_namespaces.empty())
      if (const auto base = parser::marked_base(e.name); base && base->qualifier.empty() && base->heir == *e.parent)
        for (const ParsedEntity& heir : entities)
          if (heir.name == *e.parent && heir.start_line == e.start_line && is_class_like(heir.kind) &&
              heir.kind != NodeKind::Type) {
            std::string lookup = parser::base_lookup_text(heir.cpp_scope, file.used_namespaces, file.used_names, base->name);
            if (!lookup.empty()) out.nodes.back().return_type = std::move(lookup);
            break;
          }
    // (A C++ class's namespaces ride among its fields: see cpp_class_scope.h.)
    if (!e.cpp_scope.empty() && is_class_like(e.kind)) {
      std::optional<std::string>& text = out.nodes.back().return_type;
      std::string entry = parser::encode_field_types({{std::string(parser::class_scope_key()), e.cpp_scope}});
      text = text && !text->empty() ? *text + ";" + entry : std::move(entry);
    }
    if (e.kind == NodeKind::File && parser::call_rules(file.language).module_variables_stored)
      if (FieldList held = module_variables(file); !held.empty()) {
        // (A Python file's untaken branches ride beside its variables.)
        std::string text = parser::encode_field_types(held);
        if (file.language == parser::Language::Python && e.return_type && !e.return_type->empty())
          text += ';' + *e.return_type;
        out.nodes.back().return_type = std::move(text);
      }
    if (e.kind == NodeKind::File && file.language == parser::Language::Cpp) {
      // (The macros that call an argument ride after the type aliases.)
      const std::string macros = e.return_type.value_or("");
      if (FieldList held = cpp_type_aliases(file); !held.empty())
        out.nodes.back().return_type = parser::encode_field_types(held) + (macros.empty() ? "" : ";" + macros);
    }
    if (is_class_like(e.kind)) {
      auto marker_source = [&](NodeKind kind, const std::string& name) { return named_id(kind, name, e.start_line); };
      if (!append_marker_edge(e, names, marker_source, out.edges))
        out.edges.push_back(edge(file_id, id, EdgeRelation::Contains));
    } else if (e.kind == NodeKind::Function) {
      if (e.parent) out.edges.push_back(edge(owner_id(*e.parent, e.start_line), id, EdgeRelation::HasMethod));
      else out.edges.push_back(edge(file_id, id, EdgeRelation::Contains));
    } else if ((e.kind == NodeKind::Method || e.kind == NodeKind::Route) && e.parent) {
      const ParsedEntity* first = first_named(names, *e.parent);
      // A class a function of the same name returns (a JavaScript mixin,
      // named by its function) holds its methods, whichever comes first.
      const ParsedEntity* holder =
          first && is_callable(first->kind)
              ? nearest_before(names, *e.parent, e.start_line,
                               [&](const ParsedEntity& p) { return is_class_like(p.kind) && p.end_line >= e.end_line; })
              : nullptr;
      if (holder && (holder->start_line > e.start_line || holder->end_line < e.end_line)) holder = nullptr;
      if (holder) {
        out.edges.push_back(edge(id_of(*holder), id, EdgeRelation::HasMethod));
      } else if (first && is_callable(first->kind)) {
        // A definition nested in a function belongs to it; defining it
        // calls nothing (its calls, when there are any, are the calls).
        const ParsedEntity* outer = nearest_before(names, *e.parent, e.start_line,
                                                   [](const ParsedEntity& p) { return is_callable(p.kind); });
        out.edges.push_back(edge(id_of(*outer), id, EdgeRelation::Contains));
      } else if (const ParsedEntity* impl = file.language == parser::Language::Rust && !first
                                                ? enclosing_foreign_impl(entities, *e.parent, e)
                                                : nullptr) {
        // A trait impl for a type another file of the crate declares
        // (`impl From<u64> for BigInt` in bigint/convert.rs): no node of the
        // type lives here, so the impl's marker holds the method, and a
        // caller's `BigInt::from(..)` finds it through that marker's owner.
        out.edges.push_back(edge(id_of(*impl), id, EdgeRelation::HasMethod));
      } else {
        out.edges.push_back(edge(owner_id(*e.parent, e.start_line), id, EdgeRelation::HasMethod));
      }
    }
    if (e.kind == NodeKind::Route) {
      if (!e.targets.empty() && !e.targets.front().empty())
        out.edges.push_back(edge(id, call_target(e.targets.front(), names, id_of),
                                 EdgeRelation::HandlesRoute, e.targets.front()));
      else
        out.edges.push_back(edge(id, file_id, EdgeRelation::HandlesRoute, std::string()));
    }
  }

  // A definition macro's wrapper (`__se_sys_openat`) calls the body it
  // stands before, under the body's name in the expansion.
  if (file.language == parser::Language::C)
    for (const ParsedEntity& e : entities)
      if (e.kind == NodeKind::Function && e.targets.size() == 2)
        for (const ParsedEntity& body : entities)
          if (body.kind == NodeKind::Function && body.start_line == e.start_line && body.name == e.targets[0]) {
            out.edges.push_back(edge(id_of(e), id_of(body), EdgeRelation::Calls, e.targets[1], e.start_line + 1));
            break;
          }
  const CallLinker linker(file);
  // A name read as a value waits, whatever the file holds, for the
  // resolver to read the macros its file sees.
  // A call left for the resolver, marked with what it is.
  auto put_waiting = [&](const ParsedEntity& caller, const parser::ParsedCall& call, parser::CallEvidence evidence) {
    CodeEdge placeholder =
        edge(id_of(caller), "call_" + normalise_callee(call.callee), EdgeRelation::Calls, call.callee, call.line);
    placeholder.call_evidence = parser::encode_call_evidence(evidence);
    out.edges.push_back(std::move(placeholder));
  };
  for (const parser::ParsedCall& use : file.value_uses) {
    const ParsedEntity* caller = linker.caller_of(use.caller, use.line);
    if (caller == nullptr) continue;
    parser::CallEvidence evidence;
    evidence.value_use = true;
    put_waiting(*caller, use, evidence);
  }
  for (const parser::ParsedCall& call : file.calls) {
    const ParsedEntity* caller = linker.caller_of(call.caller, call.line);
    // A definition's head macro waits, as a value use does, for the
    // resolver to read the macro the file sees: only its body's calls run.
    if (call.macro_head) {
      if (caller == nullptr) continue;
      parser::CallEvidence evidence;
      evidence.macro_head = true;
      put_waiting(*caller, call, evidence);
      continue;
    }
    CallLink link = linker.link(call, caller);
    if (link.kind == CallLink::Kind::NotACall) continue;
    // A name handed to a macro is called only if the macro the file sees
    // calls it, which the resolver reads from the file that defines it:
    // the file's own answer waits for that, kept by its id.
    // So is a call written in an argument of a macro only where the macro
    // the file sees keeps that argument: "!" and the macro's place.
    const std::string gate = !call.macro_argument.empty()      ? call.macro_argument
                             : !call.in_macro_argument.empty() ? "!" + call.in_macro_argument
                                                               : std::string();
    if (!gate.empty() && (!call.macro_argument.empty() || link.evidence.macro_gate.empty())) {
      if (link.kind == CallLink::Kind::Target) {
        link.evidence = parser::CallEvidence{};
        link.evidence.macro_target = id_of(*link.target);
        // (A link within the file that the resolver makes: the mark that
        // lets a relinking of the caller take it away.)
        link.evidence.own_method = true;
      }
      link.kind = CallLink::Kind::Pending;
      link.super_base.reset();
      link.evidence.macro_gate = gate;
    }
    // A caller that names no entity is the file itself, so the edge never
    // dangles from an id that names no node.
    std::string source = caller ? id_of(*caller) : file_id;
    if (link.kind == CallLink::Kind::Target) {
      out.edges.push_back(edge(std::move(source), id_of(*link.target), EdgeRelation::Calls, call.callee, call.line));
      continue;
    }
    CodeEdge placeholder =
        edge(std::move(source), "call_" + normalise_callee(call.callee), EdgeRelation::Calls, call.callee, call.line);
    // An unbound super call keeps its base class's name, so that the base
    // defined in another file can still be found, and only it.
    placeholder.super_base = std::move(link.super_base);
    if (!link.evidence.empty() || link.evidence.arity >= 0)
      placeholder.call_evidence = parser::encode_call_evidence(link.evidence);
    out.edges.push_back(std::move(placeholder));
  }

  // The types each declaration names: a type of the file itself at once;
  // another file's waits, with what this file says of the name (its
  // imports), for the resolver that links calls across files. A name the
  // file binds otherwise, or the language's own, names no type of the
  // project; where only a match by name could say, the languages whose
  // names come through imports leave it unlinked.
  if (parser::declares_types(file.language)) {
    const auto declared_fields =
        file.language == parser::Language::Python ? python_field_classes(file) : class_fields(file);
    // The written types of C locals, by the function they are bound in.
    std::unordered_multimap<std::string_view, std::string_view> local_types;
    if (file.language == parser::Language::C)
      for (const parser::ParsedLocal& local : file.locals)
        if (!local.type.empty() && !local.name.starts_with("::") && !local.name.starts_with("this."))
          local_types.emplace(local.scope, local.type);
    const bool imports_say = file.language == parser::Language::Python ||
                             file.language == parser::Language::TypeScript || file.language == parser::Language::Tsx;
    for (const ParsedEntity& e : entities) {
      if (!is_callable(e.kind) && !is_named_type(e)) continue;
      const std::string& id = id_of(e);
      for (const std::string& written : written_types(file, e, declared_fields, local_types)) {
        const std::string_view name = parser::short_callee_name(written);
        // (A qualified name is another package's or namespace's, whatever
        // the file defines under its last name.)
        const ParsedEntity* here =
            name == written ? nearest_before(names, name, e.start_line, is_named_type) : nullptr;
        if (here) {
          if (id_of(*here) != id)
            out.edges.push_back(edge(id, id_of(*here), EdgeRelation::UsesType, std::string(name)));
          continue;
        }
        if (name == e.name) continue;
        // A C++ type named through its namespaces (`datalog::Value`) is the
        // type of that name its file sees through its headers: the
        // namespaces are no module the resolver could look in.
        const bool cpp = file.language == parser::Language::Cpp;
        parser::ParsedCall use{std::string(), cpp ? std::string(name) : written, {}, e.start_line + 1, {}};
        CallLink link = linker.link(use, nullptr);
        if (link.kind != CallLink::Kind::Pending || link.evidence.member || !link.evidence.holder.empty()) continue;
        // A TypeScript type imported for its types alone (`import type {
        // Foo }`, `import { type Foo }`) binds no value, so the linker of
        // calls finds no module for it; for a written type that import is
        // the one that says where the type is.
        if (link.evidence.modules.empty() && (file.language == parser::Language::TypeScript ||
                                              file.language == parser::Language::Tsx))
          for (const std::string& text : file.imports)
            for (parser::ImportBinding& binding : parser::type_import_bindings(file.language, text))
              if (binding.local == written && !binding.member.empty() && binding.member != "*" &&
                  binding.member != "default")
                link.evidence.modules.push_back({std::move(binding.module), std::move(binding.member), written});
        if (imports_say && link.evidence.modules.empty()) continue;
        parser::CallEvidence evidence = std::move(link.evidence);
        evidence.arity = -1;
        evidence.argument_kinds.clear();
        evidence.type_named = true;
        evidence.type_use = true;
        CodeEdge use_edge = edge(id, "call_" + normalise_callee(use.callee), EdgeRelation::UsesType, use.callee);
        use_edge.call_evidence = parser::encode_call_evidence(evidence);
        out.edges.push_back(std::move(use_edge));
      }
    }
  }

  // The file imports the modules its functions import too (what depends on
  // the file's imports, its importers' relinking, its dependency list, is
  // the same); an import made only inside functions keeps the line of the
  // first of them as its edge's call line, so that a reader of the module's
  // own names (a re-export, an import that replaces a definition) can
  // leave it out. Module-level IMPORTS edges keep 0.
  std::unordered_set<std::string> module_level;
  auto add_import = [&](const std::string& text, std::uint64_t scoped_line) {
    if (text.empty()) return;
    CodeNode n;
    n.id = import_id(text);
    if (scoped_line == 0) module_level.insert(n.id);
    else if (module_level.contains(n.id)) return;
    n.name = import_name(file.language, text);
    n.node_type = "IMPORT";
    n.file_path = path;
    CodeEdge imports = edge(file_id, n.id, EdgeRelation::Imports);
    imports.call_line = scoped_line;
    out.edges.push_back(std::move(imports));
    out.nodes.push_back(std::move(n));
  };
  for (const std::string& text : file.imports) add_import(text, 0);
  std::unordered_set<std::string> scoped_seen;
  for (const parser::ScopedImport& scoped : file.scoped_imports)
    if (scoped_seen.insert(import_id(scoped.text)).second) add_import(scoped.text, scoped.line);

  std::string route_id;
  if (auto route = file_route_node(path, route_id)) {
    out.nodes.push_back(std::move(*route));
    out.edges.push_back(edge(route_id, file_id, EdgeRelation::HandlesRoute));
  }
  parser::fold_repeated_calls(out.edges);
  return out;
}

}  // namespace graph
