// Grammar of the report and model commands: narrate, diagrams, serve,
// dashboard, intent, tokens, compress and synthesize. The declarations handed
// to the parser and the records read back from it. Values that the help texts
// describe as choices (--per, --mode, --level, --scope, the intent keywords)
// are plain text here; the commands judge them.
// A default-constructed record equals the record of the bare command (for
// intent: with an empty prompt, which the grammar itself requires).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli {

// Host of the service that `cvn diagrams` uploads its views to, named in the
// help of --no-upload. The diagrams upload uses the same host.
inline constexpr const char* kDiagramUploadHost = "console.corvane.dev";

}  // namespace cli

namespace cli::cmd {

struct Narrate {
  std::filesystem::path path = ".";
  std::optional<std::string> from;  // absent: the command computes the lower bound
  std::string to = "HEAD";
  std::filesystem::path output = "BOOK.md";
  std::string per = "release";
  bool offline = false;
  std::uint64_t max_chapters = 50;
  std::uint64_t max_callers = 5;
  std::uint32_t impact_depth = 2;

  bool operator==(const Narrate&) const = default;
};

struct Diagrams {
  std::filesystem::path path = ".";
  bool no_upload = false;

  bool operator==(const Diagrams&) const = default;
};

struct Serve {
  std::filesystem::path path = ".";
  std::uint16_t port = 3333;

  bool operator==(const Serve&) const = default;
};

struct Dashboard {
  std::string project = "1";  // name, path or 1-based number from `cvn list`
  std::uint16_t port = 3333;

  bool operator==(const Dashboard&) const = default;
};

struct Intent {
  std::string prompt;
  bool hint = false;
  bool enforce = false;
  bool exec = false;
  float threshold = 0.9f;  // not limited to 0..1 by the grammar
  std::string scope = "project";

  bool operator==(const Intent&) const = default;
};

struct Tokens {
  std::string input = "-";
  bool toon = false;
  std::string model = "claude-sonnet-4";

  bool operator==(const Tokens&) const = default;
};

struct Compress {
  std::string input = "-";
  std::string mode = "smart";
  bool stats = false;

  bool operator==(const Compress&) const = default;
};

struct Synthesize {
  std::filesystem::path path = ".";
  bool all = false;
  bool dirty = false;  // the default behaviour; present for the conflict with --all
  std::string level = "all";

  bool operator==(const Synthesize&) const = default;
};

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
