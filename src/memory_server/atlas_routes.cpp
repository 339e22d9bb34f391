// The atlas: titled documents kept as engrams of the reserved namespace
// "__atlas__", the title carried in a "title:" tag.
#include <algorithm>

#include "base/text.h"
#include "memory/local_memory.h"
#include "memory/ollama_embedder.h"
#include "memory_server/routes.h"

namespace memory_server {
namespace {

constexpr std::string_view kAtlas = "__atlas__";

// Callers without a scope share the one nucleus "anonymous"; every route below reads and writes
// through this choice, so a document is found again only under the scope that stored it.
std::string atlas_nucleus(const Scope& scope) { return scope ? *scope : std::string("anonymous"); }

// The first `count` characters (not bytes) of a text.
std::string first_characters(const std::string& text, size_t count) {
  // Moves a byte offset forward one character at a time, so the cut never falls inside a
  // multi-byte character. A malformed byte counts as one character, and a text shorter than the
  // count is returned whole.
  size_t at = 0;
  for (size_t taken = 0; taken < count && at < text.size(); ++taken) {
    size_t length = base::utf8_sequence_length(text, at);
    at += length == 0 ? 1 : length;
  }
  return text.substr(0, at);
}

// Undoes the tagging done by atlas_upload: the tags "go", "__atlas__" and "title:Notes" come back
// as the title "Notes" and the single tag "go". The full text is left out, which keeps lists and
// search results short.
nlohmann::json atlas_record(const graph_store::Engram& engram) {
  std::string title;
  bool titled = false;
  std::vector<std::string> tags;
  for (const auto& tag : engram.tags) {
    if (tag.starts_with("title:")) {
      if (!titled) title = tag.substr(6);
      titled = true;
      continue;
    }
    if (tag != kAtlas) tags.push_back(tag);
  }
  return {{"create_time", create_time(engram.created_at)},
          {"doc_id", engram.id},
          {"preview", first_characters(engram.text, 200)},
          {"tags", tags},
          {"title", title}};
}

bool blank(const std::string& text) { return base::trim_white_space(text).empty(); }

}  // namespace

Reply atlas_upload(const MemoryServerState& state, const Scope& scope, const memory::AtlasUploadBody& body) {
  // Both checks come before the embedding, so a refused request costs no model work and stores
  // nothing.
  if (blank(body.title)) return error_response(400, "title required");
  if (blank(body.text)) return error_response(400, "text required");
  auto embedding = embed_text(body.text);
  graph_store::Engram engram;
  engram.id = local_memory::new_memory_id();
  engram.corvelle = kAtlas;
  engram.text = body.text;
  engram.tags = body.tags;
  engram.tags.emplace_back(kAtlas);
  engram.tags.push_back("title:" + body.title);
  engram.created_at = local_memory::now_rfc3339();
  engram.embedding = std::move(embedding.vector);
  engram.embedding_model = std::move(embedding.model);
  if (auto stored = state.store->upsert_engram(atlas_nucleus(scope), engram); !stored)
    return error_response(500, "upsert: " + stored.error().one_line());
  return success({{"doc_id", engram.id}, {"title", body.title}});
}

Reply atlas_list(const MemoryServerState& state, const Scope& scope, const memory::AtlasListBody& body) {
  // Out-of-range paging is corrected, not refused: size 500 with page 0 is served as size 50, page
  // 1. The helpers therefore never see a size of zero, and "current" reports the page really used.
  std::int64_t size = std::clamp<std::int64_t>(body.size, 1, 50);
  std::int64_t page = std::max<std::int64_t>(body.page, 1);
  auto listed =
      state.store->list_engrams(atlas_nucleus(scope), std::string(kAtlas), page_skip(page, size), static_cast<size_t>(size));
  if (!listed) return error_response(500, "list: " + listed.error().one_line());
  nlohmann::json docs = nlohmann::json::array();
  for (const auto& engram : listed->engrams) docs.push_back(atlas_record(engram));
  return success({{"current", page},
                  {"docs", std::move(docs)},
                  {"pages", page_count(listed->total, size)},
                  {"total", listed->total}});
}

Reply atlas_search(const MemoryServerState& state, const Scope& scope, const memory::AtlasSearchBody& body) {
  if (blank(body.query)) return error_response(400, "query required");
  // The same embed_text call as in atlas_upload, which is what makes query and document vectors
  // comparable. The store receives the words of the query as well.
  auto embedding = embed_text(body.query);
  // A top_k of 0 becomes 1 and anything above 50 becomes 50.
  size_t k = std::clamp<std::uint64_t>(body.top_k, 1, 50);
  auto hits = state.store->search_engrams(atlas_nucleus(scope), std::string(kAtlas), body.query, embedding.vector, k);
  if (!hits) return error_response(500, "search: " + hits.error().one_line());
  nlohmann::json docs = nlohmann::json::array();
  for (const auto& hit : *hits) {
    auto record = atlas_record(hit.engram);
    record["score"] = float_json(hit.score);
    docs.push_back(std::move(record));
  }
  return success({{"docs", std::move(docs)}});
}

Reply atlas_get(const MemoryServerState& state, const Scope& scope, const memory::AtlasGetBody& body) {
  if (blank(body.doc_id)) return error_response(400, "doc_id required");
  auto found = state.store->get_engram(atlas_nucleus(scope), body.doc_id);
  if (!found) return error_response(500, "get: " + found.error().one_line());
  // The lookup goes by id alone within the nucleus, so it can return an ordinary memory. The
  // namespace test answers 404 for that one just as for an unknown id.
  if (!*found || (*found)->corvelle != kAtlas) return error_response(404, "doc not found");
  auto record = atlas_record(**found);
  record["text"] = (*found)->text;
  return success(std::move(record));
}

}  // namespace memory_server
