/*
 * Decides whether a Go file takes part in a build on the host, from two separate sources: the
 * words in the file's name and the build constraint in its leading comments. go_build_line
 * extracts the constraint as text and turns the older `+build` form into the same syntax. That
 * text can be carried in a signature behind kGoBuildMark, from which go_signature_build takes it
 * out again. go_build_excludes evaluates it through BuildExpression, which asks tag_set about each
 * tag. The host's system and architecture are fixed at compile time, while its Go release is
 * looked up once at run time.
 */
#include "parse/go_platform.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "parse/import_bindings.h"

namespace parser {
namespace {

// A word missing from these two lists is no constraint: `file_helper.go` is never excluded by its
// name. Keep the array size equal to the number of entries, since a spare slot would be an empty
// view and would match the empty `before` of go_file_name_excludes_host.
constexpr std::array<std::string_view, 18> kSystems = {
    "aix",   "android", "darwin", "dragonfly", "freebsd", "hurd",    "illumos", "ios",     "js",
    "linux", "nacl",    "netbsd", "openbsd",   "plan9",   "solaris", "wasip1",  "windows", "zos"};
constexpr std::array<std::string_view, 23> kArchitectures = {
    "386",     "amd64",   "amd64p32", "arm",      "armbe",       "arm64", "arm64be", "loong64",
    "mips",    "mipsle",  "mips64",   "mips64le", "mips64p32",   "mips64p32le", "ppc", "ppc64",
    "ppc64le", "riscv",   "riscv64",  "s390",     "s390x",       "sparc", "sparc64"};

// The platform of the running program, in the toolchain's words.
constexpr std::string_view host_system() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "linux";
#endif
}
// Chosen by the preprocessor, so it is the architecture this program was compiled for, not one
// detected at run time.
constexpr std::string_view host_architecture() {
#if defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "amd64";
#endif
}

bool listed(std::string_view word, auto const& list) {
  for (std::string_view known : list)
    if (known == word) return true;
  return false;
}

// Unix systems as the toolchain's "unix" tag means them.
constexpr std::array<std::string_view, 11> kUnixSystems = {"aix",     "android", "darwin",  "dragonfly",
                                                           "freebsd", "hurd",    "illumos", "ios",
                                                           "linux",   "netbsd",  "openbsd"};

// `19` of "go1.19" (and of "go1.19.8", a toolchain's VERSION); none for
// any other text.
std::optional<int> go_minor_release(std::string_view text) {
  // At most four digits are read, so `minor` cannot overflow; a fifth digit fails the check after
  // the loop. What follows the digits must be a dot, white space or the end: "go1.21rc2" gives
  // none.
  if (!text.starts_with("go1.")) return std::nullopt;
  text.remove_prefix(4);
  int minor = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(text[digits])); ++digits)
    minor = minor * 10 + (text[digits] - '0');
  if (digits == 0 || (digits < text.size() && text[digits] != '.' && !std::isspace(static_cast<unsigned char>(text[digits]))))
    return std::nullopt;
  return minor;
}

// With release 19, "go1.18" is set and "go1.20" is not. A tag that matches no rule here, such as a
// project's own "integration", is unset.
bool tag_set(std::string_view tag, std::optional<int> release) {
  if (tag == host_system() || tag == host_architecture() || tag == "gc" || tag == "cgo") return true;
  if (tag == "unix") return listed(host_system(), kUnixSystems) || host_system() == "solaris";
  if (tag == "linux" && host_system() == "android") return true;
  if (!tag.starts_with("go1.")) return false;
  // (A release tag names the toolchain's own release and every one before.)
  const std::optional<int> tagged = go_minor_release(tag);
  // A "go1." tag without a readable number counts as set, as does every release tag when the
  // host's release is unknown.
  return !release || !tagged || *tagged <= *release;
}

// A recursive reading of `a && (b || !c)`: or, and, not, parentheses and
// tags; `ok` falls when the text is no such expression.
class BuildExpression {
 public:
  BuildExpression(std::string_view text, std::optional<int> release) : text_(text), release_(release) {}

  // Meant for one call per object, as at_ is not rewound. Text left over after a complete
  // expression ("linux darwin") makes it malformed, just as a cleared ok_ does.
  std::optional<bool> value() {
    bool result = either();
    skip_blanks();
    if (!ok_ || at_ != text_.size()) return std::nullopt;
    return result;
  }

 private:
  // Bounds the recursion, so that a long run of "(" or "!" in a source file cannot exhaust the
  // stack; deeper text counts as malformed.
  static constexpr int kDeepest = 64;

  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool take(std::string_view token) {
    skip_blanks();
    if (text_.substr(at_).starts_with(token)) {
      at_ += token.size();
      return true;
    }
    return false;
  }
  bool either() {
    bool result = both();
    while (ok_ && take("||")) result = both() || result;
    return result;
  }
  bool both() {
    bool result = single();
    while (ok_ && take("&&")) result = single() && result;
    return result;
  }
  bool single() {
    if (++depth_ > kDeepest) return ok_ = false;
    // Restores the depth on each return below, so depth_ measures nesting and not the number of
    // terms.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    // Negation takes just the next term: "!linux && amd64" is read as "(!linux) && amd64".
    if (take("!")) return !single();
    if (take("(")) {
      bool result = either();
      if (!take(")")) ok_ = false;
      return result;
    }
    skip_blanks();
    std::size_t from = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' ||
                                  text_[at_] == '.'))
      ++at_;
    // No tag where one is due, as in "linux &&" or an empty "()".
    if (at_ == from) return ok_ = false;
    return tag_set(text_.substr(from, at_ - from), release_);
  }

  std::string_view text_;
  std::optional<int> release_;
  std::size_t at_ = 0;
  int depth_ = 0;
  bool ok_ = true;
};

}  // namespace

namespace {

// A `// +build` line's options as one expression: its space-separated
// options are alternatives, each a comma-separated list of terms that
// must all hold ("linux,amd64 darwin" is "(linux && amd64) || darwin").
std::string plus_build_expression(std::string_view options) {
  std::string out;
  std::size_t alternatives = 0;
  for (std::size_t at = 0; at < options.size();) {
    std::size_t end = options.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = options.size();
    std::string_view option = options.substr(at, end - at);
    at = end + 1;
    if (option.empty()) continue;
    std::string terms;
    std::size_t count = 0;
    // The bound is `<=` so that an empty term after a trailing comma is still visited: "linux,"
    // becomes "(linux && )", which BuildExpression rejects. A "!" in front of a term is copied
    // along and read there.
    for (std::size_t from = 0; from <= option.size(); ++count) {
      std::size_t comma = option.find(',', from);
      if (comma == std::string_view::npos) comma = option.size();
      if (!terms.empty()) terms += " && ";
      terms += option.substr(from, comma - from);
      from = comma + 1;
    }
    if (alternatives++ > 0) out += " || ";
    out += count > 1 ? "(" + terms + ")" : terms;
  }
  return out;
}

}  // namespace

std::string go_build_line(std::string_view source) {
  // Files older than `//go:build` say it with `// +build` lines, every one
  // of which must hold; the toolchain reads them only when a blank line
  // parts them from the package clause (else they are its doc comment).
  std::vector<std::string> plus_lines;
  bool blank_after_plus = false;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    std::string_view line = source.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    std::size_t next = end == std::string_view::npos ? source.size() : end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("/*")) {
      // A block comment goes on to its close.
      const auto open = static_cast<std::size_t>(line.data() - source.data());
      std::size_t close = source.find("*/", open + 2);
      if (close == std::string_view::npos) return {};
      std::size_t after = source.find('\n', close);
      at = after == std::string_view::npos ? source.size() : after + 1;
      blank_after_plus = false;
      continue;
    }
    // Returns at once, so this form wins over any `+build` lines already collected.
    if (line.starts_with("//go:build ")) return std::string(line.substr(11));
    if (line.empty()) {
      // A blank line counts only once a `+build` line has been seen, and a later `+build` line
      // resets the flag. Other `//` lines leave it alone, so the blank need not come directly
      // before the package clause.
      blank_after_plus = !plus_lines.empty();
    } else if (!line.starts_with("//")) {
      break;
    } else {
      std::string_view text = line.substr(2);
      while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
      if (text.starts_with("+build ")) {
        plus_lines.push_back(plus_build_expression(text.substr(7)));
        blank_after_plus = false;
      }
    }
    at = next;
  }
  if (plus_lines.empty() || !blank_after_plus) return {};
  if (plus_lines.size() == 1) return plus_lines.front();
  std::string joined;
  // Each line needs its parentheses because "&&" binds tighter than "||": "linux darwin" and
  // "amd64" join to "(linux || darwin) && (amd64)".
  for (const std::string& line : plus_lines) joined += (joined.empty() ? "(" : " && (") + line + ")";
  return joined;
}

// Splits at the same first mark as go_signature_build: "func F() //go:build aix" yields "func F()"
// here and "aix" there. Both results are views into the argument and live no longer than its text.
std::string_view go_declaration(std::string_view signature) {
  std::size_t mark = signature.find(kGoBuildMark);
  return mark == std::string_view::npos ? signature : signature.substr(0, mark);
}

std::string_view go_signature_build(std::string_view signature) {
  std::size_t mark = signature.find(kGoBuildMark);
  return mark == std::string_view::npos ? std::string_view() : signature.substr(mark + kGoBuildMark.size());
}

bool go_build_excludes(std::string_view expression, std::optional<int> release) {
  if (expression.empty()) return false;
  std::optional<bool> built = BuildExpression(expression, release).value();
  // Only a well-formed expression that comes out false excludes.
  return built.has_value() && !*built;
}

bool go_build_excludes_host(std::string_view expression) {
  return go_build_excludes(expression, host_go_release());
}

std::optional<int> host_go_release() {
  // A function-local static: the lookup runs once, even with several threads calling, and later
  // changes to the environment go unnoticed.
  static const std::optional<int> release = [] () -> std::optional<int> {
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::path root;
    // A non-empty GOROOT is final: when it holds no readable VERSION the result is none, and the
    // PATH is not tried.
    if (const char* set = std::getenv("GOROOT"); set != nullptr && *set != '\0') {
      root = set;
    } else if (const char* path = std::getenv("PATH"); path != nullptr) {
      // The toolchain's root is the folder above the `bin/` of the `go`
      // the PATH finds first (Debian's /usr/bin/go links into
      // /usr/lib/go-1.19/bin/).
      std::string_view left = path;
      while (root.empty() && !left.empty()) {
        const std::size_t colon = left.find(':');
        const std::string_view folder = left.substr(0, colon);
        left = colon == std::string_view::npos ? std::string_view() : left.substr(colon + 1);
        if (folder.empty()) continue;
        const fs::path go = fs::path(folder) / "go";
        if (!fs::is_regular_file(go, failed)) continue;
        const fs::path real = fs::canonical(go, failed);
        if (!failed) root = real.parent_path().parent_path();
      }
    }
    if (root.empty()) return std::nullopt;
    std::ifstream version(root / "VERSION");
    std::string first;
    if (!version || !std::getline(version, first)) return std::nullopt;
    return go_minor_release(first);
  }();
  return release;
}

bool go_file_name_excludes_host(std::string_view path) {
  std::string_view name = file_name_of(path);
  if (!name.ends_with(".go")) return false;
  name.remove_suffix(3);
  // Dropped first so that the constraint becomes the last part: `x_linux_test.go` is judged as
  // `x_linux`.
  if (name.ends_with("_test")) name.remove_suffix(5);
  std::vector<std::string_view> parts;
  for (std::size_t at = name.find('_'); at != std::string_view::npos; at = name.find('_')) {
    parts.push_back(name.substr(0, at));
    name.remove_prefix(at + 1);
  }
  parts.push_back(name);
  // The first part is the file's own name, never a constraint
  // (`linux.go` is built everywhere).
  if (parts.size() < 2) return false;
  std::string_view last = parts.back();
  // Stays empty for a two-part name, so `linux_amd64.go` is judged by "amd64" alone and its
  // leading "linux" is no constraint.
  std::string_view before = parts.size() >= 3 ? parts[parts.size() - 2] : std::string_view();
  // On linux/amd64, `zsys_windows_arm64.go` is left out because both words must match the host.
  // This pair has to be tested before the single words, or the system in front of the architecture
  // would be ignored.
  if (listed(last, kArchitectures) && listed(before, kSystems))
    return last != host_architecture() || before != host_system();
  if (listed(last, kSystems))
    // An Android build takes the Linux files too, never the reverse.
    return last != host_system() && !(last == "linux" && host_system() == "android");
  if (listed(last, kArchitectures)) return last != host_architecture();
  return false;
}

}  // namespace parser
