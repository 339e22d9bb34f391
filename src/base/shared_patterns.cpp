#include "base/shared_patterns.h"

#include <chrono>

#include <fmt/format.h>

#include "base/process.h"
#include "base/text.h"

namespace base {
namespace {

// A compile failure leaves the cell without a pattern instead of stopping the
// program: the patterns are fixed, so a failure is a build fault that should
// cost one feature, not the process.
std::optional<Regex> compile_or_none(const std::string& pattern) {
  auto compiled = Regex::compile(pattern);
  if (!compiled) return std::nullopt;
  return std::move(*compiled);
}

constexpr auto kProbeTimeout = std::chrono::seconds(30);

std::optional<ProcessOutput> run_probe(std::vector<std::string> argv, const std::filesystem::path& dir) {
  // Only whether anything was written matters for the file listing, and a
  // short hash is a few bytes: there is no need to keep more output.
  auto output = run_process({.argv = std::move(argv),
                             .cwd = dir,
                             .set_env = {{"GIT_TERMINAL_PROMPT", "0"}},
                             .timeout = kProbeTimeout,
                             .max_output_bytes = 64 * 1024});
  if (!output) return std::nullopt;
  return std::move(*output);
}

}  // namespace

const std::optional<Regex>& route_methods_pattern() {
  static const std::optional<Regex> pattern = compile_or_none(R"(methods\s*=\s*\[([^\]]*)\])");
  return pattern;
}

const std::optional<Regex>& method_name_pattern() {
  static const std::optional<Regex> pattern = compile_or_none("[A-Za-z]+");
  return pattern;
}

const std::optional<Regex>& route_decorator_pattern() {
  static const std::optional<Regex> pattern = [] {
    const std::string quote = R"(["'`])";
    const std::string path_group = R"(([^"'`]+))";
    return compile_or_none(R"(@\w+\.route\s*\(\s*)" + quote + path_group + quote + R"(([^)]*))");
  }();
  return pattern;
}

const OptionDefaultTexts& option_default_texts() {
  static const OptionDefaultTexts texts{
      .zero = fmt::format("{}", 0u),
      .four = fmt::format("{}", 4u),
      .five = fmt::format("{}", 5u),
      .nine_tenths = fmt::format("{}", 0.9f),
  };
  return texts;
}

const std::string& ProjectProbes::head_short_hash(const std::filesystem::path& dir) const {
  std::call_once(head_once_, [&] {
    auto output = run_probe({"git", "rev-parse", "--short", "HEAD"}, dir);
    if (output) head_short_hash_ = std::string(trim(lossy_utf8(output->stdout_text)));
  });
  return head_short_hash_;
}

bool ProjectProbes::is_git_repository(const std::filesystem::path& dir) const {
  std::call_once(git_once_, [&] {
    auto output = run_probe({"git", "rev-parse", "--git-dir"}, dir);
    is_git_repository_ = output && output->success();
  });
  return is_git_repository_;
}

bool ProjectProbes::has_typed_source_files(const std::filesystem::path& dir) const {
  std::call_once(typed_once_, [&] {
    std::vector<std::string> argv{"rg", "--files"};
    for (const std::string& glob : typed_source_globs()) argv.insert(argv.end(), {"--glob", glob});
    argv.insert(argv.end(), {"--max-count", "1"});
    auto output = run_probe(std::move(argv), dir);
    has_typed_source_files_ = output && !output->stdout_text.empty();
  });
  return has_typed_source_files_;
}

const std::vector<std::string>& typed_source_globs() {
  static const std::vector<std::string> globs = {"*.ts", "*.tsx", "*.py", "*.pyi", "*.c",   "*.h",  "*.cc",
                                                 "*.cpp", "*.cxx", "*.hpp", "*.hh", "*.hxx", "*.ipp"};
  return globs;
}

}  // namespace base
