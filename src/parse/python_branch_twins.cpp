/*
 * Finds top-level `if` and `try` statements that define one name in more than one of their
 * exclusive blocks, and answers which of several definitions a given row can see. The syntax tree
 * is reduced to row spans, which are encoded as text and decoded again, so the two queries at the
 * end need only rows. The alternatives form one flat list: a query first finds the conditional
 * holding its row, then takes only alternatives whose first row lies in that conditional.
 */
#include "parse/python_branch_twins.h"

#include <algorithm>
#include <map>
#include <set>

#include "parse/syntax_readers.h"

namespace parser {
namespace {

RowSpan rows_of(TSNode node) { return {ts_node_start_point(node).row, ts_node_end_point(node).row}; }

// Both ends belong to the span.
bool holds(const RowSpan& span, std::uint64_t row) { return span.first <= row && row <= span.second; }

// The blocks of one statement of which exactly one runs.
std::vector<RowSpan> alternatives_of(TSNode statement) {
  std::vector<RowSpan> blocks;
  const std::string_view kind = ts_node_type(statement);
  TSNode first = child_by_field(statement, kind == "if_statement" ? "consequence" : "body");
  if (ts_node_is_null(first)) return blocks;
  blocks.push_back(rows_of(first));
  for (std::uint32_t i = 0; i < ts_node_named_child_count(statement); ++i) {
    TSNode clause = ts_node_named_child(statement, i);
    const std::string_view clause_kind = ts_node_type(clause);
    TSNode block{};
    if (kind == "if_statement" && clause_kind == "elif_clause") block = child_by_field(clause, "consequence");
    else if (kind == "if_statement" && clause_kind == "else_clause") block = child_by_field(clause, "body");
    else if (kind == "try_statement" && clause_kind == "except_clause") block = first_child_of_kind(clause, "block");
    else continue;
    // A clause without its block, as a broken source may give, adds no alternative.
    if (!ts_node_is_null(block)) blocks.push_back(rows_of(block));
  }
  return blocks;
}

}  // namespace

PythonBranchTwins python_branch_twins(TSNode root, const std::vector<ParsedEntity>& entities) {
  PythonBranchTwins twins;
  if (ts_node_is_null(root)) return twins;
  std::vector<const ParsedEntity*> definitions;
  // Methods are left out, as they are names of their class and not of the module.
  for (const ParsedEntity& e : entities)
    if (e.kind == NodeKind::Function || e.kind == NodeKind::Class) definitions.push_back(&e);
  for (std::uint32_t i = 0; i < ts_node_named_child_count(root); ++i) {
    TSNode statement = ts_node_named_child(root, i);
    const std::string_view kind = ts_node_type(statement);
    if (kind != "if_statement" && kind != "try_statement") continue;
    const std::vector<RowSpan> blocks = alternatives_of(statement);
    if (blocks.size() < 2) continue;
    // name -> the blocks making a definition of it
    std::map<std::string_view, std::set<std::size_t>> made_in;
    // The set holds block indexes, so a name defined twice within one block still counts as one
    // block and does not make the statement a conditional of twins.
    for (const ParsedEntity* e : definitions)
      for (std::size_t b = 0; b < blocks.size(); ++b)
        if (holds(blocks[b], e->start_line)) made_in[e->name].insert(b);
    // All blocks are kept once a single name is made in two of them, since a call may stand in a
    // block that lacks the name.
    if (std::ranges::none_of(made_in, [](const auto& entry) { return entry.second.size() > 1; })) continue;
    twins.conditionals.push_back(rows_of(statement));
    twins.alternatives.insert(twins.alternatives.end(), blocks.begin(), blocks.end());
  }
  return twins;
}

std::string encode_python_branch_twins(const PythonBranchTwins& twins) {
  if (twins.conditionals.empty()) return {};
  return encode_python_rows("#conditional", twins.conditionals) + ";" +
         encode_python_rows("#alternative", twins.alternatives);
}

PythonBranchTwins decode_python_branch_twins(std::string_view text) {
  return {decode_python_rows("#conditional", text), decode_python_rows("#alternative", text)};
}

std::vector<std::size_t> python_branch_twins_seen(const PythonBranchTwins& twins, std::uint64_t row,
                                                  const std::vector<std::uint64_t>& candidates) {
  // With conditional 2-14, alternatives 3-7 and 9-14, a call at row 6 and candidates {3, 9}, the
  // alternative is 3-7 and the answer {0}, an index into `candidates` and not a row.
  const auto conditional = std::ranges::find_if(twins.conditionals, [&](const RowSpan& s) { return holds(s, row); });
  if (conditional == twins.conditionals.end()) return {};
  const auto alternative = std::ranges::find_if(twins.alternatives, [&](const RowSpan& s) {
    return holds(*conditional, s.first) && holds(s, row);
  });
  if (alternative == twins.alternatives.end()) return {};
  std::vector<std::size_t> seen;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // (A definition outside the conditional, made after it, may be what
    // the module's name holds once the module has run.)
    if (!holds(*conditional, candidates[i])) return {};
    if (holds(*alternative, candidates[i])) seen.push_back(i);
  }
  // When all candidates are in the call's own alternative, the rows tell nothing apart, so the
  // answer is empty as for no match.
  if (seen.size() == candidates.size()) return {};
  return seen;
}

bool python_branch_rivals(const PythonBranchTwins& twins, std::uint64_t a, std::uint64_t b) {
  const auto conditional = std::ranges::find_if(twins.conditionals, [&](const RowSpan& s) { return holds(s, a); });
  if (conditional == twins.conditionals.end() || !holds(*conditional, b)) return false;
  // The first alternative holding `a` decides: with 3-7 and 9-14, rows 3 and 9 are rivals, rows 3
  // and 5 are not.
  for (const RowSpan& alternative : twins.alternatives)
    if (holds(*conditional, alternative.first) && holds(alternative, a)) return !holds(alternative, b);
  return false;
}

}  // namespace parser
