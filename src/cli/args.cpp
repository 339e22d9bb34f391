/*
 * Turns raw arguments into an Args value. command_definition builds the grammar, try_parse runs
 * the parser over it and passes a chosen command's matches to the reader in the same table row,
 * and parse wraps that for the running process, printing and exiting on a stop. Values are looked
 * up by option id, so the ids in the grammar and in try_parse must agree.
 */
#include "cli/args.h"

#include <unistd.h>

#include <cstdlib>

#include "base/output.h"
#include "cli/command_table.h"
#include "cli/parser/help.h"

namespace cli {

Command Args::command_definition() {
  Command root(kProgramName, kAbout);
  root.version = kVersion;
  root.arg(Arg::option("path").short_('p').long_("path").type_(ValueType::Path).value_name_("PATH")
               .help_("Directory to watch (for watch command without subcommand)"));
  // The id is "redis_host" while users type --graph-host; the hidden alias accepts --redis-host as
  // well. The default repeats the initialiser in Args, so change both together.
  root.arg(Arg::option("redis_host").long_("graph-host").hidden_alias("redis-host").value_name_("HOST")
               .default_("localhost").help_("Graph service host (shared backend only)"));
  root.arg(Arg::option("redis_port").long_("graph-port").hidden_alias("redis-port").type_(ValueType::U16)
               .value_name_("PORT").default_("6381").help_("Graph service port (shared backend only)"));
  root.arg(Arg::option("graph_name").long_("graph-name").value_name_("GRAPH_NAME")
               .help_("Named graph within the shared backend"));
  root.arg(Arg::option("flush_interval_ms").long_("flush-interval-ms").type_(ValueType::U64)
               .value_name_("FLUSH_INTERVAL_MS").default_("100").help_("Batch flush interval in milliseconds"));
  root.arg(Arg::flag("verbose").short_('v').long_("verbose").help_("Enable verbose logging"));
  for (const auto& entry : command_table()) root.subcommand(entry.build());
  return root;
}

std::expected<Args, ParseStop> Args::try_parse(const std::vector<std::string>& args, const std::string& bin_name) {
  // Built on the first call and kept, so the pointers put into CommandPath below stay valid.
  static const Command root = command_definition();
  auto matches = parse_arguments(root, args, bin_name);
  if (!matches) return std::unexpected(matches.error());

  Args parsed;
  if (const Matches* sub = matches->subcommand()) {
    const auto& table = command_table();
    for (const auto& entry : table) {
      if (entry.word != sub->command_name) continue;
      std::optional<std::string> read_error;
      try {
        parsed.command = entry.read(*sub);
      } catch (const MissingArgument& missing) {
        read_error = std::string("the following required argument was not provided: ") + missing.what();
      } catch (const MissingSubcommand& missing) {
        read_error = missing.what();
      }
      // A reader's complaint becomes an Error stop like any parse error, rendered for the root
      // plus the command word.
      if (read_error) {
        CommandPath path{&root, root.find_subcommand(entry.word)};
        return std::unexpected(ParseStop{ParseStop::Kind::Error, render_error(path, bin_name, *read_error)});
      }
      break;
    }
  }
  parsed.path = matches->path("path");
  // These lookups stand outside the try block, so they lean on the grammar's defaults: host, port
  // and interval have a value even when the option is absent.
  parsed.redis_host = matches->text_or_fail("redis_host");
  parsed.redis_port = matches->number_or_fail<std::uint16_t>("redis_port");
  parsed.graph_name = matches->text("graph_name");
  parsed.flush_interval_ms = matches->number_or_fail<std::uint64_t>("flush_interval_ms");
  parsed.verbose = matches->flag("verbose");
  return parsed;
}

Args Args::parse(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string bin_name = kProgramName;
  // "/usr/bin/cvn" gives "cvn"; an absent or empty argv[0] keeps kProgramName.
  if (argc > 0 && argv[0] && *argv[0]) {
    bin_name = std::filesystem::path(argv[0]).filename().string();
  }
  auto parsed = try_parse(args, bin_name);
  if (parsed) return std::move(*parsed);
  const ParseStop& stop = parsed.error();
  if (stop.to_stdout()) base::write_stdout(stop.text);
  else base::write_stderr(stop.text);
  std::exit(stop.exit_status());
}

}  // namespace cli
