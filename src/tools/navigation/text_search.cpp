// Text search through rg or grep; see text_search.h.
#include "tools/navigation/text_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/process.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "index/stored_path.h"
#include "mcp/enum_argument.h"
#include "tools/navigation/grep_definitions.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

// A search that runs longer than this is stopped (with its process group),
// so one pathological pattern cannot hold a worker thread for good.
constexpr std::chrono::seconds kSearchTimeout{30};
constexpr std::chrono::seconds kProbeTimeout{10};

constexpr std::array<std::string_view, 7> kDefinitionKinds = {"fn def", "def", "class", "struct",
                                                              "interface", "type", "var"};

bool is_definition_kind(std::string_view kind) {
  return std::find(kDefinitionKinds.begin(), kDefinitionKinds.end(), kind) != kDefinitionKinds.end();
}

// Where `piece` first stands in `text` at or after `from`; memmem skips
// ahead far faster than a search for the first byte of a path.
size_t find_bytes(std::string_view text, std::string_view piece, size_t from) {
  if (from > text.size()) return std::string_view::npos;
  const void* at = ::memmem(text.data() + from, text.size() - from, piece.data(), piece.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

// Moves text[begin, end) to the front of `text` with every `from` in it
// replaced by `to`, and cuts the rest: one pass, with no second copy of a
// large output. `to` must not be longer than `from`, so what is written
// never reaches what is still to be read.
void replace_within(std::string& text, size_t begin, size_t end, std::string_view from, std::string_view to) {
  const std::string_view unread(text.data(), end);
  size_t write = 0;
  size_t read = begin;
  if (!from.empty()) {
    for (size_t at = find_bytes(unread, from, read); at != std::string_view::npos; at = find_bytes(unread, from, read)) {
      std::memmove(text.data() + write, text.data() + read, at - read);
      write += at - read;
      std::memcpy(text.data() + write, to.data(), to.size());
      write += to.size();
      read = at + from.size();
    }
  }
  std::memmove(text.data() + write, text.data() + read, end - read);
  text.resize(write + (end - read));
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Where the first byte at or after `at` with its high bit set stands (the
// text's size when there is none), eight bytes at a time.
size_t next_non_ascii(std::string_view text, size_t at) {
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (word & kHighBits) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

// A-Z to a-z, every other byte unchanged, eight bytes at a time: a byte
// is an upper-case letter when its high bit is clear and adding to its
// low seven bits carries into the high bit for 'A' but not past 'Z'.
void lower_ascii_letters_in_place(std::string& text) {
  constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t low = word & kLowBits;
    const std::uint64_t at_least_a = low + kOnes * (0x80 - 'A');
    const std::uint64_t beyond_z = low + kOnes * (0x7F - 'Z');
    const std::uint64_t upper = at_least_a & ~beyond_z & ~word & kHighBits;
    word |= upper >> 2;
    std::memcpy(text.data() + at, &word, sizeof word);
  }
  for (; at < text.size(); ++at)
    if (text[at] >= 'A' && text[at] <= 'Z') text[at] = static_cast<char>(text[at] - 'A' + 'a');
}

bool is_ascii(std::string_view text) { return next_non_ascii(text, 0) == text.size(); }

// The same verdict as base::is_valid_utf8, which decodes byte by byte:
// search output is nearly all ASCII, so runs of it are skipped in words
// and only the other sequences are checked.
bool is_valid_utf8_output(std::string_view text) {
  for (size_t at = next_non_ascii(text, 0); at < text.size(); at = next_non_ascii(text, at)) {
    const size_t length = base::utf8_sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The lower-cased text, in `buffer` so the loop over every output line
// reuses one allocation; ASCII text (nearly every line of code) needs no
// decoding, and Unicode lower-casing maps ASCII as the plain A-Z rule does.
std::string_view lower_case_into(std::string& buffer, std::string_view text) {
  if (!is_ascii(text)) {
    buffer = base::to_lower_unicode(text);
    return buffer;
  }
  buffer.assign(text);
  for (char& c : buffer)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return buffer;
}

std::uint32_t parse_line_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

// Whether a line of code, white space taken off its start, is a comment or
// a docstring: a name it mentions there is neither defined nor used.
bool is_comment_line(std::string_view code) {
  for (std::string_view opener : {"//", "/*", "<!--", "\"\"\"", "'''", ";;"})
    if (code.starts_with(opener)) return true;
  // "* text" and "*/" continue a block comment; "*ptr = x" is code.
  if (code == "*" || code.starts_with("* ") || code.starts_with("*/") || code.starts_with("*\t")) return true;
  // "# text" and "#!" are comments; "#include" and "#define" are not.
  if (code.starts_with('#'))
    return code.size() == 1 || code[1] == ' ' || code[1] == '\t' || code[1] == '#' || code[1] == '!';
  return code.starts_with("-- ") || code == "--";
}

// The first word of `code` and the rest after the blanks that follow it.
std::pair<std::string_view, std::string_view> first_word(std::string_view code) {
  size_t end = 0;
  while (end < code.size() && code[end] != ' ' && code[end] != '\t') ++end;
  size_t next = end;
  while (next < code.size() && (code[next] == ' ' || code[next] == '\t')) ++next;
  return {code.substr(0, end), code.substr(next)};
}

// Words that may stand before a declaration's keyword.
bool is_modifier(std::string_view word) {
  static constexpr std::array<std::string_view, 21> kModifiers = {
      "export", "default", "pub",    "pub(crate)", "pub(super)", "async",    "static",
      "public", "private", "protected", "internal", "abstract",  "final",    "sealed",
      "open",   "override", "inline", "extern",     "unsafe",     "declare",  "data"};
  return std::find(kModifiers.begin(), kModifiers.end(), word) != kModifiers.end();
}

// What a line of code declares, by the keyword it begins with (after
// modifiers): the kind, its points, the keyword and what follows it.
struct Declaration {
  std::string_view kind;
  int points = 0;
  std::string_view keyword;
  std::string_view rest;
};

// A declaration's keyword, as the line's code begins with it (after
// modifiers), and the kind it declares; none when the code does not begin
// with one. The keyword must stand as a word at the start: "subclass of"
// in a comment or "a class that" in prose declares nothing.
std::optional<Declaration> declared_kind(std::string_view code) {
  auto [word, rest] = first_word(code);
  for (int skipped = 0; is_modifier(word) && !rest.empty() && skipped < 4; ++skipped)
    std::tie(word, rest) = first_word(rest);
  // "class = lookup(x)" assigns to a C variable of that name.
  if (rest.empty() || rest.starts_with('=')) return std::nullopt;
  auto declares = [&](std::string_view kind, int points) { return Declaration{kind, points, word, rest}; };
  if (word == "fn" || word == "function" || word == "func" || word == "function*") return declares("fn def", 30);
  if (word == "def") return declares("def", 30);
  if (word == "class") return declares("class", 30);
  if (word == "struct" || word == "union") return declares("struct", 30);
  if (word == "interface" || word == "trait" || word == "protocol") return declares("interface", 25);
  if (word == "type" || word == "typedef" || word == "enum") return declares("type", 20);
  if (word == "const" || word == "let" || word == "var" || word == "val" || word == "constexpr" || word == "constinit")
    return declares("var", 10);
  if (word == "import" || word == "use" || word == "#include" || word == "#import" || word == "require" ||
      (word == "from" && contains(rest, " import ")))
    return declares("import", 5);
  return std::nullopt;
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether a "struct", "union" or "enum" line names a type rather than
// defining it: C writes "struct mutex *lock" and "static struct
// lock_class_key __key;" for a parameter and a variable of the type. What
// follows a defined name is nothing, a brace, a base list, generics, a
// tuple struct's fields or ";" (a unit struct); a name, "*" or "&" follow
// a used one. With a literal pattern, the name defined must hold it.
bool only_names_a_type(std::string_view rest, std::string_view literal) {
  if (rest.starts_with("class ") || rest.starts_with("struct ")) rest = first_word(rest).second;  // enum class
  size_t end = 0;
  while (end < rest.size()) {
    if (rest.substr(end).starts_with("::")) end += 2;
    else if (is_name_byte(rest[end])) ++end;
    else break;
  }
  if (!literal.empty() && !contains(rest.substr(0, end), literal)) return true;
  const std::string_view after = base::trim_white_space(rest.substr(end));
  if (after.empty()) return false;
  for (std::string_view word : {"final", "where", "extends", "implements"})
    if (after.starts_with(word)) return false;
  return is_name_byte(after.front()) || after.front() == '*' || after.front() == '&' || after.front() == ')' ||
         after.front() == ',' || after.front() == '=';
}

// Points taken from a comment or docstring line that mentions the pattern,
// so that lines of code rank above it.
constexpr int kCommentPoints = -10;

// A preprocessor line of a C-family file, "#" and blanks taken off: C
// nests directives as "#  define X" and "# include <y>", which other
// languages' "# text" comments look like. None for other lines.
std::optional<std::string_view> c_directive(std::string_view code, bool c_family) {
  if (!c_family || !code.starts_with('#')) return std::nullopt;
  code.remove_prefix(1);
  while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.remove_prefix(1);
  return code;
}

// The name a "define" directive gives its macro: the word after the
// keyword, up to its parameter list.
std::string_view macro_name(std::string_view directive) {
  const std::string_view rest = first_word(directive).second;
  return rest.substr(0, rest.find_first_of("( \t"));
}

// Whether a path names a file of C, C++ or Objective-C, whose "#" lines
// are directives.
bool is_c_family_path(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
  const std::string_view extension = path.substr(dot + 1);
  for (std::string_view known : {"c", "h", "cc", "cpp", "cxx", "c++", "hh", "hpp", "hxx", "h++", "m", "mm", "ipp", "inl"})
    if (extension == known) return true;
  return false;
}

// Whether a declaration of a variable only uses `pattern`: the pattern
// stands first after the first "=" (the value), not before it among the
// names declared. "const total = sum(xs)" declares total and uses sum.
bool only_in_value(std::string_view code, std::string_view pattern) {
  const size_t equals = code.find('=');
  if (equals == std::string_view::npos) return false;
  const size_t at = code.find(pattern);
  return at != std::string_view::npos && at > equals;
}

// The name a C or C++ declaration line declares: the word just before its
// first "=", "{", ";" or "[" ("kLimit" of "const int kLimit = 3;"); empty
// when a ")" or a type stands there, as on a parameter line ("const
// Request& request) {") or a prototype ("const Regex& pattern();").
std::string_view c_declared_name(std::string_view code) {
  const size_t stop = code.find_first_of("={;[");
  std::string_view before = base::trim_white_space(code.substr(0, stop));
  size_t begin = before.size();
  while (begin > 0 && is_name_byte(before[begin - 1])) --begin;
  return before.substr(begin);
}

// The name a declaration's keyword introduces ("render" of "function
// render()", "Match" of Go's "func (r *Route) Match("); empty for an
// anonymous "function () {".
std::string_view declared_name(std::string_view rest) {
  if (rest.starts_with('(')) {  // a Go method's receiver
    const size_t close = rest.find(')');
    if (close == std::string_view::npos) return {};
    rest = base::trim_white_space(rest.substr(close + 1));
  }
  while (rest.starts_with('*')) rest.remove_prefix(1);  // function* and function *name
  rest = base::trim_white_space(rest);
  size_t end = 0;
  while (end < rest.size() && (is_name_byte(rest[end]) || rest[end] == '.' || rest.substr(end).starts_with("::")))
    end += rest.substr(end).starts_with("::") ? 2 : 1;
  return rest.substr(0, end);
}

// The kind of a matched line and the points it adds. A definition kind
// needs the line to hold the pattern (for an expression, rg matched it).
// `literal` is the pattern when it is plain text (empty for an
// expression); when it is a single name, the line defines it only where
// the name declared holds it: "function () { parse(x) }" defines nothing
// named parse.
std::pair<std::string_view, int> classify(std::string_view text, bool holds, std::string_view literal,
                                          bool c_family) {
  const bool single_name = !literal.empty() && std::all_of(literal.begin(), literal.end(), is_name_byte);
  const std::string_view name_pattern = single_name ? literal : std::string_view();
  const std::string_view code = base::trim_white_space(text);
  if (const auto directive = c_directive(code, c_family)) {
    const auto [word, rest] = first_word(*directive);
    if (word == "include" || word == "import") return {"import", 5};
    // A macro defines its name; what follows it is its body.
    if (word != "define" || rest.empty() || !holds) return {"usage", 0};
    if (!name_pattern.empty() && !contains(macro_name(*directive), name_pattern)) return {"usage", 0};
    return {"def", 30};
  }
  if (is_comment_line(code)) return {"usage", kCommentPoints};
  const auto declared = declared_kind(code);
  if (!declared) return {"usage", 0};
  const bool needs_pattern = declared->kind != "var" && declared->kind != "import";
  if (needs_pattern && !holds) return {"usage", 0};
  if (declared->kind == "var" && holds && !literal.empty()) {
    // In C and C++ "const" qualifies a type wherever one is written; the
    // line declares a variable only where the name before its value holds
    // the pattern.
    if (c_family ? !name_pattern.empty() && !contains(c_declared_name(code), name_pattern)
                 : only_in_value(code, literal))
      return {"usage", 0};
  }
  const std::string_view keyword = declared->keyword;
  if (keyword == "struct" || keyword == "union" || keyword == "enum")
    return only_names_a_type(declared->rest, name_pattern) ? std::pair<std::string_view, int>{"usage", 0}
                                                           : std::pair<std::string_view, int>{declared->kind, declared->points};
  if (needs_pattern && keyword != "typedef" && !name_pattern.empty() &&
      !contains(declared_name(declared->rest), name_pattern))
    return {"usage", 0};
  return {declared->kind, declared->points};
}

// The longest pattern searched for. Linux refuses one argument above
// 128 KiB, and rg takes seconds to match a line against a pattern of tens
// of kilobytes (minutes at a megabyte), so a longer one is refused with a
// clear message rather than failing or running into the time-out.
constexpr size_t kLongestPattern = 16 * 1024;

// The search's arguments. Ranked, the file name is ended by a NUL byte, so a matching line is told
// from a context line whatever the name holds, and one match more than the
// per-file cap is asked for, so a file that has more is known; unranked
// output is shown as the program prints it. The path limit takes files
// whose name holds the text and (rg only: grep's include globs see the
// base name alone) every file under a folder whose name holds it.
std::vector<std::string> search_argv(bool use_rg, const std::string& pattern, std::uint64_t context,
                                     const std::optional<std::string>& path, const std::string& root, bool ranked) {
  std::vector<std::string> argv;
  const size_t per_file = ranked ? kMaxMatchesPerFile + 1 : kMaxMatchesPerFile;
  if (use_rg) {
    argv = {"rg", "-n", "--color=never", "-C", std::to_string(context), fmt::format("--max-count={}", per_file),
            "-e", pattern};
    // rg anchors a glob holding a slash at the root: "**/" lets the text
    // start inside any folder's name, "/**" takes what a folder holds.
    if (path) argv.insert(argv.end(), {"-g", "**/*" + *path + "*", "-g", "**/*" + *path + "*/**"});
    if (ranked) argv.push_back("--null");
  } else {
    argv = {"grep", "-Ern", "-C" + std::to_string(context), fmt::format("-m{}", per_file), "-e", pattern};
    if (path) argv.insert(argv.end(), {"--include", "*" + *path + "*"});
    if (ranked) argv.push_back("-Z");
  }
  argv.push_back(root);
  return argv;
}

// What the answer says of the files that have more matching lines than
// are counted; nothing when none has.
std::string cap_note(const std::vector<std::string>& capped) {
  if (capped.empty()) return {};
  constexpr size_t kNamed = 3;
  std::vector<std::string_view> named(capped.begin(), capped.begin() + std::min(capped.size(), kNamed));
  return fmt::format("\nOnly the first {} matching lines of each file are counted; {} file{} more: {}{} (narrow the "
                     "search with path)\n",
                     kMaxMatchesPerFile, capped.size(), capped.size() == 1 ? " has" : "s have", fmt::join(named, ", "),
                     capped.size() > kNamed ? ", …" : "");
}

// The paths the search's errors name, when every error is one of a file or
// folder of the tree it could not read ("<path>: Permission denied (os
// error 13)"); nullopt when any other error stands among them.
std::optional<std::vector<std::string>> unreadable_paths(std::string_view errors, bool use_rg,
                                                         const std::string& root) {
  // Some versions of rg, and grep always, put their own name first (as it
  // was started: "grep: " or "/usr/bin/grep: ").
  const std::string_view program = use_rg ? "rg: " : "grep: ";
  const std::string prefix = root + "/";
  std::vector<std::string> paths;
  for (std::string_view line : base::split_lines(errors)) {
    line = base::trim_white_space(line);
    if (line.empty()) continue;
    const size_t at = line.find(prefix);
    if (at == std::string_view::npos || (at > 0 && !line.substr(0, at).ends_with(program))) return std::nullopt;
    line.remove_prefix(at);
    const size_t colon = line.find(": ", prefix.size());
    if (colon == std::string_view::npos) return std::nullopt;
    paths.push_back("./" + std::string(line.substr(prefix.size(), colon - prefix.size())));
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

// What the answer says of the files and folders the search could not read.
std::string unreadable_note(const std::vector<std::string>& paths) {
  constexpr size_t kNamed = 3;
  std::vector<std::string_view> named(paths.begin(), paths.begin() + std::min(paths.size(), kNamed));
  return fmt::format("\n{} file{} or folder{} could not be read and {} not searched: {}{}\n", paths.size(),
                     paths.size() == 1 ? "" : "s", paths.size() == 1 ? "" : "s",
                     paths.size() == 1 ? "was" : "were", fmt::join(named, ", "), paths.size() > kNamed ? ", …" : "");
}

// The pattern as the answer repeats it: a very long one is shortened.
std::string shown_pattern(std::string_view pattern) {
  constexpr size_t kShown = 200;
  if (pattern.size() <= kShown) return std::string(pattern);
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(pattern[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}… ({} bytes)", pattern.substr(0, cut), pattern.size());
}

// The path limit in one form, whether written "asyncio", "asyncio/",
// "./asyncio" or as the absolute path under the root: root-relative,
// without "./" and trailing slashes; none for the root itself.
std::optional<std::string> path_limit(const std::optional<std::string>& path, const std::filesystem::path& root) {
  if (!path || path->empty()) return std::nullopt;
  std::string form = indexing::stored_path_form(*path, root);
  std::string_view text = form;
  while (text.starts_with("./")) text.remove_prefix(2);
  while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
  if (text.empty() || text == ".") return std::nullopt;
  return std::string(text);
}

// A successful probe is remembered per PATH value: starting rg twice per
// search cost as much as the search itself on small trees. A failed probe
// is not remembered, so rg installed while the server runs is found.
bool rg_can_start() {
  static std::mutex mutex;
  static std::set<std::string> started_under;
  const char* path_value = std::getenv("PATH");
  const std::string key = path_value ? path_value : "";
  {
    std::lock_guard lock(mutex);
    if (started_under.contains(key)) return true;
  }
  base::ProcessRequest probe;
  probe.argv = {"rg", "--version"};
  probe.timeout = kProbeTimeout;
  if (!base::run_process(probe).has_value()) return false;
  std::lock_guard lock(mutex);
  started_under.insert(key);
  return true;
}

}  // namespace

namespace {

// Whether every line the program reports as matching holds the pattern as
// written: none of the expression syntax's special characters is in it.
bool is_literal_pattern(std::string_view pattern) {
  return pattern.find_first_of("\\.^$|?*+()[]{}") == std::string_view::npos;
}

// Turns output lines into scored hits, one line at a time.
class HitRanker {
 public:
  explicit HitRanker(std::string_view pattern)
      : pattern_(pattern),
        lowered_pattern_(base::to_lower_unicode(pattern)),
        // The pattern goes into the whole-word expression escaped: it is
        // matched as the text it is, never as an expression of its own.
        whole_word_(base::Regex::compile("\\b" + base::escape_regex(pattern) + "\\b")) {}

  const std::string& lowered_pattern() const { return lowered_pattern_; }
  // Whether every line the program reports as matching holds the pattern
  // as written: none of the expression syntax's special characters is in it.
  bool is_literal() const { return is_literal_pattern(pattern_); }

  void consider(std::string_view line) {
    if (line == "--") return;
    std::string_view file;
    std::string_view number;
    std::string_view text;
    // Whether the program reported the line as matching the pattern.
    bool matched = false;
    if (const size_t end_of_file = line.find('\0'); end_of_file != std::string_view::npos) {
      // "{file}\0{line}:{text}" for a matching line, "{file}\0{line}-{text}"
      // for a context line: the file name cannot be mistaken for the rest,
      // and every line the program reports as matching is a hit, whether or
      // not it holds the pattern as written (a regular expression).
      const std::string_view rest = line.substr(end_of_file + 1);
      const size_t digits = rest.find_first_not_of("0123456789");
      if (digits == 0 || digits == std::string_view::npos || rest[digits] != ':') return;
      file = line.substr(0, end_of_file);
      number = rest.substr(0, digits);
      text = rest.substr(digits + 1);
      matched = true;
    } else {
      const size_t first = line.find(':');
      if (first == std::string_view::npos) return;
      const size_t second = line.find(':', first + 1);
      if (second == std::string_view::npos) return;
      file = line.substr(0, first);
      number = line.substr(first + 1, second - first - 1);
      text = line.substr(second + 1);
      // Without the separator a match cannot be told from a context line
      // whose text holds two ":": the line is taken when it holds the
      // pattern in any letter case.
      if (!contains(lower_case_into(lowered_, text), lowered_pattern_)) return;
    }
    GrepHit hit;
    hit.file = std::string(file);
    hit.line = parse_line_number(number);
    hit.text = std::string(text);
    int score = 0;
    // A whole-word match holds the pattern byte-exactly, so the expression
    // only runs on lines that do.
    const bool holds = contains(text, pattern_);
    if (holds) score += 20;
    if (holds && whole_word_ && whole_word_->is_match(text)) score += 15;
    // An expression is matched by the program, never held as written.
    auto [kind, points] =
        classify(text, holds || (matched && !is_literal()), is_literal() ? pattern_ : "", is_c_family_path(file));
    hit.kind = std::string(kind);
    hit.kind_points = points;
    score += points;
    if (text.size() < 80) score += 5;
    hit.score = score;
    hits_.push_back(std::move(hit));
  }

  // The hits so far, in output order; the ranker starts empty again.
  std::vector<GrepHit> take_hits() { return std::exchange(hits_, {}); }

 private:
  std::string_view pattern_;
  std::string lowered_pattern_;
  base::Result<base::Regex> whole_word_;
  std::string lowered_;
  std::vector<GrepHit> hits_;
};

// Whether every match of the (lowered) pattern lies within one line, so
// the output can be searched for it line by line, or in pieces.
bool lies_within_lines(std::string_view lowered_pattern) {
  return !lowered_pattern.empty() && lowered_pattern.find_first_of("\r\n") == std::string_view::npos;
}

// Hands the ranker every line that may hold the pattern in any letter
// case; most output lines are context and hold it nowhere. Lower-casing
// only the ASCII letters of the whole output keeps every byte (and so
// every line boundary) in place: a line of ASCII holds the lowered pattern
// exactly where this copy does, and a pattern without line breaks lies
// within one line. A line with other characters, whose Unicode lowering
// may differ, is always handed on.
void feed_candidate_lines(std::string_view output, HitRanker& ranker) {
  const std::string_view needle = ranker.lowered_pattern();
  if (!lies_within_lines(needle) || !ranker.is_literal()) {
    for (std::string_view line : base::split_lines(output)) ranker.consider(line);
    return;
  }
  std::string lowered(output);
  lower_ascii_letters_in_place(lowered);
  size_t from = 0;
  size_t occurrence = find_bytes(lowered, needle, 0);
  size_t non_ascii = next_non_ascii(output, 0);
  while (from < output.size()) {
    if (occurrence != std::string_view::npos && occurrence < from) occurrence = find_bytes(lowered, needle, from);
    if (non_ascii < from) non_ascii = next_non_ascii(output, from);
    const size_t at = std::min(occurrence, non_ascii);
    if (at >= output.size()) return;
    const size_t newline_before = at == 0 ? std::string_view::npos : output.rfind('\n', at - 1);
    const size_t begin = newline_before == std::string_view::npos ? 0 : newline_before + 1;
    const size_t end = output.find('\n', at);
    std::string_view line = output.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    ranker.consider(line);
    if (end == std::string_view::npos) return;
    from = end + 1;
  }
}

}  // namespace

namespace {

// Large outputs are ranked on at most this many threads (the calling one
// included): more gains little on tens of megabytes and takes cores from
// the other requests the server answers at the same time.
constexpr unsigned kMaxRankingThreads = 6;

// Pieces of `output` of at least `chunk_bytes` each (the last may be
// shorter), every one but the last ending just after a line break, so each
// line lies whole in one piece.
std::vector<std::string_view> split_at_line_breaks(std::string_view output, size_t chunk_bytes) {
  chunk_bytes = std::max<size_t>(chunk_bytes, 1);
  std::vector<std::string_view> chunks;
  size_t begin = 0;
  while (begin < output.size()) {
    size_t end = output.size();
    if (output.size() - begin > chunk_bytes) {
      const size_t newline = output.find('\n', begin + chunk_bytes - 1);
      if (newline != std::string_view::npos) end = newline + 1;
    }
    chunks.push_back(output.substr(begin, end - begin));
    begin = end;
  }
  return chunks;
}

// The hits of every chunk in output order: each thread takes the next
// chunk not yet taken and keeps its hits apart, and they are joined in
// chunk order, so the list is the one a single pass over the whole output
// gives. Candidate lines are chosen line by line, so no choice depends on
// where a chunk starts.
std::vector<GrepHit> hits_of_chunks(const std::vector<std::string_view>& chunks, std::string_view pattern) {
  std::vector<std::vector<GrepHit>> hits_by_chunk(chunks.size());
  std::atomic<size_t> next_chunk{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto rank_chunks = [&] {
    // An exception (no memory) must not leave a thread, which would end
    // the process: it is kept and raised again on the calling thread, as
    // one pass would raise it.
    try {
      HitRanker ranker(pattern);
      for (size_t chunk = next_chunk++; chunk < chunks.size(); chunk = next_chunk++) {
        feed_candidate_lines(chunks[chunk], ranker);
        hits_by_chunk[chunk] = ranker.take_hits();
      }
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const size_t helpers = std::min<size_t>({chunks.size(), kMaxRankingThreads, hardware}) - 1;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (size_t i = 0; i < helpers; ++i) {
    // Without another thread the calling one ranks what is left.
    try {
      threads.emplace_back(rank_chunks);
    } catch (...) {
      break;
    }
  }
  rank_chunks();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
  size_t total = 0;
  for (const auto& hits : hits_by_chunk) total += hits.size();
  std::vector<GrepHit> hits;
  hits.reserve(total);
  for (auto& chunk_hits : hits_by_chunk) std::move(chunk_hits.begin(), chunk_hits.end(), std::back_inserter(hits));
  return hits;
}

}  // namespace

std::vector<GrepHit> grep_hits(std::string_view output, std::string_view pattern, size_t chunk_bytes) {
  std::vector<GrepHit> hits;
  // A pattern that may span lines is matched on the whole output at once.
  if (output.size() > chunk_bytes && lies_within_lines(base::to_lower_unicode(pattern))) {
    hits = hits_of_chunks(split_at_line_breaks(output, chunk_bytes), pattern);
  } else {
    HitRanker ranker(pattern);
    feed_candidate_lines(output, ranker);
    hits = ranker.take_hits();
  }
  return hits;
}

void sort_hits_by_score(std::vector<GrepHit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const GrepHit& a, const GrepHit& b) { return a.score > b.score; });
}

std::vector<GrepHit> rank_grep_hits(std::string_view output, std::string_view pattern, size_t chunk_bytes) {
  std::vector<GrepHit> hits = grep_hits(output, pattern, chunk_bytes);
  sort_hits_by_score(hits);
  return hits;
}

std::vector<std::string> keep_first_hits_per_file(std::vector<GrepHit>& hits, size_t cap) {
  std::unordered_map<std::string, size_t> seen;
  std::vector<std::string> over;
  std::vector<GrepHit> kept;
  kept.reserve(hits.size());
  for (GrepHit& hit : hits) {
    const size_t count = ++seen[hit.file];
    if (count == cap + 1) over.push_back(hit.file);
    if (count <= cap) kept.push_back(std::move(hit));
  }
  hits = std::move(kept);
  return over;
}

namespace {

// Points of a line the graph puts a definition's name on, as a keyword's.
constexpr int kDefinitionPoints = 30;

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether `word` stands in `text` with no letter, digit or "_" on either side.
bool holds_as_word(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t after = at + word.size();
    if ((at == 0 || !is_word_byte(text[at - 1])) && (after == text.size() || !is_word_byte(text[after]))) return true;
  }
  return false;
}

}  // namespace

void mark_definition_sites(std::vector<GrepHit>& hits, const std::vector<DefinitionSite>& sites) {
  if (sites.empty()) return;
  std::unordered_map<std::string_view, std::vector<size_t>> hits_of_file;
  for (size_t i = 0; i < hits.size(); ++i) hits_of_file[hits[i].file].push_back(i);
  for (const DefinitionSite& site : sites) {
    const auto found = hits_of_file.find(site.file);
    if (found == hits_of_file.end()) continue;
    // The first line of the site that names the definition is where it is
    // written; a later one (a recursive call) is a use.
    std::optional<size_t> first;
    for (size_t i : found->second) {
      const GrepHit& hit = hits[i];
      if (hit.line < site.first_line || hit.line > site.last_line || !holds_as_word(hit.text, site.name)) continue;
      if (!first || hit.line < hits[*first].line) first = i;
    }
    if (!first) continue;
    GrepHit& hit = hits[*first];
    // A keyword's own kind of definition stays ("def" of Python).
    if (is_definition_kind(hit.kind) && hit.kind != "var") continue;
    hit.score += kDefinitionPoints - hit.kind_points;
    hit.kind_points = kDefinitionPoints;
    hit.kind = site.kind;
  }
}

void filter_hits_by_kind(std::vector<GrepHit>& hits, std::string_view kind) {
  if (kind == "def")
    std::erase_if(hits, [](const GrepHit& hit) { return !is_definition_kind(hit.kind); });
  else if (kind == "usage")
    std::erase_if(hits, [](const GrepHit& hit) { return is_definition_kind(hit.kind); });
}

mcp::ToolResult handle_code_grep(const std::filesystem::path& root, const nlohmann::json& arguments,
                                 const mcp::RequestContext* request, const DefinitionSites* sites) {
  auto pattern = required_text(arguments, "pattern");
  if (!pattern) return std::unexpected(pattern.error());
  // A path out of the project (or cut short by a NUL) would search nothing
  // of it, or all of it, and "no matches" would read as a fact of the path.
  auto given_path = path_filter_argument(root, arguments);
  if (!given_path) return std::unexpected(std::move(given_path.error()));
  const std::optional<std::string> path = path_limit(*given_path, root);
  const std::uint64_t context = as_count(integer_or(arguments, "context", 2));
  const bool ranked = boolean_or(arguments, "ranked", true);
  const std::uint64_t max_results = as_limit(integer_or(arguments, "max_results", 20));
  auto kind_argument = mcp::enum_argument(arguments, "kind", {"def", "usage", "all"});
  if (!kind_argument) return std::unexpected(kind_argument.error());
  const std::string kind = kind_argument->value_or("all");

  const std::string shown_text = shown_pattern(*pattern);
  // Every line of every file matches it: on a large tree the search would
  // print millions of lines to rank, for an answer that says nothing.
  if (pattern->empty())
    return std::unexpected(std::string(
        "Empty 'pattern': it matches every line of every file; give the text or regular expression to search for"));
  if (pattern->size() > kLongestPattern)
    return std::unexpected(fmt::format("Invalid search pattern '{}': it is longer than {} bytes; search for a shorter "
                                       "part of it",
                                       shown_text, kLongestPattern));

  const bool use_rg = rg_can_start();
  const std::string program = use_rg ? "rg" : "grep";
  const std::string root_text = base::lossy_utf8(root.native());
  base::ProcessRequest search;
  search.argv = search_argv(use_rg, *pattern, context, path, root_text, ranked);
  search.timeout = kSearchTimeout;
  auto ran = request ? request->run_child(search) : base::run_process(search);
  if (!ran) return std::unexpected(fmt::format("Failed to run {}: {}", program, ran.error().message()));
  if (ran->timed_out)
    return std::unexpected(
        fmt::format("Failed to run {}: the search did not finish within {} seconds", program, kSearchTimeout.count()));

  // Valid output (the usual case) is taken as it is, without a copy.
  std::string output = std::move(ran->stdout_text);
  if (!is_valid_utf8_output(output)) output = base::lossy_utf8(output);
  const std::string_view trimmed = base::trim_white_space(output);
  // Status 2 is any error, one unreadable file included. A refused pattern
  // is refused before any file is read, so errors that each name a path of
  // the tree mean the search ran and found nothing where it could read.
  std::string reason(base::trim_white_space(base::lossy_utf8(ran->stderr_text)));
  const std::optional<std::vector<std::string>> unreadable =
      ran->exit_code == 2 ? unreadable_paths(reason, use_rg, root_text) : std::nullopt;
  const std::string unread_note = unreadable ? unreadable_note(*unreadable) : std::string();
  if (ran->exit_code == 2 && trimmed.empty()) {
    if (unreadable) return fmt::format("No matches found for pattern '{}'{}", shown_text, unread_note);
    if (reason.empty()) reason = "the regex engine rejected the pattern (check for unbalanced parentheses or stray escapes)";
    return std::unexpected(fmt::format("Invalid search pattern '{}': {}", shown_text, reason));
  }
  if (trimmed.empty()) return fmt::format("No matches found for pattern '{}'", shown_text);
  const size_t trimmed_begin = static_cast<size_t>(trimmed.data() - output.data());
  replace_within(output, trimmed_begin, trimmed_begin + trimmed.size(), root_text, ".");

  if (!ranked) {
    const std::vector<std::string_view> lines = base::split_lines(output);
    // Three lines a hit (a match and its context); a bound too large to
    // triple is no bound, rather than wrapping round to a handful of lines.
    const std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t wanted = max_results > unbounded / 3 ? unbounded : 3 * max_results;
    const std::uint64_t taken = std::min<std::uint64_t>(wanted, lines.size());
    std::string joined;
    for (std::uint64_t i = 0; i < taken; ++i) {
      if (i > 0) joined += '\n';
      joined += lines[i];
    }
    return fmt::format("Found matches for '{}' (max {}):\n\n{}{}", shown_text, max_results, joined,
                       taken == wanted ? "\n... (truncated)" : "");
  }

  // Every matching line counts once, up to the per-file cap, whatever the
  // context: a match in the context after a file's last counted one is
  // printed as a match too.
  std::vector<GrepHit> hits = grep_hits(output, *pattern);
  const std::vector<std::string> capped = keep_first_hits_per_file(hits, kMaxMatchesPerFile);
  if (sites && *sites && !hits.empty() && is_literal_pattern(*pattern)) {
    std::unordered_set<std::string_view> files;
    for (const GrepHit& hit : hits) files.insert(hit.file);
    mark_definition_sites(hits, (*sites)(*pattern, [&](std::string_view file) { return files.contains(file); }));
  }
  sort_hits_by_score(hits);
  if (kind != "all") filter_hits_by_kind(hits, kind);
  if (hits.empty())
    return fmt::format("No matches found for pattern '{}'{}{}", shown_text, cap_note(capped), unread_note);
  const std::uint64_t shown = std::min<std::uint64_t>(max_results, hits.size());
  std::string text = fmt::format("Found {} matches for '{}' (showing top {}):\n\n", hits.size(), shown_text, shown);
  for (std::uint64_t i = 0; i < shown; ++i) {
    const GrepHit& hit = hits[i];
    text += fmt::format("{}. [{}] {}:{}\n   {}\n\n", i + 1, hit.kind, hit.file, hit.line,
                        base::trim_white_space(hit.text));
  }
  text += cap_note(capped);
  text += unread_note;
  return text;
}

void register_text_search_tool(mcp::ToolTable& table) {
  table.set_handler("code_grep", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext& context) {
    return handle_code_grep_with_graph(state, arguments, &context);
  });
}

}  // namespace handlers_core
