/*
 * Picks the definitions inside functions that share a name with one outside every function, by
 * comparing row spans alone. Names are counted first, so that the span test runs only for names
 * defined at least twice.
 */
#include "parse/python_inner_twins.h"

#include <algorithm>
#include <map>

namespace parser {

std::vector<RowSpan> python_inner_twins(const std::vector<ParsedEntity>& entities) {
  const auto definition = [](const ParsedEntity& e) { return e.kind == NodeKind::Class || e.kind == NodeKind::Function; };
  // (Only a name defined twice can be mistaken; most files have none.)
  std::map<std::string_view, int> defined;
  for (const ParsedEntity& e : entities)
    if (definition(e)) ++defined[e.name];
  std::vector<RowSpan> functions;
  // Methods count as enclosing functions here, though they are not themselves definitions that can
  // be twins.
  for (const ParsedEntity& e : entities)
    if (e.kind == NodeKind::Function || e.kind == NodeKind::Method) functions.emplace_back(e.start_line, e.end_line);
  const auto inside_function = [&](const ParsedEntity& e) {
    return std::ranges::any_of(functions, [&](const RowSpan& f) {
      // The strict start keeps a function from lying inside itself: 10-20 holds 12-15 but not
      // 10-20.
      return f.first < e.start_line && e.end_line <= f.second;
    });
  };
  std::map<std::string_view, bool> outer;  // name -> a definition of it lies outside every function
  std::vector<const ParsedEntity*> inner;
  for (const ParsedEntity& e : entities) {
    if (!definition(e) || defined[e.name] < 2) continue;
    if (inside_function(e)) inner.push_back(&e);
    else outer[e.name] = true;
  }
  std::vector<RowSpan> spans;
  // Names defined only inside functions are dropped, however often they occur.
  for (const ParsedEntity* e : inner)
    if (outer.contains(e->name)) spans.emplace_back(e->start_line, e->end_line);
  std::ranges::sort(spans);
  return spans;
}

std::string encode_python_inner(const std::vector<RowSpan>& spans) { return encode_python_rows("#inner", spans); }

std::vector<RowSpan> decode_python_inner(std::string_view text) { return decode_python_rows("#inner", text); }

}  // namespace parser
