// The input of the impact report builder: which project, which two refs,
// how much to list, and whether only the structural facts are wanted (the
// release narrative builds one such report per chapter). The output form
// is the command's own choice and not the builder's concern.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "analysis/diff/git_path_map.h"

namespace analyze {

struct ImpactOptions {
  std::filesystem::path project;  // exactly as passed
  std::string base;
  std::string head = "HEAD";
  std::uint64_t max_callers = 5;
  std::uint32_t impact_depth = 2;
  // Skip callers, impact and route traces.
  bool structural_only = false;
  // git's paths to project paths ("git rev-parse --show-prefix" of the
  // project, asked once per run by the command).
  GitPathMap path_map;
};

}  // namespace analyze
