// The single-document YAML formats: compose files, GitHub Actions workflows
// and GitLab CI files. A file that does not parse gives nothing.
#include <string>

#include "analysis/infra/format_scans.h"
#include "analysis/infra/infra_patterns.h"
#include "analysis/infra/yaml_documents.h"
#include "base/text.h"

namespace infra {
namespace {

// Appends an entry for the value's text, when it is a string; its line is
// the first line holding the name.
void push_text(const YamlValue* value, std::string_view kind, std::string_view provider, std::string_view content,
               std::string_view path, std::vector<InfraProvision>& out) {
  if (value == nullptr) return;
  if (auto text = text_of(*value))
    out.push_back({std::string(*text), std::string(path), std::nullopt, kind, provider, line_of(content, *text)});
}

void push_env(const YamlValue* value, std::string_view provider, std::string_view content, std::string_view path,
              std::vector<InfraProvision>& out) {
  if (value != nullptr) env_provisions(*value, content, path, provider, out);
}

}  // namespace

std::vector<InfraProvision> scan_compose(std::string_view content, std::string_view path) {
  std::vector<InfraProvision> out;
  auto root = yaml_single_document(content);
  if (!root) return out;
  if (const YamlValue* services = member(*root, "services"); services && services->is_object()) {
    for (const auto& [name, service] : services->items()) {
      if (!service.is_object()) continue;
      push_text(member(service, "image"), kImage, kCompose, content, path, out);
      push_env(member(service, "environment"), kCompose, content, path, out);
      // A port written as a number is not listed; only quoted or mapped
      // forms ("8080:80") are.
      if (const YamlValue* ports = member(service, "ports"))
        for (std::string_view port : sequence_strings(*ports))
          out.push_back({std::string(port), std::string(path), std::nullopt, kPort, kCompose, line_of(content, port)});
      push_text(member(service, "command"), kCommand, kCompose, content, path, out);
    }
  }
  // Only the top-level secrets declare secrets; a service's list refers to them.
  if (const YamlValue* secrets = member(*root, "secrets"); secrets && secrets->is_object())
    for (const auto& [name, secret] : secrets->items())
      out.push_back({name, std::string(path), std::nullopt, kSecret, kCompose, line_of(content, name)});
  return out;
}

std::vector<InfraProvision> scan_github_actions(std::string_view content, std::string_view path) {
  std::vector<InfraProvision> out;
  auto root = yaml_single_document(content);
  if (!root) return out;
  push_env(member(*root, "env"), kGithubActions, content, path, out);
  if (const YamlValue* jobs = member(*root, "jobs"); jobs && jobs->is_object()) {
    for (const auto& [name, job] : jobs->items()) {
      push_env(member(job, "env"), kGithubActions, content, path, out);
      const YamlValue* steps = member(job, "steps");
      if (steps == nullptr || !steps->is_array()) continue;
      for (const YamlValue& step : *steps) {
        push_env(member(step, "env"), kGithubActions, content, path, out);
        if (const YamlValue* run = member(step, "run"))
          if (auto script = text_of(*run); script && !script->empty()) {
            // A run block of several lines is named by its first line.
            std::string_view first_line = base::split_lines(*script).front();
            out.push_back({std::string(first_line), std::string(path), std::nullopt, kCommand, kGithubActions,
                           line_of(content, first_line)});
          }
        push_text(member(step, "uses"), kImage, kGithubActions, content, path, out);
      }
    }
  }
  // Every mention of a secret counts, repeats included.
  for (const base::RegexMatch& match : workflow_secret_pattern().find_all(content)) {
    std::string_view name = match.group(1);
    out.push_back({std::string(name), std::string(path), std::nullopt, kSecret, kGithubActions,
                   line_of(content, name)});
  }
  return out;
}

std::vector<InfraProvision> scan_gitlab_ci(std::string_view content, std::string_view path) {
  std::vector<InfraProvision> out;
  auto root = yaml_single_document(content);
  if (!root || !root->is_object()) return out;
  for (const auto& [key, entry] : root->items()) {
    if (key == "image") {
      push_text(&entry, kImage, kGitlabCi, content, path, out);
    } else if (key == "variables") {
      env_provisions(entry, content, path, kGitlabCi, out);
    } else if (entry.is_object()) {
      // A job, or a section such as a default block.
      push_env(member(entry, "variables"), kGitlabCi, content, path, out);
      push_text(member(entry, "image"), kImage, kGitlabCi, content, path, out);
    }
  }
  return out;
}

}  // namespace infra
