// The text of the agent instruction block. Kept as one raw literal so
// that what is read here is exactly what lands in CLAUDE.md.
#include "workspace/agent_instructions.h"

namespace workspace {

const std::string_view CLAUDE_MD_TEMPLATE = R"block(# Corvane — Code Graph MCP

This project has a Corvane MCP server. Use these tools instead of built-in file/search tools —
they read a pre-built call graph and return structured results at a fraction of the token cost.

---

## Session start (automatic — do not ask the user)

1. `code_overview()` — confirm nodes > 0. If 0, the MCP server is still indexing — wait 10s and call it again. Do NOT run cvn watch; the MCP server handles indexing automatically.
2. `code_memory(action="recall", text="project context decisions preferences")` — restore prior context silently.
3. If user mentions `/clear` or context feels empty: `code_checkpoint(action="restore")`
4. First time in this project: `code_summary()` then `code_hotspots(type="called")`

---

## Intent → workflow

**Fix a bug or error**
`code_trace(name)` → `code_test_for(name)` → fix → `code_build()` → `code_test(filter=name)`

**Add a feature**
`code_rules(scope="frontend|backend")` → `code_related(name)` → implement → `code_verify_edit(name)` → `code_build()` → `code_test()`

**Rename a symbol**
`code_impact(name, depth=2)` → `code_rename_symbol(old_name, new_name, dry_run=true)` → apply → `code_build()`

**Reshape an API across all callers** (args change, not just name)
Edit the definition first → `code_propagate(symbol)` → rewrite each callsite → `code_verify_edit(file=...)` per file

**Move a function to another file** (TS/JS)
`code_safe_move(name, to="path/file.ts", dry_run=true)` → `code_safe_move(..., dry_run=false)`

**What breaks if I change X**
`code_impact(name, depth=2)`

**Explain or understand a symbol**
`code_context(name, compact=true)` → `code_changelog(name)` → `code_related(name)`

**Review a diff or PR**
`code_diff_context()` → inspect callers of changed functions

**Find dead / unused code**
`code_dead()`

**Audit before a release**
`code_breaking_changes(base="vX.Y.Z")` → `code_cycles()` → `code_duplicates()` → `code_dead()`

**Debug a build failure**
`code_build()` → fix CRITICAL/HIGH dependents first → `code_build()` → `code_test()`

**How does /api/X work end-to-end**
`code_route_trace(route="/api/X", method="GET")`

**What are this project's conventions**
`code_rules(scope="frontend|backend|testing|all")` — call this before any frontend or backend work

---

## Tool substitutions — enforced by hooks

Native Read/Grep/Glob/Edit/Write/Bash on code files are **blocked** in this project by Corvane hooks. Use the graph-native equivalent:

| Instead of | Use |
|---|---|
| Glob, ls, find | `code_files()` or `code_toc(path)` |
| Grep / rg / ag / ack | `code_grep(pattern, max_results=5)` |
| Read (full file) | `code_get(name)` — use `section="signature"` when you only need the interface |
| Edit / Write on code file | `code_apply_batch(edits=[...])` — validates against graph, atomic |
| git diff | `code_diff_context()` |
| git log | `code_changelog(name)` |
| cargo build / npm run build | `code_build()` |
| cargo test / npm test / pytest | `code_test(filter=name)` |
| eslint / clippy / ruff | `code_lint()` |
| shell one-off | `code_exec(cmd="...", timeout=60)` |

Markdown / JSON / YAML / env / CSV reads + edits pass through — no need to use code_* for those.

---

## Pick the cheapest tool first

When a question has multiple valid answers, prefer the one lower on this ladder — it always uses fewer tokens:

1. **`code_quick(query="...")`** — natural-language router. Sends your question to a small classifier that picks the right tool. Lowest cost on the first probe; use it when you're not sure which tool fits.
2. **`cvn_run(code="…js…")` (Code Mode)** — chain 3-10 tool calls in a single sandboxed JS execution. ~10× fewer tokens than calling each tool separately when you're doing multi-step work (e.g. find symbol → read signature → fetch callers → score impact).
3. **Smart tools — LLM digests, not raw source** (require `CV_SMART_READ=true`):
   - `code_smart_read(name, question)` — digest of one function (~50 tokens instead of ~1,800)
   - `code_smart_grep(pattern, question)` — synthesized answer across matches (~100 tokens instead of ~2,000)
   - `code_smart_diff(question)` — explain what changed and its impact
   - `code_smart_context(name)` — cached/derived context summary
4. **Compact forms of plain tools:**
   - `code_get(name, section="signature")` — signatures only, 86% fewer tokens
   - `code_context(name, compact=true)` — signatures of callers + callees, 83% fewer tokens
   - `code_grep(pattern, max_results=5)` — cap noise (default 20 is too much)
5. **Semantic / similarity** (when you don't know the exact name):
   - `code_semantic_search(query="...")` — find code by what it does
   - `code_similar(name)` — find symbols structurally similar to one you have
6. **Plain tools** — `code_get`, `code_grep`, `code_callers`, etc. — only when you need exact source for editing or precise listings.

**Heuristic:** if the user is asking for understanding (not editing), default to a smart tool. If the user is asking for an action (rename, refactor), default to the workflow chain above.

---

## Session-large checkpoint

Large session (>8K tokens hint appears): `code_checkpoint(action="save")` → tell user `/clear` → `code_checkpoint(action="restore")`

---

## Memory rules

- Auto-save important findings: `code_memory(action="save", text="...")`
- Save at session end: what was done, what's left, any gotchas
- Do NOT write to `.claude/memory/` folder — use `code_memory` only (auto-scoped to this project)

---

## Full tool reference

| Task | Tool |
|---|---|
| Don't know which tool | `code_quick(query="...")` |
| Chain multiple tools cheaply | `cvn_run(code="const x = cvn.code.callers(...); ...")` |
| Project overview | `code_summary()` |
| Architecture diagram | `code_map()` |
| Most critical functions | `code_hotspots(type="called")` |
| File listing | `code_files()` / `code_toc(path)` |
| Search code by regex | `code_grep(pattern, max_results=5)` |
| Search code by name | `code_search(query="...")` |
| Search code by meaning | `code_semantic_search(query="...")` |
| Find symbols similar to X | `code_similar(name)` |
| Read a function | `code_get(name)` or `code_get(name, section="signature")` |
| Read only the signature | `code_signature(name)` |
| Understand a function (no edit) | `code_smart_read(name, question="...")` |
| Synthesize an answer across matches | `code_smart_grep(pattern, question="...")` |
| Explain a diff | `code_smart_diff(question="...")` |
| Who calls X | `code_callers(name)` |
| What X calls | `code_callees(name)` |
| Context: callers + callees | `code_context(name, compact=true)` |
| Related symbols + linked notes | `code_related(name)` |
| Full call chain | `code_trace(name)` |
| Impact analysis | `code_impact(name, depth=2)` |
| Diff + caller impact | `code_diff_context()` |
| Function git history | `code_changelog(name)` |
| Applied edit batches | `code_history()` |
| Rename (preview first) | `code_rename_symbol(old_name, new_name, dry_run=true)` |
| API reshape (all callers) | `code_propagate(symbol)` |
| Pre-edit safety check | `code_verify_edit(name, new_body)` |
| Apply many edits atomically | `code_apply_batch(edits=[...])` |
| Move TS/JS function | `code_safe_move(name, to="path", dry_run=true)` |
| Undo last apply | `code_revert(op_id)` |
| Data flow into variable | `code_slice(name, variable, line)` |
| Dead code | `code_dead()` |
| Call-graph cycles | `code_cycles()` |
| Duplicate functions | `code_duplicates()` |
| API surface diff | `code_breaking_changes(base="vX.Y")` |
| Tests for a function | `code_test_for(name)` |
| Build | `code_build()` |
| Test | `code_test(filter=name)` |
| Lint | `code_lint()` |
| Run any command (sandboxed) | `code_exec(cmd="...", timeout=60)` |
| HTTP route → handler | `code_route(route="/api/...")` |
| Full request chain | `code_route_trace(route, method)` |
| DB schema | `code_schema(table)` |
| Env var | `code_env(name)` |
| Type definition | `code_type(name)` |
| Type usages | `code_type_usages(name)` |
| Module imports | `code_imports(name)` |
| Project conventions | `code_rules(scope)` |
| Project patterns (framework/style) | `code_patterns()` |
| Save note about code | `code_knowledge(action="save", subject, note, links=[...])` |
| Annotate a function | `code_annotate(name, note)` |
| Session checkpoint | `code_checkpoint(action="save\|restore\|status")` |
| Cross-session memory | `code_memory(action="save\|recall\|browse")` |
| Index documentation | `doc_index()` |
| List indexed docs | `doc_list()` |
| Query doc graph | `doc_query(doc_id, keyword)` |
| Get a doc page | `doc_get(doc_id, section)` |
| Doc table of contents | `doc_toc(doc_id)` |

---

## Corvelle — portable, shareable features (`cvn qv`, opt-in via `CV_CORVELLE`)

A **Corvelle** captures a feature as a portable, branch-backed, removable object: the symbols that make it up plus a descriptor.
Impact analysis is graph-driven: removing a feature tells you which other symbols and features have to be removed with it, before anything is deleted.
Enable with `CV_CORVELLE=1`.

| Task | Command |
|---|---|
| Capture the current feature | `cvn qv save <name>` (dry-run; `--apply` to write) |
| List saved features | `cvn qv log` |
| Remove a feature + its dependents | `cvn qv rollback <name>` |
| Set the shared registry | `cvn qv remote add <url>` (a git URL, or a hosted hub URL ending `/hub`) |
| Publish a feature | `cvn qv remote push <name>` — uploads to a hosted hub over the network, or pushes the refs to a git remote |
| Fetch / discover published features | `cvn qv remote pull <name>` / `search <q>` / `list` (hosted-hub pull and search from the CLI are rolling out; browse the hub on the web meanwhile) |
| Narrate your reasoning while working | `cvn qv chapter "<why / decision / tradeoff>"` — appends a "chapter" to the current book |
| Turn on automatic book capture | `cvn qv watch install` — installs the hooks; `cvn qv watch uninstall` removes them |
| Read a feature's book | `cvn qv show <name>` — renders the captured why and chapters |

Publish a feature once with `cvn qv remote push <name>`; a teammate then pulls it with `cvn qv remote pull <name>` and gets it with its graph context intact.

### The book — automatic reasoning capture

Every feature carries a book: the story of why it was built the way it was, written while the work happens, not reconstructed afterwards.

- While you work, narrate decisions with `cvn qv chapter "<why this / what tradeoff>"` — one or two
  sentences per meaningful step. Write the why, not a recap of the diff: the diff is already in git.
  Each call adds a chapter to the current book.

- At the end of a session, if new commits landed since the last feature, a `Stop` hook summarizes
  and assembles the chapters into a book stored on the feature. The book travels with the feature
  through `remote push`/`pull`, so a teammate reads the reasoning along with the code.

- Read it back with `cvn qv show <name>`.

`cvn qv auto-capture` and `cvn qv session-pointer` are hook targets: the installed hooks call them.
Never run them by hand, and never add them to a script.

---

## Deliberation (multi-domain or security-sensitive tasks)

Use before implementing tasks that touch multiple domains, require architectural decisions, or involve security:

```
deliberation_start(task="Refactor auth middleware to support OAuth")
deliberation_opinion(session_id, expert="architect", understanding="...", approach="...", concerns=[...], confidence=0.85)
deliberation_opinion(session_id, expert="security", ...)
deliberation_result(session_id)
```

Experts: `architect`, `security`, `database`, `api`, `performance`, `testing`, `devops`, `critic`
)block";

}  // namespace workspace
