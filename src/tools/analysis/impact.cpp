// `code_impact`; see impact.h.
#include "tools/analysis/impact.h"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "mcp/path_matching.h"
#include "parse/call_rules.h"
#include "parse/language.h"
#include "parse/line_base.h"
#include "tools/navigation/called_as.h"
#include "tools/navigation/value_uses.h"
#include "tools/navigation/callers_being_linked.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/left_out_files.h"
#include "tools/navigation/list_filters.h"
#include "tools/navigation/namesake_definitions.h"
#include "tools/navigation/property_reads.h"
#include "tools/navigation/symbol_nodes.h"
#include "tools/navigation/unlinked_calls.h"

namespace handlers_analysis {
namespace {

constexpr std::string_view kRule =
    "──────────────────────────────────────────────────";

constexpr std::array<std::string_view, 4> kStructuralLabels = {"CLASS", "STRUCT", "TRAIT", "INTERFACE"};

// The forward-slash folders the callers list also drops, plus their
// back-slash endings, which Windows-made paths carry.
constexpr std::array<std::string_view, 3> kBackslashTestFolders = {"/test\\", "/tests\\", "/__tests__\\"};

struct Level {
  std::string_view name, emoji;
};
constexpr std::array<Level, 4> kLevels = {{{"CRITICAL", "🔴"}, {"HIGH", "🟠"}, {"MEDIUM", "🟡"}, {"LOW", "🟢"}}};

bool is_structural(std::string_view label, const std::optional<std::string>& relation) {
  if (relation) return *relation == "EXTENDS" || *relation == "IMPLEMENTS";
  for (std::string_view structural : kStructuralLabels)
    if (label == structural) return true;
  return false;
}

bool in_backslash_test_folder(std::string_view path) {
  for (std::string_view fragment : kBackslashTestFolders)
    if (path.find(fragment) != std::string_view::npos) return true;
  return false;
}

// The target's file with its script extensions taken off, as the report
// has always shown it.
std::string shown_target_file(std::string path) {
  for (std::string_view extension : {std::string_view(".tsx"), std::string_view(".ts"), std::string_view(".js")})
    while (path.ends_with(extension)) path.resize(path.size() - extension.size());
  return path;
}

std::size_t count_severity(const std::vector<backend::ImpactEntry>& entries, std::string_view severity) {
  std::size_t count = 0;
  for (const backend::ImpactEntry& entry : entries)
    if (entry.risk == severity) ++count;
  return count;
}

std::string entry_line(const backend::ImpactEntry& entry) {
  const std::string role =
      entry.framework_role && !entry.framework_role->empty() ? fmt::format(" [{}]", *entry.framework_role) : "";
  return fmt::format("  • {} ({}){} - {}:{} [dist={}, score={}, conf={}%]\n", entry.name, entry.node_type, role,
                     entry.file_path, graph::display_line(entry.start_line), entry.distance, entry.score,
                     confidence_percent(entry.confidence));
}

// The walk's depth: 3 when absent; a negative or ill-typed one is refused
// (read as 3 it answered another question than the one asked), and one
// past 32 bits walks as far as the widest depth does.
std::expected<std::uint32_t, std::string> impact_depth(const nlohmann::json& arguments) {
  auto depth = handlers_core::depth_argument(arguments, "depth", 3);
  if (!depth) return std::unexpected(std::move(depth.error()));
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*depth, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

bool keep_impact_entry(std::string_view label, const std::optional<std::string>& relation,
                       std::string_view file_path, std::string_view definition_file) {
  if (!is_structural(label, relation) && handlers_core::same_file_match(definition_file, file_path)) return false;
  if (handlers_core::has_test_file_suffix(file_path)) return false;
  return !handlers_core::is_in_test_folder(file_path) && !in_backslash_test_folder(file_path);
}

std::vector<backend::ImpactEntry> kept_impact_entries(const backend::ImpactResult& result) {
  std::vector<backend::ImpactEntry> kept;
  for (const backend::ImpactEntry& entry : result.entries)
    if (keep_impact_entry(entry.node_type, entry.relation, entry.file_path, result.file_path)) kept.push_back(entry);
  return kept;
}

std::string confidence_percent(float confidence) {
  const float percent = confidence * 100.0f;
  return fmt::format("{}", percent);
}

std::string render_impact(const backend::ImpactResult& result, const std::vector<backend::ImpactEntry>& kept,
                          std::uint32_t depth, std::string_view value_uses) {
  std::string out = fmt::format("💥 IMPACT ANALYSIS\n{}\n\n", kRule);
  // A target no node has keeps line 0: there is no row to convert.
  const std::int64_t target_line = result.file_path.empty() ? 0 : graph::display_line(result.start_line);
  out += fmt::format("Target: {} ({})\n", result.name, result.node_type);
  out += fmt::format("File: {} : line {}\n", shown_target_file(result.file_path), target_line);
  out += fmt::format("Depth: {} levels\n\n", depth);
  if (kept.empty() && !value_uses.empty()) {
    out += value_uses;
    return out;
  }
  // Depth 0 walks no level: "no dependencies, minimal impact" would be a
  // claim about code it never looked at.
  if (kept.empty() && depth == 0) {
    out += "Depth 0 follows no dependency: pass a depth of 1 or more to list what depends on this symbol.\n";
    return out;
  }
  if (kept.empty()) {
    out += "✅ No downstream dependencies found.\nChanges to this symbol have minimal impact.\n";
    return out;
  }

  std::uint32_t total = 0;
  for (const backend::ImpactEntry& entry : kept) total += entry.score;
  std::array<std::size_t, 4> counts{};
  for (std::size_t i = 0; i < kLevels.size(); ++i) counts[i] = count_severity(kept, kLevels[i].name);

  out += fmt::format("## Impact Summary\n\nTotal affected: {}\nTotal score: {} pts\n\n", kept.size(), total);
  for (std::size_t i = 0; i < kLevels.size(); ++i)
    out += fmt::format("{} {}: {}\n", kLevels[i].emoji, kLevels[i].name, counts[i]);
  out += "\n## Affected Code\n\n";

  for (std::size_t i = 0; i < kLevels.size(); ++i) {
    if (counts[i] == 0) continue;
    out += fmt::format("### {} {} ({})\n", kLevels[i].emoji, kLevels[i].name, counts[i]);
    std::size_t shown = 0;
    for (const backend::ImpactEntry& entry : kept) {
      if (entry.risk != kLevels[i].name) continue;
      if (shown++ < 10) out += entry_line(entry);
    }
    if (counts[i] > 10) out += fmt::format("  ... and {} more\n", counts[i] - 10);
    out += "\n";
  }

  out += fmt::format("{}\n", kRule);
  if (counts[0] > 0)
    out += "⚠️  HIGH RISK: Critical components affected. Test thoroughly!\n";
  else if (counts[1] > 0)
    out += "⚠️  MODERATE RISK: Review affected services carefully.\n";
  else
    out += "✅ LOW RISK: Changes are relatively isolated.\n";
  return out;
}

std::string left_out_note(const backend::ImpactResult& result) {
  // Only callers: the class that owns a method is its neighbourhood, and a
  // change to the method's signature leaves it as it is.
  std::size_t own = 0, tests = 0;
  for (const backend::ImpactEntry& entry : result.entries) {
    if (keep_impact_entry(entry.node_type, entry.relation, entry.file_path, result.file_path)) continue;
    const bool caller = entry.relation ? *entry.relation == "CALLS" : !is_structural(entry.node_type, std::nullopt);
    if (!caller) continue;
    if (handlers_core::has_test_file_suffix(entry.file_path) || handlers_core::is_in_test_folder(entry.file_path) ||
        in_backslash_test_folder(entry.file_path))
      ++tests;
    else
      ++own;
  }
  const std::size_t dropped = own + tests;
  if (dropped == 0) return {};
  const auto symbols = [](std::size_t n) { return fmt::format("{} symbol{}", n, n == 1 ? "" : "s"); };
  std::string where;
  if (own > 0) where = symbols(own) + " in its own file";
  if (tests > 0) where += own > 0 ? fmt::format(" and {} in test files", tests) : symbols(tests) + " in test files";
  return fmt::format(
      "\nNot counted above: {} that reach{} it. A change to its signature breaks them too; code_callers lists "
      "the direct ones.\n",
      where, dropped == 1 ? "es" : "");
}

std::string knowledge_section(const std::vector<backend::KnowledgeRecord>& notes) {
  if (notes.empty()) return {};
  std::string out = "\n--- Knowledge ---\n";
  for (const backend::KnowledgeRecord& note : notes) out += fmt::format("[{}] {}\n", note.subject, note.note);
  return out;
}

std::string insight_section(const std::vector<backend::InsightRecord>& insights) {
  if (insights.empty()) return {};
  std::string out = "\n--- Smelted Insights ---\n";
  for (const backend::InsightRecord& insight : insights)
    out += fmt::format("({}) --[{}]--> ({})  conf={:.2f}\n", insight.subject, insight.predicate, insight.object,
                       insight.confidence);
  return out;
}

mcp::ToolResult handle_code_impact(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext& context) {
  const nlohmann::json* name = handlers_core::argument_value(arguments, "name");
  if (!name || !name->is_string()) return std::unexpected(std::string("Missing name"));
  const std::string symbol = name->get<std::string>();
  const auto given_depth = impact_depth(arguments);
  if (!given_depth) return std::unexpected(given_depth.error());
  const std::uint32_t depth = *given_depth;

  // "Owner.method" walks from that class's method alone, as the other
  // symbol tools read the name; looked up before the lock below, which the
  // lookup may take itself.
  std::optional<std::string> member;
  // By name the walk starts from every definition of it; two static C
  // functions of one name in two files are two symbols, and a file hint
  // (with a line among same-named ones of that file) walks from one.
  std::string namesakes;
  {
    // As the other symbol tools read it: a path out of the project is
    // refused, an absolute one inside it is its project path.
    auto given_hint = handlers_core::file_hint_argument(state.root, arguments);
    if (!given_hint) return std::unexpected(std::move(given_hint.error()));
    const std::string file_hint = std::move(*given_hint);
    auto picked = handlers_core::picked_node(state, symbol, handlers_core::resolve_name, file_hint);
    if (picked && picked->node) {
      const mcp::SnapshotNodes* list = handlers_core::picked_list(*picked);
      mcp::KeptNode shown = *picked->node;
      if (const std::optional<std::int64_t> line = handlers_core::optional_integer(arguments, "line"); line && list) {
        auto at = handlers_core::definition_at_line(*list, shown, file_hint, *line);
        if (!at) return std::unexpected(at.error());
        shown = *at;
      }
      if (!file_hint.empty()) {
        if (!mcp::file_matches_hint(shown.file_path, file_hint))
          return std::unexpected(fmt::format("No definition of '{}' in a file matching '{}'", symbol, file_hint));
        member = std::string(shown.id);
      } else if (list && shown.name == symbol) {
        std::vector<mcp::KeptNode> others = handlers_core::namesake_definitions(*list, shown);
        if (!others.empty()) {
          std::vector<std::string> places = {fmt::format("{}:{}", shown.file_path,
                                                         graph::display_line(shown.start_line, shown.node_type))};
          for (const mcp::KeptNode& other : others)
            places.push_back(
                fmt::format("{}:{}", other.file_path, graph::display_line(other.start_line, other.node_type)));
          namesakes = fmt::format(
              "Note: {} definitions are named {} ({}); the report joins what reaches any of them. Pass file (and "
              "line) to walk from one.\n\n",
              places.size(), symbol, fmt::join(places, ", "));
        }
      }
    } else if (!file_hint.empty()) {
      return std::unexpected(fmt::format("No definition of '{}' in a file matching '{}'", symbol, file_hint));
    }
  }
  if (!member) member = handlers_core::owned_member_id(state, symbol);
  // A C++ member defined out of its class is stored qualified
  // (`Date::parse`): its bare name walks from it, as code_callers reads it.
  if (!member) member = handlers_core::qualified_node_id(state, symbol);
  // Held to the end: a project switch waits until the report is whole.
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(std::move(access.error()));
  // The callers still being linked after an edit of the symbol's file (its
  // nodes written under new ids lose their links until the watcher relinks
  // them, once the edits pause: longer under load): the walk misses them,
  // and "no downstream dependencies" then reads as a safe change. Read
  // before the walk, so that a linking ending in between leaves at most a
  // note too many, never a short report without one.
  const auto being_linked = (*access)->callers_being_linked(symbol);
  auto result = member ? (*access)->impact_of_node(*member, depth) : (*access)->impact(symbol, depth);
  if (!result) return handlers_core::backend_failure(result.error());
  // A default export imported under another name: the walk is the
  // definition's its calls are linked to.
  std::string called_as;
  if (result->file_path.empty() && result->node_type.empty() && !member)
    if (std::optional<backend::NodeRow> definition = handlers_core::definition_called_as(**access, symbol)) {
      result = (*access)->impact_of_node(definition->id, depth);
      if (!result) return handlers_core::backend_failure(result.error());
      called_as = handlers_core::called_as_lead(symbol, *definition);
    }
  // A name no node bears has no impact to tell: "no downstream
  // dependencies, minimal impact" would claim a check that never ran (a
  // misspelt name read as a safe change).
  if (result->file_path.empty() && result->node_type.empty())
    return std::unexpected(fmt::format("Symbol '{}' not found. Use code_search to find similar names.", symbol) +
                           handlers_core::left_out_files_note(state, symbol));

  const std::vector<backend::ImpactEntry> kept = kept_impact_entries(*result);
  // With no caller to count, a function stored in a table or passed as a
  // callback still runs from wherever that value is called.
  std::string value_note;
  // (A Python property is read, not called or handed on: its reads are
  // what run it.)
  if (kept.empty() && result->node_type == "METHOD" &&
      parser::language_of_path(result->file_path) == parser::Language::Python) {
    const std::string_view attribute = parser::short_callee_name(result->name);
    const std::vector<handlers_core::PropertyDefinition> properties =
        handlers_core::python_properties_named(**access, attribute, result->file_path);
    if (!properties.empty())
      value_note = "⚠️  " + std::string(base::trim_white_space(handlers_core::property_reads_note(
                                attribute, properties, handlers_core::python_attribute_reads(state.root, attribute, 10)))) +
                   "\n";
  }
  if (value_note.empty() && kept.empty() && (result->node_type == "FUNCTION" || result->node_type == "METHOD")) {
    // Walked from the definition a hint picked, a namesake's uses in its
    // own file (its own static's) are left out.
    const bool hinted = !handlers_core::file_hint_argument(state.root, arguments).value_or("").empty();
    const std::string asked_file = hinted ? result->file_path : std::string();
    const std::string_view short_name = parser::short_callee_name(result->name);
    // A setter runs where its property is assigned.
    const bool setter = handlers_core::defines_setter(state.root, result->file_path, result->start_line, short_name);
    handlers_core::ValueUses uses = handlers_core::uses_of_asked_definitions(
        **access, result->name, asked_file,
        handlers_core::value_uses(context, state.root, short_name, 2000,
                                  handlers_core::own_unit_files(**access, state.root, result->name, asked_file),
                                  setter),
        10);
    // A pointer stored in a field runs wherever that field is called.
    handlers_core::add_calls_through_fields(context, state.root, uses, 10);
    handlers_core::settle_calls_through_fields(**access, state.root, uses, 10);
    value_note = handlers_core::value_uses_note(
        short_name, uses,
        handlers_core::defines_getter(state.root, result->file_path, result->start_line, short_name), setter);
  }
  std::string report = render_impact(*result, kept, depth, value_note) + left_out_note(*result);
  if (!called_as.empty()) report = called_as + report;
  if (!namesakes.empty())
    if (const std::size_t body = report.find("Depth: "); body != std::string::npos)
      if (const std::size_t after = report.find("\n\n", body); after != std::string::npos)
        report.insert(after + 2, namesakes);
  // Calls of the name on objects of unknown type have no edge, so a
  // "low risk" or "no dependencies" above may leave them out.
  // (The report ends its last line; the note's opening blank line is one.)
  if (std::string note = handlers_core::unlinked_calls_note(**access, symbol, result->file_path, kept.size());
      !note.empty())
    report += note.substr(1);
  // (The report lists no caller as the callers list does: every due caller
  // is told, listed by an old link still standing or not.)
  if (being_linked)
    if (std::string note = handlers_core::render_callers_being_linked(parser::short_callee_name(symbol), *being_linked,
                                                                      result->file_path, "");
        !note.empty())
      report += note.substr(1);
  if (kept.empty()) return report;
  if (auto notes = (*access)->knowledge_about(symbol)) report += knowledge_section(*notes);
  if (auto insights = (*access)->recall_insights(symbol)) report += insight_section(*insights);
  return report;
}

}  // namespace handlers_analysis
