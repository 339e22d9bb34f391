#include "conductor/agent_worktree.h"

#include <algorithm>
#include <cstdlib>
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
#include "conductor/squad_files.h"
#include "index/auto_index.h"
#include "plan/worktree_excludes.h"
#include "workspace/agent_instructions.h"
#include "workspace/current_exe_path.h"
#include "workspace/project_config_record.h"
#include "workspace/project_files.h"

namespace squad {
namespace {

// A folder name as a literal gitignore pattern: git reads `*`, `?`, `[`
// and `\\` as pattern syntax.
std::string literal_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::string> git_line(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  auto ran = conductor::run_git(folder, args);
  if (!ran || !ran->success()) return std::nullopt;
  std::string out(base::trim_white_space(base::lossy_utf8(ran->stdout_text)));
  if (out.empty()) return std::nullopt;
  return out;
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

// What the squad and cvn write into every agent worktree. The agent's own
// cvn server adds `.claude/settings.json` (its project hooks, naming this
// program) where the checkout has none.
constexpr std::string_view kSquadFiles[] = {".mcp.json", ".claude/settings.local.json", ".claude/settings.json",
                                            "CLAUDE.md", ".cvn.json",                  ".cvnignore"};
constexpr std::string_view kSquadFolders[] = {".cvn/", ".conductor/"};

}  // namespace

base::Status exclude_squad_files(const std::filesystem::path& worktree) {
  std::vector<std::string> patterns;
  for (auto file : kSquadFiles) patterns.push_back("/" + std::string(file));
  for (auto folder : kSquadFolders) patterns.push_back("/" + std::string(folder));
  return plan::exclude_from_worktree(worktree, "the squad's own files", patterns);
}


bool is_squad_written_path(std::string_view path) {
  const auto& kFiles = kSquadFiles;
  const auto& kFolders = kSquadFolders;
  if (std::find(std::begin(kFiles), std::end(kFiles), path) != std::end(kFiles)) return true;
  return std::any_of(std::begin(kFolders), std::end(kFolders),
                     [&](std::string_view folder) { return path.starts_with(folder); });
}

base::Status exclude_conductor_dir(const std::filesystem::path& root) {
  auto common = git_line(root, {"rev-parse", "--path-format=absolute", "--git-common-dir"});
  if (!common) return base::fail("{} is not in a git repository", root.string());
  // The squad's root may lie below the top of the repository, where the
  // exclude file's patterns are anchored.
  auto ran = conductor::run_git(root, {"rev-parse", "--show-prefix"});
  if (!ran || !ran->success()) return base::fail("git cannot tell where {} lies in its repository", root.string());
  // Only git's line end goes: a folder's name may begin or end with spaces.
  std::string prefix = ran->stdout_text;
  if (prefix.ends_with('\n')) prefix.pop_back();
  if (prefix.find_first_of("\r\n") != std::string::npos) return base::fail("a line break in the folder's name");
  const std::string pattern = "/" + literal_pattern(prefix) + std::string(kConductorFolderName) + "/";

  const std::filesystem::path info = std::filesystem::path(*common) / "info";
  const std::filesystem::path file = info / "exclude";
  std::string text;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    auto read = base::read_file_within(file, *common);
    if (!read) return base::fail(read.error());
    text = std::move(*read);
  }
  for (auto line : base::split_lines(text)) {
    if (base::trim_white_space(line) == pattern) return {};
  }
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  text += "# cvn squad: its agents' worktrees, roster and chat\n" + pattern + "\n";
  return base::write_file_atomically(file, text, {.links_within = *common});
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
  // Before the files exist: no `git add -A` in between may take them.
  if (auto excluded = exclude_squad_files(worktree); !excluded) {
    base::eprint("  note: the squad's files in {} may reach the agent's commits: {}\n", worktree.string(),
                 excluded.error().one_line());
  }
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
  std::vector<std::string> rewritten = {".mcp.json", ".claude/settings.local.json"};
  // Opening the worktree's graph renames a configuration under its old
  // name to `.cvn.json` (which the exclude file hides): a tracked old
  // file would then go from the agent's commits as a deletion.
  if (!std::filesystem::exists(std::filesystem::symlink_status(worktree / workspace::kConfigFileName, ec))) {
    rewritten.emplace_back(workspace::kLegacyConfigFileName);
  }
  keep_rewrites_out_of_commits(worktree, rewritten);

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
