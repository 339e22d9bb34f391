// See def_use_source.h.
#include "index/def_use_source.h"

namespace indexing {

// TO FILL IN when the data-flow pass lands: return its def-use pairs.
std::optional<taint::DefUseAnalysis> linked_def_use_analysis() { return std::nullopt; }

}  // namespace indexing
