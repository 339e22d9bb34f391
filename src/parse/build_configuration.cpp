// A Kconfig build's conditions and the branches it leaves out; see
// build_configuration.h.
#include "parse/build_configuration.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/sha256.h"
#include "parse/comment_blanking.h"
#include "parse/logical_lines.h"

namespace parser {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The directive's word of a logical line (`if` of `#  if X`) and, in
// `rest`, what follows it; empty for a line that is no directive.
std::string_view directive_keyword(std::string_view logical, std::string_view& rest) {
  const std::size_t first = logical.find_first_not_of(" \t");
  if (first == std::string_view::npos || logical[first] != '#') return {};
  std::size_t at = first + 1;
  while (at < logical.size() && (logical[at] == ' ' || logical[at] == '\t')) ++at;
  std::size_t word_end = at;
  while (word_end < logical.size() && is_name_char(logical[word_end])) ++word_end;
  rest = logical.substr(word_end);
  return logical.substr(at, word_end - at);
}

// A value known to the build (a number), or unknown.
using Value = std::optional<long long>;

// Reads one expression of a directive by recursive descent; any word or
// sign it does not know makes the whole expression unknown.
class ConditionReader {
 public:
  ConditionReader(std::string_view text, const BuildConfiguration& configuration)
      : configuration_(configuration) {
    split(text);
  }

  std::optional<bool> read() {
    Value value = either();
    if (failed_ || at_ != tokens_.size() || !value) return std::nullopt;
    return *value != 0;
  }

 private:
  void split(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\\') {
        ++at;
        continue;
      }
      std::size_t end = at + 1;
      if (is_name_char(c)) {
        while (end < text.size() && is_name_char(text[end])) ++end;
      } else if (end < text.size()) {
        const std::string_view two = text.substr(at, 2);
        if (two == "&&" || two == "||" || two == "==" || two == "!=" || two == "<=" || two == ">=") end = at + 2;
      }
      tokens_.push_back(text.substr(at, end - at));
      at = end;
    }
  }

  std::string_view peek() const { return at_ < tokens_.size() ? tokens_[at_] : std::string_view(); }
  std::string_view take() { return at_ < tokens_.size() ? tokens_[at_++] : std::string_view(); }
  bool expect(std::string_view token) {
    if (take() == token) return true;
    failed_ = true;
    return false;
  }

  Value either() {
    Value value = both();
    while (!failed_ && peek() == "||") {
      take();
      Value other = both();
      if ((value && *value) || (other && *other)) value = 1;
      else if (value && other) value = 0;
      else value = std::nullopt;
    }
    return value;
  }

  Value both() {
    Value value = comparison();
    while (!failed_ && peek() == "&&") {
      take();
      Value other = comparison();
      if ((value && !*value) || (other && !*other)) value = 0;
      else if (value && other) value = 1;
      else value = std::nullopt;
    }
    return value;
  }

  Value comparison() {
    Value value = unary();
    for (;;) {
      const std::string_view sign = peek();
      if (sign != "==" && sign != "!=" && sign != "<" && sign != ">" && sign != "<=" && sign != ">=") return value;
      take();
      Value other = unary();
      if (!value || !other) {
        value = std::nullopt;
        continue;
      }
      const long long a = *value, b = *other;
      value = sign == "==" ? a == b : sign == "!=" ? a != b : sign == "<" ? a < b : sign == ">" ? a > b
              : sign == "<=" ? a <= b : a >= b;
    }
  }

  Value unary() {
    const std::string_view token = take();
    if (token.empty()) {
      failed_ = true;
      return std::nullopt;
    }
    if (token == "!") {
      Value value = unary();
      return value ? Value(*value == 0) : std::nullopt;
    }
    if (token == "(") {
      Value value = either();
      expect(")");
      return value;
    }
    if (token == "defined") {
      const bool parenthesised = peek() == "(";
      if (parenthesised) take();
      const std::string_view name = take();
      if (parenthesised) expect(")");
      if (auto host = configuration_.host_macros.find(std::string(name)); host != configuration_.host_macros.end())
        return Value(host->second ? 1 : 0);
      if (!name.starts_with("CONFIG_")) return std::nullopt;
      if (configuration_.values.contains(std::string(name))) return 1;
      return configuration_.complete ? Value(0) : std::nullopt;
    }
    if (token == "IS_ENABLED" || token == "IS_BUILTIN" || token == "IS_MODULE" || token == "IS_REACHABLE") {
      expect("(");
      const std::string_view name = take();
      expect(")");
      if (!name.starts_with("CONFIG_")) return std::nullopt;
      const auto found = configuration_.values.find(std::string(name));
      const bool built_in = found != configuration_.values.end() && found->second == "1";
      const bool module = configuration_.values.contains(std::string(name) + "_MODULE");
      if (!configuration_.complete && !built_in && !module) return std::nullopt;
      if (token == "IS_BUILTIN") return built_in;
      if (token == "IS_MODULE") return module;
      // Reachable from a module's code or the kernel's alike only when
      // built in; a module's option depends on what the unit is.
      if (token == "IS_REACHABLE") return built_in ? Value(1) : module ? std::nullopt : Value(0);
      return built_in || module;
    }
    if (token == "BITS_PER_LONG") return configuration_.values.contains("CONFIG_64BIT") ? 64 : 32;
    // (linux/threads.h: `CONFIG_NR_CPUS`, 1 where the build sets none, so
    // `#if NR_CPUS == 1` is a uniprocessor build's.)
    if (token == "NR_CPUS") {
      const auto found = configuration_.values.find("CONFIG_NR_CPUS");
      if (found != configuration_.values.end()) return number(found->second);
      return configuration_.complete ? Value(1) : std::nullopt;
    }
    // (linux/numa.h: `NODES_SHIFT` is `CONFIG_NODES_SHIFT`, 0 where the
    // build sets none, and `MAX_NUMNODES` is `1 << NODES_SHIFT`, so
    // nodemask.h's `#if MAX_NUMNODES > 1` is a NUMA build's.)
    if (token == "NODES_SHIFT" || token == "MAX_NUMNODES") {
      const auto found = configuration_.values.find("CONFIG_NODES_SHIFT");
      const Value shift = found != configuration_.values.end() ? number(found->second)
                          : configuration_.complete          ? Value(0)
                                                             : std::nullopt;
      if (!shift || *shift < 0 || *shift > 30) return std::nullopt;
      return token == "NODES_SHIFT" ? *shift : 1LL << *shift;
    }
    if (token.starts_with("CONFIG_")) {
      const auto found = configuration_.values.find(std::string(token));
      if (found == configuration_.values.end()) return configuration_.complete ? Value(0) : std::nullopt;
      return number(found->second);
    }
    if (token.front() >= '0' && token.front() <= '9') return number(token);
    // (An undefined name is 0 in a condition, as the preprocessor reads it.)
    if (auto host = configuration_.host_macros.find(std::string(token)); host != configuration_.host_macros.end())
      return Value(host->second ? 1 : 0);
    return std::nullopt;
  }

  static Value number(std::string_view text) {
    while (!text.empty() && (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L'))
      text.remove_suffix(1);
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
      base = 16;
      text.remove_prefix(2);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
  }

  const BuildConfiguration& configuration_;
  std::vector<std::string_view> tokens_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// One open conditional: whether the text around it is compiled, whether
// a branch of it is known taken, whether an earlier branch was unknown,
// and whether the current branch is compiled (true when unknown).
struct OpenConditional {
  bool outer_live = true;
  bool taken = false;
  bool unknown = false;
  bool current = true;
  // Where its directives stand (start, end), for blanking them once the
  // whole conditional is known decided.
  std::vector<std::pair<std::size_t, std::size_t>> directives;
};

}  // namespace

std::optional<BuildConfiguration> read_autoconf(std::string_view text) {
  BuildConfiguration configuration;
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t end = text.find('\n', line);
    if (end == std::string_view::npos) end = text.size();
    std::string_view rest = trimmed(text.substr(line, end - line));
    line = end + 1;
    if (!rest.starts_with("#define ")) continue;
    rest = trimmed(rest.substr(8));
    std::size_t name_end = 0;
    while (name_end < rest.size() && is_name_char(rest[name_end])) ++name_end;
    const std::string_view name = rest.substr(0, name_end);
    if (!name.starts_with("CONFIG_")) continue;
    configuration.values[std::string(name)] = std::string(trimmed(rest.substr(name_end)));
  }
  if (configuration.values.empty()) return std::nullopt;
  configuration.digest = base::sha256_hex(text);
  return configuration;
}

namespace {

// The predefined macros of the compilers of other systems: a branch that
// needs one is another platform's code (libuv's `#if defined(__APPLE__)`
// semaphores before the POSIX ones, a `#ifdef _WIN32` twin). `WIN32` is
// no compiler's, but every Windows build's own: Visual Studio's projects
// pass it, and curl's `curl_setup.h` defines it under `_WIN32` alone, so
// `timeval.c`'s `#if defined(WIN32)` twin of `Curl_now` is Windows' code.
// (Windows CE's and MSVC's architecture macros too: Mbed TLS's
// `net_would_block` twin under `defined(_WIN32) || defined(_WIN32_WCE)`.)
constexpr std::string_view kOtherHostMacros[] = {
    "_WIN32",    "_WIN64",      "__WIN32__", "WIN32",      "_WIN32_WCE", "__MINGW64__", "_M_IX86", "_M_X64",
    "__CYGWIN__", "__MINGW32__", "_MSC_VER", "__APPLE__",
    "__MACH__",  "__FreeBSD__", "__NetBSD__", "__OpenBSD__", "__DragonFly__", "__sun",  "__SVR4",
    "_AIX",      "__MVS__",     "__HAIKU__", "__QNX__",    "__QNXNTO__",  "__OS400__"};
constexpr std::string_view kLinuxHostMacros[] = {"__linux__", "__linux", "__unix__", "__unix"};

}  // namespace

const BuildConfiguration& word_size_facts() {
  static const BuildConfiguration facts = [] {
    BuildConfiguration made{.values = {{"CONFIG_64BIT", "1"}}, .digest = {}, .complete = false};
    for (std::string_view name : kOtherHostMacros) made.host_macros.emplace(name, false);
    for (std::string_view name : kLinuxHostMacros) made.host_macros.emplace(name, true);
    return made;
  }();
  return facts;
}

BuildConfiguration unset_switch_facts(std::string_view source, bool value_tests) {
  BuildConfiguration facts = word_size_facts();
  std::unordered_set<std::string> tested;
  std::unordered_set<std::string> defined;
  const auto name_at = [&](std::size_t at) {
    while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < source.size() && is_name_char(source[end])) ++end;
    return source.substr(at, end - at);
  };
  for (std::size_t at = source.find('#'); at != std::string_view::npos; at = source.find('#', at + 1)) {
    // (Only a directive: the `#` first on its line.)
    std::size_t start = at;
    while (start > 0 && (source[start - 1] == ' ' || source[start - 1] == '\t')) --start;
    if (start > 0 && source[start - 1] != '\n') continue;
    std::size_t word = at + 1;
    while (word < source.size() && (source[word] == ' ' || source[word] == '\t')) ++word;
    const std::string_view directive = name_at(word);
    const std::size_t after = word + directive.size();
    if (directive == "define") {
      defined.emplace(name_at(after));
    } else if (directive == "ifdef" || directive == "ifndef") {
      tested.emplace(name_at(after));
    } else if (directive == "if" || directive == "elif") {
      std::size_t end = source.find('\n', after);
      while (end != std::string_view::npos && end > 0 && source[end - 1] == '\\') end = source.find('\n', end + 1);
      const std::string_view line = source.substr(after, end == std::string_view::npos ? end : end - after);
      for (std::size_t d = line.find("defined"); d != std::string_view::npos; d = line.find("defined", d + 7)) {
        if (d > 0 && is_name_char(line[d - 1])) continue;
        std::size_t name = d + 7;
        while (name < line.size() && (line[name] == ' ' || line[name] == '\t' || line[name] == '(')) ++name;
        std::size_t end_name = name;
        while (end_name < line.size() && is_name_char(line[end_name])) ++end_name;
        if (end_name > name) tested.emplace(line.substr(name, end_name - name));
      }
      // (A name read for its value; a name called, `__has_include(..)` or
      // a function-like macro, is no switch.)
      for (std::size_t i = 0; value_tests && i < line.size();) {
        if (!is_name_char(line[i])) {
          ++i;
          continue;
        }
        std::size_t end_name = i;
        while (end_name < line.size() && is_name_char(line[end_name])) ++end_name;
        const std::string_view word = line.substr(i, end_name - i);
        std::size_t next = end_name;
        while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
        if (word != "defined" && (next >= line.size() || line[next] != '(')) tested.emplace(word);
        i = end_name;
      }
    }
  }
  for (const std::string& name : tested)
    if (!name.empty() && name.front() != '_' && !(name.front() >= '0' && name.front() <= '9') && !defined.contains(name))
      facts.host_macros.emplace(name, false);
  return facts;
}

BuildConfiguration debug_switch_facts(std::string_view source) {
  BuildConfiguration facts;
  facts.complete = false;
  for (const auto& [name, value] : unset_switch_facts(source).host_macros)
    if (!value && name.find("DEBUG") != std::string::npos && !name.starts_with("CONFIG_") && name != "DEBUG" &&
        name != "NDEBUG")
      facts.host_macros.emplace(name, false);
  return facts;
}

bool tests_word_size_facts(std::string_view source) {
  if (source.find("BITS_PER_LONG") != std::string_view::npos || source.find("CONFIG_64BIT") != std::string_view::npos)
    return true;
  // Only a conditional's line can test a host macro: those are read, not
  // the whole text once per name (a tree's every C file comes here).
  for (std::size_t at = source.find('#'); at != std::string_view::npos; at = source.find('#', at + 1)) {
    std::size_t word = at + 1;
    while (word < source.size() && (source[word] == ' ' || source[word] == '\t')) ++word;
    if (source.substr(word, 2) != "if" && source.substr(word, 4) != "elif") continue;
    std::size_t end = source.find('\n', word);
    while (end != std::string_view::npos && end > 0 && source[end - 1] == '\\') end = source.find('\n', end + 1);
    const std::string_view line = source.substr(word, end == std::string_view::npos ? end : end - word);
    for (std::string_view name : kOtherHostMacros)
      if (line.find(name) != std::string_view::npos) return true;
  }
  return false;
}

std::vector<std::uint64_t> left_out_rows(std::string_view source, const BuildConfiguration& configuration) {
  std::vector<std::uint64_t> rows;
  const std::optional<std::string> blanked = without_left_out_branches(source, configuration);
  if (!blanked) return rows;
  std::uint64_t row = 0;
  std::size_t line = 0;
  while (line <= source.size()) {
    std::size_t end = source.find('\n', line);
    if (end == std::string_view::npos) end = source.size();
    if (std::string_view(*blanked).substr(line, end - line) != source.substr(line, end - line)) rows.push_back(row);
    ++row;
    line = end + 1;
  }
  return rows;
}

std::optional<bool> condition_holds(std::string_view expression, const BuildConfiguration& configuration) {
  return ConditionReader(expression, configuration).read();
}

namespace {

std::optional<std::string> blank_left_out(std::string_view source, const BuildConfiguration& configuration,
                                          bool decided_directives) {
  // Directives are found in the text with its comments blanked (same
  // offsets), so a `#if` inside a comment opens nothing.
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  std::optional<std::string> out;
  const auto blank = [&](std::size_t from, std::size_t to) {
    if (!out) out.emplace(source);
    for (std::size_t i = from; i < to && i < out->size(); ++i)
      if ((*out)[i] != '\n') (*out)[i] = ' ';
  };
  std::vector<OpenConditional> open;
  bool live = true;
  std::size_t line = 0;
  while (line < text.size()) {
    const std::size_t end = logical_line_end(text, line);
    const std::string_view logical = std::string_view(text).substr(line, end - line);
    const std::size_t start = line;
    line = end + 1;
    std::string_view rest;
    const std::string_view keyword = directive_keyword(logical, rest);
    const bool conditional_directive = keyword == "if" || keyword == "ifdef" || keyword == "ifndef" ||
                                       ((keyword == "elif" || keyword == "else" || keyword == "endif") && !open.empty());
    if (decided_directives && conditional_directive && keyword != "if" && keyword != "ifdef" && keyword != "ifndef")
      open.back().directives.emplace_back(start, end);
    if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
      std::optional<bool> holds;
      if (keyword == "if") {
        holds = condition_holds(rest, configuration);
      } else {
        std::string_view name = trimmed(rest);
        std::size_t name_end = 0;
        while (name_end < name.size() && is_name_char(name[name_end])) ++name_end;
        name = name.substr(0, name_end);
        if (name.starts_with("CONFIG_")) {
          const bool defined = configuration.values.contains(std::string(name));
          if (defined || configuration.complete) holds = keyword == "ifdef" ? defined : !defined;
        } else if (auto host = configuration.host_macros.find(std::string(name));
                   host != configuration.host_macros.end()) {
          holds = keyword == "ifdef" ? host->second : !host->second;
        }
      }
      open.push_back({.outer_live = live, .taken = holds == true, .unknown = !holds, .current = holds != false,
                      .directives = {}});
      if (decided_directives) open.back().directives.emplace_back(start, end);
      live = live && open.back().current;
      continue;
    }
    if (keyword == "elif" && !open.empty()) {
      OpenConditional& conditional = open.back();
      if (conditional.taken) {
        conditional.current = false;
      } else {
        const std::optional<bool> holds = condition_holds(rest, configuration);
        conditional.current = holds != false;
        // Known taken only when no branch before it may have been.
        if (holds == true && !conditional.unknown) conditional.taken = true;
        if (!holds) conditional.unknown = true;
      }
      live = conditional.outer_live && conditional.current;
      continue;
    }
    if (keyword == "else" && !open.empty()) {
      open.back().current = !open.back().taken;
      live = open.back().outer_live && open.back().current;
      continue;
    }
    if (keyword == "endif" && !open.empty()) {
      // A conditional the build decides whole (or one inside a left-out
      // branch) leaves its compiled lines as plain text.
      if (decided_directives && (!open.back().unknown || !open.back().outer_live))
        for (const auto& [from, to] : open.back().directives) blank(from, to);
      live = open.back().outer_live;
      open.pop_back();
      continue;
    }
    if (live) continue;
    // A left-out line: blanked in the text as written (the comment
    // blanking kept every offset).
    blank(start, end);
  }
  return out;
}

}  // namespace

std::optional<std::string> without_left_out_branches(std::string_view source, const BuildConfiguration& configuration) {
  return blank_left_out(source, configuration, false);
}

std::optional<std::string> as_the_build_compiles(std::string_view source, const BuildConfiguration& configuration) {
  return blank_left_out(source, configuration, true);
}

namespace {

// Whether a `#if 0` or `#if 1` may stand in the source: a cheap test
// before the directives are read.
bool may_test_a_literal(std::string_view source) {
  for (std::size_t at = source.find("#if"); at != std::string_view::npos; at = source.find("#if", at + 3)) {
    std::size_t value = at + 3;
    if (value >= source.size() || (source[value] != ' ' && source[value] != '\t')) continue;
    while (value < source.size() && (source[value] == ' ' || source[value] == '\t')) ++value;
    if (value < source.size() && (source[value] == '0' || source[value] == '1')) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> without_branches_the_file_settles(std::string_view source) {
  if (source.find("#define") == std::string_view::npos && source.find("#undef") == std::string_view::npos &&
      source.find("# define") == std::string_view::npos && source.find("# undef") == std::string_view::npos &&
      !may_test_a_literal(source))
    return std::nullopt;
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  std::optional<std::string> out;
  auto blank = [&](std::size_t from, std::size_t to) {
    if (!out) out.emplace(source);
    for (std::size_t i = from; i < to && i < out->size(); ++i)
      if ((*out)[i] != '\n') (*out)[i] = ' ';
  };
  // Each open conditional: the include guard, one this file settles (its
  // current branch compiled or not, whether a branch was taken), or one
  // it does not.
  enum class Kind { Guard, Settled, Open };
  struct Frame {
    Kind kind;
    bool outer_live = true;
    bool current = true;
    bool taken = false;
    // A literal's directives stay (their branches' text goes): a
    // declaration above `#if 0` still ends where the directive stood.
    bool literal = false;
  };
  std::vector<Frame> open;
  bool live = true;
  // Names whose state the file's own directives settle at this point.
  std::unordered_map<std::string, bool> settled;
  const auto unconditional = [&] {
    return std::all_of(open.begin(), open.end(), [](const Frame& f) { return f.kind != Kind::Open; });
  };
  // The name a test of one name alone reads, and whether it holds when
  // that name is defined; nullopt for any other test.
  const auto tested_alone = [](std::string_view keyword, std::string_view rest)
      -> std::optional<std::pair<std::string, bool>> {
    rest = trimmed(rest);
    bool positive = true;
    if (keyword == "if") {
      if (rest.starts_with('!')) {
        positive = false;
        rest = trimmed(rest.substr(1));
      }
      if (!rest.starts_with("defined")) return std::nullopt;
      rest = trimmed(rest.substr(7));
      const bool parenthesised = rest.starts_with('(');
      if (parenthesised) rest = trimmed(rest.substr(1));
      std::size_t end = 0;
      while (end < rest.size() && is_name_char(rest[end])) ++end;
      if (end == 0) return std::nullopt;
      const std::string name(rest.substr(0, end));
      rest = trimmed(rest.substr(end));
      if (parenthesised) {
        if (!rest.starts_with(')')) return std::nullopt;
        rest = trimmed(rest.substr(1));
      }
      if (!rest.empty()) return std::nullopt;
      return std::make_pair(name, positive);
    }
    std::size_t end = 0;
    while (end < rest.size() && is_name_char(rest[end])) ++end;
    if (end == 0 || !trimmed(rest.substr(end)).empty()) return std::nullopt;
    return std::make_pair(std::string(rest.substr(0, end)), keyword == "ifdef");
  };
  bool first_directive = true;
  // The last byte of the last code line read: `{` or `,` puts a directive
  // inside a list (an initializer's, an enum's) or at a body's start.
  char last_code = ';';
  std::string guard_candidate;
  std::size_t line = 0;
  while (line < text.size()) {
    const std::size_t end = logical_line_end(text, line);
    const std::string_view logical = std::string_view(text).substr(line, end - line);
    const std::size_t start = line;
    line = end + 1;
    const std::size_t first = logical.find_first_not_of(" \t");
    std::string_view rest;
    const std::string_view keyword = directive_keyword(logical, rest);
    if (keyword.empty()) {
      if (!live) blank(start, end);
      else if (const std::size_t last = logical.find_last_not_of(" \t\r"); last != std::string_view::npos)
        last_code = logical[last];
      continue;
    }
    const bool was_first = first_directive;
    first_directive = false;
    const std::string candidate = std::exchange(guard_candidate, std::string());
    std::string_view name = trimmed(rest);
    {
      std::size_t name_end = 0;
      while (name_end < name.size() && is_name_char(name[name_end])) ++name_end;
      name = name.substr(0, name_end);
    }
    if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
      Frame frame{.kind = Kind::Open, .outer_live = live};
      // `#if 0` (code kept out of every build, often for years) and `#if
      // 1` settle themselves.
      const std::string_view literal = trimmed(rest);
      if (live && keyword == "if" && (literal == "0" || literal == "1")) {
        frame.kind = Kind::Settled;
        frame.current = frame.taken = literal == "1";
        // (Inside a list, lg2160.c's `lg2160_init[] = {` / `#if 0` / `#else`
        // of its elements, no directive can stand for the grammar: there
        // they go too, and the list reads as the build compiles it.)
        frame.literal = last_code != '{' && last_code != ',';
      }
      if (live && frame.kind == Kind::Open)
        if (const auto test = tested_alone(keyword, rest))
          if (auto known = settled.find(test->first); known != settled.end()) {
            frame.kind = Kind::Settled;
            frame.current = frame.taken = known->second == test->second;
          }
      if ((frame.kind == Kind::Settled && !frame.literal) || !live) blank(start, end);
      if (frame.kind == Kind::Open && was_first && keyword == "ifndef") guard_candidate = std::string(name);
      open.push_back(frame);
      live = live && frame.current;
      continue;
    }
    if (keyword == "elif" || keyword == "else" || keyword == "endif") {
      if (open.empty()) continue;
      Frame& frame = open.back();
      if (frame.kind != Kind::Settled) {
        if (keyword == "endif") {
          live = frame.outer_live;
          open.pop_back();
        }
        if (!frame.outer_live) blank(start, end);
        continue;
      }
      const bool keep_line = frame.literal && frame.outer_live;
      if (keyword == "endif") {
        if (!keep_line) blank(start, end);
        live = frame.outer_live;
        open.pop_back();
        continue;
      }
      if (frame.taken || !frame.outer_live) {
        frame.current = false;
        if (!keep_line) blank(start, end);
      } else if (keyword == "else") {
        frame.current = frame.taken = true;
        if (!keep_line) blank(start, end);
      } else if (frame.literal) {
        // `#if 0` / `#elif X`: the `#elif`'s test is open again; its
        // line stays as written.
        frame.kind = Kind::Open;
        frame.current = true;
      } else {
        // The first branch is left out and this test is the file's own
        // question now: the `#elif` reads as the `#if` it has become, and
        // the conditional's `#endif` closes it.
        if (!out) out.emplace(source);
        const std::size_t hash = start + first;
        std::size_t at = hash + 1;
        while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
        (*out)[at] = 'i';
        (*out)[at + 1] = 'f';
        (*out)[at + 2] = ' ';
        (*out)[at + 3] = ' ';
        frame.kind = Kind::Open;
        frame.current = true;
      }
      live = frame.outer_live && frame.current;
      continue;
    }
    if (!live) {
      blank(start, end);
      continue;
    }
    if (keyword == "include" || keyword == "include_next" || keyword == "import") {
      settled.clear();
    } else if ((keyword == "define" || keyword == "undef") && !name.empty()) {
      if (!candidate.empty() && keyword == "define" && name == candidate && open.size() == 1) {
        open.back().kind = Kind::Guard;
        continue;
      }
      if (unconditional()) settled[std::string(name)] = keyword == "define";
      else settled.erase(std::string(name));
    }
  }
  return out;
}

std::vector<std::uint64_t> decided_rows(std::string_view source, const BuildConfiguration& configuration) {
  std::vector<std::uint64_t> rows;
  if (source.find("CONFIG_") == std::string_view::npos) return rows;
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  // Each open conditional: whether its current branch is decided compiled,
  // and whether it is the include guard (`#ifndef G` then `#define G` as
  // the file's first two directives).
  struct Open {
    bool decided = false, guard = false, taken = false, unknown = false;
  };
  std::vector<Open> open;
  bool first_directive = true;
  std::string_view pending_guard;
  std::uint64_t row = 0;
  std::size_t line = 0;
  auto first_name = [](std::string_view rest) {
    rest = trimmed(rest);
    std::size_t end = 0;
    while (end < rest.size() && is_name_char(rest[end])) ++end;
    return rest.substr(0, end);
  };
  while (line < text.size()) {
    const std::size_t end = logical_line_end(text, line);
    const std::string_view logical = std::string_view(text).substr(line, end - line);
    const std::uint64_t first_row = row;
    row += static_cast<std::uint64_t>(std::count(logical.begin(), logical.end(), '\n')) + 1;
    line = end + 1;
    std::string_view rest;
    const std::string_view keyword = directive_keyword(logical, rest);
    if (!keyword.empty()) {
      const std::string_view guard = pending_guard;
      pending_guard = {};
      const bool was_first = first_directive;
      first_directive = false;
      if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
        std::optional<bool> holds;
        if (keyword == "if") {
          holds = condition_holds(rest, configuration);
        } else if (const std::string_view name = first_name(rest); name.starts_with("CONFIG_")) {
          const bool defined = configuration.values.contains(std::string(name));
          if (defined || configuration.complete) holds = keyword == "ifdef" ? defined : !defined;
        }
        open.push_back({.decided = holds == true, .taken = holds == true, .unknown = !holds});
        if (was_first && keyword == "ifndef") pending_guard = first_name(rest);
      } else if (keyword == "define" && !open.empty() && !guard.empty() && first_name(rest) == guard &&
                 open.size() == 1) {
        open.back().guard = true;
      } else if (keyword == "elif" && !open.empty()) {
        Open& conditional = open.back();
        const std::optional<bool> holds = conditional.taken ? std::optional<bool>(false) : condition_holds(rest, configuration);
        conditional.decided = holds == true && !conditional.unknown;
        if (holds == true && !conditional.unknown) conditional.taken = true;
        if (!holds) conditional.unknown = true;
      } else if (keyword == "else" && !open.empty()) {
        open.back().decided = !open.back().taken && !open.back().unknown;
      } else if (keyword == "endif" && !open.empty()) {
        open.pop_back();
      }
      continue;
    }
    bool any_decided = false, all_known = true;
    for (const Open& conditional : open) {
      if (conditional.guard) continue;
      any_decided = any_decided || conditional.decided;
      all_known = all_known && conditional.decided;
    }
    if (any_decided && all_known)
      for (std::uint64_t at = first_row; at < row; ++at) rows.push_back(at);
  }
  return rows;
}

}  // namespace parser
