// Which embedder the process uses: CV_EMBED_PROVIDER, else the choice an
// earlier "auto" run persisted in ~/.cvn/embed_provider, else "auto" (a 2 s
// probe of Ollama, the in-process model as the fallback). Every feature
// that needs embeddings asks here each time it needs a provider.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "store/symbol_embeddings.h"

namespace embeddings {

// The shared embedder, or an error saying why there is none (disabled,
// unknown word, no OpenAI key, the local model not loadable).
base::Result<std::shared_ptr<Embedder>> embedder_from_env();

// ~/.cvn/embed_provider, or none without a home folder.
std::optional<std::filesystem::path> embed_provider_path();

// Stores the word unless the file already holds it; failures are ignored.
void remember_embed_provider(std::string_view word);

}  // namespace embeddings
