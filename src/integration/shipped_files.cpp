// The nine Markdown files shipped for Claude Code, byte for byte: seven
// slash commands and two skills. `$ARGUMENTS` is the client's placeholder
// for what the user typed after the command.
#include "integration/slash_commands.h"

namespace slash_commands {

const std::vector<ShippedFile>& shipped_files() {
  static const std::vector<ShippedFile> files = {
      {"commands/impact.md", R"md(---
description: What breaks if I change this — blast radius + severity for a symbol
---
Analyze the impact of changing **$ARGUMENTS**.

Run `code_impact(name="$ARGUMENTS", depth=2)` and present the affected symbols worst-first:
severity, caller, file:line. Call out CRITICAL/HIGH dependents explicitly. If the symbol is
ambiguous, run `code_search(query="$ARGUMENTS")` first to disambiguate. Do not edit anything —
this is analysis only.
)md"},
      {"commands/squad.md", R"md(---
description: Drive cvn squad — parallel AI agents, one per subtask in its own worktree
---
Manage a squad for: **$ARGUMENTS**

`cvn squad` runs a team of agents, one per subtask, each in its own git worktree.

- Launch: `cvn squad new "$ARGUMENTS"` — decompose the feature, start one agent per subtask.
- Roster: `cvn squad ls` — per-agent status, branch, dirty/changes.
- Merge: `cvn squad merge` — after the semantic-conflict gate, merge clean agents into base.

IMPORTANT — headless gotcha: `cvn squad new/attach/grid/tui` need a real TTY (they launch a
zellij/tmux multiplexer) and fail with ENOTTY in a non-interactive session. If you are running
headless (e.g. you are an AI agent with no TTY), do NOT run `cvn squad new` — launch background
agents (the platform's Agent/Task tool), one per independent subtask, instead. Reserve `cvn squad`
for a human at an interactive terminal.
)md"},
      {"commands/qv.md", R"md(---
description: Corvelle — capture, roll back, or publish a feature as a portable object
---
Manage a Corvelle (portable feature) for: **$ARGUMENTS**

A Corvelle captures a feature as a branch-backed, removable object with graph-driven impact
(removing a feature tells you what else must go with it). Requires `CV_CORVELLE=1`.

- Capture: `cvn qv save --name $ARGUMENTS`.
- List: `cvn qv log`.
- Roll back: `cvn qv rollback $ARGUMENTS` (dry-run; add `--apply` to remove) — lists the features that depend on it.
- Publish: `cvn qv remote push $ARGUMENTS` — to the configured hub/registry.

Always show the dry-run impact before applying anything destructive.
)md"},
      {"commands/reshape.md", R"md(---
description: Reshape an API across every caller (args change, not just a rename)
---
Reshape the API of **$ARGUMENTS** across all call sites.

Use this when the SHAPE of the arguments changes (add/remove/wrap args), not just the name.

1. Edit the definition of `$ARGUMENTS` first.
2. Run `code_propagate(symbol="$ARGUMENTS")` to get every call site as JSON (file, line,
   current_call, args, ctx).
3. Rewrite each call site to match the new shape.
4. Verify per file with `code_verify_edit(file="...")`. On any FAIL, `git restore .` and retry.

For a pure rename (name only), use `code_rename_symbol` instead. For blast-radius only, use /impact.
)md"},
      {"commands/breaking.md", R"md(---
description: API-surface diff vs a git ref — REMOVED / SIGNATURE_CHANGED / ADDED
---
Diff the public API surface against **$ARGUMENTS** (a git ref, e.g. a tag or branch).

Run `code_breaking_changes(base="$ARGUMENTS", include_added=true)` and report REMOVED,
SIGNATURE_CHANGED, and ADDED symbols. Flag REMOVED and SIGNATURE_CHANGED as the breaking ones a
release note must cover. Use before tagging a release.
)md"},
      {"commands/route.md", R"md(---
description: Trace an HTTP route end-to-end — handler → service → DB
---
Trace the route **$ARGUMENTS** end-to-end.

Parse `$ARGUMENTS` as an optional METHOD followed by a path (default method GET). Run
`code_route_trace(route="<path>", method="<METHOD>")` and present the full chain: route →
controller/handler → service → DB. If the handler isn't found, fall back to
`code_route(route="<path>")` to locate it.
)md"},
      {"commands/schema.md", R"md(---
description: Show a database table's schema (columns, types, relations)
---
Show the schema for table **$ARGUMENTS**.

Run `code_schema(table="$ARGUMENTS")` and present columns, types, and relations. If no table name
is given, run `code_schema()` for the full schema overview.
)md"},
      {"skills/impact/SKILL.md", R"md(---
name: impact
description: Assess what breaks before changing code. Use when the user says "what breaks if I change X", "impact of X", "is it safe to change X", or before editing a widely-called function.
argument-hint: <symbol>
allowed-tools: [mcp__corvane__code_impact, mcp__corvane__code_search, mcp__corvane__code_callers]
---

# Impact Analysis

Before changing a symbol, assess the blast radius.

1. If the symbol name is ambiguous, run `code_search(query=...)` to pin the exact one.
2. `code_impact(name=..., depth=2)` — read severity per dependent.
3. Report worst-first: CRITICAL/HIGH callers, file:line, why. Recommend whether to proceed, and
   which callers to update if the change is breaking.

Analysis only — do not edit as part of this skill.
)md"},
      {"skills/squad/SKILL.md", R"md(---
name: squad
description: Split independent work across parallel agents. Use when the user says "do these all in parallel", "split this up", "run these N tasks at once", or lists several genuinely independent tasks.
argument-hint: <feature or task list>
allowed-tools: []
---

# Parallel Agents (Squad)

For genuinely independent work that splits cleanly by domain/file. For ordered/dependent work, use
a single agent instead.

- At an interactive terminal: `cvn squad new "<feature>"` launches one agent per subtask, each in
  its own worktree; `cvn squad ls` shows the roster; `cvn squad merge` merges after the
  semantic-conflict gate.
- Headless (no TTY — e.g. you are an AI agent): do NOT run `cvn squad`; it needs a zellij/tmux TTY
  and fails with ENOTTY. Instead launch one background agent per independent subtask.
)md"},
  };
  return files;
}

}  // namespace slash_commands
