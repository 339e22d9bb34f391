/*
 * Declares the qv command tree and reads a parsed line back into nested variants. Three tables
 * drive both directions: declare_nested walks one to add the nested commands, and read_nested
 * walks the same one to find the reader for the name that was parsed. The remote and watch groups
 * are themselves rows of the outer table, so reading them repeats the lookup one level down. For
 * `qv remote push x`, the outer table matches "remote", the remote table matches "push", and the
 * result is a qv::remote::Push inside qv::Remote inside cmd::Qv.
 */
#include "cli/commands/qv_commands.h"

#include "cli/sub_feature_name.h"

#include <array>
#include <string_view>

namespace cli {
namespace {

// One nested command of a group: its word, its grammar and its reader. The
// same table declares the group and reads it back, so the two cannot drift.
template <typename Variant>
struct NestedCommand {
  // Used only for reading back. The parser learns the name from the Command that `build` returns,
  // so this word has to equal the name given there; otherwise the command parses but its lookup
  // ends in MissingSubcommand.
  const char* word;
  // A plain function pointer without parameters, which is why variants of a shared builder, such
  // as those of hook_scope_command, need a small wrapper each.
  Command (*build)();
  // Returns the group's variant and not the concrete record, so that the readers in a table share
  // one signature. The variant's converting constructor wraps the record on return.
  Variant (*read)(const Matches&);
};

// Adds the nested commands in table order and makes choosing one mandatory. read_nested relies on
// that requirement, as it has no result for a bare group.
template <typename Variant, size_t N>
void declare_nested(Command& group, const std::array<NestedCommand<Variant>, N>& table) {
  for (const auto& entry : table) group.subcommand(entry.build());
  group.subcommand_required_();
}

// Takes the matches of the group, not of the nested command. The entry's reader gets the nested
// matches, where that command's own arguments are found.
template <typename Variant, size_t N>
Variant read_nested(const Matches& group, const std::array<NestedCommand<Variant>, N>& table) {
  const Matches& nested = group.subcommand_or_fail();
  // The first row with a matching word wins, so words have to be unique within one table. They may
  // recur across tables: "push" and "pull" stand in both the outer and the remote table, and each
  // lookup sees only its own.
  for (const auto& entry : table)
    if (nested.command_name == entry.word) return entry.read(nested);
  // Reached when no row matches, which for a group built from the same table means that a word and
  // its builder's name differ.
  throw MissingSubcommand();
}

// Argument shapes that recur throughout the group.
Arg required_positional(std::string id, std::string value_name) {
  return Arg::positional(std::move(id)).value_name_(std::move(value_name)).required_();
}
// Readers pair this with the plain text lookup, which leaves the field nullopt when the word is
// omitted.
Arg optional_positional(std::string id, std::string value_name) {
  return Arg::positional(std::move(id)).value_name_(std::move(value_name));
}
// The long option comes from the id: `no_pager`, built the same way in long_flag, is typed
// `--no-pager`. Renaming an id therefore changes the command line as well as the lookup key.
Arg text_option(std::string id, std::string value_name) {
  return Arg::option(std::move(id)).long_from_id().value_name_(std::move(value_name));
}
// A text option whose type is switched to Path; its value is read with path(), not text().
Arg path_option(std::string id, std::string value_name) {
  return text_option(std::move(id), std::move(value_name)).type_(ValueType::Path);
}
Arg long_flag(std::string id) { return Arg::flag(std::move(id)).long_from_id(); }

// --- save, show, book, log, rollback, pull, push ---------------------------

Command save_command() {
  Command command("save", "Capture the current feature as a Corvelle");
  command.arg(text_option("name", "NAME"));
  // Despite the PATH placeholder this is a text option, because the reader collects it with
  // texts(). Given twice, with a.cpp and b.cpp, it yields both strings.
  command.arg(text_option("include_file", "PATH").repeatable_()
                  .help_("Restrict capture to these file paths only (repeatable). Default: all changed files"));
  command.arg(text_option("exclude_symbol", "NAME").repeatable_()
                  .help_("Exclude a symbol by leaf name from the captured set (repeatable)"));
  command.arg(text_option("intent", "INTENT").help_("Short intent statement: why this feature exists, what it does"));
  command.arg(text_option("notes", "NOTES")
                  .help_("Inline design notes (markdown). Travels with the feature in every bundle"));
  command.arg(path_option("notes_file", "PATH")
                  .help_("Read design notes from a file (e.g. exported chat log). Overrides --notes if both given"));
  return command;
}

// `notes` and `notes_file` are passed on side by side. The grammar accepts both together, and the
// precedence promised in the help text is applied by the command, so neither may be dropped here.
QvCommand read_save(const Matches& matches) {
  return qv::Save{.name = matches.text("name"),
                  .include_file = matches.texts("include_file"),
                  .exclude_symbol = matches.texts("exclude_symbol"),
                  .intent = matches.text("intent"),
                  .notes = matches.text("notes"),
                  .notes_file = matches.path("notes_file")};
}

Command show_command() {
  Command command("show", "Show full descriptor + notes for a feature");
  command.arg(required_positional("name", "NAME").help_("Feature name or id (matches against name or id prefix)"));
  return command;
}

QvCommand read_show(const Matches& matches) { return qv::Show{.name = matches.text_or_fail("name")}; }

Command book_command() {
  Command command("book",
                  "Terminal book reader: renders `notes` as preface + numbered, timestamped chapters, then pipes it "
                  "through `$PAGER` (fallback `less -R`) when stdout is a TTY, or prints plain text otherwise "
                  "(non-TTY / piped / `--no-pager`). `--export` writes the raw book markdown to a file instead of "
                  "paging");
  command.arg(required_positional("name", "NAME"));
  command.arg(path_option("export", "PATH"));
  command.arg(long_flag("no_pager"));
  return command;
}

// The member is `export_` because `export` is a C++ keyword; the id, and with it the option, stays
// "export".
QvCommand read_book(const Matches& matches) {
  return qv::Book{.name = matches.text_or_fail("name"),
                  .export_ = matches.path("export"),
                  .no_pager = matches.flag("no_pager")};
}

Command log_command() {
  Command command("log", "List / search the feature timeline");
  command.arg(optional_positional("query", "QUERY"));
  command.arg(long_flag("json"));
  command.arg(long_flag("verbose"));
  return command;
}

// Without a query the field is nullopt, which keeps plain listing apart from a search.
QvCommand read_log(const Matches& matches) {
  return qv::Log{.query = matches.text("query"), .json = matches.flag("json"), .verbose = matches.flag("verbose")};
}

Command rollback_command() {
  Command command("rollback", "Remove a feature with graph impact analysis (dry-run unless --apply)");
  command.arg(required_positional("name", "NAME"));
  command.arg(long_flag("apply"));
  return command;
}

// An absent flag reads as false, so the bare command asks for the dry run and `--apply` has to be
// typed to ask for the change. read_pull and read_strip_markers follow the same pattern.
QvCommand read_rollback(const Matches& matches) {
  return qv::Rollback{.name = matches.text_or_fail("name"), .apply = matches.flag("apply")};
}

Command pull_command() {
  Command command("pull", "Bring a feature in / return a rolled-back one (dry-run unless --apply)");
  command.arg(required_positional("target", "TARGET"));
  command.arg(long_flag("apply"));
  return command;
}

QvCommand read_pull(const Matches& matches) {
  return qv::Pull{.target = matches.text_or_fail("target"), .apply = matches.flag("apply")};
}

Command push_command() {
  Command command("push", "Share a feature out as a portable bundle");
  command.arg(required_positional("name", "NAME"));
  command.arg(text_option("file", "FILE"));
  return command;
}

// `file` is declared with text_option, so it is a string in the record and not a path like
// `export` of book or `notes_file` of save.
QvCommand read_push(const Matches& matches) {
  return qv::Push{.name = matches.text_or_fail("name"), .file = matches.text("file")};
}

// --- remote group -----------------------------------------------------------

Command remote_add_command() {
  Command command("add", "Set the registry remote URL");
  command.arg(required_positional("url", "URL"));
  return command;
}

QvRemoteCommand read_remote_add(const Matches& matches) {
  return qv::remote::Add{.url = matches.text_or_fail("url")};
}

Command remote_push_command() {
  Command command("push", "Publish a feature to the remote");
  command.arg(required_positional("name", "NAME"));
  command.arg(long_flag("force"));
  return command;
}

// Returns QvRemoteCommand, not QvCommand: qv::remote::Push and qv::Push are separate records, and
// only this one has `force`.
QvRemoteCommand read_remote_push(const Matches& matches) {
  return qv::remote::Push{.name = matches.text_or_fail("name"), .force = matches.flag("force")};
}

Command remote_pull_command() {
  Command command("pull", "Fetch a published feature and register it locally");
  command.arg(required_positional("name", "NAME"));
  return command;
}

QvRemoteCommand read_remote_pull(const Matches& matches) {
  return qv::remote::Pull{.name = matches.text_or_fail("name")};
}

Command remote_search_command() {
  Command command("search", "Discover published features by name/summary");
  command.arg(optional_positional("query", "QUERY"));
  command.arg(long_flag("json"));
  return command;
}

QvRemoteCommand read_remote_search(const Matches& matches) {
  return qv::remote::Search{.query = matches.text("query"), .json = matches.flag("json")};
}

Command remote_list_command() {
  Command command("list", "List everything published on the remote");
  command.arg(long_flag("json"));
  return command;
}

QvRemoteCommand read_remote_list(const Matches& matches) { return qv::remote::List{.json = matches.flag("json")}; }

// The size is written out and has to match the number of rows. Surplus rows don't compile, but a
// size that is too large leaves trailing entries with null pointers, which declare_nested would
// call. The table stands below the functions it points to and above the group functions that use
// it.
const std::array<NestedCommand<QvRemoteCommand>, 5> kRemoteCommands = {{
    {"add", &remote_add_command, &read_remote_add},
    {"push", &remote_push_command, &read_remote_push},
    {"pull", &remote_pull_command, &read_remote_pull},
    {"search", &remote_search_command, &read_remote_search},
    {"list", &remote_list_command, &read_remote_list},
}};

Command qv_remote_command() {
  Command command("remote", "Publish / discover / fetch features through a shared git remote (the hub)");
  declare_nested(command, kRemoteCommands);
  return command;
}

// Second step of the lookup: `matches` already belongs to `remote`, and read_nested goes on to the
// command below it. The result is wrapped in qv::Remote so that it fits the outer variant.
QvCommand read_qv_remote(const Matches& matches) { return qv::Remote{.command = read_nested(matches, kRemoteCommands)}; }

// --- chapter ----------------------------------------------------------------

Command chapter_command() {
  Command command("chapter", "Append a narrated chapter to the current session's book journal");
  command.arg(required_positional("text", "TEXT"));
  command.arg(text_option("tag", "TAG").repeatable_());
  // The check is attached to the option, so a value is judged while the line is parsed and
  // read_chapter takes `sub` without testing it again.
  command.arg(text_option("sub", "SUB").value_check_(&sub_feature_name_refusal)
                  .help_("Sub-feature name grouping this chapter under a section in `qv show` / the book markdown. "
                         "Empty string is treated as ungrouped. \"(none)\" is reserved"));
  return command;
}

// Repeated `--tag` options end up in one vector, which is empty when none is given; an omitted
// `--sub` is nullopt.
QvCommand read_chapter(const Matches& matches) {
  return qv::Chapter{.text = matches.text_or_fail("text"), .tag = matches.texts("tag"), .sub = matches.text("sub")};
}

// --- watch group ------------------------------------------------------------

Command hook_scope_command(const char* word, const char* about) {
  Command command(word, about);
  command.arg(text_option("scope", "SCOPE").default_("project"));
  return command;
}

Command watch_install_command() {
  return hook_scope_command("install", "Install the book hooks (Stop + UserPromptSubmit) in the settings of --scope");
}
Command watch_uninstall_command() {
  return hook_scope_command("uninstall", "Remove the book hooks from the settings of --scope");
}

QvWatchCommand read_watch_install(const Matches& matches) {
  return qv::watch::Install{.scope = matches.text_or_fail("scope")};
}

QvWatchCommand read_watch_uninstall(const Matches& matches) {
  return qv::watch::Uninstall{.scope = matches.text_or_fail("scope")};
}

// Both commands carry the same single field, so the row's reader is what decides between Install
// and Uninstall in the variant.
const std::array<NestedCommand<QvWatchCommand>, 2> kWatchCommands = {{
    {"install", &watch_install_command, &read_watch_install},
    {"uninstall", &watch_uninstall_command, &read_watch_uninstall},
}};

Command qv_watch_command() {
  Command command("watch", "Install or remove the Corvelle book hooks (Stop + UserPromptSubmit)");
  declare_nested(command, kWatchCommands);
  return command;
}

QvCommand read_qv_watch(const Matches& matches) { return qv::Watch{.command = read_nested(matches, kWatchCommands)}; }

// --- hook targets, strip-markers, recall ------------------------------------

Command auto_capture_command() {
  return Command("auto-capture", "(hook target) Auto-capture a book at session end. Reads Stop payload on stdin");
}

// There are no arguments to read, yet the parameter stays because the table's function pointer
// type demands it. The payload named in the help text comes on stdin and isn't part of the
// matches.
QvCommand read_auto_capture(const Matches&) { return qv::AutoCapture{}; }

Command session_pointer_command() {
  return Command("session-pointer",
                 "(hook target) Record the current session pointer. Reads hook payload on stdin");
}

QvCommand read_session_pointer(const Matches&) { return qv::SessionPointer{}; }

Command strip_markers_command() {
  Command command("strip-markers",
                  "Remove `#QV:` inline marker comments from source files. Dry-run by default (prints what would "
                  "change, touches nothing); pass `--apply` to actually rewrite files. Never staged/committed "
                  "automatically, never run from a hook — a separate, manual, explicit command");
  command.arg(text_option("range", "RANGE")
                  .help_("`base..head` to scan; defaults to the same range capture() would use (the previous "
                         "Corvelle's head_ref, or a merge-base on the first capture)"));
  command.arg(long_flag("apply").help_("Actually rewrite files. Without this flag, nothing on disk changes"));
  return command;
}

// `range` is passed on unsplit: `main..topic` arrives as that one string, and nullopt tells the
// command to work out its own default range.
QvCommand read_strip_markers(const Matches& matches) {
  return qv::StripMarkers{.range = matches.text("range"), .apply = matches.flag("apply")};
}

Command qv_recall_command() {
  Command command("recall", "Recall matching chapters across every captured feature (lazy keyword scan)");
  command.arg(required_positional("query", "QUERY"));
  // The default is given as text and goes through the same type as a typed value, so "5" is read
  // back as the number 5. The type here, the template argument in read_qv_recall and the record
  // field have to change together.
  command.arg(text_option("limit", "LIMIT").type_(ValueType::U64).default_("5"));
  command.arg(long_flag("json"));
  return command;
}

QvCommand read_qv_recall(const Matches& matches) {
  return qv::Recall{.query = matches.text_or_fail("query"),
                    .limit = matches.number_or_fail<std::uint64_t>("limit"),
                    .json = matches.flag("json")};
}

// The outer table, placed last because it refers to builders and readers from the whole section
// above. A new command needs a builder, a reader, an alternative in QvCommand, a row here and a
// size raised by one.
const std::array<NestedCommand<QvCommand>, 14> kQvCommands = {{
    {"save", &save_command, &read_save},
    {"show", &show_command, &read_show},
    {"book", &book_command, &read_book},
    {"log", &log_command, &read_log},
    {"rollback", &rollback_command, &read_rollback},
    {"pull", &pull_command, &read_pull},
    {"push", &push_command, &read_push},
    {"remote", &qv_remote_command, &read_qv_remote},
    {"chapter", &chapter_command, &read_chapter},
    {"watch", &qv_watch_command, &read_qv_watch},
    {"auto-capture", &auto_capture_command, &read_auto_capture},
    {"session-pointer", &session_pointer_command, &read_session_pointer},
    {"strip-markers", &strip_markers_command, &read_strip_markers},
    {"recall", &qv_recall_command, &read_qv_recall},
}};

}  // namespace

// The group gets its nested commands and the rule that one is required from declare_nested, so it
// needs no edit when a row is added to the table.
Command qv_command() {
  Command command("qv", "Corvelle — features as portable, removable objects (save/log/rollback/pull/push)");
  declare_nested(command, kQvCommands);
  return command;
}

// Expects the matches of `qv` itself. A fault at either level, outer or nested, leaves as an
// exception; there is no variant that returns an error text as the plan group has.
cmd::Qv read_qv(const Matches& matches) { return cmd::Qv{.command = read_nested(matches, kQvCommands)}; }

}  // namespace cli
