/*
 * Builds uniquely named folders for a revision and ties each one to a value that deletes it on
 * destruction. One kind of value holds a bare folder, the other a detached git checkout; both are
 * named by new_scratch_path and note their graph folder while their own folder exists, so removal
 * needs no lookup. The create functions are the way in, and they return an error rather than a
 * half-made value. A move empties the source's paths, and an empty path is what tells remove()
 * there is nothing to delete.
 */
#include "conductor/scratch_worktree.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "backend/graph_location.h"
#include "base/text.h"
#include "base/unicode_class.h"
#include "conductor/git_helpers.h"

namespace conductor {
namespace {

// Two scratch checkouts of one process never share a folder, even when made
// in the same nanosecond.
std::atomic<std::uint64_t> scratch_counter{0};

std::uint64_t nanos_since_epoch() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge number.
  // It becomes 0 instead, and the counter still keeps the names of one process apart.
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

std::filesystem::path new_scratch_path(std::string_view revision) {
  std::uint64_t counter = scratch_counter.fetch_add(1);
  // The third folder process 412 makes, for revision "v1.2", ends in "-2-v1_2" after the pid and
  // the time, as the counter starts at 0.
  std::string name = fmt::format("cvn-conductor-{}-{}-{}-{}", ::getpid(), nanos_since_epoch(), counter,
                                 scratch_revision_label(revision));
  return temporary_folder() / name;
}

}  // namespace

base::Result<ScratchFolder> ScratchFolder::create(std::string_view revision) {
  std::filesystem::path folder = new_scratch_path(revision);
  std::error_code ec;
  // create_directory returns false without an error when the folder is already there. That counts
  // as a failure, because adopting a folder made elsewhere would let remove() delete it later.
  if (!std::filesystem::create_directory(folder, ec) || ec)
    return base::fail("creating {}: {}", folder.string(), ec ? ec.message() : std::string("it already exists"));
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  return ScratchFolder(folder, backend::graph_db_path(folder).parent_path());
}

ScratchFolder::ScratchFolder(std::filesystem::path path, std::filesystem::path graph_folder)
    : path_(std::move(path)), graph_folder_(std::move(graph_folder)) {}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::move(other.path_)), graph_folder_(std::move(other.graph_folder_)) {
  // A moved-from path is left in an unspecified state, so it is cleared by hand; otherwise the
  // source's destructor could delete the folder this value now owns.
  other.path_.clear();
  other.graph_folder_.clear();
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    // The folder held so far is deleted before its path is overwritten, or nothing would own it
    // any more. The self-assignment test keeps this from deleting the folder being kept.
    remove();
    path_ = std::move(other.path_);
    graph_folder_ = std::move(other.graph_folder_);
    other.path_.clear();
    other.graph_folder_.clear();
  }
  return *this;
}

ScratchFolder::~ScratchFolder() { remove(); }

void ScratchFolder::remove() {
  std::error_code ignored;
  if (!graph_folder_.empty()) std::filesystem::remove_all(graph_folder_, ignored);
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  path_.clear();
  graph_folder_.clear();
}

std::string scratch_revision_label(std::string_view revision) {
  std::string label;
  std::string text = base::lossy_utf8(revision);
  for (size_t at = 0; at < text.size();) {
    // At least one byte is consumed per turn, so the loop ends whatever length is reported.
    // "feat/x-1" gives "feat_x_1"; a letter of several bytes is copied whole, and any other
    // character of several bytes gives one "_".
    size_t length = std::max<size_t>(1, base::utf8_sequence_length(text, at));
    char32_t c = base::decode_utf8(text, at, length);
    if (base::is_alphanumeric(c)) {
      label.append(text, at, length);
    } else {
      label.push_back('_');
    }
    at += length;
  }
  return label;
}

std::filesystem::path temporary_folder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
  return "/tmp";
}

base::Result<ScratchWorktree> ScratchWorktree::create(const std::filesystem::path& repository,
                                                      std::string_view revision) {
  std::filesystem::path folder = new_scratch_path(revision);
  // Refused before git runs: a revision must never read as an option.
  if (auto ok = check_revision(revision, fmt::format("git rev-parse {} failed in {}", revision, repository.string()));
      !ok) {
    return base::fail(ok.error());
  }
  std::string failure_head = fmt::format("git worktree add {} failed: ", revision);
  auto ran = run_git(repository, {"worktree", "add", "--detach", "-q", "--", folder.string(), std::string(revision)});
  if (!ran) return base::fail(ran.error());
  if (!ran->success()) {
    // A half-made checkout must not stay behind either.
    std::error_code ignored;
    // The folder goes first, because prune drops the entries of worktrees whose folder is missing.
    std::filesystem::remove_all(folder, ignored);
    (void)run_git(repository, {"worktree", "prune"});
    return base::fail(failure_head + base::lossy_utf8(ran->stderr_text));
  }
  // Known now, while the folder exists: where indexing this checkout keeps
  // its graph, so the drop can remove it too.
  std::filesystem::path graph_folder = backend::graph_db_path(folder).parent_path();
  return ScratchWorktree(repository, folder, graph_folder);
}

ScratchWorktree::ScratchWorktree(std::filesystem::path repo, std::filesystem::path path,
                                 std::filesystem::path graph_folder)
    : repo_(std::move(repo)), path_(std::move(path)), graph_folder_(std::move(graph_folder)) {}

ScratchWorktree::ScratchWorktree(ScratchWorktree&& other) noexcept
    : repo_(std::move(other.repo_)), path_(std::move(other.path_)), graph_folder_(std::move(other.graph_folder_)) {
  // repo_ can stay as it is: remove() returns on an empty path_ before it reads the other fields.
  other.path_.clear();
  other.graph_folder_.clear();
}

ScratchWorktree& ScratchWorktree::operator=(ScratchWorktree&& other) noexcept {
  if (this != &other) {
    remove();
    repo_ = std::move(other.repo_);
    path_ = std::move(other.path_);
    graph_folder_ = std::move(other.graph_folder_);
    other.path_.clear();
    other.graph_folder_.clear();
  }
  return *this;
}

ScratchWorktree::~ScratchWorktree() { remove(); }

void ScratchWorktree::remove() {
  if (path_.empty()) return;
  // Tried once more when the checkout is still there: a removal can lose
  // a race with another git run on the repository's worktree list (the
  // gate removes its two checkouts at once).
  for (int attempt = 0; attempt < 2; ++attempt) {
    (void)run_git(repo_, {"worktree", "remove", "--force", "--", path_.string()});
    std::error_code ec;
    // Success is judged by the folder being gone, not by git's exit status. exists() also gives
    // false when it fails, which ends the loop too.
    if (!std::filesystem::exists(path_, ec)) break;
  }
  // Reached even when both attempts left the checkout in place, so the graph folder is deleted
  // either way.
  if (!graph_folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(graph_folder_, ignored);
  }
  path_.clear();
  graph_folder_.clear();
}

}  // namespace conductor
