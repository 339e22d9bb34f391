// The number of lines rg itself reports as matching a pattern under a
// folder, counted with the per-file cap code_grep states (100 a file): what
// code_grep's totals are measured against.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/process.h"
#include "base/text.h"

namespace testing_support {

inline std::size_t rg_match_count(const std::filesystem::path& root, const std::string& pattern) {
  base::ProcessRequest count;
  count.argv = {"rg", "-c", "--no-filename", "--max-count=100", "-e", pattern, root.string()};
  auto ran = base::run_process(count);
  std::size_t total = 0;
  if (ran)
    for (std::string_view line : base::split_lines(ran->stdout_text)) total += std::stoul(std::string(line));
  return total;
}

}  // namespace testing_support
