/*
 * Turns a folder into something a squad can branch from, and reports the branch name, commit id
 * and warnings to go with it. Git is driven through two small wrappers, one for its output and one
 * for its error text, and questions pass through the shared yes/no prompt, except the three-way
 * one about uncommitted changes. The steps run in a fixed order: repository, first commit,
 * uncommitted changes, base commit, then the disk and code checks, which only add warnings. The
 * clean-up of a dead squad is separate and uses the same prompt and git calls.
 */
#include "squad/preflight.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/output.h"
#include "base/process.h"
#include "base/text.h"
#include "conductor/git_helpers.h"
#include "index/build_output.h"
#include "squad/worktree_state.h"

namespace squad {
namespace {

// A git that cannot start and one that exits with an error both give nothing, so callers can
// compare the result directly with "true": an empty optional is unequal to any text.
std::optional<std::string> git_output(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  auto ran = conductor::run_git(dir, args);
  if (!ran || !ran->success()) return std::nullopt;
  return std::string(base::trim_white_space(ran->stdout_text));
}

// Used where the user must learn why git failed: the error carries the arguments and git's own
// stderr, which git_output() drops.
base::Status git_run(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  auto ran = conductor::run_git(dir, args);
  if (!ran) return base::fail(ran.error());
  if (!ran->success()) {
    return base::fail("git {} failed: {}", fmt::join(args, " "),
                      base::trim_white_space(base::lossy_utf8(ran->stderr_text)));
  }
  return {};
}

// Git refuses to commit without an author, so a squad identity is supplied when no email is
// configured or it is empty. It is passed with `-c`, which lasts for this one command and leaves
// the repository's configuration alone. These options belong to git itself and must stand before
// the word "commit".
base::Status commit_as_squad(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  auto email = git_output(dir, {"config", "user.email"});
  std::vector<std::string> full;
  if (!email || email->empty()) {
    full = {"-c", "user.name=squad", "-c", "user.email=" + std::string(kSquadEmail)};
  }
  full.push_back("commit");
  full.insert(full.end(), args.begin(), args.end());
  return git_run(dir, full);
}

// The prompts end without a newline, so buffered text could stay invisible while the program
// waits; hence the flush. False means end of input or a read error, which callers must tell apart
// from an empty line.
bool read_line(std::string& line) {
  std::fflush(stdout);
  return static_cast<bool>(std::getline(std::cin, line));
}

// The digit test comes first because std::stoull accepts leading spaces and signs, and would turn
// "-1" into a huge value. After it, the catch still matters for a number too large for the type.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  try {
    return std::stoull(std::string(text));
  } catch (...) {
    return std::nullopt;
  }
}

// `du` may walk a very large tree, so the run has a time limit. Only a successful run yields
// output.
std::optional<std::string> tool_output(const std::vector<std::string>& argv) {
  base::ProcessRequest request;
  request.argv = argv;
  request.timeout = std::chrono::seconds(30);
  auto ran = base::run_process(request);
  if (!ran || !ran->success()) return std::nullopt;
  return ran->stdout_text;
}

// Compares kilobytes with kilobytes and warns when less than twice the folder's size is free. With
// a size of 2048000 and 3072000 free, the limit is 4096000, so it warns with 3000 MB against 2000
// MB; exactly 4096000 free gives no warning. Output that is missing or cannot be read skips the
// check and never stops the squad.
void check_disk_space(const std::filesystem::path& dir, std::vector<std::string>& warnings) {
  auto du = tool_output({"du", "-sk", dir.string()});
  auto df = tool_output({"df", "-Pk", dir.string()});
  if (!du || !df) return;
  auto du_words = base::split_white_space(*du);
  // `-P` makes df print one line per file system, so the second line holds the figures and its
  // fourth word is the available space.
  auto df_lines = base::split_lines(*df);
  if (du_words.empty() || df_lines.size() < 2) return;
  auto df_words = base::split_white_space(df_lines[1]);
  if (df_words.size() < 4) return;
  auto size = number(du_words[0]);
  auto free = number(df_words[3]);
  if (!size || !free || *size == 0 || *free >= 2 * *size) return;
  warnings.push_back(
      fmt::format("low disk space (~{} MB free vs ~{} MB repo) \u2014 creating several worktrees may fill the disk.",
                  *free / 1024, *size / 1024));
}

// Walks the tree with an explicit stack and stops at the first source file. The starting folder
// has depth 0 and folders down to depth 4 are read: `a/b/c/d/x.cpp` is found, `a/b/c/d/e/x.cpp` is
// not. The limit also ends a walk through directory links that form a loop, since is_directory()
// follows links.
bool has_code(const std::filesystem::path& dir) {
  // (A folder named "target" counts unless it holds a build tool's output.)
  static constexpr std::string_view kSkip[] = {".git", "dist", ".cvn", ".conductor", "node_modules"};
  static constexpr std::string_view kCode[] = {"c",   "h",   "rs",  "ts",   "js",    "py",   "go",
                                               "rb",  "cs",  "kt",  "sh",   "tsx",   "jsx",  "cpp",
                                               "hpp", "php", "sql", "java", "swift", "scala"};
  std::vector<std::pair<std::filesystem::path, int>> stack{{dir, 0}};
  while (!stack.empty()) {
    auto [folder, depth] = stack.back();
    stack.pop_back();
    std::error_code ec;
    // The error-code forms keep an unreadable folder from throwing: its loop ends and the walk
    // goes on with the rest of the stack.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      bool skipped = false;
      for (auto skip : kSkip) skipped = skipped || name == skip;
      if (skipped || (name == "target" && indexing::is_build_output_on_disk(it->path()))) continue;
      std::error_code type_error;
      if (it->is_directory(type_error)) {
        if (depth < 4) stack.emplace_back(it->path(), depth + 1);
        continue;
      }
      // Only the last dot counts, so `a.test.ts` has the extension "ts". A name whose only dot
      // comes first, such as `.c`, is a hidden file without an extension. The comparison is
      // case-sensitive.
      auto dot = name.rfind('.');
      if (dot == std::string::npos || dot == 0) continue;
      std::string_view extension = std::string_view(name).substr(dot + 1);
      for (auto code : kCode) {
        if (extension == code) return true;
      }
    }
  }
  return false;
}

}  // namespace

base::Result<bool> confirm(std::string_view question, bool yes, std::string_view hint) {
  if (yes) return true;
  if (::isatty(STDIN_FILENO) != 0) {
    base::print("{}", question);
    std::string line;
    // End of input means no, although an empty line means yes: a closed stdin must not accept the
    // default.
    if (!read_line(line)) return false;
    std::string answer = base::ascii_lower(base::trim_white_space(line));
    return answer.empty() || answer == "y" || answer == "yes";
  }
  base::print("Not an interactive terminal \u2014 skipping. To do it yourself: {}\n", hint);
  return false;
}

// Output must be a terminal too, unlike in confirm(), which looks at input alone.
bool is_interactive() { return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0; }

std::string needs_terminal_message() {
  return "This needs an interactive terminal. Run it in your terminal, or use `cvn squad new --no-launch` and open "
         "the desktop app.";
}

// Works on the path's text and never touches the disk. The two folder names must be neighbours,
// because each part resets the flag: `/r/.conductor/worktrees/api` matches,
// `/r/.conductor/x/worktrees` does not.
bool in_squad_worktree(const std::filesystem::path& path) {
  bool after_conductor = false;
  for (const auto& part : path) {
    if (after_conductor && part == "worktrees") return true;
    after_conductor = part == ".conductor";
  }
  return false;
}

// Counts direct entries only, hidden ones included, and a subfolder counts as one. A folder that
// cannot be opened gives 0.
size_t count_entries(const std::filesystem::path& folder) {
  size_t count = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

base::Result<PreflightResult> preflight(const std::filesystem::path& dir, const PreflightOptions& options) {
  PreflightResult result;
  // Asked first, because a bare repository also answers "false" to the work-tree question below
  // and would be taken for a folder to initialise.
  if (git_output(dir, {"rev-parse", "--is-bare-repository"}) == "true") {
    return base::fail("this is a bare git repo \u2014 squad needs a working tree. Run it in a normal checkout.");
  }
  bool initialised = false;
  if (git_output(dir, {"rev-parse", "--is-inside-work-tree"}) != "true") {
    // Counted before `git init`, whose new .git folder would itself be an entry and make an empty
    // folder look filled.
    size_t entries = count_entries(dir);
    std::string hint = entries > 0 ? "git init && git add -A && git commit -m \"squad: baseline\""
                                   : "git init && git commit --allow-empty -m \"squad: init\"";
    std::string question =
        entries > 0 ? fmt::format(
                          "This folder has {} file(s) but isn't a git repo. Initialize and commit them as the "
                          "baseline? [Y/n] ",
                          entries)
                    : std::string("Not a git repo. Initialize one here and start the squad? [Y/n] ");
    auto answer = confirm(question, options.yes, hint);
    if (!answer) return base::fail(answer.error());
    if (!*answer) return base::fail("aborted \u2014 not a git repo. Initialize it yourself: {}", hint);
    if (auto ok = git_run(dir, {"init"}); !ok) return base::fail(ok.error());
    // Git refuses an ordinary commit with nothing staged, so an empty folder takes the
    // `--allow-empty` form in the other branch.
    if (entries > 0) {
      if (auto ok = git_run(dir, {"add", "-A"}); !ok) return base::fail(ok.error());
      if (auto ok = commit_as_squad(dir, {"-m", "squad: baseline"}); !ok) return base::fail(ok.error());
    } else if (auto ok = commit_as_squad(dir, {"--allow-empty", "-m", "squad: init"}); !ok) {
      return base::fail(ok.error());
    }
    initialised = true;
  }
  // A repository made just above has its first commit and needs none of these checks.
  if (!initialised) {
    // Git reports the top level as an absolute path, so a relative `dir` such as "." or a
    // subfolder of a worktree is recognised as well. If git gives no answer, `dir` stands in.
    auto top = git_output(dir, {"rev-parse", "--show-toplevel"});
    std::filesystem::path top_path = top && !top->empty() ? std::filesystem::path(*top) : dir;
    if (in_squad_worktree(top_path) || in_squad_worktree(dir)) {
      return base::fail(
          "already inside a squad worktree (.conductor/worktrees/\u2026) \u2014 run `cvn squad` from the top-level "
          "repo.");
    }
    // `--verify HEAD` fails while the branch has no commit yet, which is how an unborn branch is
    // told from a usable one.
    auto head = conductor::run_git(dir, {"rev-parse", "--verify", "HEAD"});
    if (!head || !head->success()) {
      std::string hint = "git add -A && git commit -m \"squad: init\"";
      auto answer =
          confirm("Repo has no commits. Create an initial commit so agents can branch? [Y/n] ", options.yes, hint);
      if (!answer) return base::fail(answer.error());
      if (!*answer) return base::fail("aborted \u2014 repo has no commits. Create one yourself: {}", hint);
      (void)git_run(dir, {"add", "-A"});
      // What the index really holds decides the form of the commit: a folder with nothing but
      // ignored files has nothing staged and needs `--allow-empty`.
      auto staged = git_output(dir, {"diff", "--cached", "--name-only"});
      auto ok = staged && !staged->empty() ? commit_as_squad(dir, {"-m", "squad: init"})
                                           : commit_as_squad(dir, {"--allow-empty", "-m", "squad: init"});
      if (!ok) return base::fail(ok.error());
    } else if (auto status = git_output(dir, {"status", "--porcelain"}); status && !status->empty()) {
      bool committed = false;
      // With assume-yes or without a terminal nothing is committed here; the squad starts from the
      // last commit and the user gets the warning below.
      if (!options.yes && ::isatty(STDIN_FILENO) != 0) {
        base::print(
            "You have uncommitted changes \u2014 agents branch from the last commit and won't see them. [c]ommit "
            "to base / continue [a]nyway / [q]uit: ");
        std::string line;
        // End of input counts as "anyway". So does an answer not listed here, an empty line
        // included, because only the commit and quit words are tested.
        std::string answer = read_line(line) ? base::ascii_lower(base::trim_white_space(line)) : "anyway";
        if (answer == "c" || answer == "commit") {
          if (auto ok = git_run(dir, {"add", "-A"}); !ok) return base::fail(ok.error());
          if (auto ok = commit_as_squad(dir, {"-m", "squad: baseline"}); !ok) return base::fail(ok.error());
          committed = true;
        } else if (answer == "q" || answer == "quit") {
          return base::fail("aborted \u2014 commit or stash your changes, then re-run.");
        }
      }
      if (!committed) {
        result.warnings.push_back(
            "uncommitted changes won't be visible to agents \u2014 they branch from the last commit.");
      }
    }
  }
  // The base is resolved only after the possible commits above, so that the current branch already
  // includes a new baseline. A blank base counts as none given.
  std::string base_name;
  if (options.base && !base::trim_white_space(*options.base).empty()) {
    base_name = std::string(base::trim_white_space(*options.base));
  } else {
    // Prints the branch name, or the literal word "HEAD" when no branch is checked out.
    base_name = git_output(dir, {"rev-parse", "--abbrev-ref", "HEAD"}).value_or("");
    if (base_name.empty()) base_name = "HEAD";
  }
  auto commit = resolve_base(dir, base_name);
  if (!commit) return base::fail(commit.error());
  result.base_ref = base_name;
  result.base_commit = *commit;
  if (base_name == "HEAD") {
    result.warnings.push_back(fmt::format("basing agents on {} (detached HEAD)", commit->substr(0, 12)));
  }
  check_disk_space(dir, result.warnings);
  if (!has_code(dir)) {
    result.warnings.push_back(
        "this project has no indexed code yet, so the task breakdown is based only on your description.");
  }
  return result;
}

base::Result<std::string> resolve_base(const std::filesystem::path& dir, std::string_view base_name) {
  // One commit id or none: a range ("main..HEAD") made two lines that no
  // worktree could start from.
  auto commit = conductor::rev_parse(dir, base_name);
  if (!commit || commit->empty()) return base::fail("could not resolve base ref '{}' \u2014 does it exist?", base_name);
  return *commit;
}

base::Result<bool> clean_dead_squad(const std::filesystem::path& repo, const std::vector<std::filesystem::path>& stale,
                                    bool yes) {
  // A forced removal takes the agents' uncommitted work with it, and "yes"
  // is the default answer: a squad that still holds some is resumed
  // instead, as when the user declines.
  std::vector<std::string> holding;
  for (const auto& path : stale)
    if (holds_agent_work(path)) holding.push_back(path.string());
  // One worktree with uncommitted work stops the clean-up for the whole list, before anything is
  // removed: of three stale ones with one holding work, all three stay.
  if (!holding.empty()) {
    base::print("{} of the dead squad's worktree(s) hold uncommitted work, so they are not cleaned up: {}\n",
                holding.size(), fmt::join(holding, ", "));
    return false;
  }
  auto answer = confirm(
      fmt::format("Found a dead squad with {} stale worktree(s). Clean up and start fresh? [Y/n] ", stale.size()), yes,
      "git worktree prune");
  if (!answer) return base::fail(answer.error());
  if (!*answer) return false;
  for (const auto& path : stale) {
    (void)conductor::run_git(repo, {"worktree", "remove", "--force", "--", path.string()});
    std::error_code ec;
    // Git may refuse a folder it no longer knows as a worktree, so whatever is left is deleted
    // directly. The prune after the loop then drops git's records of folders that are gone.
    if (std::filesystem::exists(path, ec)) std::filesystem::remove_all(path, ec);
  }
  (void)conductor::run_git(repo, {"worktree", "prune"});
  std::error_code ec;
  // The roster goes last, once the worktrees it names have been dealt with. A roster that is
  // already missing is no error.
  std::filesystem::remove(repo / ".conductor" / "swarm.json", ec);
  return true;
}

}  // namespace squad
