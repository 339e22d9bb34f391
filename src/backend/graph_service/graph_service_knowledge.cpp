// Knowledge notes on the graph service: KNOWLEDGE nodes merged on their
// subject, with ABOUT relationships to every non-note node of each linked
// name. Linked names read back are the names at the far end of those
// relationships; links only accumulate, and created_at keeps the first
// save's time.
#include "backend/graph_service/graph_service_store.h"

#include "backend/graph_service/reply_decoders.h"
#include "backend/graph_service/side_row_decoders.h"
#include "backend/quote_literal.h"
#include "base/unicode_lower.h"
#include "store/store_time.h"

namespace backend {

namespace {

// Builds Cypher for the notes and turns the reply rows into records through decode_knowledge_rows.
// Listing and searching append this column list, so their statements must bind both k and linked;
// knowledge_about spells out the same six columns for its own variable, and the two orders must
// stay alike for the shared decoder. Saving merges the node first, because the later statements
// find it by its subject.
constexpr std::string_view note_columns =
    "RETURN k.subject, k.note, k.tags, k.created_at, k.updated_at, collect(DISTINCT linked.name)";

// Puts a comma between tags only, so "a" and "b" give "a,b" and an empty list gives an empty
// string.
std::string joined_tags(const std::vector<std::string>& tags) {
  std::string joined;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) joined += ',';
    joined += tags[i];
  }
  return joined;
}

}  // namespace

base::Result<std::vector<KnowledgeRecord>> GraphServiceStore::list_knowledge() {
  auto reply =
      query(fmt::format("MATCH (k:KNOWLEDGE) OPTIONAL MATCH (k)-[:ABOUT]->(linked) {} ORDER BY k.updated_at DESC",
                        note_columns));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return decode_knowledge_rows(*reply);
}

base::Result<std::int64_t> GraphServiceStore::save_knowledge(std::string_view subject, std::string_view note,
                                                             const std::vector<std::string>& linked_names,
                                                             const std::vector<std::string>& tags) {
  std::string escaped_subject = quote_literal(subject);
  std::string now = quote_literal(datalog_store::now_rfc3339());
  std::string id_suffix = escaped_subject;
  // Only spaces change, so the subject "auth flow" gives the id "knowledge_auth_flow"; the merge
  // still goes by the unaltered subject.
  for (char& c : id_suffix)
    if (c == ' ') c = '_';

  auto saved = execute_logged(fmt::format(
      "MERGE (k:KNOWLEDGE {{subject: '{}'}}) SET k.note = '{}', k.tags = '{}', k.updated_at = '{}', k.name = '{}', "
      "k.id = 'knowledge_{}' RETURN k.subject",
      escaped_subject, quote_literal(note), quote_literal(joined_tags(tags)), now, escaped_subject, id_suffix));
  if (!saved) return std::unexpected(std::move(saved.error()));
  (void)execute(fmt::format(
      "MATCH (k:KNOWLEDGE {{subject: '{}'}}) WHERE k.created_at IS NULL SET k.created_at = '{}' RETURN k.subject",
      escaped_subject, now));
  // Links are best effort: a name without a matching node adds nothing, a failed statement is
  // dropped, and MERGE keeps a repeated save from adding the same relationship twice.
  for (const std::string& name : linked_names)
    (void)execute(fmt::format("MATCH (k:KNOWLEDGE {{subject: '{}'}}), (n) WHERE n.name = '{}' AND NOT n:KNOWLEDGE "
                              "MERGE (k)-[:ABOUT]->(n)",
                              escaped_subject, quote_literal(name)));

  // The result is the number of all notes, not of those written here. An error from this count is
  // returned although the note is already stored.
  auto count = query("MATCH (k:KNOWLEDGE) RETURN count(k)");
  if (!count) return std::unexpected(std::move(count.error()));
  return reply_count(*count);
}

base::Result<std::vector<KnowledgeRecord>> GraphServiceStore::search_knowledge(std::string_view term) {
  // The statement lowers the stored text, so the term must be lowered too, and before quoting, so
  // that the escaping is applied to the final text.
  std::string wanted = quote_literal(base::to_lower_unicode(term));
  auto reply = query(fmt::format(
      "MATCH (k:KNOWLEDGE) WHERE toLower(k.subject) CONTAINS '{0}' OR toLower(k.note) CONTAINS '{0}' OR "
      "toLower(k.tags) CONTAINS '{0}' OPTIONAL MATCH (k)-[:ABOUT]->(linked) {1} ORDER BY k.updated_at DESC",
      wanted, note_columns));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return decode_knowledge_rows(*reply);
}

// The first MATCH picks the notes by name; the second walks their links again, so a record lists
// all its linked names and not just the one asked for.
base::Result<std::vector<KnowledgeRecord>> GraphServiceStore::knowledge_about(std::string_view name) {
  auto reply = query(fmt::format(
      "MATCH (k:KNOWLEDGE)-[:ABOUT]->(n) WHERE n.name = '{}' OPTIONAL MATCH (k)-[:ABOUT]->(other) RETURN k.subject, "
      "k.note, k.tags, k.created_at, k.updated_at, collect(DISTINCT other.name)",
      quote_literal(name)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return decode_knowledge_rows(*reply);
}

}  // namespace backend
