// `code_owners` and `code_policy`; see governance_tools.h.
#include "tools/analysis/governance_tools.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/policy/policy_rules.h"
#include "analysis/policy/rule_file.h"
#include "backend/filtered_rows.h"
#include "base/text.h"
#include "snapshot/project_path.h"
#include "tools/analysis/analysis_arguments.h"
#include "tools/analysis/taint_tool.h"
#include "tools/navigation/conventions.h"
#include "tools/source/git_runner.h"

namespace handlers_analysis {
namespace {

// Answers two read-only questions as plain text: who owns a file or the whole project, and what
// the policy file says about a path. Each handler reads its rule file first and then branches on
// the arguments. For ownership, a path wins over a symbol, and a symbol over the summary of stored
// files. Single-file answers try the CODEOWNERS rules before the last git author, while the
// summary counts rule matches alone. A missing rule file is an ordinary answer, whereas a refused
// path or a failed backend read returns an error.
constexpr std::string_view kNoCodeowners =
    "No CODEOWNERS file found (looked in CODEOWNERS, .github/, docs/, .gitlab/). Pass a `path` to fall back to "
    "git-blame ownership.";
constexpr std::string_view kNoPolicy =
    "No policy file found (looked for .cvn/policy.toml). Declare [[rule]] entries with pattern / kind "
    "(frozen|protected|approval|blast_cap) / owners.";
// Caps the owner rows printed; the unowned count and the percentage still cover every file passed
// in.
constexpr std::size_t kSummaryOwners = 20;

// Falls through three answers, returning at the first that holds: a matching rule, the last git
// author, then a line saying neither exists. A file that no rule matches, or whose match yields no
// owners, therefore still reaches git.
std::string ownership_of(const mcp::RequestContext& context, const std::filesystem::path& root,
                         std::string_view path, const std::optional<policy::RuleFile>& file,
                         const std::vector<codeowners::CodeownersRule>& rules) {
  std::string out = fmt::format("Ownership of {}\n", path);
  if (file) {
    const std::vector<std::string> owners = codeowners::owners_for(path, rules);
    if (!owners.empty())
      return out + fmt::format("  owners: {}\n  source: {}\n", fmt::join(owners, ", "), file->source);
  }
  if (auto author = git_last_author(context, root, path))
    return out + fmt::format("  owners: {} (git blame — last author)\n  source: git log\n", *author);
  return out + "  owners: (none — no CODEOWNERS match, no git history)\n";
}

}  // namespace

std::optional<std::string> git_last_author(const mcp::RequestContext& context, const std::filesystem::path& root,
                                           std::string_view path) {
  // The "--" makes git take what follows as a path, even if it starts with a dash or equals a
  // branch name.
  auto run = handlers_git::run_git(context, root, {"log", "-1", "--format=%an", "--", std::string(path)});
  if (!run || !run->success()) return std::nullopt;
  const std::string text = base::lossy_utf8(run->stdout_text);
  // The trimmed author is a view into `text`, so `text` must stay a named local until the copy is
  // returned. A path without commits makes git succeed with no output, which the empty check turns
  // into none.
  const std::string_view author = base::trim_white_space(text);
  if (author.empty()) return std::nullopt;
  return std::string(author);
}

std::string render_owner_summary(std::string_view source, const std::vector<codeowners::CodeownersRule>& rules,
                                 const std::vector<std::string>& files) {
  std::map<std::string, std::size_t> counts;
  std::size_t unowned = 0;
  for (const std::string& file : files) {
    const std::vector<std::string> owners = codeowners::owners_for(file, rules);
    if (owners.empty()) ++unowned;
    // A file with two owners counts once for each, so the rows can add up to more than the number
    // of files.
    for (const std::string& owner : owners) ++counts[owner];
  }
  std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
  // The map hands over owners in name order and the stable sort keeps that order among ties: a=3,
  // b=3, c=5 prints c, a, b.
  std::ranges::stable_sort(ranked, [](const auto& a, const auto& b) { return a.second > b.second; });

  std::string out = fmt::format("CODEOWNERS ({}): {} rule(s) over {} source file(s)\n\nOwnership by file count:\n",
                                source, rules.size(), files.size());
  for (std::size_t at = 0; at < ranked.size() && at < kSummaryOwners; ++at)
    out += fmt::format("  {:>5}  {}\n", ranked[at].second, ranked[at].first);
  // The empty check avoids a division by zero. Integer division rounds down, so 3 files with 1
  // unowned give 200 / 3 = 66, and 100 appears only when no file is unowned.
  const std::size_t covered = files.empty() ? 0 : (files.size() - unowned) * 100 / files.size();
  out += fmt::format("\n  {} file(s) unowned ({}% covered)\n", unowned, covered);
  return out;
}

mcp::ToolResult handle_code_owners(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext& context) {
  const std::filesystem::path root = state.root;
  const std::optional<policy::RuleFile> file = policy::read_first_rule_file(root, codeowners::kCodeownersCandidates);
  // Without a file the rules stay empty; both users of them test `file` first.
  const std::vector<codeowners::CodeownersRule> rules = file ? codeowners::parse(file->text)
                                                             : std::vector<codeowners::CodeownersRule>{};

  if (auto path = handlers_core::optional_text(arguments, "path")) {
    // Ownership is the project's to tell: a path outside it has none
    // (git answers "no history" for it, which reads as an unowned file).
    auto inside = snapshot::confine_project_path(root, *path);
    if (!inside) return std::unexpected(inside.error().message());
    // Rules and git get the project-relative form; when that is empty, the path is used as the
    // caller wrote it.
    return ownership_of(context, root, inside->lexical_rel.empty() ? *path : inside->lexical_rel, file, rules);
  }

  // The symbol's file, then every stored file: read by the name's index
  // and the file list, never as the whole node list.
  if (auto symbol = symbol_argument(arguments)) {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto named = (*access)->nodes_named_or_with_ids({*symbol}, {});
    if (!named) return std::unexpected(fmt::format("query_all_nodes failed: {}", named.error().message()));
    // The first node with exactly this name and a non-empty file path decides the answer; later
    // namesakes are not consulted.
    for (const backend::NodeRow& node : *named)
      if (node.name == *symbol && !node.file_path.empty())
        return ownership_of(context, root, analysis_display_path(root, node.file_path), file, rules);
  }

  // The path and symbol branches can do without a CODEOWNERS file, but the summary can't, and
  // `file->source` below relies on this return.
  if (!file) return std::string(kNoCodeowners);
  std::vector<std::string> files;
  {
    // The inner block ends the backend access before the summary is built; the paths are moved out
    // so they outlive it.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto listed = backend::node_file_paths(**access);
    if (!listed) return std::unexpected(fmt::format("query_all_nodes failed: {}", listed.error().message()));
    files = std::move(*listed);
  }
  return render_owner_summary(file->source, rules, files);
}

mcp::ToolResult handle_code_policy(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext& /*context*/) {
  const std::optional<policy::RuleFile> file = policy::read_first_rule_file(state.root, policy::kPolicyCandidates);
  if (!file) return std::string(kNoPolicy);
  const policy::RuleFileReading reading = policy::read_rule_file(file->text);
  // Refers into `reading`, which must therefore live as long as `rules` is used.
  const std::vector<policy::PolicyRule>& rules = reading.rules;
  // What the file says but no rule holds follows the answer: "no policy
  // applies" alone would pass a path its owner meant to freeze.
  std::string problems;
  for (const std::string& problem : reading.problems) problems += fmt::format("⚠ {}: {}\n", file->source, problem);
  if (auto path = handlers_core::optional_text(arguments, "path")) {
    std::string out = policy::verdict(*path, rules);
    // The verdict comes first and the problems follow after a line break, so rules that could not
    // be read are still reported beside it.
    return problems.empty() ? out : out + "\n" + problems;
  }
  std::string out = fmt::format("Policy ({}): {} rule(s)\n", file->source, rules.size());
  for (const policy::PolicyRule& rule : rules)
    out += fmt::format("  {} [{}]{}{}\n", rule.pattern, policy::short_name(rule.kind),
                       rule.owners.empty() ? std::string() : fmt::format(" owners={}", fmt::join(rule.owners, ",")),
                       rule.note ? fmt::format(" — {}", *rule.note) : std::string());
  return out + problems;
}

}  // namespace handlers_analysis
