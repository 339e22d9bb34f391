// One chapter of a book journal: the reasoning an agent narrated while it
// worked on a feature, with the git revision current at that moment.
//
// A journal (`.corvelle/journal/<session>.jsonl`) is a log: one compact
// chapter per line, only ever appended to. Lines that do not read are
// skipped so that one torn or hand-edited line never hides the others.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace books {

struct Chapter {
  std::string ts;
  std::string head_ref;
  std::string text;
  std::vector<std::string> tags;
  std::optional<std::string> sub;  // the sub-feature section it belongs to

  static base::Result<Chapter> from_json_str(std::string_view line);
  // One line, no line feed.
  std::string to_json() const;

  friend bool operator==(const Chapter&, const Chapter&) = default;
};

// `<root>/.corvelle/journal/<session>.jsonl`; the session name must be one
// plain file-name component.
base::Result<std::filesystem::path> journal_path(const std::filesystem::path& root, std::string_view session);

// Appends the chapter and a line feed in one write, creating the folder and
// the file when missing; existing lines are never rewritten.
base::Status append_chapter(const std::filesystem::path& root, std::string_view session, const Chapter& chapter);

// The chapters of a journal's text in file order: lines split at line
// feeds, trimmed, empty lines and lines that do not read skipped.
std::vector<Chapter> read_journal_text(std::string_view text);
// A missing or unreadable journal has no chapters, and so has one that is
// a link leading out of the project `root`.
std::vector<Chapter> read_journal(const std::filesystem::path& root, const std::filesystem::path& file);

}  // namespace books

template <>
struct records::RecordSchema<books::Chapter> {
  static constexpr std::string_view name = "Chapter";
  static auto fields() {
    using R = books::Chapter;
    return std::make_tuple(field("ts", &R::ts), field("head_ref", &R::head_ref), field("text", &R::text),
                           field("tags", &R::tags).defaulted(), field("sub", &R::sub).defaulted());
  }
};
