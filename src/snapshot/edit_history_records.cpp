// Reading and writing the edit trace records; see edit_history_records.h.
#include "snapshot/edit_history_records.h"

namespace snapshot {

namespace {

bool only_white_space(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

template <typename T>
std::vector<T> read_log(std::string_view text) {
  std::vector<T> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (only_white_space(line)) continue;
    if (auto record = records::from_text<T>(line)) out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace

base::Result<Manifest> read_manifest(std::string_view text) {
  auto manifest = records::from_text<Manifest>(text);
  if (manifest) return manifest;
  // Older writers recorded a file that did not exist with a null digest;
  // it reads as the empty one. Any other fault keeps the reader's message.
  auto value = records::parse_dynamic(text, true);
  if (!value || !value->is_object() || !value->contains("files") || !(*value)["files"].is_array()) return manifest;
  bool replaced = false;
  for (auto& file : (*value)["files"])
    if (file.is_object() && file.contains("sha256") && file["sha256"].is_null()) {
      file["sha256"] = "";
      replaced = true;
    }
  if (!replaced) return manifest;
  auto repaired = records::from_value<Manifest>(*value);
  return repaired ? repaired : manifest;
}

std::string manifest_text(const Manifest& manifest) { return records::to_pretty(manifest); }

std::string history_line(const HistoryEntry& entry) { return records::to_compact(entry) + "\n"; }

std::string provenance_line(const ProvenanceEntry& entry) { return records::to_compact(entry) + "\n"; }

std::vector<HistoryEntry> read_history_log(std::string_view text) { return read_log<HistoryEntry>(text); }

std::vector<ProvenanceEntry> read_provenance_log(std::string_view text) { return read_log<ProvenanceEntry>(text); }

}  // namespace snapshot
