// `code_changelog`: the commits that touched one function, with the first
// lines of each patch.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/regex.h"
#include "base/text.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/path_matching.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_nodes.h"
#include "tools/source/git_runner.h"
#include "tools/source/git_tools.h"

namespace handlers_git {
namespace {

constexpr std::string_view kTool = "code_changelog";
constexpr size_t kShownPatchLines = 10;

struct Commit {
  std::string hash, author, date, subject;
};

void write_commit(std::string& out, const Commit& commit, std::vector<std::string_view>& patch, bool last) {
  out += fmt::format("### {} - {} ({})\n", commit.hash, commit.subject, commit.date);
  out += fmt::format("Author: {}\n", commit.author);
  if (!patch.empty()) {
    out += "```diff\n";
    for (size_t i = 0; i < patch.size() && i < kShownPatchLines; ++i) {
      out += patch[i];
      out += '\n';
    }
    if (patch.size() > kShownPatchLines) out += fmt::format("... ({} more lines)\n", patch.size() - kShownPatchLines);
    out += last ? "```\n" : "```\n\n";
  }
  patch.clear();
}

// The four fields of a header line; the subject keeps every further "|".
std::optional<Commit> read_header(std::string_view line) {
  std::string_view parts[3];
  for (auto& part : parts) {
    const size_t bar = line.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    part = line.substr(0, bar);
    line.remove_prefix(bar + 1);
  }
  return Commit{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), std::string(line)};
}

// The member part of a C or C++ operator or destructor name
// (`Box::operator<` gives `operator<`, `Point::~Point` gives `~Point`):
// such definitions have no name in the graph, so their lines are found in
// the text, where C++ allows white space after `operator` and `~` and
// before the parameters, and an in-class definition omits the owner.
std::optional<std::string_view> unnamed_member(std::string_view name) {
  const size_t owner = name.rfind("::");
  std::string_view member = owner == std::string_view::npos ? name : name.substr(owner + 2);
  member = base::trim_white_space(member);
  if (member.starts_with('~') && member.size() > 1) return member;
  if (member.starts_with("operator") && member.size() > 8) {
    const char next = member[8];
    const bool word = std::isalnum(static_cast<unsigned char>(next)) || next == '_';
    // `operator_count` is a name; `operator bool` and `operator==` are not.
    if (!word || std::isspace(static_cast<unsigned char>(next))) return member;
  }
  return std::nullopt;
}

// A pattern of one dialect: its escape, its white space and its literal
// opening parenthesis.
struct Dialect {
  std::string (*escape)(std::string_view);
  std::string_view space, parenthesis;
};
constexpr Dialect kRipgrep{base::escape_rg_regex, "\\s*", "\\("};
// (git ends the pattern of "-L:<pattern>:<file>" at its first ":", so no
// character class names a class.)
constexpr Dialect kGitBasic{base::escape_basic_regex, "[ \t]*", "("};
constexpr Dialect kPcre{base::escape_regex, "\\s*", "\\("};

// `operator`/`~` and the rest of the member, joined by white space, ended
// by the parameters' parenthesis.
std::string member_pattern(std::string_view member, const Dialect& dialect) {
  const std::string_view lead = member.starts_with('~') ? member.substr(0, 1) : member.substr(0, 8);
  const std::string_view rest = base::trim_white_space(member.substr(lead.size()));
  return fmt::format("{}{}{}{}{}", dialect.escape(lead), dialect.space, dialect.escape(rest), dialect.space,
                     dialect.parenthesis);
}

// One-based lines of the first definition of the member in the text: the
// line its name is written on to the brace closing its body (a
// declaration, ended by ";" before any "{", is passed over). git's
// "-L:<pattern>:" cannot find these: it matches only lines that start a
// function at the left margin, and an in-class member is indented.
std::optional<std::pair<std::int64_t, std::int64_t>> member_lines_in_text(std::string_view text,
                                                                         std::string_view member) {
  auto pattern = base::Regex::compile(member_pattern(member, kPcre));
  if (!pattern) return std::nullopt;
  for (const base::RegexMatch& found : pattern->find_all(text)) {
    size_t at = found.end();
    int depth = 0;  // of parentheses: a default argument or `noexcept(...)` holds neither ";" nor the body
    size_t open = std::string_view::npos;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (depth <= 0 && c == ';') break;
      else if (depth <= 0 && c == '{') {
        open = at;
        break;
      }
    }
    if (open == std::string_view::npos) continue;
    int braces = 0;
    for (at = open; at < text.size(); ++at) {
      if (text[at] == '{') ++braces;
      else if (text[at] == '}' && --braces == 0) break;
    }
    if (at == text.size()) return std::nullopt;
    auto line_of = [&](size_t offset) {
      return static_cast<std::int64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) + 1;
    };
    return std::pair{line_of(found.begin()), line_of(at)};
  }
  return std::nullopt;
}

// Where the function is defined when the caller did not say: the graph's
// first node of that name, else the first file (in path order) rg finds
// with a definition.
std::expected<std::string, std::string> find_file(mcp::McpServerState& state, mcp::RequestContext& context,
                                                  const std::string& name) {
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    // Through the index on names: the node list's order is by id, so the
    // smallest id of that name is the one a pass over it would meet first.
    auto nodes = (*access)->nodes_named_or_with_ids({name}, {});
    if (!nodes) return handlers_core::backend_failure(nodes.error());
    const backend::NodeRow* first = nullptr;
    for (const auto& node : *nodes)
      if (node.name == name && (first == nullptr || node.id < first->id)) first = &node;
    if (first != nullptr) return first->file_path;
  }
  const std::string escaped = base::escape_rg_regex(name);
  const std::optional<std::string_view> member = unnamed_member(name);
  base::ProcessRequest search;
  search.argv = {"rg",
                 "--no-config",
                 "-l",
                 "--sort=path",
                 "--color=never",
                 "-e",
                 member ? member_pattern(*member, kRipgrep)
                        : fmt::format("fn {0}|function {0}|def {0}|func {0}", escaped),
                 "--",
                 "."};
  search.cwd = state.root;
  auto ran = context.run_child(std::move(search));
  if (!ran) return std::unexpected(fmt::format("Function '{}' not found", name));
  const std::string listed = output_text(ran->stdout_text);
  const std::vector<std::string_view> lines = base::split_lines(listed);
  if (lines.empty()) return std::unexpected(fmt::format("Function '{}' not found in codebase", name));
  return std::string(lines.front());
}

// The lines of a definition the graph holds, one-based.
struct DefinedLines {
  std::string file;
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// The definition of the name itself (or of "Owner.member"), in a file
// matching the hint when one is given; none for a name the graph only
// holds inside a longer one, and while the start-up index defers lookups.
std::optional<DefinedLines> defined_lines(mcp::McpServerState& state, std::string_view name,
                                          std::string_view file_hint) {
  auto picked = handlers_core::picked_node(state, name, handlers_core::resolve_name, file_hint);
  if (!picked || !picked->node) return std::nullopt;
  const mcp::KeptNode& node = *picked->node;
  if (!mcp::file_matches_hint(node.file_path, file_hint)) return std::nullopt;
  if (node.node_type == "FILE" || node.node_type == "IMPORT" || mcp::is_pass_node_type(node.node_type))
    return std::nullopt;
  const std::string_view node_name = node.name;
  const bool itself = node_name == name || node_name.ends_with("::" + std::string(name)) ||
                      name.ends_with("." + std::string(node_name)) || name.ends_with("::" + std::string(node_name));
  if (!itself) return std::nullopt;
  return DefinedLines{std::string(node.file_path), graph::display_line(node.start_line, node.node_type),
                      graph::display_line(node.end_line, node.node_type)};
}

}  // namespace

std::string format_changelog(std::string_view output, std::string_view name, std::string_view file) {
  if (base::trim_white_space(output).empty())
    return fmt::format("No git history found for `{}` in `{}`.\n\nThis may be new code or the file is not tracked.",
                       name, file);
  std::string out = fmt::format("## Git History: `{}`\nFile: {}\n\n", name, file);
  std::optional<Commit> pending;
  std::vector<std::string_view> patch;
  for (std::string_view line : base::split_lines(output)) {
    if (line.empty()) continue;
    if (line.front() == '+' || line.front() == '-') {
      patch.push_back(line);
      continue;
    }
    if (line.front() == ' ' || line.find('|') == std::string_view::npos) continue;
    if (pending) write_commit(out, *pending, patch, false);
    pending = read_header(line);
  }
  if (pending) write_commit(out, *pending, patch, true);
  return out;
}

mcp::ToolResult handle_code_changelog(mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext& context) {
  auto name = handlers_core::required_text(arguments, "name");
  if (!name) return std::unexpected(name.error());
  // A hint outside the project names no file of it ("no history" would be
  // a claim about a file never asked of git); a traceback's absolute path
  // inside it is its project path.
  auto hint = handlers_core::file_hint_argument(state.root, arguments);
  if (!hint) return std::unexpected(hint.error());
  std::optional<std::string> file;
  if (!hint->empty()) file = std::move(*hint);
  const std::int64_t limit = handlers_core::integer_or(arguments, "limit", 5);
  // Asked for no commit, git shows none and the answer would say the
  // function has no history.
  if (limit == 0)
    return std::unexpected(
        "Invalid 'limit' argument: 0 shows no commit; pass 1 or more (a negative limit places no bound)");

  if (!git_is_installed(context)) return std::unexpected(git_missing_text(kTool));
  const std::optional<std::string> git_root = resolve_git_root(state, context);
  if (!git_root) return std::unexpected(not_a_repository_text(kTool));

  // The graph's lines of the definition say which lines' history to
  // follow; `-L:name:` would take the first line matching the name as a
  // pattern, in a longer name or a call as well. They are the committed
  // lines only while the file has no change of its own.
  std::optional<DefinedLines> defined = defined_lines(state, *name, file.value_or(""));
  if (defined) file = defined->file;
  if (!file) {
    auto found = find_file(state, context, *name);
    if (!found) return std::unexpected(found.error());
    file = std::move(*found);
  }
  const std::optional<std::string_view> member = unnamed_member(*name);
  if (!defined && member) {
    if (auto text = handlers_core::read_project_file(state.root, *file))
      if (auto lines = member_lines_in_text(*text, *member))
        defined = DefinedLines{*file, lines->first, lines->second};
  }
  const std::string relative = git_relative_path(state.root, *git_root, *file);
  // git reads the count as an int and refuses "--3" or a larger number,
  // and the answer would then claim there is no history: a negative limit
  // places no bound, as does one beyond git's range. (Leaving the count
  // out is no bound: with --no-walk git would show one commit only.)
  constexpr std::int64_t kLargestGitCount = std::numeric_limits<std::int32_t>::max();
  const std::string count = fmt::format("-{}", limit < 0 ? kLargestGitCount : std::min(limit, kLargestGitCount));
  const std::string format = "--format=%h|%an|%ar|%s";

  // The name is a basic regular expression inside -L, ended by ":": its
  // special characters (and ":") are escaped so it matches only itself.
  bool committed = false;
  if (defined) {
    auto changed = run_git(context, *git_root, {"diff", "--quiet", "HEAD", "--", relative});
    committed = changed && changed->success();
  }
  const std::string pattern =
      member ? member_pattern(*member, kGitBasic) : base::escape_basic_regex(*name);
  const std::string range = committed ? fmt::format("-L{},{}:{}", defined->first, defined->last, relative)
                                      : fmt::format("-L:{}:{}", pattern, relative);
  std::vector<std::string> line_log = {"log", "-p", "--no-walk=unsorted"};
  for (auto& s : diff_switches(false, false)) line_log.push_back(std::move(s));
  line_log.insert(line_log.end(), {range, count, format});
  auto ran = run_git(context, *git_root, std::move(line_log));
  if (!ran) return std::unexpected(fmt::format("Git error: {}", ran.error().message()));
  if (ran->success()) return format_changelog(output_text(ran->stdout_text), *name, *file);

  std::vector<std::string> pickaxe = {"log", "-p"};
  for (auto& s : diff_switches(false, false)) pickaxe.push_back(std::move(s));
  pickaxe.insert(pickaxe.end(), {"-S", *name, count, format, "--", relative});
  auto fallback = run_git(context, *git_root, std::move(pickaxe));
  if (!fallback) return std::unexpected(fmt::format("Git error: {}", fallback.error().message()));
  return format_changelog(output_text(fallback->stdout_text), *name, *file);
}

}  // namespace handlers_git
