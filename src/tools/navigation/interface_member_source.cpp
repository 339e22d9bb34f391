// An interface's member as code_get shows it; see interface_member_source.h.
#include "tools/navigation/interface_member_source.h"

#include <fmt/format.h>

#include "base/text.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/interface_callers.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

// Locates one member inside the declaration that holds it and formats its lines as the answer. It
// scans text line by line instead of parsing: interface_member_source splits the name and gathers
// candidate rows under the backend lock, then reads their files and hands each text to
// member_lines. That function tracks bracket depth through depth_change and tests lines with
// declares. The first candidate whose file can be read and holds the member gives the answer.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Whether a line's text, without its indentation, declares `member`.
bool declares(std::string_view line, std::string_view member) {
  // One pass in list order strips stacked modifiers, so `protected abstract get(k)` becomes
  // `get(k)`. The name character required after a modifier keeps a member itself called `get`,
  // written `get (k)`, from losing its name.
  for (std::string_view modifier : {"public ", "protected ", "private ", "readonly ", "static ", "abstract ", "get ",
                                     "set "})
    if (line.starts_with(modifier) && line.size() > modifier.size() && is_name_char(line[modifier.size()])) {
      line.remove_prefix(modifier.size());
      line = base::trim_white_space(line);
    }
  if (!line.starts_with(member)) return false;
  line.remove_prefix(member.size());
  line = base::trim_white_space(line);
  // The next character proves the name ended: asked for `get`, `getAll(): V` leaves `All(): V` and
  // fails, while `get<K>(k)` and `get?(k)` pass.
  return !line.empty() && (line.front() == '(' || line.front() == '<' || line.front() == ':' || line.front() == '?');
}

// How much deeper the nesting of brackets is after `line` than before it.
int depth_change(std::string_view line) {
  // Angle brackets don't count, as `=>` would upset the sum. `get(k: {` gives 2 and `}): V;` gives
  // -2.
  int change = 0;
  for (char c : line) {
    if (c == '{' || c == '(' || c == '[') ++change;
    if (c == '}' || c == ')' || c == ']') --change;
  }
  return change;
}

}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> member_lines(std::string_view text, std::uint64_t first,
                                                                    std::uint64_t last, std::string_view member) {
  // Lines are one-based, so a zero `first` would make the index `line - 1` wrap around.
  if (member.empty() || first == 0 || last < first) return std::nullopt;
  std::vector<std::string_view> lines = base::split_lines(text);
  // The range may reach past the end of the text; clamping keeps the indexing in bounds.
  if (last > lines.size()) last = lines.size();
  // The depth at a line's start; the declaration's own members stand at
  // one past its opening line's.
  int depth = 0;
  std::optional<std::uint64_t> found;
  for (std::uint64_t line = first; line <= last; ++line) {
    const std::string_view written = lines[line - 1];
    // Tested before this line's brackets are added: `interface Store {` moves depth from 0 to 1,
    // so its members match at 1, while fields inside a nested `opts: {` start at 2 and are passed
    // over.
    if (!found && line > first && depth == 1 && declares(base::trim_white_space(written), member)) found = line;
    depth += depth_change(written);
    if (found) {
      const std::string_view trimmed = base::trim_white_space(written);
      // The member ends where its brackets close (a parameter list over
      // several lines, an object type) and its line is not continued.
      if (depth <= 1 && !trimmed.ends_with(',') && !trimmed.ends_with('(') && !trimmed.ends_with("=>") &&
          !trimmed.ends_with(':') && !trimmed.ends_with('|') && !trimmed.ends_with('&'))
        return std::make_pair(*found, line);
    }
  }
  // The range ran out before the member's end was recognised, so only its opening line is
  // reported.
  if (found) return std::make_pair(*found, *found);
  return std::nullopt;
}

std::optional<std::string> interface_member_source(mcp::McpServerState& state, std::string_view name,
                                                   std::string_view file_hint) {
  const std::optional<OwnerMemberName> parts = split_owner_member(name);
  if (!parts) return std::nullopt;
  std::vector<backend::NodeRow> interfaces;
  {
    // The inner block releases the lock before any file is read; the rows outlive it in
    // `interfaces`.
    auto access = lock_backend(state);
    if (!access) return std::nullopt;
    interfaces = interfaces_named(**access, parts->owner, file_hint);
    // Abstract classes are consulted only when no interface or alias has the name, so an interface
    // lacking the member doesn't fall back to them.
    if (interfaces.empty()) interfaces = abstract_classes_declaring(**access, parts->owner, parts->member, file_hint);
  }
  for (const backend::NodeRow& row : interfaces) {
    auto content = read_project_file(state.root, row.file_path);
    if (!content) continue;
    const auto first = static_cast<std::uint64_t>(graph::display_line(row.start_line, row.node_type));
    const auto last = static_cast<std::uint64_t>(graph::display_line(row.end_line, row.node_type));
    const auto lines = member_lines(*content, first, last, parts->member);
    if (!lines) continue;
    // Any other node type can only have come from the abstract class lookup.
    if (row.node_type != "INTERFACE" && row.node_type != "TYPE")
      return fmt::format("// File: {}:{}-{} (an abstract method of the class {}, {}:{}-{}; an abstract method has no "
                         "node of its own, so code_callers lists the calls through values of the class)\n\n{}",
                         row.file_path, lines->first, lines->second, row.name, row.file_path, first, last,
                         number_lines(*content, lines->first, lines->second));
    return fmt::format("// File: {}:{}-{} (a member of {} {}, {}:{}-{}; an interface's members have no node of "
                       "their own, so code_callers lists the calls through values of the type)\n\n{}",
                       row.file_path, lines->first, lines->second, row.node_type == "INTERFACE" ? "the interface" : "the type",
                       row.name, row.file_path, first, last, number_lines(*content, lines->first, lines->second));
  }
  return std::nullopt;
}

}  // namespace handlers_core
