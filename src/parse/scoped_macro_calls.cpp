// Calls of macros a C file defines for a stretch only; see scoped_macro_calls.h.
#include "parse/scoped_macro_calls.h"

#include <algorithm>
#include <string>

#include "parse/header_macros.h"

namespace parser {
namespace {

// As deep as the file-wide macro chains are followed elsewhere: a ring of
// macros ends here too.
constexpr int kDeepestScopedMacros = 10;

// Finds the macro in force under `name` at `row`. Both bounds are strict: with `first_row` 10 and
// `end_row` 14, rows 11 to 13 match. The pointer goes into `macros`, which must stay unchanged
// while it is held.
const ScopedMacro* scoped_at(const std::vector<ScopedMacro>& macros, std::string_view name, std::uint64_t row) {
  for (const ScopedMacro& macro : macros)
    if (macro.name == name && macro.first_row < row && row < macro.end_row) return &macro;
  return nullptr;
}

// Walks the names a macro's body calls and reads. `seen` is shared by the whole recursion, so a
// name is recorded once per use and a ring of macros ends.
void expand(const std::vector<ScopedMacro>& macros, const ScopedMacro& macro, const ParsedCall& use, int depth,
            std::vector<std::string>& seen, std::vector<ParsedCall>& out, std::vector<ParsedCall>& reads) {
  const std::uint64_t row = use.line - 1;
  for (const std::string& name : macro.called) {
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    // Looked up at the row of the use, since C expands a macro's body where it is used, not where
    // it is defined.
    if (const ScopedMacro* inner = scoped_at(macros, name, row)) {
      if (depth + 1 < kDeepestScopedMacros) expand(macros, *inner, use, depth + 1, seen, out, reads);
      continue;
    }
    ParsedCall call;
    call.caller = use.caller;
    call.callee = name;
    call.line = use.line;
    out.push_back(std::move(call));
  }
  for (const std::string& name : macro.read) {
    if (std::find(seen.begin(), seen.end(), "*" + name) != seen.end()) continue;
    // The `*` keeps reads apart from calls in `seen`, so a name both called and read yields both
    // records.
    seen.push_back("*" + name);
    ParsedCall call;
    call.caller = use.caller;
    call.callee = name;
    call.line = use.line;
    call.value_use = true;
    reads.push_back(std::move(call));
  }
}

bool in_function_body(const std::vector<ParsedEntity>& entities, const ParsedCall& call) {
  const std::uint64_t row = call.line - 1;
  return std::any_of(entities.begin(), entities.end(), [&](const ParsedEntity& e) {
    return e.kind == NodeKind::Function && e.name == call.caller && e.start_line < row && row <= e.end_line;
  });
}

}  // namespace

void add_scoped_macro_calls(std::string_view source, const std::vector<ParsedEntity>& entities,
                            std::vector<ParsedCall>& calls, std::vector<ParsedCall>& value_uses) {
  if (source.find("undef") == std::string_view::npos && source.find("define") == std::string_view::npos) return;
  const std::vector<ScopedMacro> macros = scoped_macros(source);
  if (macros.empty()) return;
  std::vector<ParsedCall> kept, added, reads;
  kept.reserve(calls.size());
  for (ParsedCall& call : calls) {
    const ScopedMacro* macro = call.line == 0 || call.value_use || !call.macro_argument.empty() || call.base_initializer
                                   ? nullptr
                                   : scoped_at(macros, call.callee, call.line - 1);
    if (macro != nullptr && !in_function_body(entities, call)) macro = nullptr;
    if (macro == nullptr) {
      kept.push_back(std::move(call));
      continue;
    }
    std::vector<std::string> seen{macro->name};
    expand(macros, *macro, call, 0, seen, added, reads);
  }
  for (ParsedCall& call : added) kept.push_back(std::move(call));
  calls = std::move(kept);
  for (ParsedCall& read : reads) {
    // The search covers reads added by earlier turns too, so two macros reading one name on a line
    // leave one entry.
    const bool known = std::any_of(value_uses.begin(), value_uses.end(), [&](const ParsedCall& use) {
      return use.line == read.line && use.callee == read.callee && use.caller == read.caller;
    });
    if (!known) value_uses.push_back(std::move(read));
  }
}

}  // namespace parser
