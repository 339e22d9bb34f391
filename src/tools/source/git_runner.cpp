// Running git for the change tools; see git_runner.h.
#include "tools/source/git_runner.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "analysis/diff/git_path_map.h"
#include "base/text.h"
#include "index/stored_path.h"

namespace handlers_git {
namespace fs = std::filesystem;

namespace {

// A git run never outlives its request; this only bounds a request
// without a deadline of its own.
constexpr std::chrono::minutes kGitTimeout{10};


}  // namespace

std::string git_missing_text(std::string_view tool) {
  return fmt::format("git is not installed. {} requires git.\n{}", tool, kGitInstallHint);
}

std::string not_a_repository_text(std::string_view tool) {
  return fmt::format("Not a git repository. {} requires git.", tool);
}

base::Result<base::ProcessOutput> run_git(const mcp::RequestContext& context, const std::optional<fs::path>& cwd,
                                          std::vector<std::string> args) {
  base::ProcessRequest request;
  // `-c` is an option of git itself and must stand before the subcommand, so `args` has to begin
  // with the subcommand.
  request.argv = {"git", "-c", "core.quotePath=false"};
  request.argv.insert(request.argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  request.cwd = cwd;
  // Makes git fail instead of waiting for a user name or password that nobody can type here.
  request.set_env.emplace("GIT_TERMINAL_PROMPT", std::string("0"));
  request.timeout = kGitTimeout;
  return context.run_child(std::move(request));
}

std::vector<std::string> diff_switches(bool is_diff, bool hunks) {
  std::vector<std::string> switches = {"--no-ext-diff", "--no-color"};
  if (is_diff) switches.emplace_back("--no-relative");
  if (hunks) {
    switches.emplace_back("--src-prefix=a/");
    switches.emplace_back("--dst-prefix=b/");
  }
  return switches;
}

std::string output_text(std::string_view bytes) { return base::lossy_utf8(bytes); }

bool git_is_installed(const mcp::RequestContext& context) {
  // No working directory is given, so the answer does not depend on the project root being usable.
  auto ran = run_git(context, std::nullopt, {"--version"});
  return ran && ran->success();
}

bool is_shallow_repository(const mcp::RequestContext& context, const std::string& git_root) {
  auto shallow = run_git(context, git_root, {"rev-parse", "--is-shallow-repository"});
  // Only the exact word counts once the newline is trimmed; a run that could not start reads as
  // not shallow.
  return shallow && base::trim_white_space(output_text(shallow->stdout_text)) == "true";
}

bool root_is_git_repo(mcp::McpServerState& state, const mcp::RequestContext& context) {
  // Held while git runs, so callers arriving together wait for one answer instead of each starting
  // git.
  std::lock_guard lock(state.root_is_git_repo_mutex);
  if (state.root_is_git_repo) return *state.root_is_git_repo;
  auto ran = run_git(context, state.root, {"rev-parse", "--git-dir"});
  // A request abandoned before git ran has learnt nothing: the next caller
  // asks again.
  if (!ran && context.abandoned()) return false;
  state.root_is_git_repo = ran && ran->success();
  return *state.root_is_git_repo;
}

std::optional<std::string> resolve_git_root(mcp::McpServerState& state, const mcp::RequestContext& context) {
  if (root_is_git_repo(state, context)) return base::lossy_utf8(state.root.native());
  std::error_code error;
  fs::directory_iterator entries(state.root, error);
  if (error) return std::nullopt;
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : entries) {
    std::error_code type_error;
    if (entry.is_directory(type_error) && !type_error) folders.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes the chosen repository the same on each
  // run.
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    // `-C` moves git into the folder, and `--show-toplevel` prints the repository's top directory.
    // The first folder that answers wins; one that fails is skipped.
    auto ran = run_git(context, std::nullopt,
                       {"-C", base::lossy_utf8(folder.native()), "rev-parse", "--show-toplevel"});
    if (!ran || !ran->success()) continue;
    std::string top(base::trim_white_space(output_text(ran->stdout_text)));
    if (!top.empty()) return top;
  }
  return std::nullopt;
}

std::string git_relative_path(const fs::path& project_root, const fs::path& git_root, std::string_view file) {
  // Joining with an absolute `file` gives that file alone, so absolute and root-relative names
  // both work here.
  const fs::path joined = analyze::resolved_path(project_root / fs::path(std::string(file)));
  if (auto rest = analyze::remainder_below(joined, analyze::resolved_path(git_root))) return base::lossy_utf8(rest->generic_string());
  return std::string(file);
}

GitPathMap git_path_map_for_root(const mcp::RequestContext& context, const fs::path& project_root,
                                 const fs::path& git_root) {
  // The tools may run git in a sub-folder of the repository, while git prints diff paths from its
  // top level. With the project at /r/app inside the repository /r, a change is printed as
  // "app/src/a.rs", and only the top level lets the map drop "app/".
  auto ran = run_git(context, git_root, {"rev-parse", "--show-toplevel"});
  if (ran && ran->success()) {
    const std::string top(base::trim_white_space(output_text(ran->stdout_text)));
    if (!top.empty()) return GitPathMap(project_root, top);
  }
  return GitPathMap(project_root, git_root);
}

std::optional<std::string> project_path_of_stored(const fs::path& project_root, std::string_view stored_path) {
  const std::string stored = indexing::stored_path_form(stored_path, project_root);
  // Only a "./" form lies below the root: "./src/a.rs" becomes "src/a.rs", and any other form
  // gives none.
  if (!stored.starts_with("./") || stored == ".") return std::nullopt;
  return stored.substr(2);
}

}  // namespace handlers_git
