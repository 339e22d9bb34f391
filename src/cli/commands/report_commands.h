// Grammar of the report and model commands:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Narrate {};
struct Diagrams {};
struct Serve {};
struct Dashboard {};
struct Intent {};
struct Tokens {};
struct Compress {};
struct Synthesize {};

}  // namespace cli::cmd

namespace cli {

Command narrate_command();
cmd::Narrate read_narrate(const Matches& matches);
Command diagrams_command();
cmd::Diagrams read_diagrams(const Matches& matches);
Command serve_command();
cmd::Serve read_serve(const Matches& matches);
Command dashboard_command();
cmd::Dashboard read_dashboard(const Matches& matches);
Command intent_command();
cmd::Intent read_intent(const Matches& matches);
Command tokens_command();
cmd::Tokens read_tokens(const Matches& matches);
Command compress_command();
cmd::Compress read_compress(const Matches& matches);
Command synthesize_command();
cmd::Synthesize read_synthesize(const Matches& matches);

}  // namespace cli
