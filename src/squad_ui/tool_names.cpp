/*
 * Classifies tool names by prefix and fixed lists, and cleans short texts in single passes. The
 * category and the own-tool test share the MCP prefix and the code_/doc_ rule, so a change to
 * either moves both answers. Matching is case-sensitive throughout.
 */
#include "squad_ui/tool_names.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace squad_tui {
namespace {

constexpr std::string_view kMcpPrefix = "mcp__";

// "code_" or "doc_" followed by at least one of a-z and "_", nothing else.
bool is_own_prefixed(std::string_view name) {
  std::string_view rest;
  if (name.starts_with("code_")) rest = name.substr(5);
  else if (name.starts_with("doc_")) rest = name.substr(4);
  else return false;
  // "code_" alone fails for its empty rest, and "code_v2" fails for the digit.
  return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

}  // namespace

std::string tool_category(std::string_view name) {
  if (name.starts_with(kMcpPrefix)) {
    std::string_view rest = name.substr(kMcpPrefix.size());
    // Without a second "__", find gives npos and substr takes the whole rest:
    // "mcp__github__search" and "mcp__github" both give "github".
    return std::string(rest.substr(0, rest.find("__")));
  }
  if (name == "cvn_run" || is_own_prefixed(name)) return "corvane";
  static constexpr std::array<std::string_view, 8> kFiles = {"LS",   "Read",  "Grep",      "Glob",
                                                             "Edit", "Write", "MultiEdit", "NotebookEdit"};
  if (std::find(kFiles.begin(), kFiles.end(), name) != kFiles.end()) return "files";
  if (name == "Bash" || name == "KillShell" || name == "BashOutput") return "shell";
  return "tool";
}

bool is_own_tool(std::string_view name) {
  // Here the second "__" is required: "mcp__github__search" passes and "mcp__github" does not,
  // though both have a category.
  if (name.starts_with(kMcpPrefix)) return name.substr(kMcpPrefix.size()).find("__") != std::string_view::npos;
  return name == "cvn_run" || is_own_prefixed(name);
}

std::string slug(std::string_view text) {
  std::string_view trimmed = base::trim_white_space(text);
  std::string out;
  for (size_t at = 0; at < trimmed.size();) {
    size_t length = base::utf8_sequence_length(trimmed, at);
    // A length of 0 means no sequence can be decoded at this byte; stepping one byte drops it and
    // keeps the loop moving.
    if (length == 0) {
      ++at;
      continue;
    }
    char32_t c = base::decode_utf8(trimmed, at, length);
    at += length;
    // "Fix: the Bug!" becomes "Fix-the-Bug". Runs are not merged, so two spaces give "--".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' ||
        c == '_')
      out += static_cast<char>(c);
    else if (base::is_white_space(c))
      out += '-';
  }
  // Trimmed after the filter, since dropped characters can leave an edge behind: "(- x)" becomes
  // "--x", then "x". An underscore may stay at the ends.
  auto edge = [](char c) { return c == '-' || c == '.' || c == '/'; };
  size_t begin = 0, end = out.size();
  while (begin < end && edge(out[begin])) ++begin;
  while (end > begin && edge(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

std::string first_line(std::string_view text) {
  // With `<=`, a start equal to the size is still a valid empty line; the last line sets start to
  // size + 1, which ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = base::trim_white_space(text.substr(start, end - start));
    if (!line.empty()) return std::string(line);
    start = end + 1;
  }
  return "";
}

}  // namespace squad_tui
