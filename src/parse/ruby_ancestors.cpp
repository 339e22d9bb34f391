/*
 * Sorts a class's inheritance markers into superclasses and includes by the row each stands on,
 * then joins the two groups in lookup order. The returned views own no text, so whatever holds the
 * targets' characters must outlive them.
 */
#include "parse/ruby_ancestors.h"

#include <cstdint>
#include <set>
#include <string>

namespace parser {

std::vector<std::string_view> ruby_bases_in_lookup_order(const std::vector<ParsedEntity>& entities,
                                                         std::string_view name) {
  std::set<std::uint64_t> class_rows;
  for (const ParsedEntity& e : entities)
    if (e.kind == NodeKind::Class && e.name == name) class_rows.insert(e.start_line);
  std::vector<std::string_view> superclasses;
  // One `include` statement's modules, as written; the statements in the
  // order met.
  std::vector<std::vector<std::string_view>> statements;
  std::uint64_t statement_row = 0;
  for (const ParsedEntity& e : entities) {
    if (e.kind != NodeKind::Type || !e.parent || *e.parent != name || e.targets.empty() ||
        e.name.find("::extends::") == std::string::npos)
      continue;
    if (class_rows.contains(e.start_line)) {
      superclasses.push_back(e.targets.front());
      continue;
    }
    // Neighbouring markers on one row form one statement, which keeps `include A, B` together.
    if (statements.empty() || statement_row != e.start_line) statements.emplace_back();
    statement_row = e.start_line;
    statements.back().push_back(e.targets.front());
  }
  std::vector<std::string_view> order;
  // Only the statements are reversed, not the modules inside them: `include A, B` followed by
  // `include C` gives C, A, B.
  for (auto statement = statements.rbegin(); statement != statements.rend(); ++statement)
    order.insert(order.end(), statement->begin(), statement->end());
  order.insert(order.end(), superclasses.begin(), superclasses.end());
  return order;
}

}  // namespace parser
