// How the change tools run git, and the checks before any real work: is
// git installed, where is the repository, and how a path git prints maps
// to the project's own root-relative form.
//
// Every run has an explicit argument list, standard input on /dev/null,
// GIT_TERMINAL_PROMPT=0 and the time-out of the request it serves (the
// child's process group dies with the request). User settings that would
// change what the tools read are overridden on every run: non-ASCII names
// are printed raw (core.quotePath=false); the diff runs add their own
// switches (see `diff_switches`). Safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/diff/git_path_map.h"
#include "base/error.h"
#include "base/process.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"

namespace handlers_git {

// The 107-byte hint that follows every git-missing text.
inline constexpr std::string_view kGitInstallHint =
    "Install git: `apt install git`  (Debian/Ubuntu)  |  `dnf install git`  (Fedora)  |  `pacman -S git`  (Arch)";

// "git is not installed. {tool} requires git.\n{hint}"
std::string git_missing_text(std::string_view tool);
// "Not a git repository. {tool} requires git."
std::string not_a_repository_text(std::string_view tool);

// Runs "git -c core.quotePath=false {args...}" in `cwd` (none: the
// server's own working directory). Fails only when git cannot be started
// (or the request was abandoned before it started).
base::Result<base::ProcessOutput> run_git(const mcp::RequestContext& context,
                                          const std::optional<std::filesystem::path>& cwd,
                                          std::vector<std::string> args);

// The switches every `git diff` and `git log -p` run of the tools takes,
// so a user's diff.external, color.diff=always, diff.noprefix,
// diff.mnemonicPrefix or diff.relative never changes what is read:
// "--no-ext-diff", "--no-color", and for diffs also "--no-relative";
// with `hunks`, "--src-prefix=a/" and "--dst-prefix=b/".
std::vector<std::string> diff_switches(bool is_diff, bool hunks);

// Output bytes as text, invalid UTF-8 replaced by U+FFFD.
std::string output_text(std::string_view bytes);

// True when "git --version" starts and exits with status 0.
bool git_is_installed(const mcp::RequestContext& context);

// Whether `git rev-parse --is-shallow-repository` in `git_root` says
// "true": a ref missing there may be history the clone left out.
bool is_shallow_repository(const mcp::RequestContext& context, const std::string& git_root);

// Whether the project root lies inside a repository ("git rev-parse
// --git-dir" there), computed once per server state.
bool root_is_git_repo(mcp::McpServerState& state, const mcp::RequestContext& context);

// The directory the tools run git in: the project root itself when it is
// inside a repository; otherwise the top level of the first immediate
// sub-folder (in path order) that is one; none when there is no such.
std::optional<std::string> resolve_git_root(mcp::McpServerState& state, const mcp::RequestContext& context);

// The file, relative to the git root when the joined path (project root
// and file) lies under it, compared component by component after both are
// resolved; otherwise the file unchanged.
std::string git_relative_path(const std::filesystem::path& project_root, const std::filesystem::path& git_root,
                              std::string_view file);

// Maps the paths git prints (relative to the top level of the repository
// it ran in) to project-relative paths ("src/a.rs", no "./"): the one
// mapping the impact report's diff readers use too.
using GitPathMap = analyze::GitPathMap;

// The map for the repository at `git_root`, asking git for its top level.
// When git cannot tell, the paths are taken as already relative to
// `git_root`.
GitPathMap git_path_map_for_root(const mcp::RequestContext& context, const std::filesystem::path& project_root,
                                 const std::filesystem::path& git_root);

// A stored node path in the same project-relative form ("./" dropped, an
// absolute path under the root made relative); none outside the root.
std::optional<std::string> project_path_of_stored(const std::filesystem::path& project_root,
                                                  std::string_view stored_path);

}  // namespace handlers_git
