// Route and call scanning; see service_map.h.
#include "tools/analysis/service_map.h"

#include <algorithm>
#include <optional>

#include "base/regex.h"
#include "base/text.h"

namespace service_map {
namespace {

// One quote character, then the literal up to the next quote character.
constexpr std::string_view kQuoted = R"(["'`]([^"'`]+))";

// Every match holds one of `hints` (in lower case when `caseless`): a line
// holding none is not searched with the expression, which keeps a scan of
// thousands of files within its time. No hints: every line is searched.
struct Hint {
  // Spellings to look for as plain text; finding one is enough to run the expression, which alone
  // decides whether there is a match.
  std::vector<std::string_view> texts;
  bool caseless = false;
};

// One expression and the numbers of its capture groups. For the method and the receiver 0 means
// that there is no such group, so a real group number starts at 1.
struct EndpointPattern {
  base::Regex regex;
  int method_group = 0;  // 0: the method is "ANY"
  int path_group = 1;
  int receiver_group = 0;  // 0: none
  std::vector<std::string_view> hints;
  bool caseless = false;
};

// Builds one table row. The quoted literal appended here adds a capture group after those of the
// prefix, so path_group must be the prefix's group count plus one. Pass add_literal as false when
// the prefix already ends in the literal.
EndpointPattern make(std::string_view prefix, int method_group, int path_group, Hint hint, int receiver_group = 0,
                     bool add_literal = true) {
  std::string pattern(prefix);
  if (add_literal) pattern += kQuoted;
  auto regex = base::Regex::compile(pattern);
  // The tables are fixed text: a pattern that does not compile is a bug here.
  if (!regex) std::abort();
  return {std::move(*regex), method_group, path_group, receiver_group, std::move(hint.texts), hint.caseless};
}

const std::vector<EndpointPattern>& call_patterns() {
  static const std::vector<EndpointPattern> table = [] {
    std::vector<EndpointPattern> t;
    // Receiver, method and literal are groups 1, 2 and 3. This is the row that names a receiver,
    // so that scan_patterns can leave out calls such as router.get, which define a route instead
    // of calling one.
    t.push_back(make(R"((?i)\b([A-Za-z_]\w*)\.(get|post|put|delete|patch)\s*\(\s*)", 2, 3, {{".get", ".post", ".put", ".delete", ".patch"}, true}, 1));
    t.push_back(make(R"((?i)\bfetch\s*\(\s*)", 0, 1, {{"fetch"}, true}));
    t.push_back(make(R"(\bgot\s*\(\s*)", 0, 1, {{"got"}}));
    t.push_back(make(R"(urlopen\s*\(\s*)", 0, 1, {{"urlopen"}}));
    // Here the method is itself a quoted argument in front of the path, so the expression spells
    // out both literals and the automatic one is turned off.
    t.push_back(make(std::string(R"(NewRequest\w*\s*\(\s*["'`]([A-Za-z]+)["'`]\s*,\s*)") + std::string(kQuoted), 1,
                     2, {{"NewRequest"}}, 0, false));
    t.push_back(make(R"((?i)\burl\s*:\s*)", 0, 1, {{"url"}, true}));
    t.push_back(make(R"((?i)\.(get|post|put|delete)ForObject\s*\(\s*)", 1, 2, {{"forobject"}, true}));
    t.push_back(make(R"((?i)\.(get|post|put|delete)\s*\(\s*\)\s*\.uri\s*\(\s*)", 1, 2, {{".uri"}, true}));
    t.push_back(make(R"(URI\.create\s*\(\s*)", 0, 1, {{"URI.create"}}));
    t.push_back(make(R"(\.(Get|Post|Put|Delete)Async\s*\(\s*)", 1, 2, {{"Async"}}));
    // The word "request" names no HTTP method; normalize_method turns it into "ANY".
    t.push_back(make(R"(->\s*(get|post|put|delete|patch|request)\s*\(\s*)", 1, 2, {{"->"}}));
    t.push_back(make(R"(\bHttp::(get|post|put|delete|patch)\s*\(\s*)", 1, 2, {{"Http::"}}));
    return t;
  }();
  return table;
}

// These rows match case as written, since "get", "Get" and "GET" belong to different styles of
// route definition. A line may fit two rows: @app.get("/x") fits the first and the second, and
// extract_routes drops the repeat afterwards.
const std::vector<EndpointPattern>& route_patterns() {
  static const std::vector<EndpointPattern> table = [] {
    std::vector<EndpointPattern> t;
    t.push_back(make(R"(@\w+\.(get|post|put|delete|patch)\s*\(\s*)", 1, 2, {{"@"}}));
    t.push_back(make(R"(\b(?:app|router)\.(get|post|put|delete|patch)\s*\(\s*)", 1, 2, {{"app.", "router."}}));
    t.push_back(make(R"(@(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2, {{"@"}}));
    t.push_back(make(R"(@(Get|Post|Put|Delete|Patch)Mapping\s*\(\s*(?:value\s*=\s*)?)", 1, 2, {{"Mapping"}}));
    t.push_back(make(R"(@RequestMapping\s*\(\s*(?:value\s*=\s*)?)", 0, 1, {{"@RequestMapping"}}));
    t.push_back(make(R"(\b\w+\.(GET|POST|PUT|DELETE|PATCH)\s*\(\s*)", 1, 2, {{".GET", ".POST", ".PUT", ".DELETE", ".PATCH"}}));
    // The hint is also found in "router." or "var."; the word boundary in the expression then
    // rejects those.
    t.push_back(make(R"(\br\.(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2, {{"r."}}));
    t.push_back(make(R"(\.HandleFunc\s*\(\s*)", 0, 1, {{".HandleFunc"}}));
    t.push_back(make(R"(^\s*(get|post|put|delete|patch)\s+)", 1, 2, {{"get", "post", "put", "delete", "patch"}}));
    t.push_back(make(R"(^\s*match\s+)", 0, 1, {{"match"}}));
    t.push_back(make(R"(\[Http(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2, {{"[Http"}}));
    t.push_back(make(R"(\[Route\s*\(\s*)", 0, 1, {{"[Route"}}));
    t.push_back(make(R"(\.Map(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2, {{".Map"}}));
    t.push_back(make(R"(Route::(get|post|put|delete|patch|any)\s*\(\s*)", 1, 2, {{"Route::"}}));
    return t;
  }();
  return table;
}

struct DecoratorPatterns {
  base::Regex decorator, methods_list, word;
};

// Group 1 of the decorator is the path and group 2 the remaining arguments up to the first ")", in
// which the methods list is then searched.
const DecoratorPatterns& decorator_patterns() {
  static const DecoratorPatterns patterns = [] {
    auto decorator = base::Regex::compile(std::string(R"(@\w+\.route\s*\(\s*)") + std::string(kQuoted) +
                                          R"(["'`]([^)]*))");
    auto methods_list = base::Regex::compile(R"(methods\s*=\s*\[([^\]]*)\])");
    auto word = base::Regex::compile("[A-Za-z]+");
    if (!decorator || !methods_list || !word) std::abort();
    return DecoratorPatterns{std::move(*decorator), std::move(*methods_list), std::move(*word)};
  }();
  return patterns;
}

// Compares the whole name without regard to case: "App" counts as a route receiver, "myApp" does
// not.
bool is_route_receiver(std::string_view receiver) {
  const std::string lower = base::ascii_lower(receiver);
  return lower == "router" || lower == "blueprint" || lower == "app" || lower == "mux" || lower == "e" ||
         lower == "r";
}

// Records come out by line, and within a line in table order. With strict set, a literal must look
// like a path or URL, which keeps cache.get("key") from passing for an HTTP call; without it,
// "users" is accepted and becomes "/users".
std::vector<ServiceEndpoint> scan_patterns(std::string_view text, const std::vector<EndpointPattern>& table,
                                           bool strict) {
  std::vector<ServiceEndpoint> out;
  std::uint32_t number = 0;
  for (std::string_view line : base::split_lines(text)) {
    ++number;
    // Every pattern ends in a quoted literal.
    if (line.find_first_of("\"'`") == std::string_view::npos) continue;
    // Filled at most once per line, and only when a caseless row needs it.
    std::optional<std::string> lowered;
    for (const EndpointPattern& entry : table) {
      if (entry.caseless && !lowered) lowered = base::ascii_lower(line);
      const std::string_view seen = entry.caseless ? std::string_view(*lowered) : line;
      if (!entry.hints.empty() && std::ranges::none_of(entry.hints, [&](std::string_view hint) {
            return seen.find(hint) != std::string_view::npos;
          }))
        continue;
      // The search runs on the line as written, not on the lowered copy, so captured paths keep
      // their case.
      for (const base::RegexMatch& match : entry.regex.find_all(line)) {
        if (entry.receiver_group != 0 && is_route_receiver(match.group(static_cast<size_t>(entry.receiver_group))))
          continue;
        if (!match.has_group(static_cast<size_t>(entry.path_group))) continue;
        const std::string_view raw = base::trim(match.group(static_cast<size_t>(entry.path_group)));
        if (strict && !raw.starts_with('/') && !(raw.size() > 3 && raw.starts_with("http"))) continue;
        std::string path = normalize_path(raw);
        // Empty for a URL that has a host but no path after it, for example; such a literal gives
        // no record.
        if (path.empty()) continue;
        std::string method = "ANY";
        if (entry.method_group != 0 && match.has_group(static_cast<size_t>(entry.method_group)))
          method = normalize_method(match.group(static_cast<size_t>(entry.method_group)));
        out.push_back({std::move(method), std::move(path), number});
      }
    }
  }
  return out;
}

// Keeps the first of equal records and the order of the rest. Each record is compared with all
// those kept, so the cost grows with the square of their number.
void drop_repeats(std::vector<ServiceEndpoint>& records) {
  std::vector<ServiceEndpoint> kept;
  for (ServiceEndpoint& record : records)
    if (std::ranges::find(kept, record) == kept.end()) kept.push_back(std::move(record));
  records = std::move(kept);
}

}  // namespace

// Reduces a literal to a path with a leading "/" and no scheme, host, query, fragment or trailing
// "/". "users/?page=2" is cut to "users/" and ends as "/users"; a lone "/" stays. An empty result
// means that there is no path.
std::string normalize_path(std::string_view text) {
  std::string_view path = base::trim(text);
  if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) return {};
    path.remove_prefix(slash);
  }
  // A missing character gives npos, the largest value, so the minimum is the earlier of the two
  // or, with neither present, the whole text.
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  path = base::trim(path);
  if (path.empty()) return {};
  std::string out = path.starts_with('/') ? std::string(path) : "/" + std::string(path);
  while (out.size() > 1 && out.ends_with('/')) out.pop_back();
  return out;
}

std::string normalize_method(std::string_view text) {
  std::string method(base::trim(text));
  for (char& c : method)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return method == "REQUEST" ? std::string("ANY") : method;
}

std::vector<ServiceEndpoint> extract_outbound_calls(std::string_view text) {
  std::vector<ServiceEndpoint> out = scan_patterns(text, call_patterns(), true);
  drop_repeats(out);
  return out;
}

// Runs two passes: the table, then the .route decorators, whose methods stand in a list and need a
// search of their own. Decorator routes are appended after all the others, so the result is not in
// line order overall.
std::vector<ServiceEndpoint> extract_routes(std::string_view text) {
  std::vector<ServiceEndpoint> out = scan_patterns(text, route_patterns(), false);
  const DecoratorPatterns& patterns = decorator_patterns();
  std::uint32_t number = 0;
  for (std::string_view line : base::split_lines(text)) {
    ++number;
    if (line.find(".route") == std::string_view::npos) continue;
    for (const base::RegexMatch& match : patterns.decorator.find_all(line)) {
      std::string path = normalize_path(match.group(1));
      if (path.empty()) continue;
      std::vector<std::string> methods;
      // @app.route("/users", methods=["GET", "post"]) gives two routes, GET /users and POST
      // /users, both with this line's number.
      if (auto list = patterns.methods_list.find(match.group(2)))
        for (const base::RegexMatch& word : patterns.word.find_all(list->group(1)))
          methods.push_back(normalize_method(word.text()));
      if (methods.empty()) methods.emplace_back("ANY");
      // The path is copied, not moved, because each method's record needs it.
      for (std::string& method : methods) out.push_back({std::move(method), path, number});
    }
  }
  drop_repeats(out);
  return out;
}

namespace {

// Accepts ":id", "<int:pk>" and "{id}". The size check keeps a lone "<" or "{" from counting as a
// parameter.
bool is_parameter(std::string_view piece) {
  return piece.starts_with(':') || (piece.size() >= 2 && piece.starts_with('<') && piece.ends_with('>')) ||
         (piece.size() >= 2 && piece.starts_with('{') && piece.ends_with('}'));
}

// A parameter takes any non-empty piece; Django's `<int:pk>` digits only
// (its converter refuses "login": /accounts/<int:pk>/ serves no
// /accounts/login/).
bool parameter_takes(std::string_view parameter, std::string_view piece) {
  if (piece.empty()) return false;
  if (!parameter.starts_with("<int:")) return true;
  return std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Tells whether a route has a wildcard or parameter piece, and so can match paths other than its
// own text.
bool has_pattern_piece(std::string_view route_path) {
  while (true) {
    const std::size_t slash = route_path.find('/');
    const std::string_view piece = route_path.substr(0, slash);
    if (piece == "*" || is_parameter(piece)) return true;
    if (slash == std::string_view::npos) return false;
    route_path.remove_prefix(slash + 1);
  }
}

// For /users/:id and /users/42 the pieces pair up and both end together, so they match;
// /users/42/posts has a piece left over and does not. Fixed pieces are compared with case.
bool route_matches(std::string_view route_path, std::string_view call_path) {
  // Piece by piece without splitting into lists: the map compares every
  // call with every route, millions of times on a large repository.
  std::string_view route = route_path, call = call_path;
  // Needed because the view is not shortened after its last piece; without the flag that piece
  // would be compared again.
  bool call_left = true;
  while (true) {
    const std::size_t route_slash = route.find('/');
    const std::string_view piece = route.substr(0, route_slash);
    if (piece == "*") return true;
    if (!call_left) return false;
    const std::size_t call_slash = call.find('/');
    const std::string_view against = call.substr(0, call_slash);
    if (is_parameter(piece) ? !parameter_takes(piece, against) : piece != against) return false;
    if (call_slash == std::string_view::npos) call_left = false;
    else call.remove_prefix(call_slash + 1);
    // The route is used up, so it matches only if the call ended at this same piece.
    if (route_slash == std::string_view::npos) return !call_left;
    route.remove_prefix(route_slash + 1);
  }
}

// An empty method or "any" on either side agrees with everything; otherwise the names must be
// equal, ignoring ASCII case.
bool methods_agree(std::string_view route_method, std::string_view call_method) {
  if (route_method.empty() || call_method.empty()) return true;
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
             auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
             return lower(x) == lower(y);
           });
  };
  return same(route_method, "any") || same(call_method, "any") || same(route_method, call_method);
}

}  // namespace service_map
