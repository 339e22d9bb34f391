#include "cli/commands/squad_commands.h"

#include <utility>

namespace cli {
namespace {

// A message typed as the rest of the line: one or more words, and once the
// first is taken every later word belongs to it, also ones that begin with
// "-". A "-" word before the first one is still read as an option, so a
// misplaced option is refused instead of being sent to an agent.
Arg rest_of_line(std::string id, std::string value_name) {
  Arg arg = Arg::positional(std::move(id)).value_name_(std::move(value_name)).trailing_();
  arg.allow_hyphen_values = false;
  return arg;
}

Command new_command() {
  Command command("new", "Decompose a feature and launch one agent per subtask (alias for `conductor --swarm --run --launch`)");
  command.alias("start");
  command.arg(Arg::positional("feature").value_name_("FEATURE").required_());
  command.arg(Arg::option("agents").long_("agents").value_name_("AGENTS").default_("auto")
                  .help_("Member count: a number, or \"auto\" to let the master decide (caps at 6; the decomposition "
                         "produces fewer for a small feature)"));
  command.arg(Arg::option("agent").long_("agent").value_name_("AGENT").default_("claude"));
  command.arg(Arg::flag("yolo").long_("yolo")
                  .help_("Run agents unattended (claude --dangerously-skip-permissions). As root, prompts before "
                         "enabling IS_SANDBOX=1"));
  command.arg(Arg::flag("master").long_("master")
                  .help_("Start the squad in master mode (the supervisor auto-handles routine prompts). Off by "
                         "default — opt in here or via `cvn squad mode master`"));
  command.arg(Arg::flag("no_launch").long_("no-launch")
                  .help_("Create worktrees + members but DON'T open a tmux/zellij session. For non-interactive "
                         "callers (the VS Code extension) — launch later with `cvn squad resume`"));
  command.arg(Arg::option("base").long_("base").value_name_("BASE")
                  .help_("Base ref agents branch from (default: current branch/HEAD)"));
  command.arg(Arg::flag("yes").short_('y').long_("yes")
                  .help_("Assume \"yes\" to preflight prompts (non-interactive init/commit)"));
  return command;
}

Command ls_command() {
  Command command("ls", "List the running squad with live status");
  command.alias("status").hidden_alias("list");
  command.arg(Arg::flag("json").long_("json"));
  return command;
}

Command resume_command() {
  Command command("resume", "Bring a swarm back after a machine restart — recreate the session and resume every agent");
  command.alias("up");
  command.arg(Arg::flag("yolo").long_("yolo").help_("Resume agents unattended (claude --dangerously-skip-permissions)"));
  return command;
}

Command send_command() {
  Command command("send", "Broadcast a line to one or many agents. TARGETS = `all` | `1,3` | window names");
  command.alias("say");
  command.arg(Arg::positional("targets").value_name_("TARGETS").required_());
  command.arg(rest_of_line("message", "MESSAGE").required_());
  return command;
}

Command merge_command() {
  Command command("merge", "Merge clean agents into base after the semantic-conflict gate");
  command.arg(Arg::option("base").long_("base").value_name_("BASE")
                  .help_("Integration branch to merge into. Defaults to the repo's real default branch (origin/HEAD, "
                         "else main/master) — never a hardcoded \"main\""));
  command.arg(Arg::flag("yes").long_("yes"));
  return command;
}

Command kill_command() {
  Command command("kill", "Kill the tmux session and remove all squad worktrees");
  command.alias("stop");
  command.arg(Arg::flag("force").long_("force"));
  return command;
}

Command clean_command() {
  Command command("clean",
                  "Remove stale squad/conductor worktrees left by dead runs (.conductor/worktrees and "
                  "/tmp/cvn-conductor-*) and prune git refs. Prompts before deleting; active squad worktrees are "
                  "never touched");
  command.alias("prune");
  command.arg(Arg::flag("yes").long_("yes").help_("Skip the confirmation prompt"));
  return command;
}

Command master_command() {
  Command command("master",
                  "Optional master-agent supervisor: auto-handle routine prompts, escalate risky/uncertain ones. "
                  "ACTION = start | stop | status (default status)");
  command.arg(Arg::positional("action").value_name_("ACTION").default_("status"));
  return command;
}

Command answer_command() {
  Command command("answer", "Answer a waiting agent's question. AGENT = index | window name");
  command.arg(Arg::positional("agent").value_name_("AGENT").required_());
  command.arg(rest_of_line("message", "MESSAGE").required_());
  return command;
}

Command one_agent_command(std::string word, std::string about) {
  Command command(std::move(word), std::move(about));
  command.arg(Arg::positional("agent").value_name_("AGENT").required_());
  return command;
}

Command mode_command() {
  Command command("mode",
                  "Switch supervision mode. MODE = master | manual. With no AGENT, sets the squad default; with an "
                  "AGENT (index | window) sets just that agent");
  command.arg(Arg::positional("mode").value_name_("MODE").required_());
  command.arg(Arg::positional("agent").value_name_("AGENT"));
  return command;
}

Command post_command() {
  Command command("post",
                  "Post a message to the group chat. With no --to, an @mention picks the single recipient, else it "
                  "goes to everyone");
  command.arg(Arg::option("from").long_("from").value_name_("FROM").default_("human"));
  command.arg(Arg::option("to").long_("to").value_name_("TO"));
  command.arg(rest_of_line("message", "MESSAGE").required_());
  return command;
}

Command broadcast_command() {
  Command command("broadcast",
                  "Broadcast to every agent: recorded in the chat and delivered to each pane so they read it and reply");
  command.arg(rest_of_line("message", "MESSAGE").required_());
  return command;
}

Command chat_command() {
  Command command("chat", "Print the group chat log as JSON (for the extension). --since <unix-ts>");
  command.arg(Arg::option("since").long_("since").type_(ValueType::I64).value_name_("SINCE").default_("0"));
  return command;
}

Command add_command() {
  Command command("add",
                  "Add one member to this group. With TASK, that agent's job; without, the master derives one from "
                  "the group's feature");
  command.arg(rest_of_line("task", "TASK"));
  return command;
}

Command hook_command() {
  Command command("_hook", "Internal: relay a sub-agent's Claude Code hook event to the master socket");
  command.hidden_();
  command.arg(Arg::option("session").long_("session").value_name_("SESSION").required_());
  command.arg(Arg::option("agent").long_("agent").value_name_("AGENT").required_());
  command.arg(Arg::option("kind").long_("kind").value_name_("KIND").default_(""));
  return command;
}

}  // namespace

Command squad_command() {
  Command command("squad", "Run and supervise a swarm of agents (interactive multiplexer)");
  command.subcommand(new_command());
  command.subcommand(ls_command());
  command.subcommand(Command("attach", "Attach to the squad tmux session (one window per agent; switch with Ctrl-b n/p)")
                         .alias("open"));
  command.subcommand(Command("switch", "Interactive window chooser (Ctrl-b w equivalent)"));
  command.subcommand(
      Command("grid", "Pull every agent into one tiled window with broadcast typing ON — see + drive all at once"));
  command.subcommand(resume_command());
  command.subcommand(send_command());
  command.subcommand(merge_command());
  command.subcommand(kill_command());
  command.subcommand(clean_command());
  command.subcommand(master_command());
  command.subcommand(Command("inbox", "List open escalations awaiting a human answer"));
  command.subcommand(answer_command());
  command.subcommand(one_agent_command("approve", "Approve a waiting agent's pending permission prompt"));
  command.subcommand(one_agent_command("deny", "Deny a waiting agent's pending permission prompt"));
  command.subcommand(mode_command());
  command.subcommand(Command("conflicts", "Show file-overlap conflicts across agents (and pause the involved ones)"));
  command.subcommand(post_command());
  command.subcommand(broadcast_command());
  command.subcommand(chat_command());
  command.subcommand(Command("roster", "Print the group roster as JSON: members + presence + task + work-state"));
  command.subcommand(add_command());
  command.subcommand(hook_command());
  command.subcommand(Command("tui",
                             "Full-screen interactive TUI dashboard for the squad (lazygit-style): live roster, chat, "
                             "diffs, escalations — keyboard-driven"));
  return command;
}

SquadCommand read_squad_command(const Matches& m) {
  const std::string& word = m.command_name;
  if (word == "new")
    return squad::New{.feature = m.text_or_fail("feature"),
                      .agents = m.text_or_fail("agents"),
                      .agent = m.text_or_fail("agent"),
                      .yolo = m.flag("yolo"),
                      .master = m.flag("master"),
                      .no_launch = m.flag("no_launch"),
                      .base = m.text("base"),
                      .yes = m.flag("yes")};
  if (word == "ls") return squad::Ls{.json = m.flag("json")};
  if (word == "attach") return squad::Attach{};
  if (word == "switch") return squad::Switch{};
  if (word == "grid") return squad::Grid{};
  if (word == "resume") return squad::Resume{.yolo = m.flag("yolo")};
  if (word == "send") return squad::Send{.targets = m.text_or_fail("targets"), .message = m.texts("message")};
  if (word == "merge") return squad::Merge{.base = m.text("base"), .yes = m.flag("yes")};
  if (word == "kill") return squad::Kill{.force = m.flag("force")};
  if (word == "clean") return squad::Clean{.yes = m.flag("yes")};
  if (word == "master") return squad::Master{.action = m.text_or_fail("action")};
  if (word == "inbox") return squad::Inbox{};
  if (word == "answer") return squad::Answer{.agent = m.text_or_fail("agent"), .message = m.texts("message")};
  if (word == "approve") return squad::Approve{.agent = m.text_or_fail("agent")};
  if (word == "deny") return squad::Deny{.agent = m.text_or_fail("agent")};
  if (word == "mode") return squad::Mode{.mode = m.text_or_fail("mode"), .agent = m.text("agent")};
  if (word == "conflicts") return squad::Conflicts{};
  if (word == "post")
    return squad::Post{.from = m.text_or_fail("from"), .to = m.text("to"), .message = m.texts("message")};
  if (word == "broadcast") return squad::Broadcast{.message = m.texts("message")};
  if (word == "chat") return squad::Chat{.since = m.number_or_fail<std::int64_t>("since")};
  if (word == "roster") return squad::Roster{};
  if (word == "add") return squad::Add{.task = m.texts("task")};
  if (word == "_hook")
    return squad::Hook{.session = m.text_or_fail("session"), .agent = m.text_or_fail("agent"),
                       .kind = m.text_or_fail("kind")};
  if (word == "tui") return squad::Tui{};
  // Only a word the grammar above declares reaches here; anything else means
  // the grammar and this reader went out of step.
  throw MissingArgument(word);
}

cmd::Squad read_squad(const Matches& matches) {
  const Matches* nested = matches.subcommand();
  if (!nested) return {};
  return {.command = read_squad_command(*nested)};
}

}  // namespace cli
