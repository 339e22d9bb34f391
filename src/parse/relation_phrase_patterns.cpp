// The relation phrase table and its one-time compilation; see
// relation_phrase_patterns.h.
#include "parse/relation_phrase_patterns.h"

#include <array>

namespace mcp {
namespace {

using synapse_extractor::SynapsePatternText;

// Longer phrasings come before their prefixes inside an alternation (reads
// from before reads) so the object is the word after the whole phrase.
constexpr std::array<SynapsePatternText, 13> kRelationPhrases{{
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

}  // namespace

// The returned reference stays valid until the program's static objects are destroyed, so a caller
// may keep it instead of asking again for each text it scans.
const std::vector<synapse_extractor::CompiledSynapsePattern>& relation_phrase_patterns() {
  // The lambda runs as part of initializing the static, so no caller can see a half-filled table.
  // If it throws, the static counts as uninitialized and the next call tries again.
  static const std::vector<synapse_extractor::CompiledSynapsePattern> patterns = [] {
    std::vector<synapse_extractor::CompiledSynapsePattern> out;
    // For "UserService validates the Email", the first row's group 1 is UserService, the optional
    // article is skipped and group 2 is Email. The table has static storage, so anything that
    // still points into its rows stays valid.
    synapse_extractor::compile_synapse_patterns(kRelationPhrases, out);
    return out;
  }();
  return patterns;
}

}  // namespace mcp
