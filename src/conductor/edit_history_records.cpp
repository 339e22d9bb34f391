// Reading and writing the edit trace records; see edit_history_records.h.
#include "conductor/edit_history_records.h"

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

base::Result<Manifest> read_manifest(std::string_view text) { return records::from_text<Manifest>(text); }

std::string manifest_text(const Manifest& manifest) { return records::to_pretty(manifest); }

std::string history_line(const HistoryEntry& entry) { return records::to_compact(entry) + "\n"; }

std::string provenance_line(const ProvenanceEntry& entry) { return records::to_compact(entry) + "\n"; }

std::vector<HistoryEntry> read_history_log(std::string_view text) { return read_log<HistoryEntry>(text); }

std::vector<ProvenanceEntry> read_provenance_log(std::string_view text) { return read_log<ProvenanceEntry>(text); }

}  // namespace snapshot
