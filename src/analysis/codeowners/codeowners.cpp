// CODEOWNERS rules; see codeowners.h.
#include "analysis/codeowners/codeowners.h"

#include "analysis/policy/rule_file.h"
#include "base/text.h"
#include "parse/file_graph.h"

namespace codeowners {
namespace {

policy::RootRuleCache<std::vector<CodeownersRule>>& owners_cache() {
  static policy::RootRuleCache<std::vector<CodeownersRule>> cache;
  return cache;
}

}  // namespace

std::vector<CodeownersRule> parse(std::string_view text) {
  std::vector<CodeownersRule> rules;
  for (std::string_view line : base::split_lines(text)) {
    // The cut applies anywhere in the line, so `*.cc @core #old` leaves `*.cc` and `@core`, and a
    // line holding only a comment leaves no tokens.
    if (auto comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
    const std::vector<std::string_view> tokens = base::split_white_space(line);
    if (tokens.empty()) continue;
    // Setting `pattern` here also builds `glob`, whose default initialiser reads it; changing
    // `pattern` later would leave `glob` matching the old text.
    CodeownersRule rule{.pattern = std::string(tokens.front())};
    for (std::size_t at = 1; at < tokens.size(); ++at)
      if (tokens[at].find('@') != std::string_view::npos) rule.owners.emplace_back(tokens[at]);
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::vector<std::string> owners_for(std::string_view path, const std::vector<CodeownersRule>& rules) {
  const std::string normalised = policy::normalize_rule_path(path);
  // The first match from the end decides even when it has no owners: `*.md @docs` followed by a
  // bare `*.md` leaves a file matching both unowned.
  for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule)
    if (rule->glob.matches(normalised)) return rule->owners;
  return {};
}

std::vector<CodeownersRule> load(const std::filesystem::path& project_root) {
  return owners_cache().get(project_root, [](const std::filesystem::path& root) {
    const auto file = policy::read_first_rule_file(root, kCodeownersCandidates);
    // A root without a candidate file yields an empty list, on which `owned_by_pass` returns
    // before forming any ids.
    return file ? parse(file->text) : std::vector<CodeownersRule>{};
  });
}

std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> owned_by_pass(
    std::string_view file_path, const std::filesystem::path& project_root) {
  const std::vector<CodeownersRule> rules = load(project_root);
  if (rules.empty()) return {};
  const std::vector<std::string> owners = owners_for(file_path, rules);
  if (owners.empty()) return {};
  const std::string file_id = graph::node_id(file_path, parser::NodeKind::File, file_path);
  std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> out;
  for (const std::string& owner : owners) {
    parser::CodeNode node;
    // The id depends on the owner alone, so files with the same owner point at one node id, though
    // each call emits its own node record.
    node.id = "owner:" + owner;
    node.name = owner;
    node.node_type = "owner";
    node.file_path = std::string(file_path);
    parser::CodeEdge edge;
    edge.source = file_id;
    // The id must be copied before `node` is moved into the result below.
    edge.target = node.id;
    edge.relation = parser::EdgeRelation::OwnedBy;
    edge.target_name = owner;
    out.first.push_back(std::move(node));
    out.second.push_back(std::move(edge));
  }
  return out;
}

}  // namespace codeowners
