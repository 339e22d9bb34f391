// rg and grep for the analysis tools; see search_child.h.
#include "tools/navigation/search_child.h"

#include <chrono>

#include "base/process.h"
#include "base/text.h"

namespace handlers_core {
namespace {

// Runs rg or grep as a child process and turns what it prints into lines and hits. Both builders
// put together an argument list and hand it to `run`, which sets one time-out and repairs the
// output's UTF-8. A caller then asks `search_failed` about the run, splits it with `output_lines`
// and reads rg's lines with `parsed_rg_hit`. Those results are views, so the `SearchRun` has to
// stay alive while they are used.
constexpr std::chrono::seconds kSearchTimeout{60};

std::optional<SearchRun> run(const mcp::RequestContext& context, base::ProcessRequest request) {
  request.timeout = kSearchTimeout;
  auto ran = context.run_child(std::move(request));
  if (!ran) return std::nullopt;
  return SearchRun{.exit_code = ran->exit_code, .output = base::lossy_utf8(ran->stdout_text)};
}

}  // namespace

std::optional<SearchRun> run_rg(const mcp::RequestContext& context, const std::filesystem::path& cwd,
                                std::vector<std::string> options, std::string pattern) {
  base::ProcessRequest request;
  request.argv = {"rg", "--no-config", "--color=never"};
  for (std::string& option : options) request.argv.push_back(std::move(option));
  // Behind "-e" a pattern that begins with "-" is still read as a pattern, not as an option.
  request.argv.push_back("-e");
  request.argv.push_back(std::move(pattern));
  request.cwd = cwd;
  return run(context, std::move(request));
}

std::optional<SearchRun> run_grep(const mcp::RequestContext& context, std::vector<std::string> options,
                                  std::string pattern, std::vector<std::string> operands) {
  base::ProcessRequest request;
  request.argv = {"grep"};
  for (std::string& option : options) request.argv.push_back(std::move(option));
  request.argv.push_back("-e");
  request.argv.push_back(std::move(pattern));
  // Since "-e" has already given the pattern, grep takes the first operand as a file too.
  for (std::string& operand : operands) request.argv.push_back(std::move(operand));
  return run(context, std::move(request));
}

bool search_failed(const SearchRun& run) {
  return run.exit_code != 0 && run.exit_code != 1 && output_lines(run.output).empty();
}

std::vector<std::string_view> output_lines(std::string_view output) {
  std::vector<std::string_view> out;
  for (std::string_view line : base::split_lines(output))
    if (!line.empty()) out.push_back(line);
  return out;
}

std::string escape_ere(std::string_view text) {
  constexpr std::string_view kOperators = ".[]()*+?{}|^$\\";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (kOperators.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Only the first two colons separate, so "./src/a.c:12:x ? y : z" gives "src/a.c", 12 and "x ? y :
// z".
std::optional<RgHit> parsed_rg_hit(std::string_view hit) {
  const std::size_t path_end = hit.find(':');
  if (path_end == std::string_view::npos) return std::nullopt;
  const std::size_t line_end = hit.find(':', path_end + 1);
  if (line_end == std::string_view::npos) return std::nullopt;
  std::int64_t line = 0;
  // Starts false for an empty number, so "a.c::x" is refused although the loop below sees no
  // character.
  bool digits = line_end > path_end + 1;
  for (char c : hit.substr(path_end + 1, line_end - path_end - 1)) {
    if (c < '0' || c > '9') digits = false;
    else line = line * 10 + (c - '0');
  }
  if (!digits) return std::nullopt;
  std::string_view path = hit.substr(0, path_end);
  if (path.starts_with("./")) path.remove_prefix(2);
  return RgHit{path, line, hit.substr(line_end + 1)};
}

}  // namespace handlers_core
