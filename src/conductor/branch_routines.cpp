/*
 * Answers questions about a repository by running git and reading its exit code and trimmed
 * output, and turns task text into short names and skill choices with plain string work. The git
 * questions go through one helper that folds every kind of failure into a single flag, so callers
 * just try the next candidate. No state is kept between calls, so each answer reflects the
 * repository at that moment.
 */
#include "conductor/branch_routines.h"

#include <array>
#include <vector>

#include "base/process.h"
#include "base/text.h"

namespace conductor {
namespace {

struct GitRun {
  bool succeeded = false;
  std::string output;  // decoded and trimmed
};

// A git that cannot be started counts as a failed step, never as an error:
// these probes only choose between fallbacks.
GitRun run_git(const std::filesystem::path& folder, std::vector<std::string> args,
               bool in_folder) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", folder.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  if (in_folder) request.cwd = folder;
  auto ran = base::run_process(request);
  if (!ran || !ran->success()) return {};
  // Git ends its output with a newline, which would otherwise become part of the branch name.
  return {true, std::string(base::trim_white_space(base::lossy_utf8(ran->stdout_text)))};
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void trim_dashes(std::string& text) {
  size_t start = text.find_first_not_of('-');
  if (start == std::string::npos) {
    text.clear();
    return;
  }
  size_t end = text.find_last_not_of('-');
  text = text.substr(start, end - start + 1);
}

}  // namespace

std::optional<std::string> current_branch(const std::filesystem::path& folder) {
  GitRun run = run_git(folder, {"rev-parse", "--abbrev-ref", "HEAD"}, false);
  if (!run.succeeded) return std::nullopt;
  return run.output;
}

std::string default_branch(const std::filesystem::path& repository) {
  constexpr std::string_view kOrigin = "origin/";
  GitRun origin = run_git(repository, {"symbolic-ref", "--short", "refs/remotes/origin/HEAD"}, true);
  // The size check rejects a bare "origin/", which would give an empty branch name. Only the
  // prefix is cut, so "origin/release/2" gives "release/2".
  if (origin.succeeded && origin.output.starts_with(kOrigin) && origin.output.size() > kOrigin.size()) {
    return origin.output.substr(kOrigin.size());
  }
  for (const char* name : {"main", "master"}) {
    // Only the exit code counts here; the commit id git prints is dropped.
    if (run_git(repository, {"rev-parse", "--verify", "--quiet", name}, true).succeeded) return name;
  }
  if (auto current = current_branch(repository)) return *current;
  return "main";
}

std::string slugify(std::string_view text) {
  std::string slug;
  // Every byte outside ASCII letters and digits (a whole multi-byte character
  // included) only ever adds one "-", so walking bytes gives the same result
  // as walking characters.
  for (char c : text) {
    if (is_ascii_digit(c)) {
      slug += c;
    } else if (is_ascii_letter(c)) {
      // Setting bit 0x20 lowers an ASCII letter: 'A' (0x41) becomes 'a' (0x61).
      slug += static_cast<char>(c | 0x20);
    } else if (!slug.empty() && slug.back() != '-') {
      // Skipped at the start and after another dash, so "Fix: the bug" gives "fix-the-bug".
      slug += '-';
    }
  }
  trim_dashes(slug);
  if (slug.size() > 40) slug.resize(40);
  // The cut at 40 can fall right after a dash, so the end is trimmed again; the result may then be
  // 39 characters.
  trim_dashes(slug);
  return slug.empty() ? "task" : slug;
}

bool tmux_available() {
  base::ProcessRequest request;
  request.argv = {"tmux", "-V"};
  auto ran = base::run_process(request);
  return ran && ran->success();
}

std::string skill_for_task(std::string_view task) {
  struct SkillRow {
    std::vector<std::string_view> keywords;
    std::string_view skill;
  };
  // Row order decides when several keywords occur: "fix the failing test" gives "write_tests",
  // because "test" is looked for first. Keywords must be lower case, as they are compared with
  // lowered text.
  static const std::array<SkillRow, 9> kRows = {{
      {{"test"}, "write_tests"},
      {{"refactor"}, "refactor_safely"},
      {{"fix", "bug", "error"}, "fix_bug"},
      {{"document", "docs", "doc "}, "document_function"},
      {{"review"}, "review_diff"},
      {{"migrate", "upgrade", "rename"}, "migrate_callers"},
      {{"dead", "unused"}, "audit_dead_code"},
      {{"impact"}, "summarize_pr_impact"},
      {{"pr "}, "summarize_pr_impact"},
  }};
  std::string lowered = base::ascii_lower(task);
  for (const SkillRow& row : kRows) {
    for (std::string_view keyword : row.keywords) {
      // A keyword matches inside longer words too; the trailing space in "pr " keeps "print" from
      // matching.
      if (lowered.find(keyword) != std::string::npos) return std::string(row.skill);
    }
  }
  return "explain_function";
}

}  // namespace conductor
