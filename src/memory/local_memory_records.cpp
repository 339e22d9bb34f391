/*
 * Turns records into single JSON lines and derives a namespace's file name. Embeddings and skill
 * weights are checked first, because JSON has no form for NaN or infinity; the local store answers
 * such an error by writing the note without its vector.
 */
#include "memory/local_memory_records.h"

#include <cmath>

#include "base/text.h"
#include "base/unicode_class.h"
#include "records/file_name_id.h"

namespace memory {

base::Result<std::string> to_json_line(const LocalMemoryEntry& entry) {
  for (float value : entry.embedding)
    if (!std::isfinite(value)) return base::fail("memory {}: embedding holds a value that is not finite", entry.id);
  return records::to_compact(entry);
}

base::Result<std::string> to_json_line(const SkillRec& rec) {
  if (!std::isfinite(rec.weight))
    return base::fail("skill recommendation {} for {}: weight is not finite", rec.skill, rec.stack);
  return records::to_compact(rec);
}

std::string to_json_line(const Reinforcement& reinforcement) { return records::to_compact(reinforcement); }

namespace {

// The file-name form the store makes of a namespace keeps letters and
// digits of every script: one plain component all the same.
bool is_sanitized_form(std::string_view name) {
  // The limit counts bytes, not characters, so a name in a multi-byte script reaches it with fewer
  // letters.
  if (name.empty() || name.size() > records::kMaxFileNameIdBytes) return false;
  for (size_t at = 0; at < name.size();) {
    size_t length = base::utf8_sequence_length(name, at);
    if (length == 0) return false;
    char32_t c = base::decode_utf8(name, at, length);
    // Dots and slashes fail here, so a name that passes cannot lead to another folder.
    if (!(c == '-' || c == '_' || base::is_alphanumeric(c))) return false;
    at += length;
  }
  return true;
}

}  // namespace

// A name that is not in the sanitized form gets a second chance with validate_file_name_id(),
// which also supplies the error text.
base::Result<std::string> namespace_file_name(std::string_view namespace_name) {
  if (!is_sanitized_form(namespace_name)) {
    if (auto ok = records::validate_file_name_id(namespace_name, "memory namespace"); !ok)
      return std::unexpected(ok.error());
  }
  return std::string(namespace_name) + ".jsonl";
}

}  // namespace memory
