// See rename_symbol.h.
#include "tools/refactor/rename_symbol.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "snapshot/project_path.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/writer_lock.h"
#include "tools/navigation/conventions.h"
#include "tools/refactor/danger_zone.h"
#include "tools/refactor/refactor_common.h"

namespace handlers_refactor {

namespace {

struct Location {
  std::string file;  // root-relative, one form
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string kind;
};

std::uint64_t parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 19) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

const std::vector<std::string> kSearchGlobs = {"*.ts", "*.tsx", "*.js", "*.jsx", "*.rs", "*.go", "*.py"};

}  // namespace

mcp::ToolResult handle_code_rename_symbol(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto old_name = handlers_core::optional_text(arguments, "old_name");
  if (!old_name || old_name->empty()) return std::unexpected(std::string("Missing old_name"));
  auto new_name = handlers_core::optional_text(arguments, "new_name");
  if (!new_name) return std::unexpected(std::string("Missing new_name"));
  const bool dry_run = handlers_core::boolean_or(arguments, "dry_run", true);
  if (!dry_run)
    if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);

  const std::string rule = separator();
  std::string out = "\U0001f504 RENAME SYMBOL\n" + rule + "\n\n" +
                    fmt::format("Renaming: {} \u2192 {}\n", *old_name, *new_name) +
                    fmt::format("Mode: {}\n\n", dry_run ? "DRY RUN (preview)" : "APPLY CHANGES");

  std::vector<backend::ReferenceSite> references;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    auto found = (*access)->references_to(*old_name);
    if (!found) return handlers_core::backend_failure(found.error());
    references = std::move(*found);
  }

  std::vector<Location> locations;
  std::vector<std::pair<std::string, std::string>> errors;
  std::map<std::string, snapshot::ProjectPath> paths;
  // Each spelling is confined once, however many hits it has.
  std::map<std::string, std::optional<std::string>> admitted;
  const snapshot::ProjectPathResolver resolver(state.root);
  std::vector<std::string> rg_args = {"-n", "--word-regexp"};
  for (const std::string& glob : kSearchGlobs) {
    rg_args.push_back("--glob");
    rg_args.push_back(glob);
  }
  rg_args.push_back("--");
  rg_args.push_back(escape_pattern(*old_name));
  // Every spelling met below is confined up front, a few at a time; the
  // answers are then taken in the order the hits come.
  const std::optional<base::ProcessOutput> searched = run_rg(state.root, rg_args);
  const std::vector<std::string> searched_lines =
      searched ? output_lines(searched->stdout_text) : std::vector<std::string>();
  std::map<std::string, base::Result<snapshot::ProjectPath>> confined;
  {
    std::vector<std::string> spellings;
    auto want = [&](const std::string& raw) {
      if (confined.try_emplace(raw, base::fail("not confined")).second) spellings.push_back(raw);
    };
    for (const auto& ref : references) want(ref.file_path);
    for (const std::string& line : searched_lines) {
      const size_t first = line.find(':');
      if (first == std::string::npos || line.find(':', first + 1) == std::string::npos) continue;
      want(line.substr(0, first));
    }
    std::vector<base::Result<snapshot::ProjectPath>> answers(spellings.size(), base::fail("not confined"));
    for_each_in_parallel(spellings.size(), [&](std::size_t i) { answers[i] = resolver.confine(spellings[i]); });
    for (std::size_t i = 0; i < spellings.size(); ++i) confined.at(spellings[i]) = std::move(answers[i]);
  }
  auto admit = [&](const std::string& raw) -> std::optional<std::string> {
    if (auto known = admitted.find(raw); known != admitted.end()) return known->second;
    std::optional<std::string>& slot = admitted[raw];
    const base::Result<snapshot::ProjectPath>& path = confined.at(raw);
    if (!path) {
      if (std::none_of(errors.begin(), errors.end(), [&](const auto& e) { return e.first == raw; }))
      {
        std::string reason = path.error().one_line();
        if (reason.starts_with(raw + ": ")) reason.erase(0, raw.size() + 2);
        errors.emplace_back(raw, reason);
      }
      return std::nullopt;
    }
    paths.emplace(path->rel, *path);
    slot = path->rel;
    return slot;
  };
  // Graph references stay as they are, repeats included; a text hit on a
  // (file, line) already gathered is dropped.
  std::set<std::pair<std::string, std::uint64_t>> seen;
  for (const auto& ref : references) {
    auto rel = admit(ref.file_path);
    if (!rel) continue;
    const auto line = static_cast<std::uint64_t>(std::max<std::int64_t>(ref.start_line, 0));
    seen.emplace(*rel, line);
    locations.push_back({*rel, line, static_cast<std::uint64_t>(std::max<std::int64_t>(ref.start_col, 0)), ref.relation});
  }

  if (searched) {
    for (const std::string& line : searched_lines) {
      const size_t first = line.find(':');
      if (first == std::string::npos) continue;
      const size_t second = line.find(':', first + 1);
      if (second == std::string::npos) continue;
      auto rel = admit(line.substr(0, first));
      if (!rel) continue;
      const std::uint64_t number = parse_unsigned(std::string_view(line).substr(first + 1, second - first - 1));
      const std::string_view text = std::string_view(line).substr(second + 1);
      const size_t at = text.find(*old_name);
      if (seen.emplace(*rel, number).second) locations.push_back({*rel, number, at == std::string_view::npos ? 0 : at, "source"});
    }
  }

  auto error_block = [&] {
    std::string block = "\n\u274c Errors:\n";
    for (const auto& [file, message] : errors) block += fmt::format("  \u2022 {}: {}\n", file, message);
    return block;
  };
  if (locations.empty()) {
    out += "\u274c No references found for symbol.\n";
    if (!errors.empty()) out += error_block();
    return out;
  }
  std::stable_sort(locations.begin(), locations.end(), [](const Location& a, const Location& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  out += fmt::format("Found {} locations:\n\n", locations.size());
  std::vector<std::string> files;
  for (size_t i = 0; i < locations.size(); ++i) {
    if (i == 0 || locations[i].file != locations[i - 1].file) {
      if (i) out += "\n";
      out += fmt::format("## {}\n", locations[i].file);
      files.push_back(locations[i].file);
    }
    out += fmt::format("  \u2022 Line {}, Col {} [{}]\n", locations[i].line, locations[i].column, locations[i].kind);
  }
  out += "\n";

  if (dry_run) {
    if (!errors.empty()) out += error_block().substr(1) + "\n";
    out += rule + "\n\u26a0\ufe0f  DRY RUN - No changes made.\nSet dry_run=false to apply changes.\n";
    return out;
  }

  auto pattern = base::Regex::compile(pcre_word_pattern(*old_name));
  if (!pattern) return out + fmt::format("Failed to build rename regex: {}\n", pattern.error().one_line());
  if (auto refusal = check_danger_zone(state, files)) return std::unexpected(*refusal);

  auto lock = snapshot::WriterLock::acquire(state.root);
  if (!lock) return std::unexpected(lock.error().one_line());
  std::vector<std::pair<std::string, std::size_t>> modified;
  for (const std::string& file : files) {
    const snapshot::ProjectPath& path = paths.at(file);
    auto text = base::read_file(path.disk);
    if (text && !base::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
    if (!text) {
      errors.emplace_back(file, text.error().one_line());
      continue;
    }
    const auto matches = pattern->find_all(*text);
    std::string replaced;
    size_t copied = 0;
    for (const auto& match : matches) {
      replaced.append(*text, copied, match.begin() - copied);
      replaced += *new_name;
      copied = match.end();
    }
    replaced.append(*text, copied);
    if (replaced == *text) continue;
    if (auto ok = snapshot::write_project_file(path.disk, replaced); !ok) {
      errors.emplace_back(file, ok.error().one_line());
      continue;
    }
    modified.emplace_back(file, matches.size());
  }

  out += rule + "\n";
  if (!modified.empty()) {
    std::vector<std::string> names;
    for (const auto& [file, count] : modified) names.push_back(file);
    record_provenance(state, "rename_symbol", "", fmt::format("rename {} -> {}", *old_name, *new_name), names,
                      modified.size(), "ok");
    out += fmt::format("\u2705 APPLIED \u2014 {} file(s) edited:\n", modified.size());
    for (const auto& [file, count] : modified)
      out += fmt::format("  \u2022 {} ({} occurrence{})\n", file, count, plural(count));
  } else if (!errors.empty()) {
    out += "\u274c NOT APPLIED \u2014 0 file(s) edited:\n";
  }
  if (!errors.empty()) out += error_block();
  if (!modified.empty() || !errors.empty())
    out += "\nReindex with `cvn watch .` (or restart MCP) to refresh the graph.\n";
  else
    out += "\u26a0\ufe0f  No files were modified \u2014 symbol may already use the new name.\n";
  return out;
}

}  // namespace handlers_refactor
