// Environment accesses read from code; see env_accesses.h.
#include "analysis/config/env_accesses.h"

#include "analysis/config/javascript_env_names.h"
#include "analysis/config/python_os_names.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "base/panic.h"
#include "base/regex.h"
#include "base/text.h"
#include "parse/comment_blanking.h"

namespace config_resolver {
namespace {

// Built-in patterns, compiled once and kept for the process's life.
const base::Regex& compiled(const char* pattern) {
  auto regex = base::Regex::compile(pattern);
  if (!regex) base::panic("env_accesses: invalid built-in regex");
  return *new base::Regex(*std::move(regex));
}

// A quoted name, its text in group `first` or `first + 1`: a name is any
// text without a quote, a backslash or a line break ("ProgramFiles(x86)"
// is one), but a string joined to more text at run time names no single
// variable, so the literal must end the argument or the subscript.
#define ENV_QUOTED_NAME R"re((?:'([^'\\\n]+)'|"([^"\\\n]+)"))re"
#define ENV_NAME_ENDS R"re((?=\s*[,)\]]))re"

std::size_t offset_in(std::string_view subject, std::string_view part) {
  return static_cast<std::size_t>(part.data() - subject.data());
}

std::string_view quoted_name(const base::RegexMatch& match, int first) {
  return match.has_group(first) ? match.group(first) : match.group(first + 1);
}

// Whether the text after a variable's reference assigns to it (`] = v`,
// `] += v`), which sets the variable for the process and its children
// rather than (only) reading it; `==` compares.
bool assigned_after(std::string_view rest, bool subscript) {
  static const base::Regex& subscript_assignment = compiled(R"re(^\s*\]\s*(?:[-+*/%|&^@]|//|<<|>>|\*\*)?=(?!=))re");
  static const base::Regex& assignment = compiled(R"re(^\s*(?:[-+*/%|&^]|\?\?|\|\||&&|<<|>>|\*\*)?=(?![=>]))re");
  // Only the text right after counts: a search checks its whole subject
  // first, and the rest of a file handed on for each access made a file
  // of 40,000 reads take 18 s. The window ends on a character's first byte.
  std::size_t window = std::min<std::size_t>(rest.size(), 256);
  while (window < rest.size() && (static_cast<unsigned char>(rest[window]) & 0xC0) == 0x80) --window;
  return (subscript ? subscript_assignment : assignment).is_match(rest.substr(0, window));
}

// Whether the code before `offset` ends with the keyword `word` (`del`,
// `delete`) standing alone.
bool keyword_before(std::string_view code, std::size_t offset, std::string_view word) {
  while (offset > 0 && (code[offset - 1] == ' ' || code[offset - 1] == '\t')) --offset;
  if (offset < word.size() || code.substr(offset - word.size(), word.size()) != word) return false;
  const std::size_t start = offset - word.size();
  return start == 0 || !(std::isalnum(static_cast<unsigned char>(code[start - 1])) || code[start - 1] == '_' ||
                         code[start - 1] == '.' || code[start - 1] == '$');
}

// A text the expressions can read: invalid bytes become U+FFFD, which
// keeps every line where it was.
std::string readable(std::string_view content) {
  return base::is_valid_utf8(content) ? std::string(content) : base::lossy_utf8(content);
}

// The names a Python file binds to os (`os` and every `import os as x`) and
// whether it imports `name` from os (`from os import environ, getenv`,
// parenthesised lists included).
std::set<std::string, std::less<>> os_aliases(std::string_view code) {
  static const base::Regex& alias =
      compiled(R"re((?m)^\s*import\s+(?:[\w.]+(?:\s+as\s+\w+)?\s*,\s*)*os\s+as\s+([A-Za-z_]\w*))re");
  std::set<std::string, std::less<>> names = {"os"};
  for (const base::RegexMatch& match : alias.find_all(code)) names.emplace(match.group(1));
  return names;
}

bool imports_from_os(std::string_view code, std::string_view name) {
  static const base::Regex& environ =
      compiled(R"re(\bfrom\s+os\s+import\s*(?:\([^)]*|[^\n]*)\benviron\b(?!\s+as\b))re");
  static const base::Regex& getenv =
      compiled(R"re(\bfrom\s+os\s+import\s*(?:\([^)]*|[^\n]*)\bgetenv\b(?!\s+as\b))re");
  return (name == "environ" ? environ : getenv).is_match(code);
}

}  // namespace

std::vector<EnvAccess> javascript_env_accesses(std::string_view content) {
  std::vector<EnvAccess> found;
  // Group 1: a dotted name; 2, 3: a quoted one; 4: a template literal
  // without a field.
  static const base::Regex& member = compiled(
      R"re((?<![\w.$])process\s*\.\s*env\s*(?:\??\.\s*([A-Za-z_$][\w$]*)|(?:\?\.)?\[\s*(?:)re" ENV_QUOTED_NAME
      R"re(|`([^`\\$\n]+)`)\s*(?=\])))re");
  // `const { A, B: b, C = 1, ...rest } = process.env`: group 1, the pattern.
  static const base::Regex& destructured =
      compiled(R"re(\{([^{}]*)\}\s*=\s*process\s*\.\s*env\b(?!\s*(?:\?\.|[.\[])))re");
  static const base::Regex& key = compiled(R"re(^\s*(?:([A-Za-z_$][\w$]*)|'([^']+)'|"([^"]+)")\s*(?:[:=]|$))re");
  const std::string text = readable(content);
  parser::CodeView code(text, parser::CommentStyle::CFamily);
  const std::string& blanked = code.text();
  for (const base::RegexMatch& match : member.find_all(blanked)) {
    if (!code.is_code(match.begin())) continue;
    const bool dotted = match.has_group(1);
    const std::string_view name = dotted ? match.group(1) : match.has_group(4) ? match.group(4) : quoted_name(match, 2);
    // (The quoted form stops before its `]`.)
    EnvAccessKind kind = EnvAccessKind::Read;
    if (keyword_before(blanked, match.begin(), "delete")) kind = EnvAccessKind::Unset;
    else if (assigned_after(std::string_view(blanked).substr(match.end()), !dotted)) kind = EnvAccessKind::Set;
    found.push_back({std::string(name), static_cast<std::uint32_t>(code.line_of(match.begin())), kind});
  }
  // Each key of a destructuring pattern (`{ A, B: b, C = 1, ...rest }`)
  // reads its variable, at the key's line.
  const auto read_keys = [&](std::string_view pattern) {
    for (std::size_t start = 0; start <= pattern.size();) {
      const std::size_t comma = std::min(pattern.find(',', start), pattern.size());
      const std::string_view item = pattern.substr(start, comma - start);
      start = comma + 1;
      const auto keyed = key.find(item);
      if (!keyed) continue;  // `...rest`, a computed key, a trailing comma
      const int group = keyed->has_group(1) ? 1 : keyed->has_group(2) ? 2 : 3;
      const std::string_view name = keyed->group(group);
      found.push_back(
          {std::string(name), static_cast<std::uint32_t>(code.line_of(offset_in(blanked, name))), EnvAccessKind::Read});
    }
  };
  for (const base::RegexMatch& match : destructured.find_all(blanked))
    if (code.is_code(match.begin())) read_keys(match.group(1));
  // process.env under a name of the file's own (`const env = process.env`,
  // `const { env } = process`): rare, so its expression is made for the
  // file that has one.
  static const base::Regex& may_name = compiled(R"re(=\s*process\b)re");
  if (!may_name.is_match(blanked)) return found;
  const std::string bare = parser::blank_comments_and_strings(text, parser::CommentStyle::CFamily);
  const std::vector<JavaScriptEnvName> renamed = javascript_env_names(bare);
  if (renamed.empty()) return found;
  std::string names;
  for (const JavaScriptEnvName& alias : renamed) names += (names.empty() ? "" : "|") + base::escape_regex(alias.name);
  // Group 1: the alias; 2: a dotted name; 3, 4: a quoted one.
  auto through = base::Regex::compile(R"re((?<![\w.$])()re" + names +
                                      R"re()\s*(?:\??\.\s*([A-Za-z_$][\w$]*)|(?:\?\.)?\[\s*)re" ENV_QUOTED_NAME
                                      R"re(\s*(?=\])))re");
  // `const { PORT } = env`: group 1, the pattern; 2, the alias.
  auto destructured_alias = base::Regex::compile(R"re(\{([^{}]*)\}\s*=\s*()re" + names +
                                                 R"re()\b(?!\s*(?:\?\.|[.\[])))re");
  if (!through || !destructured_alias) base::panic("env_accesses: an alias made an invalid regex");
  for (const base::RegexMatch& match : destructured_alias->find_all(blanked)) {
    const std::size_t at = offset_in(blanked, match.group(2));
    if (!code.is_code(at)) continue;
    const bool holds = std::ranges::any_of(renamed, [&](const JavaScriptEnvName& alias) {
      return alias.name == match.group(2) && javascript_env_name_holds(alias, at);
    });
    if (holds) read_keys(match.group(1));
  }
  for (const base::RegexMatch& match : through->find_all(blanked)) {
    if (!code.is_code(match.begin())) continue;
    const bool holds = std::ranges::any_of(renamed, [&](const JavaScriptEnvName& alias) {
      return alias.name == match.group(1) && javascript_env_name_holds(alias, match.begin());
    });
    if (!holds) continue;
    const bool dotted = match.has_group(2);
    EnvAccessKind kind = EnvAccessKind::Read;
    if (keyword_before(blanked, match.begin(), "delete")) kind = EnvAccessKind::Unset;
    else if (assigned_after(std::string_view(blanked).substr(match.end()), !dotted)) kind = EnvAccessKind::Set;
    found.push_back({std::string(dotted ? match.group(2) : quoted_name(match, 3)),
                     static_cast<std::uint32_t>(code.line_of(match.begin())), kind});
  }
  // In the order of the file, as a reader meets them.
  std::stable_sort(found.begin(), found.end(), [](const EnvAccess& a, const EnvAccess& b) { return a.line < b.line; });
  return found;
}

std::vector<EnvAccess> python_env_accesses(std::string_view content) {
  // Group 1: what stands before `environ` (none for a bare name); 2: the
  // method, none for a subscript; 3, 4: the name.
  static const base::Regex& environ_access = compiled(
      R"re((?:(?<![\w.])([A-Za-z_]\w*)\s*\.\s*|(?<![\w.]))environ\s*(?:\.\s*(get|pop|setdefault)\s*\(\s*|\[\s*))re"
      R"re([rbuRBU]?)re" ENV_QUOTED_NAME ENV_NAME_ENDS);
  // Group 1: the owner (none for a bare `getenv`); 2: the function; 3, 4:
  // the name.
  static const base::Regex& function_call = compiled(
      R"re((?:(?<![\w.])([A-Za-z_]\w*)\s*\.\s*|(?<![\w.]))(getenvb?|putenv|unsetenv)\s*\(\s*[rbuRBU]?)re"
      ENV_QUOTED_NAME ENV_NAME_ENDS);
  // `"X" in os.environ`, `"X" not in environ`: a test of whether it is set
  // reads it too. Group 1, 2: the name; 3: the keyword `in`; 4: what
  // stands before `environ`.
  static const base::Regex& membership = compiled(
      R"re((?<![\w'"+%.])[rbuRBU]?)re" ENV_QUOTED_NAME
      R"re(\s+(?:not\s+)?(in)\s+(?:(?<![\w.])([A-Za-z_]\w*)\s*\.\s*)?\benviron\b(?!\s*[.\[(]))re");
  const std::string text = readable(content);
  parser::CodeView code(text, parser::CommentStyle::Python);
  const std::string& blanked = code.text();
  const auto aliases = os_aliases(blanked);
  const bool bare_environ = imports_from_os(blanked, "environ");
  const bool bare_getenv = imports_from_os(blanked, "getenv");
  // A WSGI application's `environ` (a parameter, `request.environ`,
  // `self.environ`) holds the request's CGI variables, not the process
  // environment: only os's, under any name it is imported as, is.
  using Blocks = std::vector<std::pair<std::size_t, std::size_t>>;
  const Blocks environ_parameters = bare_environ ? python_functions_taking(blanked, "environ") : Blocks{};
  const Blocks getenv_parameters = bare_getenv ? python_functions_taking(blanked, "getenv") : Blocks{};
  const auto of_os = [&](const base::RegexMatch& match, int owner, bool bare_allowed, std::string_view bare) {
    if (match.has_group(owner)) return aliases.contains(match.group(owner));
    return bare_allowed &&
           !python_inside_any(bare == "environ" ? environ_parameters : getenv_parameters, match.begin());
  };
  const auto line_at = [&](std::size_t offset) { return static_cast<std::uint32_t>(code.line_of(offset)); };
  std::vector<std::pair<std::size_t, std::pair<std::string_view, EnvAccessKind>>> found;  // offset, name, kind
  // Of a match of `[owner.]environ` followed by `[` or a method (group 2).
  const auto environ_kind = [&](const base::RegexMatch& match) {
    if (!match.has_group(2)) {
      if (keyword_before(blanked, match.begin(), "del")) return EnvAccessKind::Unset;
      if (assigned_after(std::string_view(blanked).substr(match.end()), true)) return EnvAccessKind::Set;
      return EnvAccessKind::Read;
    }
    if (match.group(2) == "pop") return EnvAccessKind::Unset;
    if (match.group(2) == "setdefault") return EnvAccessKind::Set;
    return EnvAccessKind::Read;
  };
  const auto function_kind = [](std::string_view function) {
    if (function == "putenv") return EnvAccessKind::Set;
    return function == "unsetenv" ? EnvAccessKind::Unset : EnvAccessKind::Read;
  };
  for (const base::RegexMatch& match : environ_access.find_all(blanked)) {
    if (!code.is_code(match.begin()) || !of_os(match, 1, bare_environ, "environ")) continue;
    found.push_back({match.begin(), {quoted_name(match, 3), environ_kind(match)}});
  }
  for (const base::RegexMatch& match : function_call.find_all(blanked)) {
    if (!code.is_code(match.begin())) continue;
    const std::string_view function = match.group(2);
    if (!of_os(match, 1, function == "getenv" && bare_getenv, function)) continue;
    found.push_back({match.begin(), {quoted_name(match, 3), function_kind(function)}});
  }
  for (const base::RegexMatch& match : membership.find_all(blanked)) {
    if (!code.is_code(offset_in(blanked, match.group(3))) || !of_os(match, 4, bare_environ, "environ")) continue;
    found.push_back({match.begin(), {quoted_name(match, 1), EnvAccessKind::Read}});
  }
  // The environment and its functions under names of the file's own
  // (`env = os.environ`, `from os import getenv as g`): rare, so their
  // expressions are made for the file that has them.
  std::set<std::string, std::less<>> bare;
  if (bare_environ) bare.emplace("environ");
  if (bare_getenv) bare.emplace("getenv");
  const std::vector<PythonOsName> renamed = python_os_names(blanked, aliases, bare);
  const auto alias_of = [&](std::string_view name, std::size_t offset) -> const PythonOsName* {
    for (const PythonOsName& alias : renamed)
      if (alias.name == name && python_os_name_holds(alias, offset)) return &alias;
    return nullptr;
  };
  std::string environ_names, function_names;  // each an alternation
  for (const PythonOsName& alias : renamed) {
    std::string& names = alias.what == "environ" ? environ_names : function_names;
    names += (names.empty() ? "" : "|") + base::escape_regex(alias.name);
  }
  if (!environ_names.empty()) {
    const std::string names = "(" + environ_names + ")";
    auto access = base::Regex::compile(R"re((?<![\w.]))re" + names +
                                       R"re(\s*(?:\.\s*(get|pop|setdefault)\s*\(\s*|\[\s*)[rbuRBU]?)re"
                                       ENV_QUOTED_NAME ENV_NAME_ENDS);
    auto tested = base::Regex::compile(R"re((?<![\w'"+%.])[rbuRBU]?)re" ENV_QUOTED_NAME
                                       R"re(\s+(?:not\s+)?(in)\s+)re" + names + R"re(\b(?!\s*[.\[(]))re");
    if (!access || !tested) base::panic("env_accesses: an alias made an invalid regex");
    for (const base::RegexMatch& match : access->find_all(blanked))
      if (code.is_code(match.begin()) && alias_of(match.group(1), match.begin()))
        found.push_back({match.begin(), {quoted_name(match, 3), environ_kind(match)}});
    for (const base::RegexMatch& match : tested->find_all(blanked))
      if (code.is_code(offset_in(blanked, match.group(3))) && alias_of(match.group(4), match.begin()))
        found.push_back({match.begin(), {quoted_name(match, 1), EnvAccessKind::Read}});
  }
  if (!function_names.empty()) {
    auto call = base::Regex::compile(R"re((?<![\w.])()re" + function_names +
                                     R"re()\s*\(\s*[rbuRBU]?)re" ENV_QUOTED_NAME ENV_NAME_ENDS);
    if (!call) base::panic("env_accesses: an alias made an invalid regex");
    for (const base::RegexMatch& match : call->find_all(blanked))
      if (code.is_code(match.begin()))
        if (const PythonOsName* alias = alias_of(match.group(1), match.begin()))
          found.push_back({match.begin(), {quoted_name(match, 2), function_kind(alias->what)}});
  }
  // A name held in a module constant of the file (Django's
  // `ENVIRONMENT_VARIABLE = "DJANGO_SETTINGS_MODULE"`, then
  // `os.environ.get(ENVIRONMENT_VARIABLE)`): the constant's text, when the
  // file's top level assigns it once.
  static const base::Regex& constant_value = compiled(
      R"re((?m)^([A-Z_][A-Z0-9_]*)\s*(?::[^=\n]*)?=\s*[rbuRBU]?)re" ENV_QUOTED_NAME R"re([ \t]*$)re");
  // Group 1: the owner; 2: environ's method; 3: environ's subscript; 4:
  // the function; 5: the constant.
  static const base::Regex& by_constant = compiled(
      R"re((?:(?<![\w.])([A-Za-z_]\w*)\s*\.\s*|(?<![\w.])))re"
      R"re((?:environ\s*(?:\.\s*(get|pop|setdefault)\s*\(\s*|(\[)\s*)|(getenvb?|putenv|unsetenv)\s*\(\s*))re"
      R"re(([A-Z_][A-Z0-9_]*)(?=\s*[,)\]]))re");
  std::map<std::string_view, std::optional<std::string_view>> constants;  // none: assigned more than once
  for (const base::RegexMatch& match : constant_value.find_all(blanked)) {
    if (!code.is_code(match.begin())) continue;
    const auto [at, fresh] = constants.emplace(match.group(1), quoted_name(match, 2));
    if (!fresh) at->second.reset();
  }
  if (!constants.empty())
    for (const base::RegexMatch& match : by_constant.find_all(blanked)) {
      auto constant = constants.find(match.group(5));
      if (constant == constants.end() || !constant->second || !code.is_code(match.begin())) continue;
      EnvAccessKind kind = EnvAccessKind::Read;
      if (match.has_group(4)) {
        const std::string_view function = match.group(4);
        if (!of_os(match, 1, function == "getenv" && bare_getenv, function)) continue;
        kind = function_kind(function);
      } else {
        if (!of_os(match, 1, bare_environ, "environ")) continue;
        if (match.has_group(2)) kind = match.group(2) == "pop"          ? EnvAccessKind::Unset
                                       : match.group(2) == "setdefault" ? EnvAccessKind::Set
                                                                        : EnvAccessKind::Read;
        else if (keyword_before(blanked, match.begin(), "del")) kind = EnvAccessKind::Unset;
        else if (assigned_after(std::string_view(blanked).substr(match.end()), true)) kind = EnvAccessKind::Set;
      }
      found.push_back({match.begin(), {*constant->second, kind}});
    }
  // In the order of the file, as a reader meets them.
  // (An alias named like the member, `environ = os.environ` in a file
  // importing environ from os, is found twice.)
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<EnvAccess> accesses;
  for (const auto& [offset, occurrence] : found)
    accesses.push_back({std::string(occurrence.first), line_at(offset), occurrence.second});
  return accesses;
}

}  // namespace config_resolver
