// See apply_batch.h.
#include "tools/refactor/apply_batch.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.h"
#include "base/sha256.h"
#include "base/text.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/op_id.h"
#include "snapshot/project_path.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/unfinished_ops.h"
#include "snapshot/writer_lock.h"
#include "tools/refactor/danger_zone.h"
#include "tools/refactor/parse_errors.h"
#include "tools/refactor/refactor_common.h"

namespace handlers_refactor {

namespace {

// Cutting at each '\n' and keeping empty pieces lets join restore the text byte for byte: "a\n"
// gives "a" and "", and an empty text gives one empty line. A '\r' stays at the end of its line.
std::vector<std::string> split_keep_empty(std::string_view text) {
  std::vector<std::string> lines;
  while (true) {
    size_t nl = text.find('\n');
    lines.emplace_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Non-overlapping occurrences counted from the left; an empty needle
// occurs at every character boundary (n + 1 times in n bytes).
size_t count_occurrences(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return hay.size() + 1;
  size_t count = 0;
  // The search resumes past the whole match, so "aa" in "aaa" counts once.
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) ++count;
  return count;
}

// Edits given as arrays of the four values read like objects.
nlohmann::json normalised_edits(const nlohmann::json& edits) {
  // Whatever is not an array, like an entry that is not four values long, passes through unchanged
  // and is left to list_from_value to judge.
  if (!edits.is_array()) return edits;
  nlohmann::json out = nlohmann::json::array();
  for (const auto& edit : edits) {
    if (edit.is_array() && edit.size() == 4)
      out.push_back({{"file", edit[0]}, {"line", edit[1]}, {"old", edit[2]}, {"new", edit[3]}});
    else
      out.push_back(edit);
  }
  return out;
}

// This text goes back as an ordinary result, not as std::unexpected, so a caller learns of the
// failure from `status`.
std::string validation_report(const std::vector<std::string>& errors) {
  nlohmann::json doc = {{"applied", 0}, {"errors", errors}, {"files_modified", 0}, {"status", "validation_failed"}};
  return "\u274c APPLY_BATCH \u2014 validation failed before any writes\n" + separator() + "\n" + json_document(doc);
}

}  // namespace

PreparedFile apply_file_edits(std::string_view file, std::string_view text, std::vector<refactor::EditSpec> edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.line > b.line; });
  std::vector<std::string> lines = split_keep_empty(text);
  PreparedFile out;
  for (const refactor::EditSpec& edit : edits) {
    // Taken anew for each edit, since a multi-line replacement can change the count. The empty
    // piece after a final '\n' counts too: "a\nb\n" has 3 lines.
    const std::uint64_t n = lines.size();
    const std::uint64_t l = edit.line;
    // Must come before any use of l - 1, which would wrap around for 0.
    if (l == 0 || l > n) {
      out.errors.push_back(fmt::format("{}:{} \u2014 line out of range (file has {} lines)", file, l, n));
      continue;
    }
    // The number of lines `old` spans is its line breaks plus one: "a\nb" gives 2.
    const std::uint64_t k = static_cast<std::uint64_t>(std::count(edit.old.begin(), edit.old.end(), '\n')) + 1;
    if (k == 1) {
      std::string& entry = lines[l - 1];
      // An `old` left out reads as empty and matches once only on an empty line, where the new
      // text is then inserted. On "ab" it counts 3 and is refused as not unique.
      const size_t count = count_occurrences(entry, edit.old);
      if (count == 0) {
        out.errors.push_back(
            fmt::format("{}:{} \u2014 old text not found on line. Looking for: {}", file, l, base::debug_quoted(edit.old)));
      } else if (count > 1) {
        out.errors.push_back(fmt::format(
            "{}:{} \u2014 old text appears {} times on the same line; need uniqueness for safe replace", file, l, count));
      } else {
        const size_t at = entry.find(edit.old);
        // Line breaks in the new text stay inside this one entry, so no index shifts; join writes
        // them out at the end.
        entry.replace(at, edit.old.size(), edit.new_text);
      }
      continue;
    }
    if (l - 1 + k > n) {
      out.errors.push_back(
          fmt::format("{}:{} \u2014 multi-line old needs {} lines but file only has {}", file, l, k, n));
      continue;
    }
    std::vector<std::string> block_lines(lines.begin() + static_cast<std::ptrdiff_t>(l - 1),
                                         lines.begin() + static_cast<std::ptrdiff_t>(l - 1 + k));
    std::string block = join(block_lines);
    // The match may start partway into line l and end partway into the block's last line; the text
    // around it is kept.
    const size_t count = count_occurrences(block, edit.old);
    if (count == 0) {
      out.errors.push_back(fmt::format("{}:{} \u2014 multi-line old not found in {}-line block starting here. Looking for: {}",
                                       file, l, k, base::debug_quoted(edit.old)));
    } else if (count > 1) {
      out.errors.push_back(fmt::format("{}:{} \u2014 multi-line old appears {} times in target block", file, l, count));
    } else {
      block.replace(block.find(edit.old), edit.old.size(), edit.new_text);
      // Split again because the replacement may have more or fewer lines than `old`: three lines
      // replaced by one leave one piece. Even an emptied block leaves one empty line.
      std::vector<std::string> pieces = split_keep_empty(block);
      auto first = lines.begin() + static_cast<std::ptrdiff_t>(l - 1);
      lines.erase(first, first + static_cast<std::ptrdiff_t>(k));
      // The position is computed afresh because erase invalidated `first`.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(l - 1), pieces.begin(), pieces.end());
    }
  }
  // One failing edit withholds the whole text, so a half-edited file never reaches the caller; the
  // loop still runs on to collect the other messages.
  if (out.errors.empty()) out.content = join(lines);
  return out;
}

// Refusals, bad arguments and failed I/O return std::unexpected, while failed validation and a
// reverted verification return text with their own `status`.
mcp::ToolResult handle_code_apply_batch(mcp::McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  // The contains test has to come first: operator[] on a const json requires the key to exist. A
  // message that is not a string falls back to the default.
  const nlohmann::json* message_value = arguments.is_object() && arguments.contains("message") ? &arguments["message"] : nullptr;
  const std::string message = message_value && message_value->is_string() ? message_value->get<std::string>() : "apply_batch";
  // Verification is on unless `verify` is the boolean false; a string "false" or a 0 leaves it on.
  const bool verify = !(arguments.is_object() && arguments.contains("verify") && arguments["verify"].is_boolean() &&
                        !arguments["verify"].get<bool>());
  if (!arguments.is_object() || !arguments.contains("edits")) return std::unexpected(std::string("Missing 'edits' array"));
  auto edits = refactor::EditSpec::list_from_value(normalised_edits(arguments["edits"]));
  if (!edits) return std::unexpected(fmt::format("invalid 'edits' shape: {}", edits.error().one_line()));
  if (edits->empty()) return std::unexpected(std::string("'edits' array is empty"));

  // One form for every path before anything else: outside paths are
  // refused, and "./a.ts" and "a.ts" name one file.
  const std::filesystem::path& root = state.root;
  std::map<std::string, snapshot::ProjectPath> paths;
  // Grouping by resolved path means a file named by several edits is read and written once, with
  // its edits in input order.
  std::map<std::string, FileEdits> plan;
  std::vector<std::string> guarded;
  const snapshot::ProjectPathResolver resolver(root);
  for (refactor::EditSpec& edit : *edits) {
    auto path = resolver.confine(edit.file);
    if (!path) return std::unexpected("Refused: " + path.error().one_line());
    guarded.push_back(path->lexical_rel);
    // Both forms are checked when they differ, since a zone pattern may match only one of them.
    if (path->rel != path->lexical_rel) guarded.push_back(path->rel);
    edit.file = path->rel;
    paths.emplace(path->rel, *path);
    plan[path->rel].edits.push_back(edit);
  }
  // All paths are checked together, so one protected file refuses the whole batch.
  if (auto refusal = check_danger_zone(state, guarded)) return std::unexpected(*refusal);

  auto lock = snapshot::WriterLock::acquire(root);
  if (!lock) return std::unexpected(lock.error().one_line());

  std::vector<std::string> errors;
  std::map<std::string, std::string> writes;
  std::map<std::string, std::optional<std::uint64_t>> errors_before;
  for (auto& [rel, group] : plan) {
    auto text = base::read_file(paths.at(rel).disk);
    // Text that is not UTF-8 is turned into a failed read, so the branch below reports both cases.
    if (text && !base::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
    if (!text) {
      errors.push_back(fmt::format("{}: read failed ({})", rel, text.error().one_line()));
      continue;
    }
    PreparedFile prepared = apply_file_edits(rel, *text, group.edits);
    // Errors gather over all files instead of stopping at the first, so one report covers the
    // whole batch.
    if (!prepared.errors.empty()) {
      errors.insert(errors.end(), prepared.errors.begin(), prepared.errors.end());
      continue;
    }
    // Counted from the old text, as the baseline that the check after the writes compares with.
    if (verify) errors_before[rel] = count_parse_errors_in(rel, *text);
    writes.emplace(rel, std::move(prepared.content));
  }
  // Past this point `writes` holds every file of the plan.
  if (!errors.empty()) return validation_report(errors);

  const std::string op_id = snapshot::new_op_id();
  std::vector<std::string> files;
  std::map<std::string, std::string> new_digests;
  for (const auto& [rel, content] : writes) {
    files.push_back(rel);
    new_digests.emplace(rel, base::sha256_hex(content));
  }
  // The snapshot must exist before the mark, because the mark sends the next writer to it, and
  // both must come before the first write.
  if (auto made = snapshot::create(root, op_id, message, files, new_digests); !made)
    return std::unexpected(fmt::format("snapshot failed (no edits applied): {}", made.error().one_line()));
  // Killed from here until the mark is cleared, the next writer of the
  // project puts every file back from the snapshot: all or nothing.
  if (auto marked = snapshot::mark_unfinished(root, op_id, new_digests); !marked)
    return std::unexpected(fmt::format("{} (no edits applied)", marked.error().one_line()));

  // Each file is flushed as it is written, but each folder only once at
  // the end: a batch of many files in one folder costs one folder flush.
  std::set<std::string> written;
  std::map<std::filesystem::path, std::string> folders;  // folder -> a file written in it
  // Captures `written` by reference, so it restores the files whose writes had succeeded by the
  // time it is called.
  auto undo = [&](const std::string& rel, const std::string& reason) -> mcp::ToolResult {
    auto restored = snapshot::restore_files(root, op_id, written);
    // A restore that failed keeps the mark, so the next writer tries again.
    if (restored) snapshot::clear_unfinished(root, op_id);
    const std::string outcome = restored ? "every file written was restored from the snapshot"
                                         : fmt::format("the restore failed: {}", restored.error().one_line());
    return std::unexpected(fmt::format("write {}: {} (op_id: {}; {})", rel, reason, op_id, outcome));
  };
  for (const auto& [rel, content] : writes) {
    const std::filesystem::path& disk = paths.at(rel).disk;
    if (auto ok = snapshot::write_project_file(disk, content, false); !ok) return undo(rel, ok.error().one_line());
    written.insert(rel);
    // emplace keeps the first file of each folder; that name stands for the folder if its flush
    // fails.
    folders.emplace(disk.parent_path(), rel);
  }
  for (const auto& [folder, rel] : folders)
    if (auto synced = base::sync_folder(folder); !synced) return undo(rel, synced.error().one_line());

  if (verify) {
    std::vector<std::string> verify_errors;
    for (const auto& [rel, content] : writes) {
      auto after = count_parse_errors_in(rel, content);
      // Only a gain counts against the batch: a file with 2 error nodes before and 2 after passes,
      // with 3 it fails. A missing count before reads as 0, and a missing count after passes.
      const std::uint64_t before = errors_before[rel].value_or(0);
      if (after && *after > before)
        verify_errors.push_back(fmt::format("{}: {} parse error nodes after edit", rel, *after));
    }
    if (!verify_errors.empty()) {
      // Every file has been written by now, so the whole snapshot is restored, not a subset.
      auto restored = snapshot::restore(root, op_id);
      if (restored) snapshot::clear_unfinished(root, op_id);
      if (!restored)
        return std::unexpected(fmt::format("verify failed and the restore failed: {} (op_id: {}; errors: {})",
                                           restored.error().one_line(), op_id, fmt::join(verify_errors, "; ")));
      // A reverted batch leaves a provenance record but no history line.
      record_provenance(state, "apply_batch", op_id, message, files, edits->size(), "verify_failed_reverted");
      nlohmann::json doc = {{"errors", verify_errors}, {"op_id", op_id}, {"status", "verify_failed_reverted"}};
      return "\u21a9\ufe0f  APPLY_BATCH \u2014 verify failed, all edits reverted\n" + separator() + "\n" + json_document(doc);
    }
  }

  snapshot::HistoryEntry entry{op_id, snapshot::now_rfc3339(), message, "apply", edits->size(), files.size(),
                               std::nullopt};
  if (auto ok = snapshot::append_history(root, entry); !ok) {
    // Applied and verified, but not recorded: the edits stay, and so must
    // they after a restart, so the mark goes too.
    snapshot::clear_unfinished(root, op_id);
    return std::unexpected(fmt::format("history append: {} (op_id: {}; the edits stay applied)", ok.error().one_line(), op_id));
  }
  // Until the mark is cleared, a kill would still have the next writer undo the batch, so this
  // waits for the history line.
  snapshot::clear_unfinished(root, op_id);
  const auto [max_ops, max_bytes] = snapshot::history_caps();
  bool pruned_self = false;
  // The batch is already final, so a failed prune is ignored and the result stays "ok".
  if (auto pruned = snapshot::prune(root, max_ops, max_bytes))
    pruned_self = std::find(pruned->dropped.begin(), pruned->dropped.end(), op_id) != pruned->dropped.end();
  record_provenance(state, "apply_batch", op_id, message, files, edits->size(), "ok");

  // "all_pass" means that no counted file gained parse errors; errors from before the batch may
  // remain.
  nlohmann::json doc = {{"applied", edits->size()}, {"files_modified", files.size()}, {"op_id", op_id},
                        {"status", "ok"}, {"verified", verify ? "all_pass" : "skipped"}};
  // A snapshot the caps just dropped cannot be reverted: offer no command.
  if (!pruned_self) doc["revert_command"] = fmt::format("code_revert(op_id=\"{}\")", op_id);
  return fmt::format("\u2705 APPLY_BATCH \u2014 {} edits across {} files (op_id: {})\n", edits->size(), files.size(),
                     op_id) +
         separator() + "\n" + json_document(doc);
}

}  // namespace handlers_refactor
