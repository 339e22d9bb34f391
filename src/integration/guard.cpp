// See guard.h.
#include "integration/guard.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/output.h"
#include "integration/project_hooks.h"
#include "integration/settings_entries.h"
#include "workspace/agent_settings.h"

namespace guard {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Builds the stored hook commands and edits or reports the settings document that holds them.
// guard_commands joins the reasons, the path lookup and the Bash checker into shell lines that
// carry kGuardMarker, and guard_install later finds its own entries by that marker. guard_install
// reads the document first; a status request then only prints, while the other modes drop the old
// entries in memory, add new ones unless turned off, and write the document before reporting
// success.
constexpr std::string_view kReasonGrep =
    R"(Corvane is active — use code_grep(pattern=\"...\") instead of Grep. Structured graph lookup, no token waste.)";
constexpr std::string_view kReasonGlob =
    R"(Corvane is active — use code_files(path=\"...\") instead of Glob. Corvane has the full file index in-graph.)";
constexpr std::string_view kReasonRead =
    "Corvane is active — use code_get(name=...) instead of Read for code files. code_get fetches by symbol name, "
    "far fewer tokens.";
constexpr std::string_view kReasonEdit =
    "Corvane is active — use code_apply_batch instead of Edit for code files. Pass all edits as an array with "
    "file+old+new per edit. Validates before writing, atomic across all files.";

// Inserts the reason as it stands, so it must already be escaped for JSON: kReasonGrep holds \"
// around its inner pattern for this. The result goes between single quotes in a shell line, so a
// reason must not contain an apostrophe either.
std::string block_json(std::string_view escaped_reason) {
  return fmt::format(R"({{"decision":"block","reason":"{}"}})", escaped_reason);
}

// The file path of the call, from "tool_input" first, else the top level;
// any failure (python3 missing, not JSON) gives an empty path.
constexpr std::string_view kPathLookup =
    R"(p=$(python3 -c 'import sys,json;d=json.load(sys.stdin);t=d.get("tool_input");t=t if isinstance(t,dict) else {};v=t.get("file_path") or d.get("file_path") or "";print(v if isinstance(v,str) else "")' 2>/dev/null))";

// The shell cuts the path up to its last dot and compares the rest, case included: "src/a.test.ts"
// gives "ts" and is blocked, while "docs/a.md" and an empty path fall to the "*" branch and are
// allowed. Doubled braces are fmt escapes for single ones; the braces inside kPathLookup need none
// because it is an argument, not the format. The marker starts with #, so the shell takes it as a
// trailing comment.
std::string code_file_command(std::string_view escaped_reason) {
  return fmt::format(
      "{}; e=${{p##*.}}; case \"$e\" in rs|ts|js|tsx|jsx|py|go|php|rb|java|kt|cs|cpp|c|h|swift) echo '{}';; "
      "*) echo '{{\"decision\":\"allow\"}}';; esac {}",
      kPathLookup, block_json(escaped_reason), kGuardMarker);
}

// Inside the shell's double quotes: only \" needs care (and the script
// holds no $ or backquote); \b, \s, \S and \. reach python3 unchanged.
constexpr std::string_view kBashChecker = R"(python3 -c "
import sys, json, re
try:
    d = json.load(sys.stdin)
except Exception:
    d = {}
c = ''
t = d.get('tool_input') if isinstance(d, dict) else None
if isinstance(t, dict) and isinstance(t.get('command'), str):
    c = t['command']
elif isinstance(d, dict) and isinstance(d.get('command'), str):
    c = d['command']
c = re.sub(r'^cd\s+\S+\s*(?:&&|;)\s*', '', c.strip(), count=1).strip()
checks = [
    (r'^(?:grep|rg|ag|ack)\b', 'code_grep(pattern=\"...\")'),
    (r'^find\b.*(?:-name|-path|-iname)', 'code_files(path=\"...\")'),
    (r'^ls\b.*\.(rs|ts|tsx|js|jsx|py|go|rb|java|kt|php|cs|cpp|c|h|swift)\b', 'code_files(path=\"...\")'),
    (r'^cat\s+\S+\.(rs|ts|tsx|js|jsx|py|go|rb|java|kt|php|cs|cpp|c|h|swift)\b', 'code_get(name=\"...\")'),
    (r'^git\s+diff\b', 'code_diff_context()'),
    (r'^git\s+log\b', 'code_changelog(\"...\")'),
    (r'^cargo\s+(?:build|check)\b', 'code_build()'),
    (r'^cargo\s+test\b', 'code_test()'),
    (r'^cargo\s+clippy\b', 'code_lint()'),
]
for pattern, suggestion in checks:
    if re.search(pattern, c):
        print(json.dumps({'decision': 'block', 'reason': 'Corvane is active \u2014 use ' + suggestion + ' instead. Stays in graph context, no subprocess overhead.'}))
        sys.exit(0)
print(json.dumps({'decision': 'allow'}))
")";

// An entry whose matcher is missing or not a string is named "?" and, like an unknown tool, gets
// the general line at the end, so every JSON object passed in yields some text.
std::string status_line(const json& entry) {
  auto matcher = entry.find("matcher");
  const std::string name = matcher != entry.end() && matcher->is_string() ? matcher->get<std::string>() : "?";
  if (name == "Grep") return "  Grep        → blocked → use code_grep";
  if (name == "Glob") return "  Glob        → blocked → use code_files";
  if (name == "Read") return "  Read        → blocked (code files only) → use code_get";
  if (name == "Edit") return "  Edit        → blocked (code files only) → use code_apply_batch";
  if (name == "Write") return "  Write       → blocked (code files only) → use code_apply_batch";
  if (name == "Bash") return "  Bash        → guarded (grep/rg/find/ls/cat/git diff/git log/cargo build/test/clippy)";
  return fmt::format("  {}  → blocked (corvane-managed)", name);
}

// The project hooks' redirect of the built-in tools: the same blocking as
// the guard's, decided by `cvn hook block` instead of a stored command.
bool is_tool_block(const json& entry) {
  // The subcommand and the marker are passed as one string, so the marker by itself is not what is
  // asked for.
  return hooks::is_marked_entry(entry, fmt::format(" hook block {}", hooks::kHooksMarker));
}

// Returns a pointer into the document itself, so edits through it change what is written later. A
// missing section or one of the wrong type gives null and nothing is created, which lets status
// and removal run on any settings shape.
json* pre_tool_use(json& document) {
  if (!document.is_object()) return nullptr;
  auto section = document.find("hooks");
  if (section == document.end() || !section->is_object()) return nullptr;
  auto entries = section->find("PreToolUse");
  if (entries == section->end() || !entries->is_array()) return nullptr;
  return &*entries;
}

}  // namespace

// The Bash checker drops one leading cd, then takes the first pattern that matches: "cd app &&
// cargo test" becomes "cargo test" and is blocked with code_test(), while "make test" matches none
// and is allowed.
std::vector<std::pair<std::string, std::string>> guard_commands() {
  // Edit and Write share this command, so a blocked Write also answers with the Edit reason.
  const std::string edit = code_file_command(kReasonEdit);
  return {
      {"Grep", fmt::format("echo '{}' {}", block_json(kReasonGrep), kGuardMarker)},
      {"Glob", fmt::format("echo '{}' {}", block_json(kReasonGlob), kGuardMarker)},
      {"Read", code_file_command(kReasonRead)},
      {"Edit", edit},
      {"Write", edit},
      // Without python3 the checker allows the call instead of failing it.
      {"Bash", hooks::with_python3_check(fmt::format("{} {}", kBashChecker, kGuardMarker))},
  };
}

base::Status guard_install(bool off, bool status, const fs::path& current_dir) {
  const fs::path path = current_dir / ".claude" / "settings.json";
  auto document = intent::read_settings_json(path, current_dir);
  // A settings file that fails to read ends the call in every mode, before anything could be
  // written over it.
  if (!document) return std::unexpected(document.error());

  if (status) {
    // One line per tool, however many entries block it.
    std::vector<std::string> lines;
    // Both kinds of entry can cover the same tool, since installing the guard leaves the project
    // hooks' redirects in place. They give the same text for the same matcher, so comparing
    // finished lines drops the second and keeps the order of first appearance.
    if (json* entries = pre_tool_use(*document))
      for (const auto& entry : *entries)
        if (hooks::is_marked_entry(entry, kGuardMarker) || is_tool_block(entry))
          if (std::string line = status_line(entry); std::ranges::find(lines, line) == lines.end())
            lines.push_back(std::move(line));
    // Reached with no lines when the section is absent, has the wrong type or holds only other
    // hooks.
    if (lines.empty()) {
      base::write_stdout("Guardian: inactive\n  Run `cvn guard` to enable.\n");
      return {};
    }
    std::string text = "Guardian: active\n";
    for (const auto& line : lines) text += line + "\n";
    base::write_stdout(text);
    return {};
  }

  // Old guard entries go before either mode continues, so a second install replaces the six
  // entries instead of adding six more.
  if (json* entries = pre_tool_use(*document)) hooks::remove_marked_entries(*entries, {kGuardMarker});
  if (off) {
    if (json* entries = pre_tool_use(*document)) {
      // Starts as an explicit array because a default json value is null: if every entry were a
      // redirect, null would be stored instead of an empty list. The other entries are moved over
      // in their old order, and the list stays even when nothing is left in it.
      json kept = json::array();
      for (auto& entry : *entries)
        if (!is_tool_block(entry)) kept.push_back(std::move(entry));
      *entries = std::move(kept);
    }
    if (auto written = intent::write_settings_json(path, *document, current_dir); !written) return written;
    base::write_stdout("Guardian disabled. Built-in tools restored.\n");
    return {};
  }

  // Unlike pre_tool_use this can fail; the removal above has then happened only in memory and the
  // file keeps its old content.
  auto entries = hooks::hook_event_entries(*document, "PreToolUse");
  if (!entries) return std::unexpected(entries.error());
  // New entries go after those already in the list. The matcher is passed by address, pointing
  // into the temporary vector, which the range-for keeps alive until the loop ends.
  for (const auto& [matcher, command] : guard_commands()) (*entries)->push_back(hooks::command_entry(command, &matcher));
  if (auto written = intent::write_settings_json(path, *document, current_dir); !written) return written;
  base::write_stdout(
      "Guardian enabled.\n"
      "  Grep        → blocked → use code_grep\n"
      "  Glob        → blocked → use code_files\n"
      "  Read        → blocked (code files) → use code_get\n"
      "  Edit        → blocked (code files) → use code_apply_batch\n"
      "  Write       → blocked (code files) → use code_apply_batch\n"
      "  Bash        → guarded:\n"
      "    grep/rg/ag     → code_grep\n"
      "    find/ls        → code_files\n"
      "    cat <codefile> → code_get\n"
      "    git diff       → code_diff_context\n"
      "    git log        → code_changelog\n"
      "    cargo build    → code_build\n"
      "    cargo test     → code_test\n"
      "    cargo clippy   → code_lint\n"
      "Run `cvn guard --off` to disable.\n");
  return {};
}

}  // namespace guard
