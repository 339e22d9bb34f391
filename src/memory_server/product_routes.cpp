// The /product routes: the memory-service product interface over the
// store, for the memory tools' cloud client pointed at this server.
#include <algorithm>
#include <limits>

#include "base/text.h"
#include "memory/local_memory.h"
#include "memory/ollama_embedder.h"
#include "memory_server/routes.h"
#include "records/date_time.h"

namespace memory_server {
namespace {

using graph_store::Engram;

// The namespace of a product request: mem_cube_id when present (even
// empty), else conversation_id, else "default".
std::string product_corvelle(const std::optional<std::string>& mem_cube_id,
                             const std::optional<std::string>& conversation_id) {
  // An empty mem_cube_id is still a namespace of its own, so this tests presence and not
  // emptiness.
  if (mem_cube_id) return *mem_cube_id;
  if (conversation_id) return *conversation_id;
  return "default";
}

// A size of 0 or -5 becomes 1 and 200 becomes 50, which bounds how many engrams one page reads and
// writes.
std::int64_t page_size(std::int64_t size) { return std::clamp<std::int64_t>(size, 1, 50); }

}  // namespace

// The fallback is the same number as 1970-01-01T00:00:00Z, so one unreadable time does not fail
// the whole listing.
std::int64_t create_time(const std::string& created_at) {
  auto parsed = records::DateTime::parse_rfc3339(created_at);
  if (!parsed) return 0;
  return parsed->seconds().time_since_epoch().count();
}

// Page 3 at size 20 skips 2 * 20 = 40 records; page 1, 0 or a negative page skips none. A size
// below 1 counts as 1, so the division below never has a zero divisor.
std::uint64_t page_skip(std::int64_t page, std::int64_t size) {
  std::uint64_t pages_before = page <= 1 ? 0 : static_cast<std::uint64_t>(page) - 1;
  std::uint64_t per_page = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 1));
  // Unsigned multiplication would wrap to a small skip and show early records again. Dividing
  // first finds that case, and the largest skip stands in for the product.
  if (pages_before > std::numeric_limits<std::uint64_t>::max() / per_page)
    return std::numeric_limits<std::uint64_t>::max();
  return pages_before * per_page;
}

// Rounds up by remainder: 101 records at size 50 give 2 + 1 = 3 pages, and 0 records give 0.
// Adding size - 1 before dividing could wrap for a total near the type's maximum.
std::uint64_t page_count(std::uint64_t total, std::int64_t size) {
  std::uint64_t per_page = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 1));
  return total / per_page + (total % per_page ? 1 : 0);
}

// The score goes under the memory service's own name too ("relativity"):
// the memory tools read that one, and showed every hit as rel 0.00.
nlohmann::json memory_json(const Engram& engram, float score) {
  // The text and the id each go out under two keys. A score that is not finite becomes null
  // through float_json.
  return {{"content", engram.text},   {"corvelle", engram.corvelle}, {"create_time", create_time(engram.created_at)},
          {"id", engram.id},          {"memory", engram.text},       {"memory_id", engram.id},
          {"relativity", float_json(score)}, {"score", float_json(score)}, {"tags", engram.tags}};
}

// The role is fixed: product_add joins message contents into one text, so an engram holds no
// separate speakers.
nlohmann::json message_json(const Engram& engram) {
  return {{"content", engram.text},
          {"create_time", create_time(engram.created_at)},
          {"memory_id", engram.id},
          {"role", "user"}};
}

// One request makes one engram, however many messages it carries: "a" and "b" are stored as the
// text "a", a line break, "b".
Reply product_add(const MemoryServerState& state, const Scope& scope, const memory::AddBody& body) {
  auto nucleus = resolve_nucleus(scope, body.user_id);
  if (!nucleus) return error_response(400, nucleus.error().message());
  std::string text;
  for (size_t i = 0; i < body.messages.size(); ++i) {
    if (i) text += '\n';
    text += body.messages[i].content;
  }
  // The joined text is tested, since two blank messages still leave a line break in it. Trimming
  // serves the test only; the text is embedded and stored as it came.
  if (base::trim_white_space(text).empty()) return error_response(400, "no message content");
  auto embedding = embed_text(text);
  // The values are matched to the fields by position, so a reordering of Engram's fields must be
  // repeated here.
  Engram engram{local_memory::new_memory_id(),
                product_corvelle(body.mem_cube_id, body.conversation_id),
                text,
                body.tags,
                local_memory::now_rfc3339(),
                std::move(embedding.vector),
                std::move(embedding.model)};
  if (auto stored = state.store->upsert_engram(*nucleus, engram); !stored)
    return error_response(500, "upsert: " + stored.error().one_line());
  // The store call has already returned, so there is no separate task to follow and the engram's
  // id serves as task_id too.
  return success({{"memory_id", engram.id}, {"task_id", engram.id}});
}

Reply product_search(const MemoryServerState& state, const Scope& scope, const memory::SearchBody& body) {
  auto nucleus = resolve_nucleus(scope, body.user_id);
  if (!nucleus) return error_response(400, nucleus.error().message());
  auto embedding = embed_text(body.query);
  // A top_k of 0 asks for one hit and 500 for 50.
  size_t limit = std::clamp<std::uint64_t>(body.top_k, 1, 50);
  auto hits = state.store->search_engrams(*nucleus, product_corvelle(body.mem_cube_id, body.conversation_id),
                                          body.query, embedding.vector, limit);
  if (!hits) return error_response(500, "search: " + hits.error().one_line());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& hit : *hits) list.push_back(memory_json(hit.engram, hit.score));
  return success({{"memory_detail_list", std::move(list)}});
}

Reply product_get_memory(const MemoryServerState& state, const Scope& scope, const memory::GetMemoryBody& body) {
  auto nucleus = resolve_nucleus(scope, body.user_id);
  if (!nucleus) return error_response(400, nucleus.error().message());
  std::int64_t size = page_size(body.size);
  // The clamped page and size feed the skip, the limit and the reply alike, so they agree: page 2
  // at size 20 of 45 records skips 20 and reports 3 pages.
  std::int64_t page = std::max<std::int64_t>(body.page, 1);
  auto listed = state.store->list_engrams(*nucleus, product_corvelle(body.mem_cube_id, body.conversation_id),
                                          page_skip(page, size), static_cast<size_t>(size));
  if (!listed) return error_response(500, "list: " + listed.error().one_line());
  nlohmann::json list = nlohmann::json::array();
  // A listing has no query to rank against, so each score is zero.
  for (const auto& engram : listed->engrams) list.push_back(memory_json(engram, 0.0F));
  return success({{"current", page},
                  {"memory_detail_list", std::move(list)},
                  {"pages", page_count(listed->total, size)},
                  {"total", listed->total}});
}

Reply product_delete_memory(const MemoryServerState& state, const Scope& scope, const memory::DeleteBody& body) {
  if (body.memory_ids.empty()) return error_response(400, "memory_ids required");
  auto nucleus = resolve_nucleus(scope, body.user_id);
  if (!nucleus) return error_response(400, nucleus.error().message());
  // The ids go to the store together with the caller's nucleus; no namespace narrows the deletion.
  auto deleted = state.store->delete_engrams(*nucleus, body.memory_ids);
  if (!deleted) return error_response(500, "delete: " + deleted.error().one_line());
  return success({{"deleted", *deleted}});
}

Reply product_get_all(const MemoryServerState& state, const Scope& scope, const memory::GetAllBody& body) {
  auto nucleus = resolve_nucleus(scope, body.user_id);
  if (!nucleus) return error_response(400, nucleus.error().message());
  // One call with no paging: it asks for at most 500 engrams from the start of the store's order.
  auto listed = state.store->list_engrams(*nucleus, product_corvelle(body.mem_cube_id, body.conversation_id), 0, 500);
  if (!listed) return error_response(500, "list: " + listed.error().one_line());
  nlohmann::json list = nlohmann::json::array();
  // Walked backwards, so the messages come out in the reverse of the store's order.
  for (auto it = listed->engrams.rbegin(); it != listed->engrams.rend(); ++it) list.push_back(message_json(*it));
  return success({{"message_detail_list", std::move(list)}});
}

Reply scheduler_status(const MemoryServerState& state) {
  return success(
      {{"backend", state.store->name()}, {"queue_depth", 0}, {"status", "ok"}, {"version", kServerVersion}});
}

}  // namespace memory_server
