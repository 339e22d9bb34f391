// See intent_command.h.
#include "dispatch/intent_command.h"

#include <cstdlib>

#include "base/output.h"
#include "dispatch/command_input.h"
#include "dispatch/mcp_serving.h"
#include "integration/intent_hook.h"
#include "integration/intent_output.h"
#include "integration/intent_preflight.h"
#include "tools/navigation/intent_classifier.h"

namespace dispatch {

namespace {

intent::RoutingMode routing_mode(const cli::cmd::Intent& command) {
  if (command.enforce || command.exec) return intent::RoutingMode::DirectiveOrHint;
  if (command.hint) return intent::RoutingMode::Hint;
  return intent::RoutingMode::None;
}

void print_line(const std::string& text) {
  if (!text.empty()) base::write_stdout(text + "\n");
}

}  // namespace

base::Status run_intent(const cli::cmd::Intent& command, const cli::Args& args) {
  const std::string& word = command.prompt;
  if (word == "uninstall-hook" || word == "remove-hook") return intent::uninstall_intent_hook(command.scope);
  if (word == "install-hook" || word == "install" || word == "hook") return intent::install_intent_hook(command.scope);

  std::string prompt = word;
  if (word == "-") {
    auto read = main::read_command_input("-");
    if (!read) return std::unexpected(read.error());
    prompt = std::move(*read);
  }
  const std::optional<intent::IntentMatch> match = intent::classify_intent(prompt);

  if (command.exec) {
    const intent::PreflightSettings settings{.tools = mcp_server_plugins().tools,
                                             .graph_host = args.redis_host,
                                             .graph_port = args.redis_port,
                                             .graph_name = args.graph_name};
    const intent::PreflightOutcome outcome = intent::exec_preflight(match, command.threshold, settings);
    if (outcome.block) {
      print_line(*outcome.block);
    } else {
      print_line(intent::render_routing_tag(match, intent::RoutingMode::DirectiveOrHint, command.threshold));
    }
    // A backend or tool that blew its limit is still blocked on a thread
    // that cannot be stopped; the answer is out, so leave without waiting
    // for it or tearing down what it still uses.
    if (outcome.limit_passed) std::_Exit(0);
    return {};
  }

  const intent::RoutingMode mode = routing_mode(command);
  if (mode == intent::RoutingMode::None) {
    base::write_stdout(mcp::intent_match_text(match) + "\n");
    return {};
  }
  print_line(intent::render_routing_tag(match, mode, command.threshold));
  return {};
}

}  // namespace dispatch
