// Route extraction; see route_extraction.h.
#include "tools/source/route_extraction.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "base/collection_text.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/without_spaces.h"
#include "parse/comment_blanking.h"
#include "tools/source/route_template.h"
#include "tools/source/search_lines.h"

namespace handlers_schema {
namespace {

// Finds HTTP routes in JavaScript, Python and Django source by pattern, without a full parser. The
// extractors blank comments, match the head of a call, read its arguments by counting brackets,
// and append routes with paths as written; all but the Nest one also append mounts, which say what
// sits below which prefix. join_mount_prefixes must run once afterwards, when the routes and
// mounts of all files are gathered, since it looks across files and rewrites paths in place.
// js_mount_wrappers supplies method names of the kind extract_router_calls takes in its
// JsMountReading, so it has to run earlier.
struct RoutePatterns {
  base::Regex controller = *base::Regex::compile(R"(@Controller\s*\(\s*['"]([^'"]*)['"]\s*\))");
  // The method name must follow the decorator on a later line with only white space or `async`
  // between: `@Get(':id')`, then `findOne(`. The path may be missing, as in `@Get()`.
  base::Regex nest_method = *base::Regex::compile(
      R"(@(Get|Post|Put|Delete|Patch)\s*\(\s*['"]?([^'")]*)?['"]?\s*\)\s*\n\s*(?:async\s+)?(\w+)\s*\()");
  // The look-behind refuses a receiver that is the tail of a longer name or chain, so `b` in
  // `a.b.get(` does not count. The match ends at the "(", which is why callers hand `end() - 1` to
  // call_at; a changed pattern must keep that ending.
  base::Regex router_call = *base::Regex::compile(
      R"((?<![\w$.])([A-Za-z_$][\w$]*)\s*\.\s*(get|post|put|delete|del|patch|options|head|all)\s*\()");
  base::Regex route_chain = *base::Regex::compile(R"((?<![\w$.])([A-Za-z_$][\w$]*)\s*\.\s*route\s*\()");
  // Anchored at the start, because it is tried on the text right after the previous call's closing
  // parenthesis.
  base::Regex chained_method =
      *base::Regex::compile(R"(^\s*\.\s*(get|post|put|delete|del|patch|options|head|all)\s*\()");
  base::Regex use_call = *base::Regex::compile(R"((?<![\w$.])([A-Za-z_$][\w$]*)\s*\.\s*use\s*\()");
  // A router made and used in one expression: `Router().get('/x', h)`.
  base::Regex made_router_call = *base::Regex::compile(
      R"((?<![\w$.])((?:[A-Za-z_$][\w$]*\s*\.\s*)?Router)\s*\()");
  base::Regex factory_call = *base::Regex::compile(R"(^([A-Za-z_$][\w$]*)\s*\([^()]*\)$)");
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
  // The parenthesised form is tried first, as it may run over several lines; the plain form stops
  // at the line's end or at a comment.
  base::Regex py_from_import =
      *base::Regex::compile(R"((?m)^[ \t]*from[ \t]+([\w.]+)[ \t]+import[ \t]+(\([^)]*\)|[^\n#]+))");
  base::Regex django = *base::Regex::compile(R"((?<![\w.])(path|re_path|url)\s*\()");
  base::Regex include_call = *base::Regex::compile(R"(^include\s*\(\s*\(?\s*[rbuf]?['"]([\w.]+)['"])");
  // include(name) or include((name, 'app')) of a list of the same file, and
  // include([...]) of a list written in place.
  base::Regex include_list = *base::Regex::compile(R"(^include\s*\(\s*\(?\s*([A-Za-z_]\w*)\s*[,)])");
  base::Regex include_inline = *base::Regex::compile(R"(^include\s*\(\s*\[)");
  // The URLs of a Django admin site: `path('admin/', admin.site.urls)`.
  base::Regex admin_site_urls = *base::Regex::compile(R"(^(?:[A-Za-z_]\w*\.)?site\.urls$)");
  base::Regex block_head = *base::Regex::compile(R"(^([ \t]*)(?:async[ \t]+)?(def|class)[ \t]+([A-Za-z_]\w*))");
  // Takes annotated lists and additions too, so `urlpatterns += [` opens a list like `urlpatterns
  // = [`. It ends at the "[" that call_at starts from.
  base::Regex list_assignment =
      *base::Regex::compile(R"((?m)^[ \t]*([A-Za-z_]\w*)[ \t]*(?::[^=\n]*)?\+?=[ \t]*\[)");
  base::Regex wrapped_view = *base::Regex::compile(R"(^[A-Za-z_][\w.]*\s*\(\s*(.+?)\s*\)$)");
  base::Regex made_view = *base::Regex::compile(R"(^([A-Za-z_][\w.]*)\s*\(\s*\)$)");
  base::Regex identifier = *base::Regex::compile(R"(^[A-Za-z_$][\w$]*(?:\s*\.\s*[A-Za-z_$][\w$]*)*$)");
  base::Regex wrapped = *base::Regex::compile(R"(^[A-Za-z_$][\w$.]*\s*\(\s*([A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*)\s*\)$)");
  base::Regex named_function = *base::Regex::compile(R"(^(?:async\s+)?function\s*\*?\s*([A-Za-z_$][\w$]*)\s*\()");
  // `app.lazyUse = function lazyUse(mountPath, ...)` or `= (mountPath, ...) =>`.
  base::Regex method_definition = *base::Regex::compile(
      R"((?<![\w$.])[A-Za-z_$][\w$]*\s*\.\s*([A-Za-z_]\w*)\s*=\s*(?:function\b[^(]*\(\s*([A-Za-z_$][\w$]*)|\(\s*([A-Za-z_$][\w$]*)[^)]*\)\s*=>))");
  // The back-reference makes the closing quote the same as the opening one; group 3 is the value
  // between them.
  base::Regex js_string_constant = *base::Regex::compile(
      R"((?<![\w$.])(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*(['"`])([^'"`\n]*)\2)");
  base::Regex js_destructured_require = *base::Regex::compile(
      R"((?:const|let|var)\s*\{([^}]*)\}\s*=\s*require\s*\(\s*['"]([^'"]+)['"]\s*\))");
};

const RoutePatterns& patterns() {
  // Compiled on the first call and shared from then on; the language makes this initialisation
  // happen once even when threads race. The compile results are dereferenced without a check, so
  // an edited pattern has to stay valid.
  static const RoutePatterns compiled;
  return compiled;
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
  // Lines count from 1: two newlines before the offset give 3. The count starts at the top of the
  // text on every call.
  return static_cast<std::uint32_t>(1 + std::count(content.begin(), content.begin() + std::min(offset, content.size()), '\n'));
}

// Skips a quoted string starting at `i` (the quote); the offset after it.
size_t skip_string(std::string_view text, size_t i) {
  const char quote = text[i];
  // Python's triple quotes.
  if (text.substr(i, 3) == std::string(3, quote)) {
    // An unclosed string reaches to the end of the text, which also ends the loops of the callers.
    const size_t end = text.find(std::string(3, quote), i + 3);
    return end == std::string_view::npos ? text.size() : end + 3;
  }
  for (++i; i < text.size(); ++i) {
    // Steps over the escaped character, so the middle quote in `'a\'b'` does not close the string.
    if (text[i] == '\\') ++i;
    else if (text[i] == quote) return i + 1;
  }
  return text.size();
}

// The arguments are views into the text given to call_at, so that text must outlive the Call.
struct Call {
  std::vector<std::string_view> arguments;  // trimmed, top level
  size_t end = 0;                           // after the closing parenthesis
};

// The arguments of the call whose "(" is at `open` (or the items of the
// list whose "[" is there).
std::optional<Call> call_at(std::string_view text, size_t open) {
  // Also catches an `open` of npos, so a caller may pass the result of a failed find.
  if (open >= text.size() || (text[open] != '(' && text[open] != '[')) return std::nullopt;
  Call call;
  // One counter serves all three bracket kinds, and only commas at depth 1 split. `('/x', [a, b],
  // h)` therefore gives three arguments, the list staying whole.
  int depth = 0;
  size_t start = open + 1;
  for (size_t i = open; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      // A bracket or comma inside a string must not change the depth or split an argument.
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
      // Depth zero is the end of the opening bracket's own call. An empty last piece is dropped,
      // so `(a, b,)` has two arguments and `()` has none.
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
  // The brackets never closed, so no argument list can be relied on.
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
  // A template with a placeholder has no fixed text, so it cannot stand for a path.
  if (quote == '`' && inner.find("${") != std::string_view::npos) return std::nullopt;
  return inner;
}

// A Python string argument as Python reads it: adjacent literals are one
// string (r'^list/' r'(?P<id>\w+)/'); none for anything else, an f-string
// with a replacement field included.
std::optional<std::string> python_string(std::string_view argument) {
  std::string value;
  bool any = false;
  // Each round reads white space, up to two prefix letters and one quoted piece. `r'^list/'
  // r'(?P<id>\w+)/'` becomes `^list/(?P<id>\w+)/`; escapes are kept as written, which is what a
  // regular expression needs.
  for (size_t i = 0;;) {
    while (i < argument.size() && std::string_view(" \t\r\n").find(argument[i]) != std::string_view::npos) ++i;
    if (i >= argument.size()) break;
    bool formatted = false;
    for (size_t letters = 0; letters < 2 && i < argument.size() &&
                             std::string_view("rRbBuUfF").find(argument[i]) != std::string_view::npos;
         ++letters, ++i)
      formatted |= argument[i] == 'f' || argument[i] == 'F';
    if (i >= argument.size() || (argument[i] != '\'' && argument[i] != '"')) return std::nullopt;
    const size_t end = skip_string(argument, i);
    // Shows that the piece is closed: at least two characters long and ending in the quote it
    // began with. skip_string returns the text's end for an unclosed one.
    if (end > argument.size() || end < i + 2 || argument[end - 1] != argument[i]) return std::nullopt;
    const std::string_view inner = argument.substr(i + 1, end - i - 2);
    if (formatted && inner.find('{') != std::string_view::npos) return std::nullopt;
    value += inner;
    any = true;
    i = end;
  }
  if (!any) return std::nullopt;
  return value;
}

// The value of `name=` among Python keyword arguments.
std::optional<std::string_view> keyword(const std::vector<std::string_view>& arguments, std::string_view name) {
  // Only the first `=` splits, so a value may hold more of them: `url_prefix='/a=b'` gives
  // `'/a=b'`.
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
  // An `=` alone is not enough: in `'/x?a=b'` the text before it holds a quote and a slash, so the
  // argument stays positional.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

using base::without_spaces;

// What a call hands over as its handler: a name ("list", "users.list"),
// the name inside a wrapper ("asyncHandler(list)"), a named function
// expression, or "(inline)" for a function written in place.
std::string handler_of(std::string_view argument) {
  // The order matters from the plainest form to the loosest. The first two patterns must cover the
  // whole argument, while a named function is matched at its head only, since its body follows.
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
  // The receiver is lowered first, so `Map` and `localStorage` are caught too; entries added to
  // the list must be in lower case.
  const std::string lowered = lower(receiver);
  return std::find(std::begin(kSkipped), std::end(kSkipped), lowered) != std::end(kSkipped);
}

// The offset after the block whose "{" is at `open`, strings skipped.
std::optional<size_t> block_end(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      i = skip_string(text, i);
      continue;
    }
    // Only braces count. A template string is skipped whole, so the braces of its `${...}` do not
    // disturb the depth.
    if (c == '{') ++depth;
    else if (c == '}' && --depth == 0) return i + 1;
    ++i;
  }
  return std::nullopt;
}

// The string a JS file gives a constant: `const NAME = '/x'`.
std::optional<std::string> js_constant_in(std::string_view content, std::string_view name) {
  for (const auto& match : patterns().js_string_constant.find_all(content))
    if (match.group(1) == name) return std::string(match.group(3));
  return std::nullopt;
}

// `del` and `all` are router methods rather than HTTP ones, so they get DELETE and the ANY that
// Django routes carry as well.
std::string method_name(std::string_view word) {
  if (word == "del") return "DELETE";
  if (word == "all") return "ANY";
  return base::ascii_upper(word);
}

// Names a JS file binds to other modules: `const x = require('./x')`,
// `import x from './x'`, `import { a as x } from './x'`.
std::map<std::string, std::string, std::less<>> js_module_names(std::string_view content) {
  // Maps the local name to the module text as written; resolving it to a file is left to the
  // caller. A name bound twice keeps the later entry, named imports being read last.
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
      // The file uses the name after `as`, so `{ list as users }` is stored under "users"; the
      // exported name is not kept.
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
    // The captured list may still have its parentheses. `from app import (views, urls as u)` gives
    // views -> (app, views) and u -> (app, urls).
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
      // The empty piece after a trailing comma binds nothing and is left out.
      if (!local.empty()) names[std::string(local)] = {std::string(match.group(1)), std::string(original)};
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
  }
  return names;
}

std::string joined(std::string_view outer, std::string_view inner) {
  // A route at the mount itself is the mount's path as written ("list/<x>/"
  // keeps its slash, "/api" stays without one).
  if (inner.empty() || inner == "/") return outer.empty() ? "/" : std::string(outer);
  // Exactly one slash ends up between the parts: "/api/" with "users" and "/api" with "/users"
  // both give "/api/users". An empty outer part still yields a leading slash.
  std::string out(outer);
  while (out.ends_with('/')) out.pop_back();
  if (!inner.starts_with('/')) out += '/';
  out += inner;
  return out;
}

std::string django_path(std::string_view raw, bool pattern) {
  // Only regular expressions lose their anchors: `^articles/$` becomes "/articles/". In a path()
  // text these characters are literal.
  if (pattern) {
    while (raw.starts_with('^')) raw.remove_prefix(1);
    while (raw.ends_with('$')) raw.remove_suffix(1);
  }
  return raw.starts_with('/') ? std::string(raw) : "/" + std::string(raw);
}

// The view a URL entry hands over: "views.index", the class of
// `Feed.as_view(...)`, the view inside a wrapper (`login_required(v)`,
// `check_private(Feed())`, `wrap(v, cacheable=True)`); empty when it is
// written in place.
std::string django_view(std::string_view view) {
  std::string handler = without_spaces(view);
  // Each round removes one wrapper, and the limit bounds the work. `login_required(cache(v))`
  // becomes `cache(v)`, then `v`, which the third round returns. Up to three wrappers around a
  // plain name can be undone this way.
  for (int step = 0; step < 4; ++step) {
    if (const size_t as_view = handler.find(".as_view("); as_view != std::string::npos) {
      const std::string head = handler.substr(0, as_view);
      // The check is needed for a wrapped class view. In `login_required(Feed.as_view())` the text
      // before `.as_view(` is `login_required(Feed`, which is no name, so the wrapper is removed
      // first and the next round finds `Feed`.
      if (patterns().identifier.full_match(head)) return head;
    }
    if (patterns().identifier.full_match(handler)) return handler;
    if (auto made = patterns().made_view.full_match(handler)) return std::string(made->group(1));
    if (!patterns().wrapped_view.full_match(handler)) break;
    // The wrapped view is the wrapper's first argument: the admin's
    // `wrap(self.password_change, cacheable=True)` passes options after it.
    const std::optional<Call> wrapper = call_at(handler, handler.find('('));
    // The call has to span the whole text; something like `a(b)(c)` ends early and is not taken
    // for a wrapper.
    if (!wrapper || wrapper->end != handler.size() || wrapper->arguments.empty()) break;
    // The argument is a view into `handler` itself, so a new string is built before the old one is
    // replaced.
    handler = std::string(wrapper->arguments.front());
  }
  return "";
}

// A list of URL entries: assigned to a name (`api_patterns = [`), or
// written in place in an include([...]), named by its offset.
struct ListScope {
  // `open` is the offset of the "[" and `close` the one just after the "]".
  size_t open = 0, close = 0;
  std::string name;
};

// The innermost list holding `offset`; empty outside every list.
std::string scope_of(const std::vector<ListScope>& scopes, size_t offset) {
  // Lists may nest, so the shortest one around the offset is taken. An entry inside an
  // `include([...])` within `urlpatterns` belongs to the include.
  const ListScope* inner = nullptr;
  for (const ListScope& scope : scopes)
    if (scope.open < offset && offset < scope.close && (!inner || scope.close - scope.open < inner->close - inner->open))
      inner = &scope;
  return inner ? inner->name : std::string();
}

// Where the mount of an admin site's URLs points: no file holds them, the
// routes a registered ModelAdmin's `get_urls` adds are below it.
constexpr std::string_view kAdminSite = "(admin site)";
// Put before a model's place to form a receiver such as "admin.site:auth/user".
// join_mount_prefixes recognises the prefix and cuts it off again, so both must use this constant.
constexpr std::string_view kAdminReceiver = "admin.site:";

// A tab counts as one character like a space; a line of nothing else gives its full length.
size_t indent_of(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? line.size() : first;
}

// The model a ModelAdmin class is registered for in its file:
// `admin.site.register(User, UserAdmin)`, or `@admin.register(User)` over
// the class.
std::optional<std::string> registered_model(std::string_view content, std::string_view admin_class,
                                            size_t class_line_start) {
  // The class name becomes part of a pattern, so it is escaped. The call form is tried over the
  // whole file before the decorators are looked at.
  const std::string name = base::escape_regex(admin_class);
  auto call = base::Regex::compile(R"((?<![\w.])(?:[A-Za-z_]\w*\.)*register\s*\(\s*([A-Za-z_]\w*)\s*,\s*)" + name +
                                   R"(\s*[,)])");
  if (call)
    if (auto found = call->find(content)) return std::string(found->group(1));
  static const base::Regex decorator =
      *base::Regex::compile(R"(^[ \t]*@(?:[A-Za-z_]\w*\.)*register\s*\(\s*([A-Za-z_]\w*)\s*[,)])");
  // The decorator lines right above the class.
  size_t end = class_line_start;  // the start of the line below
  // Walks upwards line by line, with `end - 1` being the newline that closes the line looked at.
  // It stops at the first line that does not start with "@", so only decorators directly above the
  // class count.
  while (end > 0) {
    const size_t newline = end - 1;
    const size_t before = newline == 0 ? std::string_view::npos : content.rfind('\n', newline - 1);
    const size_t from = before == std::string_view::npos ? 0 : before + 1;
    const std::string_view line = content.substr(from, newline - from);
    if (!base::trim(line).starts_with('@')) break;
    if (auto found = decorator.find(line)) return std::string(found->group(1));
    end = from;
  }
  return std::nullopt;
}

// For a route written in the `get_urls` of a ModelAdmin the file registers,
// the place an admin site serves it below its own mount: "auth/user" for
// UserAdmin of `auth/admin.py`, registered for User. None elsewhere.
std::optional<std::string> admin_model_place(std::string_view content, std::string_view file, size_t offset) {
  const auto& p = patterns();
  size_t line_start = content.rfind('\n', offset);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  // The walk below finds the enclosing blocks by indentation. For an entry at 12 columns in a list
  // opened at 8, it passes that line, then meets `def get_urls` at 4 and `class UserAdmin` at 0.
  size_t smallest = indent_of(content.substr(line_start, content.find('\n', line_start) - line_start));
  bool in_get_urls = false;
  while (line_start > 0) {
    const size_t newline = line_start - 1;
    const size_t before = newline == 0 ? std::string_view::npos : content.rfind('\n', newline - 1);
    const size_t start = before == std::string_view::npos ? 0 : before + 1;
    const std::string_view line = content.substr(start, newline - start);
    line_start = start;
    if (base::trim(line).empty()) continue;
    const size_t indent = indent_of(line);
    // A line no less indented than the shallowest one so far is a sibling or lies deeper, so it
    // cannot enclose the route.
    if (indent >= smallest) continue;
    smallest = indent;
    auto head = p.block_head.find(line);
    if (!head) {
      if (indent == 0) return std::nullopt;  // module level: in no method
      continue;
    }
    if (!in_get_urls) {
      // The nearest enclosing def or class has to be `get_urls`; a route inside any other function
      // or directly in a class has no admin place.
      if (head->group(2) != "def" || head->group(3) != "get_urls") return std::nullopt;
      in_get_urls = true;
      continue;
    }
    if (head->group(2) != "class") return std::nullopt;
    auto model = registered_model(content, head->group(3), start);
    if (!model) return std::nullopt;
    // The app's label is its folder's name, as Django takes it by default.
    const std::string_view folder = file.substr(0, file.rfind('/') == std::string_view::npos ? 0 : file.rfind('/'));
    // The last folder of the path: "contrib/auth/admin.py" gives "auth", and with the model User
    // the place is "auth/user". A file without a folder gives none.
    const std::string_view app = folder.substr(folder.rfind('/') == std::string_view::npos ? 0 : folder.rfind('/') + 1);
    if (app.empty() || app == ".") return std::nullopt;
    return fmt::format("{}/{}", app, lower(*model));
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> js_mount_wrappers(std::string_view original) {
  const auto& p = patterns();
  // `content` and the match groups are views into `blanked`, which must therefore live to the end
  // of the function; the returned names are copies.
  const std::string blanked = parser::blank_comments(original, parser::CommentStyle::CFamily);
  const std::string_view content = blanked;
  std::vector<std::string> names;
  for (const auto& match : p.method_definition.find_all(content)) {
    const std::string_view name = match.group(1);
    // Group 2 is the first parameter of the `function` form, group 3 that of the arrow form.
    const std::string_view parameter = match.has_group(2) ? match.group(2) : match.group(3);
    // `use` needs no wrapper entry because use_call already finds it, and a name defined twice is
    // listed once.
    if (name == "use" || std::ranges::find(names, name) != names.end()) continue;
    // The body follows the arrow the pattern ends at, or the parameter list.
    const size_t after = match.has_group(3) ? match.end() : content.find(')', match.end());
    const size_t open = after == std::string_view::npos ? after : content.find_first_not_of(" \t\r\n", after + (match.has_group(3) ? 0 : 1));
    // An arrow function whose body is a bare expression has no block to search and is passed over.
    if (open == std::string_view::npos || content[open] != '{') continue;
    auto end = block_end(content, open);
    if (!end) continue;
    const std::string_view body = content.substr(open, *end - open);
    // The method counts as a mount only when it hands its own first parameter on as the path.
    // `app.lazyUse = (mountPath, load) => { app.use(mountPath, load); }` gives "lazyUse".
    for (const auto& use : p.use_call.find_all(body)) {
      auto call = call_at(body, use.end() - 1);
      if (call && !call->arguments.empty() && call->arguments.front() == parameter) {
        names.emplace_back(name);
        break;
      }
    }
  }
  return names;
}

void extract_nest_routes(std::string_view original, std::string_view file, std::vector<RouteEntry>& routes) {
  const std::string blanked = parser::blank_comments(original, parser::CommentStyle::CFamily);
  const std::string_view content = blanked;
  std::string_view prefix;
  if (auto found = patterns().controller.find(content)) prefix = found->group(1);
  prefix = drop_leading_slashes(prefix);
  for (const base::RegexMatch& match : patterns().nest_method.find_all(content)) {
    // With `@Controller('users')`, `@Get(':id')` gives "/users/:id" and `@Get()` gives "/users".
    // Without a controller prefix `@Get('health')` gives "/health".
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
    // The receiver stays empty, as the controller's prefix is already part of the path. The line
    // is counted in the blanked text, which relies on the blanking to keep newlines.
    routes.push_back({base::ascii_upper(match.group(1)), std::move(path), std::string(match.group(3)), std::string(file),
                      line_of(content, match.begin()), ""});
  }
}

void extract_router_calls(std::string_view original, std::string_view file, const ModuleResolver& resolve,
                          std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts,
                          const JsMountReading& reading) {
  const auto& p = patterns();
  const std::string blanked = parser::blank_comments(original, parser::CommentStyle::CFamily);
  const std::string_view content = blanked;
  // A route needs a path and something to run: `app.get('env')` reads a
  // setting.
  auto add = [&](std::string_view method, std::string_view receiver, std::string_view path_argument,
                 const std::vector<std::string_view>& handlers, size_t at) {
    auto path = string_literal(path_argument);
    if (!path || (!path->starts_with('/') && *path != "*") || handlers.empty()) return;
    // The last argument is the one that answers the request; those before it are middleware and
    // are not recorded.
    routes.push_back({method_name(method), std::string(cut_query(*path)), handler_of(handlers.back()),
                      std::string(file), line_of(content, at), std::string(receiver)});
  };
  for (const auto& match : p.router_call.find_all(content)) {
    // Client calls such as `axios.get('/x')` have the same shape as a route, so only the
    // receiver's name can rule them out.
    if (is_client_receiver(match.group(1))) continue;
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.empty()) continue;
    std::vector<std::string_view> rest(call->arguments.begin() + 1, call->arguments.end());
    add(match.group(2), match.group(1), call->arguments.front(), rest, match.begin());
  }
  for (const auto& match : p.route_chain.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    // `.route()` takes just the path; the handlers come with the chained methods.
    if (!call || call->arguments.size() != 1) continue;
    // Follows the chain call by call. `router.route('/x').get(list).post(add)` gives a GET and a
    // POST route, both at "/x", and the loop ends at the first text that is not a chained method.
    for (size_t at = call->end;;) {
      auto next = p.chained_method.find(content.substr(at));
      if (!next) break;
      auto chained = call_at(content, at + next->end() - 1);
      if (!chained) break;
      // The match was made in a substring, so its offset in the file is found from the pointers.
      // This gives each chained method its own line and needs the group to be a view into
      // `content`.
      add(next->group(1), match.group(1), call->arguments.front(), chained->arguments,
          static_cast<size_t>(next->group(1).data() - content.data()));
      at = chained->end;
    }
  }
  for (const auto& match : p.made_router_call.find_all(content)) {
    auto made = call_at(content, match.end() - 1);
    if (!made) continue;
    // Unlike the `.route()` chain, every method here brings its own path: `Router().get('/a',
    // f).post('/b', g)` gives two paths. The chain ends at a call without arguments or at anything
    // but a listed method.
    for (size_t at = made->end;;) {
      auto next = p.chained_method.find(content.substr(at));
      if (!next) break;
      auto chained = call_at(content, at + next->end() - 1);
      if (!chained || chained->arguments.empty()) break;
      std::vector<std::string_view> rest(chained->arguments.begin() + 1, chained->arguments.end());
      add(next->group(1), without_spaces(match.group(1)) + "()", chained->arguments.front(), rest,
          static_cast<size_t>(next->group(1).data() - content.data()));
      at = chained->end;
    }
  }
  const auto names = js_module_names(content);
  // A prefix written as a constant: of this file, or one a project module
  // exports and this file takes apart (`const {BASE_API_PATH} = require(...)`).
  // The file's constants and destructured requires are read once, at the
  // first mount that needs them: a bundled file makes thousands of calls.
  std::optional<std::map<std::string, std::string, std::less<>>> constants;
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> taken_apart;  // local to (module, export)
  auto constant_text = [&](std::string_view argument) -> std::optional<std::string> {
    // Only a plain name can be looked up; a dotted one belongs to an object this reading knows
    // nothing of.
    if (!p.identifier.full_match(argument) || argument.find('.') != std::string_view::npos) return std::nullopt;
    if (!constants) {
      constants.emplace();
      // The first declaration of a name wins, as try_emplace leaves an existing entry alone.
      for (const auto& match : p.js_string_constant.find_all(content))
        constants->try_emplace(std::string(match.group(1)), match.group(3));
      for (const auto& match : p.js_destructured_require.find_all(content)) {
        for (std::string_view piece : util::split_nonempty(match.group(1), ',')) {
          // Cuts off a default value first. `{A: b = '/x'}` leaves `A: b`, which is then stored as
          // local name `b` for the export `A`.
          piece = base::trim_white_space(piece.substr(0, piece.find('=')));
          const size_t colon = piece.find(':');
          const std::string_view exported = base::trim_white_space(piece.substr(0, colon));
          const std::string_view local =
              colon == std::string_view::npos ? exported : base::trim_white_space(piece.substr(colon + 1));
          taken_apart.try_emplace(std::string(local), std::string(match.group(2)), std::string(exported));
        }
      }
    }
    if (auto own = constants->find(argument); own != constants->end()) return own->second;
    auto taken = taken_apart.find(argument);
    // Without a file reader only the constants of this file can be used, and a prefix held
    // elsewhere stays unknown.
    if (taken == taken_apart.end() || !reading.read_file) return std::nullopt;
    auto module = resolve(file, taken->second.first);
    auto text = module ? reading.read_file(*module) : std::nullopt;
    if (!text) return std::nullopt;
    // The other file is blanked as well, so a commented-out constant is not mistaken for the real
    // one.
    return js_constant_in(parser::blank_comments(*text, parser::CommentStyle::CFamily), taken->second.second);
  };
  std::optional<base::Regex> wrapper_call;
  if (!reading.mount_methods.empty()) {
    std::string alternatives;
    // The names go into the pattern unescaped, so they must be plain identifiers, as
    // js_mount_wrappers returns them.
    for (const std::string& name : reading.mount_methods) alternatives += (alternatives.empty() ? "" : "|") + name;
    if (auto compiled = base::Regex::compile(R"((?<![\w$.])([A-Za-z_$][\w$]*)\s*\.\s*(?:)" + alternatives + R"()\s*\()"))
      wrapper_call = std::move(*compiled);
  }
  // Plain `use` calls come first and wrapper calls after them. join_mount_prefixes takes the first
  // mount that fits, so this order decides when both name the same target.
  std::vector<base::RegexMatch> mount_calls = p.use_call.find_all(content);
  if (wrapper_call)
    for (auto& match : wrapper_call->find_all(content)) mount_calls.push_back(std::move(match));
  for (const auto& match : mount_calls) {
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.empty()) continue;
    std::optional<std::string> prefix;
    if (auto literal = string_literal(call->arguments.front())) {
      if (!literal->starts_with('/')) continue;
      prefix = std::string(*literal);
    } else if (auto constant = constant_text(call->arguments.front()); constant && constant->starts_with('/')) {
      prefix = std::move(constant);
    }
    // Without a prefix (`app.use(routes())`) the module's routes sit at the
    // mount's own place, so the prefixes above it still reach them.
    const bool prefixless = !prefix;
    // A prefix with nothing after it mounts nothing.
    if (!prefixless && call->arguments.size() < 2) continue;
    // Middleware and router stand side by side, as in `app.use('/api', auth, users)`, so each
    // argument after the prefix is tried and each one that resolves gets a mount of its own.
    for (size_t i = prefixless ? 0 : 1; i < call->arguments.size(); ++i) {
      const std::string_view argument = call->arguments[i];
      RouteMount mount{std::string(file), std::string(match.group(1)), prefix.value_or(""), "", "", false, false};
      if (auto required = p.require_call.find(argument)) {
        if (auto target = resolve(file, required->group(1))) mount.target_file = *target;
      } else if (auto factory = p.factory_call.full_match(argument)) {
        // A router a required module makes: app.use('/c', commentRouter()).
        if (auto module = names.find(factory->group(1)); module != names.end())
          if (auto target = resolve(file, module->second)) mount.target_file = *target;
      } else if (p.identifier.full_match(argument) && argument.find('.') == std::string_view::npos) {
        // An imported name stands for its whole file, so `target` stays empty. A name the file
        // does not import is a router of this same file and is told apart by `target`.
        if (auto module = names.find(argument); module != names.end()) {
          if (auto target = resolve(file, module->second)) mount.target_file = *target;
        } else if (!prefixless) {
          mount.target_file = std::string(file);
          mount.target = std::string(argument);
        }
      }
      // What resolves to no project file, such as middleware from a package, leaves no mount.
      if (!mount.target_file.empty()) mounts.push_back(std::move(mount));
    }
  }
}

void extract_python_routes(std::string_view original, std::string_view file, const ModuleResolver& resolve,
                           std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts) {
  const auto& p = patterns();
  const std::string blanked = parser::blank_comments(original, parser::CommentStyle::Python);
  const std::string_view content = blanked;
  for (const auto& match : p.decorator.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.empty()) continue;
    std::optional<std::string_view> path;
    // A keyword argument in first place is not the path; the loop below then looks for it under
    // the names "path" and "rule".
    if (!is_keyword_argument(call->arguments.front())) path = string_literal(call->arguments.front());
    for (const char* name : {"path", "rule"})
      if (!path)
        if (auto given = keyword(call->arguments, name)) path = string_literal(*given);
    if (!path) continue;
    std::vector<std::string> methods;
    const std::string_view kind = match.group(2);
    if (kind == "route" || kind == "api_route") {
      if (auto list = keyword(call->arguments, "methods")) {
        // Strips the brackets of a list, tuple or set, so `["GET", "post"]` gives GET and POST and
        // therefore two rows for one decorator.
        std::string_view items = *list;
        while (!items.empty() && (items.front() == '[' || items.front() == '(' || items.front() == '{')) items.remove_prefix(1);
        while (!items.empty() && (items.back() == ']' || items.back() == ')' || items.back() == '}')) items.remove_suffix(1);
        for (size_t at = 0; at <= items.size();) {
          const size_t comma = items.find(',', at);
          const std::string_view piece = base::trim_white_space(items.substr(at, comma == items.npos ? items.npos : comma - at));
          if (auto word = string_literal(piece); word && !word->empty()) methods.push_back(base::ascii_upper(*word));
          if (comma == std::string_view::npos) break;
          at = comma + 1;
        }
      }
      // Flask answers GET when no methods are named; the same is used when none of the items is a
      // plain string.
      if (methods.empty()) methods.emplace_back("GET");
    } else {
      methods.push_back(base::ascii_upper(kind));
    }
    // The function the decorator stands over.
    std::string handler = "(unknown)";
    // Searching from the end of the call passes over further decorators, so two routes stacked on
    // one function both get its name.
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
    // Marked as the router's own prefix: it ties the prefix to the name in this file and is not a
    // link to a router above.
    mounts.push_back({std::string(file), "", std::string(*text), std::string(file), std::string(match.group(1)), true, false});
  }
  const auto imports = python_imports(content);
  for (const auto& match : p.registration.find_all(content)) {
    auto call = call_at(content, match.end() - 1);
    if (!call || call->arguments.empty()) continue;
    const bool flask = match.group(2) == "register_blueprint";
    std::optional<std::string_view> given = keyword(call->arguments, flask ? "url_prefix" : "prefix");
    // No prefix at all is an empty one and still links the two routers. A prefix that is given but
    // is no plain string is unknown, and the registration is skipped.
    auto prefix = given ? string_literal(*given) : std::optional<std::string_view>(std::string_view());
    if (!prefix) continue;
    const std::string target = without_spaces(call->arguments.front());
    // The last field marks Flask, where a `url_prefix` given at registration replaces the
    // blueprint's own. FastAPI adds the two: own "/a" included under "/b" serves "/b/a".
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
        // A name that is not imported is a router defined in this same file.
        mount.target_file = std::string(file);
        mount.target = target;
      }
    } else {
      const std::string module = target.substr(0, dot);
      std::optional<std::string> found;
      // With `from app import users`, the target `users.router` is looked up as module "app.users"
      // and router "router". Only if that finds nothing is the written module name tried, as a
      // plain `import` would need.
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

void extract_django_routes(std::string_view original, std::string_view file, const ModuleResolver& resolve,
                           std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts) {
  const auto& p = patterns();
  const std::string blanked = parser::blank_comments(original, parser::CommentStyle::Python);
  const std::string_view content = blanked;
  // Tells a URL module from a file where path() may be another library's function; it decides
  // below whether a view without a readable name still counts.
  const bool url_module = content.find("urlpatterns") != std::string_view::npos;
  struct Entry {
    size_t at;
    bool pattern;  // re_path or url: a regular expression
    Call call;
  };
  std::vector<Entry> entries;
  for (const auto& match : p.django.find_all(content)) {
    // A URL entry needs a path and a view, so a call with one argument, as pathlib-style helpers
    // take, is left out.
    auto call = call_at(content, match.end() - 1);
    if (call && call->arguments.size() >= 2) entries.push_back({match.begin(), match.group(1) != "path", *call});
  }
  // The lists entries sit in: the named lists, then those written in an
  // include([...]) in place.
  std::vector<ListScope> scopes;
  std::map<std::string, bool, std::less<>> named;
  for (const auto& match : p.list_assignment.find_all(content)) {
    const size_t open = match.end() - 1;
    // The lists have to be complete before an entry is assigned to one, which is why the entries
    // are gathered first and read in a later loop.
    if (auto list = call_at(content, open)) {
      scopes.push_back({open, list->end, std::string(match.group(1))});
      named[std::string(match.group(1))] = true;
    }
  }
  for (const Entry& entry : entries) {
    const std::string_view view = entry.call.arguments[1];
    if (!p.include_inline.find(view)) continue;
    // The view is a slice of `content`, so pointer distance gives the bracket's offset in the
    // file. The mount made further down computes the same offset, and so its target equals this
    // scope's name.
    const size_t open = static_cast<size_t>(view.data() - content.data()) + view.find('[');
    if (auto list = call_at(content, open)) scopes.push_back({open, list->end, "include@" + std::to_string(open)});
  }
  for (const Entry& entry : entries) {
    // A path built at run time has no text to show, so the entry is skipped.
    auto raw = python_string(entry.call.arguments[0]);
    if (!raw) continue;
    const std::string path = django_path(*raw, entry.pattern);
    const std::string_view view = entry.call.arguments[1];
    const std::string receiver = scope_of(scopes, entry.at);
    if (auto included = p.include_call.find(view)) {
      // An included module is mounted as a whole file, with an empty target. One that is not found
      // in the project adds neither a mount nor a route.
      if (auto target = resolve(file, included->group(1)))
        mounts.push_back({std::string(file), receiver, path, *target, "", false, false});
      continue;
    }
    if (p.include_inline.find(view)) {
      const size_t open = static_cast<size_t>(view.data() - content.data()) + view.find('[');
      mounts.push_back({std::string(file), receiver, path, std::string(file), "include@" + std::to_string(open), false,
                        false});
      continue;
    }
    // The site's URLs are kept as a row too: most projects hold no admin
    // sources, and the row says where the admin is.
    if (p.admin_site_urls.full_match(without_spaces(view)))
      mounts.push_back({std::string(file), receiver, path, std::string(kAdminSite), "", false, false});
    if (auto list = p.include_list.find(view)) {
      // Only a list assigned in this file can be linked; either way the entry is an include and
      // makes no route.
      if (named.contains(list->group(1)))
        mounts.push_back({std::string(file), receiver, path, std::string(file), std::string(list->group(1)), false,
                          false});
      continue;
    }
    std::string handler = django_view(view);
    if (handler.empty()) {
      if (!url_module) continue;  // a path() call of some other library
      handler = "(inline)";
    }
    std::string held_by = receiver;
    // An admin route is served below the site and not below its list, so its receiver is replaced
    // by the model's place.
    if (auto place = admin_model_place(content, file, entry.at)) held_by = std::string(kAdminReceiver) + *place;
    // Django's URL entries do not name an HTTP method, hence ANY.
    routes.push_back({"ANY", path, std::move(handler), std::string(file), line_of(content, entry.at), held_by});
  }
}

void join_mount_prefixes(std::vector<RouteEntry>& routes, const std::vector<RouteMount>& mounts) {
  std::function<std::string(const std::string&, const std::string&, int)> prefix_of =
      [&](const std::string& file, const std::string& receiver, int depth) -> std::string {
    // Files that mount each other would recurse without end; beyond this depth nothing more is
    // added.
    if (depth > 8) return "";
    // A mount of this very router (or list) comes before one of its whole
    // file: a Django list included in place under its own prefix is not
    // also at the prefix the file is included under.
    const RouteMount* own = nullptr;
    const RouteMount* parent = nullptr;
    const RouteMount* whole_file = nullptr;
    for (const RouteMount& mount : mounts) {
      if (mount.target_file != file) continue;
      if (mount.own && mount.target == receiver && !own) own = &mount;
      // Leaves out own prefixes, which are no parents, and a mount made on this very router, which
      // would lead straight back here.
      if (mount.own || (mount.file == file && mount.receiver == receiver)) continue;
      // In each of the three roles the first fitting mount wins, so the order of `mounts` decides
      // between several.
      if (!mount.target.empty() && mount.target == receiver && !parent) parent = &mount;
      if (mount.target.empty() && !whole_file) whole_file = &mount;
    }
    if (!parent) parent = whole_file;
    const std::string own_prefix = own ? own->prefix : std::string();
    if (!parent) return own_prefix;
    // The router that holds the mount may be mounted itself, so its prefix is worked out first and
    // the path grows from the outside in.
    const std::string above = prefix_of(parent->file, parent->receiver, depth + 1);
    if (parent->replaces_own && !parent->prefix.empty()) return joined(above, parent->prefix);
    // A router with its own prefix "/users" mounted at "/api" gives "/api/users", and its route
    // "/list" then becomes "/api/users/list".
    return joined(joined(above, parent->prefix), own_prefix);
  };
  const RouteMount* admin_site = nullptr;
  for (const RouteMount& mount : mounts)
    if (mount.target_file == kAdminSite && !admin_site) admin_site = &mount;
  for (RouteEntry& route : routes) {
    if (route.receiver.starts_with(kAdminReceiver)) {
      // Below the site's mount, at the model's own place; with no mount
      // in the project's URL modules the path stays as written.
      if (admin_site) {
        // With the site mounted at "/admin/", the receiver "admin.site:auth/user" and the path
        // "/password/" give "/admin/auth/user/password/".
        const std::string site = joined(prefix_of(admin_site->file, admin_site->receiver, 1), admin_site->prefix);
        route.path = joined(joined(site, route.receiver.substr(kAdminReceiver.size())), route.path);
      }
      // Admin routes are finished here whether or not a site was found; their receiver names no
      // router that the ordinary lookup could match.
      continue;
    }
    const std::string prefix = prefix_of(route.file, route.receiver, 0);
    // "/" is what joined returns for two empty parts, so it means no prefix and the path stays as
    // written. The result replaces the path, so a second run would add the prefix again.
    if (!prefix.empty() && prefix != "/") route.path = joined(prefix, route.path);
  }
}

std::vector<RouteEntry> routes_matching(const std::vector<RouteEntry>& routes, const std::string* route,
                                        const std::string* method) {
  // A null filter lets everything through, and with both given a route has to pass both. The input
  // order is kept.
  std::vector<RouteEntry> kept;
  for (const RouteEntry& entry : routes) {
    // A part of a route's path, or a concrete request path that its
    // template takes ("/users/42" for "/users/:id"), as a log shows it.
    if (route != nullptr && entry.path.find(*route) == std::string::npos &&
        !route_template_matches(entry.path, *route))
      continue;
    // Compared exactly, so the caller has to pass the stored form: upper case, or "ANY".
    if (method != nullptr && entry.method != *method) continue;
    kept.push_back(entry);
  }
  return kept;
}

}  // namespace handlers_schema
