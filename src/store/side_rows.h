// The records of the store's side relations and of the route flow query:
// documents and their chunks, knowledge notes, insights, biographies and
// symbol vectors. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace datalog_store {

// One step of a request's way from its route handler down the call graph.
struct RouteFlowStep {
  std::string name, file_path, node_type;
  std::string layer;  // "controller", "service", "data", "logic" or "other"
  std::int64_t start_line = 0;
  bool operator==(const RouteFlowStep&) const = default;
};

struct RouteFlow {
  std::string route;
  std::optional<std::string> method;
  std::optional<RouteFlowStep> entry;
  std::vector<RouteFlowStep> steps;  // in the order found, breadth first
};

struct DocumentMeta {
  std::string doc_id, source_file, title;
  std::uint64_t chunk_count = 0;
};

struct DocChunkRow {
  std::string id, doc_id, source_file;
  std::uint64_t chunk_index = 0;
  std::string heading, text;
  std::uint64_t token_count = 0;
  std::string chunk_type;
};

struct DocumentEntry {
  std::string doc_id, source_file;
  std::int64_t chunk_count = 0;
  bool operator==(const DocumentEntry&) const = default;
};

struct DocHeading {
  std::int64_t chunk_index = 0;
  std::string heading;
  bool operator==(const DocHeading&) const = default;
};

struct DocSection {
  std::string heading;
  std::int64_t chunk_index = 0;
  std::string text;
  bool operator==(const DocSection&) const = default;
};

struct DocChunk {
  std::int64_t chunk_index = 0;
  std::string heading, text;
  std::int64_t token_count = 0;
  std::string chunk_type;
  bool operator==(const DocChunk&) const = default;
};

struct ExportedDocument {
  std::string doc_id, source_file, title;
  std::vector<DocChunk> chunks;  // in chunk_index order
  bool operator==(const ExportedDocument&) const = default;
};

struct KnowledgeRecord {
  std::string subject, note;
  std::vector<std::string> tags, linked_names;
  std::string created_at, updated_at;
  bool operator==(const KnowledgeRecord&) const = default;
};

struct InsightRecord {
  std::string id, subject, predicate, object;
  double confidence = 0;
  std::int64_t tier = 0, recall_count = 0;
  std::string source_hash, created_at;
  std::vector<std::string> linked_names;  // filled by recall_insights only
  bool operator==(const InsightRecord&) const = default;
};

struct InsightStats {
  std::int64_t tier1 = 0, tier2 = 0, links = 0;
  bool operator==(const InsightStats&) const = default;
};

struct BiographyRecord {
  std::string entity_id, level, bio_text;
  std::vector<float> bio_vector;
  std::string bio_hash, bio_model, bio_updated_at;
  bool operator==(const BiographyRecord&) const = default;
};

struct SymbolVector {
  std::string symbol_id;
  std::vector<float> vector;
  bool operator==(const SymbolVector&) const = default;
};

}  // namespace datalog_store
