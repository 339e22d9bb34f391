// A book's Markdown (the "why" preface and the narrated chapters, stored in
// the record's `notes`), its parser, and the two chapter listings the views
// print; plus the journal operations the `chapter` command and the session
// capture use. Pure text work apart from the journal calls.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "books/chapter_record.h"

namespace book {

using books::Chapter;

struct ParsedBook {
  std::string why;
  std::vector<Chapter> chapters;  // parsed chapters have no tags
};

std::string render_book(std::string_view name, std::string_view why, const std::vector<Chapter>& chapters);
ParsedBook parse_book(std::string_view markdown);

// "  1. text (inline)" lines with "  group:" headings.
std::string render_chapter_list(const std::vector<Chapter>& chapters);
// The terminal reader's lines for a width (at least 20).
std::vector<std::string> show_lines(const ParsedBook& parsed, size_t width);
std::vector<std::string> wrap_words(std::string_view line, size_t width);

// Records a chapter with the current HEAD ("" outside a repository).
base::Status append_chapter(const std::filesystem::path& root, std::string_view session, std::string ts,
                            std::string text, std::vector<std::string> tags, std::optional<std::string> sub);
// A session name that is not a plain file name has no journal: no chapters.
std::vector<Chapter> read_journal(const std::filesystem::path& root, std::string_view session);
// A missing journal is not an error.
base::Status delete_journal(const std::filesystem::path& root, std::string_view session);

}  // namespace book
