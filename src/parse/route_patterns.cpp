// The route and client-call tables; see route_patterns.h.
#include "parse/route_patterns.h"

#include <array>
#include <string>

namespace parser {
namespace {

// Every pattern ends in a quote and the path or URL up to the next quote.
constexpr std::string_view kQuote = R"(["'`])";
// Needs at least one character, so `fetch("")` matches nothing, and stops at any of the three
// quote characters.
constexpr std::string_view kCapture = R"(([^"'`]+))";

// The method and the URL as two quoted arguments, NewRequest("POST", url).
constexpr std::string_view kMethodThenUrlTail = R"(["'`]([A-Za-z]+)["'`]\s*,\s*["'`]([^"'`]+))";

// Group numbers count through the whole compiled pattern, prefix first: `@app.get("/users")` has
// get as group 1 and /users as group 2, while HandleFunc captures nothing in its prefix, so its
// path is group 1. A new capturing group in a prefix shifts the numbers after it; `(?:` does not.
constexpr std::array<HttpPatternSpec, 14> kRouteSpecs{{
    {R"(@\w+\.(get|post|put|delete|patch)\s*\(\s*)", 1, 2, {}, {}},
    {R"(\b(?:app|router)\.(get|post|put|delete|patch)\s*\(\s*)", 1, 2, {}, {}},
    {R"(@(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2, {}, {}},
    {R"(@(Get|Post|Put|Delete|Patch)Mapping\s*\(\s*(?:value\s*=\s*)?)", 1, 2, {}, {}},
    {R"(@RequestMapping\s*\(\s*(?:value\s*=\s*)?)", {}, 1, {}, {}},
    {R"(\b\w+\.(GET|POST|PUT|DELETE|PATCH)\s*\(\s*)", 1, 2, {}, {}},
    {R"(\br\.(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2, {}, {}},
    {R"(\.HandleFunc\s*\(\s*)", {}, 1, {}, {}},
    {R"(^\s*(get|post|put|delete|patch)\s+)", 1, 2, {}, {}},
    {R"(^\s*match\s+)", {}, 1, {}, {}},
    {R"(\[Http(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2, {}, {}},
    {R"(\[Route\s*\(\s*)", {}, 1, {}, {}},
    {R"(\.Map(Get|Post|Put|Delete|Patch)\s*\(\s*)", 1, 2, {}, {}},
    {R"(Route::(get|post|put|delete|patch|any)\s*\(\s*)", 1, 2, {}, {}},
}};

// The first row also captures the receiver, which moves the others up: `axios.post("/orders")`
// gives axios, post and /orders as groups 1, 2 and 3.
constexpr std::array<HttpPatternSpec, 12> kClientSpecs{{
    {R"((?i)\b([A-Za-z_]\w*)\.(get|post|put|delete|patch)\s*\(\s*)", 2, 3, 1, {}},
    {R"((?i)\bfetch\s*\(\s*)", {}, 1, {}, {}},
    {R"(\bgot\s*\(\s*)", {}, 1, {}, {}},
    {R"(urlopen\s*\(\s*)", {}, 1, {}, {}},
    {R"(NewRequest\w*\s*\(\s*)", 1, 2, {}, kMethodThenUrlTail},
    {R"((?i)\burl\s*:\s*)", {}, 1, {}, {}},
    {R"((?i)\.(get|post|put|delete)ForObject\s*\(\s*)", 1, 2, {}, {}},
    {R"((?i)\.(get|post|put|delete)\s*\(\s*\)\s*\.uri\s*\(\s*)", 1, 2, {}, {}},
    {R"(URI\.create\s*\(\s*)", {}, 1, {}, {}},
    {R"(\.(Get|Post|Put|Delete)Async\s*\(\s*)", 1, 2, {}, {}},
    {R"(->\s*(get|post|put|delete|patch|request)\s*\(\s*)", 1, 2, {}, {}},
    {R"(\bHttp::(get|post|put|delete|patch)\s*\(\s*)", 1, 2, {}, {}},
}};

}  // namespace

std::vector<HttpPattern> compile_http_patterns(std::span<const HttpPatternSpec> specs) {
  std::vector<HttpPattern> compiled;
  compiled.reserve(specs.size());
  for (const HttpPatternSpec& spec : specs) {
    std::string text(spec.prefix);
    // A row's own tail replaces both the quote and the capture, so it must supply the groups the
    // row names.
    if (spec.tail.empty()) {
      text += kQuote;
      text += kCapture;
    } else {
      text += spec.tail;
    }
    auto regex = base::Regex::compile(text);
    // A skipped row makes the result shorter than `specs`, so a position in it need not equal the
    // row's position there.
    if (!regex) continue;
    compiled.push_back({std::move(*regex), spec.method_group, spec.target_group, spec.receiver_group});
  }
  return compiled;
}

// Each table has its own static, so using one does not compile the other.
const std::vector<HttpPattern>& route_patterns() {
  static const std::vector<HttpPattern> table = compile_http_patterns(kRouteSpecs);
  return table;
}

const std::vector<HttpPattern>& client_patterns() {
  static const std::vector<HttpPattern> table = compile_http_patterns(kClientSpecs);
  return table;
}

std::optional<HttpPatternMatch> match_http_pattern(const HttpPattern& entry, std::string_view text,
                                                   std::size_t start) {
  auto match = entry.pattern.find(text, start);
  if (!match) return std::nullopt;
  HttpPatternMatch result;
  // The method keeps the letter case of the source: `@GetMapping("/a")` gives "Get", so
  // comparisons must allow for that.
  result.method = entry.method_group ? std::string(match->group(*entry.method_group)) : std::string("ANY");
  result.target = std::string(match->group(entry.target_group));
  if (entry.receiver_group && match->has_group(*entry.receiver_group))
    result.receiver = std::string(match->group(*entry.receiver_group));
  // With the shared tail, the match ends just before the closing quote: `fetch("/a")` at byte 0
  // covers bytes 0 to 9, the end excluded.
  result.begin = match->begin();
  result.end = match->end();
  return result;
}

}  // namespace parser
