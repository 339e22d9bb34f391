#include "cli/commands/report_commands.h"

namespace cli {

Command narrate_command() {
  Command command("narrate", "Generate a readable, book-style changelog (`BOOK.md`) over a git range");
  return command;
}

cmd::Narrate read_narrate(const Matches&) { return {}; }

Command diagrams_command() {
  Command command("diagrams", "Emit Mermaid diagrams of the indexed call graph into `.cvn/diagrams/`");
  return command;
}

cmd::Diagrams read_diagrams(const Matches&) { return {}; }

Command serve_command() {
  Command command("serve", "Start a live visualization web server");
  return command;
}

cmd::Serve read_serve(const Matches&) { return {}; }

Command dashboard_command() {
  Command command("dashboard", "Open dashboard for a project");
  return command;
}

cmd::Dashboard read_dashboard(const Matches&) { return {}; }

Command intent_command() {
  Command command("intent", "Classify a free-form prompt against the curated intent template list and print the recommended MCP tool as JSON. Used by UserPromptSubmit hooks to nudge LLMs toward Corvane tools");
  command.hidden_();
  return command;
}

cmd::Intent read_intent(const Matches&) { return {}; }

Command tokens_command() {
  Command command("tokens", "Token counting and efficiency analysis");
  return command;
}

cmd::Tokens read_tokens(const Matches&) { return {}; }

Command compress_command() {
  Command command("compress", "Compress text using smart compression");
  command.hidden_();
  return command;
}

cmd::Compress read_compress(const Matches&) { return {}; }

Command synthesize_command() {
  Command command("synthesize", "Synthesize narrative biographies for code entities at function, file, and module levels. Levels run in dependency order (functions → files → modules) so bottom-up hash propagation is always consistent");
  command.hidden_();
  return command;
}

cmd::Synthesize read_synthesize(const Matches&) { return {}; }

}  // namespace cli
