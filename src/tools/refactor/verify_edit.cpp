// See verify_edit.h.
#include "tools/refactor/verify_edit.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "mcp/declaration_extraction.h"
#include "snapshot/project_path.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/conventions.h"
#include "tools/refactor/function_lookup.h"
#include "tools/refactor/parse_errors.h"

namespace handlers_refactor {

namespace {

// Lines come back without their ending, LF or CRLF. A final newline adds no empty last line:
// "a\nb\n" gives two lines, "a\n\n" gives "a" and "", and empty text gives none. The span check in
// the handler relies on this count.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Takes the first match in the order the extractor yields them. Empty means that no declaration of
// that name was found in the text, which may be a whole file or only a fragment.
std::optional<mcp::SymbolDecl> first_named(std::string_view path, std::string_view text, std::string_view name) {
  for (auto& decl : mcp::extract_symbol_decls(path, text))
    if (decl.name == name) return decl;
  return std::nullopt;
}


// Signed, because closers can outnumber openers: "{ {" against one "}" gives +1, the reverse gives
// -1. It looks only at totals, not at order.
std::int64_t balance(std::string_view text, char open, char close) {
  return static_cast<std::int64_t>(std::count(text.begin(), text.end(), open)) -
         static_cast<std::int64_t>(std::count(text.begin(), text.end(), close));
}

}  // namespace

// One forward scan in which each branch moves `i` past a whole comment or literal, and only the
// last branch copies a character. The result is meant for counting brackets, not for display:
// removed pieces leave no space behind.
std::string strip_comments(std::string_view text, std::string_view path) {
  std::string lower(path);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const bool python = lower.ends_with(".py");
  std::string out;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (python && c == '#') {
      while (i < n && text[i] != '\n') ++i;
    } else if (python && (c == '\'' || c == '"') && text.substr(i, 3) == std::string(3, c)) {
      // Triple quotes must be tried before the plain quote branch, which would read the first two
      // quotes as an empty string and the third as the start of another.
      size_t end = text.find(std::string(3, c), i + 3);
      i = end == std::string_view::npos ? n : end + 3;
    } else if (c == '"' || c == '\'' || c == '`') {
      ++i;
      while (i < n) {
        // Skips the escaped character too, so \" does not end the literal. With a backslash as the
        // last character `i` lands one past `n`, which the `i < n` loop conditions tolerate.
        if (text[i] == '\\') { i += 2; continue; }
        if (text[i] == c) { ++i; break; }
        // A single or double quoted literal ends at the line break at the latest, so a stray
        // apostrophe hides only the rest of its line from the count. Backtick literals may span
        // lines.
        if (c != '`' && text[i] == '\n') { ++i; break; }
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::uint64_t count_signature_params(std::string_view signature) {
  const size_t open = signature.find('('), close = signature.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return 0;
  const std::string_view inner = signature.substr(open + 1, close - open - 1);
  if (inner.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) return 0;
  // Commas inside nested brackets belong to a type or default value. In "f(m: Map<K, V>, n)" the
  // first comma is at depth 1 and is skipped, the second is at depth 0 and counts, giving 2. The
  // ">" of an arrow lowers the depth with no opener: in "f(cb: () => void, n)" it is -1 at the
  // comma, hence the test `depth <= 0`.
  std::int64_t depth = 0;
  std::uint64_t commas = 0;
  for (char c : inner) {
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == '>' || c == ']' || c == '}') --depth;
    else if (c == ',' && depth <= 0) ++commas;
  }
  return commas + 1;
}

// Both request forms are first reduced to `old_text` and `new_text` for one target, and the checks
// after that are shared. An unexpected result means the comparison could not be made; a FAIL
// verdict is an ordinary result with its report.
mcp::ToolResult handle_code_verify_edit(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto name = handlers_core::optional_text(arguments, "name");
  const auto new_body = handlers_core::optional_text(arguments, "new_body");
  const auto file = handlers_core::optional_text(arguments, "file");
  const auto new_content = handlers_core::optional_text(arguments, "new_content");
  // Symbol mode wins when the arguments satisfy both forms.
  const bool symbol_mode = name && new_body;
  if (!symbol_mode && !(file && new_content))
    return std::unexpected(std::string("Either (name + new_body) or (file + new_content) must be provided."));

  std::string target, old_text, new_text;
  std::optional<mcp::SymbolDecl> old_decl, new_decl;
  if (symbol_mode) {
    const auto from = handlers_core::optional_text(arguments, "from");
    auto listed = stored_functions(state);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<backend::FunctionRow>& rows = *listed;
    const std::optional<std::string> filter =
        from ? std::optional<std::string>(resolve_from_filter(state.root, *from)) : std::nullopt;
    auto spans = matching_spans(rows, *name, filter);
    if (spans.empty()) return std::unexpected(fmt::format("Symbol '{}' not found.", *name));
    // Guessing between several definitions could check the body against the wrong file, so the
    // candidates are listed instead. Stored rows are zero-based, hence the + 1 for display.
    if (spans.size() > 1) {
      std::string list;
      for (const auto& s : spans) list += (list.empty() ? "" : "\n") + fmt::format("  - {}:{}", s.file_path, s.start_line + 1);
      return std::unexpected(
          fmt::format("Symbol '{}' is defined in {} files. Pass `from` to disambiguate:\n{}", *name, spans.size(), list));
    }
    const LocatedFunction located = locate_span(state.root, spans.front());
    target = located.display;
    auto text = base::read_file(located.absolute);
    // Invalid UTF-8 is turned into a read failure, so the next line reports both cases the same
    // way.
    if (text && !base::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
    if (!text) return std::unexpected(fmt::format("read {}: {}", target, text.error().one_line()));
    old_text = *text;
    const auto lines = split_lines(old_text);
    const auto start = static_cast<size_t>(std::max<std::int64_t>(located.span.start_line, 0));
    const auto end = static_cast<size_t>(std::max<std::int64_t>(located.span.end_line, 0));
    // `end` is the inclusive zero-based last row. In a file of 10 lines, 9 is the highest accepted
    // value; a stored span that reaches further no longer fits the text on disk.
    if (end >= lines.size()) return std::unexpected(fmt::format("Span exceeds file length for {}.", target));
    std::string old_lines;
    // Builds the whole edited file in memory while collecting the replaced lines. With 5 lines and
    // a span of rows 1 to 2, row 0 is copied, rows 1 and 2 go to `old_lines`, and at row 3 the new
    // body is written before that row is copied.
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i < start || i > end) {
        if (i == end + 1) new_text += *new_body + (new_body->ends_with('\n') ? "" : "\n");
        new_text += lines[i] + "\n";
      } else {
        old_lines += (i > start ? "\n" : "") + lines[i];
      }
    }
    // When the span ends on the last line, the loop never reaches row end + 1, so the body is
    // appended here. The two conditions exclude each other and the body goes in exactly once.
    if (end + 1 >= lines.size()) new_text += *new_body + (new_body->ends_with('\n') ? "" : "\n");
    // Both declarations are read from the function's own text, so another one of the same name
    // elsewhere in the file cannot be picked up. In file mode both stay empty, which skips the
    // parameter, signature and caller checks.
    old_decl = first_named(target, old_lines, *name);
    new_decl = first_named(target, *new_body, *name);
  } else {
    std::string_view rel = *file;
    while (rel.starts_with("./")) rel.remove_prefix(2);
    target = std::string(rel);
    // The path comes from the request, so it must pass the confinement check before anything is
    // read from disk.
    auto path = snapshot::confine_project_path(state.root, target);
    if (!path) return std::unexpected(fmt::format("read {}: {}", target, "path is outside the project root"));
    auto text = base::read_file(path->disk);
    if (text && !base::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
    if (!text) return std::unexpected(fmt::format("read {}: {}", target, text.error().one_line()));
    old_text = *text;
    new_text = *new_content;
  }

  std::vector<std::pair<std::string, std::string>> issues;
  const std::string old_stripped = strip_comments(old_text, target), new_stripped = strip_comments(new_text, target);
  for (auto [label, open, close] : {std::tuple{"braces", '{', '}'}, std::tuple{"parens", '(', ')'},
                                    std::tuple{"brackets", '[', ']'}}) {
    // The old and new differences are compared with each other, not with zero: a file that already
    // counts +1 passes if it still counts +1.
    const auto was = balance(old_stripped, open, close), now = balance(new_stripped, open, close);
    if (was != now)
      issues.emplace_back("FAIL", fmt::format("{} unbalanced (was {:+}, now {:+}) \u2014 likely truncated edit", label, was, now));
  }
  // Tree-sitter hands back a tree even for broken code, so the error and
  // missing nodes in it are what tell a broken edit apart.
  const auto old_errors = count_syntax_errors_in(target, old_text), new_errors = count_syntax_errors_in(target, new_text);
  // Errors that were there before are tolerated and only an increase fails: 2 before and 3 now
  // reports 1 new error. If either count is unavailable, the check is skipped.
  if (old_errors && new_errors && *new_errors > *old_errors) {
    const std::uint64_t added = *new_errors - *old_errors;
    issues.emplace_back("FAIL", fmt::format("tree-sitter detected {} new parse error{} ({} \u2192 {})", added,
                                            added == 1 ? "" : "s", *old_errors, *new_errors));
  }
  std::string callers_block;
  if (old_decl && new_decl) {
    const auto was = count_signature_params(old_decl->signature), now = count_signature_params(new_decl->signature);
    if (now < was)
      issues.emplace_back("WARN", fmt::format("param count dropped from {} to {} \u2014 existing callers may pass extra args", was, now));
    if (now > was)
      issues.emplace_back("WARN", fmt::format("param count grew from {} to {} \u2014 existing callers may be missing args", was, now));
    // Compares the signature text, so a renamed parameter or changed type is caught even when the
    // count is the same. Callers are looked up only in this case.
    if (old_decl->signature != new_decl->signature) {
      // The callers of the definition in this file, not of every function
      // of its name.
      const std::vector<std::string> callers = handlers_core::caller_names_of_definition(state, *name, target);
      if (!callers.empty()) {
        issues.emplace_back("WARN", fmt::format("signature changed; {} caller{} reference this symbol", callers.size(),
                                                callers.size() == 1 ? "" : "s"));
        callers_block = "\nCallers that may need updates:\n";
        // At most 20 names are listed, while the warning above gives the full number.
        for (size_t i = 0; i < callers.size() && i < 20; ++i) callers_block += fmt::format("  - {}\n", callers[i]);
      }
    }
  }
  // Searches the complete edited text rather than the new body alone.
  if (symbol_mode && !first_named(target, new_text, *name))
    issues.emplace_back("FAIL", fmt::format("symbol '{}' is no longer defined in the new content", *name));

  // One FAIL outweighs any number of warnings, and PASS requires an empty issue list.
  const bool fail = std::any_of(issues.begin(), issues.end(), [](const auto& i) { return i.first == "FAIL"; });
  const char* verdict = fail ? "FAIL" : issues.empty() ? "PASS" : "WARN";
  std::string out = fmt::format("\u2705 VERIFY EDIT \u2014 {}\n", verdict);
  out += fmt::format("  target: {}{}\n", target, symbol_mode ? fmt::format(" ({})", *name) : std::string());
  out += fmt::format("  size: {} \u2192 {} bytes\n", old_text.size(), new_text.size());
  if (old_decl && new_decl) {
    if (old_decl->signature == new_decl->signature) out += "  signature: unchanged\n";
    else out += fmt::format("  signature: {}  \u2192  {}\n", old_decl->signature, new_decl->signature);
  }
  if (issues.empty()) {
    out += "\nNo issues detected. Safe to apply.\n";
  } else {
    out += fmt::format("\n{} issue(s):\n", issues.size());
    for (const auto& [severity, message] : issues)
      out += fmt::format("  {} [{}] {}\n", severity == "FAIL" ? "\u274c" : "\u26a0\ufe0f ", severity, message);
  }
  // The caller list is kept apart from the issues so that it comes last; it is empty unless a
  // changed signature has callers.
  return out + callers_block;
}

}  // namespace handlers_refactor
