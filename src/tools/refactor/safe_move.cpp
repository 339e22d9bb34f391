// See safe_move.h.
#include "tools/refactor/safe_move.h"

#include <map>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.h"
#include "base/collection_text.h"
#include "base/folders.h"
#include "base/regex.h"
#include "base/text.h"
#include "mcp/text_functions.h"
#include "snapshot/project_path.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/writer_lock.h"
#include "tools/navigation/conventions.h"
#include "tools/refactor/danger_zone.h"
#include "tools/refactor/function_lookup.h"
#include "tools/refactor/moved_block_needs.h"
#include "tools/refactor/moved_span_check.h"
#include "tools/refactor/parse_errors.h"
#include "tools/refactor/refactor_common.h"
#include "tools/refactor/script_barrels.h"
#include "tools/refactor/type_check.h"
#include "tools/refactor/verify_edit.h"

namespace handlers_refactor {

namespace fs = std::filesystem;

namespace {

// The file endings this code works on, appended to each ripgrep run below: the probe for script
// files, the search for the name and the search for barrels. Each pattern needs a "--glob" of its
// own before it.
const std::vector<std::string> kGlobArgs = {"--glob", "*.ts", "--glob", "*.tsx", "--glob", "*.js",
                                            "--glob", "*.jsx", "--glob", "*.mjs", "--glob", "*.cjs"};

// The result is a view into `s`, so it lives no longer than the text it was cut from. Text of
// blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

// Leaves the end of the line alone, so the difference in size between a line and its result is
// exactly the indentation; the export step in the handler relies on that.
std::string_view trim_start(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v");
  return b == std::string_view::npos ? std::string_view{} : s.substr(b);
}

// Newlines go between the lines and none after the last, so a caller that wants a closing newline
// adds it itself. No lines give an empty string.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The name an import piece takes from its module, without its alias: "b as c" gives "b", and " a "
// gives "a". With no blank after the word, `end` is npos and the whole piece is returned.
std::string first_word(std::string_view piece) {
  piece = trim(piece);
  size_t end = piece.find_first_of(" \t\r\n");
  return std::string(piece.substr(0, end));
}

// One importer's rewrite, worked out in memory before anything is written. `old_text` is what a
// rollback puts back and the baseline for the parse check, `new_text` is what gets written, and
// `note` is the line shown in the report.
struct ImporterChange {
  std::string rel;
  snapshot::ProjectPath path;
  std::string old_text;
  std::string new_text;
  std::string note;
};

// A named import or a re-export from a module: `import { a, b as c } from
// './x'`, `export { a } from './x'` (a barrel's re-export is an importer
// too), either with `type`. Only horizontal space is taken around the
// statement, so the lines before and after it stay as they were.
const base::Regex& named_import_pattern() {
  // Compiled once, on first use. named_imports reads the groups by number: 1 the indent, 2 the
  // keyword, 3 the optional `type`, 4 the braces with their names, 5 the path. A group added or
  // moved here must be followed there. The brace part may run over several lines, but the
  // statement has to end its line.
  static const base::Regex pattern =
      *base::Regex::compile(R"((?m)^(?P<indent>[ \t]*)(?P<keyword>import|export)(?P<type>\s+type)?\s*)"
                            R"((?P<spec>\{[^}]*\})\s*from\s*['"](?P<path>[^'"]+)['"][ \t]*;?[ \t]*$)");
  return pattern;
}

// `begin` and `end` are byte offsets into the scanned text, `end` being one past the statement and
// before its newline. They hold only for that text, not for a rewritten copy of it.
struct NamedImport {
  size_t begin = 0, end = 0;
  std::string indent, keyword, specifier;
  std::vector<std::string> pieces;  // "a", "b as c"
};

// Returns the statements in the order they stand in the text, without overlap. Both rewriters
// depend on that, since they copy the text between one statement and the next in a single forward
// pass.
std::vector<NamedImport> named_imports(std::string_view text) {
  std::vector<NamedImport> found;
  for (const auto& match : named_import_pattern().find_all(text)) {
    NamedImport statement;
    statement.begin = match.begin();
    statement.end = match.end();
    statement.indent = std::string(match.group(1));
    // The `type` is kept as part of the keyword, so a statement printed again stays a type-only
    // import or export.
    statement.keyword = std::string(match.group(2)) + (match.has_group(3) ? " type" : "");
    statement.specifier = std::string(match.group(5));
    std::string_view inner = match.group(4);
    while (inner.starts_with('{')) inner.remove_prefix(1);
    while (inner.ends_with('}')) inner.remove_suffix(1);
    // Splits the names at commas and drops empty pieces, so the trailing comma in `{ a, b as c, }`
    // adds nothing: the result is "a" and "b as c". The `<=` lets the loop look at an empty tail
    // after a last comma and then stop at the break.
    for (size_t at = 0; at <= inner.size();) {
      const size_t comma = inner.find(',', at);
      std::string piece(trim(inner.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
      if (!piece.empty()) statement.pieces.push_back(std::move(piece));
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
    found.push_back(std::move(statement));
  }
  return found;
}

// Callers test `note`, not the text, to learn whether anything was rewritten, so each rewrite has
// to set it.
struct Rewritten {
  std::string text;
  std::string note;  // of the last rewrite; empty when nothing changed
};

// The statements of `text` (a file in `folder`) that take `name` from the
// source, pointed at the destination; a statement naming other symbols too
// is split in two.
Rewritten rewrite_named_imports(const std::string& text, const fs::path& folder, const fs::path& canon_source,
                                const fs::path& canon_dest, const std::string& name) {
  // `copied` is how far `text` has been carried into the output. For each statement the text
  // before it is appended, then either its replacement or the statement as it was, so everything
  // outside the rewritten statements keeps its exact bytes.
  Rewritten out;
  size_t copied = 0;
  for (const NamedImport& statement : named_imports(text)) {
    out.text.append(text, copied, statement.begin - copied);
    copied = statement.end;
    std::string replacement = text.substr(statement.begin, statement.end - statement.begin);
    // Only a relative specifier can be resolved against the importer's folder; a bare one such as
    // 'react' stays unresolved and its statement passes through unchanged.
    const auto resolved =
        statement.specifier.starts_with('.') ? resolve_script_specifier(folder, statement.specifier) : std::nullopt;
    // Compares the name before any `as`, so `load as l` is found when `load` moves. The whole
    // piece is reused below, which keeps the importer's alias.
    const auto moved = std::find_if(statement.pieces.begin(), statement.pieces.end(),
                                    [&](const std::string& p) { return first_word(p) == name; });
    if (resolved && *resolved == canon_source && moved != statement.pieces.end()) {
      // The new specifier keeps the style of the old: "./a.js" stays an
      // ending, as ESM resolution needs it.
      std::string new_path = relative_import_path(folder, canon_dest);
      // relative_import_path gives "./b" for a destination b.ts beside the importer; when the old
      // specifier had an ending, as "./a.js" does, the last branch makes that "./b.js". A
      // specifier written without an ending gets none.
      if (const std::string_view ending = script_ending(statement.specifier); !ending.empty()) {
        const std::string dest_name = canon_dest.filename().string();
        new_path += dest_name.ends_with(".jsx")                                 ? ".jsx"
                    : dest_name.ends_with(".mjs") || dest_name.ends_with(".mts") ? ".mjs"
                    : dest_name.ends_with(".cjs") || dest_name.ends_with(".cts") ? ".cjs"
                                                                                  : ".js";
      }
      const std::string& indent = statement.indent;
      // With no other name in the statement, only its path changes: `import { load } from './x'`
      // becomes `import { load } from './y';`.
      if (statement.pieces.size() == 1) {
        replacement = fmt::format("{}{} {{ {} }} from '{}';", indent, statement.keyword, *moved, new_path);
        out.note = fmt::format("rewrite path: {} \u2192 {}", statement.specifier, new_path);
      } else {
        // The other names stay on the old path and the moved one gets a statement of its own
        // below, with the same indent and keyword. Moving `b` to './y' turns `import { a, b as c }
        // from './x'` into `import { a } from './x';` and `import { b as c } from './y';`.
        std::string kept;
        for (const auto& p : statement.pieces)
          if (first_word(p) != name) kept += (kept.empty() ? "" : ", ") + p;
        replacement = fmt::format("{}{} {{ {} }} from '{}';\n{}{} {{ {} }} from '{}';", indent, statement.keyword, kept,
                                  statement.specifier, indent, statement.keyword, *moved, new_path);
        out.note = fmt::format("split import: keep {{ {} }} on '{}', add {{ {} }} from '{}'", kept,
                               statement.specifier, name, new_path);
      }
    }
    out.text += replacement;
  }
  // The text after the last statement. When there was no statement, `copied` is still 0 and the
  // whole text comes back unchanged.
  out.text.append(text, copied);
  return out;
}

// The destination's own statements that take `name` from the source, with
// that name taken out (a statement naming nothing else goes, line and
// all): once the block is in the file, an import of the same name would
// clash with it. An aliased import (`name as other`) stays, since the file
// uses the other name.
Rewritten without_own_import(const std::string& text, const fs::path& folder, const fs::path& canon_source,
                             const std::string& name) {
  // Unlike in rewrite_named_imports, a statement that is passed over does not advance `copied`, so
  // it is carried along with the next append, or by the one at the end. Only statements that are
  // changed or dropped are cut out.
  Rewritten out;
  size_t copied = 0;
  for (const NamedImport& statement : named_imports(text)) {
    if (!statement.specifier.starts_with('.')) continue;
    const auto resolved = resolve_script_specifier(folder, statement.specifier);
    // Compares the whole piece instead of its first word, which is what leaves `name as other` in
    // place.
    const auto moved =
        std::find_if(statement.pieces.begin(), statement.pieces.end(), [&](const std::string& p) { return p == name; });
    if (!resolved || *resolved != canon_source || moved == statement.pieces.end()) continue;
    out.text.append(text, copied, statement.begin - copied);
    copied = statement.end;
    std::string kept;
    for (const auto& p : statement.pieces)
      if (p != name) kept += (kept.empty() ? "" : ", ") + p;
    // Nothing else was imported, so the statement is left out together with the newline after it;
    // otherwise an empty line would remain in its place. A statement at the very end of the text
    // has no newline to take.
    if (kept.empty()) {
      if (copied < text.size() && text[copied] == '\n') ++copied;
    } else {
      // The remaining names are printed on one line, even when the statement was spread over
      // several.
      out.text += fmt::format("{}{} {{ {} }} from '{}';", statement.indent, statement.keyword, kept,
                              statement.specifier);
    }
    out.note = fmt::format("  destination imported {} from '{}': that import is dropped\n", name, statement.specifier);
  }
  out.text.append(text, copied);
  return out;
}

// The lines (one-based) of `text`, a file in `folder` that names the
// symbol, where it takes the symbol from the source in a form the move
// does not rewrite: a CommonJS `require("./source")` (`require(...).name`,
// a destructuring that names it, a module object) or an ES namespace
// import (`import * as m`). After the move those uses would still look for
// the symbol in its old file.
std::vector<std::size_t> unrewritten_takers(const std::string& text, const fs::path& folder,
                                            const fs::path& canon_source, const std::string& name) {
  // The match ends right after the closing quote of the path. What follows it (`).name`) and what
  // precedes it on the line (`const { a } =`) are judged separately by the two patterns below.
  static const base::Regex takers = *base::Regex::compile(
      R"((?m)(?:\brequire\s*\(\s*|^[ \t]*import\s+\*\s*as\s+[\w$]+\s+from\s*)['"](?P<path>[^'"]+)['"])");
  // Anchored at the start, because it is applied to the text that begins where the `takers` match
  // ended. It finds the member read directly off the call, as in `require("./a").load`.
  static const base::Regex member = *base::Regex::compile(R"(^['"]?\s*\)\s*\.\s*(?P<member>[\w$]+))");
  // Anchored at the end, because it is applied to the part of the line before the `require`: the
  // braces have to stand directly before the `=` that receives the module.
  static const base::Regex destructured = *base::Regex::compile(R"(\{(?P<names>[^{}]*)\}\s*=\s*$)");
  std::vector<std::size_t> lines;
  // A match counts unless it is shown to take other names only. A module bound whole (`const m =
  // require("./source")`, `import * as m`) is therefore reported without looking at which of its
  // members the file uses.
  for (const auto& match : takers.find_all(text)) {
    const std::string specifier(match.group(1));
    if (!specifier.starts_with('.')) continue;
    const auto resolved = resolve_script_specifier(folder, specifier);
    if (!resolved || *resolved != canon_source) continue;
    // `require("./source").other` and `const { other } = require(...)` take
    // other names only.
    const std::string_view after = std::string_view(text).substr(match.end());
    // `require("./source").other` is passed over when `load` moves, while
    // `require("./source").load` goes on and is reported.
    if (auto taken = member.find(after); taken && taken->group(1) != name) continue;
    const std::size_t line_start = text.rfind('\n', match.begin()) == std::string::npos ? 0 : text.rfind('\n', match.begin()) + 1;
    const std::string_view before = std::string_view(text).substr(line_start, match.begin() - line_start);
    // Looks at the names pulled out of the module. In `const { load: l, save } = require(...)` the
    // part before the colon is the module's own name, so the pieces compare as "load" and "save".
    // When there are no braces before the call, the place is kept.
    if (auto pattern = destructured.find(before)) {
      bool names_it = false;
      std::string_view names = pattern->group(1);
      for (std::size_t at = 0; at <= names.size();) {
        const std::size_t comma = names.find(',', at);
        const std::string_view piece = names.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        const std::string_view own = trim(piece.substr(0, piece.find(':')));
        names_it = names_it || own == name;
        if (comma == std::string_view::npos) break;
        at = comma + 1;
      }
      if (!names_it) continue;
    }
    // Line number as an editor shows it: the newlines before the match, plus one.
    lines.push_back(static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(match.begin()), '\n')) + 1);
  }
  return lines;
}

// `text` with `statement` on a line of its own after its last top-level
// import (at the top when it has none).
std::string with_import_added(const std::string& text, const std::string& statement) {
  // Matches unindented imports up to their semicolon, over several lines if need be, so the new
  // statement does not land inside a multi-line import.
  static const base::Regex imports = *base::Regex::compile(R"((?m)^import\b[^;]*;[ \t]*$)");
  // Ends up as the end of the last match. A match is never empty, so its end is above 0 and 0 can
  // stand for "no import found".
  size_t at = 0;
  for (const auto& match : imports.find_all(text)) at = match.end();
  if (at == 0) return statement + "\n" + text;
  // `at` lies before the newline that closes the last import. The new statement brings a newline
  // in front and uses that one as its own end, so no blank line appears between the two.
  return text.substr(0, at) + "\n" + statement + text.substr(at);
}

// A written file as it was and as it is now, for the parse comparison. `before` is empty for a
// destination that did not exist.
struct WrittenText {
  std::string rel;
  fs::path disk;
  std::string before;
  std::string after;
};

// Without a type check: every rewritten file parses no worse than before,
// and no file that names the symbol still takes it from the source.
std::vector<std::string> structural_faults(const fs::path& root, const std::vector<WrittenText>& written,
                                           const std::vector<std::string>& mentioning, const fs::path& canon_source,
                                           const std::string& name) {
  // Works in two passes: first the parse errors of the rewritten files, then the named imports of
  // every file that mentions the symbol, rewritten or not. An empty result means the move stands.
  std::vector<std::string> faults;
  // The new texts by their path on disk, so the second pass reads the rewritten files from memory
  // and only the others from disk.
  std::map<fs::path, std::string> texts;
  for (const WrittenText& file : written) {
    texts[file.disk] = file.after;
    // Only an increase counts, and only when both texts gave a count. A file with 3 errors before
    // and 3 after passes; one going from 3 to 5 is reported with 2 new parse errors.
    const auto was = count_syntax_errors_in(file.rel, file.before), now = count_syntax_errors_in(file.rel, file.after);
    if (was && now && *now > *was) faults.push_back(fmt::format("{}: {} new parse error{}", file.rel, *now - *was,
                                                                 plural(*now - *was)));
  }
  // A file that is outside the project, cannot be read or is not UTF-8 is skipped without a fault.
  for (const std::string& rel : mentioning) {
    auto path = snapshot::confine_project_path(root, rel);
    if (!path) continue;
    std::string text;
    if (auto kept = texts.find(path->disk); kept != texts.end()) {
      text = kept->second;
    } else if (auto read = base::read_file(path->disk); read && base::is_valid_utf8(*read)) {
      text = std::move(*read);
    } else {
      continue;
    }
    // The same test rewrite_named_imports uses to pick its statements, run on the finished texts:
    // a relative path that still resolves to the source and names the symbol, aliased or not.
    for (const NamedImport& statement : named_imports(text)) {
      if (!statement.specifier.starts_with('.')) continue;
      const bool names_it = std::any_of(statement.pieces.begin(), statement.pieces.end(),
                                        [&](const std::string& p) { return first_word(p) == name; });
      if (!names_it) continue;
      const auto resolved = resolve_script_specifier(path->disk.parent_path(), statement.specifier);
      if (resolved && *resolved == canon_source)
        faults.push_back(fmt::format("{}: still takes {} from '{}'", rel, name, statement.specifier));
    }
  }
  return faults;
}

}  // namespace

// Works on the path components alone and never looks at the disk, so both paths must be in the
// same form, both absolute and resolved. From /p/src/a to /p/src/b/c.ts the shared part is "/",
// "p", "src", which leaves one step up and gives "../b/c".
std::string relative_import_path(const fs::path& folder, const fs::path& file) {
  std::vector<std::string> a, b;
  for (const auto& part : folder) a.push_back(part.string());
  for (const auto& part : file) b.push_back(part.string());
  size_t shared = 0;
  while (shared < a.size() && shared < b.size() && a[shared] == b[shared]) ++shared;
  std::vector<std::string> parts;
  // One step up for each folder component that is not shared. A trailing slash leaves an empty
  // component, which is no folder and is not counted.
  for (size_t i = shared; i < a.size(); ++i)
    if (!a[i].empty()) parts.push_back("..");
  // A file in the same folder or below it needs the leading "./", since a specifier without a dot
  // in front is read as a package name.
  if (parts.empty()) parts.push_back(".");
  for (size_t i = shared; i < b.size(); ++i)
    if (!b[i].empty() && b[i] != "/" && b[i] != "." && b[i] != "..") parts.push_back(base::lossy_utf8(b[i]));
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  // At most one ending is removed, because each match returns at once: "./c.test.ts" becomes
  // "./c.test".
  for (std::string_view ext : {".ts", ".js"})
    if (out.ends_with(ext)) return out.substr(0, out.size() - 3);
  for (std::string_view ext : {".tsx", ".jsx", ".mjs", ".cjs"})
    if (out.ends_with(ext)) return out.substr(0, out.size() - 4);
  return out;
}

// Runs in stages: check the arguments and find the one declaration, work out every new text in
// memory, build the report and the reasons to refuse, and only then write, verify and, on a fault,
// put everything back. A dry run ends after the report, so nothing before that point may write to
// disk.
mcp::ToolResult handle_code_safe_move(mcp::McpServerState& state, const nlohmann::json& arguments) {
  // Asked before the arguments are read, so a refusal here stops a dry run as well.
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  auto name = handlers_core::optional_text(arguments, "name");
  if (!name) return std::unexpected(std::string("Missing name"));
  auto to_arg = handlers_core::optional_text(arguments, "to");
  if (!to_arg) return std::unexpected(std::string("Missing to"));
  std::string_view to_view = *to_arg;
  while (to_view.starts_with("./")) to_view.remove_prefix(2);
  // Without a leading "./", so that the destination compares equal to the source's displayed path
  // when both name the same file.
  const std::string to(to_view);
  const auto from = handlers_core::optional_text(arguments, "from");
  const std::optional<std::string> filter =
      from ? std::optional<std::string>(resolve_from_filter(state.root, *from)) : std::nullopt;
  // Only a literal JSON `false` turns writing on. A missing value, null, 0 or the string "false"
  // leaves the call a dry run.
  const bool dry_run = !(arguments.is_object() && arguments.contains("dry_run") && arguments["dry_run"] == false);
  const fs::path& root = state.root;

  // With `--files` ripgrep lists files without searching in them. An empty listing is answered
  // with advice as an ordinary result, not as an error.
  std::vector<std::string> probe = {"--files"};
  probe.insert(probe.end(), kGlobArgs.begin(), kGlobArgs.end());
  auto listed = run_rg(root, probe);
  if (!listed || listed->stdout_text.empty())
    return fmt::format(
        "code_safe_move is TypeScript/JavaScript only (moves symbols between .ts/.tsx/.js/.jsx files, rewriting "
        "imports). No TS/JS files found in this project. To move a symbol in another language, edit the file "
        "directly or use code_apply_batch for symbol \"{}\".",
        *name);

  auto dest = snapshot::confine_project_path(root, to);
  if (!dest) return std::unexpected("Refused: " + dest.error().one_line());
  std::error_code ec;
  // Looks at the entry itself without following a link, so a link whose target is missing still
  // counts as existing.
  const bool dest_existed = fs::symlink_status(dest->disk, ec).type() != fs::file_type::not_found && !ec;
  if (!mcp::is_js_ts_path(to))
    return std::unexpected(
        fmt::format("Destination must be a TS/JS file ({}); other languages aren't supported yet.", to));

  std::vector<backend::FunctionRow> rows;
  {
    // The access to the backend ends with this block. The rows are moved out first, so the file
    // reads, searches and type checks below do not hold it.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    auto functions = (*access)->list_functions();
    if (!functions) return handlers_core::backend_failure(functions.error());
    rows = std::move(*functions);
  }
  // Exactly one match is needed: none is an error, and several ask the caller for `from`, since
  // picking one could move the wrong symbol.
  std::vector<FunctionSpan> candidates =
      matching_spans(rows, *name, filter, [](std::string_view path) { return mcp::is_js_ts_path(path); });
  if (candidates.empty())
    return std::unexpected(fmt::format("Symbol '{}' not found in TS/JS files{}.", *name,
                                       filter ? fmt::format(" (filtered to {})", *filter) : std::string()));
  if (candidates.size() > 1) {
    std::string list;
    for (const auto& c : candidates) list += (list.empty() ? "" : "\n") + fmt::format("  - {}:{}", c.file_path, c.start_line);
    return std::unexpected(fmt::format("Symbol '{}' is defined in {} files. Pass `from` to disambiguate:\n{}", *name,
                                       candidates.size(), list));
  }
  const FunctionSpan span = candidates.front();
  // Rows count from zero and `end_line` is the last row of the symbol, so equal values mean a
  // symbol of one line. Negative rows have to be refused here, before the casts to size_t below
  // would turn them into huge indexes.
  if (span.end_line < span.start_line || span.start_line < 0)
    return std::unexpected(fmt::format("Invalid span for {}: {}..{}", *name, span.start_line, span.end_line));
  const LocatedFunction located = locate_span(root, span);
  auto source = snapshot::confine_project_path(root, located.absolute.string());
  if (!source) return std::unexpected("Refused: " + source.error().one_line());
  // Compares the path as displayed and the path as resolved, so another spelling of the source's
  // own path is still caught. Past this point the two files are handled as separate texts, and one
  // would overwrite the other.
  if (located.display == to || source->rel == dest->rel)
    return std::unexpected(fmt::format("Source and destination are the same file: {}", located.display));

  // From the first read to the last write, no other writer runs.
  std::optional<snapshot::WriterLock> lock;
  // A dry run writes nothing and takes no lock. The lock sits in an optional at function scope so
  // that it outlives this block and is held until the return, through the verification and any
  // rollback.
  if (!dry_run) {
    auto held = snapshot::WriterLock::acquire(root);
    if (!held) return std::unexpected(held.error().one_line());
    lock.emplace(std::move(*held));
  }
  auto source_text = base::read_file(source->disk);
  // Text that is not UTF-8 is turned into a read failure, so one message below covers both cases.
  if (source_text && !base::is_valid_utf8(*source_text)) source_text = base::fail("stream did not contain valid UTF-8");
  if (!source_text) return std::unexpected(fmt::format("read {}: {}", located.display, source_text.error().one_line()));
  // The rows are the graph's: cut only when they still hold the symbol.
  if (auto stale = stale_declaration_rows(located.display, *source_text, *name, span.start_line, span.end_line))
    return std::unexpected(*stale);
  std::vector<std::string> lines = handlers_quality::lines_owned(*source_text);
  const auto start = static_cast<size_t>(span.start_line), end = static_cast<size_t>(span.end_line);
  // `end` is itself a row of the block, so it must be below the number of lines; the copies below
  // index up to `end + 1`.
  if (end >= lines.size())
    return std::unexpected(
        fmt::format("Span {}..{} exceeds {} ({} lines).", span.start_line, span.end_line, located.display, lines.size()));

  // `b` climbs from the declaration over the comment lines and decorators directly above it, so
  // they move along. With a doc comment on rows 4 to 6 and the declaration on row 7, `b` ends at
  // 4. A blank line or a line of code stops the climb.
  size_t b = start;
  while (b > 0) {
    const std::string_view above = trim(lines[b - 1]);
    if (above.starts_with("//") || above.starts_with("/*") || above.starts_with("*") || above.starts_with("@") ||
        above.ends_with("*/"))
      --b;
    else
      break;
  }
  // The block is rows `b` to `end` inclusive, and `rest` is all other rows in order, so together
  // they hold each line exactly once.
  std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(b),
                                 lines.begin() + static_cast<std::ptrdiff_t>(end + 1));
  std::vector<std::string> rest(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(b));
  rest.insert(rest.end(), lines.begin() + static_cast<std::ptrdiff_t>(end + 1), lines.end());
  std::string remaining = join_lines(rest);
  // Cutting the block out can leave its surrounding blank lines next to each other. Runs of three
  // or more newlines shrink to two, anywhere in the remaining text; each replacement shortens it,
  // so the loop ends.
  for (size_t at; (at = remaining.find("\n\n\n")) != std::string::npos;) remaining.replace(at, 3, "\n\n");
  if (remaining.empty() || !remaining.ends_with('\n')) remaining += '\n';
  // A TypeScript file left without code is no module, and every import or
  // re-export still naming it breaks (TS2306): it stays an empty module.
  const auto typescript = [](std::string_view path) {
    return path.ends_with(".ts") || path.ends_with(".tsx") || path.ends_with(".mts") || path.ends_with(".cts");
  };
  if (trim(remaining).empty() && typescript(located.display))
    remaining = "export {};\n";

  std::string dest_text;
  // Stays empty when the destination does not exist, which is not the same as an existing empty
  // file: a rollback removes the first and restores the second.
  std::optional<std::string> dest_before;
  if (dest_existed) {
    auto read = base::read_file(dest->disk);
    if (read && !base::is_valid_utf8(*read)) read = base::fail("stream did not contain valid UTF-8");
    if (!read) return std::unexpected(fmt::format("read {}: {}", to, read.error().one_line()));
    dest_before = *read;
    dest_text = *read;
  }
  const std::optional<fs::path> canon_source = canonical_of(source->disk);
  std::string dest_note;
  // Importers are matched by comparing resolved paths with this one. The destination's own import
  // has to go before the block is appended, and its note is kept for the report.
  if (canon_source) {
    Rewritten own = without_own_import(dest_text, dest->disk.parent_path(), *canon_source, *name);
    if (!own.note.empty()) {
      dest_text = std::move(own.text);
      dest_note = std::move(own.note);
    }
  }
  // Brings existing text to end in a blank line, so the block is set apart from what stands above
  // it: "a" and "a\n" both become "a\n\n".
  if (dest_text.empty() || !dest_text.ends_with('\n')) dest_text += '\n';
  if (!dest_text.ends_with("\n\n")) dest_text += '\n';
  // The declaration's own line (the first after its doc comment and
  // decorators) is exported when it is not yet; a line of the body never
  // is, and a CommonJS `exports.name = ...` exports itself.
  std::size_t declaration = start - b;
  // The recorded start row may itself be a decorator or a comment, so blank lines, decorators and
  // comment lines are passed over until the first line of code.
  while (declaration < block.size()) {
    const std::string_view above = trim(block[declaration]);
    if (!(above.empty() || above.starts_with("@") || above.starts_with("//") || above.starts_with("/*") ||
          above.starts_with("*")))
      break;
    ++declaration;
  }
  if (declaration < block.size()) {
    // A reference, so the change lands in `block` before it is joined into the destination text.
    std::string& line = block[declaration];
    const std::string_view body = trim_start(line);
    bool keyword = false;
    for (std::string_view k : {"function ", "class ", "async ", "const ", "let ", "var ", "interface ", "type ",
                               "abstract ", "enum "})
      keyword = keyword || body.starts_with(k);
    // Keeps the indentation and puts `export ` before the keyword. A line that already starts with
    // `export` matches none of the keywords and stays as it is, `export default` included.
    if (keyword && !body.starts_with("export ")) line = line.substr(0, line.size() - body.size()) + "export " + std::string(body);
  }
  dest_text += join_lines(block);
  if (!dest_text.ends_with('\n')) dest_text += '\n';

  // What the moved code takes from its old file's top level comes with it
  // as imports; what cannot (a name the file does not export) refuses the
  // move, since the moved code would no longer build.
  // Byte offsets of the block's rows in the text as read (line ends of
  // either kind).
  auto row_offset = [&](std::size_t row) {
    // Counts newlines in the source text itself instead of adding up line lengths, which could
    // lose the "\r" of a Windows line end. In "ab\ncd\n" row 1 starts at byte 3; a row past the
    // last gives the size of the text.
    std::size_t at = 0;
    for (std::size_t i = 0; i < row && at != std::string::npos; ++i)
      if ((at = source_text->find('\n', at)) != std::string::npos) ++at;
    return at == std::string::npos ? source_text->size() : at;
  };
  const std::size_t block_begin = row_offset(b), block_end = row_offset(end + 1);
  // Gets the destination's text as it was on disk, not the one being built. The answer has two
  // parts: `imports`, statements to add to the destination, and `unbound`, names that will refuse
  // the move further down.
  const BlockNeeds needs = names_the_block_needs({located.display, *source_text, block_begin,
                                                  std::min(block_end, source_text->size()), *name,
                                                  canon_source.value_or(source->disk), dest->disk,
                                                  dest_before.value_or("")});
  std::string needs_note;
  // Each statement goes after the last import then present, so the added ones keep the order they
  // came in.
  for (const std::string& statement : needs.imports) {
    dest_text = with_import_added(dest_text, statement);
    needs_note += fmt::format("  {} uses what its old file binds: adds {} to {}\n", *name, statement, to);
  }

  // Files that contain the name as a whole word, which makes them candidates and not yet
  // importers. The list serves three times: for the rewrites, for the barrel check and for the
  // structural check after writing.
  std::vector<std::string> importer_paths;
  std::vector<std::string> search = {"-l", "--word-regexp"};
  search.insert(search.end(), kGlobArgs.begin(), kGlobArgs.end());
  // Ends the options, so that the pattern after it is never taken for one. The name is escaped,
  // since `$` is legal in a JavaScript name and special in a pattern.
  search.push_back("--");
  search.push_back(escape_pattern(*name));
  // Exit code 0 means something matched; with any other code the list stays empty.
  if (auto found = run_rg(root, search); found && found->exit_code == 0)
    for (const std::string& line : output_lines(found->stdout_text))
      if (!line.empty()) importer_paths.push_back(line);

  // Canonical paths in one form: a destination that does not exist yet is
  // its folder's resolved path plus its name, so dry and real runs agree.
  const fs::path canon_dest = dest->disk;
  std::vector<ImporterChange> changes;
  std::vector<std::string> unrewritten;  // "file:line" of uses the move would leave behind
  for (const std::string& importer : importer_paths) {
    auto path = snapshot::confine_project_path(root, importer);
    // The source and the destination have their own handling and their own writes. Rewriting them
    // here too would write each of them twice, from different texts.
    if (!path || path->rel == source->rel || path->rel == dest->rel) continue;
    auto text = base::read_file(path->disk);
    if (!text || !base::is_valid_utf8(*text) || !canon_source) continue;
    auto rewritten = rewrite_named_imports(*text, path->disk.parent_path(), *canon_source, canon_dest, *name);
    // An empty note means the file mentions the name but takes nothing from the source by a named
    // import, so it is not written.
    if (!rewritten.note.empty())
      changes.push_back({importer, *path, *text, std::move(rewritten.text), std::move(rewritten.note)});
    // Scans the text as read, since the rewrite leaves these forms alone. A single such place
    // refuses the whole move, including the files that could be rewritten.
    for (std::size_t line : unrewritten_takers(*text, path->disk.parent_path(), *canon_source, *name))
      unrewritten.push_back(fmt::format("{}:{}", importer, line));
  }

  // Files taking the symbol through a barrel that re-exports the source
  // whole (`export * from './common'`), or re-exports a barrel that does,
  // keep it only when the barrel re-exports the destination too, at any
  // depth; the move rewrites no barrel.
  std::vector<std::string> through_barrel, stranded;
  // For each barrel that passes the source on whole, every file naming the symbol is searched for
  // named imports from that barrel. Each place found goes into one of the two lists:
  // `through_barrel` is only reported, `stranded` refuses the move.
  if (canon_source) {
    std::vector<std::string> barrels = {"-l"};
    barrels.insert(barrels.end(), kGlobArgs.begin(), kGlobArgs.end());
    // Finds `export * from` lines but not `export * as ns from`, which offers the names under `ns`
    // and not directly.
    barrels.insert(barrels.end(), {"-e", R"(^[ \t]*export\s*\*\s*from)"});
    if (auto found = run_rg(root, barrels); found && found->exit_code == 0)
      for (const std::string& line : output_lines(found->stdout_text)) {
        auto barrel = snapshot::confine_project_path(root, line);
        if (!barrel || barrel->rel == source->rel) continue;
        const auto canon_barrel = canonical_of(barrel->disk);
        // A barrel that does not lead to the source cannot be how an importer gets the symbol from
        // there, so its importers are not looked at.
        if (!canon_barrel || !re_exports_whole(*canon_barrel, *canon_source)) continue;
        const bool dest_too = re_exports_whole(*canon_barrel, canon_dest);
        for (const std::string& importer : importer_paths) {
          auto path = snapshot::confine_project_path(root, importer);
          if (!path || path->rel == source->rel) continue;
          auto text = base::read_file(path->disk);
          if (!text) continue;
          for (const NamedImport& statement : named_imports(*text)) {
            if (!statement.specifier.starts_with('.') ||
                std::none_of(statement.pieces.begin(), statement.pieces.end(),
                             [&](const std::string& p) { return first_word(p) == *name; }))
              continue;
            const auto resolved = resolve_script_specifier(path->disk.parent_path(), statement.specifier);
            // The importer has to name this very barrel; a named import that resolves to some
            // other file is not this barrel's concern.
            if (!resolved || *resolved != *canon_barrel) continue;
            const std::size_t row = static_cast<std::size_t>(std::count(
                                        text->begin(), text->begin() + static_cast<std::ptrdiff_t>(statement.begin), '\n')) + 1;
            (dest_too ? through_barrel : stranded).push_back(fmt::format("{}:{} (through {})", importer, row, line));
          }
        }
      }
  }

  // The destination itself may take the symbol through require().
  if (dest_before && canon_source)
    if (const auto word = base::Regex::compile(pcre_word_pattern(*name)); word && word->is_match(dest_text))
      for (std::size_t line : unrewritten_takers(dest_text, dest->disk.parent_path(), *canon_source, *name))
        unrewritten.push_back(fmt::format("{}:{}", to, line));

  // The source keeps using the moved symbol: it imports it from its new home.
  std::string source_note;
  // Looked for in what is left of the source with its comments stripped, so a mention in a comment
  // alone does not bring in an import.
  const auto word = base::Regex::compile(pcre_word_pattern(*name));
  if (word && word->is_match(strip_comments(remaining, located.display))) {
    // The path runs from the source's folder to the destination, the opposite direction of the
    // imports added to the destination above.
    const std::string specifier = relative_import_path(source->disk.parent_path(), canon_dest);
    remaining = with_import_added(remaining, fmt::format("import {{ {} }} from '{}';", *name, specifier));
    source_note = fmt::format("  source still uses {}: adds import {{ {} }} from '{}'\n", *name, *name, specifier);
  }

  // The number of importers to rewrite. The files written are always `k + 2`, counting the
  // destination and the source.
  const size_t k = changes.size();
  std::string out = fmt::format("\U0001f69a SAFE MOVE \u2014 {} ({}:{}) \u2192 {}\nMode: {}\n", *name, located.display,
                                span.start_line + 1, to, dry_run ? "DRY RUN" : "APPLY");
  out += fmt::format("  source span: lines {}..{} ({} lines including doc/decorators)\n", b + 1, end + 1, end + 1 - b);
  out += source_note;
  out += dest_note;
  out += needs_note;
  out += fmt::format("  importers to rewrite: {}\n", k);
  for (const auto& change : changes) out += fmt::format("    - {}: {}\n", change.rel, change.note);
  for (const std::string& kept : through_barrel)
    out += fmt::format("    - {}: unchanged, its barrel re-exports {} too\n", kept, to);
  // Printed only when all four lists are empty. With any place found, even one the move cannot
  // rewrite, the symbol is not internal to its file.
  if (k == 0 && unrewritten.empty() && through_barrel.empty() && stranded.empty())
    out += "    (none \u2014 symbol is internal to its file)\n";
  // The reasons are gathered instead of returned one at a time, so the caller sees all of them in
  // a single answer.
  std::string refusal;
  if (!stranded.empty()) {
    refusal += fmt::format("\u274c {} place{} take{} {} through a file that re-exports {} whole but not {}, and would "
                           "find no {} there after the move:\n",
                           stranded.size(), plural(stranded.size()), stranded.size() == 1 ? "s" : "", *name,
                           located.display, to, *name);
    // Shows the first ten places and counts the rest: 13 places give ten lines and "... and 3
    // more".
    for (std::size_t i = 0; i < stranded.size() && i < 10; ++i) refusal += "    - " + stranded[i] + "\n";
    if (stranded.size() > 10) refusal += fmt::format("    ... and {} more\n", stranded.size() - 10);
    refusal += fmt::format("  Re-export {} from that file first, or move {} into a file it re-exports.\n", to, *name);
  }
  if (!unrewritten.empty()) {
    refusal += fmt::format("\u274c {} place{} take{} {} from {} in a form the move does not rewrite (require(), "
                          "import * as), and would still look for it there:\n",
                          unrewritten.size(), plural(unrewritten.size()), unrewritten.size() == 1 ? "s" : "", *name,
                          located.display);
    for (std::size_t i = 0; i < unrewritten.size() && i < 10; ++i) refusal += "    - " + unrewritten[i] + "\n";
    if (unrewritten.size() > 10) refusal += fmt::format("    ... and {} more\n", unrewritten.size() - 10);
  }
  // The moved code uses these names, the source does not let them be imported, and so the code
  // would no longer build in its new file.
  if (!needs.unbound.empty()) {
    refusal += fmt::format("\u274c {} uses {} name{} of {} that the destination could not import:\n", *name,
                           needs.unbound.size(), plural(needs.unbound.size()), located.display);
    for (const std::string& unbound : needs.unbound) refusal += "    - " + unbound + "\n";
    refusal += "  Export them (or move them too) first.\n";
  }
  // Returns an ordinary result even when applying would be refused, with the reasons included. It
  // comes before the danger zone check and the type check, so a dry run reports nothing about
  // either.
  if (dry_run) {
    if (!refusal.empty()) out += "\n" + refusal + "Applying this move would be refused.\n";
    if (!dest_existed) out += fmt::format("\n  destination '{}' will be created (does not exist yet)\n", to);
    return out + "\nDRY RUN \u2014 no files written. Pass dry_run=false to apply.\n";
  }

  // The whole report goes into the error along with the reasons. Nothing has been written yet, so
  // there is nothing to put back.
  if (!refusal.empty()) return std::unexpected(out + "\n" + refusal + "No file was written.\n");

  // The destination is listed both as it was spelled and as it resolves, since the two can differ
  // when a link is on the way. Every file about to be written has to be in this list.
  std::vector<std::string> guarded = {dest->lexical_rel, dest->rel, source->rel};
  for (const auto& change : changes) guarded.push_back(change.path.rel);
  if (auto refusal = check_danger_zone(state, guarded)) return std::unexpected(*refusal);

  // The project's own type check, before and after: only errors the move
  // brings count against it.
  const std::optional<std::string> checker = type_checker_for(root);
  // The baseline for the comparison after the move, so it must run before the first write.
  std::optional<TypeCheckRun> checked_before;
  if (checker) checked_before = run_type_check(root, *checker);

  // Destination first, then importers, then the source: until the source is
  // rewritten the block is still in it. On a failure everything written so
  // far is put back (a new destination and its new folders removed).
  std::vector<fs::path> created_dirs;
  // Climbs from the destination's folder to the first one that exists, noting the missing ones
  // from the innermost out. With only `a` present, a/b/c gives a/b/c and then a/b, which is the
  // order they can be removed in.
  for (fs::path dir = dest->disk.parent_path(); !fs::exists(dir, ec); dir = dir.parent_path())
    created_dirs.push_back(dir);
  if (!created_dirs.empty()) {
    base::make_folders(dest->disk.parent_path(), base::kProjectFolderMode, ec);
    if (ec) return std::unexpected(fmt::format("create dir {}: {}", dest->disk.parent_path().string(), ec.message()));
  }
  // An empty `before` means the move created the file, so undoing it means removing the file and
  // not writing an empty one.
  struct Written {
    fs::path disk;
    std::optional<std::string> before;
  };
  std::vector<Written> written;
  // Undoes the writes in reverse, so the source gets its block back before the destination loses
  // it. A failed restore does not stop the others; the failures are collected into the returned
  // text.
  auto put_back = [&]() -> std::string {
    std::vector<std::string> failures;
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
      if (it->before) {
        if (auto ok = snapshot::write_project_file(it->disk, *it->before); !ok)
          failures.push_back(fmt::format("{}: {}", it->disk.string(), ok.error().one_line()));
      } else {
        std::error_code rm;
        fs::remove(it->disk, rm);
      }
    }
    for (const fs::path& dir : created_dirs) {
      std::error_code rm;
      // `fs::remove` takes away only an empty directory, so a folder that has gained other files
      // stays. The error is ignored for that reason.
      fs::remove(dir, rm);
    }
    return failures.empty() ? "every file written was put back"
                            : fmt::format("putting back failed for {}", fmt::join(failures, "; "));
  };
  // Returns the error message, or nothing on success. A file enters `written` only after its write
  // succeeded, so a failure puts back the files before it and then names the one that failed along
  // with the outcome.
  auto write = [&](const fs::path& disk, const std::string& content, const std::optional<std::string>& before,
                   const std::string& shown) -> std::optional<std::string> {
    if (auto ok = snapshot::write_project_file(disk, content); !ok) {
      std::string outcome = put_back();
      return fmt::format("write {}: {} ({})", shown, ok.error().one_line(), outcome);
    }
    written.push_back({disk, before});
    return std::nullopt;
  };
  if (auto failed = write(dest->disk, dest_text, dest_before, to)) return std::unexpected(*failed);
  for (const auto& change : changes)
    if (auto failed = write(change.path.disk, change.new_text, change.old_text, change.rel)) return std::unexpected(*failed);
  if (auto failed = write(source->disk, remaining, *source_text, located.display)) return std::unexpected(*failed);

  // A move that leaves the project broken is put back, whatever it wrote.
  std::string verified;
  std::vector<std::string> faults;
  std::optional<TypeCheckRun> checked_after;
  // Errors after the move mean nothing without a list from before, so the second run happens only
  // when the first one ran.
  if (checked_before && checked_before->ran) checked_after = run_type_check(root, *checker);
  if (checked_after && checked_after->ran) {
    // Errors that were there before are left out, so a project that already failed its check can
    // still have symbols moved.
    faults = new_type_errors(checked_before->errors, checked_after->errors);
    verified = fmt::format("  verified: {} --noEmit found no new errors\n", *checker);
  } else {
    // Used when there is no checker or one of its runs did not take place. It needs the old and
    // new text of every written file, and the list of files mentioning the name that was gathered
    // before the writes.
    std::vector<WrittenText> texts = {{to, dest->disk, dest_before.value_or(""), dest_text},
                                      {located.display, source->disk, *source_text, remaining}};
    for (const auto& change : changes) texts.push_back({change.rel, change.path.disk, change.old_text, change.new_text});
    faults = structural_faults(root, texts, importer_paths, canon_source.value_or(fs::path()), *name);
    // Says why no type check stands behind the result. The second run's reason comes before the
    // first's, because a second run exists only when the first one went through.
    const std::string why = !checker                   ? "no type check configured"
                            : checked_after           ? checked_after->reason
                            : checked_before          ? checked_before->reason
                                                      : std::string();
    verified = fmt::format("  verified: the rewritten files parse and import {} from its new file ({})\n", *name, why);
  }
  // The rollback happens inside this return: `put_back` is called as an argument of the message,
  // and its outcome becomes the last line. Taking it out of the format call would leave the broken
  // files in place.
  if (!faults.empty()) {
    std::string listed;
    for (size_t i = 0; i < faults.size() && i < 10; ++i) listed += "\n  " + faults[i];
    if (faults.size() > 10) listed += fmt::format("\n  ... and {} more", faults.size() - 10);
    return std::unexpected(fmt::format("Move of {} rolled back: the project no longer checks after the rewrite "
                                       "({} problem{}):{}\n({})",
                                       *name, faults.size(), plural(faults.size()), listed, put_back()));
  }

  // The same files in the order they were written: destination, importers, source. Their number
  // matches the `k + 2` recorded with them.
  std::vector<std::string> files = {dest->rel};
  for (const auto& change : changes) files.push_back(change.path.rel);
  files.push_back(source->rel);
  record_provenance(state, "safe_move", "", "safe_move", files, k + 2, "ok");
  // The report was built before the writes, in the same code the dry run uses, so both runs
  // describe the move alike; only the verification and the closing line are added here.
  return out + verified + fmt::format("\n\u2705 Applied: {} files updated (src, dst, {} importer{}).\n", k + 2, k, plural(k));
}

}  // namespace handlers_refactor
