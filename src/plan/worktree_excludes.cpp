// See worktree_excludes.h.
#include "plan/worktree_excludes.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/text.h"
#include "plan/worktrees.h"
#include "workspace/project_files.h"

namespace plan {
namespace {

// The name of the worktree's own exclude file, in its git folder: it goes
// with the worktree when git removes it.
constexpr std::string_view kExcludeFileName = "cvn-exclude";
// A user's exclude file larger than this is no list of patterns to copy.
constexpr std::uintmax_t kLargestUserExcludes = 1 << 20;

std::optional<std::string> git_line(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  auto ran = run_git(folder, args);
  if (!ran || !ran->success()) return std::nullopt;
  std::string out(base::trim_white_space(base::lossy_utf8(ran->stdout_text)));
  if (out.empty()) return std::nullopt;
  return out;
}

// The exclude file git would read for the worktree without ours: the
// last core.excludesFile of a scope other than the worktree's own, else
// git's default under XDG_CONFIG_HOME or ~/.config.
std::optional<std::filesystem::path> users_exclude_file(const std::filesystem::path& worktree) {
  std::optional<std::filesystem::path> named;
  auto ran = run_git(worktree, {"config", "--show-scope", "--path", "--get-all", "core.excludesFile"});
  if (ran && ran->success()) {
    const std::string text = base::lossy_utf8(ran->stdout_text);
    for (auto line : base::split_lines(text)) {
      auto tab = line.find('\t');
      if (tab == std::string_view::npos || line.substr(0, tab) == "worktree") continue;
      std::filesystem::path value(std::string(line.substr(tab + 1)));
      named = value.is_relative() ? worktree / value : value;
    }
  }
  if (named) return named;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "git" / "ignore";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".config" / "git" / "ignore";
  }
  return std::nullopt;
}

// The user's patterns first, so the worktree ignores what every other
// checkout of theirs ignores; the program's own after them.
std::string exclude_file_text(const std::filesystem::path& worktree, std::string_view why,
                              const std::vector<std::string>& patterns) {
  std::string text = "# Written by cvn for this worktree: what it writes here stays out of the commits made here.\n";
  if (auto users = users_exclude_file(worktree)) {
    std::error_code ec;
    auto size = std::filesystem::file_size(*users, ec);
    if (!ec && std::filesystem::is_regular_file(*users, ec) && size <= kLargestUserExcludes) {
      if (auto copied = base::read_file(*users); copied && !copied->empty()) {
        text += "# Copied from " + base::lossy_utf8(users->string()) + ":\n" + *copied;
        if (!text.ends_with('\n')) text += '\n';
      }
    }
  }
  text += "# " + std::string(why) + ":\n";
  for (const auto& pattern : patterns) text += pattern + "\n";
  return text;
}

}  // namespace

std::vector<std::string> cvn_written_patterns() {
  return {"/" + std::string(workspace::kConfigFileName), "/" + std::string(workspace::kIgnoreFileName), "/.cvn/",
          "/CLAUDE.md", "/.claude/settings.json"};
}

base::Status exclude_from_worktree(const std::filesystem::path& worktree, std::string_view why,
                                   const std::vector<std::string>& patterns) {
  auto own = git_line(worktree, {"rev-parse", "--absolute-git-dir"});
  auto common = git_line(worktree, {"rev-parse", "--path-format=absolute", "--git-common-dir"});
  if (!own || !common) return base::fail("git cannot tell the worktree's folders");
  std::error_code ec;
  if (std::filesystem::equivalent(*own, *common, ec) || ec) return {};  // the main checkout: never touched
  const std::string shared = (std::filesystem::path(*common) / "config").string();
  if (git_line(worktree, {"config", "--file", shared, "--get", "core.worktree"})) {
    return base::fail("the repository's config sets core.worktree");
  }
  if (git_line(worktree, {"config", "--file", shared, "--type", "bool", "--get", "core.bare"}) == "true") {
    return base::fail("the repository is bare");
  }
  auto enabled = [&] {
    return git_line(worktree, {"config", "--file", shared, "--type", "bool", "--get", "extensions.worktreeConfig"}) ==
           "true";
  };
  if (!enabled()) {
    auto set = run_git(worktree, {"config", "--file", shared, "extensions.worktreeConfig", "true"});
    // Another worktree being prepared at the same moment holds the lock and
    // sets the same value.
    if ((!set || !set->success()) && !enabled()) return base::fail("cannot set extensions.worktreeConfig");
  }
  const auto file = std::filesystem::path(*own) / kExcludeFileName;
  if (auto written =
          base::write_file_atomically(file, exclude_file_text(worktree, why, patterns), {.links_within = *own});
      !written) {
    return written;
  }
  auto named = run_git(worktree, {"config", "--file", (std::filesystem::path(*own) / "config.worktree").string(),
                                  "core.excludesFile", file.string()});
  if (!named || !named->success()) return base::fail("cannot set the worktree's core.excludesFile");
  return {};
}

}  // namespace plan
