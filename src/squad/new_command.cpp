// `new`: one feature turned into a squad. The repository is checked and
// prepared, the feature split into agent tasks, one worktree and branch
// made per task and (in a terminal with tmux) each agent started in its
// window. A squad whose session died is resumed or cleaned, never
// duplicated.
#include <cstdio>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/output.h"
#include "base/text.h"
#include "conductor/swarm_launch.h"
#include "index/quiet_index.h"
#include "squad/agent_launch.h"
#include "squad/housekeeping.h"
#include "squad/multiplexer.h"
#include "squad/preflight.h"
#include "squad/roster.h"
#include "squad/squad_worktrees.h"
#include "squad/subcommands.h"

namespace squad {
namespace {

// "auto" asks for six; a number n for at least one; anything else four.
size_t agent_count(std::string_view text) {
  auto word = base::trim_white_space(text);
  if (base::ascii_lower(word) == "auto") return 6;
  if (!word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos) {
    try {
      return std::max<size_t>(std::stoull(std::string(word)), 1);
    } catch (...) {
      return 4;
    }
  }
  return 4;
}

// Without a roster backend the squad runs `--agent`, so that is the program
// that must be installed.
base::Status check_agent_program(const std::filesystem::path& root, std::string_view agent) {
  if (swarm_backend(root)) {
    if (auto backend = agent_backend(root); !backend) return base::fail(backend.error());
    return {};
  }
  auto words = base::split_white_space(agent);
  std::string program = words.empty() ? std::string("claude") : std::string(words.front());
  if (command_exists(program)) return {};
  return base::fail(
      "agent backend '{}' not found on PATH \u2014 agents would start and instantly die.\nInstall it first (claude: "
      "npm i -g @anthropic-ai/claude-code), or change \"backend\" in .conductor/swarm.json",
      agent);
}

bool multiplexer_present() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return command_exists("tmux") || command_exists("zellij") || set("TMUX") || set("ZELLIJ");
}

// The dead squad's worktrees are gone and its roster deleted; the branches
// stay, since they may hold the agents' commits.
std::string cleaned_squad_note(const std::vector<SquadWorktree>& worktrees) {
  std::vector<std::string> paths;
  std::vector<std::string> branches;
  for (const auto& worktree : worktrees) {
    paths.push_back(base::lossy_utf8(worktree.path.string()));
    if (worktree.branch) branches.push_back(*worktree.branch);
  }
  std::string note = fmt::format(
      "Already done before this failure: the dead squad's {} worktree(s) were removed ({}) and .conductor/swarm.json "
      "deleted",
      worktrees.size(), fmt::join(paths, ", "));
  if (!branches.empty()) note += fmt::format("; their branches are kept: {}", fmt::join(branches, ", "));
  return note;
}

base::Error with_note(const base::Error& error, const std::string& note) {
  if (note.empty()) return error;
  return base::Error(fmt::format("{}\n{}", error.one_line(), note));
}

}  // namespace

SubcommandResult new_command(const SquadContext& context, const cli::squad::New& command) {
  if (auto ok = require_feature(command.feature); !ok) return base::fail(ok.error());
  const auto& root = context.root;

  // A --base that names no commit is refused before a dead squad is
  // cleaned up: a command that fails should not first remove worktrees.
  if (command.base && !base::trim_white_space(*command.base).empty()) {
    if (auto commit = resolve_base(root, base::trim_white_space(*command.base)); !commit) {
      base::eprint("squad: cannot start here \u2014 {}\n", commit.error().one_line());
      return 1;
    }
  }
  auto swarm = load_swarm(root);
  // What the clean-up of a dead squad removed: a failure further on cannot
  // put it back, so its message says what is already gone.
  std::string cleanup_note;
  if (!swarm.agents.empty() && !session_alive(swarm.session, context.zellij)) {
    auto worktrees = squad_worktrees(root);
    bool cleaned = false;
    if (!worktrees.empty()) {
      std::vector<std::filesystem::path> paths;
      for (const auto& worktree : worktrees) paths.push_back(worktree.path);
      auto answer = clean_dead_squad(root, paths, command.yes);
      if (!answer) return base::fail(answer.error());
      cleaned = *answer;
      if (cleaned) {
        base::print("Cleaned up {} stale worktree(s) \u2014 starting fresh.\n", paths.size());
        cleanup_note = cleaned_squad_note(worktrees);
      }
    }
    if (!cleaned) {
      // Resuming starts the multiplexer and the old squad's agents, which
      // --no-launch (the workflow tools' headless launch) never does: the
      // request was for a squad for this feature, and none was made.
      if (command.no_launch) {
        return base::fail(
            "Found an existing squad ({} agent(s)) with no live session; with --no-launch it is not resumed, and no "
            "squad for \"{}\" was made.\nBring it back: cvn squad resume \u00b7 For a fresh squad: cvn squad kill, "
            "then cvn squad new again.",
            swarm.agents.size(), command.feature);
      }
      base::print("Found an existing squad ({} agent(s)) with no live session \u2014 resuming it.\n",
                  swarm.agents.size());
      base::print("For a fresh squad for \"{}\": cvn squad kill, then cvn squad new again.\n", command.feature);
      return resume_command(context, cli::squad::Resume{command.yolo});
    }
  }

  auto checked = preflight(root, PreflightOptions{command.base, command.yes});
  if (!checked) {
    // The refusal is the whole answer: one line, and a failing status so
    // scripts and the workflow tools see that no squad started.
    base::eprint("squad: cannot start here \u2014 {}\n", checked.error().one_line());
    if (!cleanup_note.empty()) base::eprint("{}\n", cleanup_note);
    return 1;
  }
  base::print("Basing agents on {} ({})\n", checked->base_ref, checked->base_commit.substr(0, 12));
  for (const auto& warning : checked->warnings) base::print("  warning: {}\n", warning);

  confirm_yolo(command.yolo);
  if (auto ok = check_agent_program(root, command.agent); !ok) return base::fail(with_note(ok.error(), cleanup_note));

  base::print("Decomposing \"{}\" into agent tasks\u2026\n", command.feature);
  base::print("  Indexing project\u2026\n");
  std::fflush(stdout);
  indexing::QUIET_INDEX.store(true);

  size_t count = agent_count(command.agents);
  bool terminal = is_interactive();
  bool multiplexer = multiplexer_present();
  if (!command.no_launch && !terminal) {
    base::print("{}\n", needs_terminal_message());
  } else if (!command.no_launch && !multiplexer) {
    base::print("no tmux/zellij found \u2014 members created; install one and run `cvn squad resume`.\n");
  }
  bool attended = !command.no_launch && terminal && multiplexer;
  conductor::LaunchRequest request{
      root, command.feature, command.agent, checked->base_commit, count, attended && !context.zellij};
  auto report = conductor::launch_swarm(request);
  if (!report) return base::fail(with_note(report.error(), cleanup_note));
  base::print("{}\n", *report);
  if (!attended) {
    base::print("\nMembers created. Launch them with: cvn squad resume\n");
  } else if (!context.zellij) {
    base::print("\nNext: cvn squad ls \u00b7 cvn squad grid \u00b7 cvn squad send all \"continue\"\n");
  } else if (auto opened = open_zellij(root, swarm.session, load_swarm(root).agents, false); !opened) {
    return base::fail(opened.error());
  }

  if (command.master) {
    (void)update_roster(root, [](nlohmann::json& roster) -> base::Result<bool> {
      if (!roster.is_object()) return false;
      roster["master_mode"] = "master";
      return true;
    });
    base::print("Squad started in master mode \u2014 supervise with: cvn squad master start\n");
  }
  return 0;
}

}  // namespace squad
