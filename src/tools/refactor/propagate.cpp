// See propagate.h.
#include "tools/refactor/propagate.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "snapshot/project_path.h"
#include "tools/navigation/conventions.h"
#include "tools/refactor/hit_syntax.h"
#include "tools/refactor/refactor_common.h"

namespace handlers_refactor {

namespace {

// Returns a view into `s`, empty when there is nothing but whitespace; the caller must keep the
// text alive.
std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}

// Changes A to Z alone, independent of locale; bytes of multi-byte characters pass through
// untouched.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// True unless the byte at `at` is a UTF-8 continuation byte (10xxxxxx). In "é", two bytes long,
// offsets 0 and 2 are boundaries and 1 is not. The end of the text counts as one; anything past it
// doesn't.
bool is_boundary(std::string_view text, size_t at) {
  return at <= text.size() && (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Nineteen digits are at most 9999999999999999999, which still fits in 64 bits, so the loop
  // below can't overflow.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Line and column are 1-based as rg prints them; column 0 means the line carried none.
struct Hit {
  std::string path;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// `src/a.ts:12:5:foo(x)` gives src/a.ts, 12 and 5. With need_column false, `src/a.ts:12:foo(x)` is
// accepted too: "foo(x)" is no number, so the column becomes 0. With need_column true, a valid
// column and the colon after it are both required.
std::optional<Hit> parse_hit(std::string_view line, bool need_column) {
  const size_t a = line.find(':');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = line.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto number = parse_unsigned(line.substr(a + 1, b - a - 1));
  if (!number) return std::nullopt;
  const size_t c = line.find(':', b + 1);
  auto column = parse_unsigned(line.substr(b + 1, c == std::string_view::npos ? std::string_view::npos : c - b - 1));
  if (need_column && (!column || c == std::string_view::npos)) return std::nullopt;
  return Hit{std::string(line.substr(0, a)), *number, column.value_or(0)};
}

// rg's lines in file, line and column order: it prints each file's matches
// as its threads finish, so without sorting the list (and which hits the
// limit keeps) would change from one call to the next.
std::vector<std::string> hits_in_order(std::string_view output) {
  std::vector<std::pair<std::tuple<std::string, std::uint64_t, std::uint64_t>, std::string>> keyed;
  for (std::string& raw : output_lines(output)) {
    std::optional<Hit> hit = parse_hit(raw, false);
    // A line that can't be parsed is sorted by its whole text. `raw` is copied into the key here
    // because the next line moves it away.
    auto key = hit ? std::tuple(std::move(hit->path), hit->line, hit->column) : std::tuple(raw, std::uint64_t{0}, std::uint64_t{0});
    keyed.emplace_back(std::move(key), std::move(raw));
  }
  // Stable, so lines with equal keys stay in the order rg gave them.
  std::ranges::stable_sort(keyed, {}, [](const auto& entry) -> const auto& { return entry.first; });
  std::vector<std::string> lines;
  lines.reserve(keyed.size());
  for (auto& entry : keyed) lines.push_back(std::move(entry.second));
  return lines;
}

// Whether the text before a hit may close a string or a comment that a
// line above opened (a triple quote, a backtick, `*/`): the line alone then
// reads what follows as still inside it.
bool may_close_above(std::string_view before) {
  return before.find("\"\"\"") != std::string_view::npos || before.find("'''") != std::string_view::npos ||
         before.find('`') != std::string_view::npos || before.find("*/") != std::string_view::npos;
}

}  // namespace

// `column` is a zero-based byte offset. One pass over the text before it tracks whether a string
// or block comment is open, then the words in front of the hit tell a declaration from a call.
// Neither file nor language is known here, so the marks of several languages are tried together.
HitClass classify_hit(std::string_view line, std::size_t column) {
  // Stops at the hit: quotes and comment marks after it can't change what the hit is in.
  const size_t end = std::min(line.size(), column);
  bool in_block = false;
  char quote = 0;
  bool escaped = false;
  for (size_t i = 0; i < end; ++i) {
    const char c = line[i];
    if (in_block) {
      if (c == '*' && i + 1 < end && line[i + 1] == '/') {
        in_block = false;
        ++i;
      }
    } else if (quote) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '#') {
      return HitClass::InComment;
    } else if (c == '/' && i + 1 < end && line[i + 1] == '/') {
      return HitClass::InComment;
    } else if (c == '/' && i + 1 < end && line[i + 1] == '*') {
      in_block = true;
      ++i;
    }
  }
  // Whatever is still open at the hit's column encloses it, so this comes before any look at
  // keywords.
  if (in_block) return HitClass::InComment;
  if (quote) return HitClass::InString;
  const std::string_view before = column <= line.size() && is_boundary(line, column) ? trim(line.substr(0, column)) : "";
  for (std::string_view k : {"fn", "def", "func", "class", "function"}) {
    if (before == k) return HitClass::Definition;
    // The keyword must be a word of its own: `export function` ends in " function" and counts,
    // `myfunc` doesn't.
    if (before.size() > k.size() && before.ends_with(k) && before[before.size() - k.size() - 1] == ' ')
      return HitClass::Definition;
  }
  const std::string_view whole = trim(line);
  // A line that opens a body, with nothing but modifiers before the name, reads as a method: `
  // render() {` does, while `if (render(x)) {` has "if (" in front and stays a call.
  if (whole.ends_with('{') || whole.ends_with(':')) {
    for (std::string_view m : {"", "pub", "async", "public", "static", "private", "protected", "pub(crate)",
                               "public async", "public static", "private async", "private static", "protected async",
                               "protected static"})
      if (before == m) return HitClass::MethodDef;
  }
  return HitClass::Call;
}

bool is_doc_file(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return false;
  const size_t dot = name.find_last_of('.');
  // A leading dot starts a hidden file's name, not an extension, so `.txt` is not a document by
  // this test.
  if (dot != std::string_view::npos && dot != 0) {
    const std::string ext = lower_ascii(name.substr(dot + 1));
    for (std::string_view e : {"md", "mdx", "rst", "txt", "org", "text", "adoc", "markdown", "asciidoc"})
      if (ext == e) return true;
  }
  // Known names count under other extensions as well: `README.old` has the stem readme and is a
  // document.
  const std::string stem = lower_ascii(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
  for (std::string_view s : {"readme", "notice", "license", "licence", "authors", "changelog", "contributing",
                             "code_of_conduct"})
    if (stem == s) return true;
  return false;
}

// Returns the call's text from the name through its closing parenthesis, and the text between the
// parentheses, both trimmed.
std::optional<std::pair<std::string, std::string>> extract_call_arguments(const std::vector<std::string>& lines,
                                                                         std::size_t index, std::size_t column,
                                                                         std::string_view name) {
  if (index >= lines.size()) return std::nullopt;
  const std::string& first = lines[index];
  // The name is searched for within 20 bytes on either side of the column rather than expected
  // exactly at it. For column 30 and a 3-byte name that is bytes 10 up to 53, cut to the line's
  // length. An edge that falls inside a multi-byte character gives no result.
  const size_t from = column > 20 ? column - 20 : 0;
  const size_t to = std::min(first.size(), column + name.size() + 20);
  if (from > to || !is_boundary(first, from) || !is_boundary(first, to)) return std::nullopt;
  const size_t found = std::string_view(first).substr(from, to - from).find(name);
  if (found == std::string_view::npos) return std::nullopt;
  const size_t g = from + found;
  size_t p = g + name.size();
  while (p < first.size() && (first[p] == ' ' || first[p] == '\t')) ++p;
  // Spaces and tabs may stand between name and parenthesis, but a parenthesis on the next line
  // isn't looked for.
  if (p >= first.size() || first[p] != '(') return std::nullopt;
  int depth = 0;
  char quote = 0;
  bool escaped = false;
  // Reads the hit's line and at most 8 more. `quote` and `depth` carry over from line to line, so
  // arguments and strings may span them.
  for (size_t k = index; k < lines.size() && k <= index + 8; ++k) {
    const std::string& line = lines[k];
    // Starts on the opening parenthesis itself, which takes depth to 1. In `foo(a, bar(1), ")")`
    // depth goes 1, 2, 1, the quoted parenthesis is skipped, and the last one reaches 0.
    for (size_t j = k == index ? p : 0; j < line.size(); ++j) {
      const char c = line[j];
      if (quote) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'' || c == '`') quote = c;
      else if (c == '(') ++depth;
      else if (c == ')' && --depth == 0) {
        std::string call, args;
        if (k == index) {
          call = first.substr(g, j - g + 1);
          args = first.substr(p + 1, j - p - 1);
        } else {
          // Over several lines the text is put together from the rest of the first line, the whole
          // lines between, and the last line up to the parenthesis; only `call` keeps that
          // parenthesis.
          call = first.substr(g) + "\n";
          args = first.substr(p + 1) + "\n";
          for (size_t m = index + 1; m < k; ++m) {
            call += lines[m] + "\n";
            args += lines[m] + "\n";
          }
          call += line.substr(0, j + 1);
          args += line.substr(0, j);
        }
        return std::make_pair(std::string(trim(call)), std::string(trim(args)));
      }
    }
  }
  // Not closed within the lines allowed. The handler then shows the trimmed line with empty
  // arguments.
  return std::nullopt;
}

// Runs the rg searches, reads the hit files, sorts hits into call sites, definitions and mentions,
// and returns a heading followed by a JSON document.
mcp::ToolResult handle_code_propagate(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto symbol = handlers_core::optional_text(arguments, "symbol");
  if (!symbol) return std::unexpected(std::string("Missing 'symbol'"));
  const auto file_filter = handlers_core::optional_text(arguments, "file");
  const std::int64_t context_raw = handlers_core::integer_or(arguments, "context_lines", 0);
  const std::uint64_t context = context_raw < 0 ? 0 : static_cast<std::uint64_t>(context_raw);
  const std::int64_t limit_raw = handlers_core::integer_or(arguments, "limit", 100);
  // A negative limit falls back to 100, while 0 is kept and lets no plain call through.
  const std::uint64_t limit = limit_raw < 0 ? 100 : static_cast<std::uint64_t>(limit_raw);
  const bool include_indirect = handlers_core::boolean_or(arguments, "include_indirect", true);
  const bool compact = handlers_core::boolean_or(arguments, "compact", false);
  const auto& root = state.root;

  // The probe runs beside the call search (its answer still decides first),
  // and the indirect search beside the reading of the call hits' files.
  std::optional<base::ProcessOutput> probe;
  // The thread writes `probe` through a reference, so nothing may read it before the join below.
  std::jthread probing([&] { probe = run_rg(root, {"--version"}); });
  const std::string word = rg_word_pattern(*symbol, true);
  const std::string call_pattern = fmt::format("{}\\s*\\(", word);
  auto calls = run_rg(root, {"--vimgrep", "--no-heading", "-e", call_pattern});
  probing.join();
  if (!probe)
    return std::unexpected(std::string(
        "code_propagate requires ripgrep (rg) which is not installed or not on PATH.\nInstall ripgrep: `apt install "
        "ripgrep`  (Debian/Ubuntu)  |  `dnf install ripgrep`  (Fedora)  |  `cargo install ripgrep`"));
  // Tested after the probe, so a missing rg gets the message with install hints rather than this
  // one.
  if (!calls) return std::unexpected(std::string("ripgrep failed: the program could not be started"));
  // Declared before the thread that fills it: on an early return the jthread is destroyed first
  // and joins while `indirect` still exists.
  std::optional<base::ProcessOutput> indirect;
  std::jthread indirect_search;
  if (include_indirect)
    indirect_search = std::jthread([&] {
      // Finds `f.call(`, `f.apply(` and `f.bind(`, which the call pattern misses because the name
      // isn't followed directly by a parenthesis.
      indirect = run_rg(root, {"--vimgrep", "--no-heading", "-e", fmt::format("{}\\.(?:call|apply|bind)\\s*\\(", word)});
    });

  // Each hit file is read once and kept whole, with where its lines start;
  // a line becomes its own string only where an answer quotes it.
  struct FileLines {
    std::string text;
    // Offsets rather than views, because moving the struct may move a short string's bytes and
    // would leave views dangling.
    std::vector<std::pair<size_t, size_t>> spans;  // [begin, end) of each line, without "\r\n"
    size_t size() const { return spans.size(); }
    // No range check: callers compare the 1-based hit line with size() first. The view points into
    // `text`.
    std::string_view operator[](size_t i) const {
      return std::string_view(text).substr(spans[i].first, spans[i].second - spans[i].first);
    }
  };
  auto split_lines = [](base::Result<std::string> text) -> std::optional<FileLines> {
    // A file that can't be read and one that isn't UTF-8 are treated alike, and their hits are
    // dropped later.
    if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
    FileLines file{std::move(*text), {}};
    const std::string_view all = file.text;
    size_t at = 0;
    // "a\r\nb\n" gives the spans [0,1) and [3,4): the carriage return is cut off and a final
    // newline adds no empty line. An empty file has no lines.
    while (at < all.size()) {
      size_t nl = all.find('\n', at);
      size_t end = nl == std::string_view::npos ? all.size() : nl;
      size_t stop = end > at && all[end - 1] == '\r' ? end - 1 : end;
      file.spans.emplace_back(at, stop);
      if (nl == std::string_view::npos) break;
      at = nl + 1;
    }
    return file;
  };
  const snapshot::ProjectPathResolver resolver(root);
  // A std::map keeps its entries in place when others are added, so the pointers lines_of returns
  // and the views into their text stay valid.
  std::map<std::string, FileLines> cache;
  std::map<std::string, bool> unreadable;
  // Answers from the cache or the list of failures first, so a file that failed isn't read again
  // for its next hit.
  auto lines_of = [&](const std::string& path) -> const FileLines* {
    if (auto it = cache.find(path); it != cache.end()) return &it->second;
    if (unreadable.contains(path)) return nullptr;
    auto file = split_lines(resolver.read(path));
    if (!file) {
      unreadable[path] = true;
      return nullptr;
    }
    return &cache.emplace(path, std::move(*file)).first->second;
  };
  // Every hit file is needed (each hit is looked up): read them all at
  // once on a few threads, then the hits are taken in order as before.
  {
    std::vector<std::string> wanted;
    std::set<std::string> listed;
    auto want = [&](const std::optional<base::ProcessOutput>& output, bool need_column) {
      if (!output) return;
      for (const std::string& raw : output_lines(output->stdout_text)) {
        auto hit = parse_hit(raw, need_column);
        if (!hit) continue;
        if (file_filter && !file_filter->empty() && hit->path.find(*file_filter) == std::string::npos) continue;
        // `listed` lets a path in once, so `wanted` has no duplicates and no two threads read the
        // same file.
        if (listed.insert(hit->path).second) wanted.push_back(hit->path);
      }
    };
    std::vector<std::optional<FileLines>> read;
    auto read_wanted = [&] {
      const std::size_t from = read.size();
      // Resized before the threads start, so each writes its own slot and the vector can't
      // reallocate under them. With 5 files from the first round and 2 new ones, `from` is 5 and
      // just slots 5 and 6 are filled.
      read.resize(wanted.size());
      for_each_in_parallel(wanted.size() - from,
                           [&](std::size_t i) { read[from + i] = split_lines(resolver.read(wanted[from + i])); });
    };
    want(calls, true);
    read_wanted();
    // The call hits' files are read while this search may still be running; it must end before
    // `indirect` is looked at in the next line.
    if (indirect_search.joinable()) indirect_search.join();
    want(indirect, false);
    read_wanted();
    // The maps are filled here on one thread, after the parallel reads are done, so they need no
    // lock.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (read[i]) cache.emplace(wanted[i], std::move(*read[i]));
      else unreadable[wanted[i]] = true;
    }
  }
  // The lines a call's arguments may run over (the hit's and the 8 after).
  auto window_from = [](const FileLines& lines, std::uint64_t i) {
    std::vector<std::string> window;
    // Uses the same reach of 8 further lines as extract_call_arguments, and copies just these
    // lines instead of the whole file.
    for (std::uint64_t k = i; k < lines.size() && k <= i + 8; ++k) window.emplace_back(lines[k]);
    return window;
  };

  nlohmann::json callsites = nlohmann::json::array(), definitions = nlohmann::json::array(),
                 mentions = nlohmann::json::array(), summary = nlohmann::json::object(),
                 by_file = nlohmann::json::object(), import_lines = nlohmann::json::object();
  // A key appears in the summary with its first hit, so kinds without hits are absent rather than
  // 0.
  auto raise = [&](const char* key) { summary[key] = summary.value(key, 0) + 1; };
  auto mention = [&](const Hit& hit, std::string_view line, const char* kind) {
    mentions.push_back({{"file", hit.path}, {"kind", kind}, {"line", hit.line}, {"snippet", std::string(trim(line))}});
  };
  // `i` is zero-based and must be below lines.size(), which the caller has checked; the
  // subtraction for `until` relies on it.
  auto context_of = [&](const FileLines& lines, std::uint64_t i) {
    nlohmann::json before = nlohmann::json::array(), after = nlohmann::json::array();
    const std::uint64_t from = i > context ? i - context : 0;
    for (std::uint64_t k = from; k < i; ++k) before.push_back(std::string(lines[k]));
    // Compares what is left with `context` instead of adding first, so a huge context can't
    // overflow. With 10 lines, i = 8 and context = 3, one line is left, `until` is 10, and the
    // context is rows 5 to 7 before and row 9 after.
    const std::uint64_t until = lines.size() - (i + 1) > context ? i + 1 + context : lines.size();
    for (std::uint64_t k = i + 1; k < until; ++k) after.push_back(std::string(lines[k]));
    return std::make_pair(before, after);
  };
  const std::vector<std::string> call_output = hits_in_order(calls->stdout_text);
  // The hits past the limit that the line alone reads as calls: unparsed,
  // they are neither counted as call sites nor told apart from the
  // declarations and comments among them, and the counts above say so.
  std::uint64_t unread = 0;
  // The files whose hits the line alone reads as calls, up to the limit's
  // worth of them: each is parsed once, ahead and several at a time.
  HitSyntax syntax;
  {
    std::vector<std::pair<std::string, std::string_view>> ahead;
    std::set<std::string> seen;
    std::uint64_t read_as_calls = 0;
    for (const std::string& raw : call_output) {
      // Hits past this point would be dropped unread by the main loop, so their files aren't
      // collected for parsing.
      if (read_as_calls >= limit) break;
      auto hit = parse_hit(raw, true);
      if (!hit || (file_filter && !file_filter->empty() && hit->path.find(*file_filter) == std::string::npos)) continue;
      const auto* lines = lines_of(hit->path);
      if (!lines || hit->line == 0 || hit->line > lines->size() || is_doc_file(hit->path)) continue;
      if (classify_hit((*lines)[hit->line - 1], hit->column > 0 ? hit->column - 1 : 0) != HitClass::Call) continue;
      ++read_as_calls;
      // One entry per file, with a view into the cached text, which must not change while `syntax`
      // works on it.
      if (seen.insert(hit->path).second) ahead.emplace_back(hit->path, lines->text);
    }
    syntax.parse_ahead(ahead);
  }
  for (const std::string& raw : call_output) {
    auto hit = parse_hit(raw, true);
    if (!hit) continue;
    if (file_filter && !file_filter->empty() && hit->path.find(*file_filter) == std::string::npos) continue;
    const auto* lines = lines_of(hit->path);
    // rg read the file earlier than this code did, so a line number may lie past the end if the
    // file changed in between.
    if (!lines || hit->line == 0 || hit->line > lines->size()) continue;
    const std::uint64_t i = hit->line - 1;
    const std::string_view line = (*lines)[i];
    // Comes before the classification: in prose, quotes and keywords say nothing about code, so a
    // hit there is a mention whatever its line looks like.
    if (is_doc_file(hit->path)) {
      raise("in_doc");
      mention(*hit, line, "in_doc");
      continue;
    }
    // rg counts bytes from 1, classify_hit from 0.
    const size_t column = hit->column > 0 ? hit->column - 1 : 0;
    HitClass kind = classify_hit(line, column);
    // A string or comment verdict is checked again only if the text before the hit might close
    // something opened on an earlier line; otherwise the line's own reading stands.
    if ((kind == HitClass::InString || kind == HitClass::InComment) && may_close_above(line.substr(0, column)))
      kind = syntax.recheck(hit->path, lines->text, i, column, symbol->size(), kind);
    // The line alone cannot see a comment or string opened above it, nor a
    // declaration that no keyword introduces; the file's tree can.
    // Past the limit a call is dropped unread, so its file is not parsed.
    if (kind == HitClass::Call && callsites.size() < limit)
      kind = syntax.class_of(hit->path, lines->text, i, column, symbol->size());
    if (kind == HitClass::InComment) { raise("in_comment"); mention(*hit, line, "in_comment"); continue; }
    if (kind == HitClass::InString) { raise("in_string"); mention(*hit, line, "in_string"); continue; }
    // Definitions go on a list of their own and don't use up the limit.
    if (kind == HitClass::Definition) {
      raise("definitions");
      definitions.push_back({{"file", hit->path}, {"line", hit->line}, {"signature", std::string(trim(line))}});
      continue;
    }
    // The fallback for a method definition, and for a call whose arguments can't be cut out.
    std::string current(trim(line)), args;
    if (kind == HitClass::MethodDef) {
      raise("method_defs");
    } else {
      // Applies to calls alone. A method definition is still added past the limit, yet it takes up
      // a place in `callsites` and so counts towards it.
      if (callsites.size() >= limit) {
        ++unread;
        continue;
      }
      // The window begins at the hit's line, hence index 0.
      if (auto found = extract_call_arguments(window_from(*lines, i), 0, column, *symbol))
        std::tie(current, args) = *found;
      raise("callsites");
    }
    // Counts what goes into `callsites`, so `files_affected` leaves out files that have nothing
    // but definitions or mentions.
    by_file[hit->path] = by_file.value(hit->path, 0) + 1;
    auto [before, after] = context_of(*lines, i);
    callsites.push_back({{"args_text", args}, {"col", hit->column}, {"ctx_after", after}, {"ctx_before", before},
                         {"current_call", current}, {"file", hit->path},
                         {"kind", kind == HitClass::MethodDef ? "method_def" : "call"}, {"line", hit->line}});
  }
  // These hits become mentions without a look at their syntax, and the limit doesn't apply to
  // them.
  if (indirect) {
    for (const std::string& raw : hits_in_order(indirect->stdout_text)) {
      auto hit = parse_hit(raw, false);
      if (!hit) continue;
      if (file_filter && !file_filter->empty() && hit->path.find(*file_filter) == std::string::npos) continue;
      const auto* lines = lines_of(hit->path);
      if (!lines || hit->line == 0 || hit->line > lines->size()) continue;
      raise("indirect");
      mention(*hit, (*lines)[hit->line - 1], "indirect");
    }
  }
  std::uint64_t hidden = 0;
  if (!compact) {
    // Looks for lines that begin with an import-like keyword and name the symbol later on. The
    // first such line of a file is kept, and the files searched are the cached ones, so those with
    // hits.
    if (auto imports = base::Regex::compile("^\\s*(?:import|from|use|require|using).*" + pcre_word_pattern(*symbol))) {
      for (const auto& [path, lines] : cache)
        for (size_t k = 0; k < lines.size(); ++k)
          if (imports->is_match(lines[k])) {
            import_lines[path] = std::string(trim(lines[k]));
            break;
          }
    }
    // The same pattern counted again with ignore rules off. --count-matches counts matches and
    // --vimgrep prints a line per match, so the two totals compare: 12 here against 9 lines above
    // gives 3 hidden. Neither total applies the file filter.
    if (auto counted = run_rg(root, {"--no-ignore", "--count-matches", "-e", call_pattern})) {
      std::uint64_t total = 0;
      for (const std::string& line : output_lines(counted->stdout_text)) {
        // The count follows the last colon, so colons in the path do no harm.
        const size_t colon = line.rfind(':');
        if (auto n = parse_unsigned(colon == std::string::npos ? line : line.substr(colon + 1))) total += *n;
      }
      if (total > call_output.size()) {
        hidden = total - call_output.size();
        summary["excluded_by_gitignore"] = hidden;
      }
    }
  }

  std::string signature;
  {
    // The block limits how long `access` is held: it ends once the signature is known, before the
    // document is put together.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    // The first of the name's nodes in id order, as the whole list gives
    // them, read through the index on names.
    auto nodes = (*access)->nodes_named_or_with_ids({*symbol}, {});
    if (!nodes) return handlers_core::backend_failure(nodes.error());
    for (const auto& node : *nodes) {
      // Nodes of other types with the same name are passed over, and the first class, method or
      // function decides the signature.
      if (node.name != *symbol || (node.node_type != "CLASS" && node.node_type != "METHOD" && node.node_type != "FUNCTION"))
        continue;
      signature = fmt::format("{} (defined at {}:{})", node.name, node.file_path, node.start_line + 1);
      break;
    }
  }
  // A symbol the graph doesn't know isn't an error; the text search still has its results to give.
  if (signature.empty()) signature = fmt::format("{} (definition not found in graph)", *symbol);

  nlohmann::json doc;
  doc["symbol"] = *symbol;
  doc["current_signature"] = signature;
  doc["callsites"] = callsites;
  doc["files_affected"] = by_file.size();
  doc["by_file"] = by_file;
  // The compact form leaves out the summary, definitions, mentions and import lines, so the unread
  // count moves to the top level there.
  if (compact) {
    doc["total_callsites"] = callsites.size();
    if (unread > 0) doc["unread_past_limit"] = unread;
  } else {
    if (unread > 0) summary["unread_past_limit"] = unread;
    doc["summary"] = summary;
    doc["definitions"] = definitions;
    doc["mentions"] = mentions;
    doc["import_lines"] = import_lines;
  }
  const std::string note = hidden > 0 ? fmt::format(" (+{} in .gitignored)", hidden) : std::string();
  std::string stopped;
  // The suggested limit is what was listed plus what was left: 100 call sites and 40 unread hits
  // give limit=140.
  if (unread > 0)
    stopped = fmt::format(
        "\u26a0 Stopped at limit={}: {} more hit(s) of `{}(` were not read, so the counts above are of the hits "
        "read (the rest may hold call sites, definitions and mentions); pass limit={} to read them all.\n",
        limit, unread, *symbol, callsites.size() + unread);
  // The heading's mention count covers documents, comments, strings and indirect uses together;
  // `stopped` is empty unless hits were left unread.
  return fmt::format("\U0001f501 CODE_PROPAGATE \u2014 {} callsites \u00b7 {} defs \u00b7 {} mentions across {} files{}\n",
                     callsites.size(), definitions.size(), mentions.size(), by_file.size(), note) +
         stopped + separator() + "\n" + json_document(doc);
}

}  // namespace handlers_refactor
