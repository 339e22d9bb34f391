// `code_type_usages`; see type_usages_tool.h.
#include "tools/analysis/type_usages_tool.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <utility>
#include <charconv>

#include <fmt/format.h>

#include "backend/graph_service/graph_service_store.h"
#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/shared_patterns.h"
#include "base/text.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/line_base.h"
#include "tools/navigation/search_child.h"
#include "tools/analysis/taint_tool.h"
#include "tools/analysis/type_reference_rows.h"
#include "tools/navigation/conventions.h"

namespace handlers_analysis {
namespace {

constexpr std::size_t kShownPerGroup = 15;

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::int64_t line_number(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
      value > static_cast<std::uint64_t>(INT64_MAX))
    return 0;
  return static_cast<std::int64_t>(value);
}

std::string_view sign_of(std::string_view key) {
  if (key == "return") return "📤";
  if (key == "variable") return "📦";
  if (key == "parameter") return "📥";
  return "•";
}

std::string shown_text(std::string_view text) {
  if (text.size() <= 60) return std::string(text);
  return fmt::format("{}...", backend::truncate_at_char_boundary(text, 57));
}

// A use found in a file, appended as add_search_hits appends a hit: a kind
// the filter drops and a place already listed are left out.
void add_use(TypeUseRecord use, const std::optional<std::string>& usage_kind, std::vector<TypeUseRecord>& records) {
  if (usage_kind && *usage_kind != "all" && *usage_kind != use.key) return;
  const bool listed = std::ranges::any_of(
      records, [&](const TypeUseRecord& known) { return known.file == use.file && known.line == use.line; });
  if (!listed) records.push_back(std::move(use));
}

// Threads reading files beside the call's own: a type named all over a
// large tree (C's list_head: 4,500 files of Linux) is a parse per file.
constexpr std::size_t kMostReadingThreads = 4;
// Files below this are read on the call's thread alone.
constexpr std::size_t kFilesPerThread = 64;

// One file's uses of the type, in line order.
std::vector<TypeUseRecord> file_type_references(const std::filesystem::path& root, std::string_view file,
                                                std::string_view type_name) {
  std::vector<TypeUseRecord> uses;
  auto text = base::read_file(root / std::filesystem::path(std::string(file)));
  if (!text) return uses;
  const std::string content = base::lossy_utf8(*text);
  const std::vector<TypeReference> found = type_references(cfg::pass_language(file, content), content, type_name);
  if (found.empty()) return uses;
  const std::vector<std::string_view> file_lines = base::split_lines(content);
  for (const TypeReference& reference : found) {
    if (reference.row >= file_lines.size()) continue;
    const std::string_view line_text = base::trim_white_space(file_lines[reference.row]);
    const std::string_view kind = reference.kind.empty() ? classify_type_use(line_text) : reference.kind;
    uses.push_back({std::string(file), std::string(line_text),
                    graph::display_line(static_cast<std::int64_t>(reference.row)), std::string(kind)});
  }
  return uses;
}

// The places the files name the type, files in path order and lines in
// file order. TypeScript's lines are classed by their text; the other
// languages' by what their syntax trees say the type is for.
void add_type_references(const std::filesystem::path& root, std::vector<std::string_view> files,
                         std::string_view type_name, const std::optional<std::string>& usage_kind,
                         std::vector<TypeUseRecord>& records) {
  std::ranges::sort(files);
  std::vector<std::vector<TypeUseRecord>> of_file(files.size());
  std::atomic<std::size_t> next{0};
  auto read_files = [&] {
    for (std::size_t at = next++; at < files.size(); at = next++)
      of_file[at] = file_type_references(root, files[at], type_name);
  };
  const std::size_t threads = std::min(kMostReadingThreads, files.size() / kFilesPerThread);
  std::vector<std::future<void>> beside;
  for (std::size_t at = 0; at < threads; ++at) beside.push_back(std::async(std::launch::async, read_files));
  read_files();
  for (std::future<void>& done : beside) done.get();
  // (Compared through a set: thousands of uses would make add_use's scan
  // of the list a square of them.)
  std::set<std::pair<std::string, std::int64_t>> listed;
  for (const TypeUseRecord& record : records) listed.emplace(record.file, record.line);
  for (std::vector<TypeUseRecord>& uses : of_file)
    for (TypeUseRecord& use : uses) {
      if (usage_kind && *usage_kind != "all" && *usage_kind != use.key) continue;
      if (listed.emplace(use.file, use.line).second) records.push_back(std::move(use));
    }
}

}  // namespace

std::string_view classify_type_use(std::string_view text) {
  if (has(text, "(") && has(text, ":")) return "parameter";
  if (has(text, "->") || has(text, "=>") || has(text, "):")) return "return";
  return "variable";
}

void add_search_hits(std::string_view output, const std::optional<std::string>& usage_kind,
                     std::vector<TypeUseRecord>& records) {
  for (std::string_view line : base::split_lines(output)) {
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view file = line.substr(0, first);
    const std::int64_t number = line_number(line.substr(first + 1, second - first - 1));
    const std::string_view text = base::trim_white_space(line.substr(second + 1));
    add_use({std::string(file), std::string(text), number, std::string(classify_type_use(text))}, usage_kind,
            records);
  }
}

std::string render_type_usages(const std::vector<TypeUseRecord>& records) {
  if (records.empty()) return "❌ No usages found.\n";
  // Groups in the order their key first appears.
  std::vector<std::string_view> keys;
  for (const TypeUseRecord& record : records)
    if (std::ranges::find(keys, record.key) == keys.end()) keys.push_back(record.key);
  std::string out = fmt::format("Found {} usages:\n\n", records.size());
  for (std::string_view key : keys) {
    std::vector<const TypeUseRecord*> group;
    for (const TypeUseRecord& record : records)
      if (record.key == key) group.push_back(&record);
    out += fmt::format("## {} {} ({})\n", sign_of(key), base::ascii_upper(key), group.size());
    for (std::size_t at = 0; at < group.size() && at < kShownPerGroup; ++at)
      out += fmt::format("  • {}:{} - {}\n", group[at]->file, group[at]->line, shown_text(group[at]->text));
    if (group.size() > kShownPerGroup) out += fmt::format("  ... and {} more\n", group.size() - kShownPerGroup);
    out += "\n";
  }
  return out;
}

mcp::ToolResult handle_code_type_usages(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context) {
  const std::optional<std::string> name = handlers_core::optional_text(arguments, "name");
  if (!name) return std::unexpected(std::string("Missing name"));
  const std::optional<std::string> usage_kind = handlers_core::optional_text(arguments, "usage_kind");
  const std::filesystem::path root = state.root;

  std::string out = fmt::format("TYPE USAGES\n\nType: {}\n", *name);
  if (usage_kind) out += fmt::format("Filter: {} only\n", *usage_kind);
  out += "\n";

  std::vector<TypeUseRecord> records;
  {
    // Only the graph look-up needs the lock; the search runs without it.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto users = (*access)->type_users(*name, usage_kind);
    if (!users) return std::unexpected(users.error().message());
    for (const auto& user : *users)
      records.push_back({analysis_display_path(root, user.file_path), user.name,
                         graph::display_line(user.start_line, user.kind), user.kind});
  }

  // rg picks the files that hold the name as a word; their syntax trees say
  // where it stands as a type. A line pattern (": Foo", "<Foo>", "Foo[]")
  // missed `Foo | null`, `Map<K, Foo>`, `extends Foo<T>` and `as Foo`, and
  // took the name in comments and strings for uses.
  std::vector<std::string> options{"-l", "-w"};
  for (const std::string& glob : base::typed_source_globs()) options.insert(options.end(), {"--glob", glob});
  if (auto search = handlers_core::run_rg(context, root, std::move(options), base::escape_rg_regex(*name)))
    add_type_references(root, handlers_core::output_lines(search->output), *name, usage_kind, records);
  return out + render_type_usages(records);
}

}  // namespace handlers_analysis
