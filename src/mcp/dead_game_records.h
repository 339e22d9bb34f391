// The dead-code review (`.cvn/deadgame.json`): the findings an agent works
// through one by one, the id counter and the time of the last scan, with the
// store's load, save and add operations.
//
// Scanning and dismissing belong to the review tool (dead_game_tool.h);
// this file keeps the stored form, the invariant that no two findings share
// both kind and symbol, the staleness test and the two text views.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace mcp {

enum class FindingKind { DeadCode, Hotspot, LargeFunction };
enum class FindingSeverity { Critical, High, Medium, Low };

struct Finding {
  std::uint64_t id = 0;
  FindingKind kind = FindingKind::DeadCode;
  std::string symbol;
  std::string file;  // the symbol's file as stored in the graph
  std::string detail;
  FindingSeverity severity = FindingSeverity::Low;
  bool dismissed = false;

  friend bool operator==(const Finding&, const Finding&) = default;
};

// A finding to add: add_finding's arguments.
struct NewFinding {
  FindingKind kind = FindingKind::DeadCode;
  std::string symbol, file, detail;
  FindingSeverity severity = FindingSeverity::Low;
};

struct DeadGame {
  std::vector<Finding> findings;  // in the order they were added
  // The last id handed out (0 when none): the next finding gets one more.
  std::uint64_t next_id = 0;
  records::u64 scanned_at = 0;  // whole seconds since the Unix epoch; 0: never

  // `<root>/.cvn/deadgame.json`.
  static std::filesystem::path file_path(const std::filesystem::path& project_root);

  static base::Result<DeadGame> from_json_str(std::string_view text);
  // Pretty layout, no final line feed.
  std::string to_json_pretty() const;

  // The review kept for the project; a missing file, or one that does not
  // read as a review, gives the empty review. Never fails.
  static DeadGame load(const std::filesystem::path& project_root);
  // Writes the review through a temporary sibling. A file already there
  // that does not read as a review is copied aside first, so that a review
  // which failed to load is never lost to the first save. Callers may
  // ignore the result: the in-memory review stays as it is either way.
  base::Status save(const std::filesystem::path& project_root) const;

  // Appends a finding with the next id, not dismissed, unless one with the
  // same kind and symbol exists (dismissed or not). True when added.
  bool add_finding(FindingKind kind, std::string symbol, std::string file, std::string detail,
                   FindingSeverity severity);

  // add_finding of each, in order, in one pass: a scan of a large tree adds
  // tens of thousands, and a walk of the list per finding made the scan
  // quadratic. The number added.
  std::size_t add_findings(std::vector<NewFinding> added);

  // No findings, next_id and scanned_at 0.
  void clear();

  // True when never scanned, or when `now_secs` lies more than one day
  // (86400 seconds) after the last scan; a scan time in the future is fresh.
  bool needs_scan(std::uint64_t now_secs) const;
  bool needs_scan() const;  // against the current time

  // Every finding by severity, dismissed ones struck through, and the
  // reviewed count (dead_game_views.cpp).
  std::string render_deadgame_report() const;
  // One page of the findings not dismissed, sorted by severity; a limit of
  // 0 shows all from the offset on.
  std::string render_page(std::uint64_t offset, std::uint64_t limit) const;

  friend bool operator==(const DeadGame&, const DeadGame&) = default;
};

// "dead code", "hotspot", "large function".
std::string_view finding_kind_label(FindingKind kind);
// "🔴", "🟠", "🟡", "⚪".
std::string_view severity_marker(FindingSeverity severity);

// Whole seconds since the Unix epoch; 0 before it.
std::uint64_t unix_now_secs();

}  // namespace mcp

template <>
struct records::EnumSchema<mcp::FindingKind> {
  static constexpr std::string_view name = "FindingKind";
  static constexpr std::array<std::pair<mcp::FindingKind, std::string_view>, 3> variants{
      {{mcp::FindingKind::DeadCode, "dead_code"},
       {mcp::FindingKind::Hotspot, "hotspot"},
       {mcp::FindingKind::LargeFunction, "large_function"}}};
};

template <>
struct records::EnumSchema<mcp::FindingSeverity> {
  static constexpr std::string_view name = "FindingSeverity";
  static constexpr std::array<std::pair<mcp::FindingSeverity, std::string_view>, 4> variants{
      {{mcp::FindingSeverity::Critical, "critical"},
       {mcp::FindingSeverity::High, "high"},
       {mcp::FindingSeverity::Medium, "medium"},
       {mcp::FindingSeverity::Low, "low"}}};
};

template <>
struct records::RecordSchema<mcp::Finding> {
  static constexpr std::string_view name = "Finding";
  static auto fields() {
    using R = mcp::Finding;
    return std::make_tuple(field("id", &R::id), field("kind", &R::kind), field("symbol", &R::symbol),
                           field("file", &R::file), field("detail", &R::detail), field("severity", &R::severity),
                           field("dismissed", &R::dismissed));
  }
};

template <>
struct records::RecordSchema<mcp::DeadGame> {
  static constexpr std::string_view name = "DeadGame";
  static auto fields() {
    using R = mcp::DeadGame;
    return std::make_tuple(field("findings", &R::findings), field("next_id", &R::next_id),
                           field("scanned_at", &R::scanned_at));
  }
};
