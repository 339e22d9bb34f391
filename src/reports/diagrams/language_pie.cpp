// The "languages" view: a pie chart of the project's source bytes by
// language, small shares merged into "Other".
#include <algorithm>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "reports/diagrams/views.h"
#include "workspace/agent_instructions.h"

namespace diagrams {
namespace {

namespace fs = std::filesystem;

// Larger files are skipped entirely, not cut to this size, so one huge data file cannot dominate
// the chart.
constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

// Built once on first use. Keys are lower case without the dot, so look up lower-cased extensions.
// The values view string literals, which is why they can be returned and used as map keys without
// copying.
const std::unordered_map<std::string, std::string_view>& language_by_extension() {
  static const std::unordered_map<std::string, std::string_view> table = [] {
    const std::vector<std::pair<std::string_view, std::vector<std::string>>> rows = {
        {"C", {"c", "h"}},
        {"C++", {"cc", "hh", "cpp", "cxx", "hpp"}},
        {"C#", {"cs"}},
        {"CSS", {"css", "scss", "sass", "less"}},
        {"Dart", {"dart"}},
        {"Dockerfile", {"dockerfile"}},
        {"Elixir", {"ex", "exs"}},
        {"Erlang", {"erl", "hrl"}},
        {"Go", {"go"}},
        {"GraphQL", {"gql", "graphql"}},
        {"Haskell", {"hs"}},
        {"HTML", {"htm", "html"}},
        {"Java", {"java"}},
        {"JavaScript", {"js", "jsx", "mjs", "cjs"}},
        {"JSON", {"json"}},
        {"Kotlin", {"kt", "kts"}},
        {"Lua", {"lua"}},
        {"Markdown", {"md", "mdx", "markdown"}},
        {"OCaml", {"ml", "mli"}},
        {"PHP", {"php"}},
        {"PowerShell", {"ps1", "psm1"}},
        {"Protocol Buffers", {"proto"}},
        {"Python", {"py", "pyi"}},
        {"R", {"r", "rmd"}},
        {"reStructuredText", {"rst"}},
        {"Ruby", {"rb"}},
        {"Rust", {"rs"}},
        {"Scala", {"sc", "scala"}},
        {"Shell", {"sh", "bash", "zsh"}},
        {"SQL", {"sql"}},
        {"Svelte", {"svelte"}},
        {"Swift", {"swift"}},
        {"Astro", {"astro"}},
        {"Terraform", {"tf", "tfvars"}},
        {"TeX", {"tex"}},
        {"TOML", {"toml"}},
        {"TypeScript", {"ts", "tsx", "mts", "cts"}},
        {"Vue", {"vue"}},
        {"YAML", {"yml", "yaml"}},
    };
    std::unordered_map<std::string, std::string_view> table;
    for (const auto& [language, extensions] : rows)
      for (const std::string& extension : extensions) table.emplace(extension, language);
    return table;
  }();
  return table;
}

// The bare file name is tested before the extension, since "Dockerfile" has none. "a.test.TS" is
// cut at its last dot and lower-cased to "ts", giving TypeScript; ".gitignore" has its only dot in
// front and gives nothing.
std::optional<std::string_view> language_of(const std::string& file_name) {
  if (base::ascii_lower(file_name) == "dockerfile") return "Dockerfile";
  const size_t dot = file_name.rfind('.');
  if (file_name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
  auto found = language_by_extension().find(base::ascii_lower(file_name.substr(dot + 1)));
  if (found == language_by_extension().end()) return std::nullopt;
  return found->second;
}

// The bytes of the project's own text in a file. The instruction block cvn
// writes at the top of the root's CLAUDE.md (`cvn init`, the MCP server's
// first start) is cvn's, not the project's: 12 kB of it made a small
// Python project "93% Markdown". The user's text below the block counts.
std::uintmax_t project_bytes(const fs::path& root, const fs::path& file, std::uintmax_t size) {
  // Compares the whole relative path, so a CLAUDE.md in a subfolder counts in full.
  if (file.lexically_relative(root) != "CLAUDE.md") return size;
  const std::string_view block = workspace::CLAUDE_MD_TEMPLATE;
  // A file shorter than the block cannot start with it, which saves reading it.
  if (size < block.size()) return size;
  auto text = base::read_file(file);
  // An unreadable file, or one whose block differs in any byte, counts at its full size.
  if (!text || !std::string_view(*text).starts_with(block)) return size;
  std::string_view rest = std::string_view(*text).substr(block.size());
  // What `cvn init` puts between its block and the text it found there.
  constexpr std::string_view kSeparator = "\n\n---\n\n";
  // The separator is 7 bytes: a file of block, separator and 300 bytes of user text counts as 300.
  // A file holding just the block gives 0, which the caller skips.
  if (rest.starts_with(kSeparator)) rest.remove_prefix(kSeparator.size());
  return rest.size();
}

}  // namespace

// Walks the tree adding up bytes per language, then turns the sums into percentages. A root that
// cannot be opened ends the walk at once and yields the placeholder chart.
std::string language_pie(const fs::path& root, const std::vector<std::string>& exclude_paths) {
  std::map<std::string_view, std::uint64_t> bytes;
  std::uint64_t total = 0;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    if (is_excluded(root, entry.path(), exclude_paths)) {
      // Stopping the descent matters most for linked worktrees: is_excluded recognises only the
      // worktree folder itself, not the files below it. Symlinked folders are not entered by this
      // iterator anyway. An error set here is overwritten by the increment before the loop tests
      // it.
      if (entry.is_directory(error) && !entry.is_symlink(error)) walk.disable_recursion_pending();
      continue;
    }
    // Kept apart from the walk's own error, so a file whose status cannot be read is skipped
    // without ending the walk.
    std::error_code status_error;
    if (entry.is_symlink(status_error) || !entry.is_regular_file(status_error)) continue;
    const std::uintmax_t size = entry.file_size(status_error);
    if (status_error || size == 0 || size > kMaxFileBytes) continue;
    auto language = language_of(entry.path().filename().string());
    if (!language) continue;
    const std::uintmax_t counted = project_bytes(root, entry.path(), size);
    if (counted == 0) continue;
    bytes[*language] += counted;
    total += counted;
  }
  // Returning here also keeps the division by the total below from dividing by zero.
  if (total == 0) return "pie title Languages\n    \"Empty project\" : 1\n";
  std::vector<std::pair<std::string_view, double>> slices;
  double other = 0;
  for (const auto& [language, count] : bytes) {
    // With 900 bytes of Python, 95 of JSON and 5 of CSS the shares are 90.0, 9.5 and 0.5; CSS
    // falls under 1.0 and goes to "Other". A share of exactly 1.0 keeps its own slice.
    const double share = static_cast<double>(count) / static_cast<double>(total) * 100.0;
    if (share < 1.0)
      other += share;
    else
      slices.emplace_back(language, share);
  }
  // The map delivers languages in name order and the sort is stable, so equal shares stay
  // alphabetical.
  std::stable_sort(slices.begin(), slices.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // Appended after the sort, so "Other" comes last even when it is bigger than some named slices.
  if (other > 0) slices.emplace_back("Other", other);
  std::string out = "pie showData title Languages\n";
  for (const auto& [language, share] : slices) out += fmt::format("    \"{}\" : {:.1f}\n", language, share);
  return out;
}

}  // namespace diagrams
