#include "conductor/git_helpers.h"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"

namespace conductor {
namespace {

// Long enough for a checkout of a large revision, short enough that a hung
// git (a lock held elsewhere) cannot stall a merge or the daemon for good.
constexpr std::chrono::minutes kGitTimeout{5};

// Strict UTF-8 with the white space at both ends trimmed.
base::Result<std::string> decoded_output(const base::ProcessOutput& out) {
  if (!base::is_valid_utf8(out.stdout_text)) return base::fail("git printed text that is not valid UTF-8");
  return std::string(base::trim_white_space(out.stdout_text));
}

// `silent_reason` tells what a failure git says nothing about means.
base::Result<std::string> single_value(const std::filesystem::path& folder, std::vector<std::string> args,
                                       std::string failure, std::string_view silent_reason = {}) {
  auto ran = run_git(folder, args);
  if (!ran) return base::fail(ran.error());
  if (!ran->success()) {
    // git's own first line says why (not a repository, a lock held).
    const std::string said = base::lossy_utf8(ran->stderr_text);
    const std::string_view reason = base::trim_white_space(std::string_view(said).substr(0, said.find('\n')));
    if (!reason.empty()) return base::fail("{}: {}", failure, reason);
    if (!silent_reason.empty()) return base::fail("{}: {}", failure, silent_reason);
    return base::fail(std::move(failure));
  }
  return decoded_output(*ran);
}

}  // namespace

base::Result<base::ProcessOutput> run_git(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", folder.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = folder;
  request.set_env.emplace("GIT_TERMINAL_PROMPT", "0");
  request.timeout = kGitTimeout;
  auto ran = base::run_process(request);
  if (!ran) return base::fail(ran.error());
  if (ran->timed_out) {
    std::string what = args.empty() ? std::string() : args.front();
    return base::fail("git {} timed out in {}", what, folder.string());
  }
  return ran;
}

base::Status check_revision(std::string_view revision, std::string failure) {
  if (revision.empty() || revision.front() == '-') return base::fail(std::move(failure));
  return {};
}

base::Result<std::string> merge_base(const std::filesystem::path& repository, std::string_view a, std::string_view b) {
  std::string failure = fmt::format("git merge-base {} {} failed in {}", a, b, repository.string());
  if (auto ok = check_revision(a, failure); !ok) return base::fail(ok.error());
  if (auto ok = check_revision(b, failure); !ok) return base::fail(ok.error());
  return single_value(repository, {"merge-base", "--end-of-options", std::string(a), std::string(b)},
                      std::move(failure), "the two have no commit in common");
}

base::Result<std::string> rev_parse(const std::filesystem::path& repository, std::string_view revision) {
  std::string failure = fmt::format("git rev-parse {} failed in {}", revision, repository.string());
  if (auto ok = check_revision(revision, failure); !ok) return base::fail(ok.error());
  // --verify: exactly one object name, so "a..b" or a path is no answer.
  return single_value(repository, {"rev-parse", "--verify", "--quiet", "--end-of-options", std::string(revision)},
                      std::move(failure), "no such revision");
}

base::Result<std::string> head_sha(const std::filesystem::path& worktree) {
  return single_value(worktree, {"rev-parse", "HEAD"},
                      fmt::format("git rev-parse HEAD failed in {}", worktree.string()));
}

std::vector<std::string> split_git_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

base::Result<std::vector<std::string>> list_worktrees(const std::filesystem::path& repository) {
  auto ran = run_git(repository, {"worktree", "list", "--porcelain"});
  if (!ran) return base::fail(ran.error());
  if (!ran->success()) return base::fail("git worktree list failed in {}", repository.string());
  std::vector<std::string> lines = split_git_lines(base::lossy_utf8(ran->stdout_text));
  lines.emplace_back();  // closes the last block even without a blank line

  std::vector<std::string> refs;
  std::optional<std::string> path, head, branch;
  const std::string self = repository.string();
  for (const std::string& line : lines) {
    if (line.size() > 8 && line.starts_with("worktree ")) {
      path = line.substr(9);
    } else if (line.size() >= 5 && line.starts_with("HEAD ")) {
      head = line.substr(5);
    } else if (line.size() >= 7 && line.starts_with("branch ")) {
      std::string rest = line.substr(7);
      if (rest.size() >= 11 && rest.starts_with("refs/heads/")) rest.erase(0, 11);
      branch = rest;
    } else if (line.empty()) {
      if (path && !same_path(*path, self)) {
        if (branch) {
          refs.push_back(*branch);
        } else if (head) {
          refs.push_back(*head);
        }
      }
      path.reset();
      head.reset();
      branch.reset();
    }
  }
  return refs;
}

std::optional<std::string> worktree_fingerprint(const std::filesystem::path& worktree) {
  auto head = head_sha(worktree);
  if (!head) return std::nullopt;
  auto ran = run_git(worktree, {"status", "--porcelain"});
  if (!ran || !ran->success()) return std::nullopt;
  for (const std::string& line : split_git_lines(base::lossy_utf8(ran->stdout_text))) {
    std::string_view entry;
    if (line.size() >= 4) entry = base::trim_white_space(std::string_view(line).substr(3));
    if (entry.empty() || entry.starts_with(".cvn")) continue;
    return std::nullopt;
  }
  return *head;
}

std::string canonical_path_text(std::string_view path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(std::filesystem::path(path), error);
  if (error) return std::string(path);
  return resolved.string();
}

bool same_path(std::string_view a, std::string_view b) {
  std::string ca = canonical_path_text(a);
  std::string cb = canonical_path_text(b);
  if (ca == cb) return true;
  // Component by component: "a/b/" and "a//b" name one folder.
  std::filesystem::path pa(ca), pb(cb);
  auto next = [](std::filesystem::path::iterator& it, const std::filesystem::path::iterator& end) {
    while (it != end && it->empty()) ++it;
  };
  auto ia = pa.begin(), ib = pb.begin();
  for (;;) {
    next(ia, pa.end());
    next(ib, pb.end());
    if (ia == pa.end() || ib == pb.end()) return ia == pa.end() && ib == pb.end();
    if (*ia != *ib) return false;
    ++ia;
    ++ib;
  }
}

std::optional<std::string> read_file_lines(const std::filesystem::path& root, const std::filesystem::path& file,
                                           std::int64_t start, std::uint64_t count) {
  auto text = base::read_file(root / file);
  if (!text) return std::nullopt;
  return text_lines(*text, start, count);
}

std::optional<std::string> text_lines(std::string_view text, std::int64_t start, std::uint64_t count) {
  if (!base::is_valid_utf8(text)) return std::nullopt;
  std::vector<std::string> lines = split_git_lines(text);
  const std::uint64_t total = lines.size();
  const std::uint64_t s = start < 0 ? 0 : static_cast<std::uint64_t>(start);
  const std::uint64_t from = std::min(total, s);
  const std::uint64_t e = count > total - from ? total : from + count;
  if (s >= e) return std::nullopt;
  std::string out;
  for (std::uint64_t i = s; i < e; ++i) {
    if (i > s) out += '\n';
    out += lines[i];
  }
  return out;
}

std::filesystem::path socket_path(const std::filesystem::path& root) { return root / ".cvn" / "conductor.sock"; }

std::string or_unknown(const std::optional<std::string>& text) { return text ? *text : std::string("?"); }

}  // namespace conductor
