// Compiling the relation phrase tables; see synapse_patterns.h.
#include "base/synapse_patterns.h"

#include "base/panic.h"

namespace synapse_extractor {

void compile_synapse_patterns(std::span<const SynapsePatternText> table,
                              std::vector<CompiledSynapsePattern>& out) {
  // Counts the rows already in out, since this call appends to them.
  out.reserve(out.size() + table.size());
  for (const SynapsePatternText& row : table) {
    std::string pattern = "(?i)";
    pattern += row.pattern;
    auto regex = base::Regex::compile(pattern);
    if (!regex) base::panic("synapse regex");
    // The regex is moved out of the compile result and the label copied, so the compiled row does
    // not depend on the table's text.
    out.push_back({std::move(*regex), std::string(row.label)});
  }
}

}  // namespace synapse_extractor
