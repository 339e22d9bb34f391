// See history_tools.h.
#include "tools/refactor/history_tools.h"

#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "records/codec.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/op_id.h"
#include "snapshot/project_path.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/unfinished_ops.h"
#include "snapshot/writer_lock.h"
#include "tools/navigation/conventions.h"
#include "tools/refactor/danger_zone.h"
#include "tools/refactor/refactor_common.h"

namespace handlers_refactor {

mcp::ToolResult handle_code_history(mcp::McpServerState& state, const nlohmann::json& arguments) {
  if (auto op_id = handlers_core::optional_text(arguments, "op_id")) {
    auto manifest = snapshot::load_manifest(state.root, *op_id);
    if (!manifest) return std::unexpected("load manifest: " + manifest.error().one_line());
    return fmt::format("\U0001f4c4 OP {}\n{}\n{}", *op_id, separator(), records::to_pretty(*manifest));
  }
  const std::int64_t raw_limit = handlers_core::integer_or(arguments, "limit", 20);
  const std::size_t limit = raw_limit < 0 ? 20 : static_cast<std::size_t>(raw_limit);
  auto entries = snapshot::read_history(state.root, limit);
  if (!entries) return std::unexpected(entries.error().one_line());
  // Operations a kill cut short that could not be rolled back on their own.
  std::string unfinished;
  for (const auto& op : snapshot::unfinished_operations(state.root)) {
    if (!op.tried) continue;
    unfinished += fmt::format("{}  UNFINISHED ({} files; {})  code_revert(op_id=\"{}\") puts its snapshot back\n",
                              op.op_id, op.file_count, op.reason, op.op_id);
  }
  if (entries->empty() && unfinished.empty())
    return std::string("\U0001f553 OPERATION HISTORY\n(empty \u2014 no apply_batch operations recorded yet)");
  std::string out = "\U0001f553 OPERATION HISTORY\n" + separator() + "\n" + unfinished;
  for (const auto& entry : *entries) {
    std::string suffix;
    if (entry.kind == "revert") suffix = fmt::format(" \u21a9 reverts {}", entry.reverts.value_or("?"));
    out += fmt::format("{}  {} edits / {} files  \"{}\"{}\n", entry.op_id, entry.edit_count, entry.file_count,
                       entry.message, suffix);
  }
  out += "\nUse code_history(op_id=\"...\") to inspect a specific op.\n";
  out += "Use code_revert(op_id=\"...\") to roll back.\n";
  return out;
}

mcp::ToolResult handle_code_revert(mcp::McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  auto op_id = handlers_core::optional_text(arguments, "op_id");
  if (!op_id) return std::unexpected(std::string("Missing 'op_id'"));

  auto lock = snapshot::WriterLock::acquire(state.root);
  if (!lock) return std::unexpected(lock.error().one_line());
  auto manifest = snapshot::load_manifest(state.root, *op_id);
  if (!manifest) return std::unexpected("load manifest: " + manifest.error().one_line());

  std::vector<std::string> guarded;
  for (const auto& file : manifest->files) {
    auto path = snapshot::confine_project_path(state.root, file.rel);
    if (!path) return std::unexpected("Refused: " + path.error().one_line());
    guarded.push_back(path->lexical_rel);
    if (path->rel != path->lexical_rel) guarded.push_back(path->rel);
  }
  if (auto refusal = check_danger_zone(state, guarded)) return std::unexpected(*refusal);

  // Putting back a file someone edited after the operation would take those
  // edits away too. The whole revert is refused rather than done in part: a
  // half-reverted operation (a rename undone in some files only) leaves code
  // that no longer fits together.
  auto changed = snapshot::changed_since(state.root, *manifest);
  if (!changed) return std::unexpected("check files: " + changed.error().one_line());
  const bool force = handlers_core::boolean_or(arguments, "force", false);
  if (!changed->empty() && !force)
    return std::unexpected(fmt::format(
        "Refused: {} file(s) changed since op {} wrote them: {}. Nothing was reverted. "
        "code_revert(op_id=\"{}\", force=true) puts the snapshot back over those edits "
        "(they are kept first, so that revert can itself be reverted).",
        changed->size(), *op_id, fmt::join(*changed, ", "), *op_id));

  // The files as they are now are kept first, under the revert's own id:
  // edits made since the operation (by hand or by another tool) would
  // otherwise be overwritten for good, and the revert could not be undone.
  // What the revert writes is the operation's snapshot, recorded so the
  // revert of this revert can tell later edits in turn.
  const std::string revert_id = snapshot::new_op_id();
  std::vector<std::string> rels;
  std::map<std::string, std::string> written;
  for (const auto& file : manifest->files) {
    rels.push_back(file.rel);
    written.emplace(file.rel, file.sha256);
  }
  if (auto kept = snapshot::create(state.root, revert_id, "revert of " + *op_id, rels, written); !kept)
    return std::unexpected("snapshot failed (nothing restored): " + kept.error().one_line());
  auto restored = snapshot::restore(state.root, *op_id);
  if (!restored) return std::unexpected("restore: " + restored.error().one_line());
  snapshot::clear_unfinished(state.root, *op_id);
  const std::uint64_t n = restored->size();
  snapshot::HistoryEntry entry{revert_id, snapshot::now_rfc3339(), "revert of " + *op_id, "revert", n, n, *op_id};
  (void)snapshot::append_history(state.root, entry);
  record_provenance(state, "revert", *op_id, "revert of " + *op_id, rels, n, "reverted");

  nlohmann::json doc = {{"files", *restored},
                        {"files_restored", n},
                        {"op_id", *op_id},
                        {"original_message", manifest->message},
                        {"original_timestamp", manifest->timestamp},
                        {"revert_command", fmt::format("code_revert(op_id=\"{}\")", revert_id)},
                        {"status", "reverted"}};
  if (!changed->empty()) doc["overwritten_changes"] = *changed;
  return fmt::format("\u21a9\ufe0f  REVERTED \u2014 {} files restored from op {}\n", n, *op_id) + separator() + "\n" +
         json_document(doc);
}

}  // namespace handlers_refactor
