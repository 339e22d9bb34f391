// Placeholder signature hooks; see signature_hooks.h.
#include "index/watch/signature_hooks.h"

namespace watcher {

// The result is empty whatever the file holds, so neither argument is read.
std::vector<indexing::SymbolSignature> file_signatures(const std::vector<parser::ParsedEntity>&, std::string_view) {
  return {};
}

// Returns at once, even for a non-empty list of changes.
void raise_signature_alert(const std::filesystem::path&, std::string_view, const std::vector<indexing::SignatureChange>&,
                           const backend::Backend&) {}

}  // namespace watcher
