// Knowledge notes (free text an agent saves under a subject, with tags and
// the symbols it concerns) and insights (subject-predicate-object triples
// with a confidence; the confident ones are linked to code symbols of the
// same name and recalled with them, the others pruned when never recalled).
//
// Lists are stored as one text joined by ","; values reach the scripts
// through quote_string, numbers in plain decimal form.
#include "store/datalog_store.h"

#include <charconv>
#include <cmath>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "store/insight_id.h"
#include "store/quoting.h"
#include "store/store_time.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

using datalog::Row;

// The match is exact, so callers lower both sides first. An empty part is found at position 0 of
// any text, which makes an empty search term match everything.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The shortest decimal text that reads back to the same double, never with
// an exponent (the script dialect's number literals).
std::string plain_decimal(double value) {
  // The longest fixed form of a double is a little under 330 characters (the tiny values need over
  // 300 zeros after the point), so 400 bytes hold any of them.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0.0";
  // 1 becomes "1.0" while 0.85 stays as it is. The test for a digit keeps the suffix off "inf" and
  // "nan".
  std::string text(buffer, end);
  // A float literal, so a whole number is not read as an integer.
  if (text.find('.') == std::string::npos && text.find_first_of("0123456789") != std::string::npos) text += ".0";
  return text;
}

// Nothing is escaped, so an item must not hold a comma itself: the one item "a,b" and the two
// items "a" and "b" give the same text. An empty list gives an empty text.
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += items[i];
  }
  return out;
}

// Cells are taken by position, so a query whose rows come here must list subject, note, tags,
// linked_names, created_at, updated_at in that order. A short row or a cell that is not text gives
// nullopt rather than an error.
std::optional<KnowledgeRecord> knowledge_row(const Row& row) {
  if (row.size() < 6) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i)
    if (!row[i].is_string()) return std::nullopt;
  return KnowledgeRecord{row[0].as_string(),         row[1].as_string(),  split_list(row[2].as_string()),
                         split_list(row[3].as_string()), row[4].as_string(), row[5].as_string()};
}

// Rows that do not decode are left out, so one odd row does not fail the whole list.
std::vector<KnowledgeRecord> knowledge_rows(const std::vector<Row>& rows) {
  std::vector<KnowledgeRecord> records;
  for (const Row& row : rows)
    if (auto record = knowledge_row(row)) records.push_back(std::move(*record));
  return records;
}

// Expects the column order of the query in insights_min_confidence. The linked names are no column
// of the insight relation: they stay empty here, and recall_insights fills them in.
std::optional<InsightRecord> insight_row(const Row& row) {
  if (row.size() < 9) return std::nullopt;
  // Cells 4, 5 and 6 are confidence, tier and recall count; they go through the number decoders
  // below instead.
  for (std::size_t i : {0, 1, 2, 3, 7, 8})
    if (!row[i].is_string()) return std::nullopt;
  auto confidence = value_as_f64(row[4]);
  auto tier = value_as_i64(row[5]);
  auto recalls = value_as_i64(row[6]);
  if (!confidence || !tier || !recalls) return std::nullopt;
  return InsightRecord{row[0].as_string(), row[1].as_string(), row[2].as_string(), row[3].as_string(),
                       *confidence,        *tier,              *recalls,           row[7].as_string(),
                       row[8].as_string(), {}};
}

std::vector<std::string> string_column(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows)
    if (!row.empty() && row[0].is_string()) out.push_back(row[0].as_string());
  return out;
}

}  // namespace

// Subject "Parse Tree" with object "Node" gives "insight_parse_tree_node". Predicate and source
// hash are no part of the id, and the id is the key of the insight relation, so texts that differ
// only in case, or in space against underscore, share one row.
std::string insight_id(std::string_view subject, std::string_view object) {
  std::string id = fmt::format("insight_{}_{}", subject, object);
  for (char& c : id)
    if (c == ' ') c = '_';
  return base::to_lower_unicode(id);
}

// The subject is the key, so saving under a subject already stored replaces its note, tags and
// names. Returns how many notes the store holds after the write, not how many were written.
base::Result<std::int64_t> DatalogStore::save_knowledge(std::string_view subject, std::string_view note,
                                                        const std::vector<std::string>& tags,
                                                        const std::vector<std::string>& linked_names) {
  std::string now = now_rfc3339();
  auto written = execute(fmt::format(
      "{{?[subject, note, tags, linked_names, created_at, updated_at] <- [[\"{}\", \"{}\", \"{}\", \"{}\", \"{}\", "
      "\"{}\"]] :put knowledge {{subject => note, tags, linked_names, created_at, updated_at}}}}",
      quote_string(subject), quote_text_keeping_lines(note), quote_string(join(tags)), quote_string(join(linked_names)),
      quote_string(now), quote_string(now)));
  if (!written) return std::unexpected(written.error());
  // This script does not pass through fmt::format, so its braces are single; the formatted scripts
  // double theirs.
  auto count = run_script("?[count(subject)] := *knowledge{subject}", datalog::Mode::ReadOnly);
  if (!count) return std::unexpected(count.error());
  return first_cell_i64(std::move(*count));
}

// An unknown subject is an empty optional, not an error; errors are kept for a query that failed.
// The subject must match exactly, case included.
base::Result<std::optional<KnowledgeRecord>> DatalogStore::get_knowledge(std::string_view subject) {
  auto rows = read_rows(fmt::format(
      "?[subject, note, tags, linked_names, created_at, updated_at] := *knowledge{{subject, note, tags, "
      "linked_names, created_at, updated_at}}, subject = \"{}\"",
      quote_string(subject)));
  if (!rows) return std::unexpected(rows.error());
  for (const Row& row : *rows)
    if (auto record = knowledge_row(row)) return record;
  return std::nullopt;
}

base::Result<std::vector<KnowledgeRecord>> DatalogStore::list_knowledge() {
  auto rows = read_rows(
      "?[subject, note, tags, linked_names, created_at, updated_at] := *knowledge{subject, note, tags, "
      "linked_names, created_at, updated_at}");
  if (!rows) return std::unexpected(rows.error());
  return knowledge_rows(*rows);
}

// Filters in code, not in the script, so that term and stored text are lowered by the same Unicode
// rules. Subject, note and each single tag are searched; the linked names are not.
base::Result<std::vector<KnowledgeRecord>> DatalogStore::search_knowledge(std::string_view term) {
  auto all = list_knowledge();
  if (!all) return all;
  std::string wanted = base::to_lower_unicode(term);
  std::vector<KnowledgeRecord> found;
  for (KnowledgeRecord& record : *all) {
    bool hit = contains(base::to_lower_unicode(record.subject), wanted) ||
               contains(base::to_lower_unicode(record.note), wanted);
    // The tags are looked at only if subject and note did not match, and the loop ends at the
    // first tag that does.
    for (std::size_t i = 0; !hit && i < record.tags.size(); ++i)
      hit = contains(base::to_lower_unicode(record.tags[i]), wanted);
    if (hit) found.push_back(std::move(record));
  }
  return found;
}

// The subject is looked up first because the result must tell a removed note (true) from one that
// was not there (false).
base::Result<bool> DatalogStore::delete_knowledge(std::string_view subject) {
  auto exists = read_rows(fmt::format("?[subject] := *knowledge{{subject}}, subject = \"{}\"", quote_string(subject)));
  if (!exists) return std::unexpected(exists.error());
  if (exists->empty()) return false;
  auto removed = execute(fmt::format("{{?[subject] <- [[\"{}\"]] :rm knowledge {{subject}}}}", quote_string(subject)));
  if (!removed) return std::unexpected(removed.error());
  return true;
}

// Compares whole names, case included, after the stored text is split: a search inside the joined
// text would find "run" in "rerun" too.
base::Result<std::vector<KnowledgeRecord>> DatalogStore::knowledge_linked_to(std::string_view name) {
  auto all = list_knowledge();
  if (!all) return all;
  std::vector<KnowledgeRecord> linked;
  for (KnowledgeRecord& record : *all)
    if (std::find(record.linked_names.begin(), record.linked_names.end(), name) != record.linked_names.end())
      linked.push_back(std::move(record));
  return linked;
}

// False means nothing was written, either because this source already gave the same subject and
// object or because the confidence is too low. The predicate is not compared.
base::Result<bool> DatalogStore::store_insight(const store::SmeltTriple& triple, std::string_view source_hash) {
  auto duplicate = read_rows(fmt::format(
      "?[id] := *insight{{id, subject, object, source_hash}}, subject = \"{}\", object = \"{}\", source_hash = \"{}\"",
      quote_string(triple.subject), quote_string(triple.object), quote_string(source_hash)));
  if (!duplicate) return std::unexpected(duplicate.error());
  if (!duplicate->empty()) return false;

  double confidence = triple.confidence;
  // NaN needs its own test, since comparing it with 0.5 is false and would let it through. A
  // confidence of exactly 0.5 is kept.
  if (std::isnan(confidence) || confidence < 0.5) return false;
  // 0.9 gives tier 1 and 0.75 gives tier 2. The tier decides both whether links are written below
  // and which rule of prune_insights applies.
  int tier = confidence > 0.8 ? 1 : 2;
  std::string id = insight_id(triple.subject, triple.object);
  auto written = execute(fmt::format(
      "{{?[id, subject, predicate, object, confidence, tier, recall_count, source_hash, created_at] <- [[\"{}\", "
      "\"{}\", \"{}\", \"{}\", {}, {}, 0, \"{}\", \"{}\"]] :put insight {{id => subject, predicate, object, "
      "confidence, tier, recall_count, source_hash, created_at}}}}",
      quote_string(id), quote_string(triple.subject), quote_string(triple.predicate), quote_string(triple.object),
      plain_decimal(confidence), tier, quote_string(source_hash), quote_string(now_rfc3339())));
  if (!written) return std::unexpected(written.error());

  // Links are made only to symbols stored at this moment under exactly this name. The result of
  // each link write is dropped, so a failed one still leaves the insight stored and the answer
  // true.
  if (tier == 1) {
    for (const std::string& name : {triple.subject, triple.object}) {
      auto symbol = read_rows(fmt::format("?[name] := *code_node{{id, name}}, name = \"{}\"", quote_string(name)));
      if (!symbol) return std::unexpected(symbol.error());
      if (symbol->empty()) continue;
      (void)execute(fmt::format("{{?[insight_id, node_name] <- [[\"{}\", \"{}\"]] :put insight_link {{insight_id, "
                                "node_name}}}}",
                                quote_string(id), quote_string(name)));
    }
  }
  return true;
}

// The threshold is inclusive and applied by the script; the term is matched here against subject,
// object and predicate, ignoring case. An empty term keeps every insight that reaches the
// threshold.
base::Result<std::vector<InsightRecord>> DatalogStore::insights_min_confidence(std::string_view term,
                                                                             double min_confidence) {
  auto rows = read_rows(fmt::format(
      "?[id, subject, predicate, object, confidence, tier, recall_count, source_hash, created_at] := *insight{{id, "
      "subject, predicate, object, confidence, tier, recall_count, source_hash, created_at}}, confidence >= {}",
      plain_decimal(min_confidence)));
  if (!rows) return std::unexpected(rows.error());
  std::string wanted = base::to_lower_unicode(term);
  std::vector<InsightRecord> insights;
  for (const Row& row : *rows) {
    auto insight = insight_row(row);
    if (!insight) continue;
    if (!wanted.empty() && !contains(base::to_lower_unicode(insight->subject), wanted) &&
        !contains(base::to_lower_unicode(insight->object), wanted) &&
        !contains(base::to_lower_unicode(insight->predicate), wanted))
      continue;
    insights.push_back(std::move(*insight));
  }
  return insights;
}

// Goes from the name to its linked ids, then to the insights, counts the recall of each, and last
// adds all names each is linked to. The returned recall counts are those from before this call.
base::Result<std::vector<InsightRecord>> DatalogStore::recall_insights(std::string_view node_name) {
  auto linked = read_rows(fmt::format("?[insight_id] := *insight_link{{insight_id, node_name}}, node_name = \"{}\"",
                                      quote_string(node_name)));
  if (!linked) return std::unexpected(linked.error());
  std::vector<std::string> ids = string_column(*linked);
  if (ids.empty()) return std::vector<InsightRecord>{};
  // An empty term and a threshold of 0.0 read every stored insight, since store_insight keeps none
  // below 0.5.
  auto all = insights_min_confidence("", 0.0);
  if (!all) return all;

  // A linked id with no insight behind it adds nothing to the result.
  std::vector<InsightRecord> recalled;
  for (const std::string& id : ids)
    for (const InsightRecord& insight : *all)
      if (insight.id == id) {
        recalled.push_back(insight);
        break;
      }
  // This count is what shields an insight from prune_insights, which removes only those at 0. A
  // failed update is ignored and the recall still answers.
  for (const InsightRecord& insight : recalled)
    (void)execute(fmt::format("{{?[id, new_count] := *insight{{id, recall_count}}, id = \"{}\", new_count = "
                              "recall_count + 1 :update insight {{id => recall_count: new_count}}}}",
                              quote_string(insight.id)));
  for (InsightRecord& insight : recalled) {
    auto names = read_rows(fmt::format("?[node_name] := *insight_link{{insight_id, node_name}}, insight_id = \"{}\"",
                                       quote_string(insight.id)));
    if (!names) return std::unexpected(names.error());
    insight.linked_names = string_column(*names);
  }
  return recalled;
}

// Tier 2 insights never recalled go whatever their confidence; tier 1 ones never recalled go only
// below the given bound. With 0.9, an unrecalled 0.85 goes and a 0.95 stays. One recall protects
// an insight from both rules.
base::Result<std::int64_t> DatalogStore::prune_insights(double min_tier1_confidence) {
  auto before = run_script("?[count(id)] := *insight{id}", datalog::Mode::ReadOnly);
  if (!before) return std::unexpected(before.error());
  (void)execute("{?[id] := *insight{id, tier, recall_count}, tier >= 2, recall_count = 0 :rm insight {id}}");
  (void)execute(fmt::format(
      "{{?[id] := *insight{{id, tier, recall_count, confidence}}, tier = 1, recall_count = 0, confidence < {} :rm "
      "insight {{id}}}}",
      plain_decimal(min_tier1_confidence)));
  // A link of an insight that is gone would still count as a link to code
  // and name an insight no recall finds; links left by earlier prunes go too.
  (void)execute(
      "{?[insight_id, node_name] := *insight_link{insight_id, node_name}, not *insight{id: insight_id} :rm "
      "insight_link {insight_id, node_name}}");
  // The removals report nothing themselves, so the result is the difference of two counts, and a
  // removal that failed simply lowers it.
  auto after = run_script("?[count(id)] := *insight{id}", datalog::Mode::ReadOnly);
  if (!after) return std::unexpected(after.error());
  // Insights stored between the two counts could make the second one larger; the result is then 0,
  // not negative.
  return std::max<std::int64_t>(0, first_cell_i64(std::move(*before)) - first_cell_i64(std::move(*after)));
}

base::Result<InsightStats> DatalogStore::insight_stats() {
  InsightStats stats;
  // Each script is paired with the member its count goes to, so a further figure needs only
  // another pair. The first count that fails ends the call with its error, and no half-filled
  // result is returned.
  for (auto [script, field] : {std::pair{"?[count(id)] := *insight{id, tier}, tier = 1", &InsightStats::tier1},
                               std::pair{"?[count(id)] := *insight{id, tier}, tier = 2", &InsightStats::tier2},
                               std::pair{"?[count(insight_id)] := *insight_link{insight_id, node_name}",
                                         &InsightStats::links}}) {
    auto count = run_script(script, datalog::Mode::ReadOnly);
    if (!count) return std::unexpected(count.error());
    stats.*field = first_cell_i64(std::move(*count));
  }
  return stats;
}

}  // namespace datalog_store
