// The build, lint, test and exec tools; see build_tools.h.
#include "tools/workflow/build_tools.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "base/text.h"
#include "mcp/command_deny_list.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"
#include "tools/workflow/build_diagnostics.h"
#include "tools/workflow/toolchain_runs.h"

namespace handlers_build {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string rule_line() {
  std::string line;
  for (int i = 0; i < 50; ++i) line += "─";
  return line;
}

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }
bool is_error(std::string_view entry) { return contains(entry, "❌"); }
bool is_warning(std::string_view entry) { return contains(entry, "⚠️"); }

std::string toolchain_of(const mcp::McpServerState& state, const nlohmann::json& arguments) {
  if (auto given = handlers_core::optional_text(arguments, "toolchain")) return *given;
  return detect_toolchain(state.root);
}

std::string combined(const CommandOutput& output) { return output.stdout_text + "\n" + output.stderr_text; }

// Appends each line followed by a line break.
void append_lines(std::string& out, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    out += line;
    out += '\n';
  }
}

std::span<const std::string_view> last_lines(const std::vector<std::string_view>& lines, std::size_t count) {
  std::span<const std::string_view> all(lines);
  return all.size() > count ? all.subspan(all.size() - count) : all;
}

void append_non_blank(std::string& out, std::span<const std::string_view> lines, std::size_t limit) {
  std::size_t taken = 0;
  for (std::string_view line : lines) {
    if (taken == limit) break;
    if (base::trim_white_space(line).empty()) continue;
    out += line;
    out += '\n';
    ++taken;
  }
}

std::vector<std::string> diagnostics_of(LazySymbols& symbols, const std::string& toolchain, const CommandOutput& output) {
  SymbolLookup lookup = [&](std::string_view file, std::int64_t line) { return symbols.enclosing(file, line); };
  if (toolchain == "cargo") return parse_diagnostics(output.stdout_text, "cargo-json", lookup);
  std::vector<std::string> entries = parse_diagnostics(output.stderr_text, "line-based", lookup);
  // tsc, run directly or by the build script, reports on standard output.
  if (toolchain == "npm")
    for (std::string& entry : parse_diagnostics(output.stdout_text, "tsc", lookup)) entries.push_back(std::move(entry));
  return entries;
}

// ---- code_build ----

std::string impact_section(mcp::McpServerState& state, const std::vector<std::string>& errors) {
  std::vector<std::string> names;
  for (const std::string& entry : errors) {
    auto name = broken_symbol_name(entry);
    if (name && std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(std::move(*name));
  }
  if (names.empty()) return "";
  std::string out = "\n" + rule_line() + "\n💥 IMPACT — What depends on broken code:\n\n";
  auto access = handlers_core::lock_backend(state);
  for (std::size_t i = 0; i < names.size() && i < 5 && access; ++i) {
    auto impact = (*access)->impact(names[i], 2);
    if (!impact) continue;
    const auto& entries = impact->entries;
    if (entries.empty()) {
      out += fmt::format("  {} → no downstream dependents\n", names[i]);
      continue;
    }
    auto count = [&](std::string_view severity) {
      return std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.risk == severity; });
    };
    out += fmt::format("  {} → {} dependents (🔴{} 🟠{} 🟡{})\n", names[i], entries.size(), count("CRITICAL"),
                       count("HIGH"), count("MEDIUM"));
    int shown = 0;
    for (const auto& entry : entries) {
      if (shown == 3) break;
      if (entry.risk != "CRITICAL" && entry.risk != "HIGH") continue;
      out += fmt::format("    ↳ {} ({}) — {}:{}\n", entry.name, entry.risk, entry.file_path,
                         graph::display_line(entry.start_line, entry.node_type));
      ++shown;
    }
  }
  if (names.size() > 5) out += fmt::format("  ... and {} more broken functions\n", names.size() - 5);
  return out;
}

CommandOutput python_build(const mcp::RequestContext& context, const fs::path& root, std::string& out) {
  if (is_build_system_section(root)) {
    out += "Build: python3 -m build --no-isolation --sdist\n";
    CommandOutput run = run_tool(context, root, "python3", {"-m", "build", "--no-isolation", "--sdist"}, 120);
    // A build that could not run proved nothing about the code: it is a
    // failed build that says why, never a pass.
    if (run.exit_code != 0 && contains(run.stderr_text, "No module named build"))
      run = CommandOutput{"",
                          "Python's build module is not installed (No module named build): "
                          "pip install build to enable the full build",
                          run.exit_code};
    return run;
  }
  std::error_code ignored;
  if (fs::exists(root / "setup.py", ignored)) {
    out += "Build: python3 setup.py check --strict\n";
    return run_tool(context, root, "python3", {"setup.py", "check", "--strict"}, 60);
  }
  out += "Build: syntax check only\n";
  return run_tool(context, root, "python3", {"-c", build_syntax_check_script()}, 60);
}

void lint_section(const mcp::RequestContext& context, const fs::path& root, std::string& out) {
  out += "\nLint:\n";
  auto linter = detect_python_linter(root);
  if (!linter) {
    out += "No linter configured (skipped).\n";
    return;
  }
  out += fmt::format("Linter: {}\n\n", linter->name);
  CommandOutput run = run_tool(context, root, linter->program, linter->args, 60);
  if (run.exit_code == 0) {
    out += "No lint issues.\n";
    return;
  }
  const std::string text = combined(run);
  append_non_blank(out, base::split_lines(text), 30);
}

// ---- code_test ----

// The last white-space-separated word of the text, as an unsigned count.
std::uint32_t last_count(std::string_view text) {
  auto words = base::split_white_space(text);
  if (words.empty()) return 0;
  std::string_view word = words.back();
  if (word.starts_with("+")) word.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() && !word.empty() ? value : 0;
}

std::string remove_all(std::string text, std::string_view piece) {
  for (std::size_t at; (at = text.find(piece)) != std::string::npos;) text.erase(at, piece.size());
  return text;
}

struct CargoSummary {
  std::uint32_t passed = 0;
  std::uint32_t failed = 0;
  std::vector<std::string> items;  // "❌ name" and "   location" lines
};

CargoSummary read_cargo_tests(std::string_view text) {
  CargoSummary summary;
  std::optional<std::string> current;
  for (std::string_view line : base::split_lines(text)) {
    if (contains(line, "test result:")) {
      summary.passed += last_count(line.substr(0, line.find("passed")));
      std::string_view before_failed = line.substr(0, line.find("failed"));
      std::size_t semicolon = before_failed.rfind(';');
      summary.failed += last_count(semicolon == std::string_view::npos ? before_failed : before_failed.substr(semicolon + 1));
    } else if (line.size() >= 5 && line.starts_with("test ") && contains(line, " ... ")) {
      if (contains(line, "FAILED")) {
        current = remove_all(std::string(line.substr(0, line.find(" ... "))), "test ");
        summary.items.push_back("❌ " + *current);
      }
    } else if (line.size() >= 5 && line.starts_with("---- ") && contains(line, " stdout ----")) {
      current = remove_all(remove_all(std::string(line), "---- "), " stdout ----");
    } else if (current && (contains(line, "panicked") || contains(line, "assertion"))) {
      if (contains(line, "thread '") && contains(line, "panicked at")) {
        std::size_t marker = line.find("panicked at ");
        if (marker == std::string_view::npos) continue;
        std::string_view after = line.substr(marker + 12);
        after = base::trim_white_space(after.substr(0, after.find("panicked at ")));
        // Nothing after the marker: the location follows on a later line.
        if (!after.empty()) summary.items.push_back(fmt::format("   {}", after));
      } else {
        summary.items.push_back(fmt::format("   {}", base::trim_white_space(line)));
      }
    }
  }
  return summary;
}

// Each failed test named with the symbol around its own first panic
// location (the items after it, up to the next failed test).
std::string affected_functions(LazySymbols& symbols, const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!contains(items[i], "❌")) continue;
    const std::string name = remove_all(items[i], "❌ ");
    std::optional<std::string> symbol;
    for (std::size_t j = i + 1; j < items.size() && !contains(items[j], "❌") && !symbol; ++j)
      if (auto location = parse_location(items[j])) symbol = symbols.enclosing(location->file, location->line);
    if (symbol) out += fmt::format("  {} → {}\n", name, *symbol);
  }
  return out;
}

std::string invalid_filter(std::string_view filter) {
  return fmt::format("Invalid filter '{}': must not start with '-'", filter);
}

// ---- code_exec ----

void append_stream_tail(std::string& out, std::string_view text, std::size_t keep, bool count_note) {
  auto lines = base::split_lines(text);
  if (count_note && lines.size() > keep) out += fmt::format("(showing last {} of {} lines)\n", keep, lines.size());
  append_lines(out, last_lines(lines, keep));
}

}  // namespace

mcp::ToolResult code_build(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const std::string toolchain = toolchain_of(state, arguments);
  const bool lint = handlers_core::boolean_or(arguments, "lint", true);
  const fs::path& root = state.root;
  std::string out = fmt::format("🔨 BUILD\nToolchain: {}\n{}\n\n", toolchain, rule_line());

  CommandOutput run;
  if (toolchain == "cargo") {
    run = run_tool(context, root, "cargo", {"check", "--message-format=json"}, 120);
  } else if (toolchain == "npm") {
    run = run_node_tool(context, root, "tsc", {"--noEmit", "--pretty", "false"}, 120);
    if (run.exit_code == -1) run = run_tool(context, root, "npm", {"run", "build"}, 120);
  } else if (toolchain == "go") {
    run = run_tool(context, root, "go", {"build", "./..."}, 120);
  } else if (toolchain == "make") {
    run = run_tool(context, root, "make", {"build"}, 120);
  } else if (toolchain == "python") {
    run = python_build(context, root, out);
  } else {
    return std::unexpected(fmt::format("Unknown toolchain: {}. Detected files suggest no known build system.", toolchain));
  }

  LazySymbols symbols(state);
  if (run.exit_code != 0) {
    out += "❌ BUILD FAILED\n\n";
    const auto entries = diagnostics_of(symbols, toolchain, run);
    std::vector<std::string> errors, warnings;
    for (const std::string& entry : entries) {
      if (is_error(entry)) errors.push_back(entry);
      if (is_warning(entry)) warnings.push_back(entry);
    }
    out += fmt::format("{} error(s), {} warning(s)\n\n", errors.size(), warnings.size());
    for (std::size_t i = 0; i < errors.size() && i < 25; ++i) out += errors[i] + "\n";
    if (!warnings.empty()) {
      out += fmt::format("\nWarnings ({}):\n", warnings.size());
      for (std::size_t i = 0; i < warnings.size() && i < 10; ++i) out += warnings[i] + "\n";
    }
    if (entries.empty()) {
      out += "Raw output:\n";
      const std::string text = combined(run);
      append_lines(out, last_lines(base::split_lines(text), 50));
      return out;
    }
    out += impact_section(state, errors);
    return out;
  }

  out += "✅ BUILD PASSED\n\n";
  if (toolchain == "cargo") {
    std::vector<std::string> warnings;
    for (std::string& entry : diagnostics_of(symbols, toolchain, run))
      if (is_warning(entry)) warnings.push_back(std::move(entry));
    if (warnings.empty()) {
      out += "No warnings.\n";
    } else {
      out += fmt::format("{} warning(s):\n\n", warnings.size());
      for (std::size_t i = 0; i < warnings.size() && i < 20; ++i) out += warnings[i] + "\n";
    }
  }
  if (lint && toolchain == "python") lint_section(context, root, out);
  return out;
}

mcp::ToolResult code_lint(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const std::string toolchain = toolchain_of(state, arguments);
  const fs::path& root = state.root;
  std::string out = fmt::format("LINT ({})\n\n", toolchain);
  CommandOutput run;
  if (toolchain == "cargo") {
    run = run_tool(context, root, "cargo", {"clippy", "--message-format=json", "--", "-W", "clippy::all"}, 120);
  } else if (toolchain == "npm") {
    run = run_node_tool(context, root, "eslint", {"--format=compact", "."}, 60);
  } else if (toolchain == "go") {
    run = run_tool(context, root, "golangci-lint", {"run", "--out-format=line-number"}, 60);
  } else if (toolchain == "python") {
    if (auto linter = detect_python_linter(root)) {
      out += fmt::format("Linter: {}\n", linter->name);
      run = run_tool(context, root, linter->program, linter->args, 60);
    } else {
      out += "Linter: fallback (no linter configured)\n";
      run = run_tool(context, root, "ruff", {"check", "."}, 60);
      if (run.exit_code == -1 && contains(run.stderr_text, "Failed to run 'ruff'"))
        run = run_tool(context, root, "flake8", {"."}, 60);
      if (run.exit_code == -1 && contains(run.stderr_text, "Failed to run 'flake8'"))
        run = run_tool(context, root, "python3", {"-c", lint_syntax_check_script()}, 60);
    }
  } else {
    return std::unexpected(fmt::format("Unknown toolchain: {}", toolchain));
  }
  if (run.exit_code == 0) return out + "✅ No lint issues\n";
  // A linter that never started found nothing: its start failure is no
  // issue of the code, and a count of its lines would claim some.
  if (run.exit_code == -1 && run.stdout_text.empty() && run.stderr_text.starts_with("Failed to run '"))
    return std::unexpected(fmt::format("{}❌ The linter could not run: {}\nInstall it, or pass the toolchain of "
                                       "a linter this machine has.",
                                       out, base::trim_white_space(run.stderr_text)));
  LazySymbols symbols(state);
  const auto entries = diagnostics_of(symbols, toolchain, run);
  if (!entries.empty()) {
    out += fmt::format("{} issue(s):\n\n", entries.size());
    for (const std::string& entry : entries) out += entry + "\n";
    return out;
  }
  const std::string text = combined(run);
  const auto lines = base::split_lines(text);
  out += fmt::format("{} issue(s):\n\n", lines.size());
  append_non_blank(out, last_lines(lines, 30), 30);
  return out;
}

mcp::ToolResult code_test(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const std::string toolchain = toolchain_of(state, arguments);
  const std::optional<std::string> filter = handlers_core::optional_text(arguments, "filter");
  const fs::path& root = state.root;
  // The runners read a filter that starts with "-" as one of their options.
  if (filter && filter->starts_with("-") && (toolchain == "cargo" || toolchain == "npm"))
    return std::unexpected(invalid_filter(*filter));
  std::string out = fmt::format("🧪 TEST\nToolchain: {}\n", toolchain);
  if (filter) out += fmt::format("Filter: {}\n", *filter);
  out += rule_line() + "\n\n";

  CommandOutput run;
  if (toolchain == "cargo") {
    run = filter ? run_tool(context, root, "cargo", {"test", *filter, "--", "--nocapture"}, 120)
                 : run_tool(context, root, "cargo", {"test", "--", "--nocapture"}, 120);
  } else if (toolchain == "npm") {
    if (filter) {
      run = run_node_tool(context, root, "vitest", {"run", "--reporter=verbose", *filter}, 120);
      if (run.exit_code == -1) run = run_node_tool(context, root, "jest", {"--verbose", *filter}, 120);
    } else {
      run = npm_test_takes_no_coverage(root) ? run_tool(context, root, "npm", {"test", "--", "--no-coverage"}, 120)
                                             : run_tool(context, root, "npm", {"test"}, 120);
    }
  } else if (toolchain == "go") {
    run = filter ? run_tool(context, root, "go", {"test", "-v", "-run=" + *filter, "./..."}, 120)
                 : run_tool(context, root, "go", {"test", "-v", "./..."}, 120);
  } else if (toolchain == "python") {
    // Joined to its option, a filter that starts with "-" stays the
    // expression and is never read as an option of pytest's own.
    run = filter ? run_tool(context, root, "python", {"-m", "pytest", "-v", "-k=" + *filter}, 120)
                 : run_tool(context, root, "python", {"-m", "pytest", "-v"}, 120);
  } else {
    return std::unexpected(fmt::format("Unknown toolchain: {}", toolchain));
  }

  const std::string text = combined(run);
  out += run.exit_code != 0 ? "❌ TESTS FAILED\n\n" : "✅ ALL TESTS PASSED\n\n";
  if (toolchain != "cargo") {
    append_non_blank(out, last_lines(base::split_lines(text), 40), 40);
    return out;
  }
  const CargoSummary summary = read_cargo_tests(text);
  out += fmt::format("Results: {} passed, {} failed\n\n", summary.passed, summary.failed);
  // No test ran and cargo failed (no toolchain, a manifest or build
  // error): what cargo said is the only reason there is.
  if (run.exit_code != 0 && summary.passed == 0 && summary.failed == 0) {
    append_non_blank(out, last_lines(base::split_lines(text), 40), 40);
    return out;
  }
  if (summary.items.empty()) return out;
  out += "Failed tests:\n";
  for (const std::string& item : summary.items) out += item + "\n";
  out += "\nAffected functions:\n";
  LazySymbols symbols(state);
  out += affected_functions(symbols, summary.items);
  return out;
}

int exec_timeout_seconds(const nlohmann::json& arguments) {
  const nlohmann::json* value = handlers_core::argument_value(arguments, "timeout");
  if (!value || !value->is_number()) return 60;
  const double seconds = value->get<double>();
  if (!(seconds > 0)) return 60;
  return seconds >= 120 ? 120 : static_cast<int>(std::ceil(seconds));
}

mcp::ToolResult code_exec(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const std::optional<std::string> command = handlers_core::optional_text(arguments, "cmd");
  if (!command) return std::unexpected("Missing cmd");
  const int seconds = exec_timeout_seconds(arguments);
  if (auto reason = mcp::is_dangerous_command(*command))
    return std::unexpected(fmt::format("Command blocked by security policy: {}", *reason));
  std::string out = fmt::format("⚡ EXEC\n$ {}\n{}\n\n", *command, rule_line());
  auto run = start_tool(context, state.root, "sh", {"-c", *command}, seconds);
  if (!run) return out + fmt::format("❌ Failed to execute: {}\n", run.error());
  out += run->exit_code == 0 ? "✅ Exit: 0\n\n" : fmt::format("❌ Exit: {}\n\n", run->exit_code);
  if (!run->stdout_text.empty()) append_stream_tail(out, run->stdout_text, 50, true);
  if (!run->stderr_text.empty()) {
    out += "\nstderr:\n";
    append_stream_tail(out, run->stderr_text, 20, false);
  }
  return out;
}

void register_toolchain_tools(mcp::ToolTable& table) {
  table.set_handler("code_build", code_build, mcp::fixed_tool_limit(250s));
  table.set_handler("code_lint", code_lint, mcp::fixed_tool_limit(130s));
  table.set_handler("code_test", code_test, mcp::fixed_tool_limit(250s));
  table.set_handler("code_exec", code_exec, [](const nlohmann::json& arguments) {
    return mcp::RequestLimit::fixed(std::chrono::seconds(exec_timeout_seconds(arguments) + 10));
  });
}

}  // namespace handlers_build
