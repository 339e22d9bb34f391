// The answers that leave the book commands as JSON: recall hits over the
// journals (`ChapterHit`, written only) and the shared hub's listing
// (`HubEntry` inside `HubListResp`, read from the hub's HTTP reply).
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace books {

struct ChapterHit {
  std::string feature_name;
  std::string feature_id;
  std::string chapter_ts;
  std::string head_ref;
  std::string text;
  float score = 0;  // written as null when not finite
};

struct HubEntry {
  std::string name;
  std::string id;
  std::string summary;

  friend bool operator==(const HubEntry&, const HubEntry&) = default;
};

struct HubListResp {
  std::vector<HubEntry> corvane;

  // The body of the hub's reply, read to its end.
  static base::Result<HubListResp> from_json_reader(std::istream& body);
  static base::Result<HubListResp> from_json_str(std::string_view text);
};

// The recall command's JSON output: a pretty array of hits.
std::string chapter_hits_text(const std::vector<ChapterHit>& hits);
// The hub list command's JSON output: a pretty array of entries.
std::string hub_entries_text(const std::vector<HubEntry>& entries);

}  // namespace books

template <>
struct records::RecordSchema<books::ChapterHit> {
  static constexpr std::string_view name = "ChapterHit";
  static auto fields() {
    using R = books::ChapterHit;
    return std::make_tuple(field("feature_name", &R::feature_name), field("feature_id", &R::feature_id),
                           field("chapter_ts", &R::chapter_ts), field("head_ref", &R::head_ref),
                           field("text", &R::text), field("score", &R::score));
  }
};

template <>
struct records::RecordSchema<books::HubEntry> {
  static constexpr std::string_view name = "HubEntry";
  static auto fields() {
    using R = books::HubEntry;
    return std::make_tuple(field("name", &R::name), field("id", &R::id), field("summary", &R::summary));
  }
};

template <>
struct records::RecordSchema<books::HubListResp> {
  static constexpr std::string_view name = "HubListResp";
  static auto fields() { return std::make_tuple(field("corvane", &books::HubListResp::corvane)); }
};
