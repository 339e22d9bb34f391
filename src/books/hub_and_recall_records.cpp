// See hub_and_recall_records.h.
#include "books/hub_and_recall_records.h"

#include <iterator>

namespace books {

// Converts recall hits and hub entries to pretty JSON and reads a hub listing back, through the
// header's field tables. The stream reader collects the whole body, then hands it to the string
// reader, so both parse alike.
base::Result<HubListResp> HubListResp::from_json_reader(std::istream& body) {
  std::string text{std::istreambuf_iterator<char>(body), std::istreambuf_iterator<char>()};
  // bad() reports a failed read; reaching the end of the body does not set it.
  if (body.bad()) return base::fail("reading the hub's reply failed");
  return from_json_str(text);
}

base::Result<HubListResp> HubListResp::from_json_str(std::string_view text) {
  return records::from_text<HubListResp>(text);
}

std::string chapter_hits_text(const std::vector<ChapterHit>& hits) { return records::to_pretty(hits); }

std::string hub_entries_text(const std::vector<HubEntry>& entries) { return records::to_pretty(entries); }

}  // namespace books
