// Which dependents of a changed symbol still hold its prior form once git
// merges the two sides.
//
// A caller on the calling side comes out of a clean merge as that side
// wrote it when that side edited it since the merge base, and otherwise as
// the changing side left it. So a caller the changing side rewrote (it saw
// the change and updated the call) and the calling side left alone is no
// conflict; neither is one the changing side deleted. Every other caller
// keeps the prior form and is counted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"

namespace conductor {

// The lines one side added or rewrote between the merge base and its commit,
// per file.
class SideEdits {
 public:
  // `git diff -U0 <merge_base>..<commit>` run in `folder` (the project root
  // or a checkout of the side); git's paths are mapped to the project's.
  static base::Result<SideEdits> since(const std::filesystem::path& folder, std::string_view merge_base,
                                       std::string_view commit);
  // From (project path, one-based lines) pairs.
  static SideEdits of(const std::vector<std::pair<std::string, std::vector<std::uint32_t>>>& lines);

  // True when an edited line lies within zero-based rows first..last of
  // `file` (in any stored form: "./a.py" or "a.py").
  bool touches(std::string_view file, std::int64_t first_row, std::int64_t last_row) const;

 private:
  std::map<std::string, std::vector<std::uint32_t>, std::less<>> lines_;  // sorted, one-based
};

// One side of the merge: its graph and its edits since the merge base.
struct MergeSide {
  const backend::Backend& backend;
  const SideEdits& edits;
};

// The direct dependents of `name` in the calling side's graph that keep the
// prior form after the merge, by the rule above.
base::Result<std::uint64_t> prior_form_caller_count(const MergeSide& calling, const MergeSide& changing,
                                                    std::string_view name);

}  // namespace conductor
