// See recall.h.
#include "books/recall.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/shell_word.h"
#include "base/text.h"
#include "base/unicode_class.h"
#include "base/unicode_lower.h"
#include "books/book_markdown.h"
#include "books/book_services.h"

namespace recall {

// Gives the share of the query's terms that occur in the text, from 0 to 1. Terms are runs of
// letters and digits, matched as substrings without regard to case. "fix the API-key" gives fix,
// the, api and key; "Rotate API keys" holds two of the four, so it scores 0.5.
float score(std::string_view text, std::string_view query) {
  const std::string lower_query = base::to_lower_unicode(query);
  std::vector<std::string> terms;
  std::string current;
  auto flush = [&] {
    // The length is in bytes: "id" is dropped, yet a single character of three bytes counts. A
    // query of short words only leaves no terms and scores 0.
    if (current.size() >= 3) terms.push_back(current);
    current.clear();
  };
  for (size_t at = 0; at < lower_query.size();) {
    size_t len = base::utf8_sequence_length(lower_query, at);
    // No valid sequence starts here: the byte ends the current term and is stepped over, so the
    // loop always advances.
    if (len == 0) {
      flush();
      ++at;
      continue;
    }
    char32_t c = base::decode_utf8(lower_query, at, len);
    if (base::is_alphanumeric(c))
      current.append(lower_query, at, len);
    else
      flush();
    at += len;
  }
  flush();
  if (terms.empty()) return 0.0f;
  const std::string lower_text = base::to_lower_unicode(text);
  size_t found = 0;
  for (const auto& t : terms)
    if (lower_text.find(t) != std::string::npos) ++found;
  return static_cast<float>(found) / static_cast<float>(terms.size());
}

// The empty time stamp marks a hit that is not a chapter; format_hits then prints the commit
// alone.
RecallHit hit_for_text(const books::Corvelle& book, const std::string& text, float value) {
  return RecallHit{book.name, book.id, "", book.head_ref, text, value};
}

std::vector<RecallHit> search(const std::filesystem::path& root, std::string_view query, size_t limit) {
  std::vector<RecallHit> hits;
  for (const auto& b : ops::timeline_books(root)) {
    if (!b.notes || base::trim_white_space(*b.notes).empty()) continue;
    auto parsed = book::parse_book(*b.notes);
    // Notes without chapters are scored as one piece. Otherwise the preface and each chapter are
    // scored apart, so one book can give several hits.
    if (parsed.chapters.empty()) {
      if (float s = score(*b.notes, query); s > 0) hits.push_back(hit_for_text(b, *b.notes, s));
      continue;
    }
    if (!parsed.why.empty())
      if (float s = score(parsed.why, query); s > 0) hits.push_back(hit_for_text(b, parsed.why, s));
    for (const auto& c : parsed.chapters)
      if (float s = score(c.text, query); s > 0) hits.push_back(RecallHit{b.name, b.id, c.ts, b.head_ref, c.text, s});
  }
  // Best score first, then the greater time stamp; an empty one comes last among equals. Remaining
  // ties keep the timeline's order.
  std::stable_sort(hits.begin(), hits.end(), [](const RecallHit& a, const RecallHit& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.chapter_ts > b.chapter_ts;
  });
  // Cut only after sorting, so the best hits are the ones that remain.
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

std::string format_hits(const std::vector<RecallHit>& hits, bool json) {
  if (json) return hits.empty() ? std::string("[]") : books::chapter_hits_text(hits);
  if (hits.empty()) return "No matches. Capture a feature first: cvn qv save";
  std::string out;
  for (const auto& h : hits) {
    out += fmt::format("{} ({})\n", h.feature_name, h.feature_id);
    const std::string head = ops::first_chars(h.head_ref, 7);
    if (!h.chapter_ts.empty())
      out += fmt::format("  {} \u00b7 {}\n", h.chapter_ts, head);
    else
      out += fmt::format("  \u00b7 {}\n", head);
    out += fmt::format("  score: {:.2f}\n", h.score);
    std::string flat = h.text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    std::string cut = ops::first_chars(flat, 200);
    if (cut.size() < flat.size()) cut += "\u2026";
    out += "  " + cut + "\n";
    // A name of several words is quoted, so the line pastes as one command.
    out += fmt::format("  cite: cvn qv show {}\n\n", base::shell_word(h.feature_name));
  }
  return base::terminal_lines(out);
}

}  // namespace recall
