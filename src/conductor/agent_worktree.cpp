#include "conductor/agent_worktree.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "conductor/git_helpers.h"
#include "conductor/json_text.h"
#include "index/auto_index.h"
#include "workspace/agent_instructions.h"
#include "workspace/current_exe_path.h"
#include "workspace/project_config_record.h"

namespace squad {
namespace {

void add_ignore_line(const std::filesystem::path& file, std::string_view entry) {
  std::string text;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    auto read = base::read_file_within(file, file.parent_path());
    if (!read) return;
    text = std::move(*read);
  }
  for (auto line : base::split_lines(text)) {
    if (base::trim_white_space(line) == entry) return;
  }
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  text += std::string(entry) + "\n";
  (void)base::write_file_atomically(file, text, {.links_within = file.parent_path()});
}

// The files of the list that git tracks in the worktree, marked so that
// the worktree's rewrite of them stays out of status and commits. Nothing
// happens outside a repository or when git fails.
void keep_rewrites_out_of_commits(const std::filesystem::path& worktree, const std::vector<std::string>& files) {
  std::vector<std::string> args = {"ls-files", "--"};
  args.insert(args.end(), files.begin(), files.end());
  auto listed = conductor::run_git(worktree, args);
  if (!listed || !listed->success()) return;
  std::vector<std::string> tracked = {"update-index", "--skip-worktree", "--"};
  const std::string names = base::lossy_utf8(listed->stdout_text);
  for (auto line : base::split_lines(names))
    if (!base::trim_white_space(line).empty()) tracked.emplace_back(line);
  if (tracked.size() > 3) (void)conductor::run_git(worktree, tracked);
}

}  // namespace

bool is_squad_written_path(std::string_view path) {
  static constexpr std::string_view kFiles[] = {".mcp.json", ".claude/settings.local.json", "CLAUDE.md", ".cvn.json",
                                                ".cvnignore"};
  static constexpr std::string_view kFolders[] = {".cvn/", ".conductor/"};
  if (std::find(std::begin(kFiles), std::end(kFiles), path) != std::end(kFiles)) return true;
  return std::any_of(std::begin(kFolders), std::end(kFolders),
                     [&](std::string_view folder) { return path.starts_with(folder); });
}

void ignore_conductor_dir(const std::filesystem::path& root) {
  add_ignore_line(root / ".gitignore", ".conductor/");
  add_ignore_line(root / ".cvnignore", ".conductor/");
}

std::optional<std::filesystem::path> main_repo_root(const std::filesystem::path& folder) {
  auto ran = conductor::run_git(folder, {"rev-parse", "--git-common-dir"});
  if (!ran || !ran->success()) return std::nullopt;
  std::string out(base::trim_white_space(base::lossy_utf8(ran->stdout_text)));
  if (out.empty()) return std::nullopt;
  std::filesystem::path common(out);
  if (common.is_relative()) common = folder / common;
  std::error_code ec;
  auto canonical = std::filesystem::canonical(common, ec);
  if (!ec) common = canonical;
  if (!common.has_parent_path() || common.parent_path() == common) return std::nullopt;
  return common.parent_path();
}

base::Status prepare_agent_worktree(const std::filesystem::path& worktree) {
  nlohmann::json entry = {{"command", hooks::current_exe_path()}, {"args", {"mcp", "-p", worktree.string()}}};
  if (auto main = main_repo_root(worktree)) {
    nlohmann::json env = nlohmann::json::object();
    std::string name = main->filename().string();
    if (!name.empty() && name != "." && name != "..") env["CVN_MEMORY_SCOPE"] = base::lossy_utf8(name);
    env["CVN_GRAPH_SCOPE"] = base::lossy_utf8(main->string());
    entry["env"] = env;
  }
  nlohmann::json mcp = {{"mcpServers", {{"corvane", entry}}}};
  const base::AtomicWriteOptions inside{.links_within = worktree};
  if (auto ok = base::write_file_atomically(worktree / ".mcp.json", conductor::pretty_json(mcp), inside); !ok)
    return ok;

  std::error_code ec;
  base::make_folders(worktree / ".claude", base::kPrivateFolderMode, ec);
  if (ec) return base::fail("cannot create {}: {}", (worktree / ".claude").string(), ec.message());
  auto settings_path = worktree / ".claude" / "settings.local.json";
  nlohmann::json settings = nlohmann::json::object();
  // Read under the rule of its write: a link only to a file of the worktree.
  if (auto text = base::read_file_within(settings_path, inside.links_within)) {
    auto parsed = base::parse_json_or_discarded(*text);
    if (parsed.is_object()) settings = std::move(parsed);
  }
  settings["enableAllProjectMcpServers"] = true;
  if (auto ok = base::write_file_atomically(settings_path, conductor::pretty_json(settings), inside); !ok) return ok;
  keep_rewrites_out_of_commits(worktree, {".mcp.json", ".claude/settings.local.json"});

  if (!std::filesystem::exists(std::filesystem::symlink_status(worktree / "CLAUDE.md", ec))) {
    (void)base::write_file_atomically(worktree / "CLAUDE.md", workspace::CLAUDE_MD_TEMPLATE, inside);
  }
  return {};
}

base::Result<std::uint64_t> open_worktree_graph(const std::filesystem::path& worktree) {
  auto config = workspace::ProjectConfig::load_or_create(worktree);
  if (!config) return base::fail(config.error());
  backend::WatchConfig options;
  options.root = worktree;
  options.redis_host = config->redis_host;
  options.graph_name = config->graph_name;
  options.ignore_patterns = config->exclude_paths;
  options.flush_interval_ms = 1000;
  options.redis_port = config->redis_port;
  if (config->backend == "datalog") {
    // A consistent copy through the engine's backup, index state included,
    // never the live files of a store another process may be writing.
    if (auto main = main_repo_root(worktree)) {
      auto seeded = backend::seed_worktree_graph(*main, worktree);
      if (seeded && *seeded) base::eprint("  reusing base graph (no full re-index for this worktree)\n");
    }
  }
  auto graph = backend::Backend::connect(config->backend, worktree, options);
  if (!graph) return base::fail(graph.error());
  if (auto indexed = backend::auto_index(*graph, options); !indexed) return base::fail(indexed.error());
  auto counts = graph->counts();
  if (!counts) return base::fail(counts.error());
  return static_cast<std::uint64_t>(std::max<std::int64_t>(counts->nodes, 0));
}

}  // namespace squad
