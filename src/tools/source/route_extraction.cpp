// Route extraction; see route_extraction.h.
#include "tools/source/route_extraction.h"

#include <algorithm>
#include <map>

#include "base/regex.h"
#include "base/text.h"
#include "tools/source/search_lines.h"

namespace handlers_schema {
namespace {

struct RoutePatterns {
  base::Regex controller = *base::Regex::compile(R"(@Controller\s*\(\s*['"]([^'"]*)['"]\s*\))");
  base::Regex nest_method = *base::Regex::compile(
      R"(@(Get|Post|Put|Delete|Patch)\s*\(\s*['"]?([^'")]*)?['"]?\s*\)\s*\n\s*(?:async\s+)?(\w+)\s*\()");
  base::Regex router_call = *base::Regex::compile(
      R"((?<![\w$.])([A-Za-z_$][\w$]*)\s*\.\s*(get|post|put|delete|del|patch|options|head|all)\s*\()");
  base::Regex route_chain = *base::Regex::compile(R"((?<![\w$.])([A-Za-z_$][\w$]*)\s*\.\s*route\s*\()");
  base::Regex chained_method =
      *base::Regex::compile(R"(^\s*\.\s*(get|post|put|delete|del|patch|options|head|all)\s*\()");
  base::Regex use_call = *base::Regex::compile(R"((?<![\w$.])([A-Za-z_$][\w$]*)\s*\.\s*use\s*\()");
  base::Regex js_require = *base::Regex::compile(
      R"((?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*require\s*\(\s*['"]([^'"]+)['"]\s*\))");
  base::Regex js_import_default =
      *base::Regex::compile(R"(import\s+(?:\*\s+as\s+)?([A-Za-z_$][\w$]*)\s+from\s+['"]([^'"]+)['"])");
  base::Regex js_import_named = *base::Regex::compile(R"(import\s*\{([^}]*)\}\s*from\s*['"]([^'"]+)['"])");
  base::Regex require_call = *base::Regex::compile(R"(^require\s*\(\s*['"]([^'"]+)['"]\s*\))");
  base::Regex decorator = *base::Regex::compile(
      R"(@\s*([A-Za-z_][\w]*)\s*\.\s*(get|post|put|delete|patch|route|api_route|head|options)\s*\()");
  base::Regex next_def = *base::Regex::compile(R"(\n[ \t]*(?:async[ \t]+)?def[ \t]+([A-Za-z_]\w*))");
  base::Regex own_prefix =
      *base::Regex::compile(R"((?<![\w.])([A-Za-z_]\w*)\s*=\s*(?:[\w.]+\.)?(Blueprint|APIRouter)\s*\()");
  base::Regex registration =
      *base::Regex::compile(R"((?<![\w.])([A-Za-z_]\w*)\s*\.\s*(register_blueprint|include_router)\s*\()");
  base::Regex py_from_import =
      *base::Regex::compile(R"((?m)^[ \t]*from[ \t]+([\w.]+)[ \t]+import[ \t]+(\([^)]*\)|[^\n#]+))");
  base::Regex django = *base::Regex::compile(R"((?<![\w.])(path|re_path|url)\s*\()");
  base::Regex include_call = *base::Regex::compile(R"(^include\s*\(\s*[rbuf]?['"]([\w.]+)['"])");
  base::Regex identifier = *base::Regex::compile(R"(^[A-Za-z_$][\w$]*(?:\s*\.\s*[A-Za-z_$][\w$]*)*$)");
  base::Regex wrapped = *base::Regex::compile(R"(^[A-Za-z_$][\w$.]*\s*\(\s*([A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*)\s*\)$)");
  base::Regex named_function = *base::Regex::compile(R"(^(?:async\s+)?function\s*\*?\s*([A-Za-z_$][\w$]*)\s*\()");
};

const RoutePatterns& patterns() {
  static const RoutePatterns compiled;
  return compiled;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view drop_leading_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  return text;
}

std::uint32_t line_of(std::string_view content, size_t offset) {
  return static_cast<std::uint32_t>(1 + std::count(content.begin(), content.begin() + std::min(offset, content.size()), '\n'));
}

// Skips a quoted string starting at `i` (the quote); the offset after it.
size_t skip_string(std::string_view text, size_t i) {
  const char quote = text[i];
  // Python's triple quotes.
  if (text.substr(i, 3) == std::string(3, quote)) {
    const size_t end = text.find(std::string(3, quote), i + 3);
    return end == std::string_view::npos ? text.size() : end + 3;
  }
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == quote) return i + 1;
  }
  return text.size();
}

struct Call {
  std::vector<std::string_view> arguments;  // trimmed, top level
  size_t end = 0;                           // after the closing parenthesis
};

// The arguments of the call whose "(" is at `open`.
std::optional<Call> call_at(std::string_view text, size_t open) {
  if (open >= text.size() || text[open] != '(') return std::nullopt;
  Call call;
  int depth = 0;
  size_t start = open + 1;
  for (size_t i = open; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      i = skip_string(text, i);
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      const size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) {
        const std::string_view last = base::trim_white_space(text.substr(start, i - start));
        if (!last.empty()) call.arguments.push_back(last);
        call.end = i + 1;
        return call;
      }
    } else if (c == ',' && depth == 1) {
      call.arguments.push_back(base::trim_white_space(text.substr(start, i - start)));
      start = i + 1;
    }
    ++i;
  }
  return std::nullopt;
}

// The text of a string literal argument ('x', "x", `x`, r'x', f"x"); none
// for anything else.
std::optional<std::string_view> string_literal(std::string_view argument) {
  while (!argument.empty() && std::string_view("rRbBuUfF").find(argument.front()) != std::string_view::npos &&
         argument.size() > 1 && argument[1] != '(')
    argument.remove_prefix(1);
  if (argument.size() < 2) return std::nullopt;
  const char quote = argument.front();
  if ((quote != '\'' && quote != '"' && quote != '`') || argument.back() != quote) return std::nullopt;
  const std::string_view inner = argument.substr(1, argument.size() - 2);
  if (quote == '`' && inner.find("${") != std::string_view::npos) return std::nullopt;
  return inner;
}

// The value of `name=` among Python keyword arguments.
std::optional<std::string_view> keyword(const std::vector<std::string_view>& arguments, std::string_view name) {
  for (std::string_view argument : arguments) {
    const size_t equals = argument.find('=');
    if (equals == std::string_view::npos) continue;
    if (base::trim_white_space(argument.substr(0, equals)) != name) continue;
    return base::trim_white_space(argument.substr(equals + 1));
  }
  return std::nullopt;
}

bool is_keyword_argument(std::string_view argument) {
  const size_t equals = argument.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  const std::string_view name = base::trim_white_space(argument.substr(0, equals));
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string without_spaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// What a call hands over as its handler: a name ("list", "users.list"),
// the name inside a wrapper ("asyncHandler(list)"), a named function
// expression, or "(inline)" for a function written in place.
std::string handler_of(std::string_view argument) {
  if (patterns().identifier.full_match(argument)) return without_spaces(argument);
  if (auto inner = patterns().wrapped.full_match(argument)) return std::string(inner->group(1));
  if (auto named = patterns().named_function.find(argument)) return std::string(named->group(1));
  return "(inline)";
}

// Receivers of `.get('/x')` that are clients or containers, not routers.
bool is_client_receiver(std::string_view receiver) {
  static constexpr std::string_view kSkipped[] = {"map",  "set",   "math",  "json",    "array",      "object",
                                                  "string", "number", "promise", "axios", "http",   "https",
                                                  "request", "superagent", "fetch", "$http", "ky", "got",
                                                  "cache", "params", "searchparams", "headers", "storage", "localstorage"};
  const std::string lowered = lower(receiver);
  return std::find(std::begin(kSkipped), std::end(kSkipped), lowered) != std::end(kSkipped);
}

std::string method_name(std::string_view word) {
  if (word == "del") return "DELETE";
  if (word == "all") return "ANY";
  return upper(word);
}

// Names a JS file binds to other modules: `const x = require('./x')`,
// `import x from './x'`, `import { a as x } from './x'`.
std::map<std::string, std::string, std::less<>> js_module_names(std::string_view content) {
  std::map<std::string, std::string, std::less<>> names;
  for (const auto& match : patterns().js_require.find_all(content)) names[std::string(match.group(1))] = match.group(2);
  for (const auto& match : patterns().js_import_default.find_all(content))
    names[std::string(match.group(1))] = match.group(2);
  for (const auto& match : patterns().js_import_named.find_all(content)) {
    std::string_view list = match.group(1);
    for (size_t at = 0; at <= list.size();) {
      const size_t comma = list.find(',', at);
      std::string_view piece = base::trim_white_space(list.substr(at, comma == std::string_view::npos ? list.npos : comma - at));
      const size_t as = piece.find(" as ");
      if (as != std::string_view::npos) piece = base::trim_white_space(piece.substr(as + 4));
      if (!piece.empty()) names[std::string(piece)] = match.group(2);
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
  }
  return names;
}

// Python names bound by `from module import a, b as c` (parentheses and
// several lines included): the local name to (module, name there).
std::map<std::string, std::pair<std::string, std::string>, std::less<>> python_imports(std::string_view content) {
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> names;
  for (const auto& match : patterns().py_from_import.find_all(content)) {
    std::string_view list = match.group(2);
    while (list.starts_with('(')) list.remove_prefix(1);
    while (list.ends_with(')')) list.remove_suffix(1);
    for (size_t at = 0; at <= list.size();) {
      const size_t comma = list.find(',', at);
      std::string_view piece = base::trim_white_space(list.substr(at, comma == std::string_view::npos ? list.npos : comma - at));
      std::string_view original = piece, local = piece;
      if (const size_t as = piece.find(" as "); as != std::string_view::npos) {
        original = base::trim_white_space(piece.substr(0, as));
        local = base::trim_white_space(piece.substr(as + 4));
      }
      if (!local.empty()) names[std::string(local)] = {std::string(match.group(1)), std::string(original)};
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
  }
  return names;
}

std::string joined(std::string_view outer, std::string_view inner) {
  std::string out(outer);
  while (out.ends_with('/')) out.pop_back();
  if (inner.empty() || inner == "/") return out.empty() ? "/" : out;
  if (!inner.starts_with('/')) out += '/';
  out += inner;
  return out;
}

std::string django_path(std::string_view raw, bool pattern) {
  if (pattern) {
    while (raw.starts_with('^')) raw.remove_prefix(1);
    while (raw.ends_with('$')) raw.remove_suffix(1);
  }
  return raw.starts_with('/') ? std::string(raw) : "/" + std::string(raw);
}

}  // namespace

void extract_nest_routes(std::string_view content, std::string_view file, std::vector<RouteEntry>& routes) {
  std::string_view prefix;
  if (auto found = patterns().controller.find(content)) prefix = found->group(1);
  prefix = drop_leading_slashes(prefix);
  for (const base::RegexMatch& match : patterns().nest_method.find_all(content)) {
    const std::string_view sub = cut_query(match.group(2));
    std::string path = "/";
    if (sub.empty()) {
      path += prefix;
    } else {
      if (!prefix.empty()) {
        path += prefix;
        path += '/';
      }
      path += drop_leading_slashes(sub);
    }
    routes.push_back({upper(match.group(1)), std::move(path), std::string(match.group(3)), std::string(file),
                      line_of(content, match.begin()), ""});
  }
}

void extract_router_calls(std::string_view content, std::string_view file, const ModuleResolver& resolve,
                          std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts) {
  const auto& p = patterns();
  // A route needs a path and something to run: `app.get('env')` reads a
  // setting.
  auto add = [&](std::string_view method, std::string_view receiver, std::string_view path_argument,
                 const std::vector<std::string_view>& handlers, size_t at) {
    auto path = string_literal(path_argument);
    if (!path || (!path->starts_with('/') && *path != "*") || handlers.empty()) return;
    routes.push_back({method_name(method), std::string(cut_query(*path)), handler_of(handlers.back()),
                      std::string(file), line_of(content, at), std::string(receiver)});
  };
  for (const auto& match : p.router_call.find_all(content)) {
    if (is_client_receiver(match.group(1))) continue;
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.empty()) continue;
    std::vector<std::string_view> rest(call->arguments.begin() + 1, call->arguments.end());
    add(match.group(2), match.group(1), call->arguments.front(), rest, match.begin());
  }
  for (const auto& match : p.route_chain.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.size() != 1) continue;
    for (size_t at = call->end;;) {
      auto next = p.chained_method.find(content.substr(at));
      if (!next) break;
      auto chained = call_at(content, at + next->end() - 1);
      if (!chained) break;
      add(next->group(1), match.group(1), call->arguments.front(), chained->arguments,
          static_cast<size_t>(next->group(1).data() - content.data()));
      at = chained->end;
    }
  }
  const auto names = js_module_names(content);
  for (const auto& match : p.use_call.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.size() < 2) continue;
    auto prefix = string_literal(call->arguments.front());
    if (!prefix || !prefix->starts_with('/')) continue;
    for (size_t i = 1; i < call->arguments.size(); ++i) {
      const std::string_view argument = call->arguments[i];
      RouteMount mount{std::string(file), std::string(match.group(1)), std::string(*prefix), "", "", false, false};
      if (auto required = p.require_call.find(argument)) {
        if (auto target = resolve(file, required->group(1))) mount.target_file = *target;
      } else if (p.identifier.full_match(argument) && argument.find('.') == std::string_view::npos) {
        if (auto module = names.find(argument); module != names.end()) {
          if (auto target = resolve(file, module->second)) mount.target_file = *target;
        } else {
          mount.target_file = std::string(file);
          mount.target = std::string(argument);
        }
      }
      if (!mount.target_file.empty()) mounts.push_back(std::move(mount));
    }
  }
}

void extract_python_routes(std::string_view content, std::string_view file, const ModuleResolver& resolve,
                           std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts) {
  const auto& p = patterns();
  for (const auto& match : p.decorator.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.empty()) continue;
    std::optional<std::string_view> path;
    if (!is_keyword_argument(call->arguments.front())) path = string_literal(call->arguments.front());
    for (const char* name : {"path", "rule"})
      if (!path)
        if (auto given = keyword(call->arguments, name)) path = string_literal(*given);
    if (!path) continue;
    std::vector<std::string> methods;
    const std::string_view kind = match.group(2);
    if (kind == "route" || kind == "api_route") {
      if (auto list = keyword(call->arguments, "methods")) {
        std::string_view items = *list;
        while (!items.empty() && (items.front() == '[' || items.front() == '(' || items.front() == '{')) items.remove_prefix(1);
        while (!items.empty() && (items.back() == ']' || items.back() == ')' || items.back() == '}')) items.remove_suffix(1);
        for (size_t at = 0; at <= items.size();) {
          const size_t comma = items.find(',', at);
          const std::string_view piece = base::trim_white_space(items.substr(at, comma == items.npos ? items.npos : comma - at));
          if (auto word = string_literal(piece); word && !word->empty()) methods.push_back(upper(*word));
          if (comma == std::string_view::npos) break;
          at = comma + 1;
        }
      }
      if (methods.empty()) methods.emplace_back("GET");
    } else {
      methods.push_back(upper(kind));
    }
    // The function the decorator stands over.
    std::string handler = "(unknown)";
    if (auto def = p.next_def.find(content, call->end)) handler = std::string(def->group(1));
    for (std::string& method : methods)
      routes.push_back({std::move(method), std::string(cut_query(*path)), handler, std::string(file),
                        line_of(content, match.begin()), std::string(match.group(1))});
  }

  for (const auto& match : p.own_prefix.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    if (!call) continue;
    auto prefix = keyword(call->arguments, match.group(2) == "Blueprint" ? "url_prefix" : "prefix");
    auto text = prefix ? string_literal(*prefix) : std::nullopt;
    if (!text || text->empty()) continue;
    mounts.push_back({std::string(file), "", std::string(*text), std::string(file), std::string(match.group(1)), true, false});
  }
  const auto imports = python_imports(content);
  for (const auto& match : p.registration.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.empty()) continue;
    const bool flask = match.group(2) == "register_blueprint";
    std::optional<std::string_view> given = keyword(call->arguments, flask ? "url_prefix" : "prefix");
    auto prefix = given ? string_literal(*given) : std::optional<std::string_view>(std::string_view());
    if (!prefix) continue;
    const std::string target = without_spaces(call->arguments.front());
    RouteMount mount{std::string(file), std::string(match.group(1)), std::string(*prefix), "", "", false, flask};
    const size_t dot = target.rfind('.');
    if (dot == std::string::npos) {
      if (auto imported = imports.find(target); imported != imports.end()) {
        // `from app.views import bp`, or `from app import views` used as a module below.
        if (auto found = resolve(file, imported->second.first)) {
          mount.target_file = *found;
          mount.target = imported->second.second;
        }
      } else {
        mount.target_file = std::string(file);
        mount.target = target;
      }
    } else {
      const std::string module = target.substr(0, dot);
      std::optional<std::string> found;
      if (auto imported = imports.find(module); imported != imports.end())
        found = resolve(file, imported->second.first + "." + imported->second.second);
      if (!found) found = resolve(file, module);
      if (found) {
        mount.target_file = *found;
        mount.target = target.substr(dot + 1);
      }
    }
    if (!mount.target_file.empty()) mounts.push_back(std::move(mount));
  }
}

void extract_django_routes(std::string_view content, std::string_view file, const ModuleResolver& resolve,
                           std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts) {
  const auto& p = patterns();
  for (const auto& match : p.django.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.size() < 2) continue;
    auto raw = string_literal(call->arguments[0]);
    if (!raw) continue;
    const std::string path = django_path(*raw, match.group(1) != "path");
    const std::string_view view = call->arguments[1];
    if (auto included = p.include_call.find(view)) {
      if (auto target = resolve(file, included->group(1)))
        mounts.push_back({std::string(file), "", path, *target, "", false, false});
      continue;
    }
    std::string handler = without_spaces(view);
    if (const size_t as_view = handler.find(".as_view"); as_view != std::string::npos) handler.resize(as_view);
    if (!patterns().identifier.full_match(handler)) continue;
    routes.push_back({"ANY", path, std::move(handler), std::string(file), line_of(content, match.begin()), ""});
  }
}

void join_mount_prefixes(std::vector<RouteEntry>& routes, const std::vector<RouteMount>& mounts) {
  std::function<std::string(const std::string&, const std::string&, int)> prefix_of =
      [&](const std::string& file, const std::string& receiver, int depth) -> std::string {
    if (depth > 8) return "";
    const RouteMount* own = nullptr;
    const RouteMount* parent = nullptr;
    for (const RouteMount& mount : mounts) {
      if (mount.target_file != file) continue;
      if (mount.own && mount.target == receiver && !own) own = &mount;
      if (!mount.own && (mount.target.empty() || mount.target == receiver) && !parent &&
          !(mount.file == file && mount.receiver == receiver))
        parent = &mount;
    }
    const std::string own_prefix = own ? own->prefix : std::string();
    if (!parent) return own_prefix;
    const std::string above = prefix_of(parent->file, parent->receiver, depth + 1);
    if (parent->replaces_own && !parent->prefix.empty()) return joined(above, parent->prefix);
    return joined(joined(above, parent->prefix), own_prefix);
  };
  for (RouteEntry& route : routes) {
    const std::string prefix = prefix_of(route.file, route.receiver, 0);
    if (!prefix.empty() && prefix != "/") route.path = joined(prefix, route.path);
  }
}

std::vector<RouteEntry> routes_matching(const std::vector<RouteEntry>& routes, const std::string* route,
                                        const std::string* method) {
  std::vector<RouteEntry> kept;
  for (const RouteEntry& entry : routes) {
    if (route != nullptr && entry.path.find(*route) == std::string::npos) continue;
    if (method != nullptr && entry.method != *method) continue;
    kept.push_back(entry);
  }
  return kept;
}

}  // namespace handlers_schema
