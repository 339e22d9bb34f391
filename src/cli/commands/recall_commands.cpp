#include "cli/commands/recall_commands.h"

#include "cli/commands/nested_group_reader.h"

#include <cstdint>
#include <type_traits>

namespace cli {
namespace {

// A count is a machine word; the parser checks it as an unsigned 64-bit value.
static_assert(std::is_same_v<std::size_t, std::uint64_t>);

Arg corvelle_option() { return Arg::option("corvelle").long_from_id(); }
Arg json_flag() { return Arg::flag("json").long_from_id(); }
Arg count_option(std::string id, std::string default_value, std::string help) {
  return Arg::option(std::move(id)).long_from_id().type_(ValueType::Usize).default_(std::move(default_value))
      .help_(std::move(help));
}
Arg text_option(std::string id, std::string help) { return Arg::option(std::move(id)).long_from_id().help_(std::move(help)); }

Command list_command() {
  Command command("list", "List engrams (newest first). Spans every corvelle unless --corvelle pins to one");
  command.arg(corvelle_option().help_(
      "Limit to a single corvelle (mem_cube). When omitted, scans every `~/.cvn/memory/*.jsonl` and merges"));
  command.arg(count_option("limit", "20", "Maximum number of engrams to print. Default 20"));
  command.arg(json_flag().help_("Emit JSON instead of the table format. Useful for piping into jq"));
  return command;
}

Command search_command() {
  Command command("search",
                  "Search engrams by free-form query. Uses Ollama embedding cosine when available; falls back to "
                  "case-insensitive token overlap otherwise");
  command.arg(Arg::positional("query").required_().help_("The query. Wrap multi-word queries in quotes"));
  command.arg(corvelle_option());
  command.arg(count_option("top_k", "10", "How many results to return"));
  command.arg(json_flag());
  return command;
}

Command delete_command() {
  Command command("delete", "Delete an engram by id. When --corvelle is omitted, scans every JSONL to find the owner");
  command.arg(Arg::positional("engram_id").required_().help_("The `mem_<unixtime>_<hex>` identifier"));
  command.arg(corvelle_option());
  return command;
}

Command import_command() {
  Command command("import",
                  "Import engrams from another local corvelle into the current project, tagging each with its "
                  "provenance (`imported`, `from:<src>`, `src-id:<origid>`). Idempotent: re-running skips engrams "
                  "already imported from the same source. See `cvn recall list` for corvelle names");
  command.arg(text_option("from", "Source corvelle to copy from. Omit to pick interactively (a TTY picker: choose a "
                                  "source, then multi-select engrams)"));
  command.arg(text_option("to", "Destination project. Defaults to the current directory's project"));
  command.arg(text_option("query", "Only import engrams matching this query (semantic/keyword ranked)"));
  command.arg(text_option("category", "Only import engrams in this category (todo, decision, gotcha, …)"));
  command.arg(Arg::option("ids").long_("id").repeatable_().help_(
      "Import specific engram id(s). Repeatable; overrides --query/--category"));
  command.arg(count_option("limit", "20", "Cap the count when using --query or the newest-first default"));
  command.arg(Arg::flag("dry_run").long_from_id().help_("Show what would be imported without writing anything"));
  return command;
}

// Each reader throws MissingArgument for a value the grammar guarantees.
recall::List read_list(const Matches& m) {
  return {.corvelle = m.text("corvelle"), .limit = m.number_or_fail<std::size_t>("limit"), .json = m.flag("json")};
}

recall::Search read_search(const Matches& m) {
  return {.query = m.text_or_fail("query"),
          .corvelle = m.text("corvelle"),
          .top_k = m.number_or_fail<std::size_t>("top_k"),
          .json = m.flag("json")};
}

recall::Delete read_delete(const Matches& m) {
  return {.engram_id = m.text_or_fail("engram_id"), .corvelle = m.text("corvelle")};
}

recall::Import read_import(const Matches& m) {
  return {.from = m.text("from"),
          .to = m.text("to"),
          .query = m.text("query"),
          .category = m.text("category"),
          .ids = m.texts("ids"),
          .limit = m.number_or_fail<std::size_t>("limit"),
          .dry_run = m.flag("dry_run")};
}

// Nothing when the name is none of the group's commands.
std::optional<RecallCommand> read_named(const Matches& sub) {
  const std::string& name = sub.command_name;
  if (name == "list") return read_list(sub);
  if (name == "search") return read_search(sub);
  if (name == "delete") return read_delete(sub);
  if (name == "import") return read_import(sub);
  return std::nullopt;
}

}  // namespace

Command recall_command() {
  Command command("recall", "Search, list, delete and import engrams of the local memory store (~/.cvn/memory)");
  command.subcommand_required_();
  command.subcommand(list_command());
  command.subcommand(search_command());
  command.subcommand(delete_command());
  command.subcommand(import_command());
  return command;
}

std::expected<RecallCommand, std::string> read_recall_command(const Matches& group) {
  return read_nested_or_error<RecallCommand>(group, &read_named);
}

cmd::Recall read_recall(const Matches& matches) { return {read_nested_or_throw<RecallCommand>(matches, &read_named)}; }

}  // namespace cli
