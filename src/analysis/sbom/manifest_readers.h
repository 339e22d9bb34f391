// The readers of the individual manifests; `collect_dependencies` runs them
// in order. Each appends its records and skips what it cannot read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/sbom/sbom.h"

namespace sbom {

void cargo_dependencies(std::string_view text, std::vector<SbomDependency>& out);
void pyproject_dependencies(std::string_view text, std::vector<SbomDependency>& out);
void requirements_dependencies(std::string_view text, std::vector<SbomDependency>& out);
void go_mod_dependencies(std::string_view text, std::vector<SbomDependency>& out);
void gemfile_dependencies(std::string_view text, std::vector<SbomDependency>& out);

// A Python requirement from its environment marker on: the text before ";",
// the name up to the first of `name_enders`, the version from there on, and
// the name without its "[extras]". Nothing for an empty name when
// `skip_empty_name` holds.
struct Requirement {
  std::string name;
  std::string version;
};
std::optional<Requirement> python_requirement(std::string_view text, std::string_view name_enders,
                                              bool skip_empty_name);

}  // namespace sbom
