// The dead-code review's two text views: the full report and one page of
// the findings still to review; see dead_game_records.h.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "mcp/dead_game_records.h"

namespace mcp {
namespace {

constexpr std::array<FindingSeverity, 4> kSeverities = {FindingSeverity::Critical, FindingSeverity::High,
                                                        FindingSeverity::Medium, FindingSeverity::Low};

std::string_view heading_name(FindingSeverity severity) {
  switch (severity) {
    case FindingSeverity::Critical: return "CRITICAL";
    case FindingSeverity::High: return "HIGH";
    case FindingSeverity::Medium: return "MEDIUM";
    case FindingSeverity::Low: return "LOW";
  }
  return "LOW";
}

std::string_view basename_of(std::string_view file) {
  auto slash = file.rfind('/');
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

// "[id] **symbol** (kind label) — detail `file name`"
std::string finding_body(const Finding& finding) {
  return fmt::format("[{}] **{}** ({}) \u2014 {} `{}`", finding.id, finding.symbol, finding_kind_label(finding.kind),
                     finding.detail, basename_of(finding.file));
}

}  // namespace

std::string_view finding_kind_label(FindingKind kind) {
  switch (kind) {
    case FindingKind::DeadCode: return "dead code";
    case FindingKind::Hotspot: return "hotspot";
    case FindingKind::LargeFunction: return "large function";
  }
  return "dead code";
}

std::string_view severity_marker(FindingSeverity severity) {
  switch (severity) {
    case FindingSeverity::Critical: return "\U0001F534";
    case FindingSeverity::High: return "\U0001F7E0";
    case FindingSeverity::Medium: return "\U0001F7E1";
    case FindingSeverity::Low: return "\u26AA";
  }
  return "\u26AA";
}

std::string DeadGame::render_deadgame_report() const {
  if (findings.empty()) return "DeadGame: no findings. Run `code_deadgame(action=\"scan\")` to analyse.";
  std::string text = "## DeadGame Findings\n\n";
  std::size_t dismissed = 0;
  for (FindingSeverity severity : kSeverities) {
    bool any = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) { return f.severity == severity; });
    if (!any) continue;
    text += fmt::format("### {} {}\n", severity_marker(severity), heading_name(severity));
    for (const Finding& finding : findings) {
      if (finding.severity != severity) continue;
      text += "- " + finding_body(finding);
      if (finding.dismissed) text += " ~~dismissed~~";
      text += '\n';
    }
    text += '\n';
  }
  for (const Finding& finding : findings) dismissed += finding.dismissed ? 1 : 0;
  text += fmt::format("{}/{} reviewed \u2014 use `code_deadgame(action=\"dismiss\", id=N)` to acknowledge findings.",
                      dismissed, findings.size());
  if (dismissed == findings.size()) text += " \u2705 All clear!";
  return text;
}

std::string DeadGame::render_page(std::uint64_t offset, std::uint64_t limit) const {
  std::vector<const Finding*> open;
  for (const Finding& finding : findings)
    if (!finding.dismissed) open.push_back(&finding);
  const std::uint64_t total = open.size();
  if (total == 0) return "DeadGame: no unreviewed findings. Run `code_deadgame(action=\"scan\")` to analyse.";
  std::stable_sort(open.begin(), open.end(),
                   [](const Finding* a, const Finding* b) { return a->severity < b->severity; });
  const std::uint64_t size = limit != 0 ? limit : total;
  const std::uint64_t first = std::min(offset, total);
  const std::uint64_t shown = std::min(size, total - first);
  const std::uint64_t end = first + shown;
  std::string text = fmt::format("## DeadGame Findings (showing {}-{} of {} unreviewed)\n\n", offset + 1,
                                 std::min(total, offset + shown), total);
  for (std::uint64_t i = first; i < end; ++i)
    text += fmt::format("{} {}\n", severity_marker(open[i]->severity), finding_body(*open[i]));
  if (offset + shown < total)
    text += fmt::format("\n\u2192 {} more \u2014 use offset={}, limit={} for next page.", total - (offset + shown),
                        offset + size, size);
  return text;
}

}  // namespace mcp
