// Signature digests of a file's functions and methods: a 64-bit number per
// symbol that changes when the symbol's declaration (its first lines, up to
// the body's opening) changes, so the indexer can tell a changed signature
// from an edited body.
//
// Pure function of the parse result and the text.
#pragma once

#include <string_view>
#include <vector>

#include "index/structure_cache_records.h"
#include "parse/code_records.h"

namespace indexing {

// For each FUNCTION or METHOD entity whose zero-based start line is a line
// of `content`: the first eight bytes (little-endian) of the BLAKE3 hash of
// its name, one zero byte and its declaration lines (from the start line,
// at most five, ending after the first line that holds "{" or "=>" or ends
// with ":"), each followed by a line feed. Entity order.
std::vector<SymbolSignature> signature_digests(const std::vector<parser::ParsedEntity>& entities,
                                               std::string_view content);

}  // namespace indexing
