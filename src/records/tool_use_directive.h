#pragma once

#include <string_view>

namespace records {

// The callout put in front of every prompt cvn renders for a coding agent
// (the prompt tools and the swarm launch alike), so agents reach for the
// graph tools instead of reading whole files. One text for every caller: an
// agent that sees two versions learns neither.
inline constexpr std::string_view TOOL_USE_DIRECTIVE = R"directive(> [!IMPORTANT] **Use Corvane (`cvn`) MCP tools for every code lookup.** Native `Read` / `Grep` / `Glob` on code files are blocked in this project — they waste 90%+ tokens and miss caller-impact analysis.
>
> | When you need... | Use |
> |---|---|
> | A function's source | `code_get(name="X")` (or `section="signature"`) |
> | Who calls X | `code_callers(name="X")` |
> | What X calls | `code_callees(name="X")` |
> | Blast radius of a change | `code_impact(name="X", depth=2)` |
> | Pre-flight check before applying an edit | `code_verify_edit(name="X", new_body="…")` |
> | Build / test / lint | `code_build()` / `code_test(filter="X")` / `code_lint()` |
>
> The context blocks below were already filled from the call graph — they are the source of truth as of this render. For anything beyond what's shown, call the matching `code_*` tool instead of falling back to raw file reads.

)directive";

}  // namespace records
