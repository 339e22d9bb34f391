// The built-in taint tables; see taint_patterns.h.
#include "analysis/taint/taint_patterns.h"

#include <algorithm>

#include "base/panic.h"

namespace taint {
namespace {

struct SinkRow {
  std::string_view expression;
  std::string_view kind;
};

constexpr std::array<SinkRow, 19> kSinkRows{{
    {R"(\bexecute\s*\()", "sql"},
    {R"(\bexecutemany\s*\()", "sql"},
    {R"(\braw_?sql\s*\()", "sql"},
    {R"(\.query\s*\()", "sql"},
    {R"(\.raw\s*\()", "sql"},
    {R"(\beval\s*\()", "eval"},
    {R"(\bexec\s*\()", "eval"},
    {R"(\bFunction\s*\()", "eval"},
    {R"(\bsystem\s*\()", "command"},
    {R"(\bpopen\s*\()", "command"},
    {R"(\bspawn\w*\s*\()", "command"},
    {R"(os\.system)", "command"},
    {R"(subprocess\.)", "command"},
    {R"(child_process)", "command"},
    {R"(Runtime\.getRuntime)", "command"},
    {R"(\.innerHTML)", "xss"},
    {R"(dangerouslySetInnerHTML)", "xss"},
    {R"(\bpickle\.loads?\s*\()", "deserialize"},
    {R"(yaml\.load\s*\()", "deserialize"},
}};

constexpr std::string_view kSourceCallExpression =
    R"((?i)(getenv|os\.environ|process\.env|request\.|req\.|\binput\s*\(|readline|scanf|argv|params\[|\.body|\.query|getparameter|\$_(get|post|request|cookie)))";

std::vector<SinkPattern> compile_sink_rows() {
  std::vector<SinkPattern> rows;
  rows.reserve(kSinkRows.size());
  for (const SinkRow& row : kSinkRows) {
    auto regex = base::Regex::compile(row.expression);
    if (regex) rows.push_back({std::move(*regex), row.kind});
  }
  return rows;
}

base::Regex compile_source_call_regex() {
  auto regex = base::Regex::compile(kSourceCallExpression);
  if (!regex) base::panic("source-call regex is valid");
  return std::move(*regex);
}

}  // namespace

const std::vector<SinkPattern>& sink_patterns() {
  static const std::vector<SinkPattern> rows = compile_sink_rows();
  return rows;
}

const base::Regex& source_call_regex() {
  static const base::Regex regex = compile_source_call_regex();
  return regex;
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
