// See unfinished_ops.h.
#include "snapshot/unfinished_ops.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/sha256.h"
#include "base/state_files.h"
#include "records/file_name_id.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/op_id.h"
#include "snapshot/project_path.h"
#include "snapshot/snapshot_store.h"

namespace snapshot {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolder = "unfinished";
constexpr std::string_view kSuffix = ".json";

// What one mark file holds. `new_digests` maps a root-relative path to the digest the operation
// means to leave there, empty for a removal; `current_digest` answers in the same form, so
// `recover` compares the two directly. `left` and `reason` are saved only once `tried` is set.
struct Mark {
  std::string op_id;
  long pid = 0;
  std::map<std::string, std::string> new_digests;
  bool tried = false;
  std::vector<std::string> left;
  std::string reason;
};

base::Result<fs::path> mark_rel(std::string_view op_id) {
  if (auto ok = records::validate_file_name_id(op_id, "operation id"); !ok) return std::unexpected(ok.error());
  return fs::path(kFolder) / (std::string(op_id) + std::string(kSuffix));
}

std::string mark_text(const Mark& mark) {
  nlohmann::json doc = {{"op_id", mark.op_id}, {"pid", mark.pid}, {"files", mark.new_digests}};
  if (mark.tried) doc.update({{"tried", true}, {"left", mark.left}, {"reason", mark.reason}});
  return doc.dump(2) + "\n";
}

base::Status save_mark(const fs::path& root, const Mark& mark) {
  auto rel = mark_rel(mark.op_id);
  if (!rel) return std::unexpected(rel.error());
  return base::write_state_file(root, *rel, mark_text(mark));
}

std::optional<Mark> load_mark(const fs::path& root, std::string_view op_id) {
  auto rel = mark_rel(op_id);
  if (!rel) return std::nullopt;
  auto text = base::read_state_file(root, *rel);
  if (!text) return std::nullopt;
  auto doc = base::parse_json_or_discarded(*text);
  if (!doc.is_object()) return std::nullopt;
  Mark mark;
  mark.op_id = std::string(op_id);
  // Without a usable pid the mark keeps 0, and `remove_temporary_files` then does nothing.
  if (doc.contains("pid") && doc["pid"].is_number_integer()) mark.pid = doc["pid"].get<long>();
  if (doc.contains("files") && doc["files"].is_object())
    for (const auto& [rel_path, digest] : doc["files"].items())
      if (digest.is_string()) mark.new_digests[rel_path] = digest.get<std::string>();
  mark.tried = doc.value("tried", false);
  if (doc.contains("left") && doc["left"].is_array())
    for (const auto& file : doc["left"])
      if (file.is_string()) mark.left.push_back(file.get<std::string>());
  if (doc.contains("reason") && doc["reason"].is_string()) mark.reason = doc["reason"].get<std::string>();
  return mark;
}

// The op ids of the marks there are, sorted (ids begin with their time).
std::vector<std::string> marked_ids(const fs::path& root) {
  std::vector<std::string> ids;
  auto folder = base::state_path(root, kFolder, base::StateAccess::Read);
  if (!folder) return ids;
  std::error_code ec;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    if (!name.ends_with(kSuffix)) continue;
    name.resize(name.size() - kSuffix.size());
    if (records::validate_file_name_id(name, "operation id")) ids.push_back(std::move(name));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The operation's own line shows that it finished; a revert naming it shows that it was already
// undone, perhaps by an earlier `recover` that stopped before clearing the mark.
bool in_history(const fs::path& root, std::string_view op_id) {
  auto entries = read_whole_history(root);
  if (!entries) return false;
  return std::any_of(entries->begin(), entries->end(), [&](const HistoryEntry& entry) {
    return entry.op_id == op_id || (entry.kind == "revert" && entry.reverts == op_id);
  });
}

// The digest of what the file holds now; empty when there is no file.
bool is_number(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes "<name>.tmp.<pid>.<n>" beside `disk`, left by the writer `pid`
// when it died between writing a temporary file and renaming it.
void remove_temporary_files(const fs::path& disk, long pid) {
  // The sign is tested first because `kill` takes 0 and negative values as process groups. Signal
  // 0 sends nothing and only asks whether the process exists; EPERM means it does, under another
  // user. A live process may still need its temporary files, so they stay.
  if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) return;  // not a dead writer's
  // For "a.ts" and pid 4321 the prefix is "a.ts.tmp.4321.", so "a.ts.tmp.4321.7" is removed and
  // "a.ts.tmp.4321.7.bak" is kept.
  const std::string prefix = disk.filename().native() + ".tmp." + std::to_string(pid) + ".";
  std::error_code ec;
  for (fs::directory_iterator it(disk.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (!name.starts_with(prefix) || !is_number(std::string_view(name).substr(prefix.size()))) continue;
    std::error_code ignored;
    if (it->symlink_status(ignored).type() == fs::file_type::regular) fs::remove(it->path(), ignored);
  }
}

RecoveryOutcome recover(const fs::path& root, Mark mark) {
  RecoveryOutcome outcome{mark.op_id, 0, false};
  // Saves the mark as tried, with `left` as filled so far, so that `recover_unfinished` passes
  // over it next time instead of failing again. `outcome` is captured by reference: files restored
  // before giving up are still counted, and `finished` stays false.
  auto give_up = [&](std::string reason) {
    mark.tried = true;
    mark.reason = std::move(reason);
    (void)save_mark(root, mark);
    base::eprint("Unfinished edit operation {} could not be rolled back: {}. code_history lists it; "
                 "code_revert(op_id=\"{}\") puts its snapshot back\n",
                 mark.op_id, mark.reason, mark.op_id);
    return outcome;
  };
  // Finished and recorded, only the mark was not cleared in time.
  if (in_history(root, mark.op_id)) {
    clear_unfinished(root, mark.op_id);
    outcome.finished = true;
    return outcome;
  }
  auto manifest = load_manifest(root, mark.op_id);
  if (!manifest) return give_up(manifest.error().one_line());

  // Files are only sorted here, and none is restored before all have been looked at. With A found
  // by the operation and B planned, a file holding A is skipped, one holding B is to be restored,
  // and any other content goes to `left` because putting A back would lose it. A planned removal
  // matches when the file is gone, both digests being empty.
  std::set<std::string> to_restore;
  for (const ManifestEntry& entry : manifest->files) {
    auto path = confine_project_path(root, entry.rel);
    if (!path) return give_up(path.error().one_line());
    remove_temporary_files(path->disk, mark.pid);
    auto now = current_digest(path->disk);
    if (!now) return give_up("reading " + entry.rel);
    if (*now == entry.sha256) continue;  // not written yet (or written back)
    auto planned = mark.new_digests.find(entry.rel);
    if (planned != mark.new_digests.end() && planned->second == *now) to_restore.insert(entry.rel);
    else mark.left.push_back(entry.rel);
  }
  // Files the operation wrote are put back even when others are in `left`; the rollback is then
  // still given up below, so the mark stays.
  if (!to_restore.empty()) {
    auto restored = restore_files(root, mark.op_id, to_restore);
    if (!restored) return give_up(restored.error().one_line());
    outcome.restored = restored->size();
  }
  if (!mark.left.empty()) return give_up(fmt::format("{} file(s) changed since", mark.left.size()));

  // Recorded before the mark is cleared: if the process dies between the two, the next run finds
  // this revert through `in_history` and only clears the mark.
  HistoryEntry entry{new_op_id(), now_rfc3339(), "rollback of unfinished " + mark.op_id, "revert", outcome.restored,
                     outcome.restored, mark.op_id};
  (void)append_history(root, entry);
  clear_unfinished(root, mark.op_id);
  outcome.finished = true;
  base::eprint("Rolled back unfinished edit operation {} (cut short before it finished): {} file(s) put back from "
               "its snapshot\n",
               mark.op_id, outcome.restored);
  return outcome;
}

}  // namespace

base::Status mark_unfinished(const fs::path& root, std::string_view op_id,
                             const std::map<std::string, std::string>& new_digests) {
  // Stores this process's pid, by which `recover` later finds the temporary files it left. The
  // mark and the snapshot's manifest must both be on disk before the first project file is
  // written, since a rollback needs the two together.
  Mark mark{std::string(op_id), static_cast<long>(::getpid()), new_digests, false, {}, {}};
  if (auto saved = save_mark(root, mark); !saved) return base::fail("mark unfinished: {}", saved.error().one_line());
  return {};
}

void clear_unfinished(const fs::path& root, std::string_view op_id) {
  auto rel = mark_rel(op_id);
  if (!rel) return;
  auto path = base::state_path(root, *rel, base::StateAccess::Read);
  if (!path) return;
  std::error_code ignored;
  // A failed removal is ignored; if the history already names the operation, the next `recover`
  // clears the mark again.
  fs::remove(*path, ignored);
}

std::vector<UnfinishedOperation> unfinished_operations(const fs::path& root) {
  std::vector<UnfinishedOperation> found;
  for (const std::string& id : marked_ids(root)) {
    auto mark = load_mark(root, id);
    if (!mark) {
      // Reported as tried, since `recover_unfinished` passes over a mark that does not load.
      found.push_back({id, 0, true, {}, "the mark does not read"});
      continue;
    }
    found.push_back({id, mark->new_digests.size(), mark->tried, mark->left, mark->reason});
  }
  return found;
}

std::vector<RecoveryOutcome> recover_unfinished(const fs::path& root) {
  std::vector<RecoveryOutcome> outcomes;
  for (const std::string& id : marked_ids(root)) {
    auto mark = load_mark(root, id);
    // Whether the process that set the mark still runs is not asked, so the caller must hold the
    // project's WriterLock; otherwise an operation still at work would be rolled back. A mark
    // already tried waits until `clear_unfinished` is called for it.
    if (!mark || mark->tried) continue;
    outcomes.push_back(recover(root, std::move(*mark)));
  }
  return outcomes;
}

}  // namespace snapshot
