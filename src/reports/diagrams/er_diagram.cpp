// ER view: a small PostgreSQL DDL reader over the migrations' statements.
// The pinned SQL grammar refuses forms migrations use every day (a named
// FOREIGN KEY constraint, REFERENCES without a column list), so the few
// statements this view needs are read here; a statement the reader cannot
// follow counts as not parsed and is skipped whole.
#include "reports/diagrams/er_diagram.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/atomic_file.h"
#include "base/text.h"

namespace diagrams_er {
namespace {

namespace fs = std::filesystem;

// Columns drawn for one table; the rest are summed up in a single "more_columns" row.
constexpr size_t kMaxAttributes = 12;

// `begin` and `end` are byte offsets into the statement, with `end` exclusive, and for quoted
// tokens they include the quotes. Reader::source_between relies on them to give back the original
// spelling of a column type.
struct Token {
  enum class Kind { word, quoted, string, number, punct };
  Kind kind;
  std::string text;  // a quoted identifier without its quotes
  size_t begin = 0, end = 0;
};

// Bytes above 0x7F count as letters, so an identifier holding UTF-8 text stays one word instead of
// breaking into single punctuation tokens.
bool word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
bool word_char(char c) { return word_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

// Gives nothing when a comment or quoted text never closes, and replay then ignores the statement.
// Comments and white space leave no token.
std::optional<std::vector<Token>> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
    } else if (text.substr(at).starts_with("--")) {
      at = text.find('\n', at);
      if (at == std::string_view::npos) at = text.size();
    } else if (text.substr(at).starts_with("/*")) {
      const size_t close = text.find("*/", at + 2);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 2;
    } else if (c == '"' || c == '\'') {
      std::string value;
      size_t i = at + 1;
      for (;; ++i) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == c) {
          // A doubled quote stands for one quote character: 'it''s' becomes the text it's, in a
          // single token.
          if (i + 1 < text.size() && text[i + 1] == c) {
            value.push_back(c);
            ++i;
            continue;
          }
          break;
        }
        value.push_back(text[i]);
      }
      tokens.push_back({c == '"' ? Token::Kind::quoted : Token::Kind::string, value, at, i + 1});
      at = i + 1;
    } else if (word_start(c)) {
      size_t i = at;
      while (i < text.size() && word_char(text[i])) ++i;
      tokens.push_back({Token::Kind::word, std::string(text.substr(at, i - at)), at, i});
      at = i;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t i = at;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
      tokens.push_back({Token::Kind::number, std::string(text.substr(at, i - at)), at, i});
      at = i;
    } else {
      // Punctuation is kept one character at a time, so a cast "::" arrives as two tokens.
      // Reader::is_punct depends on this, as it compares only the first character.
      tokens.push_back({Token::Kind::punct, std::string(1, c), at, at + 1});
      ++at;
    }
  }
  return tokens;
}

// The default ordering lets er_diagram_of keep relations in a set, which removes duplicates and
// fixes the order of the output. `table` and `references` are keys made by Reader::table_name and
// can be looked up in Tables; `column` is kept as written.
struct Relation {
  std::string table, column, references;
  auto operator<=>(const Relation&) const = default;
};

using Tables = std::map<std::string, std::vector<ErAttribute>>;

// A cursor over one statement's tokens.
class Reader {
 public:
  // Holds a reference to the token vector and a view of the source, so both must outlive the
  // reader. `begin` and `end` are token indexes, not byte offsets.
  Reader(std::string_view source, const std::vector<Token>& tokens, size_t begin, size_t end)
      : source_(source), tokens_(tokens), at_(begin), end_(end) {}

  bool done() const { return at_ >= end_; }
  const Token* peek(size_t ahead = 0) const { return at_ + ahead < end_ ? &tokens_[at_ + ahead] : nullptr; }
  // `word` must be given in lower case. Only unquoted tokens match, so a column written as "check"
  // in double quotes is read as a name and not as a constraint.
  bool is_word(std::string_view word, size_t ahead = 0) const {
    const Token* token = peek(ahead);
    return token && token->kind == Token::Kind::word && base::ascii_lower(token->text) == word;
  }
  bool is_punct(char c) const {
    const Token* token = peek();
    return token && token->kind == Token::Kind::punct && token->text[0] == c;
  }
  bool accept_word(std::string_view word) {
    if (!is_word(word)) return false;
    ++at_;
    return true;
  }
  // All or nothing: the cursor moves only when every word matches. After a partial match such as
  // "not" without "null" the caller can still try another reading from the same place.
  bool accept_words(std::initializer_list<std::string_view> words) {
    size_t ahead = 0;
    for (std::string_view word : words)
      if (!is_word(word, ahead++)) return false;
    at_ += words.size();
    return true;
  }
  bool accept_punct(char c) {
    if (!is_punct(c)) return false;
    ++at_;
    return true;
  }
  const Token* next() { return at_ < end_ ? &tokens_[at_++] : nullptr; }

  // An identifier: its text as written (quoted ones without their quotes)
  // and whether it was quoted.
  std::optional<std::pair<std::string, bool>> identifier() {
    // Keywords are accepted as names too, so callers must test for the keywords they care about
    // before asking for an identifier.
    const Token* token = peek();
    if (!token || (token->kind != Token::Kind::word && token->kind != Token::Kind::quoted)) return std::nullopt;
    ++at_;
    return std::pair{token->text, token->kind == Token::Kind::quoted};
  }

  // A possibly qualified table name as the model's key: the last part,
  // lower-cased, in double quotes when it was quoted.
  std::optional<std::string> table_name() {
    // Schema parts are read and dropped, so app.Orders and orders share the key orders. A quoted
    // "Orders" gets a different key, whose quotes are part of the text.
    auto part = identifier();
    if (!part) return std::nullopt;
    while (accept_punct('.')) {
      part = identifier();
      if (!part) return std::nullopt;
    }
    const std::string lower = base::ascii_lower(part->first);
    return part->second ? "\"" + lower + "\"" : lower;
  }

  // Skips to the end of the current element: the next comma or closing
  // parenthesis at depth 0 (not consumed). False on unbalanced input.
  bool skip_element() {
    // Commas inside parentheses do not end the element: from "default round(1, 2), b int" the
    // cursor stops at the comma before b. Reaching the end of the tokens at depth 0 also counts as
    // success.
    int depth = 0;
    while (!done()) {
      if (is_punct('(')) ++depth;
      if (is_punct(')')) {
        if (depth == 0) return true;
        --depth;
      }
      if (is_punct(',') && depth == 0) return true;
      ++at_;
    }
    return depth == 0;
  }

  // A parenthesised list of identifiers; nothing when malformed.
  std::optional<std::vector<std::string>> identifier_list() {
    if (!accept_punct('(')) return std::nullopt;
    std::vector<std::string> names;
    do {
      auto name = identifier();
      if (!name) return std::nullopt;
      names.push_back(name->first);
      // A sort direction may follow a name and is dropped. The || only tries the second word when
      // the first is absent; the result itself is not needed.
      accept_word("asc") || accept_word("desc");
    } while (accept_punct(','));
    if (!accept_punct(')')) return std::nullopt;
    return names;
  }

  size_t position() const { return at_; }
  // Takes token indexes with the end exclusive. The empty case must be handled first, because the
  // last token is found at end_token - 1.
  std::string_view source_between(size_t first_token, size_t end_token) const {
    if (first_token >= end_token) return {};
    return source_.substr(tokens_[first_token].begin, tokens_[end_token - 1].end - tokens_[first_token].begin);
  }

 private:
  std::string_view source_;
  const std::vector<Token>& tokens_;
  size_t at_, end_;
};

// These words end the type in column_definition. For "character varying(20) not null" the type
// text stops before "not". A missing word would make its option part of the type shown in the
// diagram.
bool is_column_option_start(const Reader& reader) {
  for (std::string_view word : {"not", "null", "primary", "references", "default", "check", "unique", "constraint",
                                "generated", "collate", "auto_increment", "autoincrement", "identity"})
    if (reader.is_word(word)) return true;
  return false;
}

// A gap is written only when another character follows and something precedes it, so runs shrink
// to one space and both ends come out trimmed.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// One column definition up to the end of its element; the referenced
// table of its first REFERENCES clause, if any.
std::optional<std::pair<ErAttribute, std::optional<std::string>>> column_definition(Reader& reader) {
  // Works in two passes over one element: first the type, up to an option word, comma or closing
  // parenthesis at depth 0, then the options. The ending comma or parenthesis is left for the
  // caller, whose loop tests for it.
  auto name = reader.identifier();
  if (!name) return std::nullopt;
  const size_t type_begin = reader.position();
  int depth = 0;
  while (!reader.done()) {
    // The depth test keeps the comma of numeric(10, 2) inside the type. A closing parenthesis at
    // depth 0 belongs to the surrounding CREATE TABLE.
    if (depth == 0 && (reader.is_punct(',') || reader.is_punct(')') || is_column_option_start(reader))) break;
    if (reader.is_punct('(')) ++depth;
    if (reader.is_punct(')')) --depth;
    reader.next();
  }
  const std::string type_text = collapse_white_space(reader.source_between(type_begin, reader.position()));
  if (type_text.empty()) return std::nullopt;
  ErAttribute attribute{name->first, normalize_type(type_text)};
  std::optional<std::string> references;
  depth = 0;
  while (!reader.done()) {
    if (depth == 0 && (reader.is_punct(',') || reader.is_punct(')'))) break;
    // Both words are required together, so the "null" in "on delete set null" or in "default null"
    // does not change the attribute.
    if (depth == 0 && reader.accept_words({"not", "null"})) {
      attribute.nullable = false;
      continue;
    }
    if (depth == 0 && reader.accept_words({"primary", "key"})) {
      attribute.primary_key = true;
      continue;
    }
    // Reads just the table name. A column list or an ON DELETE clause after it is consumed by the
    // general steps below. Only the first reference becomes a relation.
    if (depth == 0 && reader.accept_word("references")) {
      auto table = reader.table_name();
      if (!table) return std::nullopt;
      attribute.foreign_key = true;
      if (!references) references = *table;
      continue;
    }
    if (reader.is_punct('(')) ++depth;
    if (reader.is_punct(')')) --depth;
    reader.next();
  }
  // The tokens ran out inside an open parenthesis, so the definition is refused and with it the
  // whole statement.
  if (depth != 0) return std::nullopt;
  return std::pair{std::move(attribute), std::move(references)};
}

// Tested before a column is read, since column_definition would otherwise accept any of these
// words as a column name.
bool starts_table_constraint(const Reader& reader) {
  for (std::string_view word : {"constraint", "primary", "foreign", "unique", "check", "exclude", "like"})
    if (reader.is_word(word)) return true;
  return false;
}

// One table-level constraint (after an optional CONSTRAINT name), applied
// to the attributes; unknown kinds change nothing.
bool table_constraint(Reader& reader, const std::string& key, std::vector<ErAttribute>& attributes,
                      std::vector<Relation>& relations) {
  // The name after CONSTRAINT is read and dropped. False here or below makes the caller abandon
  // the statement, while an unknown but balanced constraint returns true.
  if (reader.accept_word("constraint") && !reader.identifier()) return false;
  if (reader.accept_words({"primary", "key"})) {
    auto columns = reader.identifier_list();
    if (!columns) return false;
    for (const std::string& column : *columns) {
      auto found = std::find_if(attributes.begin(), attributes.end(),
                                [&](const ErAttribute& attribute) { return attribute.name == column; });
      if (found != attributes.end()) found->primary_key = true;
    }
    return reader.skip_element();
  }
  if (reader.accept_words({"foreign", "key"})) {
    auto columns = reader.identifier_list();
    if (!columns || !reader.accept_word("references")) return false;
    auto table = reader.table_name();
    if (!table) return false;
    // Each listed column gets its own relation, so a key over two columns draws two lines to the
    // same table. The relation is recorded even when the column is not among the attributes.
    for (const std::string& column : *columns) {
      auto found = std::find_if(attributes.begin(), attributes.end(),
                                [&](const ErAttribute& attribute) { return attribute.name == column; });
      if (found != attributes.end()) found->foreign_key = true;
      relations.push_back({key, column, *table});
    }
    return reader.skip_element();
  }
  return reader.skip_element();
}

// Starts after the words CREATE TABLE. Attributes and relations gather in local lists and reach
// the shared state only after the closing parenthesis, so each early return leaves `tables` and
// `relations` untouched.
void create_table(Reader& reader, Tables& tables, std::vector<Relation>& relations) {
  const bool if_not_exists = reader.accept_words({"if", "not", "exists"});
  auto key = reader.table_name();
  if (!key || !reader.accept_punct('(')) return;
  std::vector<ErAttribute> attributes;
  std::vector<Relation> found_relations;
  // A table without columns, as in "create table t ()", is accepted and kept with an empty list.
  if (!reader.is_punct(')')) {
    do {
      if (starts_table_constraint(reader)) {
        if (!table_constraint(reader, *key, attributes, found_relations)) return;
        // In a do-while loop, continue goes on to the condition, so the comma after the constraint
        // is still consumed before the next element.
        continue;
      }
      auto column = column_definition(reader);
      if (!column) return;
      if (column->second) found_relations.push_back({*key, column->first.name, *column->second});
      attributes.push_back(std::move(column->first));
    } while (reader.accept_punct(','));
  }
  if (!reader.accept_punct(')')) return;
  // Table settings after the list (WITH, TABLESPACE, PARTITION BY ...) need
  // no reading. The statement is whole: only now does it act.
  if (if_not_exists && tables.contains(*key)) return;
  relations.insert(relations.end(), found_relations.begin(), found_relations.end());
  // Creating a known table again without IF NOT EXISTS replaces its columns.
  tables[*key] = std::move(attributes);
}

// Applies a comma-separated list of actions in order, so a later action sees the columns added by
// an earlier one. A table that no earlier statement created is left alone.
void alter_table(Reader& reader, Tables& tables, std::vector<Relation>& relations) {
  reader.accept_words({"if", "exists"});
  reader.accept_word("only");
  auto key = reader.table_name();
  if (!key) return;
  reader.accept_punct('*');
  auto table = tables.find(*key);
  if (table == tables.end()) return;
  // Work on a copy, so that a statement that stops being readable halfway
  // changes nothing.
  std::vector<ErAttribute> attributes = table->second;
  std::vector<Relation> added;
  do {
    if (reader.accept_word("add")) {
      if (starts_table_constraint(reader) && !reader.is_word("column")) {
        if (!table_constraint(reader, *key, attributes, added)) return;
        continue;
      }
      reader.accept_word("column");
      reader.accept_words({"if", "not", "exists"});
      auto column = column_definition(reader);
      if (!column) return;
      const bool present = std::any_of(attributes.begin(), attributes.end(),
                                       [&](const ErAttribute& a) { return a.name == column->first.name; });
      // A column whose name is already there keeps its first definition, whether or not the
      // statement says IF NOT EXISTS.
      if (!present) attributes.push_back(std::move(column->first));
      continue;
    }
    // DROP CONSTRAINT is left to the general skip below; here the word "constraint" would be taken
    // for the name of the column to remove.
    if (reader.is_word("drop") && !reader.is_word("constraint", 1)) {
      reader.next();
      reader.accept_word("column");
      reader.accept_words({"if", "exists"});
      auto name = reader.identifier();
      if (!name) return;
      std::erase_if(attributes, [&](const ErAttribute& a) { return a.name == name->first; });
      if (!reader.skip_element()) return;
      continue;
    }
    // Other actions, such as ALTER COLUMN, are passed over without effect, so the actions after
    // them still count.
    if (!reader.skip_element()) return;
  } while (reader.accept_punct(','));
  // Tokens left over, such as a stray closing parenthesis where skip_element stopped, mean the
  // statement was not understood, and the copy is discarded.
  if (!reader.done()) return;
  table->second = std::move(attributes);
  relations.insert(relations.end(), added.begin(), added.end());
}

// Collects every name first and erases only when the whole statement was read. Relations of a
// dropped table stay in the list; er_diagram_of filters them out when drawing.
void drop_table(Reader& reader, Tables& tables) {
  reader.accept_words({"if", "exists"});
  std::vector<std::string> keys;
  do {
    auto key = reader.table_name();
    if (!key) return;
    keys.push_back(*key);
  } while (reader.accept_punct(','));
  reader.accept_word("cascade") || reader.accept_word("restrict");
  if (!reader.done()) return;
  for (const std::string& key : keys) tables.erase(key);
}

// Applies one statement to the schema built so far, so the calls must follow migration order.
// Other statements fall through without effect: for CREATE INDEX the first word is consumed and
// nothing follows from it.
void replay(std::string_view statement, Tables& tables, std::vector<Relation>& relations) {
  auto tokens = tokenize(statement);
  if (!tokens) return;
  Reader reader(statement, *tokens, 0, tokens->size());
  if (reader.accept_word("create")) {
    reader.accept_word("temporary") || reader.accept_word("temp") || reader.accept_word("unlogged");
    if (reader.accept_word("table")) create_table(reader, tables, relations);
  } else if (reader.accept_words({"alter", "table"})) {
    alter_table(reader, tables, relations);
  } else if (reader.accept_words({"drop", "table"})) {
    drop_table(reader, tables);
  }
}

// Turns each character other than an ASCII letter or digit into one underscore, so a quoted key
// "users" becomes _users_. A multi-byte character also gives a single underscore.
std::string sanitize_identifier(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (std::isalnum(static_cast<unsigned char>(c)) && !(c & 0x80)) {
      out.push_back(c);
      ++at;
    } else {
      out.push_back('_');
      // The step is at least one byte, so the loop moves on even if the length comes back as 0.
      at += std::max<size_t>(1, base::utf8_sequence_length(text, at));
    }
  }
  return out;
}

// The extension must be "sql" in lower case, with something before the dot: a file named just
// ".sql" does not count. er_diagram picks its files by the same rule, and the two must stay alike.
bool has_sql_entry(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return false;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return false;
    const std::string name = entries->path().filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "sql") return true;
  }
  return false;
}

}  // namespace

// The pieces are views into `text`, which must outlive them. Blank pieces are dropped, and a last
// statement without a semicolon is kept.
std::vector<std::string_view> split_statements(std::string_view text) {
  std::vector<std::string_view> statements;
  bool quoted = false;
  size_t start = 0;
  auto add = [&](size_t end) {
    std::string_view piece = text.substr(start, end - start);
    if (!base::trim_white_space(piece).empty()) statements.push_back(piece);
  };
  for (size_t at = 0; at < text.size(); ++at) {
    // A doubled quote flips the flag twice and so leaves it unchanged: the semicolon in 'it''s;
    // ok' does not split.
    if (text[at] == '\'') quoted = !quoted;
    if (quoted || text[at] != ';') continue;
    add(at);
    start = at + 1;
  }
  add(text.size());
  return statements;
}

std::string normalize_type(std::string_view type_text) {
  std::string lower = base::ascii_lower(collapse_white_space(type_text));
  // Everything from the first parenthesis on is cut, so "NUMERIC(10, 2)" becomes "numeric".
  // Without a parenthesis, find gives npos and the whole text stays.
  lower = std::string(base::trim(std::string_view(lower).substr(0, lower.find('('))));
  if (lower == "integer") return "int";
  if (lower == "double precision") return "double";
  if (lower == "character varying") return "varchar";
  if (lower == "timestamp with time zone") return "timestamptz";
  if (lower == "timestamp without time zone") return "timestamp";
  // An attribute type in a Mermaid ER diagram must be one word, so "bit varying" becomes
  // "bit_varying".
  std::replace(lower.begin(), lower.end(), ' ', '_');
  return lower;
}

// Texts are replayed in the order given, so the diagram shows the schema after the last migration.
// Gives nothing when no table is left at the end.
std::optional<std::string> er_diagram_of(const std::vector<std::string>& migration_texts) {
  Tables tables;
  std::vector<Relation> relations;
  for (const std::string& text : migration_texts)
    for (std::string_view statement : split_statements(text)) replay(statement, tables, relations);
  if (tables.empty()) return std::nullopt;

  std::set<Relation> drawn;
  // Both ends must exist in the final schema. This drops lines to tables that were removed later
  // or never created, which Mermaid would otherwise draw as empty entities.
  for (const Relation& relation : relations)
    if (tables.contains(relation.table) && tables.contains(relation.references)) drawn.insert(relation);
  std::string out = "erDiagram\n";
  for (const Relation& relation : drawn)
    out += "    " + sanitize_identifier(relation.table) + " }o--|| " + sanitize_identifier(relation.references) +
           " : " + sanitize_identifier(relation.column) + "\n";
  for (const auto& [key, attributes] : tables) {
    out += "    " + sanitize_identifier(key) + " {\n";
    for (size_t i = 0; i < attributes.size() && i < kMaxAttributes; ++i) {
      const ErAttribute& attribute = attributes[i];
      out += "        " + attribute.type + " " + sanitize_identifier(attribute.name);
      // A column that is both primary and foreign key is marked PK only; its relation line still
      // shows the reference.
      if (attribute.primary_key)
        out += " PK";
      else if (attribute.foreign_key)
        out += " FK";
      if (!attribute.nullable) out += " \"not null\"";
      out += "\n";
    }
    // A table with 15 columns gets 12 rows and then one row reading "+3 more".
    if (attributes.size() > kMaxAttributes)
      out += "        text more_columns \"+" + std::to_string(attributes.size() - kMaxAttributes) + " more\"\n";
    out += "    }\n";
  }
  return out;
}

// Uses the first candidate folder that holds an .sql file and does not merge several. No such
// folder is a success with nothing in it; only a failure to open the chosen folder is an error.
base::Result<std::optional<std::string>> er_diagram(const fs::path& root) {
  std::optional<fs::path> chosen;
  for (std::string_view candidate : {"api/src/db/migrations", "api/db/migrations", "db/migrations", "migrations",
                                     "prisma/migrations", "supabase/migrations"}) {
    std::error_code error;
    if (fs::is_directory(root / candidate, error) && has_sql_entry(root / candidate)) {
      chosen = root / candidate;
      break;
    }
  }
  if (!chosen) return std::optional<std::string>();
  std::error_code error;
  fs::directory_iterator entries(*chosen, error);
  if (error) return base::fail(base::Error(error.message()).context("read_dir(" + chosen->string() + ")"));
  std::vector<fs::path> files;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "sql") files.push_back(entries->path());
  }
  // Directory order is unspecified, while the replay depends on order. Paths compare as text, so
  // 002_b.sql comes before 010_c.sql.
  std::sort(files.begin(), files.end());
  std::vector<std::string> texts;
  for (const fs::path& file : files) {
    auto text = base::read_file(file);
    // A migration that cannot be read or is not valid UTF-8 is left out, and the others are still
    // replayed.
    if (text && base::is_valid_utf8(*text)) texts.push_back(std::move(*text));
  }
  return er_diagram_of(texts);
}

}  // namespace diagrams_er
