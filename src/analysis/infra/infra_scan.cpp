// Recognising an infrastructure file and handing it to its scanner; see
// infra_scan.h.
#include "analysis/infra/infra_scan.h"

#include <string>

#include "analysis/infra/format_scans.h"
#include "base/text.h"

namespace infra {
namespace {

// Chooses the scanner for a file and runs it. infra_scan first makes sure the text is valid UTF-8,
// then classify derives a FileKind from the lower-cased file name, the path and, for Kubernetes,
// the content, and the switch calls the matching scanner. line_of is the text search that scanners
// use to place a name.
enum class FileKind { Dockerfile, Compose, GitlabCi, GithubActions, Terraform, Kubernetes, Other };

bool is_yaml_name(std::string_view name) { return name.ends_with(".yml") || name.ends_with(".yaml"); }

// The first rule that applies decides, so dockerfile.yml is a Dockerfile.
FileKind classify(std::string_view path, std::string_view content) {
  std::size_t slash = path.rfind('/');
  const std::string name = base::ascii_lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name == "dockerfile" ||
      (name.size() > 10 && (name.starts_with("dockerfile.") || name.ends_with(".dockerfile"))))
    return FileKind::Dockerfile;
  if (name == "compose.yml" || name == "compose.yaml" || name == "docker-compose.yml" ||
      name == "docker-compose.yaml")
    return FileKind::Compose;
  if (name == ".gitlab-ci.yml" || name == ".gitlab-ci.yaml") return FileKind::GitlabCi;
  // Unlike the file name, the path is compared in its original case.
  if (path.find(".github/workflows/") != std::string_view::npos && is_yaml_name(name))
    return FileKind::GithubActions;
  if (name.ends_with(".tf")) return FileKind::Terraform;
  // This is a plain text search, so the two words count wherever they stand. It comes after the
  // name rules, so a compose file that mentions both stays Compose.
  if (is_yaml_name(name) && content.find("apiVersion") != std::string_view::npos &&
      content.find("kind:") != std::string_view::npos)
    return FileKind::Kubernetes;
  return FileKind::Other;
}

}  // namespace

// Matches substrings, not whole words: searching for PORT stops at an earlier line holding REPORT.
// A text that spans several lines is not found and gives 0.
std::uint64_t line_of(std::string_view content, std::string_view text) {
  std::uint64_t number = 0;
  for (std::string_view line : base::split_lines(content)) {
    ++number;
    if (line.find(text) != std::string_view::npos) return number;
  }
  return 0;
}

std::vector<InfraProvision> infra_scan(std::string_view path, std::string_view content) {
  // The expressions and the YAML reader need valid UTF-8; a stray byte
  // should not hide the rest of the file.
  std::string repaired;
  // content becomes a view of repaired, which is declared outside the condition so that it lives
  // until the scanner returns.
  if (!base::is_valid_utf8(content)) content = repaired = base::lossy_utf8(content);
  switch (classify(path, content)) {
    case FileKind::Dockerfile: return scan_dockerfile(content, path);
    case FileKind::Compose: return scan_compose(content, path);
    case FileKind::GitlabCi: return scan_gitlab_ci(content, path);
    case FileKind::GithubActions: return scan_github_actions(content, path);
    case FileKind::Terraform: return scan_terraform(content, path);
    case FileKind::Kubernetes: return scan_k8s_manifests(content, path);
    case FileKind::Other: break;
  }
  return {};
}

}  // namespace infra
