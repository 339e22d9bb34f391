// Turning graph-service reply rows into insight and knowledge records. Pure
// and lenient like the cell decoders: rows of an unexpected shape, or
// without an id or subject, are skipped.
#pragma once

#include <vector>

#include "backend/graph_service/reply_value.h"
#include "store/side_rows.h"

namespace backend {

// Rows of ten cells: id, subject, predicate, object, confidence, tier,
// recall_count, source_hash, created_at and the linked names (an array).
std::vector<datalog_store::InsightRecord> decode_insight_rows(const ReplyValue& reply);

// Rows of six cells: subject, note, tags (joined with ","), created_at,
// updated_at and the linked names (an array).
std::vector<datalog_store::KnowledgeRecord> decode_knowledge_rows(const ReplyValue& reply);

}  // namespace backend
