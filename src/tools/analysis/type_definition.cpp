// `code_type`; see type_definition.h.
#include "tools/analysis/type_definition.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "backend/filtered_rows.h"
#include "base/regex.h"
#include "base/text.h"
#include "parse/line_base.h"
#include "tools/navigation/search_child.h"
#include "tools/analysis/taint_tool.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/namesake_definitions.h"

namespace handlers_analysis {
namespace {

constexpr std::size_t kWholeDefinitionBytes = 32000;
constexpr std::string_view kTypeLabels[] = {"ENUM", "TYPE", "CLASS", "STRUCT", "INTERFACE"};

std::string rule() {
  std::string out;
  for (int i = 0; i < 50; ++i) out += "─";
  return out;
}

std::string replace_all(std::string_view templ, std::string_view name) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = templ.find("{}", from)) != std::string_view::npos; from = at + 2) {
    out += templ.substr(from, at - from);
    out += name;
  }
  out += templ.substr(from);
  return out;
}

long count_of(std::string_view line, char c) { return static_cast<long>(std::ranges::count(line, c)); }

// The first numbered line whose text is not blank; empty when none is.
std::string_view signature_line(std::string_view numbered) {
  for (std::string_view line : base::split_lines(numbered)) {
    const std::size_t bar = line.find("| ");
    const std::string_view text = bar == std::string_view::npos ? line : line.substr(bar + 2);
    if (!base::trim_white_space(text).empty()) return line;
  }
  return {};
}

}  // namespace

std::vector<std::string> type_definition_patterns(std::string_view name) {
  static constexpr std::string_view kTemplates[] = {
      R"((interface|type)\s+{}\s*[=<{])",
      R"(export\s+(interface|type)\s+{})",
      R"((pub\s+)?(struct|enum|trait|type)\s+{}\s*[<{(=])",
      R"(^type\s+{}\s+)",
      R"(^class\s+{}\s*[(:])",
      R"(@dataclass[\s\S]*?class\s+{}\s*[(:])",
      R"(export\s+(type\s+)?\{[^}]*\b{}\b)",
      R"(export\s+(type\s+)?\{[^}]*\bas\s+{}\b)",
  };
  const std::string escaped = base::escape_rg_regex(name);
  std::vector<std::string> out;
  for (std::string_view templ : kTemplates) out.push_back(replace_all(templ, escaped));
  // The one template that ends at the name would otherwise take
  // `export type ObservableInput` for the type `Observable`.
  if (!name.empty() && name.back() != '$' && base::is_name_byte(name.back())) out[1] += "\\b";
  return out;
}

bool definition_block_is_whole(const std::vector<std::string_view>& block) {
  if (block.empty()) return false;
  long depth = 0;
  bool braces = false;
  for (std::string_view line : block) {
    depth += count_of(line, '{') - count_of(line, '}');
    braces = braces || line.find('{') != std::string_view::npos;
  }
  if (braces) return depth < 1;
  // No brace: a one-line alias (`type Id = string;`) ends on its first line;
  // an alias whose first line ends open (`type Input =`) goes on past the
  // context the search printed.
  return base::trim_white_space(block.front()).ends_with(";");
}

namespace {

// The extensions the search reads (its `-g` globs).
constexpr std::string_view kSearchedExtensions[] = {".ts", ".tsx", ".rs", ".go", ".py", ".php"};

// Whether a line of rg's numbered output is a match (`path:18:text`), not
// context (`path-19-text`): the first number set between two like
// separators after a searched file's name tells (a path may hold `-1-`).
bool is_match_line(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char separator = line[at];
    if (separator != ':' && separator != '-') continue;
    std::size_t end = at + 1;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    if (end == at + 1 || end >= line.size() || line[end] != separator) continue;
    const std::string_view path = line.substr(0, at);
    if (std::ranges::any_of(kSearchedExtensions, [&](std::string_view ext) { return path.ends_with(ext); }))
      return separator == ':';
  }
  return false;
}

}  // namespace

std::vector<std::string_view> cut_definition_block(std::string_view output) {
  std::vector<std::string_view> taken;
  long depth = 0;
  bool in_block = false;
  for (std::string_view line : base::split_lines(output)) {
    // A block starts at a line the pattern matched: a later declaration
    // in its context (`export const enum ArchType {` followed by `export
    // interface ImmerBaseState {`) is another type's.
    const bool wanted = in_block || (is_match_line(line) && (line.find("interface") != std::string_view::npos ||
                                                             line.find("type ") != std::string_view::npos ||
                                                             line.find("enum ") != std::string_view::npos));
    if (!wanted) {
      in_block = false;
      continue;
    }
    taken.push_back(line);
    depth += count_of(line, '{') - count_of(line, '}');
    if (depth < 1 && taken.size() > 1) break;
    in_block = true;
  }
  return taken;
}

mcp::ToolResult handle_code_type(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext& context) {
  const std::optional<std::string> name = handlers_core::optional_text(arguments, "name");
  if (!name) return std::unexpected(std::string("Missing 'name' argument"));
  std::string out = fmt::format("📐 TYPE: '{}'\n{}\n\n", *name, rule());

  const std::filesystem::path root = state.root;
  // A block the search cut short (more members than its context lines, a
  // union over several lines) gives way to the type of that very name as
  // the graph holds it, whole.
  bool cut_short = false;
  std::string searched;
  for (std::string& pattern : type_definition_patterns(*name)) {
    auto search = handlers_core::run_rg(context, root,
                                        {"-n", "--multiline", "-U", "-g", "*.ts", "-g", "*.tsx", "-g", "*.rs", "-g",
                                         "*.go", "-g", "*.py", "-g", "*.php", "-A", "20"},
                                        std::move(pattern));
    // A status of 2 after printed matches (an unreadable file elsewhere)
    // still gives a block; an empty output gives none, whatever the status.
    if (!search || search->output.empty()) continue;
    const std::vector<std::string_view> block = cut_definition_block(search->output);
    if (block.empty()) continue;
    for (std::string_view line : block) searched += fmt::format("{}\n", line);
    cut_short = !definition_block_is_whole(block);
    break;
  }
  if (!searched.empty() && !cut_short) return out + searched;

  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(std::move(access.error()));
  // The type nodes alone: a whole graph's rows are mostly not types.
  auto nodes = backend::nodes_where(**access, [](const backend::NodeView& node) {
    return std::ranges::find(kTypeLabels, node.node_type) != std::end(kTypeLabels);
  });
  if (!nodes) return std::unexpected(nodes.error().message());
  // The type of that very name wins over the first one whose name only holds
  // it: `Subscriber` is not `OperatorSubscriber`, which may come first.
  // For a block cut short, the node of the file the search found it in.
  const std::string searched_file = searched.substr(0, searched.find(':'));
  const backend::NodeRow* found = nullptr;
  // Every type of that very name, by file and line: a C header defines a
  // struct once per preprocessor branch (mutex.h's ordinary one and its
  // PREEMPT_RT one), and the one shown must not pass for the only one.
  std::vector<const backend::NodeRow*> exact;
  for (const backend::NodeRow& node : *nodes)
    if (std::ranges::find(kTypeLabels, node.node_type) != std::end(kTypeLabels) && node.name == *name)
      exact.push_back(&node);
  std::ranges::sort(exact, [](const backend::NodeRow* a, const backend::NodeRow* b) {
    return std::tie(a->file_path, a->start_line) < std::tie(b->file_path, b->start_line);
  });
  for (const backend::NodeRow* node : exact) {
    if (!searched.empty() && analysis_display_path(root, node->file_path) != searched_file) {
      if (found == nullptr) found = node;
      continue;
    }
    found = node;
    break;
  }
  if (found == nullptr && searched.empty())
    for (const backend::NodeRow& node : *nodes)
      if (std::ranges::find(kTypeLabels, node.node_type) != std::end(kTypeLabels) &&
          node.name.find(*name) != std::string::npos) {
        found = &node;
        break;
      }
  std::vector<mcp::KeptNode> others;
  for (const backend::NodeRow* node : exact)
    if (node != found)
      others.push_back({.id = node->id, .name = node->name, .node_type = node->node_type, .lowered_type = {},
                        .file_path = node->file_path, .start_line = node->start_line, .end_line = node->end_line});
  const std::string also = handlers_core::namesakes_note(others, "code_get with file and line reads another");
  if (found == nullptr && !searched.empty()) return out + searched;
  if (found != nullptr) {
    const backend::NodeRow& node = *found;
    // Stored rows are zero-based; the numbered reader and the header count
    // from one, so the definition's own first and last lines are shown.
    auto numbered = handlers_core::read_numbered_lines(root, node.file_path,
                                                       graph::reader_line(node.start_line, node.node_type),
                                                       graph::reader_line(node.end_line, node.node_type));
    if (!numbered) return std::unexpected(std::move(numbered.error()));
    const std::string file = analysis_display_path(root, node.file_path);
    if (numbered->size() <= kWholeDefinitionBytes)
      return out + fmt::format("// {} in {}\n\n{}", node.node_type, file, *numbered) + also;
    return out + fmt::format(
                     "// {} in {}:{}-{}\n\n{}\n\n{} is large (~{}k tokens) — showing its signature to avoid a token "
                     "loss vs reading the file. Use code_get(name=\"{}\", section=\"full\") for the whole body, or "
                     "section=\"code\" for the body with docstrings/comments stripped.",
                     node.node_type, file, graph::display_line(node.start_line, node.node_type),
                     graph::display_line(node.end_line, node.node_type), signature_line(*numbered), *name,
                     numbered->size() / 4000, *name) +
           also;
  }
  return out + fmt::format("Type '{}' not found.\n\nTry:\n  • code_grep(\"interface.*YourType\")\n  • "
                           "code_search(\"YourType\")",
                           *name);
}

}  // namespace handlers_analysis
