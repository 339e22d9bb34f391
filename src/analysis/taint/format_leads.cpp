// Text form of taint leads; see format_leads.h.
#include "analysis/taint/format_leads.h"

#include <fmt/format.h>

namespace taint {

// Findings are listed in the order given, without sorting or merging. An empty list gives a single
// sentence with no line end and no reminder; otherwise the text ends with a newline.
std::string format_leads(const std::vector<TaintFinding>& findings) {
  if (findings.empty()) return "No taint paths found (untrusted input reaching a dangerous sink).";
  std::string text = fmt::format("{} candidate taint path(s):\n", findings.size());
  for (const TaintFinding& f : findings)
    text += fmt::format("  [{}] {} (L{}) \u2192 {} at L{} in {}\n", f.kind, f.variable, f.source_line, f.sink,
                        f.sink_line, f.function);
  text += "\n(Heuristic leads for review \u2014 not proof; verify each before acting.)\n";
  return text;
}

}  // namespace taint
