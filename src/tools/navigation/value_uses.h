// Where a project's text uses a function's name as a value: a function
// pointer stored in a table ("{ .enqueue_task = enqueue_task_fair }"), a
// callback passed on ("signal(SIGINT, on_interrupt)", "map(f, xs)"). The
// code that calls through such a value has no call edge to the function,
// so an impact report of "no callers" would read as "safe to change"; the
// report names these places instead, and so does a "no callers" answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/request_context.h"

namespace handlers_analysis {

struct ValueUse {
  std::string file;  // "./" form
  std::int64_t line = 0;  // one-based
  std::string text;  // the line, trimmed
};

struct ValueUses {
  std::vector<ValueUse> shown;  // at most the limit asked, in rg's order
  std::size_t total = 0;
};

// The lines of the project (rg's view of it: ignore files obeyed) that use
// `name` as a value; `name` is the function's own name, its last "::" part
// for a C++ member. Lines that only call it, define it, import it or hold
// it in a comment or a string do not count. Empty when rg cannot run.
ValueUses value_uses(const mcp::RequestContext& context, const std::filesystem::path& root, std::string_view name,
                     std::size_t limit);

// Whether the definition of `name` whose first line is the zero-based
// `row` of `file` (as the graph stores it, relative to `root`) is a
// property's getter (`get size()`, `static get size(): number {`): it runs
// wherever the property is read, and no call edge shows a read.
bool defines_getter(const std::filesystem::path& root, std::string_view file, std::int64_t row,
                    std::string_view name);

// The text of code_impact and code_callers for a function no call edge
// reaches but whose name is used as a value: what that means and where; ""
// for no uses. A getter's uses are worded as the reads that run it.
std::string value_uses_note(std::string_view name, const ValueUses& uses, bool getter = false);

}  // namespace handlers_analysis
