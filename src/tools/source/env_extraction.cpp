// Environment variable extraction; see env_extraction.h.
#include "tools/source/env_extraction.h"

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

const base::Regex& dockerfile_pattern() {
  static const base::Regex compiled = *base::Regex::compile(R"(^(ARG|ENV)\s+(\w+))");
  return compiled;
}

void add(EnvVariableMap& variables, std::string_view name, std::string kind, std::string_view file,
         std::uint32_t line) {
  variables[std::string(name)].push_back({std::move(kind), std::string(file), line});
}

}  // namespace

void parse_env_reads(std::string_view search_output, EnvVariableMap& variables, std::string_view kind) {
  for (const SearchLine& line : read_search_lines(search_output))
    for (const base::RegexMatch& match : read_pattern().find_all(line.text)) {
      const std::string_view name = match.has_group(1) ? match.group(1) : match.group(2);
      if (!name.empty()) add(variables, name, std::string(kind), line.file, line.line);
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

void parse_compose_env(std::string_view search_output, EnvVariableMap& variables) {
  for (const SearchLine& line : read_search_lines(search_output)) {
    const std::string_view text = base::trim_white_space(line.text);
    if (text.size() < 2 || !text.starts_with("- ")) continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    add(variables, base::trim_white_space(text.substr(2, equals - 2)), "docker-compose", line.file, line.line);
  }
}

void parse_dockerfile_env(std::string_view search_output, EnvVariableMap& variables) {
  for (const SearchLine& line : read_search_lines(search_output)) {
    auto match = dockerfile_pattern().find(base::trim_white_space(line.text));
    if (!match) continue;
    std::string kind = "dockerfile-";
    for (char c : match->group(1)) kind += static_cast<char>(c - 'A' + 'a');
    add(variables, match->group(2), std::move(kind), line.file, line.line);
  }
}

}  // namespace handlers_schema
