// The rows of the tool catalogue, in list order. Every text reaches the
// agent exactly as written here; the input schemas are JSON text, parsed
// when a `tools/list` answer is built (their key order here is for the
// reader; the answer is written in ascending key order).
#include "catalogue/tool_definition.h"

#include <iterator>

namespace mcp {
namespace {

// Code mode supplies this text when the list is built.
constexpr std::string_view kDescriptionFromCodeMode;

// clang-format off
constexpr ToolDefinition kTools[] = {
    {1, ToolFamily::Navigation, "code_overview",
     "Get a high-level overview of the codebase structure. Returns a JSON object with fields: indexed "
     "(bool), files, classes, functions, methods, structs (counts), nodes, edges (total graph size). "
     "Field access works directly in cvn_run: const o = cvn.code.overview(); o.files, o.nodes, etc. "
     "Very low token usage.",
     R"json({"type": "object", "required": [], "properties": {}})json"},
    {2, ToolFamily::Navigation, "code_structure",
     "Get the structure of files. Use summary=true for a compact overview (~200 tokens), or full "
     "listing (~2000 tokens). Returns classes, functions, methods with line numbers.",
     R"json({"type": "object", "required": [], "properties": {
  "path": {"type": "string", "description": "Filter by path pattern (optional)"},
  "summary": {"type": "boolean", "description": "Return compact summary (default: true). Set false for full listing."}
}})json"},
    {3, ToolFamily::Navigation, "code_signature",
     "Get the signature and docstring of a function/method/class. Does not include implementation. "
     "Very low token usage.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Name of the function, method, or class"},
  "file": {"type": "string", "description": "Optional file hint to disambiguate same-named functions in different files"},
  "line": {"type": "integer", "description": "Optional line (1-based) inside the definition to read, among same-named ones (overloads, #ifdef alternatives); the answer lists the others"}
}})json"},
    {4, ToolFamily::Navigation, "code_get",
     "Get the full code of a specific function, method, or class. Medium token usage. Output starts "
     "with a compact file-location comment; pass verbose=true to also include the type/name header.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Name of the function, method, or class"},
  "section": {"type": "string", "enum": ["signature", "body", "code", "full"], "description": "Return only a section: 'signature' (first line only), 'body' (without signature), 'code' (full code with docstrings/comments stripped), 'full' (default). Saves tokens when you only need the signature."},
  "verbose": {"type": "boolean", "description": "When true, prepend a '// TYPE name' header line before the file location. Default false."},
  "file": {"type": "string", "description": "Optional file hint to disambiguate same-named functions in different files"},
  "line": {"type": "integer", "description": "Optional line (1-based) inside the definition to read, among same-named ones (overloads, #ifdef alternatives); the answer lists the others"}
}})json"},
    {5, ToolFamily::Navigation, "code_context",
     "Get a function's code plus related functions it calls or is called by. Use for understanding "
     "how code connects. Medium-high token usage.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Name of the function to get context for"},
  "depth": {"type": "integer", "description": "How many levels of related functions to include (1-3, default 1)"},
  "compact": {"type": "boolean", "description": "If true, show only signatures of callers/callees instead of full code. Saves ~70% tokens. Default: false."},
  "file": {"type": "string", "description": "Optional file hint to disambiguate same-named functions in different files"}
}})json"},
    {6, ToolFamily::Navigation, "code_search",
     "Search for functions/classes by name. Results ranked: exact match > starts with > contains. "
     "Returns names with file:line locations.",
     R"json({"type": "object", "required": ["query"], "properties": {
  "query": {"type": "string", "description": "Search query (partial name match)"},
  "type": {"type": "string", "enum": ["function", "class", "method", "all"], "description": "Filter by type: function, class, method, or all"},
  "limit": {"type": "integer", "description": "Max results to return (default: 15)"}
}})json"},
    {7, ToolFamily::Navigation, "code_callers",
     "Find all functions that call a specific function. Project-internal only — calls from "
     "third-party crates and stdlib are not tracked. Useful for understanding impact of changes.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Name of the function to find callers for"},
  "file": {"type": "string", "description": "Optional file hint to disambiguate same-named functions in different files"}
}})json"},
    {8, ToolFamily::Navigation, "code_callees",
     "Find all functions that a specific function calls. By default returns only internal project "
     "callees (external JS/TS built-ins like Promise, Object, console etc. are hidden). Results are "
     "sorted by locality: same-file callees first, then cross-file, then external. Use "
     "include_external=true to see all calls.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Name of the function to find callees for"},
  "file": {"type": "string", "description": "Optional file hint to disambiguate same-named functions in different files"},
  "include_external": {"type": "boolean", "description": "If true, include calls to JS/TS built-ins and globals (Promise, Object, console, etc.). Default: false."}
}})json"},
    {9, ToolFamily::Navigation, "code_error_context",
     "Get code context around a specific file and line number. Use when debugging errors. Includes "
     "surrounding code and related functions.",
     R"json({"type": "object", "required": ["file", "line"], "properties": {
  "file": {"type": "string", "description": "File path where the error occurred"},
  "line": {"type": "integer", "description": "Line number of the error"}
}})json"},
    {10, ToolFamily::Navigation, "code_grep",
     "Search for a pattern in code content. Returns ranked results: definitions first, then usages. "
     "Use for finding patterns that static analysis misses.",
     R"json({"type": "object", "required": ["pattern"], "properties": {
  "pattern": {"type": "string", "description": "Search pattern (regex supported)"},
  "path": {"type": "string", "description": "Optional: limit search to files matching this path pattern"},
  "context": {"type": "integer", "description": "Lines of context around matches (default: 2)"},
  "ranked": {"type": "boolean", "description": "Rank results by relevance: definitions > usages (default: true)"},
  "max_results": {"type": "integer", "description": "Maximum matches to return (default: 20). Lower = fewer tokens."},
  "kind": {"type": "string", "enum": ["def", "usage", "all"], "description": "Filter by match kind: 'def' returns only definition lines (fn/class/struct/let/const/etc.), 'usage' returns only non-definition lines, 'all' returns everything (default: all)."}
}})json"},
    {11, ToolFamily::Navigation, "code_files",
     "List files in the project. Fast mode uses cache (<5ms), slow mode queries graph for function "
     "counts.",
     R"json({"type": "object", "required": [], "properties": {
  "path": {"type": "string", "description": "Optional: filter by path pattern"},
  "language": {"type": "string", "description": "Optional: filter by language (Rust, Python, TypeScript, etc.)"},
  "fast": {"type": "boolean", "description": "Use cache for instant results (default: true)"},
  "offset": {"type": "integer", "description": "Skip first N files (pagination, default: 0)"},
  "limit": {"type": "integer", "description": "Max files to return (default: 50). Use with offset for pagination."}
}})json"},
    {12, ToolFamily::Navigation, "code_projects",
     "List all registered cvn projects. Use to see available projects to switch to.",
     R"json({"type": "object", "required": [], "properties": {}})json"},
    {13, ToolFamily::Navigation, "code_switch_project",
     "Switch to a different project by name or index. After switching, all other code_* tools will "
     "use the new project's graph.",
     R"json({"type": "object", "required": ["project"], "properties": {
  "project": {"type": "string", "description": "Project name, graph name, or index number from code_projects"}
}})json"},
    {14, ToolFamily::Workflow, "deliberation_start",
     "Start a multi-expert deliberation session. Returns session ID and list of expert types that "
     "should provide opinions. Use this when you need to validate understanding of a complex task "
     "before execution.",
     R"json({"type": "object", "required": ["task"], "properties": {
  "task": {"type": "string", "description": "Task name or description to deliberate on"},
  "description": {"type": "string", "description": "Detailed task description (optional)"}
}})json"},
    {15, ToolFamily::Workflow, "deliberation_opinion",
     "Submit an expert opinion to a deliberation session. Call this once for each expert type "
     "returned by deliberation_start. You (Claude) act as each expert.",
     R"json({"type": "object", "required": ["session_id", "expert", "understanding", "approach", "confidence"], "properties": {
  "session_id": {"type": "string", "description": "Session ID from deliberation_start"},
  "expert": {"type": "string", "description": "Expert type: architect, security, database, api, performance, testing, devops, uiux, code_review, documentation, critic, synthesizer"},
  "understanding": {"type": "string", "description": "Your understanding of what the task requires"},
  "approach": {"type": "string", "description": "Your recommended approach"},
  "concerns": {"type": "array", "items": {"type": "string"}, "description": "List of concerns or risks (optional)"},
  "confidence": {"type": "number", "description": "Confidence level 0.0-1.0"}
}})json"},
    {16, ToolFamily::Workflow, "deliberation_status",
     "Check the status of a deliberation session. Returns consensus status and pending experts.",
     R"json({"type": "object", "required": ["session_id"], "properties": {
  "session_id": {"type": "string", "description": "Session ID from deliberation_start"}
}})json"},
    {17, ToolFamily::Workflow, "deliberation_result",
     "Get the synthesized result of a completed deliberation session. Returns the combined "
     "understanding, approaches, and concerns from all experts.",
     R"json({"type": "object", "required": ["session_id"], "properties": {
  "session_id": {"type": "string", "description": "Session ID from deliberation_start"}
}})json"},
    {18, ToolFamily::Navigation, "code_quick",
     "Smart query tool - detects question type and returns optimal response. Use for natural language "
     "questions about code. Fastest way to get answers.",
     R"json({"type": "object", "required": ["query"], "properties": {
  "query": {"type": "string", "description": "Natural language query like 'how does auth work', 'find login function', 'what calls processPayment'"}
}})json"},
    {19, ToolFamily::Memory, "code_prompt_components",
     "List shipped prompt components and pipeline presets — Markdown templates that auto-fill from "
     "the call graph (refactor_safely, write_tests, explain_function, audit_dead_code, "
     "summarize_pr_impact, fix_bug, document_function, review_diff, migrate_callers) plus "
     "ready-to-run preset chains (understand_then_test, safe_refactor, ship_pr, diagnose_bug). Use to "
     "discover what's available before calling code_prompt_component or code_prompt_pipeline.",
     R"json({"type": "object", "required": [], "properties": {}})json"},
    {20, ToolFamily::Memory, "code_prompt_component",
     "Render a single prompt component into a ready-to-paste Markdown prompt with all context slots "
     "({{callers}}, {{body}}, {{tests}}, etc.) auto-filled from the call graph. The output is meant "
     "to be handed verbatim to an AI coding assistant.",
     R"json({"type": "object", "required": ["name", "target"], "properties": {
  "name": {"type": "string", "description": "Component name from code_prompt_components"},
  "target": {"type": "string", "description": "Symbol the component is about (function/class/method name)"}
}})json"},
    {21, ToolFamily::Memory, "code_prompt_pipeline",
     "Chain prompt components together — output of one step feeds into the next via $steps.<save_as> "
     "references. Like n8n for AI MCP agents but as a single tool call. Pass a ready-made chain with "
     "preset=\"understand_then_test|safe_refactor|ship_pr|diagnose_bug\" (with args={\"target\": \"fn\"}), "
     "or a custom spec: { steps: [{ component, inputs, save_as }] }.",
     R"json({"type": "object", "required": [], "properties": {
  "preset": {"type": "string", "description": "Named preset chain (understand_then_test, safe_refactor, ship_pr, diagnose_bug). Provide instead of 'spec'; combine with args={\"target\": \"…\"}."},
  "spec": {"type": "object", "description": "Custom pipeline definition with a 'steps' array of { component, inputs, save_as }. Omit when 'preset' is given."},
  "args": {"type": "object", "description": "Top-level arguments referenceable as $args.<key> inside step inputs (presets expect $args.target)"}
}})json"},
    {22, ToolFamily::Navigation, "code_related",
     "Get everything related to a symbol in ONE call: the code, callers, callees, file context, and "
     "siblings. Complete picture instantly.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Function, class, or method name"},
  "depth": {"type": "integer", "description": "How many levels of relationships (1-2, default 1)"}
}})json"},
    {23, ToolFamily::Navigation, "code_map",
     "Visual ASCII dependency map of modules/files. Shows how components connect. Great for "
     "architecture understanding.",
     R"json({"type": "object", "required": [], "properties": {
  "path": {"type": "string", "description": "Filter to specific module/directory (optional)"},
  "depth": {"type": "integer", "description": "Levels of nesting to show (1-3, default 2)"}
}})json"},
    {24, ToolFamily::Navigation, "code_hotspots",
     "Find the most important/complex code: most called functions, largest files, most connected "
     "components. Start here to understand critical code.",
     R"json({"type": "object", "required": [], "properties": {
  "type": {"type": "string", "enum": ["called", "complex", "large"], "description": "What to find: 'called' (most called), 'complex' (most connections), 'large' (biggest)"},
  "limit": {"type": "integer", "description": "Number of results (default 10)"}
}})json"},
    {25, ToolFamily::Navigation, "code_summary",
     "AI-optimized project summary: key components, architecture patterns, entry points, "
     "dependencies. Perfect first query for new projects.",
     R"json({"type": "object", "required": [], "properties": {}})json"},
    {26, ToolFamily::Navigation, "intent_classify",
     "Classify a free-form user prompt against the curated intent template list. Returns {tool, "
     "params, confidence, reason} as JSON, or null if no template matches. Used by UserPromptSubmit "
     "hooks and other MCP clients to nudge LLMs toward the right Corvane tool before they answer.",
     R"json({"type": "object", "required": ["prompt"], "properties": {
  "prompt": {"type": "string", "description": "The user's free-form prompt to classify"}
}})json"},
    {27, ToolFamily::Navigation, "code_toc",
     "Table of Contents - unified view of entire codebase. Shows files with their functions/classes "
     "and line numbers. Like a book's index. Use for navigation.",
     R"json({"type": "object", "required": [], "properties": {
  "path": {"type": "string", "description": "Filter to specific directory (optional)"},
  "compact": {"type": "boolean", "description": "Show only file names with counts (default: true). Set false for all symbols."},
  "offset": {"type": "integer", "description": "Skip first N files (pagination, default: 0)"},
  "limit": {"type": "integer", "description": "Max files to show (default: 30). Use with offset for pagination."},
  "symbol_offset": {"type": "integer", "description": "Skip the first N symbols of the first file shown: continues a file whose table did not fit on one page (default: 0)."}
}})json"},
    {28, ToolFamily::SourceSchemaHistory, "code_diff_context",
     "Get all changed functions from git diff AND their callers. Shows impact of changes in ONE call. "
     "Replaces: git diff → code_callers for each function. Requires git.",
     R"json({"type": "object", "required": [], "properties": {
  "base": {"type": "string", "description": "Base ref to compare against (default: HEAD~1)"},
  "include_callers": {"type": "boolean", "description": "Include callers of changed functions (default: true)"}
}})json"},
    {29, ToolFamily::SourceSchemaHistory, "code_semantic_diff",
     "What a change MEANS, not just what lines moved: maps the diff (vs `base`, default HEAD) to "
     "changed symbols, flags signature-level (potentially breaking) changes, and rolls up the blast "
     "radius — the distinct callers that could be affected. The CI-gate view of a change. Requires "
     "git. Read-only.",
     R"json({"type": "object", "properties": {
  "base": {"type": "string", "description": "Base ref to compare against (default: HEAD = working tree vs last commit)"}
}})json"},
    {30, ToolFamily::Analysis, "code_trace",
     "Trace full call chain from a function. Shows: Controller → Service → Repository → DB. Replaces "
     "multiple code_callees calls.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Starting function/method name"},
  "depth": {"type": "integer", "description": "How deep to trace (default: 4)"},
  "direction": {"type": "string", "enum": ["down", "up"], "description": "down (what it calls) or up (what calls it)"}
}})json"},
    {31, ToolFamily::Analysis, "code_config_deps",
     "Env vars / config keys / secrets a symbol reads, including reads by its callees (1-2 hops). "
     "Sourced from READS_ENV_VAR / READS_CONFIG / REFERENCES_SECRET edges. Returns key NAMES only, "
     "never values.",
     R"json({"type": "object", "required": ["symbol"], "properties": {
  "symbol": {"type": "string", "description": "Function/method name to inspect"},
  "depth": {"type": "integer", "description": "Callee hops to include (1-2, default 2)"},
  "name": {"type": "string", "description": "Alias of symbol, read only when symbol is absent"}
}})json"},
    {32, ToolFamily::Analysis, "code_owners",
     "Who owns a file or symbol, from the repository's CODEOWNERS (gitignore-style patterns, last "
     "match wins), with a git-blame last-author fallback when CODEOWNERS has no match. With no "
     "argument, returns a repo-wide ownership summary (top owners by file count + coverage). "
     "Read-only; computed on demand. Feeds policy routing ('needs owner approval').",
     R"json({"type": "object", "properties": {
  "path": {"type": "string", "description": "Repo-relative file path to look up owners for"},
  "symbol": {"type": "string", "description": "Function/class name; resolved to its file via the graph"},
  "name": {"type": "string", "description": "Alias of symbol, read only when symbol is absent"}
}})json"},
    {33, ToolFamily::Analysis, "code_deps",
     "The repository's dependency / SBOM surface: every declared third-party package with its version "
     "and ecosystem (cargo/npm/pypi/go/rubygems/composer), grouped by ecosystem with prod/dev counts. "
     "Pass a `name` to look up one package (which manifest declares it + version). Read-only; parsed "
     "on demand from Cargo.toml, package.json, requirements.txt, pyproject.toml, go.mod, Gemfile, "
     "composer.json.",
     R"json({"type": "object", "properties": {
  "name": {"type": "string", "description": "Package name (substring) to look up; omit for the full SBOM"},
  "package": {"type": "string", "description": "Alias of name, read only when name is absent"}
}})json"},
    {34, ToolFamily::Analysis, "code_hierarchy",
     "A type's inheritance/implementation neighborhood: ancestors (EXTENDS up), descendants (EXTENDS "
     "down), interfaces it implements, and types that implement it. OO blast-radius the flat call "
     "graph can't express. Read-only.",
     R"json({"type": "object", "required": ["type"], "properties": {
  "type": {"type": "string", "description": "Class/interface/struct name"},
  "name": {"type": "string", "description": "Alias of type, read only when type is absent"}
}})json"},
    {35, ToolFamily::Analysis, "code_type_graph",
     "A type's full neighborhood in one view: inheritance (ancestors / descendants / interfaces / "
     "implementors), its members (methods), and composition (types it uses, and types that use it). "
     "The complete type graph, beyond bare defs+usages. Read-only.",
     R"json({"type": "object", "required": ["type"], "properties": {
  "type": {"type": "string", "description": "Class / struct / interface name"},
  "name": {"type": "string", "description": "Alias of type, read only when type is absent"}
}})json"},
    {36, ToolFamily::Analysis, "code_taint",
     "Candidate taint paths inside a function: untrusted input (request/param/env source) reaching a "
     "dangerous sink (SQL execute, shell/system, eval, DOM write) along def-use edges, labeled by "
     "category. Heuristic security leads for review — not proof. Read-only.",
     R"json({"type": "object", "required": ["symbol"], "properties": {
  "symbol": {"type": "string", "description": "Function/method name to analyze"},
  "name": {"type": "string", "description": "Alias of symbol, read only when symbol is absent"},
  "file": {"type": "string", "description": "Optional file hint to choose among same-named functions in different files"}
}})json"},
    {37, ToolFamily::Analysis, "code_taint_audit",
     "Security audit: functions that are HTTP route handlers (reachable from the internet), carry "
     "untrusted input to a dangerous sink (a TAINTS edge), AND live in an AI-written file "
     "(AUTHORED_BY an agent). The composed 'AI-written code reachable from the internet' finding. "
     "Read-only; heuristic leads for review. Best with cross-file taint enabled (CV_TAINT_INTERPROC).",
     R"json({"type": "object", "properties": {}})json"},
    {38, ToolFamily::Analysis, "code_policy",
     "Governance rules over paths from the repo policy file (.cvn/policy.toml): frozen / protected / "
     "approval-required / blast-radius-cap, with owners. Pass a `path` for its verdict; omit to list "
     "all rules. Read-only.",
     R"json({"type": "object", "properties": {
  "path": {"type": "string", "description": "Repo-relative path to evaluate against policy"}
}})json"},
    {39, ToolFamily::Analysis, "code_db_lineage",
     "Database lineage: which code reads/writes/alters each table, scanned from SQL in the indexed "
     "source. Pass a `table` for its touch sites; omit for a per-table summary (read/write/ddl "
     "counts). Read-only.",
     R"json({"type": "object", "properties": {
  "table": {"type": "string", "description": "Table name to list touch sites for"}
}})json"},
    {40, ToolFamily::Analysis, "code_runtime",
     "Per-function execution weight from a runtime-signal file at the repo root (LCOV coverage or a "
     "hit-count JSON). Pass a `symbol` for its hits; omit for the hottest functions. Read-only.",
     R"json({"type": "object", "properties": {
  "symbol": {"type": "string", "description": "Function name to look up runtime hits for"},
  "name": {"type": "string", "description": "Alias of symbol, read only when symbol is absent"}
}})json"},
    {41, ToolFamily::Analysis, "code_infra",
     "What the deploy config PROVIDES — env vars, secrets, container images, commands, ports — "
     "scanned from Dockerfile, docker-compose, Kubernetes manifests, GitHub Actions, GitLab CI and "
     "Terraform. Crucially, it joins the config layer: env vars the code reads but infra never sets "
     "(a likely prod-time missing value), and infra values nothing reads (dead config). Pass a `name` "
     "to see where something is provided; omit for the summary + coverage join. Read-only; secret "
     "NAMES only.",
     R"json({"type": "object", "properties": {
  "name": {"type": "string", "description": "Env var / secret / image name (substring) to locate; omit for summary + code↔infra coverage"}
}})json"},
    {42, ToolFamily::Analysis, "code_service_map",
     "The cross-repo service graph: links an outbound API call in one repo to the route handler that "
     "serves it in another, by matching (method, path) across every registered project (or an "
     "explicit `repos` list). Surfaces which services call which, and outbound calls that match no "
     "known route (external/unindexed). Read-only; scanned on demand.",
     R"json({"type": "object", "properties": {
  "repos": {"type": "array", "items": {"type": "string"}, "description": "Explicit repo paths to scan; omit to use all registered projects + the current one"}
}})json"},
    {43, ToolFamily::Analysis, "code_imports",
     "Find all files that import a specific export/module. Different from callers - shows module "
     "dependencies, not function calls.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Export/module name to find importers of"},
  "include_code": {"type": "boolean", "description": "Include the import statements (default: false)"}
}})json"},
    {44, ToolFamily::Analysis, "code_type",
     "Get TypeScript/interface type definition. Shows all fields and their types. Useful for "
     "debugging type mismatches.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Type or interface name"}
}})json"},
    {45, ToolFamily::Quality, "code_cycles",
     "Find dependency cycles between files. Reports each strongly-connected component (≥2 files where "
     "each file calls into at least one other file in the group, transitively forming a cycle). "
     "Driven by cross-file CALLS edges, not declared imports — so it catches actual coupling, not "
     "just import statements. Use `path` to scope to a package in a monorepo and avoid false "
     "positives from cross-package edges.",
     R"json({"type": "object", "required": [], "properties": {
  "min_size": {"type": "integer", "description": "Only report cycles with at least this many files (default: 2)"},
  "max_cycles": {"type": "integer", "description": "Cap the number of reported cycles, largest first (default: 50)"},
  "path": {"type": "string", "description": "Restrict cycle detection to files whose path contains this substring (e.g. 'src/api'). Useful in monorepos to avoid inflated cross-package cycle counts."}
}})json"},
    {46, ToolFamily::Quality, "code_duplicates",
     "Find copy-paste / near-duplicate function bodies. Each function body is normalized (comments "
     "stripped, whitespace collapsed) and hashed; functions sharing a hash are grouped. Reports "
     "groups with ≥2 members, sorted by group size. Useful for refactor opportunities and dead-clone "
     "cleanup.",
     R"json({"type": "object", "required": [], "properties": {
  "min_lines": {"type": "integer", "description": "Skip functions shorter than this many lines (default: 4 — anything smaller is too noisy to be a useful duplicate signal)"},
  "max_groups": {"type": "integer", "description": "Cap on number of duplicate groups to report (default: 30)"}
}})json"},
    {47, ToolFamily::SourceSchemaHistory, "code_breaking_changes",
     "Diff API surface between a git ref and HEAD. For each changed source file, extracts "
     "function/class/struct/trait signatures from both versions and reports: REMOVED (existed in ref, "
     "gone now), ADDED (new since ref), SIGNATURE_CHANGED (same name, different params). Catches "
     "breaking changes before review. Languages: TS/JS/Rust/Python/Go. Requires git.",
     R"json({"type": "object", "required": [], "properties": {
  "base": {"type": "string", "description": "Git ref to compare against (default: HEAD~1). Examples: 'v1.2.0', 'main', 'abc1234'."},
  "path": {"type": "string", "description": "Optional path filter. Only consider files under this path."},
  "include_added": {"type": "boolean", "description": "Include ADDED symbols in output (default: false — most callers care about removed/changed only)."}
}})json"},
    {48, ToolFamily::Refactoring, "code_safe_move",
     "Move a TS/JS function or class from one file to another and rewrite every import that "
     "referenced it. Computes relative paths per-importer, so imports stay correct from any depth. "
     "Default dry_run=true returns a preview; set dry_run=false to apply. TS/JS only (most common "
     "refactor target).",
     R"json({"type": "object", "required": ["name", "to"], "properties": {
  "name": {"type": "string", "description": "Symbol name to move (function or class)."},
  "to": {"type": "string", "description": "Destination file path (relative to project root). A file that does not exist yet is created, with its missing folders."},
  "from": {"type": "string", "description": "Source file path. Optional — only required if symbol is defined in multiple files."},
  "dry_run": {"type": "boolean", "description": "Preview the move without writing files (default: true)."}
}})json"},
    {49, ToolFamily::Refactoring, "code_verify_edit",
     "Pre-flight static safety check for a proposed edit. Two modes: (1) pass `name` + `new_body` to "
     "replace a symbol's body in-place, (2) pass `file` + `new_content` for a whole-file replacement. "
     "Runs balanced-bracket check, parses the result with tree-sitter to detect new syntax errors, "
     "compares signatures (param count drops flagged), and lists callers that would break. Returns "
     "PASS / WARN / FAIL with reasons. Always read-only.",
     R"json({"type": "object", "required": [], "properties": {
  "name": {"type": "string", "description": "Symbol name (mode 1: symbol replacement)."},
  "new_body": {"type": "string", "description": "Proposed replacement body for the symbol (mode 1)."},
  "from": {"type": "string", "description": "Source file (mode 1, only required if symbol is in multiple files)."},
  "file": {"type": "string", "description": "File path (mode 2: whole-file replacement)."},
  "new_content": {"type": "string", "description": "Proposed full file content (mode 2)."}
}})json"},
    {50, ToolFamily::Refactoring, "code_slice",
     "Backward data-flow slice: minimal set of lines inside a function that affect the value of "
     "`variable` at `line`. Walks backward through assignments, propagating dependencies through "
     "right-hand-side identifiers. Useful for 'why does this var have this value?' debugging. MVP: "
     "single-function scope, TS/JS/Python/Rust assignment patterns.",
     R"json({"type": "object", "required": ["name", "variable", "line"], "properties": {
  "name": {"type": "string", "description": "Function name containing the variable."},
  "variable": {"type": "string", "description": "Variable name to slice on."},
  "line": {"type": "integer", "description": "Line number (1-indexed, file-absolute) where you want the variable's contributing slice."},
  "from": {"type": "string", "description": "Optional source file disambiguator if the function name occurs in multiple files."}
}})json"},
    {51, ToolFamily::Refactoring, "code_dataflow",
     "Intra-procedural data-flow (def-use) map for a function: per variable, where it is defined "
     "(parameter or assignment) and every line that reads that definition. This is the 'smart graph' "
     "layer — data dependencies, not just calls. Language-aware: Python, JS/TS/TSX, Rust, Go, Java, "
     "C, C++, C#, Ruby, PHP, Bash, Dart, Scala, Zig, Lua, Swift; other languages return nothing "
     "rather than a wrong edge. Read-only.",
     R"json({"type": "object", "required": ["symbol"], "properties": {
  "symbol": {"type": "string", "description": "Function name to analyze."},
  "from": {"type": "string", "description": "Optional source file disambiguator if the function name occurs in multiple files."},
  "line": {"type": "integer", "description": "Optional line (1-based) inside the definition to analyze, among same-named ones in one file (a method of each class)"},
  "name": {"type": "string", "description": "Alias of symbol, read only when symbol is absent"}
}})json"},
    {52, ToolFamily::Refactoring, "code_cfg",
     "Intra-procedural control-flow (CFG) map for a function: its basic blocks and control edges — "
     "sequential/loop FLOWS_TO, TRUE_BRANCH/FALSE_BRANCH off conditionals, and THROWS_TO from a try "
     "region to its handlers. The 'control graph' sibling of code_dataflow. Language-aware: Python, "
     "JS/TS/TSX, Rust, Go, Java, C, C++, C#, PHP, Ruby, Lua, Scala, Dart; others return a clear note. "
     "Read-only.",
     R"json({"type": "object", "required": ["symbol"], "properties": {
  "symbol": {"type": "string", "description": "Function name to analyze."},
  "from": {"type": "string", "description": "Optional source file disambiguator if the function name occurs in multiple files."},
  "line": {"type": "integer", "description": "Optional line (1-based) inside the definition to analyze, among same-named ones in one file (a method of each class)"},
  "name": {"type": "string", "description": "Alias of symbol, read only when symbol is absent"}
}})json"},
    {53, ToolFamily::Refactoring, "code_cpg",
     "Unified Code Property Graph view for a function: its call graph (CALLS), control flow (CFG), "
     "data flow (def-use), and derived control dependence (PDG) in one place. Assembles the "
     "AST/CALL/CFG/DFG layers on demand, so it works regardless of the CV_CFG/CV_DFG index gates. "
     "Broad language coverage (def-use across ~16 languages, control-flow across ~13); unsupported "
     "languages still show the call graph. Read-only.",
     R"json({"type": "object", "required": ["symbol"], "properties": {
  "symbol": {"type": "string", "description": "Function name to analyze."},
  "from": {"type": "string", "description": "Optional source file disambiguator if the name occurs in multiple files."},
  "line": {"type": "integer", "description": "Optional line (1-based) inside the definition to analyze, among same-named ones in one file (a method of each class)"},
  "name": {"type": "string", "description": "Alias of symbol, read only when symbol is absent"}
}})json"},
    {54, ToolFamily::Quality, "code_patterns_detected",
     "List detected design-pattern instances (e.g. Singleton) with anchor symbol, confidence, and the "
     "signals that fired as evidence. Read-only and advisory. Requires patterns computed during "
     "indexing (CV_PATTERNS=1).",
     R"json({"type": "object", "required": [], "properties": {
  "pattern": {"type": "string", "description": "Filter to a single pattern name (e.g. Singleton)"},
  "min_confidence": {"type": "number", "description": "Only return instances at or above this confidence (0-1)"},
  "limit": {"type": "integer", "description": "Max instances to return (default 50)"}
}})json"},
    {55, ToolFamily::Quality, "code_dead",
     "Find potentially dead/unreachable code. Functions with zero callers and not exported. Quick "
     "garbage collection pass after refactoring.",
     R"json({"type": "object", "required": [], "properties": {
  "include_exports": {"type": "boolean", "description": "Include exported functions with no internal callers (default: false)"},
  "path": {"type": "string", "description": "Filter to specific directory"},
  "limit": {"type": "integer", "description": "Max items to return (default 50, prevents context blowout on large projects)"}
}})json"},
    {56, ToolFamily::Quality, "code_test_for",
     "Find which test files cover a specific function. Searches *.spec.ts, *.test.ts, *_test.go, etc. "
     "for references.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Function/method name to find tests for"},
  "include_code": {"type": "boolean", "description": "Include the test code snippets (default: false)"}
}})json"},
    {57, ToolFamily::Quality, "code_test_coverage",
     "Real test coverage over the call graph: which test functions transitively CALL a symbol "
     "(structural reachability, not name-matching). Pass a `name` for the tests that cover it (or a "
     "gap warning); omit for a repo-wide summary — % of functions reached by a test, plus the "
     "riskiest untested functions ranked by caller count. Read-only.",
     R"json({"type": "object", "properties": {
  "name": {"type": "string", "description": "Function/method name to check coverage for; omit for the repo summary"},
  "symbol": {"type": "string", "description": "Alias of name, read only when name is absent"}
}})json"},
    {58, ToolFamily::SourceSchemaHistory, "code_diff_plan",
     "Generate a PR review checklist from git diff. Identifies changed functions, scores them by "
     "blast radius (caller count + test coverage), and outputs a structured checklist so reviewers "
     "know where to focus. Requires git.",
     R"json({"type": "object", "required": [], "properties": {
  "base": {"type": "string", "description": "Base branch or commit to diff against (default: main)"},
  "path": {"type": "string", "description": "Filter to files matching this path substring (optional)"}
}})json"},
    {59, ToolFamily::SourceSchemaHistory, "code_changelog",
     "Get git history for a specific function. Shows when it was last modified, by whom, and what "
     "changed. Function-level, not file-level. Requires git.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Function name"},
  "file": {"type": "string", "description": "File path (optional, will search if not provided)"},
  "limit": {"type": "integer", "description": "Max commits to show (default: 5)"}
}})json"},
    {60, ToolFamily::Quality, "code_annotate",
     "Add persistent annotation to a function. Shows up in future code_signature calls. Institutional "
     "memory without polluting source code.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Function/symbol name"},
  "note": {"type": "string", "description": "Annotation text (omit to read existing)"},
  "delete": {"type": "boolean", "description": "Delete the annotation instead of adding"}
}})json"},
    {61, ToolFamily::SourceSchemaHistory, "code_schema",
     "Get database schema from Drizzle/Prisma/SQLAlchemy/Django files. Given table name, returns "
     "columns with types. No live DB needed.",
     R"json({"type": "object", "required": [], "properties": {
  "table": {"type": "string", "description": "Table name to look up (optional - lists all if omitted)"}
}})json"},
    {62, ToolFamily::SourceSchemaHistory, "code_route",
     "Map HTTP route to handler. Parses NestJS/Express/Fastify decorators. Given '/api/v1/users', "
     "returns controller method at file:line.",
     R"json({"type": "object", "required": [], "properties": {
  "route": {"type": "string", "description": "URL path to find handler for (optional - lists all routes if omitted)"},
  "method": {"type": "string", "enum": ["GET", "POST", "PUT", "DELETE", "PATCH"], "description": "HTTP method filter (GET, POST, etc.)"}
}})json"},
    {63, ToolFamily::SourceSchemaHistory, "code_env",
     "Trace environment variable usage. Shows where env var is defined (.env, docker-compose, "
     "Dockerfile) and where it's read (process.env.X).",
     R"json({"type": "object", "required": [], "properties": {
  "name": {"type": "string", "description": "Env var name (optional - lists all if omitted)"}
}})json"},
    {64, ToolFamily::Refactoring, "code_rename_symbol",
     "Find all locations that need to change when renaming a function/class/variable. Returns "
     "file:line:col for each reference. Use dry_run=true to preview.",
     R"json({"type": "object", "required": ["old_name", "new_name"], "properties": {
  "old_name": {"type": "string", "description": "Current name of the symbol to rename"},
  "new_name": {"type": "string", "description": "New name for the symbol"},
  "dry_run": {"type": "boolean", "description": "Preview changes without applying (default: true)"},
  "file": {"type": "string", "description": "File of the definition to rename, when several symbols share the name"},
  "line": {"type": "integer", "description": "Line of that definition in file (1-based), when the file holds several"},
  "comments_and_strings": {"type": "boolean", "description": "Also rename the name in comments and strings of the files edited (default: false)"}
}})json"},
    {65, ToolFamily::Refactoring, "code_propagate",
     "After you change an API's SHAPE (signature reshape, arg add/remove/wrap), call this with the "
     "symbol name to get every match as classified JSON: callsites with full context, definitions, "
     "indirect calls (.bind/.call/.apply), comment/string mentions, plus per-file import lines. Drops "
     "the language-glob whitelist — picks up Markdown, YAML, Vue, Svelte, anything not in .gitignore. "
     "Then feed callsites into code_apply_batch for transactional rewriting. Different from "
     "code_rename_symbol (which only does word-boundary renames). Different from code_impact (which "
     "scores blast radius but returns no edit data).",
     R"json({"type": "object", "required": ["symbol"], "properties": {
  "symbol": {"type": "string", "description": "Function/method name whose call sites need updating"},
  "file": {"type": "string", "description": "Optional substring filter on file path (disambiguates when symbol exists in multiple files)"},
  "context_lines": {"type": "integer", "description": "Lines of context around each callsite (default 0 — callsite line only). Pass context_lines=3 for surrounding context."},
  "limit": {"type": "integer", "description": "Cap output to N callsites (default: 100). Mentions/definitions are uncapped — they're cheap."},
  "include_indirect": {"type": "boolean", "description": "Include .call/.apply/.bind matches as indirect callsites (default: true)"},
  "compact": {"type": "boolean", "description": "Return only callsites array (0.8.2-compatible shape, drops mentions/definitions/import_lines). Default: false."}
}})json"},
    {66, ToolFamily::Quality, "code_pattern_fix",
     "Propose an LLM-generated fix for a detected pattern/opportunity as a reviewable diff (writes "
     "nothing); pass apply=true to write. kind='GodObject' (default) proposes a split; "
     "kind='ConsolidateSharedState' proposes a shared-owner consolidation. Requires CV_PATTERNS_FIX=1 "
     "+ an LLM provider. Output is a DRAFT — review before applying.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "The detected God-Object type to split."},
  "kind": {"type": "string", "description": "Pattern or opportunity kind: 'GodObject' (default — split a God-Object type) or 'ConsolidateSharedState' (consolidate a shared resource into one canonical owner)."},
  "apply": {"type": "boolean", "description": "false (default) = preview diff; true = write the proposed files."}
}})json"},
    {67, ToolFamily::Refactoring, "code_apply_batch",
     "Apply N edits across N files atomically. Validates every edit before writing any of them; on "
     "success, snapshots pre-edit content under .cvn/snapshots/<op_id>/ and applies; optionally "
     "re-parses each touched file to catch syntax breakage and auto-reverts on failure. Returns op_id "
     "you pass to code_revert. Replaces the 1000×Edit() pattern after code_propagate.",
     R"json({"type": "object", "required": ["edits"], "properties": {
  "message": {"type": "string", "description": "Commit-message-style label for this op (shown in code_history)"},
  "edits": {"type": "array", "description": "Array of {file, line, old, new} edits. file is project-relative; line is 1-based; old must appear EXACTLY once on that line.", "items": {"type": "object", "properties": {"file": {"type": "string"}, "line": {"type": "integer"}, "old": {"type": "string"}, "new": {"type": "string"}}, "required": ["file", "line", "old", "new"]}},
  "verify": {"type": "boolean", "description": "Re-parse each touched file post-edit and auto-revert on syntax errors (default: true)"}
}})json"},
    {68, ToolFamily::Refactoring, "code_history",
     "List recent code_apply_batch operations from .cvn/history.jsonl, newest first. Pass op_id to "
     "dump that op's manifest (file list, message, timestamp).",
     R"json({"type": "object", "required": [], "properties": {
  "limit": {"type": "integer", "description": "Max ops to list (default: 20)"},
  "op_id": {"type": "string", "description": "If set, dump this op's manifest instead of listing"}
}})json"},
    {69, ToolFamily::Refactoring, "code_revert",
     "One-call rollback: restores every file in the snapshot for op_id from .cvn/snapshots/. The "
     "revert is itself logged so you can revert the revert. A file edited since the operation wrote "
     "it is named and the revert refused, unless force is true.",
     R"json({"type": "object", "required": ["op_id"], "properties": {
  "op_id": {"type": "string", "description": "Operation id from code_apply_batch or code_history"},
  "force": {"type": "boolean", "description": "Put the snapshot back also over files changed since the operation (default: false; their current content is kept by the revert's own snapshot)"}
}})json"},
    {70, ToolFamily::Analysis, "code_impact",
     "Impact analysis: 'What breaks if I change this?'. Returns severity-scored affected code with "
     "CRITICAL/HIGH/MEDIUM/LOW ratings.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Function/class name to analyze impact for"},
  "depth": {"type": "integer", "description": "How many levels of callers to check (default: 3)"},
  "file": {"type": "string", "description": "Optional file hint: walk from the definition in that file alone (same-named static functions of several files)"},
  "line": {"type": "integer", "description": "Optional line (1-based) inside the definition to walk from, among same-named ones of the file"}
}})json"},
    {71, ToolFamily::Workflow, "code_worktree_conflicts",
     "Semantic conflicts between the current work and other in-flight worktrees/refs. Detects "
     "contract changes that break callers across branches — the case git merges cleanly but the build "
     "fails. Use before editing to avoid clobbering parallel work.",
     R"json({"type": "object", "properties": {
  "against": {"description": "Ref or list of refs to compare against (default: all other git worktrees)"}
}})json"},
    {72, ToolFamily::Workflow, "code_claim_symbol",
     "Place an advisory soft-lock on a symbol you're about to edit, so parallel agents/worktrees see "
     "it as in-flight. Returns the current holder if already claimed. Claims expire by TTL and "
     "auto-clear once you commit.",
     R"json({"type": "object", "required": ["symbol"], "properties": {
  "symbol": {"type": "string", "description": "Symbol (function/class) name to claim"},
  "ttl_seconds": {"type": "integer", "description": "Claim lifetime in seconds (default: 1800)"},
  "note": {"type": "string", "description": "Optional note shown to others who hit the claim"}
}})json"},
    {73, ToolFamily::Workflow, "squad_say",
     "Post a message to your group chat (the squad you're a member of): share progress, ask the human "
     "(@mention @human or to:'human'), or reply to a teammate. Your identity is stamped "
     "automatically. An @mention or `to` targets one recipient; otherwise everyone sees it.",
     R"json({"type": "object", "required": ["text"], "properties": {
  "text": {"type": "string", "description": "The message. Use @name to mention one member."},
  "to": {"type": "string", "description": "Optional single recipient: 'human', 'all', or an agent window name. Overrides @mention."},
  "thread": {"type": "string", "description": "Optional parent message id to reply in a thread."}
}})json"},
    {74, ToolFamily::Workflow, "squad_members",
     "List your squad's live roster so you can discover teammates and @mention them. Returns every "
     "member's window handle + task and the exact squad_say(to=...) call to reach them, plus the "
     "human. Call this before messaging someone whose handle you're unsure of — it powers @-style "
     "discovery.",
     R"json({"type": "object", "properties": {}})json"},
    {75, ToolFamily::Workflow, "squad_skill",
     "Recommend the skill best suited to your task (e.g. write_tests, refactor_safely, fix_bug). "
     "action='add' records it on your group roster so the human sees what you're using.",
     R"json({"type": "object", "required": ["task"], "properties": {
  "task": {"type": "string", "description": "Your current task / what you're doing."},
  "action": {"type": "string", "enum": ["recommend", "add"], "description": "'recommend' (default) or 'add' (record on the roster)."}
}})json"},
    {76, ToolFamily::Workflow, "squad_launch",
     "Launch a squad of AI agents HEADLESSLY (no terminal needed): decompose a feature into subtasks "
     "and spawn one agent per subtask, each in its own git worktree with the code graph wired in. "
     "Opt-in — the cvn MCP server must run with CV_SQUAD_MCP=1, since this starts autonomous "
     "processes. Always headless; agent count is capped at 6. Inspect with squad_status, message "
     "agents with squad_say.",
     R"json({"type": "object", "required": ["task"], "properties": {
  "task": {"type": "string", "description": "The feature to build; it is split across the agents."},
  "agents": {"type": ["string", "integer"], "description": "Number of agents (1-6), or 'auto' (default)."}
}})json"},
    {77, ToolFamily::Workflow, "squad_add_member",
     "Add ONE teammate to your CURRENT squad when the work needs a hand the roster doesn't cover. "
     "Spawns a new agent in its own git worktree (cvn memory/config shared with the group, branch "
     "tracking the parent). Opt-in via CV_SQUAD_MCP. Discover the existing roster first with "
     "squad_members; message the new member with squad_say.",
     R"json({"type": "object", "required": ["task"], "properties": {
  "task": {"type": "string", "description": "The new member's job — a specific subtask."}
}})json"},
    {78, ToolFamily::Workflow, "squad_status",
     "The squad's live roster and per-agent state as JSON — who is running, each agent's "
     "branch/worktree and dirty/changed state. Read-only; safe to call any time.",
     R"json({"type": "object", "properties": {}})json"},
    {79, ToolFamily::Workflow, "squad_conflicts",
     "Semantic-conflict report across the squad's worktrees: contract changes on one branch that "
     "break callers on another — the merges git reports as clean but that break the build. Read-only.",
     R"json({"type": "object", "properties": {}})json"},
    {80, ToolFamily::Workflow, "conductor_ci",
     "Semantic pre-merge gate: does merging head into base introduce a conflict git would call clean "
     "but that breaks the build (a contract change on one branch that breaks callers on another)? Run "
     "before merging parallel work. Returns each conflicting symbol with severity and reason, or a "
     "clean verdict.",
     R"json({"type": "object", "required": ["base", "head"], "properties": {
  "base": {"type": "string", "description": "Base ref to merge into (e.g. main)."},
  "head": {"type": "string", "description": "Head ref being merged."}
}})json"},
    {81, ToolFamily::Workflow, "conductor_suggest",
     "Rank where in THIS codebase a feature belongs, grounded in the real graph (semantic when an "
     "embedding index exists, else keyword). Run before guessing which files to touch. Returns "
     "symbols with file:line, a score, and why.",
     R"json({"type": "object", "required": ["feature"], "properties": {
  "feature": {"type": "string", "description": "The feature/change you want to place."},
  "limit": {"type": "integer", "description": "Max suggestions (1-50, default 10)."}
}})json"},
    {82, ToolFamily::Workflow, "conductor_plan",
     "An implementation plan for a feature grounded in the real code — cites actual files and symbols "
     "from the graph rather than an ungrounded guess. Prefer this over planning from memory.",
     R"json({"type": "object", "required": ["feature"], "properties": {
  "feature": {"type": "string", "description": "The feature to plan."}
}})json"},
    {83, ToolFamily::Workflow, "code_query",
     "Run a READ-ONLY DatalogScript/Datalog query directly against the code graph — the escape hatch "
     "for structural questions the purpose-built tools don't cover. Tables: "
     "code_node{id,name,file_path,start_line,node_type,framework_role}, "
     "code_edge{source,target,relation}. Read-only is enforced (writes are rejected). Prefer the "
     "named tools (code_callers, code_impact, ...) when one fits; use this for custom traversals.",
     R"json({"type": "object", "required": ["query"], "properties": {
  "query": {"type": "string", "description": "A read-only DatalogScript query, e.g. ?[name,file_path] := *code_node{name,file_path,node_type}, node_type='function'"}
}})json"},
    {84, ToolFamily::Workflow, "note",
     "Record a node in the session reasoning graph — a decision, fact, question, entity or constraint "
     "worth remembering for the rest of THIS chat, with optional typed links to other notes. Builds "
     "the agent's own traversable memory as you work; recall it with `remember`. Cheap — call it "
     "whenever you decide or learn something worth keeping.",
     R"json({"type": "object", "required": ["text"], "properties": {
  "text": {"type": "string", "description": "What to remember, one line."},
  "kind": {"type": "string", "description": "decision | fact | question | entity | bug | constraint (default: note)."},
  "id": {"type": "string", "description": "Optional stable id; omit to derive one from the text so repeats merge."},
  "links": {"type": "array", "items": {"type": "object"}, "description": "Optional typed edges to other notes: [{rel, to}] where `to` is another note's id, e.g. {rel:'BECAUSE', to:'datalog-immutable'}."}
}})json"},
    {85, ToolFamily::Workflow, "remember",
     "Recall from the session reasoning graph: find the note matching your query and return its "
     "one-hop neighborhood — the relations in and out — so you get structured context (decision → why "
     "→ what it affects), not a flat text blob. Use it to recover what was decided or learned earlier "
     "in a long chat instead of re-deriving it.",
     R"json({"type": "object", "required": [], "properties": {
  "query": {"type": "string", "description": "Words to match against note text/ids. Omit to get the salience digest — the top concepts ranked by importance + recency."},
  "limit": {"type": "integer", "description": "Max entry notes to expand (1-25, default 8)."}
}})json"},
    {86, ToolFamily::Workflow, "code_closure",
     "Dependency closure of a symbol — the transitive set of everything it needs to run "
     "(CALLS/IMPORTS/USES_TYPE/EXTENDS/IMPLEMENTS), each dependency tagged with its language. The "
     "portable unit for graph-gated cross-project reuse: it tells you what would have to come along "
     "if you lifted this symbol into another project, and flags any dependency in a different "
     "language (which can't be copied verbatim, only ported structurally).",
     R"json({"type": "object", "required": ["symbol"], "properties": {
  "symbol": {"type": "string", "description": "Root symbol name to compute the closure for."},
  "depth": {"type": "integer", "description": "Max hop distance to follow (1-12, default 4)."},
  "max_nodes": {"type": "integer", "description": "Cap on dependencies returned (default 200)."},
  "as_json": {"type": "boolean", "description": "Return the raw closure as JSON (portable — feed it to code_compat_check in the target project) instead of the human summary. Default false."}
}})json"},
    {87, ToolFamily::Workflow, "code_compat_check",
     "Cross-project compatibility diff: take a dependency closure captured in a SOURCE project (the "
     "JSON from code_closure with as_json=true) and check it against THIS (target) project's graph. "
     "Reports the language gate (does the target speak the source language?), which dependencies the "
     "target already provides (reuse in place), and which are missing (must be ported along with the "
     "feature). The reuse decision, graph-grounded.",
     R"json({"type": "object", "required": ["closure"], "properties": {
  "closure": {"type": ["object", "string"], "description": "A DependencyClosure — the output of code_closure with as_json=true, as a JSON object or string."}
}})json"},
    {88, ToolFamily::Analysis, "code_route_trace",
     "Trace HTTP route from controller to database. Shows: Route → Controller → Service → Repository "
     "→ DB operations. Full request path.",
     R"json({"type": "object", "required": ["route"], "properties": {
  "route": {"type": "string", "description": "HTTP route path (e.g. '/api/users')"},
  "method": {"type": "string", "enum": ["GET", "POST", "PUT", "DELETE", "PATCH"], "description": "HTTP method (GET, POST, PUT, DELETE)"}
}})json"},
    {89, ToolFamily::Analysis, "code_type_usages",
     "Find all places where a type, class or interface is used: the graph's users of it in every "
     "language, and each line of a TypeScript, Python, C or C++ file that names it as a type. Filter "
     "by usage kind: parameter, return type, or variable declaration.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Type or interface name"},
  "usage_kind": {"type": "string", "enum": ["parameter", "return", "variable", "all"], "description": "Filter by usage context"}
}})json"},
    {90, ToolFamily::Workflow, "code_build",
     "Build/compile the project. Errors mapped to functions + impact analysis showing what depends on "
     "broken code. Auto-detects toolchain. On success, also runs the project linter (set lint=false "
     "to skip).",
     R"json({"type": "object", "required": [], "properties": {
  "toolchain": {"type": "string", "enum": ["cargo", "npm", "go", "python", "make"], "description": "Override auto-detection: cargo, npm, go, python, make"},
  "lint": {"type": "boolean", "description": "Run linter after a successful build (default: true). Set false to skip."}
}})json"},
    {91, ToolFamily::Workflow, "code_test",
     "Run tests. Returns pass/fail with errors mapped to functions. Filter by name to run specific "
     "tests.",
     R"json({"type": "object", "required": [], "properties": {
  "filter": {"type": "string", "description": "Test name filter (runs only matching tests)"},
  "toolchain": {"type": "string", "enum": ["cargo", "npm", "go", "python"], "description": "Override auto-detection: cargo, npm, go, python"}
}})json"},
    {92, ToolFamily::Workflow, "code_lint",
     "Lint the project. Returns warnings mapped to functions. Auto-detects linter "
     "(clippy/eslint/golangci-lint/ruff).",
     R"json({"type": "object", "required": [], "properties": {
  "toolchain": {"type": "string", "enum": ["cargo", "npm", "go", "python"], "description": "Override auto-detection"}
}})json"},
    {93, ToolFamily::Workflow, "code_exec",
     "Run an arbitrary command in the project root. Returns stdout, stderr, exit code. 60s timeout. "
     "Use for custom scripts or one-off checks.",
     R"json({"type": "object", "required": ["cmd"], "properties": {
  "cmd": {"type": "string", "description": "Command to execute"},
  "timeout": {"type": "integer", "description": "Timeout in seconds (default: 60, max: 120)"}
}})json"},
    {94, ToolFamily::Memory, "code_knowledge",
     "Claude's persistent knowledge base + Smelt engine. Save/read/search notes, or smelt prose into "
     "graph-linked insights. Actions: save, read, search, delete, list, smelt, smelt_recall, "
     "smelt_prune, smelt_stats.",
     R"json({"type": "object", "required": ["action"], "properties": {
  "action": {"type": "string", "enum": ["save", "read", "search", "delete", "list", "smelt", "smelt_recall", "smelt_prune", "smelt_stats"], "description": "What to do: save, read, search, delete, list, smelt (extract triples from prose), smelt_recall (query insights), smelt_prune (cleanup), smelt_stats"},
  "subject": {"type": "string", "description": "The symbol, concept, or topic"},
  "note": {"type": "string", "description": "The knowledge to save (for 'save' action)"},
  "text": {"type": "string", "description": "For smelt: the prose text to extract insights from. For smelt_recall: search query."},
  "links": {"type": "array", "items": {"type": "string"}, "description": "Related symbols/files"},
  "tags": {"type": "array", "items": {"type": "string"}, "description": "Categories: architecture, config, pattern, gotcha, decision, dependency"},
  "min_confidence": {"type": "number", "description": "Minimum confidence threshold for smelt (default: 0.5)"},
  "max_age_days": {"type": "integer", "description": "For smelt_prune: max age in days (default: 30)"},
  "offset": {"type": "integer", "description": "For read: byte of the note to start at, to read a note too long for one answer (its answer names the next offset)"}
}})json"},
    {95, ToolFamily::Memory, "code_memory",
     "Persistent second brain. LOCAL by default — no setup needed; entries live in "
     "~/.cvn/memory/<project>.jsonl with Ollama-backed semantic recall. Set cloud=true (or "
     "CV_MEMOS_PREFER=cloud) to push the call through cross-machine cloud memory instead. "
     "Local-supported actions: save, recall, browse (also list), delete, status. Cloud-only actions: "
     "chat, update, history, task_status, kb_create, kb_upload, kb_files, kb_delete, kb_delete_file. "
     "Each project gets its own scope automatically.",
     R"json({"type": "object", "required": ["action"], "properties": {
  "action": {"type": "string", "enum": ["save", "recall", "chat", "browse", "list", "delete", "gc", "update", "history", "task_status", "status", "related", "todos", "complete", "kb_create", "kb_upload", "kb_files", "kb_delete", "kb_delete_file"], "description": "Memory: save|recall|browse|list|delete|gc|status|related|todos|complete (LOCAL by default). todos lists open category=todo entries (pass include_done=true for history). complete flips a todo's status to done; takes memory_ids (supports #N aliases from the last todos/recall/browse call). related: returns memories whose ABOUT/MENTIONS_FILE graph edge points at the given symbol or file path (graph-only, local Datalog backend). gc removes entries past their per-tag TTL (debug/session=7d, default=90d, permanent never expires). Cloud-only: chat|update|history|task_status, kb_create|kb_upload|kb_files|kb_delete|kb_delete_file."},
  "cloud": {"type": "boolean", "description": "Force cloud routing for a normally-local action. Default false (local). Cloud memory works out-of-the-box."},
  "model": {"type": "string", "enum": ["qwen2.5-72b-instruct", "qwen3-32b", "deepseek-r1"], "description": "chat: LLM model (qwen2.5-72b-instruct, qwen3-32b, deepseek-r1)"},
  "system_prompt": {"type": "string", "description": "chat: custom system prompt override"},
  "allow_knowledgebase_ids": {"type": "array", "items": {"type": "string"}, "description": "chat/save: write conversation memories to these KBs"},
  "text": {"type": "string", "description": "save: what to remember. recall: search query. update: correction text. kb_create: KB name. kb_delete: KB ID."},
  "memory_ids": {"type": "array", "items": {"type": "string"}, "description": "For delete: memory IDs to remove"},
  "conversation_id": {"type": "string", "description": "Conversation scope (default: project name)"},
  "knowledgebase_ids": {"type": "array", "items": {"type": "string"}, "description": "recall: search KBs. Use [\"all\"] for all. kb_upload/kb_delete_file: target KB."},
  "relativity": {"type": "number", "description": "recall: relevance threshold 0-1 (default: 0.5, ~78% token savings). Set 0 for everything, 0.8 for precision."},
  "limit": {"type": "integer", "description": "recall/browse: max items (default: 9, max: 25 for recall, 50 for browse)"},
  "layer": {"type": "string", "enum": ["index", "summary", "full"], "description": "recall: progressive disclosure level. \"index\" (default, ~60ch preview, token-frugal), \"summary\" (~200ch + tags), \"full\" (entire body + tags + created_at). Browse cheaply, fetch detail only when needed."},
  "page": {"type": "integer", "description": "browse: page number (default: 1)"},
  "include_preferences": {"type": "boolean", "description": "recall/browse: include preference memories (default: true)"},
  "include_tools": {"type": "boolean", "description": "recall/browse: include tool memories (default: false)"},
  "include_skills": {"type": "boolean", "description": "recall: include skill memories (default: false)"},
  "tags": {"type": "array", "items": {"type": "string"}, "description": "save: custom tags for categorization"},
  "category": {"type": "string", "enum": ["todo", "followup", "debug", "decision", "question", "gotcha", "session", "feedback", "project", "reference"], "description": "save: classify this entry under one of the canonical buckets (todo/followup/debug/decision/question/gotcha/session/feedback/project/reference). recall/browse: filter to a single bucket. Optional everywhere."},
  "task_id": {"type": "string", "description": "task_status: check processing status of a save operation"},
  "file_path": {"type": "string", "description": "kb_upload: local file path to upload (PDF/DOCX/TXT/MD/JSON)"},
  "file_ids": {"type": "array", "items": {"type": "string"}, "description": "kb_delete_file: file IDs to remove"},
  "description": {"type": "string", "description": "kb_create: knowledge base description"},
  "allow_public": {"type": "boolean", "description": "save: make memories accessible across project users (default: false)"},
  "include_done": {"type": "boolean", "description": "todos: include todos already done (default false)"},
  "dry_run": {"type": "boolean", "description": "gc: list what would be removed without removing it (default false)"}
}})json"},
    {96, ToolFamily::Workflow, "code_patterns",
     "Auto-detect project patterns (framework, styling, state, i18n, testing, naming, directory "
     "structure) by scanning actual codebase. Optionally stores them as KNOWLEDGE nodes and/or writes "
     "to CLAUDE.md. Call this BEFORE starting any frontend/backend/testing work to get "
     "project-specific rules.",
     R"json({"type": "object", "properties": {
  "write": {"type": "boolean", "description": "If true, save detected patterns as KNOWLEDGE nodes in the graph (default: false, just return them)"},
  "claudemd": {"type": "boolean", "description": "If true, also append pattern rules to CLAUDE.md (default: false)"}
}})json"},
    {97, ToolFamily::Workflow, "code_rules",
     "Get project rules for a specific scope. Returns only the rules relevant to your current task — "
     "much cheaper than reading all of CLAUDE.md. Scopes: frontend, backend, testing, naming, "
     "structure, all, auto (infer from context).",
     R"json({"type": "object", "required": ["scope"], "properties": {
  "scope": {"type": "string", "enum": ["frontend", "backend", "testing", "naming", "structure", "all"], "description": "Rule scope: frontend, backend, testing, naming, structure, all"}
}})json"},
    {98, ToolFamily::Workflow, "code_profile",
     "Read this project's profile stack (the policy layers the user composed in the web viewport — "
     "Agent / Danger zone / Design system / Trigger / Architecture / Memory scope / Output style / "
     "Tool permissions / Custom). Use before editing files (to honour danger zones) or before "
     "answering style/architecture questions. Reads .cvn/profile.json — empty result means no profile "
     "is set.",
     R"json({"type": "object", "properties": {
  "type": {"type": "string", "description": "Optional: return only layers of this type"}
}})json"},
    {99, ToolFamily::Memory, "code_config",
     "Read or update CLAUDE.md (global or local). Use 'sections' for a cheap overview, 'read' with "
     "section param for targeted reads. Write creates backup. Changes auto-saved to memory.",
     R"json({"type": "object", "required": ["action"], "properties": {
  "action": {"type": "string", "enum": ["read", "write", "append", "sections"], "description": "sections: list headers (~200 chars). read: full or section-filtered. write: overwrite (creates .bak). append: add content."},
  "scope": {"type": "string", "enum": ["global", "local"], "default": "local", "description": "global (~/.claude/CLAUDE.md) or local (./CLAUDE.md)"},
  "content": {"type": "string", "description": "write/append: content to set/add"},
  "section": {"type": "string", "description": "read: return only this section (saves ~80% tokens). append: section header to append under. (e.g., '## Custom Rules')"}
}})json"},
    {100, ToolFamily::Memory, "code_checkpoint",
     "Manage session context to save tokens. Save session state before /clear, restore after. Shows "
     "token usage stats.",
     R"json({"type": "object", "required": ["action"], "properties": {
  "action": {"type": "string", "enum": ["save", "restore", "status"], "description": "save: snapshot session to memory (call before /clear). restore: recall last checkpoint (call after /clear). status: show session token count."}
}})json"},
    {101, ToolFamily::SourceSchemaHistory, "code_smart_read",
     "Ask a question about a function — returns a digest instead of raw code. 80-90% fewer tokens "
     "than code_get. Falls back to raw output if no memory backend is configured.",
     R"json({"type": "object", "required": ["name", "question"], "properties": {
  "name": {"type": "string", "description": "Function/class name to read"},
  "question": {"type": "string", "description": "What you want to know about this code (e.g., 'what params does it take?', 'how does error handling work?')"}
}})json"},
    {102, ToolFamily::SourceSchemaHistory, "code_smart_grep",
     "Search code and get a summarized answer instead of raw matches. 85% fewer tokens than "
     "code_grep. Falls back to raw output if no memory backend is configured.",
     R"json({"type": "object", "required": ["pattern", "question"], "properties": {
  "pattern": {"type": "string", "description": "Search pattern (regex supported)"},
  "question": {"type": "string", "description": "What you want to know from the matches (e.g., 'what directories are excluded?', 'how is auth implemented?')"},
  "path": {"type": "string", "description": "Optional: limit search to files matching this path"}
}})json"},
    {103, ToolFamily::SourceSchemaHistory, "code_smart_diff",
     "Get a human-readable summary of recent changes and their impact. 80% fewer tokens than "
     "code_diff_context. Falls back to raw diff if no memory backend is configured. Requires git.",
     R"json({"type": "object", "required": ["question"], "properties": {
  "question": {"type": "string", "description": "What you want to know about the changes (e.g., 'what broke?', 'is this safe to deploy?', 'what was the intent?')"},
  "base": {"type": "string", "description": "Base ref (default: HEAD~1)"}
}})json"},
    {104, ToolFamily::SourceSchemaHistory, "code_smart_context",
     "Understand a function's role and connections without reading raw code. Checks memory cache "
     "first (instant), falls back to comprehension digest. 85% fewer tokens than code_context. Falls "
     "back to raw output if no memory backend is configured.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Function/class name"},
  "question": {"type": "string", "description": "Optional: specific aspect to focus on (default: general understanding)"}
}})json"},
    {105, ToolFamily::Workflow, "code_plan",
     "Create a parallel work plan with named sub-plans, each owning a set of files. Validates no "
     "overlaps, then spins up a git worktree per sub-plan so multiple agents can work simultaneously. "
     "Returns the plan_id — pass it to code_plan_status, code_plan_claim, code_plan_complete, "
     "code_plan_merge.",
     R"json({"type": "object", "required": ["title", "sub_plans"], "properties": {
  "title": {"type": "string", "description": "Short plan title"},
  "description": {"type": "string", "description": "What this plan accomplishes"},
  "sub_plans": {"type": "array", "items": {"type": "object", "required": ["name", "description"], "properties": {"name": {"type": "string", "description": "Identifier [A-Za-z0-9_-]"}, "description": {"type": "string"}, "claimed_files": {"type": "array", "items": {"type": "string"}, "description": "Files this sub-plan exclusively owns"}, "depends_on": {"type": "array", "items": {"type": "string"}, "description": "Names of sub-plans that must merge first"}}}, "description": "List of parallel work units"},
  "adopt_existing": {"type": "boolean", "description": "If true and an active plan with the same sub-plan names already exists, return that plan instead of creating a new one. Prevents duplicate plans on re-runs."},
  "worktree_root": {"type": "string", "description": "Absolute path where worktrees will be created (default: sibling of the repo directory). Useful when you want worktrees inside a specific location rather than next to the repo."}
}})json"},
    {106, ToolFamily::Workflow, "code_plan_status",
     "Show the current state of a plan and all its sub-plans. Pass plan_id to see one plan, or omit "
     "to list all active plans. Set include_archived=true to also show archived plans.",
     R"json({"type": "object", "required": [], "properties": {
  "plan_id": {"type": "string", "description": "Plan ID returned by code_plan (omit to list all)"},
  "include_archived": {"type": "boolean", "description": "Also list archived plans (default false)"},
  "format": {"type": "string", "description": "Output format: 'text' (default) or 'json'"}
}})json"},
    {107, ToolFamily::Workflow, "code_plan_claim",
     "Claim one or more additional files for a sub-plan at runtime. Fails if another sub-plan already "
     "owns any of the files. Use this when an agent discovers it needs to touch files that weren't in "
     "the original claim list.",
     R"json({"type": "object", "required": ["plan_id", "sub_plan"], "properties": {
  "plan_id": {"type": "string"},
  "sub_plan": {"type": "string", "description": "Sub-plan name"},
  "files": {"type": "array", "items": {"type": "string"}, "description": "Relative file paths to claim"},
  "file": {"type": "string", "description": "Single file path to claim (legacy; prefer 'files')"}
}})json"},
    {108, ToolFamily::Workflow, "code_plan_complete",
     "Mark a sub-plan as completed (work is done, ready to merge). Enforces depends_on — refuses if "
     "any dependency is not yet Merged. Does not merge — use code_plan_merge after all sub-plans are "
     "complete.",
     R"json({"type": "object", "required": ["plan_id", "sub_plan"], "properties": {
  "plan_id": {"type": "string"},
  "sub_plan": {"type": "string", "description": "Sub-plan name to mark complete"}
}})json"},
    {109, ToolFamily::Workflow, "code_plan_set_status",
     "Manually set a sub-plan's status. Use to undo a mistaken code_plan_complete (set back to "
     "'in_progress') or to force-skip a sub-plan ('failed'). Valid statuses: pending, in_progress, "
     "dispatched, completed, failed.",
     R"json({"type": "object", "required": ["plan_id", "sub_plan", "status"], "properties": {
  "plan_id": {"type": "string"},
  "sub_plan": {"type": "string", "description": "Sub-plan name"},
  "status": {"type": "string", "description": "One of: pending, in_progress, dispatched, completed, failed"}
}})json"},
    {110, ToolFamily::Workflow, "code_plan_merge",
     "Merge all completed sub-plans into the main branch in topological dependency order. Each merge "
     "uses --no-ff. Removes the worktree and branch after a successful merge. Aborts on the first "
     "conflict.",
     R"json({"type": "object", "required": ["plan_id"], "properties": {
  "plan_id": {"type": "string"},
  "commit_author": {"type": "string", "description": "Override commit author for merge commits. Format: \"Name <email>\" (e.g. \"Ada Lovelace <ada@example.com>\")"}
}})json"},
    {111, ToolFamily::Workflow, "code_plan_delete",
     "Remove a plan entirely: tears down all remaining worktrees and branches, then deletes the plan "
     "file. Errors from individual cleanups are returned as warnings but never abort the deletion. "
     "Use code_plan_archive instead if you want to keep the history.",
     R"json({"type": "object", "required": ["plan_id"], "properties": {
  "plan_id": {"type": "string"}
}})json"},
    {112, ToolFamily::Workflow, "code_plan_archive",
     "Move a plan to .cvn/plans/archived/ without touching worktrees. Keeps history out of the active "
     "plan list. Stamps archived_at timestamp and optional reason. Use code_plan_delete if you also "
     "want the worktrees and branches removed.",
     R"json({"type": "object", "required": ["plan_id"], "properties": {
  "plan_id": {"type": "string"},
  "reason": {"type": "string", "description": "Optional reason for archiving (e.g. 'superseded by plan abc123', 'scope reduced')"}
}})json"},
    {113, ToolFamily::Workflow, "code_plan_update",
     "Update an existing plan's sub-plans in place. Adds new sub-plans (creating worktrees), updates "
     "description/files/dependencies for existing ones, and removes sub-plans no longer in the list "
     "(refuses if already merged). Use this instead of deleting and recreating when requirements "
     "change mid-flight.",
     R"json({"type": "object", "required": ["plan_id", "sub_plans"], "properties": {
  "plan_id": {"type": "string", "description": "Plan ID to update"},
  "sub_plans": {"type": "array", "items": {"type": "object", "required": ["name", "description"], "properties": {"name": {"type": "string"}, "description": {"type": "string"}, "claimed_files": {"type": "array", "items": {"type": "string"}}, "depends_on": {"type": "array", "items": {"type": "string"}}}}, "description": "Complete desired sub-plan list. Sub-plans not present here will be removed."},
  "worktree_root": {"type": "string", "description": "Override worktree root for any newly added sub-plans"}
}})json"},
    {114, ToolFamily::Workflow, "code_plan_dry_merge",
     "3-way merge dry-run: simulates merging all completed/in-progress sub-plans in topological order "
     "without touching the main branch. Reports which sub-plans merge cleanly and which have "
     "conflicts. Requires a clean working tree.",
     R"json({"type": "object", "required": ["plan_id"], "properties": {
  "plan_id": {"type": "string"}
}})json"},
    {115, ToolFamily::Workflow, "code_plan_dispatch",
     "Spawn a Claude Code agent in a sub-plan's git worktree to work autonomously on that sub-plan. "
     "The agent runs non-interactively with full tool permissions. Use wait=false (default) to "
     "dispatch all sub-plans in parallel, then poll with code_plan_status. Use wait=true to block "
     "until the agent finishes (for sequential dependencies).",
     R"json({"type": "object", "required": ["plan_id", "sub_plan", "prompt"], "properties": {
  "plan_id": {"type": "string", "description": "Plan ID from code_plan_status"},
  "sub_plan": {"type": "string", "description": "Name of the sub-plan to dispatch an agent into"},
  "prompt": {"type": "string", "description": "The full task prompt for the agent. Should include: what to implement, which files to touch, how to verify. The agent runs in the sub-plan's worktree with full tool access."},
  "wait": {"type": "boolean", "description": "Block until agent finishes (default false). Use false for parallel dispatch."},
  "agent_args": {"type": "array", "items": {"type": "string"}, "description": "Extra flags passed to the claude binary after the base args (e.g. [\"--model\", \"claude-haiku-4-5-20251001\"] for cheaper stub work)."},
  "timeout_secs": {"type": "number", "description": "With wait=true: seconds to wait before the agent is stopped and the sub-plan marked Failed (default 1800, or CV_PLAN_DISPATCH_TIMEOUT_SECS; max 86400)"}
}})json"},
    {116, ToolFamily::Workflow, "code_plan_reconcile",
     "Janitor for stranded plan records. Checks every sub-plan still stuck at 'dispatched' and flips "
     "its status based on whether the agent PID is still alive and what exit code was written. Call "
     "after an MCP transport restart or whenever code_plan_status shows dispatched sub-plans whose "
     "agents have clearly finished. Omit plan_id to walk all active plans.",
     R"json({"type": "object", "required": [], "properties": {
  "plan_id": {"type": "string", "description": "Specific plan to reconcile (omit for all active plans)"}
}})json"},
    {117, ToolFamily::Workflow, "code_plan_wait",
     "Block until one or all sub-plans in a plan reach a terminal state (Completed/Merged/Failed). "
     "Streams progress notifications every poll interval. Returns final plan status. Use after "
     "code_plan_dispatch to wait for results without manual polling.",
     R"json({"type": "object", "required": ["plan_id"], "properties": {
  "plan_id": {"type": "string", "description": "Plan ID to wait on"},
  "sub_plan": {"type": "string", "description": "If set, wait only for this sub-plan name. Otherwise wait for ALL non-Merged sub-plans."},
  "timeout_secs": {"type": "number", "description": "Max seconds to wait (default 300, max 600)"},
  "poll_secs": {"type": "number", "description": "Poll interval in seconds (default 5, min 2)"}
}})json"},
    {118, ToolFamily::SourceSchemaHistory, "doc_index",
     "Index a project document (markdown, CSV, txt, yaml, json, toml) into the graph DB. Chunks it "
     "by section/paragraph and stores as queryable nodes. Use doc_toc/doc_get/doc_query to access "
     "chunks without loading the whole file.",
     R"json({"type": "object", "required": ["path"], "properties": {
  "path": {"type": "string", "description": "Path to the document file inside the project (absolute or relative to project root). Supported: .md, .csv, .txt, .rst, .yaml, .yml, .json, .toml"}
}})json"},
    {119, ToolFamily::SourceSchemaHistory, "doc_list",
     "List all indexed documents with their doc_id, source path, and chunk count.",
     R"json({"type": "object", "required": [], "properties": {}})json"},
    {120, ToolFamily::SourceSchemaHistory, "doc_toc",
     "Get the table of contents (section headings) of an indexed document. Returns heading names with "
     "chunk indices. Use doc_index first.",
     R"json({"type": "object", "required": ["doc_id"], "properties": {
  "doc_id": {"type": "string", "description": "Document ID returned by doc_index or doc_list"},
  "limit": {"type": "integer", "description": "Max headings to show (default: 50)"}
}})json"},
    {121, ToolFamily::SourceSchemaHistory, "doc_get",
     "Fetch a specific section from an indexed document by heading name (case-insensitive substring "
     "match). Returns ~200 tokens instead of the whole file.",
     R"json({"type": "object", "required": ["doc_id", "section"], "properties": {
  "doc_id": {"type": "string", "description": "Document ID from doc_index or doc_list"},
  "section": {"type": ["string", "integer"], "description": "Section heading or index number from doc_toc to fetch (substring match, case-insensitive). Accepts the numeric index shown in doc_toc output (e.g. \"1\") or a heading substring (e.g. \"0.9.48\")."}
}})json"},
    {122, ToolFamily::SourceSchemaHistory, "doc_query",
     "Full-text search across all chunks of an indexed document. Returns matching sections with "
     "previews. More targeted than loading the whole file. Note: this is substring/keyword search, "
     "not semantic — use short keywords rather than full questions.",
     R"json({"type": "object", "required": ["doc_id"], "properties": {
  "doc_id": {"type": "string", "description": "Document ID from doc_index or doc_list"},
  "keyword": {"type": "string", "description": "Keyword or phrase to search for (case-insensitive)"},
  "query": {"type": "string", "description": "Alias for keyword"}
}})json"},
    {123, ToolFamily::Navigation, "code_biography",
     "Retrieve the stored narrative biography for a code entity (function, file, or module). Returns "
     "the bio_text, model, and timestamp from the last `cvn synthesize` run. If no biography exists, "
     "returns a clear message. Project-scoped — only reads from the current project's graph.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "For level=function: the function/symbol name (e.g. 'authenticate_user'). For level=file: the file path (e.g. 'src/auth/service.rs'). For level=module: the directory path (e.g. 'src/auth')."},
  "level": {"type": "string", "enum": ["function", "file", "module"], "description": "Entity level: 'function' (default), 'file', or 'module'."}
}})json"},
    {124, ToolFamily::Quality, "code_deadgame",
     "Code health scanner — automatically detects dead code (no callers), hotspots (high call count = "
     "high blast radius), and oversized functions. Findings persist in .cvn/deadgame.json and appear "
     "as a badge on every tool response until dismissed. Actions: scan (run analysis), show (display "
     "findings), dismiss (acknowledge by id), clear.",
     R"json({"type": "object", "required": ["action"], "properties": {
  "action": {"type": "string", "enum": ["scan", "show", "dismiss", "clear"], "description": "scan=run analysis, show=display findings, dismiss=acknowledge by id, clear=wipe all"},
  "id": {"type": "integer", "description": "Finding ID to dismiss (used with action=dismiss)"},
  "offset": {"type": "integer", "description": "Skip first N findings (used with action=show for pagination, default: 0)"},
  "limit": {"type": "integer", "description": "Max findings to show (used with action=show, default: all). Combine with offset to page through large finding lists."}
}})json"},
    {125, ToolFamily::ServerCore, "code_agenda",
     "Persistent task checklist — track a list of issues/problems to work through. The server reminds "
     "you of pending items after every tool call so nothing gets forgotten. Actions: set (replace "
     "whole list), add (append one item), done (tick off by id), list (show all), clear.",
     R"json({"type": "object", "required": ["action"], "properties": {
  "action": {"type": "string", "enum": ["set", "add", "done", "list", "clear"], "description": "set=replace list, add=append one, done=tick off by id, list=show all, clear=wipe"},
  "items": {"type": "array", "items": {"type": "string"}, "description": "List of task strings (used with action=set)"},
  "text": {"type": "string", "description": "Task description (used with action=add)"},
  "id": {"type": "integer", "description": "Task ID to mark done (used with action=done)"}
}})json"},
    {126, ToolFamily::SourceSchemaHistory, "code_embed_index",
     "Build or refresh symbol embeddings for semantic search. Idempotent — only re-embeds symbols "
     "whose fingerprint hash changed. Uses the provider from CV_EMBED_PROVIDER (ollama default, "
     "openai opt-in). Run once after `cvn watch` completes, then `code_semantic_search` + "
     "`code_similar` will work.",
     R"json({"type": "object", "required": [], "properties": {
  "batch_size": {"type": "integer", "description": "Texts per provider call (default 32)"},
  "force": {"type": "boolean", "description": "Re-embed every symbol even if unchanged (default false)"}
}})json"},
    {127, ToolFamily::SourceSchemaHistory, "code_semantic_search",
     "Semantic search over the code graph — embeds the query and returns the top-K symbols by cosine "
     "similarity. Finds code by meaning, not keywords (e.g. 'payment retry logic' matches "
     "`attempts_remaining`). Requires embeddings built via `code_embed_index`.",
     R"json({"type": "object", "required": ["query"], "properties": {
  "query": {"type": "string", "description": "Natural language query"},
  "top_k": {"type": "integer", "description": "Results to return (default 10)"},
  "file_filter": {"type": "string", "description": "Only include results whose file path contains this substring"}
}})json"},
    {128, ToolFamily::SourceSchemaHistory, "code_similar",
     "Find symbols semantically similar to a given one. Uses that symbol's stored vector as the "
     "query. Good for 'show me other functions that do something like X'.",
     R"json({"type": "object", "required": ["name"], "properties": {
  "name": {"type": "string", "description": "Name of the symbol to compare against"},
  "top_k": {"type": "integer", "description": "Results to return (default 10)"}
}})json"},
    {129, ToolFamily::ServerCore, "cvn_run",
     kDescriptionFromCodeMode,
     R"json({"type": "object", "required": ["code"], "properties": {
  "code": {"type": "string", "description": "JS to execute (sandboxed: no fs, no net, no process). Use `return` to yield any JSON-serializable value. See the tool description for the full `cvn.*` surface."}
}})json"},
};
// clang-format on

static_assert(std::size(kTools) == 129);

}  // namespace

// The span refers to a constexpr array of static storage, and the rows' views refer to string
// literals, so callers may keep either for the life of the program. Row i holds position i + 1:
// `code_overview` is at index 0 with position 1, `cvn_run` at index 128 with position 129. The
// positions are written by hand, so a row added or removed in the middle means renumbering the
// ones after it, and the static_assert on the row count has to change with it.
std::span<const ToolDefinition> tool_catalogue() { return kTools; }

// Maps a family to a fixed lowercase label. The views point at string literals and never expire.
// Most labels are the enumerator's name in lowercase, but two are shortened, so a label cannot be
// derived from the enumerator: SourceSchemaHistory gives "source" and ServerCore gives "server".
std::string_view family_name(ToolFamily family) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a family is added to the enum.
  switch (family) {
    case ToolFamily::Navigation: return "navigation";
    case ToolFamily::Analysis: return "analysis";
    case ToolFamily::Refactoring: return "refactoring";
    case ToolFamily::Quality: return "quality";
    case ToolFamily::SourceSchemaHistory: return "source";
    case ToolFamily::Memory: return "memory";
    case ToolFamily::Workflow: return "workflow";
    case ToolFamily::ServerCore: return "server";
  }
  // Reached only by a value that matches no enumerator, such as static_cast<ToolFamily>(8) when
  // the enumerators run from 0 to 7. The enum may hold such a value, and running off the end
  // without a return would be undefined behaviour.
  return "unknown";
}

}  // namespace mcp
