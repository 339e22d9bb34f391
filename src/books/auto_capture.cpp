// See auto_capture.h.
#include "books/auto_capture.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "books/book_git.h"
#include "books/book_hooks.h"
#include "books/book_markdown.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "books/capture.h"
#include "books/markers.h"
#include "books/session_pointer_record.h"
#include "records/file_name_id.h"

namespace autocapture {

namespace fs = std::filesystem;

namespace {

// In bytes: read_transcript keeps the end of a longer conversation and drops its start.
constexpr size_t kTranscriptLimit = 16384;
constexpr size_t kMarkerLimit = 200;

std::string text_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::pair<std::string, std::string> parse_stop_payload(const std::string& payload) {
  nlohmann::json value = base::parse_json_or_discarded(payload);
  if (value.is_discarded() || !value.is_object()) return {};
  return {text_member(value, "session_id"), text_member(value, "transcript_path")};
}

// Compares HEAD with the head_ref of the timeline's first book. An empty timeline, or a first book
// without a head_ref, counts as moved; a HEAD that git cannot resolve, as in a repository without
// commits, counts as not moved.
bool head_moved(const fs::path& repo) {
  auto head = ops::git_output(repo, {"rev-parse", "HEAD"});
  if (!head) return false;
  auto books = ops::timeline_books(repo);
  if (books.empty()) return true;
  return books.front().head_ref.empty() || books.front().head_ref != *head;
}

std::optional<std::string> last_commit_subject(const fs::path& repo) {
  auto subject = ops::git_output(repo, {"log", "-1", "--format=%s"});
  // A commit with an empty message gives an empty subject, treated like no commit at all.
  if (!subject || subject->empty()) return std::nullopt;
  return subject;
}

void record_session_pointer(const fs::path& repo, const std::string& payload) {
  auto [session, transcript] = parse_stop_payload(payload);
  if (session.empty() || !records::validate_file_name_id(session, "session id")) return;
  (void)books::write_session_pointer(repo, books::SessionPtr{session, transcript});
}

// The journal is deleted after capture_feature succeeds and on no earlier return, so the chapters
// of a failed capture are still there at the next stop.
std::string auto_capture(const fs::path& repo, const std::string& payload, const std::string& now,
                         std::shared_ptr<const text_provider::TextProvider> provider) {
  auto [session, transcript_path] = parse_stop_payload(payload);
  if (!provider) return "";
  if (!head_moved(repo)) return "";
  std::string why;
  if (!transcript_path.empty())
    why = ops::why_notes(*provider, transcript::read_transcript(transcript_path, kTranscriptLimit));
  // A session id that is no plain file name names no journal.
  auto chapters = book::read_journal(repo, session);
  if (markers::markers_enabled()) {
    auto [base, head] = ops::new_book_range(repo);
    for (auto& hit : markers::scan_range(repo, base, head, kMarkerLimit)) {
      std::vector<std::string> tags;
      if (hit.tag) tags.push_back(*hit.tag);
      // render_chapter_list looks for this tag to print "(inline)" after the text.
      tags.emplace_back("inline");
      chapters.push_back({hit.date, hit.commit, hit.text, std::move(tags), std::nullopt});
    }
    // Orders by ts as text. Journal chapters were put in before the markers, and the stable sort
    // keeps them ahead where the ts is equal.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const books::Chapter& a, const books::Chapter& b) { return a.ts < b.ts; });
    // Runs after the sort, so of chapters with equal trimmed text the earliest stays: with the
    // same note at t1 in the journal and at t2 in a marker, the second insert finds it already
    // seen and the marker goes.
    std::set<std::string> seen;
    std::erase_if(chapters, [&](const books::Chapter& c) {
      return !seen.insert(std::string(base::trim_white_space(c.text))).second;
    });
  }
  // HEAD has moved, but without notes or chapters there is nothing to put in a book.
  if (why.empty() && chapters.empty()) return "";
  capture::CaptureRequest request;
  request.notes = book::render_book("session", why, chapters);
  if (auto subject = last_commit_subject(repo)) {
    request.name = *subject;
    request.summary = *subject;
  }
  request.repository = repo;
  request.provider = provider;
  request.created_at = now;
  auto captured = capture::capture_feature(request);
  if (!captured) {
    base::write_stderr(fmt::format("qv auto-capture: {}\n", captured.error().one_line()));
    return "";
  }
  (void)book::delete_journal(repo, session);
  return fmt::format("captured book for `{}` ({})", captured->name, captured->id);
}

}  // namespace autocapture
