// See book_markdown.h.
#include "books/book_markdown.h"

#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "books/book_git.h"
#include "books/book_services.h"

namespace book {

namespace fs = std::filesystem;

namespace {

// White space at the start stays. For "hi" followed by the three-byte U+3000, start steps back
// from 4 to 2, the whole character is tested, and end becomes 2.
std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    // Trailing Unicode white space: step back over whole characters.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::string_view tail = text.substr(start, end - start);
    if (base::trim_white_space(tail).empty()) {
      end = start;
      continue;
    }
    break;
  }
  return text.substr(0, end);
}

std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

// "### <ts> · <head>": a chapter heading.
bool is_chapter_heading(std::string_view line) {
  // A line such as "### Notes" has no separator and stays text. An empty head_ref still matches
  // because render_book writes the separator's trailing space, so lines must not be trimmed before
  // this test.
  return line.starts_with("### ") && line.substr(4).find(" \u00b7 ") != std::string_view::npos;
}

// A line the reader takes for the book's own structure: a chapter or group
// heading, or the line that ends the preface.
bool reads_as_structure(std::string_view line) {
  // These tests have to agree with the ones parse_book makes: a form it acts on but this misses
  // would go out unescaped and split the text on reading.
  return is_chapter_heading(line) || line.starts_with("#### ") || base::trim_white_space(line) == "## Chapters";
}

// A line of text that must be written with one more leading backslash, so
// that it is read back as text: one that reads as structure, once any
// backslashes before it are taken away (a line that began with a backslash
// of its own gets one more too, and comes back as written).
bool needs_escape(std::string_view line) {
  // The line "### a · b" is written as "\### a · b", and "\### a · b" as "\\### a · b". Empty
  // lines and lines of backslashes alone need nothing.
  const size_t first = line.find_first_not_of('\\');
  return first != std::string_view::npos && reads_as_structure(line.substr(first));
}

// The preface's or a chapter's text as the book writes it: a text line that
// would read as a heading (an agent's note that quotes Markdown) would else
// split the chapter, or end the preface, when the book is read back.
std::string escaped_text(std::string_view text) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (needs_escape(line)) out += '\\';
    out += line;
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// Takes off one backslash, and just where escaped_text would have added it: "\\### a · b" comes
// back as "\### a · b", while "\path" is left as it is.
std::string unescaped_line(std::string_view line) {
  return std::string(line.starts_with('\\') && needs_escape(line) ? line.substr(1) : line);
}

// The views point into text, which must outlive them. A final newline adds no empty line, and a
// carriage return before a line break is dropped.
std::vector<std::string_view> markdown_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (end == std::string_view::npos) {
      if (!line.empty()) lines.push_back(line);
      break;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += sep;
    out += lines[i];
  }
  return out;
}

}  // namespace

std::string render_book(std::string_view name, std::string_view why, const std::vector<Chapter>& chapters) {
  std::string out = fmt::format("# {}\n", name);
  if (!why.empty()) out += fmt::format("\n{}\n", escaped_text(trim_end(why)));
  out += "\n## Chapters\n";
  std::optional<std::string> group;
  for (const auto& c : chapters) {
    // A heading is written when the group changes. Chapters with sub none, A, A, none give "####
    // A" and later "#### (none)"; without the second, the last chapter would read back as part of
    // A.
    if (c.sub != group) {
      out += fmt::format("\n#### {}\n", c.sub ? *c.sub : std::string("(none)"));
      group = c.sub;
    }
    out += fmt::format("\n### {} \u00b7 {}\n{}\n", c.ts, c.head_ref, escaped_text(trim_end(c.text)));
  }
  return out;
}

ParsedBook parse_book(std::string_view markdown) {
  ParsedBook parsed;
  const auto lines = markdown_lines(markdown);
  size_t i = 0;
  bool titled = false;
  std::vector<std::string> why;
  // Reads the preface: lines before the "# " title are dropped, and without a title why stays
  // empty.
  for (; i < lines.size(); ++i) {
    if (base::trim_white_space(lines[i]) == "## Chapters") break;
    if (!titled) {
      if (lines[i].starts_with("# ")) titled = true;
      continue;
    }
    why.push_back(unescaped_line(lines[i]));
  }
  if (titled) parsed.why = trimmed(join(why, "\n"));
  if (i >= lines.size()) return parsed;
  ++i;  // the "## Chapters" line
  std::optional<std::string> group;
  std::optional<Chapter> open;
  std::vector<std::string> text;
  // Has to run before the next heading replaces open, and once more after the loop, or the last
  // chapter would be lost.
  auto close = [&] {
    if (!open) return;
    open->text = trimmed(join(text, "\n"));
    parsed.chapters.push_back(std::move(*open));
    open.reset();
    text.clear();
  };
  for (; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.starts_with("#### ")) {
      size_t next = i + 1;
      while (next < lines.size() && base::trim_white_space(lines[next]).empty()) ++next;
      // A group heading counts as one when the next non-blank line is a chapter heading; otherwise
      // it falls through and is kept as chapter text. The chapter still open keeps its old sub,
      // since group is copied when a chapter opens.
      if (next < lines.size() && is_chapter_heading(lines[next])) {
        std::string name = trimmed(line.substr(5));
        group = name == "(none)" ? std::nullopt : std::optional<std::string>(name);
        continue;
      }
    } else if (is_chapter_heading(line)) {
      close();
      std::string_view rest = line.substr(4);
      // Cannot be npos, as is_chapter_heading found the separator in the same substring. For "###
      // t1 · 3fa9", dot is 2, the separator takes 4 bytes and the head starts at 6.
      size_t dot = rest.find(" \u00b7 ");
      // The Markdown carries no tags, so they come back empty.
      open = Chapter{.ts = trimmed(rest.substr(0, dot)),
                     .head_ref = trimmed(rest.substr(dot + std::string_view(" \u00b7 ").size())),
                     .text = "",
                     .tags = {},
                     .sub = group};
      continue;
    }
    // Lines between "## Chapters" and the first chapter heading are dropped.
    if (open) text.push_back(unescaped_line(line));
  }
  close();
  return parsed;
}

std::string render_chapter_list(const std::vector<Chapter>& chapters) {
  std::string out;
  std::optional<std::string> group;
  size_t number = 0;
  for (const auto& c : chapters) {
    // Numbers run on across groups. Going back to no group gives a blank line without a heading.
    if (c.sub != group) {
      if (number > 0) out += "\n";
      if (c.sub) out += fmt::format("  {}:\n", *c.sub);
      group = c.sub;
    }
    ++number;
    bool inline_tag = std::find(c.tags.begin(), c.tags.end(), "inline") != c.tags.end();
    out += fmt::format("  {}. {}{}\n", number, c.text, inline_tag ? " (inline)" : "");
  }
  return out;
}

// Widths count code points, not bytes. With width 5, "ab cd efg" gives "ab cd" (2 + 1 + 2) and
// "efg". A word longer than width gets its own line, unbroken.
std::vector<std::string> wrap_words(std::string_view line, size_t width) {
  std::vector<std::string> out;
  std::string current;
  size_t current_chars = 0;
  auto chars = [](std::string_view w) {
    size_t n = 0;
    for (unsigned char c : w)
      if ((c & 0xC0) != 0x80) ++n;
    return n;
  };
  for (std::string_view word : base::split_white_space(line)) {
    size_t w = chars(word);
    if (!current.empty() && current_chars + 1 + w > width) {
      out.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is cleared before reuse.
      current.clear();
      current_chars = 0;
    }
    if (!current.empty()) {
      current += ' ';
      ++current_chars;
    }
    current += word;
    current_chars += w;
  }
  // A blank line gives one empty text, which keeps paragraph gaps in show_lines.
  if (!current.empty() || out.empty()) out.push_back(std::move(current));
  return out;
}

std::vector<std::string> show_lines(const ParsedBook& parsed, size_t width) {
  // This has to come before width - 4 below, which would wrap to a huge size_t for a width under
  // 4.
  width = std::max<size_t>(width, 20);
  std::vector<std::string> lines;
  if (!parsed.why.empty()) {
    lines.emplace_back("Why:");
    for (auto line : markdown_lines(parsed.why))
      for (auto& w : wrap_words(line, width)) lines.push_back(std::move(w));
    lines.emplace_back("");
  }
  if (!parsed.chapters.empty()) {
    lines.push_back(fmt::format("\nChapters ({}):", parsed.chapters.size()));
    std::optional<std::string> group;
    size_t number = 0;
    const size_t inner = std::max<size_t>(width - 4, 20);
    for (const auto& c : parsed.chapters) {
      if (c.sub != group) {
        lines.emplace_back("");
        if (c.sub) lines.push_back(fmt::format("  {}:", *c.sub));
        group = c.sub;
      }
      ++number;
      lines.push_back(fmt::format("  {}. {} \u2014 {}", number, c.ts, ops::first_chars(c.head_ref, 7)));
      for (auto line : markdown_lines(c.text))
        for (auto& w : wrap_words(line, inner)) lines.push_back(w.empty() ? std::string() : "     " + w);
    }
  }
  if (lines.empty()) lines.emplace_back("(no chapters)");
  return lines;
}

// The chapter's head_ref is the commit checked out at the time of the call, or empty when git
// cannot resolve HEAD.
base::Status append_chapter(const fs::path& root, std::string_view session, std::string ts, std::string text,
                            std::vector<std::string> tags, std::optional<std::string> sub) {
  Chapter chapter{.ts = std::move(ts),
                  .head_ref = ops::git_output(root, {"rev-parse", "HEAD"}).value_or(""),
                  .text = std::move(text),
                  .tags = std::move(tags),
                  .sub = std::move(sub)};
  return books::append_chapter(root, session, chapter);
}

std::vector<Chapter> read_journal(const fs::path& root, std::string_view session) {
  auto path = books::journal_path(root, session);
  // A session that gives no journal path reads as an empty journal.
  if (!path) return {};
  return books::read_journal(root, *path);
}

base::Status delete_journal(const fs::path& root, std::string_view session) {
  auto path = books::journal_path(root, session);
  if (!path) return {};
  std::error_code ec;
  // Removing a file that does not exist sets no error, so deleting twice succeeds.
  fs::remove(*path, ec);
  if (ec) return base::fail("removing {}: {}", path->string(), ec.message());
  return {};
}

}  // namespace book
