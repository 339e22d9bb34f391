// One scanner per infrastructure format; `infra_scan` picks one by the file's
// name. Each returns the provisions in the order it finds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/infra/infra_scan.h"

namespace infra {

// One Dockerfile instruction, its continuation lines joined: the upper-case
// instruction, its arguments, and the line it starts on.
struct DockerInstruction {
  std::string name;
  std::string arguments;
  std::uint64_t line = 0;
};
std::vector<DockerInstruction> dockerfile_instructions(std::string_view content);

// The variables an ENV or ARG instruction sets: "A=1 B=\"two\"" or the
// older "NAME value" (a value absent for a bare ARG name).
std::vector<std::pair<std::string, std::optional<std::string>>> dockerfile_variables(std::string_view arguments);


std::vector<InfraProvision> scan_dockerfile(std::string_view content, std::string_view path);
std::vector<InfraProvision> scan_compose(std::string_view content, std::string_view path);
std::vector<InfraProvision> scan_github_actions(std::string_view content, std::string_view path);
std::vector<InfraProvision> scan_gitlab_ci(std::string_view content, std::string_view path);
std::vector<InfraProvision> scan_terraform(std::string_view content, std::string_view path);

}  // namespace infra
