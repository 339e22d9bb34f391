// The signature side of the watcher's per-file pass: the digests of a
// file's function and method declarations, and the alert raised when a
// called symbol's declaration changed.
//
// Until the index library's signature digests and alert are linked here,
// a file has no signature digests, so no change is ever reported.
#pragma once

#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "index/structure_cache.h"
#include "parse/code_records.h"

namespace watcher {

std::vector<indexing::SymbolSignature> file_signatures(const std::vector<parser::ParsedEntity>& entities,
                                                       std::string_view content);

// Raises the alert for one written file's changes; waits until it is done.
void raise_signature_alert(const std::filesystem::path& disk_path, std::string_view path_text,
                           const std::vector<indexing::SignatureChange>& changes, const backend::Backend& backend);

}  // namespace watcher
