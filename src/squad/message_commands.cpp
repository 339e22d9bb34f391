// `send`, `post` and `broadcast`: text typed into agents' panes and lines of
// the group chat. Typing is always literal, so a message holding a key
// name ("Enter", "C-c") arrives as those letters, never as the key.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/output.h"
#include "base/text.h"
#include "squad/chat_log.h"
#include "squad/chat_post.h"
#include "squad/housekeeping.h"
#include "squad/multiplexer.h"
#include "squad/subcommands.h"

namespace squad {
namespace {

std::string target_of(const Swarm& swarm, std::string_view window) { return swarm.session + ":" + std::string(window); }

}  // namespace

SubcommandResult send_command(const SquadContext& context, const cli::squad::Send& command) {
  auto swarm = load_swarm(context.root);
  std::string text = joined_words(command.message);
  if (context.zellij) {
    if (base::ascii_lower(base::trim_white_space(command.targets)) != "all") {
      return base::fail(
          "zellij can only broadcast to all agents \u2014 use: cvn squad send all \"{}\" (per-agent targeting needs "
          "tmux)",
          text);
    }
    if (!session_alive(swarm.session, true)) {
      return base::fail("zellij session '{}' isn't running \u2014 open it first: cvn squad resume", swarm.session);
    }
    zellij_broadcast(swarm.session, swarm.agents.size(), text);
    base::print("Broadcast to {} agent(s) on zellij.\n", swarm.agents.size());
    return 0;
  }
  auto targets = resolve_targets(swarm.agents, command.targets);
  if (!targets) return base::fail(targets.error());
  auto started = ensure_session(swarm.session, context.root, swarm.agents, false);
  if (!started) return base::fail(started.error());
  if (*started) base::print("Squad '{}' was not running \u2014 started it first.\n", swarm.session);
  // One dead window must not keep the message from the others: every
  // target is tried, and those it never reached are named at the end.
  std::vector<std::string> reached;
  std::vector<std::string> missed;
  for (const auto& window : *targets) {
    if (auto typed = send_text(target_of(swarm, window), text); typed) {
      reached.push_back(window);
    } else {
      // tmux's error repeats the whole message: the window's name says
      // enough, once per window.
      missed.push_back(window);
    }
  }
  if (!reached.empty() || missed.empty())
    base::print("Sent to {} agent(s): {}\n", reached.size(), fmt::join(reached, ", "));
  if (missed.empty()) return 0;
  return base::fail(
      "send failed for {} of {} agent(s): {} \u2014 their windows are gone or the session is down; cvn squad resume "
      "restores them",
      missed.size(), targets->size(), fmt::join(missed, ", "));
}

SubcommandResult post_command(const SquadContext& context, const cli::squad::Post& command) {
  std::string text = joined_words(command.message);
  auto swarm = load_swarm(context.root);
  std::string recipient = default_recipient(command.to, text);
  std::string kind = recipient == "all" ? "message" : "mention";
  if (auto appended = append_chat_message(context.root, ChatMessage::create(command.from, recipient, kind, text));
      !appended) {
    return base::fail(appended.error());
  }
  if (recipient != "human" && recipient != "all" && recipient != "master" &&
      session_alive(swarm.session, context.zellij)) {
    if (auto targets = resolve_targets(swarm.agents, recipient)) {
      for (const auto& window : *targets) {
        (void)send_text(target_of(swarm, window), fmt::format("[chat from {}] {}", command.from, text));
      }
    }
  }
  base::print("\u2192 {}: {}\n", recipient, text);
  return 0;
}

SubcommandResult broadcast_command(const SquadContext& context, const cli::squad::Broadcast& command) {
  std::string text = joined_words(command.message);
  auto swarm = load_swarm(context.root);
  if (auto appended = append_chat_message(context.root, ChatMessage::create("human", "all", "broadcast", text));
      !appended) {
    return base::fail(appended.error());
  }
  if (session_alive(swarm.session, context.zellij)) {
    for (const auto& agent : swarm.agents) (void)send_text(target_of(swarm, agent.window), "[BROADCAST] " + text);
  }
  base::print("Broadcast to {} agent(s): {}\n", swarm.agents.size(), text);
  return 0;
}

}  // namespace squad
