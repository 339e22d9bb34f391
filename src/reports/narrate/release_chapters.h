// Cutting a git range into the chapters of the release narrative (one per
// tag, or one per commit), and the small git queries the narrative needs.
// Every query runs git in the project folder with an explicit argument
// list; refs reach git unchanged, except that a ref beginning with "-"
// (which git would read as an option) is never passed: its query gives
// nothing. Git failures give none or an empty list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace narrate {

struct ReleaseChapter {
  std::string name;  // tag, "Unreleased", or "<short hash> <subject>"
  std::string date;  // YYYY-MM-DD for tags, strict ISO 8601 for commits, or empty
  std::string from;  // exclusive
  std::string to;    // inclusive
  friend bool operator==(const ReleaseChapter&, const ReleaseChapter&) = default;
};

std::optional<std::string> rev_parse(const std::filesystem::path& dir, std::string_view ref);
std::optional<std::int64_t> commit_time(const std::filesystem::path& dir, std::string_view ref);
std::optional<std::string> commit_date(const std::filesystem::path& dir, std::string_view ref);
// Non-merge commits of from..to, newest first.
std::vector<std::string> commit_subjects(const std::filesystem::path& dir, std::string_view from, std::string_view to);

// (tag, date) of the tags merged into `to` whose commit time lies after
// `from`'s (0 for an empty or unknown `from`) and not after `to`'s, oldest first.
std::vector<std::pair<std::string, std::string>> tags_in_range(const std::filesystem::path& dir, std::string_view from,
                                                               std::string_view to);

// The earliest tag reachable from `to`, else the root commit.
base::Result<std::string> default_from_ref(const std::filesystem::path& dir, std::string_view to);

// `per` names a known granularity, "release" or "commit" (any ASCII
// case); the error lists both.
base::Status check_chapter_granularity(std::string_view per);

// Oldest first. `per` "commit" (any ASCII case) asks for per-commit
// chapters; anything else for per-tag chapters, falling back to commits
// when the range holds no tags. The cap applies to commits only.
std::vector<ReleaseChapter> build_chapters(const std::filesystem::path& dir, std::string_view per,
                                           std::uint64_t max_chapters, std::string_view from, std::string_view to);

}  // namespace narrate
