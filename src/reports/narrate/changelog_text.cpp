// The text of the release narrative; see changelog_text.h.
#include "reports/narrate/changelog_text.h"

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_class.h"
#include "base/unicode_lower.h"
#include "reports/common/markdown_text.h"

namespace narrate {

// Asks for prose without headings or lists because the reply is placed under a chapter's own "##"
// heading, where further headings would disturb the outline of the book.
const std::string_view release_notes_instruction =
    "You are a release-notes author. Given the commit subjects and a structural summary of what changed in a "
    "software release, write 1 to 3 short paragraphs of plain prose explaining what this release changed and why "
    "it matters to an engineer reading a changelog. Be concrete and specific. Do NOT output bullet lists, headings, "
    "or a preamble \u2014 prose only.";

namespace {

// Writes nothing when the whole list was shown. With 100 subjects and 40 shown the line reads "…
// and 60 more". It has no emphasis marks, as it also goes into the text for the provider.
void overflow(std::string& out, size_t total, size_t shown) {
  if (total > shown) out += fmt::format("- \u2026 and {} more\n", total - shown);
}

// A breaking change is a removal or a changed signature; a symbol whose
// signature changed is still there, so it is never told as removed.
struct BreakingKinds {
  // Both lists point into the report's breaking changes, so the report must outlive them and stay
  // unchanged.
  std::vector<const analyze::BreakingChange*> removed;
  std::vector<const analyze::BreakingChange*> changed;
};

// Only "signature_changed" goes to the changed list; every other value counts as removed. Each
// list keeps the report's order.
BreakingKinds breaking_kinds(const analyze::ImpactReport& report) {
  BreakingKinds kinds;
  for (const auto& b : report.breaking_changes)
    (b.change == "signature_changed" ? kinds.changed : kinds.removed).push_back(&b);
  return kinds;
}

// The separator depends on whether anything was written yet, so one name stands alone and three
// give "a, b, c".
std::string joined_names(const std::vector<const analyze::BreakingChange*>& changes) {
  std::string names;
  for (const auto* b : changes) names += (names.empty() ? "" : ", ") + b->name;
  return names;
}

void render_breaking_list(std::string& out, std::string_view heading,
                          const std::vector<const analyze::BreakingChange*>& changes) {
  // No heading without entries, so callers can pass either list unchecked.
  if (changes.empty()) return;
  out += fmt::format("**Breaking \u2014 {} {}:**\n", changes.size(), heading);
  for (size_t i = 0; i < changes.size() && i < 60; ++i)
    out += fmt::format("- {} ({}) \u2014 {}\n", reports::code_span(changes[i]->name), changes[i]->kind,
                       reports::markdown_escaped(changes[i]->file));
  out += "\n";
}

}  // namespace

// Gathers the facts the provider is to write about: scope and risk are always given, while
// breaking changes, symbols and commits appear only when there are some. At most 12 symbols and 40
// subjects go in, which bounds the number of lines for a large release.
std::string release_notes_user_text(const ReleaseChapter& chapter, const analyze::ImpactReport& report,
                                    const std::vector<std::string>& subjects) {
  const auto& stats = report.stats;
  std::string out = fmt::format("Release: {}\n", chapter.name);
  out += fmt::format("Scope: {} symbol(s) changed across {} file(s) ({} added, {} modified). Risk: {}.\n",
                     stats.symbols_changed, stats.files_changed, stats.symbols_added, stats.symbols_modified,
                     report.risk.level);
  const BreakingKinds breaking = breaking_kinds(report);
  if (!breaking.removed.empty())
    out += fmt::format("Breaking (removed public symbols): {}\n", joined_names(breaking.removed));
  if (!breaking.changed.empty())
    out += fmt::format("Breaking (changed public signatures): {}\n", joined_names(breaking.changed));
  if (!report.touched_symbols.empty()) {
    out += "Changed symbols (sample):\n";
    for (size_t i = 0; i < report.touched_symbols.size() && i < 12; ++i) {
      const auto& s = report.touched_symbols[i];
      out += fmt::format("- {} {} ({})\n", s.status, reports::code_span(s.name), s.kind);
    }
    overflow(out, report.touched_symbols.size(), 12);
  }
  if (!subjects.empty()) {
    out += "Commits:\n";
    for (size_t i = 0; i < subjects.size() && i < 40; ++i) out += fmt::format("- {}\n", subjects[i]);
  }
  return out;
}

// Fails in two ways: the provider's own error, passed on with added context, or a reply that holds
// nothing but white space. A success is therefore never an empty text.
base::Result<std::string> release_notes_prompt(const text_provider::TextProvider& provider,
                                               const ReleaseChapter& chapter, const analyze::ImpactReport& report,
                                               const std::vector<std::string>& subjects) {
  auto reply = provider.generate(std::string(release_notes_instruction),
                                 release_notes_user_text(chapter, report, subjects), 600);
  if (!reply) return std::unexpected(std::move(reply.error()).context("text provider failed"));
  // A view into the reply, so the text is copied into a new string on return, before the reply is
  // destroyed.
  const std::string_view trimmed = base::trim_white_space(*reply);
  if (trimmed.empty()) return base::fail("empty completion");
  return std::string(trimmed);
}

// Builds a chapter's text from the report and the subjects alone, without a provider, so the same
// input gives the same text. The result may or may not end in a line feed; render_what_changed
// trims it either way.
std::string render_commit_list(const analyze::ImpactReport& report, const std::vector<std::string>& subjects) {
  std::string out = report.summary;
  const BreakingKinds breaking = breaking_kinds(report);
  std::string what;
  if (!breaking.removed.empty()) what = fmt::format("removed {} public symbol(s)", breaking.removed.size());
  // The joining word is added only after a removal part. With 2 removals and 1 changed signature
  // the sentence says "removed 2 public symbol(s) and changed the signature of 1 public
  // symbol(s)"; with the latter alone it starts at "changed".
  if (!breaking.changed.empty())
    what += fmt::format("{}changed the signature of {} public symbol(s)", what.empty() ? "" : " and ",
                        breaking.changed.size());
  if (!what.empty()) out += fmt::format(" This release {}, so downstream callers may need updates.", what);
  out += "\n\n";
  if (subjects.empty()) return out + "_No commit subjects in this range._";
  out += "Commits in this release:\n";
  for (size_t i = 0; i < subjects.size() && i < 40; ++i) out += fmt::format("- {}\n", subjects[i]);
  overflow(out, subjects.size(), 40);
  return out;
}

// The heading gives the full count even when the list is cut: 75 symbols show "(75)", 60 lines and
// "… and 15 more". The blank line at the end separates the next bold label from this list.
void render_symbol_list(std::string& out, std::string_view label,
                        const std::vector<const analyze::TouchedSymbol*>& symbols) {
  if (symbols.empty()) return;
  out += fmt::format("**{} ({})**\n", label, symbols.size());
  for (size_t i = 0; i < symbols.size() && i < 60; ++i)
    out += fmt::format("- {} ({}) \u2014 {}\n", reports::code_span(symbols[i]->name), symbols[i]->kind,
                       reports::markdown_escaped(symbols[i]->file));
  overflow(out, symbols.size(), 60);
  out += "\n";
}

// Puts one chapter together: heading, trimmed prose, then a collapsible block with the lists. Both
// ways out end in a blank line, so render_book can append chapters one after another without a
// separator.
std::string render_what_changed(const ReleaseChapter& chapter, std::string_view prose,
                                const analyze::ImpactReport& report) {
  std::string out = chapter.date.empty() ? fmt::format("## {}\n\n", chapter.name)
                                         : fmt::format("## {} \u2014 {}\n\n", chapter.name, chapter.date);
  out += base::trim_white_space(prose);
  out += "\n\n";
  const auto& breaking = report.breaking_changes;
  // Both conditions are needed: a release with breaking changes gets the block even when the
  // symbol count is 0.
  if (report.stats.symbols_changed == 0 && breaking.empty()) return out;
  // The blank line after the summary tag matters: Markdown directly below an HTML line is taken as
  // raw HTML, and the lists would show as plain text.
  out += "<details><summary>What changed</summary>\n\n";
  const BreakingKinds kinds = breaking_kinds(report);
  render_breaking_list(out, "public symbol(s) removed", kinds.removed);
  render_breaking_list(out, "public signature(s) changed", kinds.changed);
  std::vector<const analyze::TouchedSymbol*> added;
  std::vector<const analyze::TouchedSymbol*> modified;
  // Everything that is not "added" is listed as modified, so no touched symbol is lost, whatever
  // its status.
  for (const auto& s : report.touched_symbols) (s.status == "added" ? added : modified).push_back(&s);
  render_symbol_list(out, "Added", added);
  render_symbol_list(out, "Modified", modified);
  out += "</details>\n\n";
  return out;
}

// Turns a title into an anchor: lower case, each character that is no letter or digit becomes one
// hyphen, and hyphens at both ends are cut. "v1.2 (Beta)" becomes "v1-2--beta-" and then
// "v1-2--beta". Runs of hyphens inside are kept.
std::string anchor_slug(std::string_view title) {
  const std::string lower = base::to_lower_unicode(title);
  std::string slug;
  for (size_t at = 0; at < lower.size();) {
    const size_t length = base::utf8_sequence_length(lower, at);
    if (length == 0) {  // a byte that is no UTF-8 is no letter either
      slug += '-';
      ++at;
      continue;
    }
    // Works on whole characters, not bytes: an accented letter is copied with all its bytes, and a
    // dash of three bytes gives a single hyphen.
    if (base::is_alphanumeric(base::decode_utf8(lower, at, length))) slug.append(lower, at, length);
    else slug += '-';
    at += length;
  }
  const size_t first = slug.find_first_not_of('-');
  // A title without any letter or digit, or an empty one, has no slug; the caller gets an empty
  // text.
  if (first == std::string::npos) return "";
  const size_t last = slug.find_last_not_of('-');
  return slug.substr(first, last - first + 1);
}

namespace {
// Shared by render_book, which writes it, and is_narrated_book, which looks for it. Changing a
// character means that books written earlier are no longer recognized. It ends in an open backtick
// that render_book closes after the range.
constexpr std::string_view kGeneratedLine = "_Auto-generated by `cvn narrate` over `";
}  // namespace

bool is_narrated_book(std::string_view text) {
  // The title line names the project, which may have been renamed since:
  // the generated line right under it is what marks the book as ours.
  const size_t title_end = text.find('\n');
  // Needs a first-level heading and a line feed after it; a lone title line is not enough.
  if (!text.starts_with("# ") || title_end == std::string_view::npos) return false;
  // Skips any number of blank lines with either kind of line ending, so a book saved with CRLF is
  // still recognized.
  std::string_view rest = text.substr(title_end + 1);
  while (rest.starts_with("\n") || rest.starts_with("\r\n")) rest.remove_prefix(rest.front() == '\r' ? 2 : 1);
  return rest.starts_with(kGeneratedLine);
}

// The table-of-contents lines get their line feed here, while the sections are appended as they
// are and must bring their own. Without a model name the header says that the text came from the
// fixed template.
std::string render_book(std::string_view project_name, std::string_view from, std::string_view to,
                        const std::optional<std::string>& model, const std::vector<std::string>& toc_lines,
                        const std::vector<std::string>& sections) {
  const std::string narrator = model ? fmt::format("narrated by `{}`", *model)
                                     : std::string("deterministic template (no LLM provider configured)");
  std::string out = fmt::format("# {} \u2014 Changelog\n\n", project_name);
  // Must stay the first text below the title, as is_narrated_book accepts nothing but blank lines
  // between them.
  out += fmt::format("{}{}..{}` \u2014 {}._\n\n", kGeneratedLine, from, to, narrator);
  out += "## Releases\n\n";
  for (const auto& line : toc_lines) out += line + "\n";
  // The empty line before the rule is needed: three hyphens directly below a line of text would
  // make that text a heading in Markdown.
  out += "\n---\n\n";
  for (const auto& section : sections) out += section;
  out += "\n---\n\n_Impact and caller counts are computed against the current code graph, so figures are most "
         "accurate for recent releases._\n";
  return out;
}

}  // namespace narrate
