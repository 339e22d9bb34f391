// See pattern_tools.h.
#include "quality/pattern_tools.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.h"
#include "base/confine_path.h"
#include "base/json_text.h"
#include "base/sha256.h"
#include "base/text.h"
#include "memory/text_provider.h"
#include "quality/pattern_pass.h"
#include "quality/pattern_signals.h"
#include "quality/quality_arguments.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/op_id.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/writer_lock.h"
#include "store/datalog_store.h"
#include "store/quoting.h"
#include "store/value_decoding.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_nodes.h"
#include "tools/refactor/danger_zone.h"

namespace mcp_args {

// Lists the signal names of an evidence array: [{"signal":"a"},{"x":1},{"signal":"b"}] gives "a,
// b". Text that is not an array, or that holds no signal, is returned as it came, so the reader
// still sees the evidence.
std::string join_string_array(std::string_view evidence_json) {
  auto parsed = base::parse_json_or_discarded(evidence_json);
  if (!parsed.is_array()) return std::string(evidence_json);
  std::string joined;
  // Kept apart from joined.empty(), because a signal may be an empty string and still needs a
  // comma after it.
  bool any = false;
  for (const auto& element : parsed) {
    if (!element.is_object()) continue;
    auto signal = element.find("signal");
    if (signal == element.end() || !signal->is_string()) continue;
    if (any) joined += ", ";
    joined += signal->get<std::string>();
    any = true;
  }
  return any ? joined : std::string(evidence_json);
}

}  // namespace mcp_args

namespace handlers_patterns {
namespace fs = std::filesystem;

namespace {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  // Comparing sizes first avoids building two lower-cased copies for texts that cannot be equal.
  return a.size() == b.size() && base::ascii_lower(a) == base::ascii_lower(b);
}

// One row of the detection query. start_line is zero-based as stored; the listing adds 1 when it
// prints it.
struct DetectedRow {
  std::string pattern, name, file_path;
  std::int64_t start_line = 0;
  double confidence = 0;
  std::string evidence;
};

std::mutex writer_mutex;
ProposedFileWriter proposed_file_writer;  // guarded by writer_mutex; empty: the real write

base::Status write_proposed_file(const fs::path& root, const fs::path& target, std::string_view content) {
  ProposedFileWriter seam;
  {
    // The writer is copied under the lock and called after it is released. A replacement that
    // itself calls set_proposed_file_writer_for_testing would otherwise lock the same mutex twice.
    std::lock_guard lock(writer_mutex);
    seam = proposed_file_writer;
  }
  if (seam) return seam(root, target, content);
  return base::write_file_atomically(target, content, {.links_within = root});
}

// What a path held before the change. No text means that nothing existed there, so undoing removes
// the file; an empty text means an empty file existed and is written back.
struct FileBackup {
  fs::path full;
  std::optional<std::string> text;
};

// True when every step succeeded.
bool rollback_writes(const fs::path& root, const std::vector<FileBackup>& backups, std::size_t through) {
  // A failed step clears this but does not stop the loop, so the remaining files are still
  // restored.
  bool clean = true;
  // The entry at through is included, because the write that failed there may have left something
  // behind. Restoring front to back is fine, as the backups were all taken before the first write.
  for (std::size_t i = 0; i <= through && i < backups.size(); ++i) {
    const FileBackup& backup = backups[i];
    if (backup.text) {
      if (!base::write_file_atomically(backup.full, *backup.text, {.links_within = root})) clean = false;
    } else {
      std::error_code ec;
      // symlink_status looks at the link itself, so a link with a missing target still counts as
      // present and is removed. A file that was never created needs no work and counts as success.
      if (fs::symlink_status(backup.full, ec).type() != fs::file_type::not_found) {
        fs::remove(backup.full, ec);
        if (ec) clean = false;
      }
    }
  }
  return clean;
}

std::string snapshot_error(std::string_view path, std::string_view message) {
  return fmt::format("cannot snapshot '{}' for rollback safety: {}", path, message);
}

std::string draft_title(std::string_view kind, std::string_view name) {
  if (kind == "GodObject") return fmt::format("Proposed split for God-Object `{}`", name);
  return fmt::format("Proposed consolidation for `{}` (N call sites \u2192 1 shared owner)", name);
}

std::string not_detected_message(std::string_view kind, std::string_view name) {
  if (kind == "GodObject")
    return fmt::format("`{}` is not a detected God-Object (run with CV_PATTERNS=1; see code_patterns_detected)", name);
  return fmt::format(
      "`{}` is not a detected ConsolidateSharedState opportunity (run with CV_PATTERNS=1; see code_patterns_detected "
      "pattern=ConsolidateSharedState)",
      name);
}

// The keys named here are the ones code_pattern_fix uses after parse_proposal: types for the
// summary, files for the diff and the writes. Change the wording and the reading code together.
// The reply may still carry prose around the object, which parse_proposal skips.
constexpr std::string_view kGodObjectSystem =
    "You refactor an over-large 'God Object' type into smaller, cohesive types. Propose a split that preserves "
    "behaviour. Reply with ONE JSON object only:\n"
    R"({"types":[{"name":...,"responsibility":...,"methods":[...],"fields":[...]}],"files":[{"path":...,"content":...}]})"
    "\n`files` are the FULL proposed contents: one rewritten original file plus one new file per extracted type. "
    "Keep paths inside the repo. No prose outside the JSON.";

// Builds the system and user prompts for a consolidation. The count in both is the number of
// caller files passed in, which code_pattern_fix stops at five. Braces are doubled because the
// template goes through fmt; source texts are passed as arguments, so braces inside them are left
// alone.
std::pair<std::string, std::string> consolidation_prompts(std::string_view name, std::string_view fp,
                                                          std::string_view text,
                                                          const std::vector<std::pair<std::string, std::string>>& callers) {
  std::string system = fmt::format(
      "You consolidate a shared resource type (`{}`) that is constructed at {} independent call sites into ONE "
      "canonical shared owner (e.g., a `lazy_static!`, `std::sync::OnceLock`, or dependency-injection entry point). "
      "Propose the minimal change that gives all callers access to a single instance. Reply with ONE JSON object "
      "only:\n{{\"files\":[{{\"path\":...,\"content\":...}}]}}\nInclude the rewritten source file plus any caller "
      "files that need updating. Keep all paths repo-relative. No prose outside the JSON.",
      name, callers.size());
  std::string user = fmt::format("Shared resource: `{}` in `{}` ({} construction sites).\n\nSource:\n```\n{}\n```\n",
                                 name, fp, callers.size(), text);
  for (const auto& [path, caller_text] : callers) user += fmt::format("\nCaller `{}`:\n```\n{}\n```\n", path, caller_text);
  if (callers.empty()) user += "\n(No caller files provided \u2014 fix callers manually or re-run after re-indexing.)\n";
  user += "\nPropose the consolidation as the JSON object described.";
  return {std::move(system), std::move(user)};
}

// "proposed path is empty", the unsafe-path text, the escape text, or none.
std::optional<std::string> path_problem(const fs::path& root, const std::string& path) {
  // The tests on the bare text come first and those that need the root follow, so an empty or
  // climbing path is refused before it is joined to the root.
  if (base::trim_white_space(path).empty()) return std::string("proposed path is empty");
  bool climbs = false;
  // Compares whole path parts: "a/../b" is refused, while a file named "a..b" is allowed.
  for (const auto& part : fs::path(path)) climbs = climbs || part == "..";
  if (path.starts_with('/') || climbs)
    return fmt::format("unsafe proposed path '{}' (must be repo-relative, no '..')", path);
  if (!base::confine_to_root(root, root / path)) return fmt::format("proposed path '{}' escapes the project root", path);
  // The proposal is a model's text: written into git's folder it could
  // set a command git runs (a hook, `core.fsmonitor` in .git/config).
  if (base::is_in_git_folder(root, root / path))
    return fmt::format("unsafe proposed path '{}' (inside the repository's .git folder)", path);
  return std::nullopt;
}

std::optional<std::string> first_text(const datalog::QueryResult& result) {
  if (result.rows.empty()) return std::nullopt;
  return datalog_store::text_cell(result.rows.front(), 0);
}

}  // namespace

// Gives a severity and a text for one instance. Confidence matters for GodObject alone: 0.8 is a
// warning, 0.79 is info. The severity is a view of a string literal and stays valid, while the
// advice is an owned string because the fallback is formatted.
std::pair<std::string_view, std::string> pattern_advice(std::string_view pattern, double confidence) {
  if (pattern == "Strategy")
    return {"info", "Strategy pattern detected \u2014 swappable behavior behind an interface. Informational."};
  if (pattern == "Observer")
    return {"info", "Observer pattern detected \u2014 a subject notifying registered listeners. Informational."};
  if (pattern == "GodObject")
    return {confidence >= 0.8 ? "warning" : "info",
            "God-Object anti-pattern: this type concentrates many responsibilities (see evidence). Consider splitting "
            "it into focused types. Advisory only \u2014 if you act on it, apply changes via code_apply_batch with "
            "review."};
  if (pattern == "Singleton")
    return {"info",
            "Singleton detected. Global single-instance state is convenient but can add hidden coupling and make "
            "testing harder; weigh whether injecting it as a dependency fits better (tradeoffs apply). Advisory "
            "only."};
  if (pattern == "Builder")
    return {"info",
            "Builder pattern detected \u2014 a fluent step-by-step constructor. Informational; no action needed "
            "unless the builder has grown unwieldy."};
  if (pattern == "Factory")
    return {"info", "Factory pattern detected \u2014 construction behind an abstraction. Informational."};
  if (pattern == "ConsolidateSharedState")
    return {"info",
            "Consolidate-shared-state opportunity: this type is constructed at several sites and holds state. If "
            "those instances represent the same logical resource (config, client, cache, \u2026), consider "
            "consolidating into a single shared owner rather than many independent instances. Advisory only \u2014 a "
            "'consolidate shared state' suggestion, not a directive to introduce a Singleton."};
  return {"info", fmt::format("{} pattern detected (advisory).", pattern)};
}

// Reads the stored instances, filters them here and not in the query, sorts by confidence and
// prints up to the limit. When no row is left, it counts the types in languages the rules do not
// read and adds that to the answer.
mcp::ToolResult code_patterns_detected(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::uint64_t limit = handlers_quality::count_or(arguments, "limit", 50);
  double min_confidence = 0.0;
  // A value that is not a number is ignored and the threshold stays at 0.0.
  if (const nlohmann::json* value = handlers_core::argument_value(arguments, "min_confidence"); value && value->is_number())
    min_confidence = value->get<double>();
  const std::optional<std::string> pattern = handlers_core::optional_text(arguments, "pattern");

  std::vector<DetectedRow> rows;
  {
    // The backend lock lasts until the end of this block. It has to be released by then, because
    // the fallback count further down locks the backend again.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    datalog_store::DatalogStore* store = access->backend->embedded_store();
    if (store == nullptr) return std::string("code_patterns_detected requires the Datalog backend.");
    // The two relations are joined on the anchor, so an instance whose anchor node is no longer
    // stored yields no row.
    auto result = store->run_script(
        "?[pattern, name, file_path, sl, conf, evidence] :=\n"
        "            *cg_pattern_instance{anchor_node: a, pattern, confidence: conf, evidence_json: evidence},\n"
        "            *code_node{id: a, name, file_path, start_line: sl}",
        datalog::Mode::ReadOnly);
    if (!result) return std::unexpected(result.error().message());
    for (const datalog::Row& row : result->rows) {
      // row[4] is read by index below, so a short row has to be skipped first.
      if (row.size() < 6) continue;
      DetectedRow detected{datalog_store::text_or_empty(row, 0), datalog_store::text_or_empty(row, 1),
                           datalog_store::text_or_empty(row, 2), datalog_store::int_or_zero(row, 3),
                           datalog_store::value_as_f64(row[4]).value_or(0.0), datalog_store::text_or_empty(row, 5)};
      if (detected.confidence < min_confidence) continue;
      if (pattern && !ascii_equal_ignoring_case(detected.pattern, *pattern)) continue;
      rows.push_back(std::move(detected));
    }
  }
  // The stable sort keeps rows of equal confidence in query order, so the same result is cut at
  // the same place by the limit.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const DetectedRow& a, const DetectedRow& b) { return a.confidence > b.confidence; });
  if (rows.empty()) {
    std::string text =
        "No design patterns detected. (Pattern reasoning is feature-flagged: set CV_PATTERNS=1 and re-index to "
        "populate.)";
    // Say which types the rules could not see, rather than let an empty
    // answer read as "none found" for a language they do not read.
    std::map<std::string, std::uint64_t> unread;
    std::uint64_t total = 0;
    auto count_type = [&](std::string_view path) {
      // Types with a family were examined and are not counted; the numbers cover just the unread
      // ones.
      if (pattern_reasoning::signals::family_of(path)) return;
      // The extension is the file name's: "./tools/hv/lsvmbus" has none,
      // though its path holds a dot.
      const std::size_t name_at = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
      // For "a.b/c.CC" the name begins at 4 and the last dot is at 5, which gives "cc". A last dot
      // before the name belongs to a folder and counts as no extension.
      const std::size_t dot = path.rfind('.');
      ++unread[dot == std::string_view::npos || dot < name_at ? std::string("no extension")
                                                             : base::ascii_lower(path.substr(dot + 1))];
      ++total;
    };
    auto is_type = [](std::string_view node_type) {
      return node_type == "CLASS" || node_type == "STRUCT" || node_type == "INTERFACE" || node_type == "ENUM";
    };
    // The navigation tools' kept node list answers this in a pass over
    // memory, where a query of the store read every stored node (seconds
    // on a large tree, to say no pattern rows exist); the store when no
    // list is to be had.
    bool counted = false;
    if (auto listed = handlers_core::symbol_nodes(state)) {
      const std::shared_ptr<const mcp::SnapshotNodes> list = listed->shared()->in_dump_order(listed->shared());
      for (std::size_t index = 0; index < list->size(); ++index) {
        const mcp::KeptNode node = list->node(index);
        if (is_type(node.node_type)) count_type(node.file_path);
      }
      counted = true;
    }
    if (!counted) {
      auto access = handlers_core::lock_backend(state);
      if (!access) return std::unexpected(access.error());
      datalog_store::DatalogStore* store = access->backend->embedded_store();
      // The id is in the result although it is not used afterwards: Datalog results are sets, so
      // with file_path alone two types of one file would merge into one row and be counted once.
      auto types = store ? store->run_script(
                               "?[file_path, id] := *code_node{id, file_path, node_type}, node_type in [\"CLASS\", "
                               "\"STRUCT\", \"INTERFACE\", \"ENUM\"]",
                               datalog::Mode::ReadOnly)
                         : base::Result<datalog::QueryResult>(base::fail("no store"));
      // A failed query is not reported. The total stays 0 and the answer goes out without the
      // language note.
      if (types)
        for (const datalog::Row& row : types->rows) count_type(datalog_store::text_or_empty(row, 0));
    }
    if (total > 0) {
      std::string languages;
      for (const auto& [extension, count] : unread)
        languages += fmt::format("{}{}: {}", languages.empty() ? "" : ", ", extension, count);
      text += fmt::format(
          "\nThe pattern rules read Rust, TypeScript/JavaScript and Python types only: {} type(s) in other languages "
          "were not examined ({}).",
          total, languages);
    }
    return text;
  }
  std::string text = fmt::format("{} pattern instance(s) detected", rows.size());
  // The first number is the full count, the second the cut: 120 rows with a limit of 50 read "120
  // pattern instance(s) detected (showing top 50)".
  if (rows.size() > limit) text += fmt::format(" (showing top {})", limit);
  text += ":\n\n";
  for (std::size_t i = 0; i < rows.size() && i < limit; ++i) {
    const DetectedRow& row = rows[i];
    auto [severity, advice] = pattern_advice(row.pattern, row.confidence);
    text += fmt::format("{:<10} {:<26} {}:{}  (confidence {:.2f})\n", row.pattern, row.name, row.file_path,
                        row.start_line + 1, row.confidence);
    text += fmt::format("    evidence: {}\n", mcp_args::join_string_array(row.evidence));
    text += fmt::format("    suggestion [{}]: {}\n", severity, advice);
  }
  text += "\nAdvisory only \u2014 evidence-backed suggestions, never auto-applied.";
  return text;
}

// Cuts the first balanced JSON object out of the reply and parses just that, so prose before or
// after it does no harm. A proposal without files is an error, as there would be nothing to show
// or write.
base::Result<quality::Proposal> parse_proposal(std::string_view reply) {
  const auto open = reply.find('{');
  if (open == std::string_view::npos) return base::fail("no JSON object in proposal");
  // The scan begins on the opening brace, so depth is 1 after the first step. The loop ends as
  // soon as it returns to 0, which keeps the unsigned value from wrapping.
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  std::optional<std::size_t> close;
  for (std::size_t i = open; i < reply.size() && !close; ++i) {
    const char c = reply[i];
    // Braces inside strings must not count, since proposed file contents are full of them. In
    // {"a":"}"} the first closing brace is skipped and the second closes the object.
    if (in_string) {
      // A backslash covers exactly the next character: an escaped quote does not end the string,
      // and after an escaped backslash the next quote does.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{') ++depth;
    else if (c == '}' && --depth == 0) close = i;
  }
  // A reply that breaks off inside the object never gets back to depth 0 and ends here.
  if (!close) return base::fail("no JSON object in proposal");
  auto proposal = quality::Proposal::from_json_str(reply.substr(open, *close - open + 1));
  if (!proposal) return base::fail("proposal JSON parse failed: {}", proposal.error().message());
  if (proposal->files.empty()) return base::fail("proposal has no files to write");
  return proposal;
}

// Makes a single hunk without context lines from what lies between the common start and the common
// end. Old lines a, b, c against new lines a, x, y, c share one line at each end and give "@@ -2,1
// +2,2 @@", then -b, +x and +y.
std::string render_file_diff(std::string_view path, std::string_view current, std::string_view proposed) {
  if (current == proposed) return fmt::format("(no change to {})\n", path);
  const auto old_lines = base::split_lines(current);
  const auto new_lines = base::split_lines(proposed);
  // The texts differ but their lines do not, so the hunk would be empty; a message is returned in
  // its place.
  if (old_lines == new_lines) return fmt::format("(no line change to {})\n", path);
  std::size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() && old_lines[prefix] == new_lines[prefix]) ++prefix;
  std::size_t suffix = 0;
  // Taking the prefix off both sizes keeps the two ends from claiming the same line. With one old
  // line "a" and two new lines "a", the prefix is 1 and the suffix 0, so one added line is shown.
  while (suffix < old_lines.size() - prefix && suffix < new_lines.size() - prefix &&
         old_lines[old_lines.size() - 1 - suffix] == new_lines[new_lines.size() - 1 - suffix])
    ++suffix;
  std::string text = fmt::format("--- a/{}\n+++ b/{}\n@@ -{},{} +{},{} @@\n", path, path, prefix + 1,
                                 old_lines.size() - prefix - suffix, prefix + 1, new_lines.size() - prefix - suffix);
  for (std::size_t i = prefix; i < old_lines.size() - suffix; ++i) text += fmt::format("-{}\n", old_lines[i]);
  for (std::size_t i = prefix; i < new_lines.size() - suffix; ++i) text += fmt::format("+{}\n", new_lines[i]);
  return text;
}

// Looks up the detected type, reads its source, asks the model for a proposal and renders it as a
// diff. Without apply it stops there. With apply the order matters: path and guard checks, writer
// lock, backups, snapshot, writes, then history, so that each refusal comes before the first
// write.
mcp::ToolResult code_pattern_fix(mcp::McpServerState& state, const nlohmann::json& arguments) {
  if (!pattern_reasoning::env_flag("CV_PATTERNS_FIX"))
    return std::string("code_pattern_fix is disabled \u2014 set CV_PATTERNS_FIX=1 to enable.");
  auto provider = text_provider::from_env();
  if (!provider) return std::unexpected(std::string("no LLM provider configured (set CV_TEXT_PROVIDER + provider env)"));
  auto name = handlers_core::optional_text(arguments, "name");
  if (!name) return std::unexpected(std::string("missing 'name' (the God-Object type to split)"));
  const bool apply = handlers_core::boolean_or(arguments, "apply", false);
  std::string kind = handlers_core::optional_text(arguments, "kind").value_or("GodObject");
  if (kind != "GodObject" && kind != "ConsolidateSharedState")
    return std::unexpected(fmt::format("unknown kind '{}'; supported: GodObject, ConsolidateSharedState", kind));

  const fs::path& root = state.root;
  // The path is copied out of the block so that the backend lock is released before the file is
  // read and the model is asked.
  std::string fp;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    datalog_store::DatalogStore* store = access->backend->embedded_store();
    if (store == nullptr) return std::unexpected(std::string("code_pattern_fix requires the Datalog backend."));
    // kind goes into the query as it is, having just been limited to two fixed words; the name
    // comes from the caller and is passed through quote_string. If several types share the name,
    // the first row decides.
    auto found = store->run_script(
        fmt::format("?[fp] := *cg_pattern_instance{{anchor_node: a, pattern: \"{}\"}}, *code_node{{id: a, name: nm, "
                    "file_path: fp}}, nm = \"{}\"",
                    kind, datalog_store::quote_string(*name)),
        datalog::Mode::ReadOnly);
    if (!found) return std::unexpected(found.error().message());
    auto path = first_text(*found);
    if (!path) return std::unexpected(not_detected_message(kind, *name));
    fp = std::move(*path);
  }
  // The stored path is confined to the root like any other, and a refusal is carried into source,
  // so both failures share one error message.
  auto confined = base::confine_to_root(root, root / fp);
  auto source = confined ? base::read_file(*confined) : base::Result<std::string>(std::unexpected(confined.error()));
  if (!source) return std::unexpected(fmt::format("read {} failed: {}", fp, source.error().message()));

  std::string system, user;
  if (kind == "GodObject") {
    system = std::string(kGodObjectSystem);
    user = fmt::format(
        "God Object: `{}` in `{}`.\n\nCurrent source:\n```\n{}\n```\n\nPropose the split as the JSON object described.",
        *name, fp, *source);
  } else {
    std::vector<std::pair<std::string, std::string>> callers;
    {
      auto access = handlers_core::lock_backend(state);
      // Caller files are an extra. If the lock, the store or the query fails, the list stays empty
      // and the prompt says that no callers were provided, instead of the call failing.
      datalog_store::DatalogStore* store = access ? access->backend->embedded_store() : nullptr;
      auto rows = store == nullptr
                      ? base::Result<datalog::QueryResult>(base::fail("no store"))
                      : store->run_script(fmt::format("?[caller_name, caller_fp] := *code_node{{id: a, name: nm}}, "
                                                      "nm = \"{}\", *code_edge{{source: s, target: a, relation: "
                                                      "\"CALLS\"}}, *code_node{{id: s, name: caller_name, file_path: "
                                                      "caller_fp}}",
                                                      datalog_store::quote_string(*name)),
                                          datalog::Mode::ReadOnly);
      // The rows are already copied out of the store, so the lock is given back before up to five
      // or more files are read from disk.
      if (access) access->lock.unlock();
      std::set<std::string> tried;
      if (rows)
        for (const datalog::Row& row : rows->rows) {
          // Counts files that were read, so one that cannot be read does not use up a place.
          if (callers.size() == 5) break;
          if (row.size() < 2) continue;
          auto caller_fp = datalog_store::text_cell(row, 1);
          // The type's own file is already in the prompt, and tried lets a file through once even
          // when several of its functions call the type.
          if (!caller_fp || *caller_fp == fp || !tried.insert(*caller_fp).second) continue;
          auto text = handlers_core::read_project_file(root, *caller_fp);
          if (text) callers.emplace_back(*caller_fp, std::move(*text));
        }
    }
    std::tie(system, user) = consolidation_prompts(*name, fp, *source, callers);
  }

  auto reply = (*provider).generate(system, user, 2000);
  if (!reply) return std::unexpected(fmt::format("LLM proposal failed (nothing changed): {}", reply.error().message()));
  auto proposal = parse_proposal(*reply);
  if (!proposal)
    return std::unexpected(fmt::format("LLM proposal unparseable (nothing changed): {}", proposal.error().message()));

  std::string body;
  for (const quality::SplitType& type : proposal->types) {
    body += fmt::format("\u2022 {} \u2014 {}", type.name, type.responsibility);
    if (!type.methods.empty()) body += fmt::format("  [methods: {}]", fmt::join(type.methods, ", "));
    if (!type.fields.empty()) body += fmt::format("  [fields: {}]", fmt::join(type.fields, ", "));
    body += '\n';
  }
  body += '\n';
  for (const quality::ProposedFile& file : proposal->files) {
    // Stays empty for a new file, an unreadable one or a refused path, and the diff then shows the
    // whole content as added. path_problem is asked before reading, so text from a refused path
    // does not end up in the draft.
    std::string current;
    if (!path_problem(root, file.path))
      if (auto text = base::read_file(root / file.path)) current = std::move(*text);
    body += render_file_diff(file.path, current, file.content) + "\n";
  }
  if (!apply)
    return draft_title(kind, *name) + " (DRAFT \u2014 review before applying):\n\n" + body +
           "\nNothing written. Re-run with apply=true to write, then code_build / code_test to verify.";

  // From here on files may change, so the guard is asked here and not for a draft.
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  std::vector<std::string> guarded;
  // The whole list is checked before the first write, so one bad path refuses the entire proposal
  // and not just its own file.
  for (const quality::ProposedFile& file : proposal->files) {
    if (auto problem = path_problem(root, file.path)) return std::unexpected(*problem);
    // The guard matches patterns against the path as the file system sees
    // it: ".//secrets/k" and "secrets/./k" are both "secrets/k".
    guarded.push_back(fs::path(file.path).lexically_normal().generic_string());
  }
  if (auto refusal = handlers_refactor::check_danger_zone(state, guarded)) return std::unexpected(*refusal);

  // Taken after the slow model call and held until the function returns. Backups, snapshot, writes
  // and history all fall under it, so another holder of this lock cannot change a file between its
  // backup and its replacement.
  auto lock = snapshot::WriterLock::acquire(root);
  if (!lock) return std::unexpected(lock.error().one_line());
  // backups[i] belongs to proposal->files[i]; the write loop and rollback_writes both rely on the
  // shared index.
  std::vector<FileBackup> backups;
  for (const quality::ProposedFile& file : proposal->files) {
    FileBackup backup{root / file.path, std::nullopt};
    std::error_code ec;
    const auto status = fs::symlink_status(backup.full, ec);
    if (!ec && status.type() != fs::file_type::not_found) {
      auto text = base::read_file(backup.full);
      // A file that exists but cannot be read could not be restored later, so the change is
      // refused while nothing has been written.
      if (!text) return std::unexpected(snapshot_error(file.path, text.error().message()));
      backup.text = std::move(*text);
    }
    backups.push_back(std::move(backup));
  }
  // The files a model's proposal replaces may hold the user's uncommitted
  // work: they are kept as an operation of the edit history, so
  // code_revert puts them back.
  const std::string op_id = snapshot::new_op_id();
  // Paths are recorded in normal form, "./src//a.rs" as "src/a.rs", and the digests of the new
  // contents use the same keys, so the two arguments to the snapshot agree.
  std::vector<std::string> rels;
  std::map<std::string, std::string> new_digests;
  for (const quality::ProposedFile& file : proposal->files) {
    rels.push_back(fs::path(file.path).lexically_normal().generic_string());
    new_digests[rels.back()] = base::sha256_hex(file.content);
  }
  const std::string message = fmt::format("pattern_fix {} {}", kind, *name);
  // Has to come before the first write: afterwards the old contents would be gone from disk, and
  // the message could not say that nothing was written.
  if (auto kept = snapshot::create(root, op_id, message, rels, new_digests); !kept)
    return std::unexpected(fmt::format("snapshot failed (nothing written): {}", kept.error().one_line()));
  std::vector<std::string> written;
  for (std::size_t i = 0; i < proposal->files.size(); ++i) {
    const quality::ProposedFile& file = proposal->files[i];
    auto wrote = write_proposed_file(root, backups[i].full, file.content);
    if (!wrote) {
      // Passing i undoes the failed file and those before it. If the third of four writes fails, i
      // is 2, entries 0 to 2 are restored and the fourth was never touched.
      const bool clean = rollback_writes(root, backups, i);
      return std::unexpected(fmt::format("write {} failed: {} \u2014 {}", file.path, wrote.error().message(),
                                         clean ? "rolled back, nothing changed"
                                               : "ROLLBACK ALSO FAILED \u2014 the repo may be in a partial state; "
                                                 "check git"));
    }
    written.push_back(file.path);
  }
  // Stays empty unless the operation can still be reverted, so the reply does not offer an op_id
  // that is gone.
  std::string undo;
  const snapshot::HistoryEntry entry{op_id, snapshot::now_rfc3339(), message, "apply", written.size(), written.size(),
                                     std::nullopt};
  // A failure to log is not returned as an error, because the files are already in place; the
  // reply just lacks the undo line.
  if (auto logged = snapshot::append_history(root, entry); logged) {
    const auto [max_ops, max_bytes] = snapshot::history_caps();
    auto pruned = snapshot::prune(root, max_ops, max_bytes);
    // Pruning to the caps may drop the operation just recorded, so its id is looked up among the
    // dropped ones. If pruning itself fails, the hint is still given.
    if (!pruned || std::find(pruned->dropped.begin(), pruned->dropped.end(), op_id) == pruned->dropped.end())
      undo = fmt::format("\nUndo with code_revert(op_id=\"{}\").", op_id);
  }
  return fmt::format("Applied {} for `{}` \u2014 wrote {} file(s):\n  {}\n\nRun code_build / code_test to verify the "
                     "split compiles and passes.{}",
                     kind == "GodObject" ? "God-Object split" : "consolidation", *name, written.size(),
                     fmt::join(written, "\n  "), undo);
}

// An empty writer brings back the real write. The change takes effect from the next file on, since
// write_proposed_file reads the writer anew for each one.
void set_proposed_file_writer_for_testing(ProposedFileWriter writer) {
  std::lock_guard lock(writer_mutex);
  proposed_file_writer = std::move(writer);
}

}  // namespace handlers_patterns
