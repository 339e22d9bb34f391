// What a C# receiver written as a chain of names, member reads and element
// reads holds (`columns[1]`, `streams[i].Content`), as the caller's file
// and the classes of other files declare it. The grammar gives no
// expression types, so a `var` is read through the initialiser its
// declaration keeps, and an element through the field kept beside a list
// or array ("Columns[]").
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "parse/call_linking.h"
#include "parse/call_rules.h"
#include "parse/overload_shapes.h"

namespace graph {
namespace {

using parser::ParsedEntity;

// How many `var`s one receiver is read through (a `var` given itself, or
// a cycle of them, ends there).
constexpr int kDeepestVarChain = 6;

struct Link {
  std::string name;
  bool indexed = false;
};

// The links of `a.B[i].C`, or none when the text is anything else (a
// call, a cast, a generic name, `?.`).
std::vector<Link> chain_links(std::string_view text) {
  std::vector<Link> links;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = at;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    Link link{std::string(base::trim(text.substr(at, end - at)))};
    if (!parser::is_identifier(link.name)) return {};
    std::size_t next = end;
    while (next < text.size() && text[next] == ' ') ++next;
    if (next < text.size() && text[next] == '[') {
      int depth = 0;
      std::size_t close = next;
      for (; close < text.size(); ++close) {
        if (text[close] == '[') ++depth;
        else if (text[close] == ']' && --depth == 0) break;
      }
      if (close == text.size()) return {};
      link.indexed = true;
      next = close + 1;
      while (next < text.size() && text[next] == ' ') ++next;
    }
    links.push_back(std::move(link));
    if (next == text.size()) return links;
    if (text[next] != '.') return {};
    at = next + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r')) ++at;
  }
  return {};
}

// `Holder.Method (argument)`: a static call of one argument (no comma
// outside brackets, no call after it).
struct OneArgumentCall {
  std::string_view holder;
  std::string_view method;
  std::string_view argument;
};
std::optional<OneArgumentCall> one_argument_call(std::string_view text) {
  text = base::trim(text);
  const std::size_t dot = text.find('.');
  const std::size_t open = text.find('(');
  if (dot == std::string_view::npos || open == std::string_view::npos || dot > open || !text.ends_with(')'))
    return std::nullopt;
  OneArgumentCall call{base::trim(text.substr(0, dot)), base::trim(text.substr(dot + 1, open - dot - 1)),
                       base::trim(text.substr(open + 1, text.size() - open - 2))};
  if (!parser::is_identifier(call.holder) || !parser::is_identifier(call.method) || call.argument.empty()) return std::nullopt;
  // (The parentheses open at the name close at the end: `A.f (x).g (y)` is
  // a chain, `A.f (x, y)` two arguments.)
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0 && i + 1 != text.size()) return std::nullopt;
  }
  if (base::split_outside_brackets(call.argument, ',').size() != 1) return std::nullopt;
  return call;
}

// `text` without its `/* .. */` comments (`(Variable/*!*/)e.Key`).
std::string without_block_comments(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t open = text.find("/*", at);
    if (open == std::string_view::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    at = close + 2;
  }
  return out;
}

// The simple class name a declared type was kept as (`Ns.Foo?` is Foo).
std::string simple_class(std::string_view held) {
  std::string out(base::trim(held));
  if (out.ends_with('?')) out.pop_back();
  if (const std::size_t dot = out.rfind('.'); dot != std::string::npos) out.erase(0, dot + 1);
  return parser::is_identifier(out) ? out : std::string();
}

}  // namespace

bool CallLinker::csharp_result_receiver(const ParsedEntity* caller, std::string_view call, std::string_view& type,
                                        parser::CallEvidence& route) const {
  parser::CallEvidence found;
  java_result_route(caller, call, found);
  // `cce.NonNull (x).M ()`, `Util.Checked (x).M ()`: a static method of
  // another file's class given one argument, which, when it returns its
  // own type parameter, hands back that argument, whose class the
  // resolver then takes. (A class named in lower case, `cce`, is none to
  // the route above: only a name the file binds to nothing else is taken.)
  if (std::optional<OneArgumentCall> one = one_argument_call(call)) {
    const bool holder_free = one->holder != "this" && one->holder != "base" && !bound_locally(caller, one->holder) && !imported_.contains(std::string(one->holder)) &&
                             class_named(one->holder) == nullptr && !file_binds(one->holder) &&
                             !(fields_owner(caller) && !field_type(*fields_owner(caller), one->holder).empty());
    // (The route above may take the name for a field a base in another
    // file declares, which a name this file binds to nothing is as likely
    // not: the class the call names is taken first.)
    if (holder_free)
      if (std::string given = csharp_value_kind(caller, one->argument); !given.empty()) {
        route.holder = std::string(one->holder);
        route.fields = {{std::string(one->method), false, parser::FieldHop::Kind::Returns, 1, -1, std::move(given)}};
        return true;
      }
  }
  if (found.holder.empty()) return false;
  if (!found.fields.empty()) {
    route = std::move(found);
    return true;
  }
  // (The caller's own method, `GetReader (rid).ReadUInt32 ()`: the route
  // ends at the class its result is declared as, which holds the method.
  // A platform type's is none of the project's; the guess by name stays.)
  const std::string cls = simple_class(found.holder);
  if (cls.empty() || builtin_class(cls)) return false;
  type = made_types_.emplace_back(cls);
  return true;
}

bool CallLinker::csharp_chain_receiver(const ParsedEntity* caller, std::string_view receiver, std::string_view& type,
                                       parser::CallEvidence& route) const {
  std::vector<Link> links = chain_links(base::trim(receiver));
  if (links.empty()) return false;
  bool read_through = std::ranges::any_of(links, [](const Link& l) { return l.indexed; });
  // Each `var` at the root, read as what it was given.
  for (int depth = 0; depth < kDeepestVarChain && links.front().name != "this"; ++depth) {
    if (!bound_locally(caller, links.front().name)) break;
    const std::optional<std::string_view> given = java_var_initialiser(caller, links.front().name);
    if (!given || given->empty()) break;
    std::vector<Link> head = chain_links(*given);
    // `var reader = GetReader (table, rid); reader.ReadUInt32 ()`: the
    // object is what the call returns, as its method declares.
    if (head.empty() && links.size() == 1 && !links.front().indexed && base::trim(*given).ends_with(')'))
      return csharp_result_receiver(caller, base::trim(*given), type, route);
    if (head.empty()) return false;
    if (links.front().indexed) {
      // (`x[i]` of a `var x = a[j]`: an element of an element, which no
      // declaration here says.)
      if (head.back().indexed) return false;
      head.back().indexed = true;
    }
    head.insert(head.end(), std::make_move_iterator(links.begin() + 1), std::make_move_iterator(links.end()));
    links = std::move(head);
    read_through = true;
  }
  // (A chain of two members or more after its root, `debugMetaData.
  // tablesHeap.FieldTable`, is read here too: the rest of the linking
  // follows one member only. So is one member after a field written bare,
  // `tablesHeap.TypeRefTable` of a base's field in another file, as its
  // `this.tablesHeap.TypeRefTable` is: the rest of the linking loses the
  // member there. A capitalised root may be a class, read as before.)
  const bool bare_field = links.size() == 2 && !links.front().indexed && !links.back().indexed &&
                          (std::islower(static_cast<unsigned char>(links.front().name.front())) ||
                           links.front().name.front() == '_') &&
                          !bound_locally(caller, links.front().name);
  if (!read_through && links.size() < 3 && !bare_field) return false;
  const auto hop_of = [](const Link& link) {
    return parser::FieldHop{link.indexed ? link.name + std::string(parser::kCSharpElementSuffix) : link.name, false,
                            parser::FieldHop::Kind::Field};
  };
  std::string start;
  std::vector<parser::FieldHop> hops;
  const Link& root = links.front();
  if (root.name == "this") {
    if (root.indexed) return false;
    if (auto owner = fields_owner(caller)) start = *owner;
  } else if (bound_locally(caller, root.name)) {
    // A parameter or local of a declared type (its element's when indexed).
    start = simple_class(typed_local(caller, root.indexed ? root.name + std::string(parser::kCSharpElementSuffix)
                                                          : root.name));
  } else if (!imported_.contains(root.name)) {
    // A field or property of the caller's class, written bare.
    if (auto owner = fields_owner(caller)) start = *owner;
    hops.push_back(hop_of(root));
  }
  if (start.empty() || builtin_class(start)) return false;
  for (std::size_t i = 1; i < links.size(); ++i) hops.push_back(hop_of(links[i]));
  if (hops.empty()) {
    type = made_types_.emplace_back(std::move(start));
    return true;
  }
  const std::string_view found = field_chain_type(start, hops, route);
  if (!found.empty()) {
    const std::string cls = simple_class(found);
    if (cls.empty() || builtin_class(cls)) return false;
    type = made_types_.emplace_back(cls);
    return true;
  }
  if (!route.holder.empty()) return true;
  // A class this file declares that does not say the field (a partial
  // class's other part, a base of another file's field the file's linking
  // did not find): the resolver reads the classes of the name there.
  if (class_named(start) == nullptr) return false;
  route.holder = std::move(start);
  route.fields = std::move(hops);
  return true;
}

std::string CallLinker::csharp_value_kind(const ParsedEntity* caller, std::string_view written) const {
  const std::string text = without_block_comments(written);
  std::string_view value = base::trim(text);
  // (Parentheses around the whole value say nothing: `((Expr) e)`.)
  while (value.size() > 2 && value.front() == '(' && value.back() == ')') {
    int depth = 0;
    bool whole = true;
    for (std::size_t i = 0; i + 1 < value.size() && whole; ++i) {
      if (value[i] == '(') ++depth;
      if (value[i] == ')' && --depth == 0) whole = false;
    }
    if (!whole) break;
    value = base::trim(value.substr(1, value.size() - 2));
  }
  if (value.starts_with('(')) {
    // A cast, `(Variable) e.Key`: of the class cast to.
    const std::size_t close = value.find(')');
    if (close == std::string_view::npos || base::trim(value.substr(close + 1)).empty()) return {};
    const std::string cls = simple_class(value.substr(1, close - 1));
    if (cls.empty() || builtin_class(cls)) return {};
    return parser::csharp_kind_class("=" + cls).empty() ? std::string() : "=" + cls;
  }
  if (value.starts_with("this.")) value = base::trim(value.substr(5));
  if (parser::is_identifier(value) && !bound_locally(caller, value)) {
    // A field or property of the caller's class, written bare: its declared
    // class, or the resolver's read of it where a base elsewhere holds it.
    const std::optional<std::string> owner = fields_owner(caller);
    if (!owner || imported_.contains(std::string(value))) return {};
    if (const std::string cls = simple_class(field_type(*owner, value)); !cls.empty())
      return builtin_class(cls) || parser::csharp_kind_class("=" + cls).empty() ? std::string() : "=" + cls;
    if (base_elsewhere(*owner) && parser::is_identifier(*owner))
      return std::string(1, parser::kDeferredResult) + *owner + "#" + std::string(value);
    return {};
  }
  // A name or a member read from one, as an argument passed is read; any
  // other chain through the classes its links declare.
  parser::ParsedCall shown;
  const std::size_t dot = value.find('.');
  if (parser::is_identifier(value)) {
    shown.argument_kinds = "@" + std::string(value);
  } else if (dot != std::string_view::npos && parser::is_identifier(value.substr(0, dot)) &&
             parser::is_identifier(value.substr(dot + 1)) && bound_locally(caller, value.substr(0, dot))) {
    shown.argument_kinds = "@" + std::string(value.substr(0, dot)) + ":" + std::string(value.substr(dot + 1)) + ".";
  } else {
    return csharp_chain_kind(caller, value);
  }
  std::string kind = argument_kinds(shown, caller);
  if (kind.starts_with('=') && parser::csharp_kind_class(kind).empty()) return {};
  return kind;
}

std::string CallLinker::csharp_chain_kind(const ParsedEntity* caller, std::string_view chain) const {
  std::string_view type;
  parser::CallEvidence route;
  if (!csharp_chain_receiver(caller, chain, type, route)) return {};
  if (route.holder.empty()) return parser::is_identifier(type) ? "=" + std::string(type) : std::string();
  // (Only fields: what a method returns on the way is not read for an
  // argument.)
  if (route.fields.empty() || !parser::is_identifier(route.holder) ||
      std::ranges::any_of(route.fields, [](const parser::FieldHop& hop) { return hop.kind != parser::FieldHop::Kind::Field; }))
    return {};
  std::string kind = std::string(1, parser::kDeferredResult) + route.holder;
  for (const parser::FieldHop& hop : route.fields) kind += "#" + hop.name;
  return kind;
}

}  // namespace graph
