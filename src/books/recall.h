// Recall: the chapters and "why" prefaces of every book, scored by the
// share of the query's words they contain. A lazy scan over the notes, no
// index.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "books/book_record.h"
#include "books/hub_and_recall_records.h"

namespace recall {

using RecallHit = books::ChapterHit;

std::vector<RecallHit> search(const std::filesystem::path& root, std::string_view query, size_t limit);
float score(std::string_view text, std::string_view query);
RecallHit hit_for_text(const books::Corvelle& book, const std::string& text, float score);
std::string format_hits(const std::vector<RecallHit>& hits, bool json);

}  // namespace recall
