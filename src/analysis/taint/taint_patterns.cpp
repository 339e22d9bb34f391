// The built-in taint tables; see taint_patterns.h.
#include "analysis/taint/taint_patterns.h"

#include <algorithm>

#include "base/panic.h"

namespace taint {
namespace {

struct SinkRow {
  std::string_view expression;
  std::string_view kind;
  std::string_view required;  // text every match of the expression contains
};

constexpr std::array<SinkRow, 19> kSinkRows{{
    {R"(\bexecute\s*\()", "sql", "execute"},
    {R"(\bexecutemany\s*\()", "sql", "executemany"},
    {R"(\braw_?sql\s*\()", "sql", "sql"},
    {R"(\.query\s*\()", "sql", ".query"},
    {R"(\.raw\s*\()", "sql", ".raw"},
    {R"(\beval\s*\()", "eval", "eval"},
    {R"(\bexec\s*\()", "eval", "exec"},
    {R"(\bFunction\s*\()", "eval", "Function"},
    {R"(\bsystem\s*\()", "command", "system"},
    {R"(\bpopen\s*\()", "command", "popen"},
    {R"(\bspawn\w*\s*\()", "command", "spawn"},
    {R"(os\.system)", "command", "os.system"},
    {R"(subprocess\.)", "command", "subprocess."},
    {R"(child_process)", "command", "child_process"},
    {R"(Runtime\.getRuntime)", "command", "Runtime.getRuntime"},
    {R"(\.innerHTML)", "xss", ".innerHTML"},
    {R"(dangerouslySetInnerHTML)", "xss", "dangerouslySetInnerHTML"},
    {R"(\bpickle\.loads?\s*\()", "deserialize", "pickle.load"},
    {R"(yaml\.load\s*\()", "deserialize", "yaml.load"},
}};

constexpr std::string_view kSourceCallExpression =
    R"((?i)(getenv|os\.environ|process\.env|request\.|req\.|\binput\s*\(|readline|scanf|argv|params\[|\.body|\.query|getparameter|\$_(get|post|request|cookie)))";

// One fragment of every alternative of the expression above, lower case: each
// match holds one of them in some mix of cases.
constexpr std::array<std::string_view, 14> kSourceCallFragments{
    "getenv", "os.environ", "process.env", "request.", "req.", "input", "readline",
    "scanf",  "argv",       "params[",     ".body",    ".query", "getparameter", "$_"};

// The request as a request handler holds it: the raw and parsed request
// line, the headers, the body stream, the CGI split of the path, and the
// argument and cookie readers of Tornado's handlers.
constexpr std::string_view kHandlerInputExpression =
    R"(\bself\s*\.\s*(?:raw_requestline|requestline|command|path|request_version|headers|rfile|cgi_info)\b|)"
    R"(\bself\s*\.\s*get_(?:query_|body_)?arguments?\s*\(|\bself\s*\.\s*get_(?:secure_)?cookie\s*\()";

// A container at the start of a line that the line adds to: list, set,
// deque and dict updates of Python, array pushes of JavaScript, add and put
// of Java's collections, and an item assignment (not a comparison).
constexpr std::string_view kStoredContainerExpression =
    R"(^\s*([A-Za-z_$][\w$]*)\s*(?:\.\s*(?:append|appendleft|extend|extendleft|insert|add|update|setdefault|push|)"
    R"(unshift|put|putAll|addAll)\s*\(|\[[^\]\n]*\]\s*=(?!=)))";

std::vector<SinkPattern> compile_sink_rows() {
  std::vector<SinkPattern> rows;
  rows.reserve(kSinkRows.size());
  for (const SinkRow& row : kSinkRows) {
    auto regex = base::Regex::compile(row.expression);
    if (regex) rows.push_back({std::move(*regex), row.kind, row.required});
  }
  return rows;
}

base::Regex compile_source_call_regex() {
  auto regex = base::Regex::compile(kSourceCallExpression);
  if (!regex) base::panic("source-call regex is valid");
  return std::move(*regex);
}

}  // namespace

std::optional<base::RegexMatch> SinkPattern::find(std::string_view line) const {
  if (!may_match(line)) return std::nullopt;
  return pattern.find(line);
}

const std::vector<SinkPattern>& sink_patterns() {
  static const std::vector<SinkPattern> rows = compile_sink_rows();
  return rows;
}

bool any_sink_may_match(std::string_view line) {
  // The rows' required fragments by their first byte: a line holds a
  // fragment exactly when the fragment starts at one of its bytes. An
  // empty fragment is in every line.
  struct Fragments {
    bool any_empty = false;
    std::array<std::vector<std::string_view>, 256> by_first_byte;
  };
  static const Fragments fragments = [] {
    Fragments built;
    for (const SinkPattern& row : sink_patterns()) {
      if (row.required.empty()) built.any_empty = true;
      else built.by_first_byte[static_cast<unsigned char>(row.required.front())].push_back(row.required);
    }
    return built;
  }();
  if (fragments.any_empty) return true;
  for (std::size_t i = 0; i < line.size(); ++i)
    for (std::string_view fragment : fragments.by_first_byte[static_cast<unsigned char>(line[i])])
      if (line.substr(i).starts_with(fragment)) return true;
  return false;
}

const base::Regex& source_call_regex() {
  static const base::Regex regex = compile_source_call_regex();
  return regex;
}

bool is_source_call_line(std::string_view line) {
  // Without case folding beyond ASCII the expression can only match where a
  // fragment occurs in ASCII letters of any case; a line with other characters
  // (some of which fold to ASCII letters) goes to the expression itself.
  // Long lines are rare; they skip the shortcut rather than allocate.
  char buffer[512];
  if (line.size() > sizeof buffer) return source_call_regex().is_match(line);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (static_cast<unsigned char>(c) >= 0x80) return source_call_regex().is_match(line);
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view lower(buffer, line.size());
  for (std::string_view fragment : kSourceCallFragments)
    if (lower.find(fragment) != std::string_view::npos) return source_call_regex().is_match(line);
  return false;
}

bool is_handler_input_line(std::string_view line) {
  static const base::Regex regex = [] {
    auto compiled = base::Regex::compile(kHandlerInputExpression);
    if (!compiled) base::panic("handler-input regex is valid");
    return std::move(*compiled);
  }();
  return line.find("self") != std::string_view::npos && regex.is_match(line);
}

std::string_view stored_container(std::string_view line) {
  static const base::Regex regex = [] {
    auto compiled = base::Regex::compile(kStoredContainerExpression);
    if (!compiled) base::panic("stored-container regex is valid");
    return std::move(*compiled);
  }();
  if (line.find_first_of("([") == std::string_view::npos) return {};
  auto match = regex.find(line);
  return match ? match->group(1) : std::string_view();
}

std::string_view strip_sigils(std::string_view name) {
  std::size_t start = name.find_first_not_of("$&@");
  return start == std::string_view::npos ? std::string_view{} : name.substr(start);
}

bool is_untrusted_name(std::string_view name) {
  std::string_view stripped = strip_sigils(name);
  return std::find(UNTRUSTED_NAMES.begin(), UNTRUSTED_NAMES.end(), stripped) != UNTRUSTED_NAMES.end();
}

std::string_view callee_short_name(std::string_view callee) {
  std::size_t cut = callee.find_last_of(":.");
  return cut == std::string_view::npos ? callee : callee.substr(cut + 1);
}

}  // namespace taint
