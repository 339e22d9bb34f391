// The index of C include nodes by the file name their text names, and the
// lookups through it; see storage.h and Database::includes_naming.
//
// A header's write whose includes or macros changed marks the files that
// include it due: before this index, finding them read every include node
// of the store (hundreds of thousands on the Linux tree) with the writer
// held, and every edit behind it waited. SQLite keeps this index itself in
// every write of the table, whichever path writes it, so it can never
// disagree with the rows; and it is built from SQLite's own functions, so
// an older program, which registers none of ours, still writes a store
// that has it.
//
// The key takes the module out of the text step for step as the include
// reader does (parser::import_bindings for C), so that `#include <a/b.h>`,
// `#include "b.h" // why` and `#include NAME` each give the file name their
// module ends with, and a text the reader finds no module in the empty
// key. A quoted module ending with ".c" (a source included into another)
// gets a key of its own: no header is named so, and the sources are
// looked up apart.
#include <fmt/format.h>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/storage.h"

namespace datalog {

namespace {

struct IncludeNameHint {
  const char* relation;
  const char* key_column;
  const char* text_column;
  const char* kind_column;
  // The ids of include nodes begin with it.
  const char* id_prefix;
};
const IncludeNameHint kIncludeNameHints[] = {{"code_node", "id", "name", "node_type", "import_#"}};

constexpr const char* kSourceKey = "*.c";
// Names per statement, a bound parameter each, the slots left over bound
// to NULL: one statement text whatever the count, since the connection
// keeps each text it ran prepared (a text for each count of names kept a
// few hundred large programs, tens of megabytes, through an index run).
constexpr std::size_t kNamesPerStatement = 32;

const IncludeNameHint* include_name_hint(const RelationSchema& schema) {
  for (const IncludeNameHint& hint : kIncludeNameHints)
    if (schema.name == hint.relation && schema.column_index(hint.key_column) == 0 &&
        schema.column_index(hint.text_column) >= 0 && schema.column_index(hint.kind_column) >= 0)
      return &hint;
  return nullptr;
}

std::string include_index_name(const IncludeNameHint& hint) {
  return fmt::format("f:{}:{}", hint.relation, hint.text_column);
}

// Word for word in the index and in the lookups: SQLite takes a partial
// index only for a query that says its condition holds.
std::string include_condition(const IncludeNameHint& hint) {
  return fmt::format("substr({}, 1, {}) = '{}'", column_name(hint.key_column), std::string_view(hint.id_prefix).size(),
                     hint.id_prefix);
}

// The text after the last '/' among the last 64 characters of `module`:
// its file name, or the last 64 characters of one as long. Bounded, since
// SQLite's rtrim compares every trimmed character with each one of its set.
std::string file_name_sql(const std::string& module) {
  const std::string last = fmt::format("substr({}, -64)", module);
  return fmt::format("substr({0}, length(rtrim({0}, replace({0}, '/', ''))) + 1)", last);
}

// A quoted module's key: the sources' own, or its file name.
std::string quoted_key_sql(const std::string& module) {
  return fmt::format("CASE WHEN substr({0}, -2) = '.c' THEN '{1}' ELSE {2} END", module, kSourceKey,
                     file_name_sql(module));
}

// The key of an include text, step by step as the reader takes it apart:
// after the first "include", a module in angle brackets (from the first
// '<' to the next '>'), else a quoted or bare one (blanks and quotes
// skipped, then up to the next of them); no module, the empty key.
std::string include_key_sql(const IncludeNameHint& hint) {
  const std::string text = column_name(hint.text_column);
  const std::string at = fmt::format("instr({}, 'include')", text);
  const std::string rest = fmt::format("substr({}, {} + 7)", text, at);
  const std::string angle = fmt::format("instr({}, '<')", rest);
  const std::string after_angle = fmt::format("substr({}, {} + 1)", rest, angle);
  const std::string close = fmt::format("instr({}, '>')", after_angle);
  const std::string angled = fmt::format("substr({}, 1, {} - 1)", after_angle, close);
  // Tabs and quotes read as blanks, as the reader stops at any of them.
  const std::string word = fmt::format("ltrim(replace(replace({}, char(9), ' '), '\"', ' '), ' ')", rest);
  const std::string quoted =
      fmt::format("CASE WHEN instr({0}, ' ') = 0 THEN {0} ELSE substr({0}, 1, instr({0}, ' ') - 1) END", word);
  return fmt::format(
      "CASE WHEN {at} = 0 THEN '' "
      "WHEN {angle} > 0 THEN CASE WHEN {close} = 0 THEN '' ELSE {angle_key} END "
      "WHEN {word} = '' THEN '' ELSE {quote_key} END",
      fmt::arg("at", at), fmt::arg("angle", angle), fmt::arg("close", close),
      fmt::arg("angle_key", file_name_sql(angled)), fmt::arg("word", word),
      fmt::arg("quote_key", quoted_key_sql(quoted)));
}

}  // namespace

base::Result<bool> include_name_index_missing(Connection& conn, const RelationSchema& schema) {
  const IncludeNameHint* hint = include_name_hint(schema);
  if (hint == nullptr) return false;
  auto present = index_present(conn, include_index_name(*hint));
  if (!present) return std::unexpected(present.error());
  return !*present;
}

base::Status ensure_include_name_index(Connection& conn, const RelationSchema& schema) {
  const IncludeNameHint* hint = include_name_hint(schema);
  if (hint == nullptr) return {};
  return conn.exec(fmt::format("CREATE INDEX IF NOT EXISTS \"{}\" ON {} ({}) WHERE {}", include_index_name(*hint),
                               table_name(schema.name), include_key_sql(*hint), include_condition(*hint)));
}

base::Result<std::optional<std::vector<Database::IncludeText>>> Database::includes_naming(
    const std::string& relation, const std::vector<std::string>& file_names, bool sources) {
  using Found = std::optional<std::vector<IncludeText>>;
  auto look = [&](Connection& conn) -> base::Result<Found> {
    auto stored = stored_schema(conn, relation);
    if (!stored) return std::unexpected(stored.error());
    const RelationSchema& schema = **stored;
    const IncludeNameHint* hint = include_name_hint(schema);
    if (hint == nullptr) return base::fail("'{}' has no index of include texts by file name", relation);
    auto missing = include_name_index_missing(conn, schema);
    if (!missing) return std::unexpected(missing.error());
    if (*missing) return Found();
    // The sources' key (when asked for) takes the first slot of the first
    // statement; each name goes through the index's own truncation (a file
    // name has no '/', so its key is its last 64 characters).
    std::vector<std::string> keys;
    for (const std::string& name : file_names)
      if (!name.empty() && name.find('/') == std::string::npos) keys.push_back(name);
    std::string listed = "?";
    for (std::size_t i = 0; i < kNamesPerStatement; ++i) listed += ", substr(?, -64)";
    const std::string sql = fmt::format("SELECT {}, {}, {} FROM {} INDEXED BY \"{}\" WHERE {} AND {} IN ({})",
                                        column_name(hint->key_column), column_name(hint->text_column),
                                        column_name(hint->kind_column), table_name(relation),
                                        include_index_name(*hint), include_condition(*hint), include_key_sql(*hint),
                                        listed);
    std::vector<IncludeText> found;
    std::size_t next = 0;
    for (bool first = true; first || next < keys.size(); first = false) {
      std::vector<Value> params = {first && sources ? Value(std::string(kSourceKey)) : Value()};
      if (!sources && next >= keys.size()) break;
      for (std::size_t slot = 0; slot < kNamesPerStatement; ++slot)
        params.push_back(next < keys.size() ? Value(keys[next++]) : Value());
      auto rows = conn.query(sql, params);
      if (!rows) return std::unexpected(rows.error());
      for (const Row& row : *rows)
        if (row.size() == 3 && row[0].is_string() && row[1].is_string() && row[2].is_string())
          found.push_back({row[0].as_string(), row[1].as_string(), row[2].as_string()});
    }
    return Found(std::move(found));
  };
  return on_reading_connection(look);
}

}  // namespace datalog
