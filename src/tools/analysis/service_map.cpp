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

struct EndpointPattern {
  base::Regex regex;
  int method_group = 0;  // 0: the method is "ANY"
  int path_group = 1;
  int receiver_group = 0;  // 0: none
};

EndpointPattern make(std::string_view prefix, int method_group, int path_group, int receiver_group = 0,
                     bool add_literal = true) {
  std::string pattern(prefix);
  if (add_literal) pattern += kQuoted;
  auto regex = base::Regex::compile(pattern);
  // The tables are fixed text: a pattern that does not compile is a bug here.
  if (!regex) std::abort();
  return {std::move(*regex), method_group, path_group, receiver_group};
}

const std::vector<EndpointPattern>& call_patterns() {
  static const std::vector<EndpointPattern> table = [] {
    std::vector<EndpointPattern> t;
    t.push_back(make(R"((?i)\b([A-Za-z_]\w*)\.(get|post|put|delete|patch)\s*\(\s*)", 2, 3, 1));
    t.push_back(make(R"((?i)\bfetch\s*\(\s*)", 0, 1));
    t.push_back(make(R"(\bgot\s*\(\s*)", 0, 1));
    t.push_back(make(R"(urlopen\s*\(\s*)", 0, 1));
    t.push_back(make(std::string(R"(NewRequest\w*\s*\(\s*["'`]([A-Za-z]+)["'`]\s*,\s*)") + std::string(kQuoted), 1,
                     2, 0, false));
    t.push_back(make(R"((?i)\burl\s*:\s*)", 0, 1));
    t.push_back(make(R"((?i)\.(get|post|put|delete)ForObject\s*\(\s*)", 1, 2));
    t.push_back(make(R"((?i)\.(get|post|put|delete)\s*\(\s*\)\s*\.uri\s*\(\s*)", 1, 2));
    t.push_back(make(R"(URI\.create\s*\(\s*)", 0, 1));
    t.push_back(make(R"(\.(Get|Post|Put|Delete)Async\s*\(\s*)", 1, 2));
    t.push_back(make(R"(->\s*(get|post|put|delete|patch|request)\s*\(\s*)", 1, 2));
    t.push_back(make(R"(\bHttp::(get|post|put|delete|patch)\s*\(\s*)", 1, 2));
    return t;
  }();
  return table;
}

const std::vector<EndpointPattern>& route_patterns() {
  static const std::vector<EndpointPattern> table = [] {
    std::vector<EndpointPattern> t;
    t.push_back(make(R"(@\w+\.(get|post|put|delete|patch)\s*\(\s*)", 1, 2));
    t.push_back(make(R"(\b(?:app|router)\.(get|post|put|delete|patch)\s*\(\s*)", 1, 2));
    t.push_back(make(R"(@(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2));
    t.push_back(make(R"(@(Get|Post|Put|Delete|Patch)Mapping\s*\(\s*(?:value\s*=\s*)?)", 1, 2));
    t.push_back(make(R"(@RequestMapping\s*\(\s*(?:value\s*=\s*)?)", 0, 1));
    t.push_back(make(R"(\b\w+\.(GET|POST|PUT|DELETE|PATCH)\s*\(\s*)", 1, 2));
    t.push_back(make(R"(\br\.(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2));
    t.push_back(make(R"(\.HandleFunc\s*\(\s*)", 0, 1));
    t.push_back(make(R"(^\s*(get|post|put|delete|patch)\s+)", 1, 2));
    t.push_back(make(R"(^\s*match\s+)", 0, 1));
    t.push_back(make(R"(\[Http(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2));
    t.push_back(make(R"(\[Route\s*\(\s*)", 0, 1));
    t.push_back(make(R"(\.Map(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2));
    t.push_back(make(R"(Route::(get|post|put|delete|patch|any)\s*\(\s*)", 1, 2));
    return t;
  }();
  return table;
}

struct DecoratorPatterns {
  base::Regex decorator, methods_list, word;
};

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

bool is_route_receiver(std::string_view receiver) {
  const std::string lower = base::ascii_lower(receiver);
  return lower == "router" || lower == "blueprint" || lower == "app" || lower == "mux" || lower == "e" ||
         lower == "r";
}

std::vector<ServiceEndpoint> scan_patterns(std::string_view text, const std::vector<EndpointPattern>& table,
                                           bool strict) {
  std::vector<ServiceEndpoint> out;
  std::uint32_t number = 0;
  for (std::string_view line : base::split_lines(text)) {
    ++number;
    for (const EndpointPattern& entry : table) {
      for (const base::RegexMatch& match : entry.regex.find_all(line)) {
        if (entry.receiver_group != 0 && is_route_receiver(match.group(static_cast<size_t>(entry.receiver_group))))
          continue;
        if (!match.has_group(static_cast<size_t>(entry.path_group))) continue;
        const std::string_view raw = base::trim(match.group(static_cast<size_t>(entry.path_group)));
        if (strict && !raw.starts_with('/') && !(raw.size() > 3 && raw.starts_with("http"))) continue;
        std::string path = normalize_path(raw);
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

void drop_repeats(std::vector<ServiceEndpoint>& records) {
  std::vector<ServiceEndpoint> kept;
  for (ServiceEndpoint& record : records)
    if (std::ranges::find(kept, record) == kept.end()) kept.push_back(std::move(record));
  records = std::move(kept);
}

}  // namespace

std::string normalize_path(std::string_view text) {
  std::string_view path = base::trim(text);
  if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) return {};
    path.remove_prefix(slash);
  }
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

std::vector<ServiceEndpoint> extract_routes(std::string_view text) {
  std::vector<ServiceEndpoint> out = scan_patterns(text, route_patterns(), false);
  const DecoratorPatterns& patterns = decorator_patterns();
  std::uint32_t number = 0;
  for (std::string_view line : base::split_lines(text)) {
    ++number;
    for (const base::RegexMatch& match : patterns.decorator.find_all(line)) {
      std::string path = normalize_path(match.group(1));
      if (path.empty()) continue;
      std::vector<std::string> methods;
      if (auto list = patterns.methods_list.find(match.group(2)))
        for (const base::RegexMatch& word : patterns.word.find_all(list->group(1)))
          methods.push_back(normalize_method(word.text()));
      if (methods.empty()) methods.emplace_back("ANY");
      for (std::string& method : methods) out.push_back({std::move(method), path, number});
    }
  }
  drop_repeats(out);
  return out;
}

bool route_matches(std::string_view route_path, std::string_view call_path) {
  auto pieces = [](std::string_view path) {
    std::vector<std::string_view> out;
    while (true) {
      const std::size_t slash = path.find('/');
      out.push_back(path.substr(0, slash));
      if (slash == std::string_view::npos) return out;
      path.remove_prefix(slash + 1);
    }
  };
  const std::vector<std::string_view> route = pieces(route_path);
  const std::vector<std::string_view> call = pieces(call_path);
  for (std::size_t at = 0; at < route.size(); ++at) {
    const std::string_view piece = route[at];
    if (piece == "*") return true;
    if (at >= call.size()) return false;
    const bool parameter = piece.starts_with(':') || (piece.size() >= 2 && piece.starts_with('<') && piece.ends_with('>')) ||
                           (piece.size() >= 2 && piece.starts_with('{') && piece.ends_with('}'));
    if (parameter ? call[at].empty() : piece != call[at]) return false;
  }
  return call.size() == route.size();
}

bool methods_agree(std::string_view route_method, std::string_view call_method) {
  if (route_method.empty() || call_method.empty()) return true;
  const std::string a = base::ascii_lower(route_method);
  const std::string b = base::ascii_lower(call_method);
  return a == "any" || b == "any" || a == b;
}

}  // namespace service_map
