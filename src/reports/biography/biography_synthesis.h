// `cvn synthesize`: a short biography for every symbol, file and module of
// an indexed project, each stored in the embedded graph store with a
// vector, the model name and a hash of what it was made from. The levels
// run bottom-up (a file's hash takes its functions' stored hashes, a
// module's its files'), and an entity whose stored hash is unchanged is
// skipped unless the run is forced. Without a text provider the run stores
// hashes only (empty text, model "none"). Entities are handled one at a
// time on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "backend/backend.h"
#include "base/error.h"
#include "memory/text_provider.h"
#include "store/symbol_embeddings.h"

namespace synthesize {

struct SynthesisLevels {
  bool function = false;
  bool file = false;
  bool module = false;
  friend bool operator==(const SynthesisLevels&, const SynthesisLevels&) = default;
};

// "fn,file" style lists, trimmed and lower-cased; "all" sets every level.
base::Result<SynthesisLevels> parse_levels(std::string_view text);
// "all", or the set names among function, file, module joined by ",".
std::string levels_text(const SynthesisLevels& levels);

struct SynthesisContext {
  backend::Backend backend;
  std::shared_ptr<const text_provider::TextProvider> provider;
  std::shared_ptr<embeddings::Embedder> embedder;
  SynthesisLevels levels;
};

struct SynthesisReport {
  std::uint64_t functions_synthesized = 0, functions_skipped = 0, functions_failed = 0;
  std::uint64_t files_synthesized = 0, files_skipped = 0, files_failed = 0;
  std::uint64_t modules_synthesized = 0, modules_skipped = 0, modules_failed = 0;
  std::string text() const;
};

// The levels, the embedded store of the root opened with migration (the
// graph service is never used here), the text provider and the embedder
// of the environment (an embedder error means none, silently).
base::Result<SynthesisContext> synthesize_setup(const std::filesystem::path& root, std::string_view level_text);

base::Result<SynthesisReport> synthesize_biographies(const SynthesisContext& context, bool force);

// The whole command after option parsing: set-up, the two printed lines,
// and `.cvn/bio_dirty.txt` deleted after a successful run.
base::Status run_synthesize(const std::filesystem::path& path, std::string_view level_text, bool force);

}  // namespace synthesize
