// Where a project reads and defines environment variables: process.env
// reads in JavaScript and TypeScript and os.environ / os.getenv reads in
// Python (each file read as code: nothing in a comment or a string counts,
// and a name built at run time is no variable's), the .env files at the
// root, the environment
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
#include <map>
#include <vector>

namespace handlers_schema {

struct EnvOccurrence {
  std::string kind;  // "read", "defined", "set in code", "docker-compose", "dockerfile-arg", "dockerfile-env"
  std::string file;
  std::uint32_t line = 0;
  friend bool operator==(const EnvOccurrence&, const EnvOccurrence&) = default;
};

// Variable name -> its occurrences in the order met, names in byte order
// so that every run lists them alike.
using EnvVariableMap = std::map<std::string, std::vector<EnvOccurrence>>;

// The kind of an assignment in code (`os.environ["X"] = v`,
// `process.env.X = v`): it defines the variable for the process rather than
// reading it.
inline constexpr std::string_view kEnvSetInCode = "set in code";
// Removing it (`del os.environ["X"]`, `os.environ.pop("X")`,
// `delete process.env.X`) changes the process's environment too.
inline constexpr std::string_view kEnvUnsetInCode = "unset in code";

// process.env.X, process.env["X"] and `const { X, Y: y } = process.env` in
// one JavaScript or TypeScript file's text.
void collect_javascript_env(std::string_view content, std::string_view file, EnvVariableMap& variables);
void collect_dotenv_definitions(const std::filesystem::path& root, EnvVariableMap& variables);
// Python's os.environ["X"] (read, assigned, deleted), os.environ.get/pop/
// setdefault("X"), os.getenv/putenv/unsetenv("X") and `"X" in os.environ`
// in one file's text, under any name the file imports os as; a bare
// `environ` or `getenv` only where the file imports it from os (elsewhere
// an `environ` is a WSGI application's, the request's variables). A read
// is at the line its expression starts, its argument may follow on the
// next.
void collect_python_env(std::string_view content, std::string_view file, EnvVariableMap& variables);
// A compose file's environment entries, `- K=V` items and `K: V` mappings.
void collect_compose_env(std::string_view content, std::string_view file, EnvVariableMap& variables);
// A Dockerfile's ARG and ENV variables, at the line each instruction starts.
void collect_dockerfile_env(std::string_view content, std::string_view file, EnvVariableMap& variables);

}  // namespace handlers_schema
