// The quick query router; see quick_query.h.
#include "tools/navigation/quick_query.h"

#include "tools/navigation/symbol_nodes.h"

#include <algorithm>
#include <array>

#include "base/regex.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

// Entries must be lower case, since each word is lowered and then compared whole: "Find" is
// dropped and "finder" stays.
constexpr std::array<std::string_view, 13> kStopWords = {"find", "search", "where", "is",   "the",  "a",  "an",
                                                         "how",  "does",   "what",  "show", "get", "for"};
// The three skip lists hold words extract_symbol_name passes over as it reads from the end of the
// question, one list per intent. They too must be lower case.
constexpr std::array<std::string_view, 3> kCallerSkipWords = {"calls", "calling", "invokes"};
// In "what does parseConfig call" the last word is skipped through this list, so the reading goes
// on to parseConfig.
constexpr std::array<std::string_view, 3> kCalleeSkipWords = {"does", "function", "call"};
constexpr std::array<std::string_view, 4> kGetSkipWords = {"show", "get", "code", "implementation"};

// The words the router reads a question's kind from, and the verbs a
// question is asked with: never its subject, though a project may well
// define a function named call, grep or work.
constexpr std::array<std::string_view, 24> kQuestionWords = {
    "who",       "callers", "of",     "grep",  "pattern", "regex",   "structure", "layout",
    "files",     "in",      "overview", "stats", "big",   "work",    "works",     "defined",
    "used",      "called",  "handled", "implemented", "happen", "happens", "code", "this"};

constexpr std::string_view kNotDetectedText =
    "Query type not detected. Try:\n• 'what calls functionName' - find callers\n• 'find className' - search for "
    "code\n• 'show functionName' - get code\n• 'project structure' - see structure\n• 'how does X work' - search "
    "for pattern";

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

template <typename Words>
bool contains_any(std::string_view text, const Words& pieces) {
  // Pieces match anywhere, inside longer words too, so the order of the tests in
  // detect_quick_intent decides between overlapping phrases.
  return std::any_of(std::begin(pieces), std::end(pieces), [&](std::string_view p) { return contains(text, p); });
}

template <typename Words>
bool starts_with_any(std::string_view text, const Words& pieces) {
  return std::any_of(std::begin(pieces), std::end(pieces), [&](std::string_view p) { return text.starts_with(p); });
}

bool is_one_of(std::string_view word, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Word characters in the sense of the router: Unicode letters and digits,
// and "_".
const base::Regex& leading_non_word() {
  // Compiled once, on the first call; initialization of a function-local static is thread-safe.
  // The result is dereferenced unchecked, so the pattern must stay a valid literal.
  static const base::Regex regex = *base::Regex::compile(R"(^[^\p{L}\p{N}_]+)");
  return regex;
}
const base::Regex& trailing_non_word() {
  static const base::Regex regex = *base::Regex::compile(R"([^\p{L}\p{N}_]+$)");
  return regex;
}
const base::Regex& all_word_characters() {
  static const base::Regex regex = *base::Regex::compile(R"([\p{L}\p{N}_]+)");
  return regex;
}
const base::Regex& upper_case_letter() {
  static const base::Regex regex = *base::Regex::compile(R"(\p{Lu})");
  return regex;
}

std::string_view trim_to_word(std::string_view word) {
  // Only the ends are trimmed: "parseConfig()?" becomes parseConfig, while "Date::parse" keeps its
  // inner colons. A word of punctuation alone comes back empty, so callers check the length
  // afterwards. The tail is searched after the prefix is removed, which keeps its offset relative
  // to the shortened view.
  if (!base::is_valid_utf8(word)) return word;  // bytes that are not UTF-8 are left as they are
  if (auto lead = leading_non_word().find(word)) word.remove_prefix(lead->end());
  if (auto tail = trailing_non_word().find(word)) word = word.substr(0, tail->begin());
  return word;
}

bool has_upper_case(std::string_view word) { return upper_case_letter().is_match(word); }

bool looks_like_identifier(std::string_view word) {
  // An underscore or a capital is enough even with punctuation inside; a plain lower-case word
  // must consist of word characters from end to end, so "utils.parse" fails here.
  return contains(word, "_") || has_upper_case(word) || all_word_characters().full_match(word).has_value();
}

// The text-search pattern for a search that found no symbol: the word most
// likely to be a name, the whole query when no word is long enough.
std::string retry_pattern(const std::string& stripped) {
  std::optional<std::string_view> best;
  size_t best_score = 0;
  for (std::string_view word : base::split_white_space(stripped)) {
    if (word.size() < 3) continue;
    // Length in bytes, plus 100 for a name-like shape, so parse_url scores 109 and beats
    // validation at 10. With >= below, the later of two equal words wins.
    const size_t score = word.size() + (contains(word, "_") || has_upper_case(word) ? 100 : 0);
    if (!best || score >= best_score) {
      best = word;
      best_score = score;
    }
  }
  return best ? std::string(*best) : stripped;
}

}  // namespace

// The first match wins, so the order is part of the behaviour: "show the project structure" is
// "structure" because that test precedes the "show" prefix, and "find files in src" is "find"
// because prefixes such as "find" are tested before "files in". The text must already be lower
// case, as the phrases are.
std::string_view detect_quick_intent(std::string_view q) {
  if (contains_any(q, std::array{"who calls", "what calls", "callers of"})) return "callers";
  if (contains(q, "does") && contains(q, "call")) return "callees";
  if (starts_with_any(q, std::array{"find", "search", "where is"})) return "find";
  if (contains_any(q, std::array{"structure", "layout", "files in"})) return "structure";
  if (contains_any(q, std::array{"overview", "stats"}) || q.starts_with("how big")) return "overview";
  if (starts_with_any(q, std::array{"show", "get"}) || contains_any(q, std::array{"implementation", "code of"}))
    return "get";
  if (contains_any(q, std::array{"pattern", "regex"}) || q.starts_with("grep")) return "grep";
  return "search";
}

std::string strip_query_stop_words(std::string_view query) {
  std::string out;
  for (std::string_view word : base::split_white_space(query)) {
    // Lowering serves the comparison only; the kept words retain their case. A query made up of
    // stop words gives an empty string.
    if (is_one_of(base::to_lower_unicode(word), kStopWords)) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::optional<std::string> extract_symbol_name(std::string_view query, std::span<const std::string_view> skip_words) {
  const std::vector<std::string_view> words = base::split_white_space(query);
  // Read from the end, where such questions tend to put the name; the first acceptable word from
  // there is returned.
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    const std::string_view trimmed = trim_to_word(*word);
    if (trimmed.size() >= 3 && !is_one_of(base::to_lower_unicode(trimmed), skip_words) &&
        looks_like_identifier(trimmed))
      return std::string(trimmed);
  }
  // Second, looser pass, without the shape test: "show utils.parse" gets its answer here, since
  // the dot fails the first pass and "show" is on the skip list for "get".
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    if (word->size() >= 3 && !is_one_of(base::to_lower_unicode(*word), skip_words))
      return std::string(trim_to_word(*word));
  }
  return std::nullopt;
}

std::optional<std::string> graph_symbol_in(std::string_view query, const SymbolNamer& names_symbol) {
  // Without a namer there is nothing to ask, and the caller falls back on the words' shapes.
  if (!names_symbol) return std::nullopt;
  const std::vector<std::string_view> words = base::split_white_space(query);
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    const std::string_view trimmed = trim_to_word(*word);
    // Two bytes suffice here, against three in extract_symbol_name, because the graph confirms the
    // name.
    if (trimmed.size() < 2) continue;
    const std::string lowered = base::to_lower_unicode(trimmed);
    if (is_one_of(lowered, kStopWords) || is_one_of(lowered, kCallerSkipWords) ||
        is_one_of(lowered, kCalleeSkipWords) || is_one_of(lowered, kGetSkipWords) || is_one_of(lowered, kQuestionWords))
      continue;
    // The namer sees the word in its original case; only the filter above uses the lowered copy.
    if (names_symbol(trimmed)) return std::string(trimmed);
  }
  return std::nullopt;
}

SymbolNamer graph_symbol_namer(mcp::McpServerState& state) {
  // The state is captured by reference and must outlive the returned predicate.
  return [&state](std::string_view word) {
    auto nodes = symbol_nodes(state);
    // A failed read of the graph counts as "names no symbol", so the router still answers from the
    // words' shapes.
    if (!nodes) return false;
    // Definitions only: a local variable named "defined" is no subject.
    return (*nodes)->first_definition_named(word).has_value();
  };
}

mcp::ToolResult handle_code_quick(const nlohmann::json& arguments, const ToolRunner& run_tool,
                                  const SymbolNamer& names_symbol) {
  auto query = required_text_parameter(arguments, "query");
  if (!query) return std::unexpected(query.error());
  const std::string_view intent = detect_quick_intent(base::to_lower_unicode(*query));
  // Looked up in the query as written, not in the lowered text the intent is read from.
  const std::optional<std::string> symbol = graph_symbol_in(*query, names_symbol);

  if (intent == "callers" || intent == "callees" || intent == "get") {
    // The explicit spans give the branches one common type, as the arrays differ in size.
    const auto& skip = intent == "callers"   ? std::span<const std::string_view>(kCallerSkipWords)
                       : intent == "callees" ? std::span<const std::string_view>(kCalleeSkipWords)
                                             : std::span<const std::string_view>(kGetSkipWords);
    auto name = symbol ? symbol : extract_symbol_name(*query, skip);
    if (!name) {
      // A missing name is answered with a hint as an ordinary result, not as an error.
      if (intent == "callers") return std::string("Could not extract function name. Try: 'what calls functionName'");
      if (intent == "callees")
        return std::string("Could not extract function name. Try: 'what does functionName call'");
      return std::string("Could not extract function name. Try: 'show functionName' or 'get functionName code'");
    }
    const std::string_view tool = intent == "callers" ? "code_callers" : intent == "callees" ? "code_callees" : "code_get";
    return run_tool(tool, nlohmann::json{{"name", *name}});
  }
  if (intent == "structure") return run_tool("code_structure", nlohmann::json{{"summary", true}});
  if (intent == "overview") return run_tool("code_overview", nlohmann::json::object());

  // A known symbol replaces the whole question; otherwise "where is formatdate defined" becomes
  // "formatdate defined".
  const std::string stripped = symbol ? *symbol : strip_query_stop_words(*query);
  if (intent == "find") return run_tool("code_search", nlohmann::json{{"query", stripped}, {"limit", 10}});
  if (intent == "grep") {
    // "grep parseConfig" asks for parseConfig: the command word is no part
    // of the pattern.
    std::string_view pattern = stripped;
    // "grep" is no stop word, so it survives the stripping, followed by exactly one space. A
    // pattern shorter than five bytes cannot match, which keeps substr(5) in range.
    if (base::to_lower_unicode(pattern.substr(0, 5)) == "grep ") pattern = base::trim_white_space(pattern.substr(5));
    return run_tool("code_grep", nlohmann::json{{"pattern", std::string(pattern)}, {"ranked", true}});
  }

  // Only the "search" intent gets this far: "how is it" strips to "it", two bytes, and gets the
  // help text.
  if (stripped.size() < 3) return std::string(kNotDetectedText);
  auto found = run_tool("code_search", nlohmann::json{{"query", stripped}, {"limit", 10}});
  // An error is passed on as it is; only a search that ran and found nothing is retried.
  if (!found) return found;
  // An empty result is recognised by its wording, so these phrases must stay in step with the
  // answers of code_search.
  if (!contains(*found, "Found 0") && !contains(*found, "No matches")) return found;
  return run_tool("code_grep",
                  nlohmann::json{{"pattern", retry_pattern(stripped)}, {"ranked", true}, {"max_results", 5}});
}

void register_quick_query_tool(mcp::ToolTable& table) {
  // The table is captured by reference and consulted at each call, so tools registered after this
  // one are reachable too.
  table.set_handler("code_quick", [&table](mcp::McpServerState& state, const nlohmann::json& arguments,
                                           mcp::RequestContext& context) {
    return handle_code_quick(
        arguments,
        [&](std::string_view tool, const nlohmann::json& tool_arguments) {
          return mcp::dispatch_tool(table, state, tool, tool_arguments, context);
        },
        graph_symbol_namer(state));
  });
}

}  // namespace handlers_core
