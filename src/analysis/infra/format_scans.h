// One scanner per infrastructure format; `infra_scan` picks one by the file's
// name. Each returns the provisions in the order it finds them.
#pragma once

#include <string_view>
#include <vector>

#include "analysis/infra/infra_scan.h"

namespace infra {

std::vector<InfraProvision> scan_dockerfile(std::string_view content, std::string_view path);
std::vector<InfraProvision> scan_compose(std::string_view content, std::string_view path);
std::vector<InfraProvision> scan_github_actions(std::string_view content, std::string_view path);
std::vector<InfraProvision> scan_gitlab_ci(std::string_view content, std::string_view path);
std::vector<InfraProvision> scan_terraform(std::string_view content, std::string_view path);

}  // namespace infra
