// The text of the release narrative: a chapter's prose (from the text
// provider, or the fixed template), its Markdown section with the "What
// changed" details, the anchor of a chapter title, and the whole book.
// Pure except `release_notes_prompt`, which calls the provider.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "memory/text_provider.h"
#include "reports/impact_report.h"
#include "reports/narrate/release_chapters.h"

namespace narrate {

// The 352-byte system instruction of the model call.
extern const std::string_view release_notes_instruction;

base::Result<std::string> release_notes_prompt(const text_provider::TextProvider& provider,
                                               const ReleaseChapter& chapter, const analyze::ImpactReport& report,
                                               const std::vector<std::string>& subjects);
// The user text of that call.
std::string release_notes_user_text(const ReleaseChapter& chapter, const analyze::ImpactReport& report,
                                    const std::vector<std::string>& subjects);

std::string render_commit_list(const analyze::ImpactReport& report, const std::vector<std::string>& subjects);

void render_symbol_list(std::string& out, std::string_view label,
                        const std::vector<const analyze::TouchedSymbol*>& symbols);

std::string render_what_changed(const ReleaseChapter& chapter, std::string_view prose,
                                const analyze::ImpactReport& report);

// Lower-cased; every character that is not a letter or digit (any script)
// becomes "-"; "-" trimmed at both ends, runs kept.
std::string anchor_slug(std::string_view title);

std::string render_book(std::string_view project_name, std::string_view from, std::string_view to,
                        const std::optional<std::string>& model, const std::vector<std::string>& toc_lines,
                        const std::vector<std::string>& sections);

}  // namespace narrate
