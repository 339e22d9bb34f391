/*
 * Keeps a project's dead-code findings in memory and converts them to and from a JSON file in the
 * project's state folder. The conversions go through the record schemas declared in the header,
 * and a failed load becomes an empty review, so callers start from a usable value. Single and bulk
 * adding both hold to one finding per kind and symbol and draw ids from one counter, which
 * clearing resets. Changes reach the disk only when a caller saves.
 */
#include "mcp/dead_game_records.h"

#include <chrono>
#include <system_error>
#include <unordered_set>

#include "base/atomic_file.h"
#include "records/record_file.h"

namespace mcp {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kReviewName = "deadgame.json";
}  // namespace

fs::path DeadGame::file_path(const fs::path& project_root) { return base::state_folder(project_root) / kReviewName; }

base::Result<DeadGame> DeadGame::from_json_str(std::string_view text) { return records::from_text<DeadGame>(text); }

std::string DeadGame::to_json_pretty() const { return records::to_pretty(*this); }

DeadGame DeadGame::load(const fs::path& project_root) {
  auto review = records::load_state_record_file<DeadGame>(project_root, kReviewName);
  return review ? std::move(*review) : DeadGame{};
}

base::Status DeadGame::save(const fs::path& project_root) const {
  return records::save_state_record_file<DeadGame>(project_root, kReviewName, to_json_pretty());
}

bool DeadGame::add_finding(FindingKind kind, std::string symbol, std::string file, std::string detail,
                           FindingSeverity severity) {
  for (const auto& finding : findings)
    if (finding.kind == kind && finding.symbol == symbol) return false;
  // The counter is raised before use, so the first finding of an empty review gets id 1 and 0
  // never names a finding.
  ++next_id;
  findings.push_back({next_id, kind, std::move(symbol), std::move(file), std::move(detail), severity, false});
  return true;
}

std::size_t DeadGame::add_findings(std::vector<NewFinding> added) {
  // A kind's digit, then the symbol: the pairs add_finding compares.
  auto key = [](FindingKind kind, std::string_view symbol) {
    // A Hotspot on "run" becomes "1run". The prefix is one character wide for every kind, so two
    // different pairs cannot give the same key; a tenth-plus kind would need a wider one.
    return std::string(1, static_cast<char>('0' + static_cast<int>(kind))) + std::string(symbol);
  };
  std::unordered_set<std::string> held;
  for (const auto& finding : findings) held.insert(key(finding.kind, finding.symbol));
  std::size_t count = 0;
  for (NewFinding& finding : added) {
    // The insert both tests and records the pair, so a repeat within the batch is dropped like one
    // already held. The key is built before the symbol is moved away below.
    if (!held.insert(key(finding.kind, finding.symbol)).second) continue;
    ++next_id;
    findings.push_back({next_id, finding.kind, std::move(finding.symbol), std::move(finding.file),
                        std::move(finding.detail), finding.severity, false});
    ++count;
  }
  return count;
}

void DeadGame::clear() {
  findings.clear();
  next_id = 0;
  scanned_at = 0;
}

bool DeadGame::needs_scan(std::uint64_t now_secs) const {
  if (scanned_at == 0) return true;
  // The first test keeps the unsigned subtraction from wrapping when the scan time is ahead of the
  // clock. A difference of 86400 is still fresh, 86401 is stale.
  return now_secs > scanned_at && now_secs - scanned_at > 86400;
}

bool DeadGame::needs_scan() const { return needs_scan(unix_now_secs()); }

std::uint64_t unix_now_secs() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace mcp
