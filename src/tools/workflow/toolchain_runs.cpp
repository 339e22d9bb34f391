// Toolchain detection and runs; see toolchain_runs.h.
#include "tools/workflow/toolchain_runs.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/process.h"
#include "base/text.h"

namespace handlers_build {
namespace {

namespace fs = std::filesystem;

// The error_code overload keeps a failed lookup from throwing; such a path counts as absent.
bool file_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// An unreadable file counts as not containing the text.
bool file_contains(const fs::path& path, std::string_view text) {
  // A plain substring search with no TOML or INI parsing, so callers pass the section header with
  // its brackets.
  auto content = base::read_file(path);
  return content && content->find(text) != std::string::npos;
}

// Up to 50 *.py files at most five levels below the root, in the order the
// listings give, links not followed, unreadable folders skipped.
std::vector<std::string> python_files_for_pylint(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  // An error while advancing ends the walk, and the files gathered so far are still returned. The
  // count is tested before each entry, so the list stops at exactly 50.
  for (; !error && walk != fs::recursive_directory_iterator() && found.size() < 50; walk.increment(error)) {
    if (walk.depth() >= 5) {
      walk.disable_recursion_pending();
      continue;
    }
    std::error_code ignored;
    // Depth counts from 0 for entries directly in the root, so depth 4 is the fifth level. Its
    // files are taken, but its folders are not entered.
    if (walk->is_directory(ignored) && walk.depth() == 4) walk.disable_recursion_pending();
    if (walk->path().extension() == ".py" && walk->is_regular_file(ignored)) found.push_back(walk->path().string());
  }
  return found;
}

// The template passes through fmt, so braces meant for Python are doubled: "{{}}" reaches the
// script as "{}". The counting line is inserted as an argument, which fmt does not scan again, so
// its braces stay single. Both messages land inside single-quoted Python literals and must hold no
// quote or backslash.
std::string syntax_check_script(std::string_view banner, std::string_view all_ok, bool count_files) {
  return fmt::format(
      "import glob, os, sys\n"
      "files = sorted(p for p in glob.glob('**/*.py', recursive=True) if os.path.isfile(p))\n"
      "print('{}')\n"
      "{}"
      "errors = 0\n"
      "for path in files:\n"
      "    try:\n"
      "        with open(path, 'rb') as source:\n"
      "            compile(source.read(), path, 'exec')\n"
      "    except (SyntaxError, ValueError) as error:\n"
      "        print('SyntaxError: {{}}: {{}}'.format(path, error), file=sys.stderr)\n"
      "        errors += 1\n"
      "if errors == 0:\n"
      "    print('{}')\n"
      "sys.exit(min(errors, 255))\n",
      banner, count_files ? "print('Checking {} .py file(s)...'.format(len(files)))\n" : "", all_ok);
}

CommandOutput start_failure(const std::string& program, std::string_view reason) {
  return CommandOutput{"", fmt::format("Failed to run '{}': {}", program, reason), -1};
}

}  // namespace

// The table's order settles roots with several manifests: Cargo.toml beside package.json gives
// "cargo", and a Makefile counts only when none of the others exists.
std::string detect_toolchain(const fs::path& root) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kManifests = {{
      {"Cargo.toml", "cargo"},
      {"package.json", "npm"},
      {"go.mod", "go"},
      {"pyproject.toml", "python"},
      {"setup.py", "python"},
      {"requirements.txt", "python"},
      {"Makefile", "make"},
  }};
  for (const auto& [file, toolchain] : kManifests)
    if (file_exists(root / file)) return std::string(toolchain);
  return "unknown";
}

// The first match wins, so a project that configures both ruff and mypy gets ruff alone. The
// commands only check: black runs with --check, which reports files without rewriting them.
std::optional<LinterSpec> detect_python_linter(const fs::path& root) {
  const fs::path pyproject = root / "pyproject.toml";
  const fs::path setup_cfg = root / "setup.cfg";
  if (file_contains(pyproject, "[tool.ruff]")) return LinterSpec{"ruff", "ruff", {"check", "."}};
  if (file_exists(root / ".flake8") || file_contains(setup_cfg, "[flake8]")) return LinterSpec{"flake8", "flake8", {"."}};
  if (file_contains(pyproject, "[tool.black]")) return LinterSpec{"black", "black", {"--check", "."}};
  if (file_exists(root / ".pylintrc") || file_exists(root / "pylintrc")) {
    auto files = python_files_for_pylint(root);
    // pylint is given the files by name instead of ".". With none found there is nothing to pass,
    // so the search goes on to mypy.
    if (!files.empty()) return LinterSpec{"pylint", "pylint", std::move(files)};
  }
  if (file_exists(root / "mypy.ini") || file_contains(setup_cfg, "[mypy]")) return LinterSpec{"mypy", "mypy", {"."}};
  return std::nullopt;
}

// Each way of not finding a test script (no file, bad JSON, no "scripts" object, a value that is
// not a string) answers true; only a script that was read and names neither runner answers false.
bool npm_test_takes_no_coverage(const fs::path& root) {
  auto content = base::read_file(root / "package.json");
  if (!content) return true;
  const nlohmann::json manifest = base::parse_json_or_discarded(*content);
  if (!manifest.is_object()) return true;
  const auto scripts = manifest.find("scripts");
  if (scripts == manifest.end() || !scripts->is_object()) return true;
  const auto test = scripts->find("test");
  if (test == scripts->end() || !test->is_string()) return true;
  const std::string& script = test->get_ref<const std::string&>();
  // Matches the runner as a whole word, where letters, digits and '-' continue a word. "jest --ci"
  // and "node_modules/.bin/jest" match, "ts-jest" and "jest-junit" do not. After a rejected hit
  // the search resumes one character on, so "ts-jest && jest" still matches.
  auto names = [&](std::string_view runner) {
    for (std::size_t at = script.find(runner); at != std::string::npos; at = script.find(runner, at + 1)) {
      const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(script[at - 1])) || script[at - 1] == '-');
      const std::size_t end = at + runner.size();
      const bool ends = end == script.size() || !(std::isalnum(static_cast<unsigned char>(script[end])) || script[end] == '-');
      if (starts && ends) return true;
    }
    return false;
  };
  return names("jest") || names("vitest");
}

bool is_build_system_section(const fs::path& root) { return file_contains(root / "pyproject.toml", "[build-system]"); }

const std::string& build_syntax_check_script() {
  // Built on first use and kept for the life of the program, so the returned reference stays
  // valid; initialisation of a local static is thread-safe.
  static const std::string script =
      syntax_check_script("Warning: no build system detected -- running syntax check only", "All files OK", true);
  return script;
}

const std::string& lint_syntax_check_script() {
  static const std::string script = syntax_check_script("Warning: no linter configured -- running syntax check only",
                                                        "All files OK (syntax only)", false);
  return script;
}

std::expected<CommandOutput, std::string> start_tool(const mcp::RequestContext& context, const fs::path& root,
                                                     const std::string& program, const std::vector<std::string>& args,
                                                     int seconds) {
  // Checked before a child is started, so a missing program gives the system's own text for
  // ENOENT, which run_tool then wraps with the program's name.
  if (!base::program_on_path(program)) return std::unexpected(std::string(std::strerror(ENOENT)));
  base::ProcessRequest request;
  request.argv.push_back(program);
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = root;
  request.set_env = {{"TERM", "dumb"}, {"NO_COLOR", "1"}};
  request.timeout = std::chrono::seconds(seconds);
  auto run = context.run_child(std::move(request));
  if (!run) return std::unexpected(run.error().message());
  // Tool output can hold any bytes, so both streams are made valid UTF-8 before they go into a
  // result.
  CommandOutput output{base::lossy_utf8(run->stdout_text), base::lossy_utf8(run->stderr_text), run->exit_code};
  if (run->timed_out) {
    // The process group is gone; say why the output stops where it does.
    output.exit_code = -1;
    // Ends a partly written line first, so the time-out message stands on a line of its own.
    if (!output.stderr_text.empty() && output.stderr_text.back() != '\n') output.stderr_text += '\n';
    output.stderr_text += fmt::format("{} timed out after {}s", program, seconds);
  }
  return output;
}

// Folds a start failure into the output, so callers have one shape to handle; exit code -1 covers
// it along with time-outs and signals.
CommandOutput run_tool(const mcp::RequestContext& context, const fs::path& root, const std::string& program,
                       const std::vector<std::string>& args, int seconds) {
  auto run = start_tool(context, root, program, args, seconds);
  if (!run) return start_failure(program, run.error());
  return std::move(*run);
}

CommandOutput run_node_tool(const mcp::RequestContext& context, const fs::path& root, const std::string& tool,
                            const std::vector<std::string>& args, int seconds) {
  // The project's own copy is preferred; PATH is consulted only when node_modules/.bin lacks the
  // tool.
  if (!file_exists(root / "node_modules" / ".bin" / tool)) {
    // npx asks the registry about a tool the project does not list even
    // when PATH holds it; one installed on PATH alone runs as itself.
    if (base::program_on_path(tool)) return run_tool(context, root, tool, args, seconds);
    return start_failure(tool, "not installed in node_modules/.bin or on PATH (npx would fetch it from the registry)");
  }
  // "--" ends npx's own options: npm would read the tool's "--noEmit" as
  // a setting of its own otherwise.
  std::vector<std::string> npx_args = {"--no", "--", tool};
  // The tool's arguments go last: "tsc" with "--noEmit" becomes `npx --no -- tsc --noEmit`.
  npx_args.insert(npx_args.end(), args.begin(), args.end());
  // From here the program is npx, so a start failure or a time-out message names npx and not the
  // tool.
  return run_tool(context, root, "npx", npx_args, seconds);
}

}  // namespace handlers_build
