// Environment variable extraction; see env_extraction.h.
#include "tools/source/env_extraction.h"

#include "analysis/infra/format_scans.h"
#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "tools/source/search_lines.h"

namespace handlers_schema {
namespace {

const base::Regex& read_pattern() {
  static const base::Regex compiled = *base::Regex::compile(R"(process\.env\.(\w+)|process\.env\[["'](\w+)["']\])");
  return compiled;
}


void add(EnvVariableMap& variables, std::string_view name, std::string kind, std::string_view file,
         std::uint32_t line) {
  variables[std::string(name)].push_back({std::move(kind), std::string(file), line});
}

// Whether the text after a variable's reference assigns to it (`] = v`,
// ` = v`), which sets the variable for the process and its children rather
// than reading it; `==` compares.
bool assigned_after(std::string_view rest, bool subscript) {
  auto skip_blanks = [&rest] {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  };
  skip_blanks();
  if (subscript) {
    if (!rest.starts_with(']')) return false;
    rest.remove_prefix(1);
    skip_blanks();
  }
  return rest.starts_with('=') && !rest.starts_with("==");
}

}  // namespace

void parse_env_reads(std::string_view search_output, EnvVariableMap& variables, std::string_view kind) {
  for (const SearchLine& line : read_search_lines(search_output))
    for (const base::RegexMatch& match : read_pattern().find_all(line.text)) {
      const std::string_view name = match.has_group(1) ? match.group(1) : match.group(2);
      if (name.empty()) continue;
      const bool sets = assigned_after(std::string_view(line.text).substr(match.end()), false);
      add(variables, name, sets ? std::string(kEnvSetInCode) : std::string(kind), line.file, line.line);
    }
}

void collect_dotenv_definitions(const std::filesystem::path& root, EnvVariableMap& variables) {
  for (const char* name : {".env", ".env.local", ".env.development", ".env.production", ".env.example"}) {
    auto text = base::read_file(root / name);
    if (!text || !base::is_valid_utf8(*text)) continue;
    std::uint32_t number = 0;
    for (std::string_view line : base::split_lines(*text)) {
      ++number;
      if (base::trim_white_space(line).empty() || line.starts_with('#')) continue;
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      add(variables, base::trim_white_space(line.substr(0, equals)), "defined", name, number);
    }
  }
}

void parse_python_env_reads(std::string_view search_output, EnvVariableMap& variables,
                            const std::set<std::string>& files_importing_environ) {
  // Group 1: what stands before `environ` (none for a bare name); group 2:
  // `environ` when that form matched; group 3: the variable.
  static const base::Regex pattern = *base::Regex::compile(
      R"((?:(?:([A-Za-z_]\w*)\s*\.\s*)?\b(environ)\s*(?:\.\s*(?:get|pop|setdefault)\s*\(\s*|\[\s*)|\bgetenv\s*\(\s*)[rbu]?['"]([A-Za-z_]\w*)['"])");
  // `"X" in os.environ`, `"X" not in environ`: a test of whether it is set
  // reads it too. Group 1: the variable; 2: what stands before `environ`.
  static const base::Regex membership = *base::Regex::compile(
      R"([rbu]?['"]([A-Za-z_]\w*)['"]\s+(?:not\s+)?in\s+(?:([A-Za-z_]\w*)\s*\.\s*)?\benviron\b)");
  // A WSGI application's `environ` (a parameter, `request.environ`,
  // `self.environ`) holds the request's CGI variables, not the process
  // environment: only os.environ and an `environ` imported from os are.
  const auto process_environ = [&](const base::RegexMatch& match, int owner, std::string_view file) {
    const bool os_attribute = match.has_group(owner) && match.group(owner) == "os";
    const bool bare = !match.has_group(owner);
    return os_attribute || (bare && files_importing_environ.contains(std::string(file)));
  };
  for (const SearchLine& line : read_search_lines(search_output)) {
    for (const base::RegexMatch& match : pattern.find_all(line.text)) {
      if (match.has_group(2) && !process_environ(match, 1, line.file)) continue;
      const bool subscript = match.has_group(2) && std::string_view(match.text()).find('[') != std::string_view::npos;
      const bool sets = subscript && assigned_after(std::string_view(line.text).substr(match.end()), true);
      add(variables, match.group(3), sets ? std::string(kEnvSetInCode) : std::string("read"), line.file, line.line);
    }
    for (const base::RegexMatch& match : membership.find_all(line.text))
      if (process_environ(match, 2, line.file)) add(variables, match.group(1), "read", line.file, line.line);
  }
}

void collect_compose_env(std::string_view content, std::string_view file, EnvVariableMap& variables) {
  bool found = false;
  for (const infra::InfraProvision& provision : infra::scan_compose(content, file)) {
    if (provision.kind != infra::kEnv) continue;
    add(variables, provision.name, "docker-compose", file, static_cast<std::uint32_t>(provision.line));
    found = true;
  }
  if (found) return;
  // A file the YAML reader refuses still shows its `- K=V` items.
  std::uint32_t number = 0;
  for (std::string_view raw : base::split_lines(content)) {
    ++number;
    const std::string_view text = base::trim_white_space(raw);
    if (text.size() < 2 || !text.starts_with("- ")) continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    add(variables, base::trim_white_space(text.substr(2, equals - 2)), "docker-compose", file, number);
  }
}

void collect_dockerfile_env(std::string_view content, std::string_view file, EnvVariableMap& variables) {
  for (const infra::DockerInstruction& instruction : infra::dockerfile_instructions(content)) {
    if (instruction.name != "ENV" && instruction.name != "ARG") continue;
    const std::string kind = instruction.name == "ENV" ? "dockerfile-env" : "dockerfile-arg";
    for (const auto& [name, value] : infra::dockerfile_variables(instruction.arguments))
      add(variables, name, kind, file, static_cast<std::uint32_t>(instruction.line));
  }
}

}  // namespace handlers_schema
