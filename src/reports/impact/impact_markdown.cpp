// The Markdown form of the impact report; see impact_markdown.h.
#include "reports/impact/impact_markdown.h"

#include <fmt/format.h>

#include "reports/common/markdown_text.h"

namespace analyze {

namespace {

// Returns the part after the last slash: "src/a/b.cpp" gives "b.cpp", a path without a slash comes
// back whole, and one that ends in a slash gives an empty text. The result is a view into the
// argument, so the caller's string must outlive it.
std::string_view file_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only exactly 1 takes the singular, so a count of zero reads "0 callers".
std::string_view plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

// Callers pass the same number they use as the loop's cut-off: 14 symbols with 10 shown gives "…
// and 4 more". The comparison must come before the subtraction, since the sizes are unsigned and a
// short list would otherwise wrap to a huge count.
void overflow(std::string& out, size_t total, size_t shown) {
  if (total > shown) out += fmt::format("- _\u2026 and {} more_\n", total - shown);
}

std::string_view level_word(RuleLevel level) {
  switch (level) {
    case RuleLevel::Info: return "Info";
    case RuleLevel::Warning: return "Warning";
    case RuleLevel::Error: return "Error";
  }
  // Reached only by a value outside the three enumerators; the switch has no default.
  return "Info";
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

// The breaking changes are written before the check for touched symbols, so they appear even when
// no symbol is listed. With no touched symbols the text ends right there: test gap, routes, rule
// violations and the risk line are all left out.
std::string render_impact_markdown(const ImpactReport& report) {
  std::string out = "## Corvane impact report\n\n";
  out += report.summary;
  out += "\n\n";
  const auto& breaking = report.breaking_changes;
  if (!breaking.empty()) {
    out += fmt::format("**Breaking changes ({}):**\n", breaking.size());
    for (size_t i = 0; i < breaking.size() && i < 5; ++i) {
      const auto& b = breaking[i];
      // Any change other than "signature_changed" reads "removed from".
      out += fmt::format("- {} ({}, {} {})\n", reports::code_span(b.name), b.kind,
                         b.change == "signature_changed" ? "signature changed in" : "removed from", file_name(b.file));
    }
    overflow(out, breaking.size(), 5);
    out += "\n";
  }
  const auto& touched = report.touched_symbols;
  if (touched.empty()) {
    out += "_No tracked symbols changed in this diff._\n";
    return out;
  }
  out += fmt::format("**Touched symbols ({}):**\n", touched.size());
  for (size_t i = 0; i < touched.size() && i < 10; ++i) {
    const auto& s = touched[i];
    // Holds its own leading dash, so a symbol without tags ends its line at the closing bracket.
    // Two tags give " — _hot-path, new-untested_".
    const std::string tags = s.risk_tags.empty() ? std::string() : fmt::format(" \u2014 _{}_", joined(s.risk_tags, ", "));
    out += fmt::format("- {} ({}, {} caller{}{}){}\n", reports::code_span(s.name),
                       reports::markdown_escaped(file_name(s.file)), s.caller_count,
                       plural(s.caller_count), s.has_tests ? ", tested" : ", **no tests**", tags);
  }
  overflow(out, touched.size(), 10);
  const auto& gap = report.test_gap;
  // The heading uses the stored totals and not the length of the item list, because test_gap cuts
  // that list to ten while its totals still count every untested symbol.
  if (gap.total_untested > 0) {
    out += fmt::format("\n**Test gap:** {} changed symbol{} lack tests{}\n", gap.total_untested,
                       plural(gap.total_untested),
                       gap.new_untested > 0 ? fmt::format(" ({} new)", gap.new_untested) : std::string());
    for (size_t i = 0; i < gap.items.size() && i < 5; ++i) {
      const auto& item = gap.items[i];
      out += fmt::format("- {} ({}, {}:{}){}\n", reports::code_span(item.name), item.kind,
                         reports::markdown_escaped(file_name(item.file)), item.line,
                         item.status == "added" ? " (new)" : "");
    }
  }
  if (!report.route_traces.empty()) {
    out += fmt::format("\n**Routes touched ({}):**\n", report.route_traces.size());
    for (size_t i = 0; i < report.route_traces.size() && i < 5; ++i) {
      const auto& r = report.route_traces[i];
      out += fmt::format("- {} \u2014 {} ({}:{})\n", reports::code_span(r.method + " " + r.route),
                         reports::code_span(r.handler), reports::markdown_escaped(r.handler_file), r.handler_line);
      // An empty chain is normal, for example when the callee query failed, and then the second
      // line is dropped. The line starts with an arrow because the handler itself stands on the
      // line above and is not part of the chain.
      if (!r.call_chain.empty()) {
        std::vector<std::string> hops;
        for (size_t k = 0; k < r.call_chain.size() && k < 4; ++k)
          hops.push_back(reports::code_span(r.call_chain[k].name));
        out += fmt::format("  \u2192 {}\n", joined(hops, " \u2192 "));
      }
    }
  }
  const auto& violations = report.rule_violations;
  if (!violations.empty()) {
    out += fmt::format("\n**Custom rule violations ({}):**\n", violations.size());
    for (size_t i = 0; i < violations.size() && i < 8; ++i) {
      const auto& v = violations[i];
      const std::string where =
          v.line != 0 ? fmt::format(" ({}:{})", reports::markdown_escaped(v.file), v.line) : std::string();
      out += fmt::format("- `{}` [{}] {}{}\n", level_word(v.level), reports::markdown_escaped(v.rule_id),
                         reports::markdown_escaped(v.message), where);
    }
    overflow(out, violations.size(), 8);
  }
  out += fmt::format("\n**Risk: {}**\n", report.risk.level);
  // The reasons name symbols in plain text (they are shared with the JSON
  // form): here they are written so that no name turns into markup.
  for (const auto& reason : report.risk.reasons) out += fmt::format("- {}\n", reports::markdown_escaped(reason));
  return out;
}

}  // namespace analyze
