// Route extraction; see route_extraction.h.
#include "tools/source/route_extraction.h"

#include <algorithm>

#include "base/regex.h"
#include "base/text.h"
#include "tools/source/search_lines.h"

namespace handlers_schema {
namespace {

struct RoutePatterns {
  base::Regex controller =
      *base::Regex::compile(R"(@Controller\s*\(\s*['"]([^'"]*)['"]\s*\))");
  base::Regex nest_method = *base::Regex::compile(
      R"(@(Get|Post|Put|Delete|Patch)\s*\(\s*['"]?([^'")]*)?['"]?\s*\)\s*\n\s*(?:async\s+)?(\w+)\s*\()");
  base::Regex router_call = *base::Regex::compile(R"((\w+)\.(get|post|put|delete|patch)\s*\(\s*['"`]([^'"`]+)['"`])");
  base::Regex decorator =
      *base::Regex::compile(R"(@(\w+)\.(get|post|put|delete|patch|route)\s*\(\s*['"]([^'"]+)['"]([^)]*))");
  base::Regex method_list = *base::Regex::compile(R"(methods\s*=\s*\[([^\]]*)\])");
  base::Regex django = *base::Regex::compile(R"(^\s*(?:path|re_path|url)\s*\(\s*r?['"]([^'"]*)['"]\s*,\s*([A-Za-z_][\w\.]*))");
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
    const auto line = static_cast<std::uint32_t>(1 + std::count(content.begin(), content.begin() + match.begin(), '\n'));
    routes.push_back({upper(match.group(1)), std::move(path), std::string(match.group(3)), std::string(file), line});
  }
}

void parse_router_calls(std::string_view search_output, std::vector<RouteEntry>& routes) {
  static constexpr std::string_view kSkipped[] = {"map",    "set",    "math",   "json",   "array",
                                                  "object", "string", "number", "promise"};
  for (const SearchLine& line : read_search_lines(search_output)) {
    auto match = patterns().router_call.find(line.text);
    if (!match) continue;
    const std::string receiver = lower(match->group(1));
    if (std::find(std::begin(kSkipped), std::end(kSkipped), receiver) != std::end(kSkipped)) continue;
    routes.push_back({upper(match->group(2)), std::string(cut_query(match->group(3))), std::string(match->group(1)),
                      std::string(line.file), line.line});
  }
}

void parse_python_route_decorators(std::string_view search_output, std::vector<RouteEntry>& routes) {
  for (const SearchLine& line : read_search_lines(search_output)) {
    auto match = patterns().decorator.find(line.text);
    if (!match) continue;
    std::vector<std::string> methods;
    if (match->group(2) == "route") {
      if (auto list = patterns().method_list.find(match->group(4))) {
        std::string_view items = list->group(1);
        while (true) {
          const size_t comma = items.find(',');
          std::string_view piece = base::trim_white_space(items.substr(0, comma));
          while (!piece.empty() && (piece.front() == '\'' || piece.front() == '"' || piece.front() == ' '))
            piece.remove_prefix(1);
          while (!piece.empty() && (piece.back() == '\'' || piece.back() == '"' || piece.back() == ' '))
            piece.remove_suffix(1);
          if (!piece.empty()) methods.push_back(upper(piece));
          if (comma == std::string_view::npos) break;
          items.remove_prefix(comma + 1);
        }
      }
      if (methods.empty()) methods.emplace_back("GET");
    } else {
      methods.push_back(upper(match->group(2)));
    }
    for (std::string& method : methods)
      routes.push_back({std::move(method), std::string(cut_query(match->group(3))), std::string(match->group(1)),
                        std::string(line.file), line.line});
  }
}

void parse_django_paths(std::string_view search_output, std::vector<RouteEntry>& routes) {
  for (const SearchLine& line : read_search_lines(search_output)) {
    auto match = patterns().django.find(line.text);
    if (!match) continue;
    std::string_view raw = match->group(1);
    while (raw.starts_with('^')) raw.remove_prefix(1);
    while (raw.ends_with('$')) raw.remove_suffix(1);
    std::string path = raw.starts_with('/') ? std::string(raw) : "/" + std::string(raw);
    std::string_view view = match->group(2);
    if (view.size() > 7 && view.ends_with(".as_view")) view.remove_suffix(8);
    routes.push_back({"ANY", std::move(path), std::string(view), std::string(line.file), line.line});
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
