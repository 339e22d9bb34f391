// Calls of loop macros read as loops; see loop_macro_calls.h.
#include "parse/loop_macro_calls.h"

#include <string>

namespace parser {
namespace {

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

void add_loop_macro_calls(std::string_view written, std::string_view read, const std::vector<ParsedEntity>& entities,
                          std::vector<ParsedCall>& calls) {
  // (Only a text of the same length can be compared offset for offset.)
  if (written.size() != read.size()) return;
  constexpr std::string_view kLoop = "while";
  std::uint64_t row = 0;  // zero-based, as an entity's lines are
  std::size_t counted = 0;
  for (std::size_t at = read.find(kLoop); at != std::string_view::npos; at = read.find(kLoop, at + 1)) {
    if (at > 0 && is_name_byte(written[at - 1])) continue;
    // (A name read on past the `while` was never rewritten; one written as
    // `while` alone is a loop written as one. A macro's name may begin
    // with it: `} while_each_thread(g, t);`.)
    if (at + kLoop.size() < read.size() && is_name_byte(read[at + kLoop.size()])) continue;
    std::size_t end = at;
    while (end < written.size() && is_name_byte(written[end])) ++end;
    if (end - at <= kLoop.size()) continue;
    for (; counted < at; ++counted)
      if (read[counted] == '\n') ++row;
    // The innermost function around the line (C has no nested ones; a
    // macro at file level runs nothing).
    const ParsedEntity* around = nullptr;
    for (const ParsedEntity& e : entities)
      if (e.kind == NodeKind::Function && e.start_line <= row && row <= e.end_line &&
          (!around || e.start_line >= around->start_line))
        around = &e;
    if (!around) continue;
    ParsedCall call;
    call.caller = around->name;
    call.callee = std::string(written.substr(at, end - at));
    call.line = row + 1;
    calls.push_back(std::move(call));
  }
}

}  // namespace parser
