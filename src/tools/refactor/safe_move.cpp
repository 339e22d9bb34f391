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
#include "tools/refactor/refactor_common.h"

namespace handlers_refactor {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kGlobArgs = {"--glob", "*.ts", "--glob", "*.tsx", "--glob", "*.js",
                                            "--glob", "*.jsx", "--glob", "*.mjs", "--glob", "*.cjs"};

std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

std::string_view trim_start(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v");
  return b == std::string_view::npos ? std::string_view{} : s.substr(b);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::optional<fs::path> canonical_of(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return c;
}

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The canonical file a relative specifier names from `folder`.
std::optional<fs::path> resolve_specifier(const fs::path& folder, std::string_view specifier) {
  const std::string base = (folder / std::string(specifier)).string();
  for (std::string_view ext : {".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs", ""}) {
    const fs::path candidate = base + std::string(ext);
    if (is_regular(candidate)) return canonical_of(candidate);
    if (is_regular(candidate / "index.ts")) return canonical_of(candidate / "index.ts");
  }
  return std::nullopt;
}

std::string first_word(std::string_view piece) {
  piece = trim(piece);
  size_t end = piece.find_first_of(" \t\r\n");
  return std::string(piece.substr(0, end));
}

struct ImporterChange {
  std::string rel;
  snapshot::ProjectPath path;
  std::string old_text;
  std::string new_text;
  std::string note;
};

}  // namespace

std::string relative_import_path(const fs::path& folder, const fs::path& file) {
  std::vector<std::string> a, b;
  for (const auto& part : folder) a.push_back(part.string());
  for (const auto& part : file) b.push_back(part.string());
  size_t shared = 0;
  while (shared < a.size() && shared < b.size() && a[shared] == b[shared]) ++shared;
  std::vector<std::string> parts;
  for (size_t i = shared; i < a.size(); ++i)
    if (!a[i].empty()) parts.push_back("..");
  if (parts.empty()) parts.push_back(".");
  for (size_t i = shared; i < b.size(); ++i)
    if (!b[i].empty() && b[i] != "/" && b[i] != "." && b[i] != "..") parts.push_back(base::lossy_utf8(b[i]));
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  for (std::string_view ext : {".ts", ".js"})
    if (out.ends_with(ext)) return out.substr(0, out.size() - 3);
  for (std::string_view ext : {".tsx", ".jsx", ".mjs", ".cjs"})
    if (out.ends_with(ext)) return out.substr(0, out.size() - 4);
  return out;
}

mcp::ToolResult handle_code_safe_move(mcp::McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  auto name = handlers_core::optional_text(arguments, "name");
  if (!name) return std::unexpected(std::string("Missing name"));
  auto to_arg = handlers_core::optional_text(arguments, "to");
  if (!to_arg) return std::unexpected(std::string("Missing to"));
  std::string_view to_view = *to_arg;
  while (to_view.starts_with("./")) to_view.remove_prefix(2);
  const std::string to(to_view);
  const auto from = handlers_core::optional_text(arguments, "from");
  const std::optional<std::string> filter =
      from ? std::optional<std::string>(resolve_from_filter(state.root, *from)) : std::nullopt;
  const bool dry_run = !(arguments.is_object() && arguments.contains("dry_run") && arguments["dry_run"] == false);
  const fs::path& root = state.root;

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
  const bool dest_existed = fs::symlink_status(dest->disk, ec).type() != fs::file_type::not_found && !ec;
  if (!mcp::is_js_ts_path(to))
    return std::unexpected(
        fmt::format("Destination must be a TS/JS file ({}); other languages aren't supported yet.", to));

  std::vector<backend::FunctionRow> rows;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    auto functions = (*access)->list_functions();
    if (!functions) return handlers_core::backend_failure(functions.error());
    rows = std::move(*functions);
  }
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
  if (span.end_line < span.start_line || span.start_line < 0)
    return std::unexpected(fmt::format("Invalid span for {}: {}..{}", *name, span.start_line, span.end_line));
  const LocatedFunction located = locate_span(root, span);
  auto source = snapshot::confine_project_path(root, located.absolute.string());
  if (!source) return std::unexpected("Refused: " + source.error().one_line());
  if (located.display == to || source->rel == dest->rel)
    return std::unexpected(fmt::format("Source and destination are the same file: {}", located.display));

  // From the first read to the last write, no other writer runs.
  std::optional<snapshot::WriterLock> lock;
  if (!dry_run) {
    auto held = snapshot::WriterLock::acquire(root);
    if (!held) return std::unexpected(held.error().one_line());
    lock.emplace(std::move(*held));
  }
  auto source_text = base::read_file(source->disk);
  if (source_text && !base::is_valid_utf8(*source_text)) source_text = base::fail("stream did not contain valid UTF-8");
  if (!source_text) return std::unexpected(fmt::format("read {}: {}", located.display, source_text.error().one_line()));
  std::vector<std::string> lines = handlers_quality::lines_owned(*source_text);
  const auto start = static_cast<size_t>(span.start_line), end = static_cast<size_t>(span.end_line);
  if (end >= lines.size())
    return std::unexpected(
        fmt::format("Span {}..{} exceeds {} ({} lines).", span.start_line, span.end_line, located.display, lines.size()));

  size_t b = start;
  while (b > 0) {
    const std::string_view above = trim(lines[b - 1]);
    if (above.starts_with("//") || above.starts_with("/*") || above.starts_with("*") || above.starts_with("@") ||
        above.ends_with("*/"))
      --b;
    else
      break;
  }
  std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(b),
                                 lines.begin() + static_cast<std::ptrdiff_t>(end + 1));
  std::vector<std::string> rest(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(b));
  rest.insert(rest.end(), lines.begin() + static_cast<std::ptrdiff_t>(end + 1), lines.end());
  std::string remaining = join_lines(rest);
  for (size_t at; (at = remaining.find("\n\n\n")) != std::string::npos;) remaining.replace(at, 3, "\n\n");
  if (remaining.empty() || !remaining.ends_with('\n')) remaining += '\n';

  std::string dest_text;
  std::optional<std::string> dest_before;
  if (dest_existed) {
    auto read = base::read_file(dest->disk);
    if (read && !base::is_valid_utf8(*read)) read = base::fail("stream did not contain valid UTF-8");
    if (!read) return std::unexpected(fmt::format("read {}: {}", to, read.error().one_line()));
    dest_before = *read;
    dest_text = *read;
  }
  if (dest_text.empty() || !dest_text.ends_with('\n')) dest_text += '\n';
  if (!dest_text.ends_with("\n\n")) dest_text += '\n';
  const bool exports = std::any_of(block.begin(), block.end(),
                                   [](const std::string& l) { return trim_start(l).starts_with("export "); });
  if (!exports) {
    for (std::string& line : block) {
      const std::string_view body = trim_start(line);
      bool keyword = false;
      for (std::string_view k : {"function ", "class ", "async ", "const ", "let ", "var ", "interface ", "type "})
        keyword = keyword || body.starts_with(k);
      if (keyword) {
        line = line.substr(0, line.size() - body.size()) + "export " + std::string(body);
        break;
      }
    }
  }
  dest_text += join_lines(block);
  if (!dest_text.ends_with('\n')) dest_text += '\n';

  std::vector<std::string> importer_paths;
  std::vector<std::string> search = {"-l", "--word-regexp"};
  search.insert(search.end(), kGlobArgs.begin(), kGlobArgs.end());
  search.push_back("--");
  search.push_back(escape_pattern(*name));
  if (auto found = run_rg(root, search); found && found->exit_code == 0)
    for (const std::string& line : output_lines(found->stdout_text))
      if (!line.empty()) importer_paths.push_back(line);

  // Canonical paths in one form: a destination that does not exist yet is
  // its folder's resolved path plus its name, so dry and real runs agree.
  const std::optional<fs::path> canon_source = canonical_of(source->disk);
  const fs::path canon_dest = dest->disk;
  auto pattern = base::Regex::compile(
      R"((?m)^(?P<indent>\s*)import\s*(?P<spec>\{[^}]*\})\s*from\s*['"](?P<path>[^'"]+)['"]\s*;?\s*$)");
  std::vector<ImporterChange> changes;
  for (const std::string& importer : importer_paths) {
    auto path = snapshot::confine_project_path(root, importer);
    if (!path || path->rel == source->rel || path->rel == dest->rel) continue;
    auto text = base::read_file(path->disk);
    if (!text || !base::is_valid_utf8(*text) || !pattern || !canon_source) continue;
    const fs::path folder = path->disk.parent_path();
    std::string rewritten, note;
    size_t copied = 0;
    for (const auto& match : pattern->find_all(*text)) {
      rewritten.append(*text, copied, match.begin() - copied);
      copied = match.end();
      const std::string indent(match.group(1)), spec(match.group(2)), specifier(match.group(3));
      std::string replacement(match.text());
      auto resolved = specifier.starts_with('.') ? resolve_specifier(folder, specifier) : std::nullopt;
      if (resolved && *resolved == *canon_source) {
        std::string_view inner = spec;
        while (inner.starts_with('{')) inner.remove_prefix(1);
        while (inner.ends_with('}')) inner.remove_suffix(1);
        std::vector<std::string> pieces;
        for (size_t from_at = 0; from_at <= inner.size();) {
          size_t comma = inner.find(',', from_at);
          std::string piece(trim(inner.substr(from_at, comma == std::string_view::npos ? std::string_view::npos : comma - from_at)));
          if (!piece.empty()) pieces.push_back(piece);
          if (comma == std::string_view::npos) break;
          from_at = comma + 1;
        }
        auto moved = std::find_if(pieces.begin(), pieces.end(), [&](const std::string& p) { return first_word(p) == *name; });
        if (moved != pieces.end()) {
          const std::string new_path = relative_import_path(folder, canon_dest);
          if (pieces.size() == 1) {
            replacement = fmt::format("{}import {{ {} }} from '{}';", indent, *moved, new_path);
            note = fmt::format("rewrite path: {} \u2192 {}", specifier, new_path);
          } else {
            std::string kept;
            for (const auto& p : pieces)
              if (first_word(p) != *name) kept += (kept.empty() ? "" : ", ") + p;
            replacement = fmt::format("{}import {{ {} }} from '{}';\n{}import {{ {} }} from '{}';", indent, kept,
                                      specifier, indent, *moved, new_path);
            note = fmt::format("split import: keep {{ {} }} on '{}', add {{ {} }} from '{}'", kept, specifier, *name,
                               new_path);
          }
        }
      }
      rewritten += replacement;
    }
    rewritten.append(*text, copied);
    if (!note.empty()) changes.push_back({importer, *path, *text, std::move(rewritten), std::move(note)});
  }

  const size_t k = changes.size();
  std::string out = fmt::format("\U0001f69a SAFE MOVE \u2014 {} ({}:{}) \u2192 {}\nMode: {}\n", *name, located.display,
                                span.start_line + 1, to, dry_run ? "DRY RUN" : "APPLY");
  out += fmt::format("  source span: lines {}..{} ({} lines including doc/decorators)\n", b + 1, end + 1, end + 1 - b);
  out += fmt::format("  importers to rewrite: {}\n", k);
  for (const auto& change : changes) out += fmt::format("    - {}: {}\n", change.rel, change.note);
  if (k == 0) out += "    (none \u2014 symbol is internal to its file)\n";
  if (dry_run) {
    if (!dest_existed) out += fmt::format("\n  destination '{}' will be created (does not exist yet)\n", to);
    return out + "\nDRY RUN \u2014 no files written. Pass dry_run=false to apply.\n";
  }

  std::vector<std::string> guarded = {dest->lexical_rel, dest->rel, source->rel};
  for (const auto& change : changes) guarded.push_back(change.path.rel);
  if (auto refusal = check_danger_zone(state, guarded)) return std::unexpected(*refusal);

  // Destination first, then importers, then the source: until the source is
  // rewritten the block is still in it. On a failure everything written so
  // far is put back (a new destination and its new folders removed).
  std::vector<fs::path> created_dirs;
  for (fs::path dir = dest->disk.parent_path(); !fs::exists(dir, ec); dir = dir.parent_path())
    created_dirs.push_back(dir);
  if (!created_dirs.empty()) {
    base::make_folders(dest->disk.parent_path(), base::kProjectFolderMode, ec);
    if (ec) return std::unexpected(fmt::format("create dir {}: {}", dest->disk.parent_path().string(), ec.message()));
  }
  struct Written {
    fs::path disk;
    std::optional<std::string> before;
  };
  std::vector<Written> written;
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
      fs::remove(dir, rm);
    }
    return failures.empty() ? "every file written was put back"
                            : fmt::format("putting back failed for {}", fmt::join(failures, "; "));
  };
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

  std::vector<std::string> files = {dest->rel};
  for (const auto& change : changes) files.push_back(change.path.rel);
  files.push_back(source->rel);
  record_provenance(state, "safe_move", "", "safe_move", files, k + 2, "ok");
  return out + fmt::format("\n\u2705 Applied: {} files updated (src, dst, {} importer{}).\n", k + 2, k, plural(k));
}

}  // namespace handlers_refactor
