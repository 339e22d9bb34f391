// The intent classifier's template table and scorer; see intent_classifier.h.
#include "tools/navigation/intent_classifier.h"

#include <cctype>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/output.h"
#include "base/regex.h"
#include "base/text.h"

namespace intent {
namespace {

struct IntentTemplate {
  std::string_view pattern;
  std::string_view tool;
  std::string_view reason;
  std::string_view parameter;  // empty: the template passes no argument
};

// Order matters: the first template that matches decides, so the narrower
// phrasings come before the wider ones.
constexpr std::array<IntentTemplate, 26> kTemplates = {{
    {R"((?i)\bwhat does\s+([A-Za-z_][\w:.]*)\s+(?:call|invoke|use)\b)", "code_callees",
     "you asked what a function calls", "name"},
    {R"((?i)\bwhat (?:do|does)\s+([A-Za-z_][\w:.]*)\s+call\b)", "code_callees", "you asked what a function calls",
     "name"},
    {R"((?i)\b(?:who|what)\s+calls?\s+([A-Za-z_][\w:.]*))", "code_callers", "you asked for callers", "name"},
    {R"((?i)\b(?:find|show|list)\s+(?:the\s+)?callers?\s+(?:of\s+)?([A-Za-z_][\w:.]*))", "code_callers",
     "you asked for callers", "name"},
    {R"((?i)\bcallers?\s+of\s+([A-Za-z_][\w:.]*))", "code_callers", "you asked for callers", "name"},
    {R"((?i)\bwhat (?:will\s+)?breaks?\s+(?:if\s+i\s+)?(?:change|edit|modify|touch|rename)\s+([A-Za-z_][\w:.]*))",
     "code_impact", "you asked for blast radius", "name"},
    {R"((?i)\bis it safe to\s+(?:change|edit|modify|delete|remove)\s+([A-Za-z_][\w:.]*))", "code_impact",
     "you asked if a change is safe", "name"},
    {R"((?i)\bblast radius\s+(?:of\s+)?(?:(?:changing|editing|modifying|renaming|touching)\s+)?(?:the\s+)?(?:(?:function|method|class)\s+)?([A-Za-z_][\w:.]*))",
     "code_impact", "you asked for blast radius", "name"},
    {R"((?i)\bhow does\s+(/[\w/:.-]+)\s+work\b)", "code_route_trace", "you asked how a route works end-to-end",
     "route"},
    {R"((?i)\b(?:who|what)\s+(?:handles?|serves?)\s+(/[\w/:.-]+))", "code_route",
     "you asked which handler serves a route", "route"},
    {R"((?i)\b(?:find|show)\s+(?:the\s+)?handler\s+(?:for\s+)?(/[\w/:.-]+))", "code_route",
     "you asked which handler serves a route", "route"},
    {R"((?i)\b(?:find|show|list)\s+(?:the\s+)?tests?\s+for\s+([A-Za-z_][\w:.]*))", "code_test_for",
     "you asked for tests of a function", "name"},
    {R"((?i)\bwhat tests?\s+(?:cover|exercise|hit)\s+([A-Za-z_][\w:.]*))", "code_test_for",
     "you asked for tests of a function", "name"},
    {R"((?i)\bshow (?:me )?(?:the )?([A-Za-z_][\w:.]*)\s+(?:function|class|method|struct|type)\b)", "code_get",
     "you asked to see a specific symbol", "name"},
    {R"((?i)\bget\s+(?:the\s+)?([A-Za-z_][\w:.]*)\s+(?:function|class|method|implementation)\b)", "code_get",
     "you asked to see a specific symbol", "name"},
    {R"((?i:\b(?:where|who)\s+uses\s+)([A-Z][a-zA-Z0-9_]+)\b)", "code_type_usages", "you asked where a type is used",
     "name"},
    {R"((?i)\b(?:schema|columns?|fields?)\s+(?:of\s+|for\s+)?(?:the\s+)?([A-Za-z_][\w]*)\s+table\b)", "code_schema",
     "you asked about a DB table schema", "table"},
    {R"((?i:\b(?:where|how) is\s+)([A-Z][A-Z0-9_]+)(?i:\s+(?:defined|set|used|read))\b)", "code_env",
     "you asked about an env var", "name"},
    {R"((?i)\b(?:project|repo|codebase)\s+(?:overview|summary|structure)\b)", "code_summary",
     "you asked for a project overview", ""},
    {R"((?i)\bwhat (?:is|does)\s+this\s+(?:project|repo|codebase)\b)", "code_summary",
     "you asked for a project overview", ""},
    {R"((?i)\b(?:hotspots?|most (?:called|used|important)\s+functions?)\b)", "code_hotspots",
     "you asked for hotspots", ""},
    {R"((?i)\b(?:find\s+|show\s+)?dead\s+code\b)", "code_dead", "you asked for dead code", ""},
    {R"((?i)\b(?:circular|cycle|cyclic)\s+(?:dependencies|imports?|calls?)\b)", "code_cycles",
     "you asked for call-graph cycles", ""},
    {R"((?i)\b(?:find\s+)?duplicate\s+(?:functions?|code|methods?)\b)", "code_duplicates",
     "you asked for duplicate functions", ""},
    {R"((?i)\b(?:review|explain|what changed in)\s+(?:this\s+)?(?:diff|pr|change)\b)", "code_diff_context",
     "you asked to review a diff", ""},
    {R"((?i)\bfind\s+(?:all\s+)?(?:occurrences? of\s+|references? to\s+)?(['"][^'"]+['"]|[A-Za-z_][\w]*)\s+in\s+(?:the\s+)?(?:code|codebase|project)\b)",
     "code_grep", "you asked to search for a pattern", "pattern"},
}};

// Captured arguments longer than this are dropped: they are not names.
constexpr size_t kMaxArgumentBytes = 200;

// Words a prompt puts where a name would go ("what calls this?"): a
// template captures them like any word, but they name nothing.
constexpr std::array<std::string_view, 24> kStandInWords = {
    "this", "that", "these", "those", "it",       "them",     "they",       "me",  "my",   "our",  "your", "here",
    "there", "the", "a",     "an",    "something", "anything", "everything", "one", "what", "which", "who", "thing"};

// What the graph said of the captured name.
enum class GraphEvidence { NotAsked, CapturedNamesASymbol, LaterWordNamesASymbol, NoWordNamesASymbol };

bool is_stand_in(std::string_view word) {
  const std::string lowered = base::ascii_lower(word);
  return std::find(kStandInWords.begin(), kStandInWords.end(), lowered) != kStandInWords.end();
}

// Shaped like code rather than prose: a capital, a digit, "_", "." or ":"
// (processPayment, Session, DATABASE_URL, Foo.bar, a::b), or a route.
bool looks_like_code(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isupper(u) || std::isdigit(u) || c == '_' || c == '.' || c == ':' || c == '/' || c == '"' || c == '\'';
  });
}

// How sure a match with a captured argument is: the directive mode of the
// prompt hook sends the agent to the tool at once from 0.9 up, and its
// exec mode runs it, so only evidence for the argument earns that. A name
// the graph holds is the best evidence; without the graph, a word shaped
// like code (a plain word may be an English one: just below); a stand-in
// word names nothing.
float argument_confidence(std::string_view value, GraphEvidence evidence) {
  switch (evidence) {
    case GraphEvidence::CapturedNamesASymbol:
      return 1.0f;
    case GraphEvidence::LaterWordNamesASymbol:
      return 0.9f;
    case GraphEvidence::NoWordNamesASymbol:
      return is_stand_in(value) ? 0.3f : 0.5f;
    case GraphEvidence::NotAsked:
      break;
  }
  if (is_stand_in(value)) return 0.3f;
  return looks_like_code(value) ? 1.0f : 0.9f;
}

struct CompiledTemplate {
  const IntentTemplate* source;
  std::optional<base::Regex> regex;
};

const std::vector<CompiledTemplate>& compiled_templates() {
  static const std::vector<CompiledTemplate> compiled = [] {
    std::vector<CompiledTemplate> out;
    for (const IntentTemplate& entry : kTemplates) {
      auto regex = base::Regex::compile(entry.pattern);
      if (!regex) spdlog::critical("built-in intent pattern does not compile: {}", regex.error().one_line());
      out.push_back({&entry, regex ? std::optional(std::move(*regex)) : std::nullopt});
    }
    return out;
  }();
  return compiled;
}

// Only the pattern classifier is built; a request for the embedding one is
// answered once per process with a notice, and the patterns are used.
void note_classifier_mode() {
  static std::once_flag notice;
  const char* mode = std::getenv("CV_INTENT_CLASSIFIER");
  if (mode == nullptr) return;
  std::string lowered(base::trim(mode));
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered != "embedding" && lowered != "embed" && lowered != "model") return;
  std::call_once(notice, [] {
    base::eprint(
        "cvn: CV_INTENT_CLASSIFIER=embed requested but this build was compiled without the `embed` feature — "
        "using pattern classifier.\n");
  });
}

}  // namespace

std::optional<IntentMatch> classify_intent(std::string_view prompt, const std::function<bool(std::string_view)>& names_symbol) {
  note_classifier_mode();
  const std::string_view trimmed = base::trim_white_space(prompt);
  if (trimmed.empty()) return std::nullopt;
  for (const CompiledTemplate& entry : compiled_templates()) {
    if (!entry.regex) continue;
    auto match = entry.regex->find(trimmed);
    if (!match) continue;
    const IntentTemplate& source = *entry.source;
    const bool has_parameter = !source.parameter.empty();
    IntentMatch result{std::string(source.tool), nlohmann::json::object(), has_parameter ? 0.7f : 0.9f,
                       std::string(source.reason)};
    if (match->group_count() >= 1 && match->has_group(1)) {
      const std::string_view argument = base::trim_white_space(match->group(1));
      if (!argument.empty() && argument.size() <= kMaxArgumentBytes) {
        if (has_parameter) {
          std::string value(argument);
          GraphEvidence evidence = GraphEvidence::NotAsked;
          // The subject is the word that names a symbol of the graph, when
          // the captured word does not and a later one does.
          if (names_symbol && source.parameter == "name") {
            evidence = GraphEvidence::CapturedNamesASymbol;
            if (!names_symbol(value)) {
              evidence = GraphEvidence::NoWordNamesASymbol;
              const std::string_view after =
                  trimmed.substr(static_cast<size_t>(match->group(1).data() - trimmed.data()));
              for (std::string_view word : base::split_white_space(after)) {
                while (!word.empty() && !(std::isalnum(static_cast<unsigned char>(word.back())) || word.back() == '_'))
                  word.remove_suffix(1);
                if (!word.empty() && names_symbol(word)) {
                  value = std::string(word);
                  evidence = GraphEvidence::LaterWordNamesASymbol;
                  break;
                }
              }
            }
          }
          result.confidence = argument_confidence(value, evidence);
          result.params[std::string(source.parameter)] = std::move(value);
        } else {
          result.confidence = 0.9f;
        }
      }
    }
    return result;
  }
  return std::nullopt;
}

}  // namespace intent
