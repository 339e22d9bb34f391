// `code_knowledge`; see knowledge_tool.h.
#include "tools/memory/knowledge_tool.h"

#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <shared_mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "backend/graph_service/graph_service_store.h"
#include "backend/graph_service/reply_decoders.h"
#include "backend/graph_service/side_row_decoders.h"
#include "backend/quote_literal.h"
#include "base/output.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "mcp/text_functions.h"
#include "store/datalog_store.h"
#include "tools/memory/cloud_client.h"
#include "tools/navigation/listing_pages.h"

namespace handlers_memory {

// The header declares this `extern`, which a namespace-scope const needs to be visible in other
// translation units. It asks for a bare array, yet parse_smelt_answer still copes with fences and
// prose around one, since a model may add them.
const std::string_view kSmeltInstruction =
    "Extract structured knowledge triples from this text. Output ONLY a JSON array of objects with: \"subject\" "
    "(exact code identifiers when present), \"predicate\" (calls, returns, validates, stores, reads, depends_on, "
    "creates, handles, contains, imports, extends, implements), \"object\" (target entity), \"confidence\" "
    "(0.0-1.0). Rules: 3-10 triples max, use exact function/class names, skip vague statements, confidence >0.8 for "
    "explicit, 0.5-0.8 for inferred. Output ONLY the JSON array.";

namespace {

using backend::Backend;
using datalog_store::InsightRecord;
using datalog_store::KnowledgeRecord;

// Shared tail of both smelt_recall statements, so the part before it must bind `i` and `linked`.
// `collect(DISTINCT …)` folds the rows of the optional match into one row per insight, and the
// limit applies after the ordering, which keeps the 50 most confident.
constexpr std::string_view kInsightColumns =
    "RETURN i.id, i.subject, i.predicate, i.object, i.confidence, i.tier, i.recall_count, i.source_hash, "
    "i.created_at, collect(DISTINCT linked.name) ORDER BY i.confidence DESC, i.created_at DESC LIMIT 50";

// A value of the wrong type counts as absent: subject=5 yields nothing, as if the key were not
// there. The `contains` test has to come first, because `[]` on a const json object requires the
// key to exist.
std::optional<std::string> optional_text(const nlohmann::json& arguments, const char* key) {
  if (!arguments.contains(key) || !arguments[key].is_string()) return std::nullopt;
  return arguments[key].get<std::string>();
}

// Elements that are not text are dropped without an error, so ["a", 3, "b"] gives a and b. A bare
// string in place of an array gives an empty list.
std::vector<std::string> text_list(const nlohmann::json& arguments, const char* key) {
  std::vector<std::string> texts;
  if (arguments.contains(key) && arguments[key].is_array())
    for (const auto& element : arguments[key])
      if (element.is_string()) texts.push_back(element.get<std::string>());
  return texts;
}

// Text such as "0.9" is not a number here and yields the fallback. The range is not checked in
// this function; code_knowledge refuses a min_confidence outside 0 to 1 before any caller gets
// here.
double number_or(const nlohmann::json& arguments, const char* key, double fallback) {
  if (!arguments.contains(key) || !arguments[key].is_number()) return fallback;
  return arguments[key].get<double>();
}

// Shortest decimal form ("0.5", "1") for statements.
std::string shortest(double value) { return fmt::format("{}", value); }

// Null when the backend's store is not a graph service. Callers take that as the sign to go
// through `embedded_store()`, so each action built on this has two paths that must give the same
// answer. The pointer is borrowed from the backend.
backend::GraphServiceStore* graph_service(const Backend& backend) {
  return dynamic_cast<backend::GraphServiceStore*>(&backend.store());
}

// The statistics only decorate a report. If they can't be read the figures become zeros, so a
// store or prune that has already happened is not reported as failed.
backend::InsightStats stats_or_zero(const Backend& backend) {
  auto stats = backend.insight_stats();
  return stats ? *stats : backend::InsightStats{};
}

// The prefix must not be empty: every text starts with an empty one and removing it changes
// nothing, so the loop would not end.
std::string_view strip_prefix_repeatedly(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

mcp::ToolResult save_note(const Backend& backend, const nlohmann::json& arguments) {
  // A blank subject or note is kept as nothing anyone can read back by
  // name or find: it is missing.
  auto subject = optional_text(arguments, "subject");
  // The trimmed text serves the test alone; the subject and note go to the backend as given, outer
  // blanks included.
  if (!subject || base::trim_white_space(*subject).empty()) return std::unexpected("Missing subject for save");
  auto note = optional_text(arguments, "note");
  if (!note || base::trim_white_space(*note).empty()) return std::unexpected("Missing note for save");
  const auto links = text_list(arguments, "links");
  // The links are kept in a variable because the reply names them again, while the tags are only
  // passed on.
  auto total = backend.save_knowledge(*subject, *note, links, text_list(arguments, "tags"));
  if (!total) return std::unexpected(total.error().message());
  const std::string linked = links.empty() ? "" : fmt::format(" (linked to: {})", fmt::join(links, ", "));
  return fmt::format("Saved knowledge about '{}'{} ({} total entries)", *subject, linked, *total);
}

// The part of a note that one answer shows: all of it when it fits, else
// a window from `offset` that the output cap would not cut, with the
// offset that reads on. A note of megabytes on one line is read in pages.
struct NoteWindow {
  // Points into the record's note, so the record must outlive the window.
  std::string_view text;
  std::string continuation;  // empty when the whole note is shown
};

// Cuts one page out of the note. With 2500 ASCII bytes and a budget of 1000, offset 0 shows bytes
// 0-1000, 1000 shows 1000-2000 and 2000 shows 2000-2500. Each page names the offset of the next,
// and the last names none.
NoteWindow note_window(const KnowledgeRecord& record, std::uint64_t offset, std::size_t budget) {
  const std::string_view note = record.note;
  // Only a read from the start that fits whole goes without a range line. A read with an offset
  // gets one even on its last page, so the reader can tell that the text is a part.
  if (offset == 0 && note.size() <= budget) return {note, ""};
  // The clamp is done in 64 bits, before narrowing to size_t. The loop below then steps back over
  // UTF-8 continuation bytes (10xxxxxx): with "é" in bytes 5 and 6, offset 6 becomes 5 and the
  // character is shown whole.
  std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, note.size()));
  while (from > 0 && from < note.size() && (static_cast<unsigned char>(note[from]) & 0xC0) == 0x80) --from;
  // At least one character per page, so paging always moves on.
  const std::size_t room = std::max(budget, base::utf8_sequence_length(note, from));
  const std::string_view text = util::truncate_at_char_boundary(note.substr(from), room);
  // Taken from the length really cut, not from `room`: the cut can fall short of it to spare a
  // character, and the next page has to begin right where this one stops.
  const std::size_t to = from + text.size();
  std::string continuation = fmt::format("[note bytes {}-{} of {}", from, to, note.size());
  // The subject goes through a JSON dump so that quotes and backslashes in it are escaped and the
  // suggested call can be copied as it stands.
  if (to < note.size())
    continuation += fmt::format("; read on with code_knowledge(action=\"read\", subject={}, offset={})",
                                nlohmann::json(record.subject).dump(), to);
  return {text, continuation + "]"};
}

// The bytes of note text an answer may hold: the output cap less room for
// the heading, the paging line and the links and tags after the note.
std::size_t note_budget(const KnowledgeRecord& record, std::size_t listing_budget) {
  // The subject is counted twice, for the heading and for the paging line. Each link and tag adds
  // two bytes for its ", " separator: a subject of 10 bytes with links "ab" and "cde" takes 20 + 4
  // + 5 = 29, which leaves 971 of 1000.
  std::size_t around = 2 * record.subject.size();
  for (const auto& name : record.linked_names) around += name.size() + 2;
  for (const auto& tag : record.tags) around += tag.size() + 2;
  // The sizes are unsigned, so a plain subtraction would wrap to a huge budget when the
  // surroundings exceed the cap. Zero is a valid result: note_window still shows one character per
  // page.
  return listing_budget > around ? listing_budget - around : 0;
}

// Fetches the record from whichever store is open into one optional, then formats it the same way
// for both. A subject without a note is a normal answer; only a missing argument or a failing
// store is an error.
mcp::ToolResult read_note(const Backend& backend, const nlohmann::json& arguments, std::size_t listing_budget) {
  auto subject = optional_text(arguments, "subject");
  if (!subject) return std::unexpected("Missing subject for read");
  std::optional<KnowledgeRecord> record;
  if (auto* service = graph_service(backend)) {
    // Doubled braces are fmt's escape for the literal braces of the node pattern. The subject sits
    // inside a quoted literal and has to pass through quote_literal. OPTIONAL MATCH keeps a note
    // that is linked to nothing, which a plain MATCH would drop.
    auto reply = service->query(fmt::format(
        "MATCH (k:KNOWLEDGE {{subject: '{}'}}) OPTIONAL MATCH (k)-[:ABOUT]->(linked) RETURN k.subject, k.note, "
        "k.tags, k.created_at, k.updated_at, collect(DISTINCT linked.name)",
        backend::quote_literal(*subject)));
    if (!reply) return std::unexpected(reply.error().message());
    auto records = backend::decode_knowledge_rows(*reply);
    // Should the reply hold several rows, the last one is shown.
    if (!records.empty()) record = records.back();
  } else {
    auto found = backend.embedded_store()->get_knowledge(*subject);
    if (!found) return std::unexpected(found.error().message());
    record = *found;
  }
  if (!record) return fmt::format("No knowledge found for '{}'\n", *subject);
  // A negative, fractional or textual offset is read as 0, the start of the note.
  const std::uint64_t offset =
      arguments.contains("offset") && arguments["offset"].is_number_unsigned() ? arguments["offset"].get<std::uint64_t>() : 0;
  // The `offset > 0` test lets an empty note through: its size is 0, so offset 0 would otherwise
  // count as past the end. An offset equal to the size is refused, since no byte is left to show
  // there.
  if (offset > 0 && offset >= record->note.size())
    return fmt::format("The note about '{}' holds {} bytes; offset={} lies past its end.\n", record->subject,
                       record->note.size(), offset);
  const NoteWindow window = note_window(*record, offset, note_budget(*record, listing_budget));
  std::string out = fmt::format("## {}\n\n{}\n\n", record->subject, window.text);
  if (!window.continuation.empty()) out += window.continuation + "\n\n";
  if (!record->linked_names.empty()) out += fmt::format("Linked to: {}\n", fmt::join(record->linked_names, ", "));
  if (!record->tags.empty()) out += fmt::format("Tags: {}\n", fmt::join(record->tags, ", "));
  out += fmt::format("Updated: {}\n", record->updated_at);
  return out;
}

// Groups the notes by tag before printing. A note with two tags is printed under both, while the
// heading counts it once.
mcp::ToolResult list_notes(const Backend& backend) {
  auto notes = backend.list_knowledge();
  if (!notes) return std::unexpected(notes.error().message());
  if (notes->empty()) return "No knowledge entries yet. Use action='save' to start building knowledge.\n";
  // Groups in order of first appearance, notes in list order inside each.
  std::vector<std::pair<std::string, std::vector<const KnowledgeRecord*>>> groups;
  // Maps a tag to its position in `groups`. The map gives the lookup and the vector keeps the
  // order of appearance, which a sorted map alone would lose.
  std::map<std::string, std::size_t, std::less<>> index;
  auto add = [&](const std::string& tag, const KnowledgeRecord& note) {
    // `groups.size()` is the position the new group is about to take, so the push must follow at
    // once. For the tags db, ui, db the first two get 0 and 1, and the third finds 0 again.
    auto [at, added] = index.try_emplace(tag, groups.size());
    if (added) groups.push_back({tag, {}});
    // Pointers into `notes` stay valid because that list is not changed while the groups are in
    // use.
    groups[at->second].second.push_back(&note);
  };
  for (const auto& note : *notes) {
    if (note.tags.empty()) add("untagged", note);
    for (const auto& tag : note.tags) add(tag, note);
  }
  std::string out = fmt::format("Knowledge base: {} entries (graph-backed)\n\n", notes->size());
  for (const auto& [tag, members] : groups) {
    out += fmt::format("### [{}]\n", tag);
    for (const KnowledgeRecord* note : members) {
      // The first 60 characters, not bytes: a note is shown, never split.
      std::string head;
      std::size_t at = 0;
      for (int count = 0; count < 60 && at < note->note.size(); ++count) {
        // At least one byte is taken, so the loop moves on even if the sequence length came back
        // as zero.
        const std::size_t length = std::max<std::size_t>(1, base::utf8_sequence_length(note->note, at));
        // A note's line breaks are kept; its one line here reads them as blanks.
        const char c = note->note[at];
        if (c == '\n' || c == '\r' || c == '\t') head += ' ';
        else head.append(note->note, at, length);
        at += length;
      }
      const std::string linked =
          note->linked_names.empty() ? "" : fmt::format(" -> {}", fmt::join(note->linked_names, ", "));
      out += fmt::format("  {} {}{}\n", note->subject, head, linked);
    }
    out += "\n";
  }
  return out;
}

// Bounds only a search without a term. The closing line of search_notes quotes it, so the text
// follows a change made here.
constexpr std::size_t kEveryNoteShown = 20;

// Lists the matching notes with shortened text. `subject` is the term when it is given as text,
// and `text` is used only without it.
mcp::ToolResult search_notes(const Backend& backend, const nlohmann::json& arguments) {
  // `text` is the query of smelt_recall; an agent searching notes the same
  // way meant it as the term, not "list everything".
  const std::string term =
      optional_text(arguments, "subject").value_or(optional_text(arguments, "text").value_or(""));
  auto notes = term.empty() ? backend.list_knowledge() : backend.search_knowledge(term);
  if (!notes) return std::unexpected(notes.error().message());
  if (notes->empty()) return fmt::format("No knowledge matching '{}'\n", term);
  std::string out = fmt::format("Found {} entries matching '{}':\n\n", notes->size(), term);
  // Without a term every note matches: the page is bounded and says so.
  const std::size_t shown = term.empty() ? std::min(notes->size(), kEveryNoteShown) : notes->size();
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& note = (*notes)[i];
    // The cut at 147 leaves room for the three dots within the limit of 150. Shorter notes are
    // shown unchanged.
    const std::string text = note.note.size() > 150 ? cut_text(note.note, 147) + "..." : note.note;
    out += fmt::format("## {}\n{}\n", note.subject, text);
    if (!note.linked_names.empty()) out += fmt::format("  -> {}\n", fmt::join(note.linked_names, ", "));
    out += "\n";
  }
  if (shown < notes->size())
    out += fmt::format("... {} more: a search without a term matches every note, so at most {} are listed; give a "
                       "term to narrow it\n",
                       notes->size() - shown, kEveryNoteShown);
  return out;
}

// Answers whether a note was there, not just that the request ran. The embedded store returns that
// itself; for the graph service it is found by counting first.
mcp::ToolResult delete_note(const Backend& backend, const nlohmann::json& arguments) {
  auto subject = optional_text(arguments, "subject");
  if (!subject) return std::unexpected("Missing subject for delete");
  bool existed = false;
  if (auto* service = graph_service(backend)) {
    const std::string quoted = backend::quote_literal(*subject);
    auto count = service->query(fmt::format("MATCH (k:KNOWLEDGE {{subject: '{}'}}) RETURN count(k)", quoted));
    if (!count) return std::unexpected(count.error().message());
    existed = backend::reply_count(*count) != 0;
    // A logged statement is sent only when there is something to delete. DETACH removes the node's
    // relationships with it, as Cypher refuses a plain DELETE on a node that still has some.
    if (existed) {
      auto deleted = service->execute_logged(fmt::format("MATCH (k:KNOWLEDGE {{subject: '{}'}}) DETACH DELETE k", quoted));
      if (!deleted) return std::unexpected(deleted.error().message());
    }
  } else {
    auto deleted = backend.embedded_store()->delete_knowledge(*subject);
    if (!deleted) return std::unexpected(deleted.error().message());
    existed = *deleted;
  }
  if (existed) return fmt::format("Deleted knowledge about '{}'\n", *subject);
  return fmt::format("No knowledge found for '{}'\n", *subject);
}

// Lists stored insights at or above a confidence, 0.5 unless given, optionally narrowed by a term
// that may occur in the subject, predicate or object.
mcp::ToolResult smelt_recall(const Backend& backend, const nlohmann::json& arguments) {
  const std::string term = optional_text(arguments, "text").value_or("");
  const double threshold = number_or(arguments, "min_confidence", 0.5);
  std::vector<InsightRecord> insights;
  if (auto* service = graph_service(backend)) {
    std::string statement;
    if (term.empty()) {
      // Without a term the text conditions are left out and the confidence alone selects.
      statement = fmt::format("MATCH (i:INSIGHT) WHERE i.confidence >= {} OPTIONAL MATCH (i)-[:ABOUT]->(linked) {}",
                              shortest(threshold), kInsightColumns);
    } else {
      // Lower-cased as the service's toLower and the embedded store lower-case
      // (every letter, not ASCII alone), or "ÉTAT" would never find "état".
      const std::string quoted = backend::quote_literal(base::to_lower_unicode(term));
      statement = fmt::format(
          "MATCH (i:INSIGHT) WHERE i.confidence >= {} AND (toLower(i.subject) CONTAINS '{}' OR toLower(i.object) "
          "CONTAINS '{}' OR toLower(i.predicate) CONTAINS '{}') OPTIONAL MATCH (i)-[:ABOUT]->(linked) {}",
          shortest(threshold), quoted, quoted, quoted, kInsightColumns);
    }
    auto reply = service->query(statement);
    if (!reply) return std::unexpected(reply.error().message());
    insights = backend::decode_insight_rows(*reply);
  } else {
    // The embedded store gets the term as typed; only the statement path lower-cases it here.
    auto found = backend.embedded_store()->insights_min_confidence(term, threshold);
    if (!found) return std::unexpected(found.error().message());
    insights = std::move(*found);
  }
  if (insights.empty()) return fmt::format("No smelted insights matching '{}'\n", term);
  std::string out = fmt::format("Found {} smelted insights:\n\n", insights.size());
  for (const auto& insight : insights) {
    out += fmt::format("  ({}) --[{}]--> ({})  conf={:.2f} tier={} recalls={}\n", insight.subject, insight.predicate,
                       insight.object, insight.confidence, insight.tier, insight.recall_count);
    if (!insight.linked_names.empty()) out += fmt::format("    -> linked: {}\n", fmt::join(insight.linked_names, ", "));
  }
  return out;
}

// Removes insights through the backend by confidence and age, with 0.7 and 30 days as defaults.
mcp::ToolResult smelt_prune(const Backend& backend, const nlohmann::json& arguments) {
  const double threshold = number_or(arguments, "min_confidence", 0.7);
  std::uint32_t max_age_days = 30;
  // A negative or fractional age leaves the 30 days in place. A value too wide for 32 bits is
  // capped instead of wrapped by the cast: 5000000000 becomes 4294967295.
  if (arguments.contains("max_age_days") && arguments["max_age_days"].is_number_integer() &&
      arguments["max_age_days"].get<std::int64_t>() >= 0)
    max_age_days = static_cast<std::uint32_t>(std::min<std::int64_t>(arguments["max_age_days"].get<std::int64_t>(), UINT32_MAX));
  auto pruned = backend.prune_insights(threshold, max_age_days);
  if (!pruned) return std::unexpected(pruned.error().message());
  // Read after the pruning, so the figures are what remains.
  const auto stats = stats_or_zero(backend);
  return fmt::format("Pruned {} stale insights\nRemaining: {} tier-1, {} tier-2, {} linked to code\n", *pruned,
                     stats.tier1, stats.tier2, stats.links);
}

std::string smelt_stats(const Backend& backend) {
  const auto stats = stats_or_zero(backend);
  // The total is tier 1 plus tier 2; the linked count is shown beside them and not added.
  return fmt::format(
      "Smelt stats:\n  Tier 1 (high confidence, linked): {}\n  Tier 2 (medium, stored): {}\n  Linked to code nodes: "
      "{}\n  Total: {}\n",
      stats.tier1, stats.tier2, stats.links, stats.tier1 + stats.tier2);
}

// Has to agree with the branches at the end of code_knowledge and with its error text. The last
// branch there is a plain return of the statistics, so a name added here without its own branch
// would answer with those.
constexpr std::string_view kActions[] = {"save",  "read",         "search",      "delete",     "list",
                                         "smelt", "smelt_recall", "smelt_prune", "smelt_stats"};

}  // namespace

// Gives smelt_store_report the key that ties insights to their source text. The buffer has
// OpenSSL's largest digest size, and `length` tells how much of it MD5 filled: 16 bytes.
std::string md5_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  // The width of two keeps leading zeros, so a byte 0x0a gives "0a" and the text length stays
  // fixed.
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// Peels a model answer down to its outermost brackets and hands that part to the triple reader. An
// answer without usable triples is an error, an empty array included, so a smelt run never stores
// from nothing.
std::expected<std::vector<store::SmeltTriple>, std::string> parse_smelt_answer(std::string_view answer) {
  std::string_view cleaned = base::trim_white_space(answer);
  // The longer fence goes first: stripping the bare one before it would leave the word json at the
  // front.
  cleaned = strip_prefix_repeatedly(cleaned, "```json");
  cleaned = strip_prefix_repeatedly(cleaned, "```");
  while (cleaned.ends_with("```")) cleaned.remove_suffix(3);
  cleaned = base::trim_white_space(cleaned);
  // From the first '[' to the last ']', so `Here: [{…}] Done.` is reduced to the array. The order
  // test refuses an answer such as "] [", where the length would come out negative.
  const std::size_t open = cleaned.find('[');
  const std::size_t close = cleaned.rfind(']');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    auto triples = store::read_smelt_triples(cleaned.substr(open, close - open + 1));
    if (triples && !triples->empty()) return std::move(*triples);
  }
  // Quotes the answer as received, not the cleaned text, so the reader sees what the model really
  // sent.
  return std::unexpected(
      fmt::format("Smelt: failed to parse LLM response as JSON triples. Raw: {}", cut_text(answer, 300)));
}

// Touches no graph, which lets code_knowledge call it before taking the backend lock.
std::expected<std::vector<store::SmeltTriple>, std::string> smelt_extract(mcp::McpServerState& state,
                                                                          std::string_view text) {
  auto answer = cloud_digest(state, text, kSmeltInstruction);
  if (!answer) return std::unexpected(answer.error());
  return parse_smelt_answer(*answer);
}

// Sorts the triples into saved, skipped and below the threshold, then reports the counts, the
// graph's figures, the entities and the triples.
std::string smelt_store_report(const Backend& backend, const std::vector<store::SmeltTriple>& triples,
                               std::string_view prose, double min_confidence) {
  // Computed once, so all insights of one prose carry the same hash.
  const std::string source_hash = md5_hex(prose);
  std::uint64_t saved = 0, skipped = 0, below = 0;
  std::vector<std::string> entities;
  for (const auto& triple : triples) {
    if (triple.confidence < min_confidence) {
      ++below;
      continue;
    }
    // Three outcomes: an error is printed and counted as skipped, false counts as skipped, true as
    // saved. One failing triple does not stop the rest.
    auto stored = backend.store_insight(triple, source_hash);
    if (!stored) {
      base::eprint("Smelt save error: {}\n", stored.error().message());
      ++skipped;
    } else if (*stored) {
      ++saved;
      entities.push_back(triple.subject);
      entities.push_back(triple.object);
    } else {
      ++skipped;
    }
  }
  // `unique` drops only neighbours that are equal, so the sort must come first: b, a, b becomes a,
  // b, b and then a, b.
  std::ranges::sort(entities);
  entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
  const auto stats = stats_or_zero(backend);
  std::string out = fmt::format("Smelted {} insights from prose ({} skipped, {} below confidence)\n\n", saved, skipped,
                                below);
  out += fmt::format("Graph: {} tier-1, {} tier-2, {} linked to code\n", stats.tier1, stats.tier2, stats.links);
  if (!entities.empty()) out += fmt::format("\nEntities: {}\n", fmt::join(entities, ", "));
  out += "\n--- Extracted Triples ---\n";
  for (const auto& triple : triples)
    out += fmt::format("  ({}) --[{}]--> ({})  confidence={:.2f} [{}]\n", triple.subject, triple.predicate,
                       triple.object, triple.confidence, triple.confidence < min_confidence ? "DISCARDED" : "SAVED");
  return out;
}

// Checks the arguments, runs the model request if there is one, and only then takes the lock and
// hands over to the action's function.
mcp::ToolResult code_knowledge(mcp::McpServerState& state, const nlohmann::json& arguments) {
  if (!arguments.is_object() || !arguments.contains("action") || !arguments["action"].is_string())
    return std::unexpected("Missing action");
  const std::string action = arguments["action"].get<std::string>();
  if (std::ranges::find(kActions, action) == std::end(kActions))
    return std::unexpected(fmt::format(
        "Unknown action: {}. Use: save, read, search, delete, list, smelt, smelt_recall, smelt_prune, smelt_stats",
        action));

  // A threshold is a fraction: 80 meant as a percentage would store nothing,
  // or make smelt_prune remove every insight.
  if (arguments.contains("min_confidence") && arguments["min_confidence"].is_number()) {
    const double threshold = arguments["min_confidence"].get<double>();
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well.
    if (!(threshold >= 0.0 && threshold <= 1.0))
      return std::unexpected(fmt::format("Invalid 'min_confidence' argument: expected a number from 0.0 to 1.0, got {}",
                                         shortest(threshold)));
  }

  // The model request runs before the graph lock is taken: a slow model must
  // not hold up a project switch and every call queued behind it.
  std::vector<store::SmeltTriple> triples;
  if (action == "smelt") {
    auto text = optional_text(arguments, "text");
    if (!text) return std::unexpected("Missing 'text' for smelt action — provide the prose to extract insights from");
    auto extracted = smelt_extract(state, *text);
    if (!extracted) return std::unexpected(extracted.error());
    triples = std::move(*extracted);
  }

  // Shared, so several knowledge calls can run side by side while a writer of `state.backend`
  // waits. It is held until the action returns.
  std::shared_lock lock(state.backend_lock);
  // The copied pointer keeps the backend alive for this call.
  const std::shared_ptr<Backend> backend = state.backend;
  if (!backend) return std::unexpected("Graph backend is not open");
  if (action == "save") return save_note(*backend, arguments);
  if (action == "read") return read_note(*backend, arguments, handlers_core::listing_budget(state));
  if (action == "list") return list_notes(*backend);
  if (action == "search") return search_notes(*backend, arguments);
  if (action == "delete") return delete_note(*backend, arguments);
  // `text` was checked in the smelt branch above, so reading it as a string can't fail here.
  if (action == "smelt")
    return smelt_store_report(*backend, triples, arguments["text"].get<std::string>(),
                              number_or(arguments, "min_confidence", 0.5));
  if (action == "smelt_recall") return smelt_recall(*backend, arguments);
  if (action == "smelt_prune") return smelt_prune(*backend, arguments);
  return smelt_stats(*backend);
}

}  // namespace handlers_memory
