// The built-in prompt components and pipeline presets; see prompt_catalogue.h.
// The texts are what agents are shown word for word: change them only together
// with the tests that pin them.
#include "tools/memory/prompt_catalogue.h"

namespace handlers_prompt {
namespace {

// Builds one pipeline step whose only argument is `target`. The built-in presets make all their
// steps here, so each step in a preset refers to the same pipeline argument. `component` must be
// spelled exactly like a name from builtin_components(): it is a plain string, so the compiler
// won't notice a mismatch after a rename. Passing std::nullopt as `save_as` leaves the step
// without a name for its result.
memory_tools::PipelineStep target_step(std::string component, std::optional<std::string> save_as) {
  // `$args.target` is stored as literal text; nothing is looked up at this point, so the presets
  // can be built before any target is known. The double braces matter: nlohmann::json reads a list
  // holding one string-keyed pair as the object {"target": "$args.target"}, whereas a single pair
  // of braces would give an array of two strings.
  return memory_tools::PipelineStep{std::move(component), nlohmann::json{{"target", "$args.target"}}, std::move(save_as)};
}

}  // namespace

// Builds the catalogue anew on each call and returns it by value, so a caller can change its copy
// without affecting later calls. Each entry gives, in order, a name, a one-line description, the
// template text and the list of arguments. Only `target` is listed as an argument; other
// double-brace names such as `{{body}}` or `{{callers}}` are the parts the descriptions call
// auto-filled. No substitution happens here, so the placeholders leave this function as written.
std::vector<PromptComponent> builtin_components() {
  std::vector<PromptComponent> components;
  // Uses signature, body and callers, because the contract to preserve is judged from the call
  // sites. `{{target}}` also appears inside the suggested tool calls: for a target of `parse`, the
  // test line reads `code_test(filter="parse")`. Renaming the placeholder therefore means changing
  // the heading, the tool calls and the argument list together.
  components.push_back({"refactor_safely",
      "Refactor a function without breaking its callers. Auto-fills signature, body, and the call sites that must keep working.",
      "## Refactor `{{target}}` safely\n\nYou're refactoring this function. Preserve the externally-observable contract\nexactly — the callers listed below MUST keep working without changes.\n\n### Current signature\n{{signature}}\n\n### Current body\n{{body}}\n\n### Callers that depend on the current behavior\n{{callers}}\n\n### What to do\n1. Identify a refactor that improves readability, performance, or clarity.\n2. Do NOT change the function's argument list, return type, or thrown errors.\n3. Do NOT touch the callers above.\n4. Return ONLY the new body, no explanation.\n\n### Verify with cvn before declaring done\n- `code_verify_edit(name=\"{{target}}\", new_body=\"…\")` — must return PASS\n- `code_impact(name=\"{{target}}\", depth=2)` — re-confirm no new HIGH/CRITICAL dependents broke\n- `code_build()` — must compile clean\n- `code_test(filter=\"{{target}}\")` — every related test must still pass\n",
      {"target"}});
  // Uses body, callers and tests. The callers supply realistic inputs, and the existing tests show
  // which framework to follow, so instructions 2 and 3 depend on those two sections staying in the
  // text.
  components.push_back({"write_tests",
      "Write tests for a function. Auto-fills body, callers (so test fixtures match real use), and any existing test files.",
      "## Write tests for `{{target}}`\n\n### Function under test\n{{body}}\n\n### How it's used in practice\n{{callers}}\n\n### Existing tests that cover it (if any)\n{{tests}}\n\n### What to do\n1. Write unit tests covering the happy path AND every visible branch.\n2. Use the same testing framework already used in the existing tests above.\n3. Mirror the calling shapes from \"How it's used in practice\" — those are\n   the real inputs the function sees.\n4. Return ONLY the new test code, no commentary.\n\n### Verify with cvn before declaring done\n- `code_test(filter=\"{{target}}\")` — every new test must pass\n- `code_test_for(name=\"{{target}}\")` — re-run to confirm coverage now includes the new tests\n- `code_build()` — must compile clean\n",
      {"target"}});
  // Asks for an explanation and no edit, so it ends with ways to dig deeper where the editing
  // prompts have a verification list. Three of the presets below start with this component, so a
  // change to its name must be repeated there.
  components.push_back({"explain_function",
      "Explain a function to a teammate. Includes signature, body, what it calls, and who calls it — full context in one prompt.",
      "## Explain `{{target}}` to a new teammate\n\n### Signature\n{{signature}}\n\n### Body\n{{body}}\n\n### What it calls\n{{callees}}\n\n### Where it gets called from\n{{callers}}\n\n### What to do\nWrite a 5-bullet explanation in plain English:\n1. What problem does this function solve?\n2. What are the inputs and outputs in normal English?\n3. What are the side effects, if any?\n4. What's the trickiest line and why?\n5. What's the gotcha a new contributor would hit?\n\n### Need more depth? Stay in cvn — don't switch to file reads\n- `code_changelog(name=\"{{target}}\")` — how the function evolved\n- `code_trace(name=\"{{target}}\")` — full call chain downstream\n- `code_related(name=\"{{target}}\")` — siblings + linked knowledge notes\n",
      {"target"}});
  // The one template that uses `{{related}}`. `<callee>` in angle brackets is not a placeholder:
  // the agent fills it in for each suspect it finds, so it must not be turned into the
  // double-brace form.
  components.push_back({"audit_dead_code",
      "Audit a function for dead code it transitively depends on. Auto-fills callees so the AI can spot unreachable downstream code.",
      "## Audit dead code reachable from `{{target}}`\n\n### Function\n{{body}}\n\n### Everything it calls (transitively, top level)\n{{callees}}\n\n### Related symbols in the same module\n{{related}}\n\n### What to do\n1. For each callee above, decide if it has any OTHER caller besides `{{target}}`.\n2. If a callee is ONLY called by `{{target}}`, flag it as a candidate for\n   inlining or removal.\n3. Output a Markdown table: `function | only-caller? | recommendation`.\n4. Do not propose changes yet — this is the audit pass.\n\n### Verify with cvn before declaring done\n- For each suspected callee, run `code_callers(name=\"<callee>\")` to confirm\n  the only-caller claim — DO NOT trust the rendered list alone, it's a snapshot.\n- `code_dead()` — cross-check against the project-wide dead-code report.\n- `code_impact(name=\"<callee>\", depth=2)` — confirm safe to delete.\n",
      {"target"}});
  // Leaves out the body and works from signature, callers and callees: callers feed the blast
  // radius, callees feed the reviewer checklist. The "What changed" and "Why" lines are left to
  // the author, since nothing filled into the template says either.
  components.push_back({"summarize_pr_impact",
      "Summarize the impact of touching this function for a PR description. Auto-fills callers + recent activity around the symbol.",
      "## Summarize impact of changing `{{target}}`\n\n### Signature\n{{signature}}\n\n### Direct callers (these are the change's blast radius)\n{{callers}}\n\n### What this function calls (these are the dependencies)\n{{callees}}\n\n### What to do\nWrite a PR description with these sections:\n- **What changed** (1 line — to be filled in by the author)\n- **Why** (1 line — to be filled in by the author)\n- **Blast radius** (auto-derived from the callers above — list them by name)\n- **Reviewer checklist** (3-5 specific things to look at, derived from the\n  callees — e.g. \"verify that the new error path in fetchX is handled in Y\")\n\n### Verify with cvn before posting the PR description\n- `code_impact(name=\"{{target}}\", depth=2)` — re-confirm the blast-radius list\n  hasn't grown since this prompt was rendered.\n- `code_diff_context()` — sanity-check that the PR diff matches the symbols\n  named in the blast radius (no surprise changes).\n",
      {"target"}});
  // Shows callees and tests but no callers, as the cause is sought downstream of the target.
  // Effects on dependents are covered by the `code_impact` call in the closing list.
  components.push_back({"fix_bug",
      "Fix a bug in a function. Auto-fills body, callees (the bug may be downstream), and existing tests so the AI reproduces before fixing.",
      "## Fix the bug in `{{target}}`\n\n### Function with the suspected bug\n{{body}}\n\n### What it calls (the root cause may be downstream)\n{{callees}}\n\n### Existing tests — reproduce the bug here first\n{{tests}}\n\n### What to do\n1. FIRST add a failing test that reproduces the bug. Do not fix anything yet.\n2. Trace the root cause through the callees above — the bug may not be in\n   `{{target}}` itself.\n3. Apply the smallest fix that makes the new test pass.\n4. Return the new body AND the failing-then-passing test.\n\n### Verify with cvn before declaring done\n- `code_test(filter=\"{{target}}\")` — the new test must go red, then green.\n- `code_verify_edit(name=\"{{target}}\", new_body=\"…\")` — must return PASS.\n- `code_impact(name=\"{{target}}\", depth=2)` — confirm the fix broke no dependents.\n- `code_build()` — must compile clean.\n",
      {"target"}});
  // Like explain_function, closes with optional lookups and not with checks, because its result is
  // a comment and not a change in behavior.
  components.push_back({"document_function",
      "Write a doc comment for a function. Auto-fills signature, body, and callees so the docs describe real behavior.",
      "## Write a doc comment for `{{target}}`\n\n### Signature\n{{signature}}\n\n### Body\n{{body}}\n\n### What it calls\n{{callees}}\n\n### What to do\nWrite an idiomatic doc comment in the language's native style:\n1. One-line summary of what the function does.\n2. Each parameter — what it means, not just its type.\n3. Return value and any error / panic conditions.\n4. One short usage example.\nReturn ONLY the doc comment, formatted to drop directly above the function.\n\n### Need more depth? Stay in cvn — don't switch to file reads\n- `code_changelog(name=\"{{target}}\")` — how the behavior evolved, for accurate docs.\n- `code_related(name=\"{{target}}\")` — siblings + linked knowledge notes to cross-reference.\n",
      {"target"}});
  // Shows the current signature and its surroundings but not the change itself; the agent is told
  // to read that through `code_diff_context()`.
  components.push_back({"review_diff",
      "Review a change to a function as a strict senior engineer. Auto-fills signature, callers (the contract), and callees.",
      "## Review the change to `{{target}}`\n\n### Current signature\n{{signature}}\n\n### Callers whose contract must still hold\n{{callers}}\n\n### What it calls\n{{callees}}\n\n### What to do\nReview as a strict senior engineer. For each issue, give file-relative\nseverity (blocker / nit) and a concrete fix. Check specifically:\n1. Does the change preserve the contract every caller above relies on?\n2. Error / edge-case handling — null, empty, overflow, concurrency.\n3. Any new dependency on a callee that could fail silently.\nOutput a Markdown table: `severity | issue | fix`.\n\n### Verify with cvn before approving\n- `code_impact(name=\"{{target}}\", depth=2)` — confirm the blast radius matches\n  what the diff claims to touch.\n- `code_diff_context()` — read the actual diff, not just this snapshot.\n- `code_test(filter=\"{{target}}\")` — the change must not regress existing tests.\n",
      {"target"}});
  // Takes the same three sections as refactor_safely under the opposite premise: here the
  // definition has already changed and the callers must follow. Use it only after the definition
  // is edited, otherwise the text would present the old signature and body as the new ones.
  components.push_back({"migrate_callers",
      "Reshape a function's signature and update every caller. Auto-fills the new signature, body, and the full caller list to rewrite.",
      "## Migrate every caller of `{{target}}` to its new shape\n\n### New signature (already changed on the definition)\n{{signature}}\n\n### New body\n{{body}}\n\n### Every caller that must be updated\n{{callers}}\n\n### What to do\n1. For each caller above, rewrite the call site to match the new signature —\n   argument order, new/removed params, changed return handling.\n2. Do NOT change the definition again; it is already in its final form.\n3. Return one patch per caller, grouped by file.\n\n### Verify with cvn before declaring done\n- `code_propagate(symbol=\"{{target}}\")` — confirm no call site was missed.\n- `code_impact(name=\"{{target}}\", depth=2)` — re-confirm the caller set is complete.\n- `code_build()` — must compile clean across every touched file.\n- `code_test(filter=\"{{target}}\")` — every related test must still pass.\n",
      {"target"}});
  return components;
}

// Returns the presets as ordered lists of steps, built anew on each call. A preset refers to
// components by name only and holds none of their text, so editing a template above changes what
// the presets that name it will show.
std::vector<PipelinePreset> builtin_presets() {
  std::vector<PipelinePreset> presets;
  // The first step's result is saved as `explanation`; the last step saves nothing under a name.
  presets.push_back({"understand_then_test",
      "Explain a function, then write tests for it — the explanation primes the test author with real call shapes.",
      {target_step("explain_function", std::string("explanation")), target_step("write_tests", std::nullopt)}});
  // Here two of the three steps have no saved name: only the opening explanation gets one. Tests
  // come last so that they are written after the refactor step.
  presets.push_back({"safe_refactor",
      "Understand, refactor without breaking callers, then re-test — the full safe-change loop in one call.",
      {target_step("explain_function", std::string("explanation")), target_step("refactor_safely", std::nullopt), target_step("write_tests", std::nullopt)}});
  // Starts directly with the refactor and saves its result as `refactor`, a different name from
  // the `explanation` used by the other presets. The impact summary comes second because it
  // describes a change already made.
  presets.push_back({"ship_pr",
      "Refactor safely, then draft the PR impact summary — go from change to review-ready PR description.",
      {target_step("refactor_safely", std::string("refactor")), target_step("summarize_pr_impact", std::nullopt)}});
  // Same shape as understand_then_test, with fix_bug as the second step in place of write_tests.
  presets.push_back({"diagnose_bug",
      "Explain the function, then fix the bug — the explanation surfaces the trickiest line before the fix begins.",
      {target_step("explain_function", std::string("explanation")), target_step("fix_bug", std::nullopt)}});
  return presets;
}

}  // namespace handlers_prompt
