// The definition macros known by name; see definition_macros.h.
#include "parse/definition_macros.h"

#include <array>

namespace parser {
namespace {

// Which expansions of a family write a wrapper before the body.
enum class Wrapped { Never, TakingArguments, Always };

// A macro family: its name up to the count of arguments it takes
// (`SYSCALL_DEFINE` of `SYSCALL_DEFINE0`..`SYSCALL_DEFINE6`) and what the
// expansion puts before the first argument to name the function; and,
// where the expansion puts a wrapper before the body, the prefixes of the
// wrapper's name and of the body's as the wrapper calls it.
struct DefinitionMacro {
  std::string_view stem;
  std::string_view name_prefix;
  Wrapped wrapped = Wrapped::Never;
  std::string_view wrapper_prefix = {};
  std::string_view body_prefix = {};
};

// `BPF_CALL_x(name, ..)` makes `name` of five `u64` registers, which
// the helper tables point at, and the body as `____name` (its callers
// inside the kernel call that one directly).
constexpr std::array<DefinitionMacro, 5> kDefinitionMacros{{
    {"SYSCALL_DEFINE", "sys_", Wrapped::TakingArguments, "__se_sys_", "__do_sys_"},
    {"COMPAT_SYSCALL_DEFINE", "compat_sys_", Wrapped::TakingArguments, "__se_compat_sys_", "__do_compat_sys_"},
    {"SYSCALL32_DEFINE", "sys32_"},
    {"BPF_CALL_", "____", Wrapped::Always, "", "____"},
    {"NOTRACE_BPF_CALL_", "____", Wrapped::Always, "", "____"},
}};

bool is_count(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier(std::string_view text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

std::optional<std::string> macro_defined_name(std::string_view macro, std::string_view first_argument) {
  if (!is_identifier(first_argument)) return std::nullopt;
  for (const DefinitionMacro& family : kDefinitionMacros)
    if (macro.starts_with(family.stem) && is_count(macro.substr(family.stem.size())))
      return std::string(family.name_prefix) + std::string(first_argument);
  return std::nullopt;
}

bool is_syscall_wrapper_name(std::string_view name) {
  for (const DefinitionMacro& made : kDefinitionMacros)
    if (made.wrapped == Wrapped::TakingArguments && name.starts_with(made.wrapper_prefix) &&
        name.size() > made.wrapper_prefix.size())
      return true;
  return false;
}

std::optional<MacroWrapper> macro_wrapper(std::string_view macro, std::string_view first_argument) {
  if (!is_identifier(first_argument)) return std::nullopt;
  for (const DefinitionMacro& family : kDefinitionMacros) {
    if (!macro.starts_with(family.stem)) continue;
    const std::string_view count = macro.substr(family.stem.size());
    if (!is_count(count)) continue;
    if (family.wrapped == Wrapped::Never || (family.wrapped == Wrapped::TakingArguments && count == "0"))
      return std::nullopt;
    return MacroWrapper{std::string(family.wrapper_prefix) + std::string(first_argument),
                        std::string(family.body_prefix) + std::string(first_argument)};
  }
  return std::nullopt;
}

std::optional<std::string> test_case_name(std::string_view macro, std::string_view suite, std::string_view name) {
  static constexpr std::array<std::string_view, 5> kTestMacros{"TEST", "TEST_F", "TEST_P", "TYPED_TEST",
                                                               "TYPED_TEST_P"};
  if (!is_identifier(suite) || !is_identifier(name)) return std::nullopt;
  for (std::string_view test : kTestMacros)
    if (macro == test) return std::string(suite) + "." + std::string(name);
  return std::nullopt;
}

bool is_described_test_macro(std::string_view macro) {
  static constexpr std::array<std::string_view, 16> kDescribedTestMacros{
      "TEST_CASE",           "TEST_CASE_METHOD",           "SCENARIO",
      "SCENARIO_METHOD",     "TEMPLATE_TEST_CASE",         "TEMPLATE_TEST_CASE_SIG",
      "TEMPLATE_TEST_CASE_METHOD", "TEMPLATE_TEST_CASE_METHOD_SIG", "TEMPLATE_PRODUCT_TEST_CASE",
      "TEMPLATE_PRODUCT_TEST_CASE_METHOD", "TEMPLATE_LIST_TEST_CASE", "TEMPLATE_LIST_TEST_CASE_METHOD",
      "TEST_CASE_FIXTURE",   "TEST_CASE_TEMPLATE",         "TEST_CASE_TEMPLATE_DEFINE",
      "TEST_CASE_CLASS"};
  for (std::string_view prefix : {std::string_view("CATCH_"), std::string_view("DOCTEST_")})
    if (macro.starts_with(prefix)) {
      macro.remove_prefix(prefix.size());
      break;
    }
  for (std::string_view test : kDescribedTestMacros)
    if (macro == test) return true;
  return false;
}

std::string described_test_case_name(std::string_view description) {
  if (description.empty()) return "Anonymous test case";
  return "\"" + std::string(description) + "\"";
}

}  // namespace parser
