// The compiler of the relation phrase tables: patterns that read "A verb B"
// out of free text (AuthService validates the token). Each table row is a
// pattern with two capture groups and the label of the relation it states;
// the compiled row keeps the label beside the compiled pattern.
//
// The tables are the program's own, so a row that does not compile is a
// fault of the program and stops the process. Compiled rows are immutable
// and may be read from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace synapse_extractor {

struct SynapsePatternText {
  std::string_view pattern;
  std::string_view label;
};

struct CompiledSynapsePattern {
  base::Regex regex;
  std::string label;
};

// Appends one compiled row per table row, in order. Every pattern matches
// case-insensitively (it is compiled after the prefix "(?i)"); a pattern
// that does not compile panics with "synapse regex".
void compile_synapse_patterns(std::span<const SynapsePatternText> table,
                              std::vector<CompiledSynapsePattern>& out);

}  // namespace synapse_extractor
