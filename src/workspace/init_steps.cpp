// The file steps of `cvn init`; see init_steps.h.
#include "workspace/init_steps.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/free_name.h"
#include "base/json_layout_edit.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "records/unreadable_file.h"
#include "workspace/agent_instructions.h"
#include "workspace/project_files.h"

namespace workspace::init {
namespace {

namespace fs = std::filesystem;

// Serves as the member name under mcpServers and, in quotes, as the text register_mcp_server
// searches for. With another value, entries already written would no longer be recognised and a
// second one would be added beside them.
constexpr std::string_view kServerKey = "corvane";
constexpr std::string_view kGitignoreHeader = "# corvane / code graph generated data";

// Present when its metadata can be read, links followed.
bool present(const fs::path& path) {
  // The error_code overload turns a failed lookup into false instead of an exception. A link whose
  // target is missing counts as absent too.
  std::error_code error;
  return fs::exists(path, error);
}

// The result is a view into `text`, so the caller's string must outlive it. The cast matters
// because std::isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string_view trim_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return text.substr(at);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(0, end);
}

// The outer braces become a JSON object because each element is a pair led by a string; the three
// strings after "args" become an array. The path passes through lossy_utf8 since dump() throws on
// a string that is not UTF-8.
nlohmann::json server_entry(const fs::path& dir) {
  return {{"command", "cvn"}, {"args", {"mcp", "-p", base::lossy_utf8(dir.native())}}};
}

// `original` is the user's file when there is one: its layout is kept.
bool write_document(const fs::path& file, const nlohmann::json& document, std::string_view original = {}) {
  std::string text;
  try {
    // An empty `original` means there is no layout to follow, and the document is laid out afresh
    // with two-space indentation.
    text = original.empty() ? document.dump(2) : base::json_text_keeping_layout(original, document);
  } catch (const nlohmann::json::exception&) {
    // Serialising comes before the write, so a document that cannot be serialised leaves the file
    // on disk untouched.
    return false;
  }
  return base::write_file_atomically(file, text, {.create_parents = false, .links_within = file.parent_path()})
      .has_value();
}

// The user's document with the entry added; a file that --force cannot
// keep whole (not a JSON object, a `mcpServers` that is no object, or a
// file that cannot be read) is copied aside first. When that copy fails the
// file is not replaced: the answer is the summary's text saying so.
std::expected<nlohmann::json, std::string> forced_document(const fs::path& file, const fs::path& dir) {
  nlohmann::json document = nlohmann::json::object();
  if (present(file)) {
    // Read as it would be written: a link leading out of the project is
    // neither read nor copied aside.
    auto read = base::read_file_within(file, file.parent_path());
    // A failed read also gives empty text, which is why `read` itself is tested again below.
    const std::string text = read.value_or("");
    nlohmann::json parsed = base::parse_json_or_discarded(text);
    const bool kept_whole =
        read && parsed.is_object() && (!parsed.contains("mcpServers") || parsed["mcpServers"].is_object());
    // Text of only whitespace holds nothing to save and gets no copy. `[]` or `{"mcpServers": []}`
    // is copied, and so is a file whose read failed.
    if (!kept_whole && (!read || !trim_start(text).empty())) {
      if (auto aside = records::keep_unreadable_file_aside(file, records::DateTime::now(), file.parent_path()); !aside)
        return std::unexpected("left unchanged (could not copy it aside: " + aside.error().one_line() + ")");
    }
    // An object with an unusable mcpServers still keeps its other members; only that one is
    // replaced below.
    if (parsed.is_object()) document = std::move(parsed);
  }
  if (!document.contains("mcpServers") || !document["mcpServers"].is_object())
    document["mcpServers"] = nlohmann::json::object();
  // Assignment replaces an existing entry whole, so a forced run refreshes its project path while
  // other servers stay.
  document["mcpServers"][std::string(kServerKey)] = server_entry(dir);
  return document;
}

// Answers false when a workflow does the upload, so the local watcher must not, and none when no
// workflow is found. It never answers true.
std::optional<bool> ci_workflow_uploads(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator entries(dir / ".github" / "workflows", error);
  if (error) return std::nullopt;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    const std::size_t dot = name.rfind('.');
    // Skips names without an extension and names such as `.yml` whose only dot comes first. For
    // `ci.yml` the dot is at 2 and the extension is `yml`; the comparison is case-sensitive.
    if (dot == std::string::npos || dot == 0) continue;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension != "yml" && extension != "yaml") continue;
    auto text = base::read_file(entry.path());
    // A plain text search: the action's name anywhere in the file counts, even in a YAML comment.
    // Unreadable files are passed over.
    if (!text || text->find(kDiagramUploadAction) == std::string::npos) continue;
    base::write_stdout(fmt::format("  CI workflow detected ({}) — diagrams will be pushed from GitHub Actions, local "
                                   "watcher will not upload.\n",
                                   kDiagramUploadAction));
    return false;
  }
  return std::nullopt;
}

}  // namespace

ProjectNaming project_naming(const fs::path& absolute_dir, const std::optional<std::string>& given) {
  if (given) return {*given, false};
  // filename() is empty for a path ending in a separator, so `/work/app//` is cut to `/work/app`
  // and gives `app`. The loop stops at one character, so `/` stays, has no filename and falls
  // back.
  std::string text = absolute_dir.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::string last = fs::path(text).filename().native();
  if (last.empty() || last == "." || last == ".." || !base::is_valid_utf8(last)) return {"project", true};
  return {last, false};
}

std::string graph_name_for(std::string_view name) {
  std::string joined(name);
  // Replacing single bytes cannot damage UTF-8, whose multi-byte characters contain no ASCII
  // bytes. Runs are not collapsed: `a - b` gives `a___b_code`.
  for (char& c : joined)
    if (c == '-' || c == ' ' || c == '.') c = '_';
  return base::to_lower_unicode(joined) + "_code";
}

base::Result<std::string> place_instruction_block(const fs::path& dir, bool force) {
  const fs::path file = dir / "CLAUDE.md";
  const std::string_view block = CLAUDE_MD_TEMPLATE;
  std::string outcome;
  std::string content;
  if (!present(file)) {
    content = block;
    outcome = "created";
  } else if (force) {
    // --force is how a newer block replaces an older one, and the file is
    // the project's own too: its text (the user's instructions, edits not
    // committed yet) is copied aside first, or nothing is replaced.
    auto old = base::read_file_within(file, dir);
    if (!old) return std::unexpected(old.error());
    content = block;
    outcome = "overwritten (--force)";
    // When the file already equals the block no copy is made, so repeated forced runs do not use
    // up the free names.
    if (*old != block) {
      const auto copy = base::first_free_name(dir / "CLAUDE.md.orig");
      if (!copy) return base::fail("{}: no free name for a copy of it (CLAUDE.md.orig ... .100 taken)", file.string());
      // The copy must succeed before the write at the end of the function; returning here leaves
      // CLAUDE.md as it was.
      if (auto kept = base::write_file_atomically(*copy, *old, {.create_parents = false, .links_within = dir}); !kept)
        return std::unexpected(std::move(kept.error()).context(fmt::format("keeping a copy of {}", file.string())));
      outcome += fmt::format("; the earlier text is kept in {}", copy->filename().string());
    }
  } else {
    auto old = base::read_file_within(file, dir);
    if (!old) return std::unexpected(old.error());
    if (!base::is_valid_utf8(*old)) return base::fail("{} is not valid UTF-8 text", file.string());
    // Either marker is enough, so a file with an older block is left alone until --force replaces
    // it.
    if (old->find(kOlderInstructionBlockHeading) != std::string::npos ||
        old->find(kInstructionBlockFirstLine) != std::string::npos)
      return std::string("already up to date");
    // The block goes first, then a rule, then the user's text without its leading whitespace.
    content = std::string(block) + "\n\n---\n\n" + std::string(trim_start(*old));
    outcome = "updated (instructions prepended)";
  }
  if (auto written = base::write_file_atomically(file, content, {.create_parents = false, .links_within = dir});
      !written)
    return std::unexpected(written.error());
  return outcome;
}

base::Result<std::string> ensure_ignore_file(const fs::path& dir) {
  // Either file, even an empty one, is left exactly as it is.
  if (present(dir / kIgnoreFileName) || present(dir / kLegacyIgnoreFileName)) return std::string("already exists");
  if (auto written = base::write_file_atomically(dir / kIgnoreFileName, init_ignore_text(),
                                                 {.create_parents = false, .links_within = dir});
      !written)
    return std::unexpected(written.error());
  return std::string("created");
}

base::Result<std::string> exclude_workspace_from_git(const fs::path& dir) {
  const fs::path file = dir / ".gitignore";
  const std::string block = std::string(kGitignoreHeader) + "\n.cvn/\n";
  std::string content;
  std::string outcome;
  if (!present(file)) {
    content = block;
    outcome = "created";
  } else {
    // Bytes, not text: a file that is not UTF-8 keeps every byte it had.
    auto old = base::read_file_within(file, dir);
    if (!old) return std::unexpected(old.error());
    if (old->find(".cvn/") != std::string::npos || old->find(".cv/") != std::string::npos ||
        old->find(".cg\n") != std::string::npos)
      return std::string("already excludes .cvn/");
    // Trimming first gives one blank line before the block however the file ended: `build/` with
    // or without line feeds becomes `build/`, a blank line, then the header.
    content = std::string(trim_end(*old)) + "\n\n" + block;
    outcome = "updated (added .cvn/)";
  }
  if (auto written = base::write_file_atomically(file, content, {.create_parents = false, .links_within = dir});
      !written)
    return std::unexpected(written.error());
  return outcome;
}

std::string register_mcp_server(const fs::path& dir, bool force) {
  const fs::path file = dir / ".mcp.json";
  // This branch also serves a forced run over an existing file, whose outcome is still "created".
  // No original text is passed on, so the layout is written anew.
  if (force || !present(file)) {
    auto document = forced_document(file, dir);
    if (!document) return document.error();
    return write_document(file, *document) ? "created" : "write failed";
  }
  const std::string text = base::read_file_within(file, dir).value_or("");
  // Searched as text before any parsing, so an existing entry is not compared with `dir`; only
  // --force rewrites it.
  if (text.find("\"" + std::string(kServerKey) + "\"") != std::string::npos) return "already configured";
  nlohmann::json document = base::parse_json_or_discarded(text);
  // The user's file stays as it is when it is not a configuration we can
  // add to; nothing of it is lost.
  if (document.is_discarded()) return "left unchanged (not valid JSON)";
  // Unlike the forced path, a missing mcpServers is not added here: `{}` stays `{}`.
  if (!document.is_object() || !document.contains("mcpServers") || !document["mcpServers"].is_object())
    return "left unchanged (no mcpServers object)";
  document["mcpServers"][std::string(kServerKey)] = server_entry(dir);
  return write_document(file, document, text) ? "updated (corvane entry added)" : "write failed";
}

std::optional<bool> offer_ci_diagram_upload(const fs::path& dir) {
  const char* setting = std::getenv("CV_DIAGRAMS_UPLOAD");
  if (!setting || !base::is_valid_utf8(setting)) return std::nullopt;
  const std::string value = base::ascii_lower(base::trim(setting));
  if (value != "1" && value != "on" && value != "yes" && value != "true") return std::nullopt;
  // Tests whether there is an answer, not its value: a detected false ends here, before the
  // question.
  if (auto detected = ci_workflow_uploads(dir)) return detected;
  // Without a terminal nobody can answer, and reading would consume piped input or wait on it.
  if (!::isatty(0)) return std::nullopt;
  base::write_stdout(fmt::format("  Push code diagrams to {} on every change? (view at {}) [y/N]: ",
                                 kConsoleServiceName, kConsoleDiagramPage));
  std::string answer;
  // End of input after the prompt counts as a refusal, not as "not asked".
  if (!std::getline(std::cin, answer)) return false;
  const std::string reply = base::ascii_lower(base::trim(answer));
  // Only the first letter decides, so `Yes` and `yep` both accept; an empty line takes the
  // default, no.
  return !reply.empty() && reply.front() == 'y';
}

}  // namespace workspace::init
