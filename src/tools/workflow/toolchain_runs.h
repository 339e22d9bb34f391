// The machinery the build, lint and test tools share: which toolchain a
// project uses (from the manifest files in its root), which Python linter
// its configuration names, the Python syntax-check scripts for projects
// without either, and one run of a toolchain program.
//
// A run is a child of the tool call's request: an explicit argument list
// (no shell), the project root as working folder, TERM=dumb and
// NO_COLOR=1 added, standard input from /dev/null, its own process group,
// and a time limit that the request's deadline can only shorten. It never
// fails: a program that cannot start and a run cut at its limit are both
// reported inside the result. Safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mcp/request_context.h"

namespace handlers_build {

// One finished child: both streams as text (invalid UTF-8 replaced), and
// its exit status, -1 when it ended by a signal, could not be started or
// was stopped at its time limit.
struct CommandOutput {
  std::string stdout_text;
  std::string stderr_text;
  int exit_code = -1;
};

// "cargo", "npm", "go", "python", "make" from the first manifest found in
// the root (Cargo.toml, package.json, go.mod, pyproject.toml, setup.py,
// requirements.txt, Makefile), else "unknown". Existence is the only test.
std::string detect_toolchain(const std::filesystem::path& root);

// The Python linter the project's configuration names.
struct LinterSpec {
  std::string name;  // also the program
  std::string program;
  std::vector<std::string> args;
};
std::optional<LinterSpec> detect_python_linter(const std::filesystem::path& root);

// Whether the root's pyproject.toml holds a "[build-system]" section.
bool is_build_system_section(const std::filesystem::path& root);

// Whether `npm test` may be given "--no-coverage": its test script runs
// jest or vitest, which know the switch. Others (node --test, mocha) stop
// on it, so a passing suite would read as failed; a package.json that
// cannot be read keeps the switch.
bool npm_test_takes_no_coverage(const std::filesystem::path& root);

// The `python3 -c` scripts that parse every *.py file below the working
// folder. Each exits with the number of files that failed, capped at 255
// so that 256 failures do not read as a pass.
const std::string& build_syntax_check_script();
const std::string& lint_syntax_check_script();

// Runs the program in the root for at most `seconds` (and never past the
// request's deadline). A start failure gives exit -1 and "Failed to run
// '{program}': {reason}" on standard error; a run stopped at its limit
// gives exit -1 with "{program} timed out after {seconds}s" as the last
// line of standard error.
CommandOutput run_tool(const mcp::RequestContext& context, const std::filesystem::path& root,
                       const std::string& program, const std::vector<std::string>& args, int seconds);
// A Node tool of the project, in its node_modules/.bin, run as
// `npx --no -- <tool> <args>` (one only on PATH runs as itself). Given a name it cannot find, npx fetches the
// newest package of that name from the registry and runs it, and it does
// so without asking whenever its standard input is not a terminal (always
// so here): a build or lint would pass on whatever that package does. A
// tool the project lacks is therefore a start failure ("Failed to run
// '{tool}': ..."), and `--no` keeps npx from installing anything should it
// resolve the name some other way.
CommandOutput run_node_tool(const mcp::RequestContext& context, const std::filesystem::path& root,
                            const std::string& tool, const std::vector<std::string>& args, int seconds);

// The same run with a start failure as the error, its system text alone
// (for `code_exec`, which reports it in words of its own).
std::expected<CommandOutput, std::string> start_tool(const mcp::RequestContext& context,
                                                     const std::filesystem::path& root, const std::string& program,
                                                     const std::vector<std::string>& args, int seconds);

}  // namespace handlers_build
