#include "memory/synapse_extractor.h"

#include <array>
#include <set>
#include <string>

#include "base/synapse_patterns.h"
#include "base/text.h"

namespace synapse_extractor {
namespace {

constexpr std::array<SynapsePatternText, 13> kTable{{
    {R"(\b([A-Za-z_][\w:.]*)\s+validates?\s+(?:the\s+|a\s+|an\s+)?([A-Za-z_][\w:.]*))", "validates"},
    {R"(\b([A-Za-z_][\w:.]*)\s+(?:reads from|reads)\s+(?:the\s+)?([A-Za-z_][\w:.]*))", "reads"},
    {R"(\b([A-Za-z_][\w:.]*)\s+(?:writes to|writes)\s+(?:the\s+)?([A-Za-z_][\w:.]*))", "writes"},
    {R"(\b([A-Za-z_][\w:.]*)\s+(?:invokes?|calls?)\s+(?:the\s+)?([A-Za-z_][\w:.]*))", "calls"},
    {R"(\b([A-Za-z_][\w:.]*)\s+(?:is used by|used by)\s+(?:the\s+)?([A-Za-z_][\w:.]*))", "used_by"},
    {R"(\b([A-Za-z_][\w:.]*)\s+(?:uses|using)\s+(?:the\s+)?([A-Za-z_][\w:.]*))", "uses"},
    {R"(\b([A-Za-z_][\w:.]*)\s+depends?\s+on\s+(?:the\s+)?([A-Za-z_][\w:.]*))", "depends_on"},
    {R"(\b([A-Za-z_][\w:.]*)\s+returns?\s+(?:a\s+|an\s+|the\s+)?([A-Za-z_][\w:.]*))", "returns"},
    {R"(\b([A-Za-z_][\w:.]*)\s+(?:stores|saves)\s+(?:to\s+|in\s+)?(?:the\s+)?([A-Za-z_][\w:.]*))", "stores"},
    {R"(\b([A-Za-z_][\w:.]*)\s+handles?\s+(?:the\s+)?([A-Za-z_][\w:.]*))", "handles"},
    {R"(\b([A-Za-z_][\w:.]*)\s+(?:implements?|extends?)\s+([A-Za-z_][\w:.]*))", "implements"},
    {R"(\b([A-Za-z_][\w:.]*)\s+contains?\s+(?:a\s+|an\s+|the\s+)?([A-Za-z_][\w:.]*))", "contains"},
    {R"(\b([A-Za-z_][\w:.]*)\s+imports?\s+(?:from\s+)?([A-Za-z_][\w:.]*))", "imports"},
}};

const std::set<std::string, std::less<>> kStopWords = {
    "the",    "a",      "an",    "this",  "that",     "it",     "its",   "we",   "i",      "you",
    "they",   "he",     "she",   "is",    "are",      "was",    "were",  "be",   "been",   "in",
    "on",     "at",     "to",    "of",    "for",      "by",     "with",  "from", "into",   "and",
    "or",     "but",    "if",    "so",    "function", "method", "class", "code", "file",   "module",
    "data",   "value",  "string", "number", "result", "object", "user",  "users", "system"};

const std::vector<CompiledSynapsePattern>& patterns() {
  static const std::vector<CompiledSynapsePattern> compiled = [] {
    std::vector<CompiledSynapsePattern> out;
    compile_synapse_patterns(kTable, out);
    return out;
  }();
  return compiled;
}

std::string_view trim_term(std::string_view term) {
  constexpr std::string_view kTrim = "!(),.:;?";
  while (!term.empty() && kTrim.find(term.front()) != std::string_view::npos) term.remove_prefix(1);
  while (!term.empty() && kTrim.find(term.back()) != std::string_view::npos) term.remove_suffix(1);
  return term;
}

}  // namespace

bool looks_like_code(std::string_view term) {
  if (term.find('_') != std::string_view::npos || term.find("::") != std::string_view::npos ||
      term.find('.') != std::string_view::npos)
    return true;
  bool upper = false, lower = false;
  for (char c : term) {
    if (c >= 'A' && c <= 'Z') upper = true;
    if (c >= 'a' && c <= 'z') lower = true;
  }
  return upper && lower;
}

std::vector<graph_store::Synapse> extract_synapses(std::string_view text, std::string_view engram_id) {
  std::vector<graph_store::Synapse> out;
  if (base::trim_white_space(text).empty()) return out;
  std::set<std::string> seen;
  for (const auto& row : patterns()) {
    for (const auto& match : row.regex.find_all(text)) {
      std::string_view subject = trim_term(match.group(1));
      std::string_view object = trim_term(match.group(2));
      if (subject.size() < 2 || object.size() < 2) continue;
      if (kStopWords.contains(base::ascii_lower(subject)) || kStopWords.contains(base::ascii_lower(object))) continue;
      std::string key = std::string(subject) + "--" + row.label + "--" + std::string(object);
      if (!seen.insert(key).second) continue;
      float salience = looks_like_code(subject) && looks_like_code(object) ? 0.85F : 0.55F;
      out.push_back({std::string(subject), row.label, std::string(object), std::string(engram_id), salience});
    }
  }
  return out;
}

}  // namespace synapse_extractor
