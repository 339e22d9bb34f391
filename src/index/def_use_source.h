// The def-use analysis the taint passes read, as the data-flow pass offers
// it. Nothing while no data-flow pass is linked into this build: the taint
// passes then do not run (without def-use pairs they would find nothing).
#pragma once

#include <optional>

#include "analysis/taint/def_use_input.h"

namespace indexing {

std::optional<taint::DefUseAnalysis> linked_def_use_analysis();

}  // namespace indexing
