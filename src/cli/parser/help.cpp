/*
 * Builds usage lines, help pages and error texts as strings from Command descriptions; nothing
 * here prints. The last element of a path is the command being described, so a path must hold at
 * least one non-null pointer. render_help and render_error both embed the line made by
 * render_usage. For its tables render_help first collects pairs of left and right texts, then lets
 * render_rows align one section at a time.
 */
#include "cli/parser/help.h"

#include <algorithm>

#include <fmt/format.h>

namespace cli {
namespace {

constexpr const char* kHelpCommandAbout = "Print this message or the help of the given subcommand(s)";

bool has_visible_options(const Command& command) {
  return std::any_of(command.args.begin(), command.args.end(),
                     [](const Arg& a) { return a.kind != ArgKind::Positional && !a.hidden; });
}

std::string positional_usage(const Arg& arg) {
  std::string name = arg.shown_value_name();
  std::string text = arg.required ? "<" + name + ">" : "[" + name + "]";
  if (arg.multiple) text += "...";
  return text;
}

// Three blanks take the place of a missing short name so that long names line up: "-n, --name" and
// "    --name" both have four characters before the dashes.
std::string left_column(const Arg& arg) {
  if (arg.kind == ArgKind::Positional) return positional_usage(arg);
  std::string text = arg.short_name ? fmt::format("-{}", arg.short_name) : "   ";
  if (!arg.long_name.empty()) text += (arg.short_name ? ", --" : " --") + arg.long_name;
  if (arg.kind == ArgKind::Option) text += " <" + arg.shown_value_name() + ">";
  return text;
}

// Notes in brackets follow the description, separated by one blank, or stand alone when there is
// no description. A flag takes no value, so its default is not shown.
std::string right_column(const Arg& arg, bool long_form) {
  std::string text = (long_form && !arg.long_help.empty()) ? arg.long_help : arg.help;
  auto append = [&](const std::string& piece) {
    if (!text.empty()) text += ' ';
    text += piece;
  };
  if (arg.default_value && arg.kind != ArgKind::Flag) append(fmt::format("[default: {}]", *arg.default_value));
  if (!arg.possible_values.empty())
    append(fmt::format("[possible values: {}]", fmt::join(arg.possible_values, ", ")));
  if (!arg.visible_long_aliases.empty()) {
    std::vector<std::string> shown;
    for (const auto& a : arg.visible_long_aliases) shown.push_back("--" + a);
    append(fmt::format("[aliases: {}]", fmt::join(shown, ", ")));
  }
  return text;
}

// The widest left text sets the column for its section alone. With "add" and "remove" the width is
// 6, so "add" gets 5 blanks and both right texts start at column 10, which is the two-blank margin
// plus 6 plus 2. That sum is also the width + 4 used as the indent.
void render_rows(std::string& out, const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  for (const auto& [left, right] : rows) {
    std::string line = "  " + left;
    if (!right.empty()) {
      line += std::string(width - left.size() + 2, ' ');
      // Later lines of a multi-line text stay in the right-hand column.
      std::string indent(width + 4, ' ');
      std::string body;
      for (char c : right) {
        body += c;
        if (c == '\n') body += indent;
      }
      line += body;
    }
    out += line + "\n";
  }
}

}  // namespace

// Built once, on the first call, and kept for the life of the program. Its address can therefore
// be stored in a CommandPath, as LevelParser::help_command does.
const Command& help_command_description() {
  static const Command description = [] {
    Command command("help", kHelpCommandAbout);
    command.arg(Arg::positional("command").value_name_("COMMAND").multiple_().help_("Print help for the subcommand(s)"));
    return command;
  }();
  return description;
}

std::string render_usage(const CommandPath& path, const std::string& bin_name) {
  const Command& command = *path.back();
  std::string text = bin_name;
  // Index 0 is the root, which bin_name already stands for, so names are added from index 1 on.
  for (size_t i = 1; i < path.size(); ++i) text += " " + path[i]->name;
  if (has_visible_options(command)) text += " [OPTIONS]";
  // Required options are spelled out even though "[OPTIONS]" covers them too, so that the usage
  // line shows everything a minimal call needs.
  for (const auto& arg : command.args)
    if (arg.kind != ArgKind::Positional && arg.required && !arg.hidden) text += " " + arg.display_name();
  for (const auto& arg : command.args)
    if (arg.kind == ArgKind::Positional && !arg.hidden) text += " " + positional_usage(arg);
  if (!command.subcommands.empty()) text += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  return text;
}

std::string render_help(const CommandPath& path, const std::string& bin_name, bool long_form) {
  const Command& command = *path.back();
  std::string out;
  const std::string& description = (long_form && !command.long_about.empty()) ? command.long_about : command.about;
  if (!description.empty()) out += description + "\n\n";
  out += "Usage: " + render_usage(path, bin_name) + "\n";

  if (!command.subcommands.empty()) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& sub : command.subcommands) {
      if (sub.hidden) continue;
      std::string about = sub.about;
      if (!sub.visible_aliases.empty())
        about += (about.empty() ? "" : " ") + fmt::format("[aliases: {}]", fmt::join(sub.visible_aliases, ", "));
      rows.emplace_back(sub.name, about);
    }
    // The "help" word is handled by the parser and need not be declared as a subcommand, so its
    // row is added by hand after the visible ones.
    rows.emplace_back("help", kHelpCommandAbout);
    out += "\nCommands:\n";
    render_rows(out, rows);
  }

  std::vector<std::pair<std::string, std::string>> positionals, options;
  for (const auto& arg : command.args) {
    if (arg.hidden) continue;
    // Declaration order is kept within both lists; only the kind of the argument decides which
    // section it lands in.
    auto& target = arg.kind == ArgKind::Positional ? positionals : options;
    target.emplace_back(left_column(arg), right_column(arg, long_form));
  }
  bool has_long_texts = !command.long_about.empty() ||
                        std::any_of(command.args.begin(), command.args.end(),
                                    [](const Arg& a) { return !a.long_help.empty(); });
  std::string help_text = "Print help";
  // The hint names the other form of help, and appears only when some long text exists that could
  // make the two differ.
  if (has_long_texts) help_text += long_form ? " (see a summary with '-h')" : " (see more with '--help')";
  // The built-in rows come after the declared options. Because this one is added without a
  // condition, the Options section below has at least one row and needs no check for emptiness.
  options.emplace_back("-h, --help", help_text);
  if (command.version) options.emplace_back("-V, --version", "Print version");

  if (!positionals.empty()) {
    out += "\nArguments:\n";
    render_rows(out, positionals);
  }
  out += "\nOptions:\n";
  render_rows(out, options);
  return out;
}

std::string render_error(const CommandPath& path, const std::string& bin_name, const std::string& message) {
  return fmt::format("error: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n", message,
                     render_usage(path, bin_name));
}

}  // namespace cli
