// Script execution: strata, entry query, writes and system operations.
#include "datalog/executor.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "datalog/sql_compiler.h"

namespace datalog {

namespace {

// Arity 3 gives "c0, c1, c2" and arity 0 an empty string. Rule tables, delta tables and the ORDER
// BY in entry share these positional names, so a change here has to be made in each of them.
std::string columns_list(std::size_t arity) {
  std::string out;
  for (std::size_t i = 0; i < arity; ++i) out += fmt::format("{}c{}", i ? ", " : "", i);
  return out;
}

// Works recursively, so nested arrays become nested lists. The integer test has to come before
// is_number, which is also true for integers and would turn 3 into a double. A JSON object matches
// none of the tests and ends up as an empty list.
Value json_to_value(const nlohmann::json& j) {
  if (j.is_null()) return Value();
  if (j.is_boolean()) return Value(j.get<bool>());
  if (j.is_number_integer()) return Value(j.get<std::int64_t>());
  if (j.is_number()) return Value(j.get<double>());
  if (j.is_string()) return Value(j.get<std::string>());
  List items;
  if (j.is_array())
    for (const auto& item : j) items.push_back(json_to_value(item));
  return Value(std::move(items));
}

// Compares the requested keys first, then all columns from left to right, ascending. That
// tie-break puts equal rows next to each other, which the std::unique call in entry depends on.
// With rows (1,b), (2,a), (1,a) and column 0 descending, the result is (2,a), (1,a), (1,b). Each
// key column must be a valid index into every row.
void sort_rows(std::vector<Row>& rows, const std::vector<std::pair<std::size_t, bool>>& keys) {
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    for (const auto& [column, descending] : keys) {
      int c = compare(a[column], b[column]);
      if (c != 0) return descending ? c > 0 : c < 0;
    }
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      int c = compare(a[i], b[i]);
      if (c != 0) return c < 0;
    }
    return false;
  });
}

// What one head column was seen to hold across the rules of one name.
enum class Holds { Nothing, Bools, Others, Both };

// Moves from Nothing to Bools or Others on the first sighting and to Both on the first conflict.
// Both is final, because `seen` is never Both and so can't match it again.
void note_holds(Holds& holds, bool is_bool) {
  Holds seen = is_bool ? Holds::Bools : Holds::Others;
  if (holds == Holds::Nothing) holds = seen;
  else if (holds != seen) holds = Holds::Both;
}

// Nulls say nothing about a column's type and are skipped: true and null together still count as
// Bools, and a column of nulls alone stays Nothing.
void note_rows(std::vector<Holds>& holds, const std::vector<Row>& rows) {
  for (const Row& row : rows)
    for (std::size_t i = 0; i < row.size() && i < holds.size(); ++i)
      if (!row[i].is_null()) note_holds(holds[i], row[i].is_bool());
}

// Reports the first mixed column by its zero-based position. Nothing, Bools and Others all pass.
base::Status check_not_mixed(const std::string& rule, const std::vector<Holds>& holds) {
  for (std::size_t i = 0; i < holds.size(); ++i)
    if (holds[i] == Holds::Both)
      return base::fail("Column {} of rule '{}' holds Bool values in one rule and other values in another", i,
                        rule);
  return {};
}

// SQLite hands Bools back as 0/1; these columns become Bool again.
void restore_bools(std::vector<Row>& rows, const std::vector<bool>& bool_columns) {
  // Only integer cells are converted, so a null in a Bool column stays null.
  for (Row& row : rows)
    for (std::size_t i = 0; i < row.size() && i < bool_columns.size(); ++i)
      if (bool_columns[i] && row[i].is_int()) row[i] = Value(row[i].as_int() != 0);
}

}  // namespace

QueryResult ok_result() {
  QueryResult r;
  r.headers = {"status"};
  r.rows = {{Value("OK")}};
  return r;
}

Executor::Executor(Connection& conn, Catalog catalog, const Params& params,
                   std::optional<std::chrono::steady_clock::time_point> deadline)
    : conn_(conn), catalog_(std::move(catalog)), params_(params), deadline_(deadline) {}

// Cleans up after a block that failed, since run returns early then and doesn't reach its own
// drops. Errors are discarded because a destructor has no way to report them.
Executor::~Executor() {
  for (const std::string& table : temp_tables_) (void)conn_.exec("DROP TABLE IF EXISTS temp." + table);
}

// Without a deadline this always succeeds. It only compares clocks, so it doesn't interrupt a
// statement that is already running; materialise calls it once per round of its recursive loop.
base::Status Executor::check_deadline() const {
  if (deadline_ && std::chrono::steady_clock::now() >= *deadline_)
    return base::fail("query exceeded its time limit and was stopped");
  return {};
}

// Blocks run in order and share the catalog, so a later block sees relations that an earlier one
// created. The first failure ends the script; otherwise only the last block's result is returned.
// A script without blocks gives an empty QueryResult.
base::Result<QueryResult> Executor::run(const Script& script) {
  QueryResult last;
  for (const Block& b : script.blocks) {
    auto result = block(b);
    if (!result) return result;
    last = std::move(*result);
    // Named rules live for one block only. The two maps have to be emptied together with the
    // tables, or the next block would compile against tables that are gone. entry also looks in
    // temp_tables_ to see whether its inline table exists, so a stale name there would make it
    // skip creating one.
    for (const std::string& table : temp_tables_) (void)conn_.exec("DROP TABLE IF EXISTS temp." + table);
    temp_tables_.clear();
    rule_tables_.clear();
    rule_bool_columns_.clear();
  }
  return last;
}

// Runs one block: an optional create or replace first, then the strata, the entry rule '?', and
// finally the write, which takes the entry rows as its input.
base::Result<QueryResult> Executor::block(const Block& b) {
  if (b.system) {
    if (!b.rules.empty() || b.write) return base::fail("A system operation must stand alone in its block");
    return system_op(*b.system);
  }
  // The relation has to exist before the rules run, because write looks it up in catalog_ at the
  // end. It also means that rules naming this relation are compiled against the new schema.
  if (b.write && (b.write->op == "create" || b.write->op == "replace")) {
    auto schema = schema_from_spec(*b.write);
    if (!schema) return std::unexpected(schema.error());
    if (b.write->op == "replace" && catalog_.contains(schema->name)) {
      if (auto status = remove_relation(conn_, schema->name); !status) return std::unexpected(status.error());
      catalog_.erase(schema->name);
    }
    if (auto status = create_relation(conn_, *schema); !status) return std::unexpected(status.error());
    catalog_[schema->name] = *schema;
    catalog_changed_ = true;
    // A create or replace without rules only declares the relation, so there are no rows to write.
    if (b.rules.empty()) return ok_result();
  }
  if (b.rules.empty()) return base::fail("The script has no rule to run");
  auto program = analyse_block(b);
  if (!program) return std::unexpected(program.error());
  if (!program->rules.contains("?")) return base::fail("The script has no entry rule '?'");
  // Strata must come with dependencies first: materialise compiles each one against the rule
  // tables registered so far.
  for (const Stratum& stratum : program->strata) {
    if (auto status = materialise(*program, stratum); !status) return std::unexpected(status.error());
  }
  // The last argument tells entry that the rows feed a write, which lets it skip ordering when
  // there is no limit or offset.
  auto rows = entry(b, *program, b.write.has_value());
  if (!rows) return rows;
  if (b.write) return write(b, *rows);
  return rows;
}

// Handles "remove" and "relations" by name and treats any other operation as a column listing of
// the first relation given. Removal goes name by name and stops at the first failure, with the
// earlier names already removed.
base::Result<QueryResult> Executor::system_op(const SystemOp& op) {
  QueryResult r;
  if (op.op == "remove") {
    for (const std::string& name : op.relations) {
      if (auto status = remove_relation(conn_, name); !status) return std::unexpected(status.error());
      catalog_.erase(name);
      catalog_changed_ = true;
    }
    return ok_result();
  }
  if (op.op == "relations") {
    r.headers = {"name", "arity", "n_keys", "n_values"};
    for (const auto& [name, schema] : catalog_) {
      auto arity = static_cast<std::int64_t>(schema.columns.size());
      auto keys = static_cast<std::int64_t>(schema.key_count);
      // Columns that aren't keys are values, so 5 columns with 2 keys give n_values 3.
      r.rows.push_back({Value(name), Value(arity), Value(keys), Value(arity - keys)});
    }
    return r;
  }
  auto found = stored_relation(catalog_, op.relations.at(0));
  if (!found) return std::unexpected(found.error());
  r.headers = {"column", "is_key", "index", "type", "has_default"};
  const RelationSchema& schema = **found;
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    const Column& c = schema.columns[i];
    // Keys are stored ahead of values, so the position alone tells whether a column is a key. A
    // nullable column shows its type name followed by "?".
    r.rows.push_back({Value(c.name), Value(i < schema.key_count), Value(static_cast<std::int64_t>(i)),
                      Value(std::string(column_type_name(c.type)) + (c.nullable ? "?" : "")),
                      Value(c.default_value.has_value())});
  }
  return r;
}

// Turns the column list of a create or replace into a schema. Keys are added first, then values,
// and the rest of the code relies on that order through key_count.
base::Result<RelationSchema> Executor::schema_from_spec(const WriteOp& op) {
  RelationSchema schema;
  schema.name = op.relation;
  if (op.relation.starts_with("_")) return base::fail("Relation names may not start with '_'");
  std::set<std::string> seen;
  auto add = [&](const ColumnSpec& spec) -> base::Status {
    // The set covers keys and values together, so a name can't appear once in each either.
    if (!seen.insert(spec.name).second) return base::fail("Column '{}' is declared twice", spec.name);
    Column c;
    c.name = spec.name;
    // In create and replace the text after a column name is a type, while in other writes it names
    // a head variable. Without it the column keeps the default type of Column.
    if (!spec.type_or_var.empty()) {
      auto type = column_type_from_name(spec.type_or_var);
      if (!type) return base::fail("Unknown column type '{}' for column '{}'", spec.type_or_var, spec.name);
      c.type = *type;
    }
    c.nullable = spec.nullable;
    if (spec.default_value) {
      // The type and nullability must already be set on `c`, because the default is coerced
      // against them. The coerced value is what gets stored.
      auto value = evaluate_constant(*spec.default_value, params_);
      if (!value) return std::unexpected(value.error());
      auto coerced = coerce_to_column(schema, c, *value);
      if (!coerced) return std::unexpected(coerced.error());
      c.default_value = std::move(*coerced);
    }
    schema.columns.push_back(std::move(c));
    return {};
  };
  for (const ColumnSpec& spec : op.spec.keys)
    if (auto status = add(spec); !status) return std::unexpected(status.error());
  // Has to be read between the two loops, while only keys have been added. Keys a, b and value v
  // give key_count 2 out of 3 columns.
  schema.key_count = schema.columns.size();
  for (const ColumnSpec& spec : op.spec.values)
    if (auto status = add(spec); !status) return std::unexpected(status.error());
  if (schema.key_count == 0) return base::fail("Relation '{}' needs at least one key column", op.relation);
  return schema;
}

// UNIQUE over all columns gives the table set behaviour: INSERT OR IGNORE skips a row without
// nulls that is already there. SQLite treats nulls as distinct under UNIQUE, so rows holding one
// are not matched this way.
base::Status Executor::create_rule_table(const std::string& table, std::size_t arity) {
  std::string columns = columns_list(arity);
  if (auto status = conn_.exec("DROP TABLE IF EXISTS temp." + table); !status) return status;
  // Recorded before the CREATE, so that cleanup covers the name even if the statement fails; the
  // drops use IF EXISTS and tolerate a missing table.
  temp_tables_.push_back(table);
  return conn_.exec(fmt::format("CREATE TEMP TABLE {} ({}, UNIQUE ({}))", table, columns, columns));
}

// Evaluates the inline expression and checks its shape against the head. For a head of two columns
// [[1, 2], [3, 4]] gives two rows, [[1, 2], [3]] is an error, and an empty list gives no rows.
base::Result<std::vector<Row>> Executor::constant_rows(const Rule& rule) {
  auto value = evaluate_constant(rule.rows, params_);
  if (!value) return std::unexpected(value.error());
  auto shape_error = [&] {
    return base::fail("Inline rows of rule '{}' must be a list of lists of {} values", rule.name, rule.head.size());
  };
  if (!value->is_list()) return shape_error();
  std::vector<Row> rows;
  for (const Value& row : value->as_list()) {
    if (!row.is_list() || row.as_list().size() != rule.head.size()) return shape_error();
    rows.push_back(row.as_list());
  }
  return rows;
}

// Computes all rows of a stratum's rules into temp tables named after the rules. A plain stratum
// takes one pass; a recursive one repeats until a round finds nothing new.
base::Status Executor::materialise(const Program& program, const Stratum& stratum) {
  // Table names first, so rules of one component can refer to each other.
  for (const std::string& name : stratum.rules) {
    std::string table = fmt::format("\"rule:{}\"", name);
    if (auto status = create_rule_table(table, program.arity.at(name)); !status) return status;
    rule_tables_[name] = table;
  }
  // Must run after the tables are registered, since it compiles the rules, and before `ctx` is
  // built, so that the context carries the settled Bool flags.
  if (auto status = infer_bool_columns(program, stratum); !status) return status;
  CompileContext ctx{&catalog_, &params_, rule_tables_, rule_bool_columns_};

  // Rows of every rule of `name` (with ctx as given) inserted into `target`.
  auto fill = [&](const std::string& name, const std::string& target, const CompileContext& context,
                  const std::string& except) -> base::Result<std::int64_t> {
    std::int64_t added = 0;
    std::size_t arity = program.arity.at(name);
    for (const Rule* rule : program.rules.at(name)) {
      if (!rule->inline_rows) continue;
      auto rows = constant_rows(*rule);
      if (!rows) return std::unexpected(rows.error());
      std::string marks;
      // One placeholder per column: arity 3 gives "?, ?, ?".
      for (std::size_t i = 0; i < arity; ++i) marks += i ? ", ?" : "?";
      for (const Row& row : *rows) {
        auto n = conn_.execute(fmt::format("INSERT OR IGNORE INTO {} VALUES ({})", target, marks), row);
        if (!n) return std::unexpected(n.error());
        added += *n;
      }
    }
    std::vector<std::string> selects;
    std::vector<Value> params;
    for (const Rule* rule : program.rules.at(name)) {
      if (rule->inline_rows) continue;
      CompileContext c = context;
      // All selects of this name end up in one statement with one parameter list, so each rule has
      // to know how many parameters precede its own. If the first rule brings 2, the second is
      // compiled with base 2.
      c.param_base = params.size();
      auto q = compile_rule(*rule, c);
      if (!q) return std::unexpected(q.error());
      selects.push_back(q->sql);
      params.insert(params.end(), q->params.begin(), q->params.end());
    }
    if (selects.empty()) return added;
    std::string sql = "INSERT OR IGNORE INTO " + target + " (" + columns_list(arity) + ") SELECT * FROM (";
    // UNION rather than UNION ALL removes rows that several rules derive alike.
    for (std::size_t i = 0; i < selects.size(); ++i) sql += (i ? " UNION " : "") + selects[i];
    sql += ")";
    if (!except.empty()) sql += " EXCEPT SELECT * FROM " + except;
    auto n = conn_.execute(sql, params);
    if (!n) return std::unexpected(n.error());
    return added + *n;
  };

  // A stratum that isn't recursive is taken to hold a single rule name, hence front().
  if (!stratum.recursive) {
    const std::string& name = stratum.rules.front();
    auto n = fill(name, rule_tables_[name], ctx, "");
    if (!n) return std::unexpected(n.error());
    return {};
  }

  // Semi-naive iteration: each round joins at least one atom against the
  // rows that were new in the previous round.
  std::set<std::string> members(stratum.rules.begin(), stratum.rules.end());
  // `delta` holds the rows first found in the previous round and `fresh` collects those of the
  // current one. Both are made by create_rule_table, so they are dropped along with the rule
  // tables.
  std::map<std::string, std::string> delta, fresh;
  for (const std::string& name : stratum.rules) {
    delta[name] = fmt::format("\"delta:{}\"", name);
    fresh[name] = fmt::format("\"new:{}\"", name);
    if (auto status = create_rule_table(delta[name], program.arity.at(name)); !status) return status;
    if (auto status = create_rule_table(fresh[name], program.arity.at(name)); !status) return status;
  }
  // Seeds the iteration. The full tables are still empty here, so positive atoms on members of
  // this component match nothing and the first rows come from inline rows and from rules that
  // don't need the recursion.
  for (const std::string& name : stratum.rules) {
    auto n = fill(name, fresh[name], ctx, "");
    if (!n) return std::unexpected(n.error());
  }
  while (true) {
    if (auto status = check_deadline(); !status) return status;
    std::int64_t total = 0;
    // Rotates the tables of every member before any rule runs, because a rule of one member may
    // read the delta of another. Within a member the order matters: fresh has to be copied to both
    // delta and the full table before it is emptied.
    for (const std::string& name : stratum.rules) {
      const std::string& full = rule_tables_[name];
      if (auto s = conn_.exec("DELETE FROM " + delta[name]); !s) return s;
      if (auto s = conn_.exec("INSERT INTO " + delta[name] + " SELECT * FROM " + fresh[name]); !s) return s;
      if (auto s = conn_.exec("INSERT OR IGNORE INTO " + full + " SELECT * FROM " + fresh[name]); !s) return s;
      if (auto s = conn_.exec("DELETE FROM " + fresh[name]); !s) return s;
      auto count = conn_.query("SELECT COUNT(*) FROM " + delta[name], {});
      if (!count) return std::unexpected(count.error());
      total += count->at(0).at(0).as_int();
    }
    // With every delta empty, no join against one can produce a row, so the full tables are
    // complete. Take path(a,c) from edge(a,b), path(b,c) over edges 1-2, 2-3, 3-4: the seed has
    // three paths, round one adds 1-3 and 2-4, round two adds 1-4, round three adds nothing, and
    // the fourth stops here.
    if (total == 0) break;
    for (const std::string& name : stratum.rules) {
      for (const Rule* rule : program.rules.at(name)) {
        if (rule->inline_rows) continue;
        // A rule runs once for each of its positive atoms on a member, with that atom reading the
        // delta and the others the full tables. Those already include the delta, so pairs of two
        // new rows are found as well.
        for (std::size_t i = 0; i < rule->body.size(); ++i) {
          const BodyItem& item = rule->body[i];
          // Rules without such an atom can't gain rows from the recursion; the seed already
          // produced all of theirs.
          if (!item.is_atom || item.atom.stored || item.atom.negated || !members.contains(item.atom.relation))
            continue;
          CompileContext c = ctx;
          c.delta_item = static_cast<int>(i);
          c.delta_table = delta[item.atom.relation];
          auto q = compile_rule(*rule, c);
          if (!q) return std::unexpected(q.error());
          // EXCEPT keeps out rows that are already known. Without it they would return as fresh in
          // each round, the total would not reach zero and the loop would not end.
          std::string sql = "INSERT OR IGNORE INTO " + fresh[name] + " (" + columns_list(program.arity.at(name)) +
                            ") SELECT * FROM (" + q->sql + ") EXCEPT SELECT * FROM " + rule_tables_[name];
          auto n = conn_.execute(sql, q->params);
          if (!n) return std::unexpected(n.error());
        }
      }
    }
  }
  return {};
}

// Rows of rule tables lose the Bool type in SQLite, so each named rule's
// Bool columns are worked out from its rules. Rules of one recursive
// component start out assuming Bool everywhere and drop the assumption
// column by column until the answer is stable.
base::Status Executor::infer_bool_columns(const Program& program, const Stratum& stratum) {
  // Inline rows don't depend on the assumed flags, so their contents are examined once and reused
  // in every pass.
  std::map<std::string, std::vector<Holds>> inline_holds;
  for (const std::string& name : stratum.rules) {
    std::size_t arity = program.arity.at(name);
    // Starting from true lets a column that is fed only by Bools and by itself stay Bool. Starting
    // from false, the recursive rule would report something else and the column could not become
    // Bool.
    rule_bool_columns_[name].assign(arity, true);
    std::vector<Holds>& holds = inline_holds[name];
    holds.assign(arity, Holds::Nothing);
    for (const Rule* rule : program.rules.at(name)) {
      if (!rule->inline_rows) continue;
      auto rows = constant_rows(*rule);
      if (!rows) return std::unexpected(rows.error());
      note_rows(holds, *rows);
    }
  }
  while (true) {
    CompileContext ctx{&catalog_, &params_, rule_tables_, rule_bool_columns_};
    // Starts again from the inline findings in each pass, since Both is final and a conflict seen
    // under an outdated assumption would otherwise stick.
    std::map<std::string, std::vector<Holds>> found = inline_holds;
    for (const std::string& name : stratum.rules) {
      for (const Rule* rule : program.rules.at(name)) {
        if (rule->inline_rows) continue;
        // Compiled only for its column information; the SQL isn't run here.
        auto q = compile_rule(*rule, ctx);
        if (!q) return std::unexpected(q.error());
        for (std::size_t i = 0; i < q->bool_columns.size(); ++i) note_holds(found[name][i], q->bool_columns[i]);
      }
    }
    bool changed = false;
    for (const std::string& name : stratum.rules) {
      std::vector<bool>& bools = rule_bool_columns_[name];
      for (std::size_t i = 0; i < bools.size(); ++i) {
        // Nothing counts as not Bool, so a column with only null inline values loses the flag.
        bool now = found[name][i] == Holds::Bools;
        changed = changed || now != bools[i];
        bools[i] = now;
      }
    }
    if (changed) continue;
    // Mixing can be judged only once the flags are stable. If a rule has the inline row [1] and
    // also copies from itself, the first pass sees 1 next to an assumed Bool and notes Both; after
    // the flag drops, the second pass sees Others twice, which is valid.
    for (const std::string& name : stratum.rules)
      if (auto status = check_not_mixed(name, found[name]); !status) return status;
    return {};
  }
}

// Produces the rows of '?' directly, without a rule table of its own. Rules made only of inline
// rows are handled in memory; anything else becomes one SQL query whose Bool and JSON columns are
// converted back afterwards.
base::Result<QueryResult> Executor::entry(const Block& b, const Program& program, bool for_write) {
  const auto& rules = program.rules.at("?");
  QueryResult result;
  // The first rule's head names the result columns for all entry rules.
  for (const HeadArg& arg : rules.front()->head) result.headers.push_back(arg.text);
  std::size_t arity = result.headers.size();

  std::vector<std::pair<std::size_t, bool>> keys;
  for (const OrderKey& key : b.order) {
    // Ordering is by head position from here on, so both the in-memory sort and the SQL can use
    // the same keys.
    auto it = std::find(result.headers.begin(), result.headers.end(), key.column);
    if (it == result.headers.end()) return base::fail("Ordering column '{}' is not in the head", key.column);
    keys.emplace_back(static_cast<std::size_t>(it - result.headers.begin()), key.descending);
  }
  bool bounded = b.limit || b.offset;

  bool all_inline = std::all_of(rules.begin(), rules.end(), [](const Rule* r) { return r->inline_rows; });
  // These rows don't pass through SQLite, so Bools and lists keep their types and need no
  // restoring.
  if (all_inline) {
    for (const Rule* rule : rules) {
      auto rows = constant_rows(*rule);
      if (!rows) return std::unexpected(rows.error());
      for (Row& row : *rows) result.rows.push_back(std::move(row));
    }
    // A write without limit or offset gets the rows as given, duplicates included and in script
    // order. With a bound the order decides which rows are written, so sorting is needed even
    // then.
    if (!for_write || bounded) {
      sort_rows(result.rows, keys);
      // Removes neighbouring duplicates only and so has to follow the sort. It also has to come
      // before offset and limit, which count distinct rows.
      result.rows.erase(std::unique(result.rows.begin(), result.rows.end(),
                                    [](const Row& x, const Row& y) {
                                      if (x.size() != y.size()) return false;
                                      for (std::size_t i = 0; i < x.size(); ++i)
                                        if (compare(x[i], y[i]) != 0) return false;
                                      return true;
                                    }),
                        result.rows.end());
      auto offset = static_cast<std::size_t>(b.offset.value_or(0));
      // An offset at or past the end leaves nothing. Of 5 rows, offset 2 with limit 2 keeps the
      // third and fourth.
      if (offset >= result.rows.size()) result.rows.clear();
      else result.rows.erase(result.rows.begin(), result.rows.begin() + static_cast<std::ptrdiff_t>(offset));
      if (b.limit && static_cast<std::size_t>(*b.limit) < result.rows.size())
        result.rows.resize(static_cast<std::size_t>(*b.limit));
    }
    return result;
  }
  // Each rule compiles to its own SELECT, so aggregates would be computed per rule and then
  // merged, not over all rows together.
  if (rules.size() > 1 && std::any_of(rules.begin(), rules.end(), [](const Rule* r) { return has_aggregate(*r); }))
    return base::fail("Aggregation in the entry rule needs a single rule; name the rules and aggregate over them");

  std::vector<std::string> selects;
  std::vector<Value> params;
  std::vector<bool> json_columns(arity, false);
  std::vector<Holds> holds(arity, Holds::Nothing);
  CompileContext ctx{&catalog_, &params_, rule_tables_, rule_bool_columns_};
  for (const Rule* rule : rules) {
    if (rule->inline_rows) {
      // Mixed inline and derived rules: materialise the inline rows first.
      std::string table = "\"rule:?inline\"";
      // The entry in temp_tables_ marks the table as made. Only the first inline rule creates it
      // and adds its SELECT; later ones just insert, since creating it again would drop the rows
      // already there.
      if (std::find(temp_tables_.begin(), temp_tables_.end(), table) == temp_tables_.end()) {
        if (auto status = create_rule_table(table, arity); !status) return std::unexpected(status.error());
        selects.push_back("SELECT " + columns_list(arity) + " FROM " + table);
      }
      auto rows = constant_rows(*rule);
      if (!rows) return std::unexpected(rows.error());
      // Has to look at the values before they are stored, because the table hands Bools back as 0
      // and 1.
      note_rows(holds, *rows);
      std::string marks;
      for (std::size_t i = 0; i < arity; ++i) marks += i ? ", ?" : "?";
      for (const Row& row : *rows) {
        auto n = conn_.execute(fmt::format("INSERT OR IGNORE INTO {} VALUES ({})", table, marks), row);
        if (!n) return std::unexpected(n.error());
      }
      continue;
    }
    ctx.param_base = params.size();
    auto q = compile_rule(*rule, ctx);
    if (!q) return std::unexpected(q.error());
    selects.push_back(q->sql);
    params.insert(params.end(), q->params.begin(), q->params.end());
    for (std::size_t i = 0; i < arity; ++i) {
      // One rule marking a column as JSON is enough to have the whole column decoded below.
      json_columns[i] = json_columns[i] || q->json_columns[i];
      note_holds(holds[i], q->bool_columns[i]);
    }
  }
  // Checked before the query runs: in a merged column a Bool true and an integer 1 would be the
  // same value.
  if (auto status = check_not_mixed("?", holds); !status) return std::unexpected(status.error());
  std::string sql;
  if (selects.size() == 1) {
    sql = selects.front();
  } else {
    sql = "SELECT * FROM (";
    for (std::size_t i = 0; i < selects.size(); ++i) sql += (i ? " UNION " : "") + selects[i];
    sql += ")";
  }
  if (!for_write || bounded) {
    std::vector<std::string> order;
    std::set<std::size_t> used;
    for (const auto& [column, descending] : keys) {
      order.push_back(fmt::format("c{}{}", column, descending ? " DESC" : ""));
      used.insert(column);
    }
    // The remaining columns break ties, so a limit picks the same rows each time. With three
    // columns and column 1 descending this gives "c1 DESC, c0, c2".
    for (std::size_t i = 0; i < arity; ++i)
      if (!used.contains(i)) order.push_back(fmt::format("c{}", i));
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < order.size(); ++i) sql += (i ? ", " : "") + order[i];
    // SQLite accepts OFFSET only together with LIMIT, and a negative limit means no limit, so an
    // offset of 10 alone becomes "LIMIT -1 OFFSET 10".
    if (bounded) sql += fmt::format(" LIMIT {} OFFSET {}", b.limit.value_or(-1), b.offset.value_or(0));
  }
  auto rows = conn_.query(sql, params);
  if (!rows) return std::unexpected(rows.error());
  result.rows = std::move(*rows);
  std::vector<bool> bool_columns(arity);
  for (std::size_t i = 0; i < arity; ++i) bool_columns[i] = holds[i] == Holds::Bools;
  restore_bools(result.rows, bool_columns);
  for (std::size_t i = 0; i < arity; ++i) {
    if (!json_columns[i]) continue;
    for (Row& row : result.rows) {
      // Only text cells are decoded, and text that doesn't parse as JSON is kept as it is.
      if (!row[i].is_string()) continue;
      auto j = base::parse_json_or_discarded(row[i].as_string());
      if (!j.is_discarded()) row[i] = json_to_value(j);
    }
  }
  return result;
}

// Maps head columns to relation columns, projects the entry rows accordingly and passes them to
// write_rows. For create and replace the relation was already added to catalog_ by block.
base::Result<QueryResult> Executor::write(const Block& b, const QueryResult& rows) {
  const WriteOp& op = *b.write;
  auto found = stored_relation(catalog_, op.relation);
  if (!found) return std::unexpected(found.error());
  const RelationSchema& schema = **found;

  // Column i of the write takes head column source[i].
  std::vector<std::string> columns;
  std::vector<std::size_t> source;
  auto add = [&](const std::string& column, const std::string& var) -> base::Status {
    auto h = std::find(rows.headers.begin(), rows.headers.end(), var);
    if (h == rows.headers.end())
      return base::fail("Variable '{}' for column '{}' of '{}' is not in the head", var, column, op.relation);
    columns.push_back(column);
    source.push_back(static_cast<std::size_t>(h - rows.headers.begin()));
    return {};
  };
  bool typed_spec = op.op == "create" || op.op == "replace";
  if (op.has_spec) {
    // In create and replace a column takes the head variable of its own name, since the text after
    // it is a type. In other writes {a: x} fills column a from head variable x, and a bare {a}
    // fills it from a.
    for (const auto* list : {&op.spec.keys, &op.spec.values})
      for (const ColumnSpec& c : *list)
        if (auto s = add(c.name, typed_spec || c.type_or_var.empty() ? c.name : c.type_or_var); !s)
          return std::unexpected(s.error());
  } else {
    // Without a column list the head names themselves serve as column names.
    for (const std::string& h : rows.headers)
      if (auto s = add(h, h); !s) return std::unexpected(s.error());
  }
  std::vector<Row> projected;
  projected.reserve(rows.rows.size());
  for (const Row& row : rows.rows) {
    Row out;
    out.reserve(source.size());
    // Copied rather than moved, because one head column may feed several relation columns.
    for (std::size_t s : source) out.push_back(row[s]);
    projected.push_back(std::move(out));
  }
  // Put also covers create and replace, whose relation exists by now, and any operation not named
  // below.
  WriteKind kind = WriteKind::Put;
  if (op.op == "rm" || op.op == "delete") kind = WriteKind::Remove;
  else if (op.op == "update") kind = WriteKind::Update;
  else if (op.op == "insert") kind = WriteKind::Insert;
  else if (op.op == "ensure" || op.op == "ensure_not") return base::fail("Write operation :{} is not supported", op.op);
  // The result holds the rows that changed the relation, under the write's
  // column names, so a caller can count what a removal really removed.
  std::vector<std::size_t> changed;
  auto written = write_rows(conn_, schema, kind, columns, projected, &changed);
  if (!written) return std::unexpected(written.error());
  QueryResult result;
  result.headers = columns;
  result.rows.reserve(changed.size());
  // Each index refers to a row of `projected` and must occur only once, since the row is moved
  // out.
  for (std::size_t index : changed) result.rows.push_back(std::move(projected[index]));
  return result;
}

}  // namespace datalog
