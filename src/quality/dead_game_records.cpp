/*
 * Keeps a project's stored review: load and save hand the record to the shared records code under
 * one path, while add_finding changes only the copy in memory, so an addition lasts only once save
 * has run.
 */
#include "quality/dead_game_records.h"

#include <system_error>

#include "base/atomic_file.h"
#include "records/record_file.h"

namespace quality {

namespace fs = std::filesystem;

fs::path DeadGame::file_path(const fs::path& project_root) { return project_root / ".cvn" / "deadgame.json"; }

base::Result<DeadGame> DeadGame::from_json_str(std::string_view text) { return records::from_text<DeadGame>(text); }

std::string DeadGame::to_json_pretty() const { return records::to_pretty(*this); }

DeadGame DeadGame::load(const fs::path& project_root) {
  auto review = records::load_record_file<DeadGame>(file_path(project_root));
  return review ? std::move(*review) : DeadGame{};
}

base::Status DeadGame::save(const fs::path& project_root) const {
  return records::save_record_file<DeadGame>(file_path(project_root), to_json_pretty());
}

bool DeadGame::add_finding(FindingKind kind, std::string symbol, std::string file, std::string detail,
                           FindingSeverity severity) {
  for (const auto& finding : findings)
    if (finding.kind == kind && finding.symbol == symbol) return false;
  // Raised before use, so the first finding of an empty review gets id 1; a refused duplicate has
  // already returned and uses up no id.
  ++next_id;
  findings.push_back({next_id, kind, std::move(symbol), std::move(file), std::move(detail), severity, false});
  return true;
}

}  // namespace quality
