// Insight and knowledge rows of the graph service; see side_row_decoders.h.
#include "backend/graph_service/side_row_decoders.h"

#include <charconv>

#include "backend/graph_service/reply_decoders.h"
#include "base/text.h"

namespace backend {

namespace {

// Turns reply rows into records cell by cell, by fixed position, so the order of the columns in
// the query's RETURN must match the indexes used here. Rows pass through reply_rows and row_cells
// first; longer rows are accepted and their extra cells ignored. An odd cell in a kept row yields
// a default value instead of dropping the row.
double parse_confidence(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "0.85" gives 0.85, but "0.85x" gives 0, as do the empty text
  // and "+0.5", since from_chars takes no leading plus.
  if (error != std::errc() || end != text.data() + text.size()) return 0.0;
  return value;
}

std::vector<std::string> linked_names(const ReplyValue& cell) {
  return cell.is_array() ? non_null_strings(cell.elements) : std::vector<std::string>{};
}

std::vector<std::string> split_tags(std::string_view text) {
  std::vector<std::string> tags;
  if (text.empty()) return tags;
  for (;;) {
    auto comma = text.find(',');
    // Without a comma, substr takes all that is left, which is the last piece. "a, b,,c" gives
    // "a", "b" and "c".
    std::string_view piece = base::trim(text.substr(0, comma));
    if (!piece.empty()) tags.emplace_back(piece);
    if (comma == std::string_view::npos) return tags;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::vector<datalog_store::InsightRecord> decode_insight_rows(const ReplyValue& reply) {
  std::vector<datalog_store::InsightRecord> insights;
  for (const ReplyValue& row : reply_rows(reply)) {
    const auto* cells = row_cells(row, 10);
    if (!cells) continue;
    const auto& c = *cells;
    datalog_store::InsightRecord insight;
    insight.id = reply_string(c[0]);
    // A nil id also reads as the empty text, so such a row is skipped as well.
    if (insight.id.empty()) continue;
    insight.subject = reply_string(c[1]);
    insight.predicate = reply_string(c[2]);
    insight.object = reply_string(c[3]);
    // Goes through text so that bulk and integer cells are both accepted.
    insight.confidence = parse_confidence(reply_string(c[4]));
    insight.tier = static_cast<std::uint8_t>(reply_i64(c[5]));
    insight.recall_count = static_cast<std::int32_t>(reply_i64(c[6]));
    insight.source_hash = reply_string(c[7]);
    insight.created_at = reply_string(c[8]);
    insight.linked_names = linked_names(c[9]);
    insights.push_back(std::move(insight));
  }
  return insights;
}

std::vector<datalog_store::KnowledgeRecord> decode_knowledge_rows(const ReplyValue& reply) {
  std::vector<datalog_store::KnowledgeRecord> notes;
  for (const ReplyValue& row : reply_rows(reply)) {
    const auto* cells = row_cells(row, 6);
    if (!cells) continue;
    const auto& c = *cells;
    datalog_store::KnowledgeRecord note;
    note.subject = reply_string(c[0]);
    if (note.subject.empty()) continue;
    note.tags = split_tags(reply_string(c[2]));
    note.linked_names = linked_names(c[5]);
    note.note = reply_string(c[1]);
    note.created_at = reply_string(c[3]);
    note.updated_at = reply_string(c[4]);
    notes.push_back(std::move(note));
  }
  return notes;
}

}  // namespace backend
