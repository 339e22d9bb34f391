// The project-wide passes an index run ends with after a full index: the
// pattern recompute and the inter-procedural taint pass, both over the
// stored graph. Each reports its own failure text to the caller.
#pragma once

#include <filesystem>

#include "analysis/taint/interproc_pass.h"
#include "backend/backend.h"
#include "base/error.h"

namespace indexing {

// Runs the pattern-reasoning pass when `CV_PATTERNS` is truthy and the
// graph is the embedded store. No pattern pass is linked into this build
// yet, so there is nothing to recompute.
base::Status recompute_patterns(const backend::Backend& backend, const std::filesystem::path& root);

// Cross-file taint over the stored graph (embedded store only; nothing on
// the graph service). `known`: summaries the index run already made of the
// files it wrote, which the pass then does not parse again.
base::Status interproc_taint(const backend::Backend& backend, const std::filesystem::path& root,
                             taint::KnownSummaries known = {});

// The same in two steps (see taint::plan_taint_interproc): the plan only
// reads the graph, so it may run on another thread while the index run
// writes edges; its edges are then written by `write_interproc_taint`,
// which must come after every graph write the pass should follow. The plan
// holds nothing on the graph service.
base::Result<taint::SinkEdges> plan_interproc_taint(const backend::Backend& backend, const std::filesystem::path& root,
                                                    taint::KnownSummaries known = {});
base::Status write_interproc_taint(const backend::Backend& backend, taint::SinkEdges planned);

}  // namespace indexing
