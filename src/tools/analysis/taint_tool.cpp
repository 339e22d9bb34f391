// `code_taint`; see taint_tool.h.
#include "tools/analysis/taint_tool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "analysis/taint/format_leads.h"
#include "analysis/taint/taint_analysis.h"
#include "parse/line_base.h"
#include "tools/analysis/analysis_arguments.h"
#include "tools/navigation/conventions.h"
#include "mcp/path_matching.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_analysis {
namespace {

struct Candidate {
  std::string file_path;
  std::string name;  // as the file defines it (a method's own name for "Owner.member")
  std::int64_t start_line = 0, end_line = 0;
  auto key() const { return std::tie(file_path, start_line, end_line); }
};

std::expected<std::string, std::string> read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string("read error"));
  return text.str();
}

// The other functions of the name, which the answer leaves out: without
// them named, "no taint paths" of the first reads as the verdict on the
// one the user meant.
std::string others_not_analysed(const std::filesystem::path& root, std::string_view symbol,
                                const std::vector<Candidate>& sorted) {
  std::vector<std::string> others;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].key() != sorted[i - 1].key())
      others.push_back(fmt::format("{}:{}", analysis_display_path(root, sorted[i].file_path),
                                   graph::display_line(sorted[i].start_line)));
  if (others.empty()) return {};
  std::string listed;
  for (std::size_t i = 0; i < others.size() && i < 10; ++i) listed += (i ? ", " : "") + others[i];
  if (others.size() > 10) listed += fmt::format(" and {} more", others.size() - 10);
  return fmt::format("\n{} other function{} named `{}`, not analysed: {}\n", others.size(),
                     others.size() == 1 ? "" : "s", symbol, listed);
}

}  // namespace

bool taint_supports(parser::Language language) {
  using parser::Language;
  return language != Language::Haskell && language != Language::Julia && language != Language::Elixir &&
         language != Language::Astro && language != Language::Unknown;
}

std::string analysis_display_path(const std::filesystem::path& root, std::string_view stored) {
  std::string_view path = stored;
  if (path.starts_with("/")) {
    const std::string root_text = root.lexically_normal().string();
    const std::filesystem::path relative = std::filesystem::path(path).lexically_normal().lexically_relative(root_text);
    if (!root_text.empty() && !relative.empty() && *relative.begin() != "..")
      return relative.string();
    return std::string(path);
  }
  while (path.starts_with("./")) path.remove_prefix(2);
  return std::string(path);
}

mcp::ToolResult handle_code_taint(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& /*context*/) {
  const std::optional<std::string> symbol = symbol_argument(arguments);
  if (!symbol) return std::unexpected(handlers_core::missing_argument("symbol"));
  const std::filesystem::path root = state.root;

  std::vector<Candidate> candidates;
  // "Owner.member" names a method stored under its own name (Python,
  // JavaScript); looked up only when no node bears the name itself.
  std::optional<std::string> member;
  for (int attempt = 0; attempt < 2 && candidates.empty(); ++attempt) {
    if (attempt == 1 && !(member = handlers_core::owned_member_id(state, *symbol))) break;
    // Only the listing needs the graph; the file and the pass run unlocked.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    // A decorated route handler is stored as a ROUTE node: it is a function
    // all the same.
    auto nodes = member ? (*access)->nodes_named_or_with_ids({}, {*member})
                        : (*access)->nodes_named_or_with_ids({*symbol}, {});
    if (!nodes) return handlers_core::backend_failure(nodes.error());
    for (const backend::NodeRow& node : *nodes)
      if ((member ? node.id == *member : node.name == *symbol) &&
          (node.node_type == "FUNCTION" || node.node_type == "METHOD" || node.node_type == "ROUTE"))
        candidates.push_back({node.file_path, node.name, node.start_line, node.end_line});
  }
  if (candidates.empty()) return std::unexpected(fmt::format("Function '{}' not found.", *symbol));
  std::ranges::sort(candidates, {}, &Candidate::key);
  // `file` chooses among same-named functions as the navigation tools'
  // hint does; without it the first in path order is analysed.
  if (const std::string hint = handlers_core::text_or(arguments, "file", ""); !hint.empty()) {
    std::vector<Candidate> hinted;
    for (const Candidate& candidate : candidates)
      if (mcp::file_matches_hint(candidate.file_path, hint)) hinted.push_back(candidate);
    if (hinted.empty()) {
      std::string defined;
      for (std::size_t i = 0; i < candidates.size() && i < 10; ++i)
        defined += fmt::format("{}{}:{}", i ? ", " : "", analysis_display_path(root, candidates[i].file_path),
                               graph::display_line(candidates[i].start_line));
      if (candidates.size() > 10) defined += fmt::format(" and {} more", candidates.size() - 10);
      return std::unexpected(
          fmt::format("Function '{}' not found in a file matching '{}'. It is defined in: {}", *symbol, hint, defined));
    }
    candidates = std::move(hinted);
  }
  const Candidate& chosen = candidates.front();

  const std::filesystem::path file =
      chosen.file_path.starts_with("/") ? std::filesystem::path(chosen.file_path) : root / chosen.file_path;
  const std::string shown = analysis_display_path(root, chosen.file_path);
  const auto dot = shown.rfind('.');
  const parser::Language language =
      parser::language_from_extension(dot == std::string::npos ? std::string_view(shown)
                                                               : std::string_view(shown).substr(dot + 1));
  if (!taint_supports(language))
    return fmt::format("taint analysis not supported for {} ('{}').", parser::language_name(language), shown);

  auto text = read_text(file);
  if (!text) return std::unexpected(fmt::format("read {}: {}", shown, text.error()));

  std::vector<taint::TaintFinding> leads =
      taint::analyze_file(*text, chosen.name, language, taint::parser_def_use());
  // The pass reports one-based lines; the function's rows are zero-based.
  const auto first = static_cast<std::uint64_t>(graph::display_line(chosen.start_line));
  const auto last = static_cast<std::uint64_t>(graph::display_line(chosen.end_line));
  std::erase_if(leads, [&](const taint::TaintFinding& lead) { return lead.sink_line < first || lead.sink_line > last; });
  return fmt::format("Taint of `{}` in {}:\n{}", *symbol, shown, taint::format_leads(leads)) +
         others_not_analysed(root, *symbol, candidates);
}

}  // namespace handlers_analysis
