// The dead-code review (`.cvn/deadgame.json`): the findings an agent works
// through one by one, the id counter and the time of the last scan, with the
// store's load, save and add operations.
//
// Scanning, rendering and dismissing belong to the review tool; this file
// keeps the stored form and the invariant that no two findings share both
// kind and symbol.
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

namespace quality {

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

  friend bool operator==(const DeadGame&, const DeadGame&) = default;
};

}  // namespace quality

template <>
struct records::EnumSchema<quality::FindingKind> {
  static constexpr std::string_view name = "FindingKind";
  static constexpr std::array<std::pair<quality::FindingKind, std::string_view>, 3> variants{
      {{quality::FindingKind::DeadCode, "dead_code"},
       {quality::FindingKind::Hotspot, "hotspot"},
       {quality::FindingKind::LargeFunction, "large_function"}}};
};

template <>
struct records::EnumSchema<quality::FindingSeverity> {
  static constexpr std::string_view name = "FindingSeverity";
  static constexpr std::array<std::pair<quality::FindingSeverity, std::string_view>, 4> variants{
      {{quality::FindingSeverity::Critical, "critical"},
       {quality::FindingSeverity::High, "high"},
       {quality::FindingSeverity::Medium, "medium"},
       {quality::FindingSeverity::Low, "low"}}};
};

template <>
struct records::RecordSchema<quality::Finding> {
  static constexpr std::string_view name = "Finding";
  static auto fields() {
    using R = quality::Finding;
    return std::make_tuple(field("id", &R::id), field("kind", &R::kind), field("symbol", &R::symbol),
                           field("file", &R::file), field("detail", &R::detail), field("severity", &R::severity),
                           field("dismissed", &R::dismissed));
  }
};

template <>
struct records::RecordSchema<quality::DeadGame> {
  static constexpr std::string_view name = "DeadGame";
  static auto fields() {
    using R = quality::DeadGame;
    return std::make_tuple(field("findings", &R::findings), field("next_id", &R::next_id),
                           field("scanned_at", &R::scanned_at));
  }
};
