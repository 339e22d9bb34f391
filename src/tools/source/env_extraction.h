// Where a project reads and defines environment variables: process.env
// reads in JavaScript and TypeScript and os.environ / os.getenv reads in
// Python (search output), the .env files at the root, the environment
// entries of compose files (lists and mappings) and Dockerfile ARG/ENV
// instructions (continuation lines included), read with the same scanners
// as code_infra. Every operation adds to one variable map the caller owns.
//
// The expressions are compiled once per process; every function is pure
// apart from reading the .env files, and safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace handlers_schema {

struct EnvOccurrence {
  std::string kind;  // "read", "defined", "set in code", "docker-compose", "dockerfile-arg", "dockerfile-env"
  std::string file;
  std::uint32_t line = 0;
  friend bool operator==(const EnvOccurrence&, const EnvOccurrence&) = default;
};

// Variable name -> its occurrences in the order met. The map defines no
// order among names.
using EnvVariableMap = std::unordered_map<std::string, std::vector<EnvOccurrence>>;

// The kind of an assignment in code (`os.environ["X"] = v`,
// `process.env.X = v`): it defines the variable for the process rather than
// reading it.
inline constexpr std::string_view kEnvSetInCode = "set in code";

void parse_env_reads(std::string_view search_output, EnvVariableMap& variables, std::string_view kind);
void collect_dotenv_definitions(const std::filesystem::path& root, EnvVariableMap& variables);
// Python's os.environ["X"], os.environ.get("X"), os.getenv("X") and
// `"X" in os.environ` in search output; a bare `environ[...]` only in the
// files that import it from os (elsewhere it is a WSGI environ, the
// request's variables).
void parse_python_env_reads(std::string_view search_output, EnvVariableMap& variables,
                            const std::set<std::string>& files_importing_environ = {});

// The pattern (for a multi-line search) of `from os import ... environ`,
// parenthesised lists included.
inline constexpr const char* kImportsEnvironFromOs = R"(from\s+os\s+import\s*(?:\([^)]*|[^\n#]*)\benviron\b)";
// A compose file's environment entries, `- K=V` items and `K: V` mappings.
void collect_compose_env(std::string_view content, std::string_view file, EnvVariableMap& variables);
// A Dockerfile's ARG and ENV variables, at the line each instruction starts.
void collect_dockerfile_env(std::string_view content, std::string_view file, EnvVariableMap& variables);

}  // namespace handlers_schema
