// Setting up an agent's worktree: the ignore entries that keep the squad
// state folder out of version control, the coding agent's client files
// (the MCP server entry, trust of project servers, the instruction block),
// the main repository of a worktree, and the worktree's own code graph,
// seeded from the main checkout's graph so only changed files are indexed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace squad {

// Keeps the squad's folder (`<root>/.conductor`: the agents' worktrees,
// the roster, the chat) out of the checkout's `git status` and `git add
// -A` through the repository's own exclude file, `info/exclude` in git's
// common folder, which no commit carries and every worktree reads. Never
// `.gitignore`: that file is the user's, often tracked, and a line added
// there shows as their change and can ride along in their next commit.
// `.cvnignore` needs no line either, since cvn's walks leave hidden
// folders out by themselves. The line is added once and stays: the chat
// log outlives `squad kill`. Nothing happens outside a repository.
base::Status exclude_conductor_dir(const std::filesystem::path& root);

// The main repository root of a folder: the parent of git's common dir
// (made absolute and canonical); nothing when git cannot tell.
std::optional<std::filesystem::path> main_repo_root(const std::filesystem::path& folder);

// Writes `.mcp.json` (the "corvane" server entry with its scope variables),
// sets `enableAllProjectMcpServers` in `.claude/settings.local.json`, and
// writes `CLAUDE.md` when the worktree has none. Those of the files written
// that the repository tracks are marked skip-worktree in the worktree's own
// index: they name this worktree, so they must neither make an idle agent
// look busy nor ride along in its commits into the base branch. Those
// the repository does not track are kept out of the agent's `git add -A`
// by an exclude file of the worktree's own (its git folder's `cvn-exclude`,
// named by core.excludesFile in its own config), which also holds the
// user's own exclude patterns.
base::Status prepare_agent_worktree(const std::filesystem::path& worktree);

// Keeps the squad's files out of an agent's `git add -A` through the
// worktree's own exclude file (plan/worktree_excludes.h): the main
// checkout's files, index and config values stay as they were.
base::Status exclude_squad_files(const std::filesystem::path& worktree);

// True for a root-relative path that the squad and cvn write into every
// agent worktree (the client files naming that worktree, cvn's project
// files and state folders): never an agent's own work.
bool is_squad_written_path(std::string_view path);

// Gives the worktree its graph (a copy of the main checkout's through the
// engine's backup when it has none yet, then an incremental index); the
// nodes the graph then holds.
base::Result<std::uint64_t> open_worktree_graph(const std::filesystem::path& worktree);

}  // namespace squad
