// Environment variable extraction; see env_extraction.h.
#include "tools/source/env_extraction.h"

#include "analysis/config/env_accesses.h"
#include "analysis/infra/format_scans.h"
#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/text.h"

namespace handlers_schema {
namespace {

// Turns the places where a project reads, sets or defines environment variables into occurrences
// in the caller's map. The JavaScript and Python collectors leave the reading to config_resolver
// and only translate its access kinds; the others take names and lines from the infra scanners or
// by splitting lines at the first `=`. Every path ends in add, which appends and never replaces,
// so a variable met twice keeps both occurrences, in the order the collectors were called.
void add(EnvVariableMap& variables, std::string_view name, std::string_view kind, std::string_view file,
         std::uint32_t line) {
  variables[std::string(name)].push_back({std::string(kind), std::string(file), line});
}

void add_accesses(const std::vector<config_resolver::EnvAccess>& accesses, std::string_view file,
                  EnvVariableMap& variables) {
  // Only Set and Unset have a kind of their own here; whatever else the scanner reports is
  // recorded as a read.
  for (const config_resolver::EnvAccess& access : accesses)
    add(variables, access.name,
        access.kind == config_resolver::EnvAccessKind::Set     ? kEnvSetInCode
        : access.kind == config_resolver::EnvAccessKind::Unset ? kEnvUnsetInCode
                                                               : std::string_view("read"),
        file, access.line);
}

}  // namespace

void collect_javascript_env(std::string_view content, std::string_view file, EnvVariableMap& variables) {
  add_accesses(config_resolver::javascript_env_accesses(content), file, variables);
}

void collect_python_env(std::string_view content, std::string_view file, EnvVariableMap& variables) {
  add_accesses(config_resolver::python_env_accesses(content), file, variables);
}

void collect_dotenv_definitions(const std::filesystem::path& root, EnvVariableMap& variables) {
  for (const char* name : {".env", ".env.local", ".env.development", ".env.production", ".env.example"}) {
    auto text = base::read_file(root / name);
    // One unreadable or non-UTF-8 file is passed over whole, and the remaining names are still
    // tried.
    if (!text || !base::is_valid_utf8(*text)) continue;
    std::uint32_t number = 0;
    for (std::string_view line : base::split_lines(*text)) {
      // Counted before the skips below, so blank and comment lines still move the number and it
      // stays the line in the file.
      ++number;
      if (base::trim_white_space(line).empty() || line.starts_with('#')) continue;
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      add(variables, base::trim_white_space(line.substr(0, equals)), "defined", name, number);
    }
  }
}

void collect_compose_env(std::string_view content, std::string_view file, EnvVariableMap& variables) {
  bool found = false;
  for (const infra::InfraProvision& provision : infra::scan_compose(content, file)) {
    if (provision.kind != infra::kEnv) continue;
    add(variables, provision.name, "docker-compose", file, static_cast<std::uint32_t>(provision.line));
    found = true;
  }
  // One environment entry from the YAML scan is enough to rule out the line reading below, which
  // would otherwise add the same items twice.
  if (found) return;
  // A file the YAML reader refuses still shows its `- K=V` items.
  std::uint32_t number = 0;
  for (std::string_view raw : base::split_lines(content)) {
    ++number;
    const std::string_view text = base::trim_white_space(raw);
    if (text.size() < 2 || !text.starts_with("- ")) continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // The text starts with "- ", so `equals` is at least 2 and the length cannot wrap: "- A=1" has
    // it at 3 and gives "A".
    add(variables, base::trim_white_space(text.substr(2, equals - 2)), "docker-compose", file, number);
  }
}

void collect_dockerfile_env(std::string_view content, std::string_view file, EnvVariableMap& variables) {
  for (const infra::DockerInstruction& instruction : infra::dockerfile_instructions(content)) {
    if (instruction.name != "ENV" && instruction.name != "ARG") continue;
    const std::string kind = instruction.name == "ENV" ? "dockerfile-env" : "dockerfile-arg";
    // `ENV A=1 B=2` holds several variables; they share the instruction's line.
    for (const auto& [name, value] : infra::dockerfile_variables(instruction.arguments))
      add(variables, name, kind, file, static_cast<std::uint32_t>(instruction.line));
  }
}

}  // namespace handlers_schema
