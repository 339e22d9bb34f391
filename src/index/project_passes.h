// The project-wide passes an index run ends with after a full index: the
// pattern recompute and the inter-procedural taint pass, both over the
// stored graph. Each reports its own failure text to the caller.
#pragma once

#include <filesystem>
#include <functional>

#include "analysis/taint/interproc_pass.h"
#include "backend/backend.h"
#include "base/error.h"

namespace indexing {

// The pattern-reasoning pass lives above the index (it reaches the text
// model); the start-up installs it once, before any index run. It decides
// itself whether it runs (`CV_PATTERNS`, the embedded store).
using PatternPass = std::function<base::Status(const backend::Backend&, const std::filesystem::path&)>;
void install_pattern_pass(PatternPass pass);

// Runs the installed pattern pass; nothing when none is installed.
base::Status recompute_patterns(const backend::Backend& backend, const std::filesystem::path& root);

// Cross-file taint over the stored graph (embedded store only; nothing on
// the graph service), brought up to date as index/interproc_refresh.h
// says, passing over a stored file it cannot read. `known`: summaries the
// index run already made of the files it wrote, which the pass then does
// not parse again.
base::Status interproc_taint(const backend::Backend& backend, const std::filesystem::path& root,
                             taint::KnownSummaries known = {});

}  // namespace indexing
