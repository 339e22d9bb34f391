// Signature digests; see signature_digests.h.
#include "index/signature_digests.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include "blake3.h"
}

#include "base/text.h"

namespace indexing {

namespace {

bool ends_declaration(std::string_view line) {
  if (line.find('{') != std::string_view::npos || line.find("=>") != std::string_view::npos) return true;
  std::size_t end = line.find_last_not_of(" \t\r\n\v\f");
  return end != std::string_view::npos && line[end] == ':';
}

// A line as a declaration reads it. A minified file is one line holding
// every function, which each digest read whole (a 1.25 MB line of 30,000
// functions hashed 37 GB); a line over the bound gives the window from the
// declaration's own column on. Lines within it read whole, as they always
// have, so the digests a structure cache holds stay what they were.
constexpr std::size_t kMaxDeclarationLine = 4096;

std::string_view declaration_part(std::string_view line, std::uint64_t start_col) {
  if (line.size() <= kMaxDeclarationLine) return line;
  const std::size_t from = std::min<std::size_t>(start_col, line.size());
  return line.substr(from, kMaxDeclarationLine);
}

std::uint64_t digest_of(std::string_view name, std::string_view declaration) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, name.data(), name.size());
  const unsigned char zero = 0;
  blake3_hasher_update(&hasher, &zero, 1);
  blake3_hasher_update(&hasher, declaration.data(), declaration.size());
  unsigned char out[8];
  blake3_hasher_finalize(&hasher, out, sizeof out);
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | out[i];
  return value;
}

}  // namespace

std::vector<SymbolSignature> signature_digests(const std::vector<parser::ParsedEntity>& entities,
                                               std::string_view content) {
  std::vector<SymbolSignature> digests;
  std::vector<std::string_view> lines;
  bool split = false;
  for (const auto& entity : entities) {
    if (entity.kind != parser::NodeKind::Function && entity.kind != parser::NodeKind::Method) continue;
    if (!split) {
      lines = base::split_lines(content);
      split = true;
    }
    if (entity.start_line >= lines.size()) continue;
    std::string declaration;
    for (std::size_t at = entity.start_line; at < lines.size() && at < entity.start_line + 5; ++at) {
      const std::string_view line = declaration_part(lines[at], at == entity.start_line ? entity.start_col : 0);
      declaration.append(line);
      declaration.push_back('\n');
      if (ends_declaration(line)) break;
    }
    digests.push_back(SymbolSignature{.name = entity.name, .signature = digest_of(entity.name, declaration)});
  }
  return digests;
}

}  // namespace indexing
