// The profile, rules and patterns tools; see project_rules.h.
#include "tools/workflow/project_rules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/output.h"
#include "base/state_files.h"
#include "base/text.h"
#include "mcp/enum_argument.h"
#include "tools/memory/instruction_file_writer.h"
#include "tools/navigation/conventions.h"
#include "workspace/profile_layers.h"

namespace handlers_build {
namespace {

namespace fs = std::filesystem;

// Answers three tool requests about a project's policy: its stored profile layers, its rules and
// its detected conventions. Rules and conventions meet in the graph: code_patterns can store each
// detected pattern as a note tagged "pattern" and with its scope, and code_rules prefers such
// notes, running the detector itself when none fits. Both go through lock_backend before they read
// the graph. The render functions turn the results into text, and the heading below is what lets a
// later write find and replace the block in CLAUDE.md.
constexpr std::string_view kPatternsHeading = "## AUTO-DETECTED PROJECT PATTERNS";

std::string no_profile_text() {
  // The console's address is a setting: without it the notice names none.
  const char* console = std::getenv("CVN_CONSOLE_URL");
  // A variable set to the empty text counts as unset, so the notice never ends in empty
  // parentheses.
  if (console && *console)
    return fmt::format("No project profile is set. Compose one on this project's page of the web console ({}).",
                       console);
  return "No project profile is set. Compose one on this project's page of the web console.";
}

// Each file of the graph once: the detection asks only which files,
// folders, extensions and imports there are, so one entry a file answers as
// every node of it would, without holding the node list. The store lists
// its files itself (a read of the file column, not of every node: 0.08 s
// against 0.17 s on a 240,000-node kernel subtree).
base::Result<std::vector<patterns::PatternEntry>> pattern_entries(const backend::Backend& graph) {
  auto files = graph.file_paths();
  if (!files) return std::unexpected(files.error());
  std::vector<patterns::PatternEntry> entries;
  entries.reserve(files->size());
  // The paths are moved out, so `files` must not be read after this loop. The second member stays
  // empty because an entry here stands for a whole file.
  for (auto& file : *files) entries.push_back({std::move(file), {}});
  return entries;
}

std::string dead_code_status(mcp::McpServerState& state) {
  // No review object and a review that needs a scan give the same text, so the reader gets one
  // instruction for both.
  if (!state.dead_code) return "⚠️  No scan yet — run `code_deadgame(action=\"scan\")` before shipping.";
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  auto status = state.dead_code->with_review([&](mcp::DeadGame& review) -> std::string {
    // This test has to come before the count: a review never scanned may hold no findings, and
    // zero open ones would then read as all reviewed.
    if (review.needs_scan(now)) return "⚠️  No scan yet — run `code_deadgame(action=\"scan\")` before shipping.";
    // Dismissed findings do not count. With five findings of which two are dismissed, the status
    // reports 3 unreviewed.
    auto open = std::count_if(review.findings.begin(), review.findings.end(), [](const auto& f) { return !f.dismissed; });
    if (open > 0)
      return fmt::format(
          "⚠️  {} unreviewed finding(s) — run `code_deadgame(action=\"show\")` and address or dismiss before shipping.",
          open);
    return "✅ All findings reviewed.";
  });
  // When the review gives no value the status is empty, and the footer then ends in a bare
  // "Current status: " while the rules above it are still delivered.
  return status ? *status : std::string();
}

// Follows text that already ends in a line break, so the leading one makes a blank line. Without
// it Markdown would take the "---" as underlining the last line into a heading.
std::string footer_after_notes(const std::string& status) {
  return fmt::format(
      "\n---\n## MANDATORY: DeadGame Code Health\nRule: ALWAYS run `code_deadgame(action=\"scan\")` at session start "
      "and review all CRITICAL/HIGH findings before marking any task complete.\nCurrent status: {}\n",
      status);
}

std::string footer_after_detection(const std::string& status) {
  return fmt::format(
      "\n\n---\n## MANDATORY: DeadGame Code Health\nRule: ALWAYS run `code_deadgame(action=\"scan\")` at the start of "
      "a session and review all CRITICAL/HIGH findings before marking any task complete.\nCurrent status: {}\n",
      status);
}

// The file with its old block cut out and the new one at the end.
std::string with_patterns_block(std::string_view existing, std::string_view block) {
  std::string remaining(existing);
  // The heading is matched as plain text and only its first occurrence is replaced, so changing
  // the constant would leave blocks written earlier in place beside the new one.
  if (std::size_t at = remaining.find(kPatternsHeading); at != std::string::npos) {
    // The old block runs to the next second-level heading or, without one, to the end of the file.
    // Its own "### " group headings do not stop the search, since "\n## " needs a blank after the
    // second "#". In "A, block, ## B" the result is A, then B, then the new block; text added by
    // hand inside the block goes with it.
    std::size_t end = remaining.find("\n## ", at + kPatternsHeading.size());
    remaining.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return std::string(base::trim_white_space(remaining)) + "\n\n" + std::string(block);
}

}  // namespace

std::vector<nlohmann::json> profile_layers(const std::vector<nlohmann::json>& layers, std::string_view type) {
  std::vector<nlohmann::json> selected;
  for (const auto& layer : layers) {
    if (!layer.is_object()) continue;
    auto found = layer.find("type");
    // The order of the tests matters: get_ref throws on a value that is not a string, so a layer
    // such as {"type": 5} is passed over here and does not fail the request.
    if (found != layer.end() && found->is_string() && found->get_ref<const std::string&>() == type)
      selected.push_back(layer);
  }
  return selected;
}

std::vector<backend::KnowledgeRecord> rule_matches(const std::vector<backend::KnowledgeRecord>& notes,
                                                   std::string_view scope) {
  std::vector<backend::KnowledgeRecord> selected;
  for (const auto& note : notes)
    if (std::find(note.tags.begin(), note.tags.end(), scope) != note.tags.end()) selected.push_back(note);
  return selected;
}

std::string render_scope_rules(const std::vector<patterns::ProjectPattern>& found, std::string_view scope) {
  // Pointers into `found`, which outlives them here; they spare copying the patterns and still
  // give the count for the last line.
  std::vector<const patterns::ProjectPattern*> kept;
  for (const auto& pattern : found)
    if (scope == "all" || pattern.scope == scope) kept.push_back(&pattern);
  if (kept.empty()) return fmt::format("No patterns detected for scope '{}'.\n", scope);
  std::string out = fmt::format("=== Project Rules ({}) ===\n\n", scope);
  for (const auto* pattern : kept) out += fmt::format("[{}] {}\n", pattern->category, pattern->rule);
  out += fmt::format("\n{} rules total.\n", kept.size());
  return out;
}

std::string render_patterns_block(const std::vector<patterns::ProjectPattern>& found) {
  // This answer lacks the heading, so it must not reach the instruction file, where a later write
  // could not find it. code_patterns returns before rendering when nothing was found.
  if (found.empty()) return "No patterns detected.\n";
  static constexpr std::array<std::string_view, 6> kOrder = {"frontend", "backend", "testing",
                                                             "naming",   "structure", "infra"};
  std::vector<std::string> groups(kOrder.begin(), kOrder.end());
  std::set<std::string> others;
  // Scopes outside the fixed order are collected so that no pattern is dropped. The set sorts them
  // and removes duplicates: scopes testing, zeta, docs and backend come out as BACKEND, TESTING,
  // DOCS, ZETA.
  for (const auto& pattern : found)
    if (std::find(kOrder.begin(), kOrder.end(), pattern.scope) == kOrder.end()) others.insert(pattern.scope);
  groups.insert(groups.end(), others.begin(), others.end());
  std::string out = std::string(kPatternsHeading) +
                    "\n\nThese rules were auto-generated by `cvn patterns` from scanning the actual codebase.\n"
                    "Claude MUST follow them. Re-run `cvn patterns --write` to refresh after major refactors.\n\n";
  for (const std::string& group : groups) {
    std::string lines;
    for (const auto& pattern : found)
      if (pattern.scope == group) lines += fmt::format("- **{}**: {}\n", pattern.category, pattern.rule);
    if (lines.empty()) continue;
    std::string heading = group;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a byte past ASCII can be in a signed char.
    for (char& c : heading) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Group headings must stay at the third level: with_patterns_block ends the old block at the
    // next "## " heading and would otherwise cut out the first group only.
    out += "### " + heading + "\n" + lines + "\n";
  }
  return out;
}

mcp::ToolResult code_profile(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
  const auto layers = load_profile_layers(state.root);
  std::error_code ignored;
  // Only the absence of both layers and file counts as no profile. A file that yields no layers
  // goes on to the empty-profile answer below, which can name the problem.
  if (layers.empty() && !fs::exists(base::state_folder(state.root) / "profile.json", ignored)) return no_profile_text();
  const auto type = handlers_core::optional_text(arguments, "type");
  const auto selected = type ? profile_layers(layers, *type) : layers;
  // A profile that is there but cannot be read is no empty profile: its
  // danger zones are unknown, not absent.
  if (selected.empty()) {
    std::string text = fmt::format("Profile is empty{}.", type ? fmt::format(" for type=\"{}\"", *type) : "");
    if (auto problem = handlers_build::profile_problem(state.root))
      text += fmt::format("\n\u26a0 .cvn/profile.json holds no readable layers: {}. Its danger zones and rules are "
                          "unknown; fix the file before relying on them.",
                          *problem);
    return text;
  }
  std::string out = "=== Project Profile ===\n\n";
  for (const auto& layer : selected) {
    // A layer without a text type or without a config is still shown, with these placeholders, so
    // the listing agrees with the layer count at the end.
    std::string label = "?";
    std::string config = "{}";
    if (layer.is_object()) {
      if (auto t = layer.find("type"); t != layer.end() && t->is_string()) label = t->get<std::string>();
      if (auto c = layer.find("config"); c != layer.end()) config = c->dump(2);
    }
    out += fmt::format("--- {} ---\n{}\n\n", label, config);
  }
  out += fmt::format(
      "{} layer(s). Consult these before editing files (danger zones), constructing prompts (agent persona, design "
      "system rules), or choosing models (agent layer).\n",
      selected.size());
  return out;
}

mcp::ToolResult code_rules(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
  auto scope_argument =
      mcp::enum_argument(arguments, "scope", {"frontend", "backend", "testing", "naming", "structure", "all"});
  // A scope outside the list is refused before the backend is locked.
  if (!scope_argument) return std::unexpected(scope_argument.error());
  const std::string scope = handlers_core::text_or(arguments, "scope", "all");
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto notes = (*access)->search_knowledge("pattern");
  std::vector<backend::KnowledgeRecord> selected;
  // A failed note search is not reported: `selected` stays empty and the detector answers. The
  // same happens when notes exist but none carries the scope as a tag, so a scope without stored
  // notes still gets rules.
  if (notes) selected = scope == "all" ? *notes : rule_matches(*notes, scope);
  if (!selected.empty()) {
    std::string out = fmt::format("=== Project Rules ({}) ===\n\n", scope);
    for (const auto& note : selected) out += fmt::format("[{}] {}\n", note.subject, note.note);
    out += fmt::format("\n{} rules from project graph.\n", selected.size());
    return out + footer_after_notes(dead_code_status(state));
  }
  auto entries = pattern_entries(**access);
  if (!entries) return std::unexpected(entries.error().message());
  const auto found = patterns::detect_project_patterns(state.root, *entries);
  return render_scope_rules(found, scope) + footer_after_detection(dead_code_status(state));
}

mcp::ToolResult code_patterns(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
  const bool write = handlers_core::boolean_or(arguments, "write", false);
  const bool claudemd = handlers_core::boolean_or(arguments, "claudemd", false);
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto entries = pattern_entries(**access);
  if (!entries) return std::unexpected(entries.error().message());
  const auto found = patterns::detect_project_patterns(state.root, *entries);
  // Returns before anything is written, so an empty detection leaves stored notes and an existing
  // block in CLAUDE.md as they were.
  if (found.empty()) return "No patterns detected. Index the project first with `cvn watch .`";
  std::string out;
  if (write) {
    std::size_t saved = 0;
    for (const auto& pattern : found) {
      // These tags are what code_rules relies on: the scope has to be a tag of its own for
      // rule_matches to select the note.
      auto stored = (*access)->save_knowledge(pattern.category, pattern.rule, pattern.linked_names,
                                              {"pattern", pattern.scope});
      // One failed save does not stop the others. If one of eight fails, the answer says 7 were
      // saved and the failure goes to the error output.
      if (stored) ++saved;
      else base::eprint("Failed to save pattern {}: {}\n", pattern.category, stored.error().message());
    }
    out += fmt::format("Saved {} patterns to project graph as KNOWLEDGE nodes.\n", saved);
    out += "They will auto-surface in code_context/code_related for linked code.\n\n";
  }
  const std::string block = render_patterns_block(found);
  if (claudemd) {
    const fs::path file = state.root / "CLAUDE.md";
    // Taken before the existence check and held through the write, so that looking, reading and
    // replacing form one step under the lock.
    auto lock = handlers_memory::lock_instruction_file(file);
    std::error_code missing;
    // exists follows links, so a link to a missing target looks absent; the second test keeps it
    // from being taken for a new file. The read then fails and the request ends with an error.
    const bool created = !fs::exists(file, missing) && !fs::is_symlink(file, missing);
    auto existing = created ? base::Result<std::string>(std::string()) : base::read_file(file);
    // A file that is there but cannot be read is never replaced by the
    // block alone: its content would be lost.
    if (!existing) return std::unexpected(existing.error().message());
    const std::string text = created ? block : with_patterns_block(*existing, block);
    if (auto written = handlers_memory::write_instruction_file(file, text, state.root); !written)
      return std::unexpected(written.error().one_line());
    out += created ? "Created CLAUDE.md with pattern rules.\n\n" : "Appended pattern rules to CLAUDE.md.\n\n";
  }
  return out + block;
}

}  // namespace handlers_build
