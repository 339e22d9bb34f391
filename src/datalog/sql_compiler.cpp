// Rule-to-SQL compilation.
#include "datalog/sql_compiler.h"

#include <set>

#include <fmt/format.h>

#include "datalog/analyser.h"
#include "datalog/functions.h"

namespace datalog {

namespace {

using Scope = std::map<std::string, std::string>;

// Walks the whole expression tree, since a variable can sit deep inside calls and operators. Names
// land in a set, so one used twice is listed once.
void collect_vars(const Expr& e, std::set<std::string>& out) {
  if (e.kind == Expr::Kind::Var) out.insert(e.name);
  for (const Expr& a : e.args) collect_vars(a, out);
}

// First variable of `e` not in `scope`, or empty.
std::string first_unbound(const Expr& e, const Scope& scope) {
  // The set is ordered, so with several unbound variables the alphabetically first is reported.
  // "_" never enters a scope, so an expression that uses it counts as unbound.
  std::set<std::string> vars;
  collect_vars(e, vars);
  for (const std::string& v : vars)
    if (!scope.contains(v)) return v;
  return {};
}

std::string join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The smallest text greater than every text starting with `prefix`, or none.
std::optional<std::string> prefix_successor(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
  // Nothing is left when the prefix was empty or all 0xFF bytes. No text bounds such a range from
  // above, so the caller must leave the upper bound out.
  if (prefix.empty()) return std::nullopt;
  // Trailing 0xFF bytes cannot be raised and are gone by now, so this step cannot wrap to zero.
  // "src/" becomes "src0" ('/' is 0x2F, '0' is 0x30), and "ab" followed by 0xFF becomes "ac".
  prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
  return prefix;
}

// The quotes let the colon stand in an SQL name, and the "v:" prefix keeps a variable named like
// an SQL keyword from being read as one.
std::string var_alias(const std::string& var) { return "\"v:" + var + "\""; }

// Turns one rule into one SELECT by collecting its parts while walking the body: from_ gets the
// tables, where_ the conditions, params_ the bound values, and scope_ maps each variable to the
// SQL text that yields it. head() joins them at the end. The rule and the context are held by
// reference and must outlive the object, and an object serves one run, since head() moves params_
// out.
class RuleCompiler {
 public:
  RuleCompiler(const Rule& rule, const CompileContext& ctx) : rule_(rule), ctx_(ctx) {}

  base::Result<SqlQuery> run() {
    // Positive atoms first: they bind the variables filters and negations use.
    for (std::size_t i = 0; i < rule_.body.size(); ++i) {
      // The index counts filters too, because delta_item in the context is compared with a
      // position in the whole body, not with a position among the atoms.
      const BodyItem& item = rule_.body[i];
      if (!item.is_atom || item.atom.negated) continue;
      std::string alias = fmt::format("t{}", alias_counter_++);
      auto table = atom_table(item.atom, static_cast<int>(i));
      if (!table) return std::unexpected(table.error());
      from_.push_back(*table + " AS " + alias);
      if (auto status = bind_atom(item.atom, alias, scope_, where_); !status) return std::unexpected(status.error());
      // Must follow bind_atom, since it finds the key columns' variables by looking for their SQL
      // in scope_.
      note_key_vars(item.atom, alias);
    }
    // Filters come before negations because a filter can bind a variable. With y = x + 1 and a
    // negated r[y], compiling the negation first would take y for a variable of its own, and the
    // test would become "r has no row at all".
    if (auto status = filters(); !status) return std::unexpected(status.error());
    for (std::size_t i = 0; i < rule_.body.size(); ++i) {
      const BodyItem& item = rule_.body[i];
      if (!item.is_atom || !item.atom.negated) continue;
      if (auto status = negation(item.atom, static_cast<int>(i)); !status) return std::unexpected(status.error());
    }
    return head();
  }

 private:
  std::string param(Value v) {
    params_.push_back(std::move(v));
    // The value is pushed first, so with param_base 3 the first placeholder is ?4. Numbered
    // placeholders may be repeated in the statement, which matters because a variable's SQL text
    // is pasted wherever the variable is used.
    return fmt::format("?{}", ctx_.param_base + params_.size());
  }

  base::Result<std::string> atom_table(const Atom& atom, int item_index) {
    if (atom.stored) {
      // Later steps fetch the schema with at() and do not check again, so an unknown relation has
      // to be turned into an error here.
      if (auto found = stored_relation(*ctx_.catalog, atom.relation); !found) return std::unexpected(found.error());
      return table_name(atom.relation);
    }
    // Only this one body item reads the delta table. Another atom of the same rule elsewhere in
    // the body still reads that rule's full table.
    if (item_index == ctx_.delta_item) return ctx_.delta_table;
    auto it = ctx_.rule_tables.find(atom.relation);
    if (it == ctx_.rule_tables.end()) return base::fail("Rule '{}' is not defined", atom.relation);
    return it->second;
  }

  struct AtomColumn {
    std::string sql;
    // Points into the rule's own expressions, so it is valid as long as the rule is.
    const Expr* arg;
    bool holds_bool;
  };

  // The columns of an atom with their arguments.
  base::Result<std::vector<AtomColumn>> atom_columns(const Atom& atom, const std::string& alias) {
    std::vector<AtomColumn> out;
    if (atom.stored) {
      const RelationSchema& schema = ctx_.catalog->at(atom.relation);
      if (atom.named) {
        for (const auto& [column, e] : atom.bindings) {
          // Named bindings may come in any order and leave columns out; a column not named gets no
          // condition.
          int index = schema.column_index(column);
          if (index < 0) return base::fail("Stored relation '{}' has no column '{}'", atom.relation, column);
          bool is_bool = schema.columns[static_cast<std::size_t>(index)].type == ColumnType::Bool;
          out.push_back({alias + "." + column_name(column), &e, is_bool});
        }
      } else {
        // Fewer arguments than columns are accepted: they match the leading columns, and the rest
        // stay unconstrained.
        if (atom.args.size() > schema.columns.size())
          return base::fail("Stored relation '{}' has {} columns but is used with {}", atom.relation,
                            schema.columns.size(), atom.args.size());
        for (std::size_t i = 0; i < atom.args.size(); ++i)
          out.push_back({alias + "." + column_name(schema.columns[i].name), &atom.args[i],
                         schema.columns[i].type == ColumnType::Bool});
      }
      return out;
    }
    auto bools = ctx_.rule_bool_columns.find(atom.relation);
    for (std::size_t i = 0; i < atom.args.size(); ++i) {
      bool is_bool = bools != ctx_.rule_bool_columns.end() && i < bools->second.size() && bools->second[i];
      // Rule tables have columns c0, c1 and so on by position, the same names head() gives to its
      // output.
      out.push_back({fmt::format("{}.c{}", alias, i), &atom.args[i], is_bool});
    }
    return out;
  }

  // True when the expression's value is a Bool (comparisons, logic, Bool
  // literals and parameters, variables bound to Bool columns).
  bool is_bool_expr(const Expr& e) const {
    switch (e.kind) {
      case Expr::Kind::Literal: return e.value.is_bool();
      case Expr::Kind::Param: {
        auto it = ctx_.params->find(e.name);
        return it != ctx_.params->end() && it->second.is_bool();
      }
      case Expr::Kind::Var: return bool_vars_.contains(e.name);
      // Of the unary operators only "-" yields a number; expr() renders any other as NOT.
      case Expr::Kind::Unary: return e.name != "-";
      case Expr::Kind::Binary: {
        static const std::set<std::string> logical = {"=", "!=", "<", "<=", ">", ">=", "in", "or", "and"};
        return logical.contains(e.name);
      }
      case Expr::Kind::Call: {
        static const std::set<std::string> predicates = {"starts_with", "ends_with", "str_includes", "is_in"};
        if (predicates.contains(e.name)) return true;
        if (e.name != "coalesce") return false;
        // A coalesce yields a Bool only if each argument is a Bool or a literal null. One argument
        // of another kind could be the value returned.
        for (const Expr& a : e.args)
          if (!is_bool_expr(a) && !(a.kind == Expr::Kind::Literal && a.value.is_null())) return false;
        return true;
      }
      case Expr::Kind::List: return false;
    }
    return false;
  }

  // With a single stored atom, head variables holding all of its key
  // columns make rows distinct already; DISTINCT would only add a sort.
  void note_key_vars(const Atom& atom, const std::string& alias) {
    ++positive_atoms_;
    if (!atom.stored) return;
    const RelationSchema& schema = ctx_.catalog->at(atom.relation);
    for (std::size_t k = 0; k < schema.key_count; ++k) {
      std::string column = alias + "." + column_name(schema.columns[k].name);
      std::string var;
      for (const auto& [name, sql] : scope_)
        if (sql == column) var = name;
      // Stays empty when the key column holds no variable of its own: it is "_", a constant, or a
      // repeated variable, which became a condition instead. For r[x, x] with both columns as keys
      // this records "x" and "".
      key_vars_.push_back(var);
    }
  }

  bool rows_already_distinct() const {
    if (!bindings_already_distinct()) return false;
    // The head must show every key variable. With key (a, b) and rows (1, 1) and (1, 2), a head of
    // only a would give 1 twice, so DISTINCT is needed there.
    for (const std::string& var : key_vars_) {
      bool in_head = false;
      for (const HeadArg& arg : rule_.head) in_head = in_head || arg.var == var;
      if (!in_head) return false;
    }
    return true;
  }

  // With a single stored atom whose key columns each bind a variable of
  // their own, every row gives another binding of the body's variables.
  bool bindings_already_distinct() const {
    // from_ is checked as well as the atom count, because a filter may have joined a json_each:
    // the list [5, 5] would give each row twice. A single rule atom leaves key_vars_ empty, so it
    // keeps DISTINCT.
    if (positive_atoms_ != 1 || from_.size() != 1 || key_vars_.empty()) return false;
    for (const std::string& var : key_vars_)
      if (var.empty()) return false;
    return true;
  }

  // Matches an atom's arguments with its columns. A variable's first use binds it to the column,
  // and a later use compares with what it was bound to, which is how atoms are joined: in r[x, y],
  // s[y, z] the first column of s must equal the second of r. The scope is a parameter so that
  // negation() can bind into a copy.
  base::Status bind_atom(const Atom& atom, const std::string& alias, Scope& scope, std::vector<std::string>& conds) {
    auto columns = atom_columns(atom, alias);
    if (!columns) return std::unexpected(columns.error());
    for (const auto& [column, e, holds_bool] : *columns) {
      if (e->kind == Expr::Kind::Var) {
        if (e->name == "_") continue;
        auto it = scope.find(e->name);
        if (it == scope.end()) {
          scope.emplace(e->name, column);
          // SQLite hands Bools back as 0 or 1, so the variable is remembered here for head() to
          // mark its column. Bindings local to a negation are left out, as they cannot reach the
          // head.
          if (holds_bool && &scope == &scope_) bool_vars_.insert(e->name);
        } else {
          conds.push_back(column + " = " + it->second);
        }
        continue;
      }
      // Filters have not run when positive atoms are bound, so an argument like x + 1 can use only
      // variables from earlier atoms or earlier arguments of this one. r[x], s[x + 1] compiles,
      // while s[x + 1], r[x] is refused.
      if (std::string v = first_unbound(*e, scope); !v.empty())
        return base::fail("Variable '{}' in an argument of '{}' is not bound", v, atom.relation);
      auto sql = expr(*e, scope);
      if (!sql) return std::unexpected(sql.error());
      conds.push_back(column + " = " + *sql);
    }
    return {};
  }

  base::Status filters() {
    // Filters may be written in any order, so passes repeat until one settles nothing. With z = y
    // * 2 before y = x + 1, the first pass can only bind y, and the second then binds z.
    std::vector<const Expr*> pending;
    for (const BodyItem& item : rule_.body)
      if (!item.is_atom) pending.push_back(&item.filter);
    bool progress = true;
    while (!pending.empty() && progress) {
      progress = false;
      for (auto it = pending.begin(); it != pending.end();) {
        auto done = try_filter(**it);
        if (!done) return std::unexpected(done.error());
        if (*done) {
          it = pending.erase(it);
          progress = true;
        } else {
          ++it;
        }
      }
    }
    if (!pending.empty()) {
      // try_filter puts a filter off only when it has an unbound variable, so there is a name to
      // report here.
      std::string v = first_unbound(*pending.front(), scope_);
      return base::fail("Variable '{}' in a filter of rule '{}' is not bound", v, rule_.name);
    }
    return {};
  }

  static bool is_unbound_var(const Expr& e, const Scope& scope) {
    return e.kind == Expr::Kind::Var && e.name != "_" && !scope.contains(e.name);
  }

  // Applies a filter when its variables allow; false means "try again later".
  base::Result<bool> try_filter(const Expr& f) {
    if (f.kind == Expr::Kind::Binary && f.name == "=") {
      // An equation defines a variable from either side, so x = y + 1 and y + 1 = x bind x alike.
      // When both sides are bound already, it falls through and becomes an ordinary condition.
      for (int side = 0; side < 2; ++side) {
        const Expr& var = f.args[side];
        const Expr& other = f.args[1 - side];
        if (is_unbound_var(var, scope_) && first_unbound(other, scope_).empty()) {
          auto sql = expr(other, scope_);
          if (!sql) return std::unexpected(sql.error());
          // No column is made for the variable: each later use repeats this text.
          scope_.emplace(var.name, "(" + *sql + ")");
          if (is_bool_expr(other)) bool_vars_.insert(var.name);
          return true;
        }
      }
    }
    bool is_in_call = f.kind == Expr::Kind::Call && f.name == "is_in" && f.args.size() == 2;
    if (((f.kind == Expr::Kind::Binary && f.name == "in") || is_in_call) && is_unbound_var(f.args[0], scope_) &&
        first_unbound(f.args[1], scope_).empty()) {
      auto list = list_param(f.args[1]);
      if (!list) return std::unexpected(list.error());
      std::string alias = fmt::format("j{}", alias_counter_++);
      // Membership of an unbound variable generates values: the list is joined as a table with one
      // row per item, and the variable takes each item in turn. If the variable is bound already,
      // the filter is a plain IN test further down.
      from_.push_back(fmt::format("json_each({}) AS {}", *list, alias));
      scope_.emplace(f.args[0].name, alias + ".value");
      if (list_holds_bools(f.args[1])) bool_vars_.insert(f.args[0].name);
      return true;
    }
    if (!first_unbound(f, scope_).empty()) return false;
    auto sql = expr(f, scope_);
    if (!sql) return std::unexpected(sql.error());
    where_.push_back(*sql);
    // A constant prefix (a literal, or a named parameter, fixed for the
    // statement) also bounds the column so an index can serve it.
    if (f.kind == Expr::Kind::Call && f.name == "starts_with" && f.args.size() == 2 &&
        (f.args[1].kind == Expr::Kind::Literal || f.args[1].kind == Expr::Kind::Param)) {
      // A missing parameter has already failed in expr() above, and a prefix that is not a string
      // just adds no bounds. The starts_with condition stays in place beside them.
      auto prefix = evaluate_constant(f.args[1], *ctx_.params);
      if (prefix && prefix->is_string()) {
        auto lhs = expr(f.args[0], scope_);
        if (!lhs) return std::unexpected(lhs.error());
        // For the prefix "src/" the two conditions read p >= 'src/' and p < 'src0', a range an
        // index on p can seek into.
        where_.push_back(*lhs + " >= " + param(*prefix));
        if (auto upper = prefix_successor(prefix->as_string())) where_.push_back(*lhs + " < " + param(*upper));
      }
    }
    return true;
  }

  base::Status negation(const Atom& atom, int item_index) {
    auto table = atom_table(atom, item_index);
    if (!table) return std::unexpected(table.error());
    std::string alias = fmt::format("n{}", alias_counter_++);
    Scope local = scope_;  // variables first seen here are existential
    std::vector<std::string> conds;
    if (auto status = bind_atom(atom, alias, local, conds); !status) return status;
    where_.push_back(fmt::format("NOT EXISTS (SELECT 1 FROM {} AS {}{}{})", *table, alias,
                                 conds.empty() ? "" : " WHERE ", join(conds, " AND ")));
    return {};
  }

  // A list whose items are all Bool (json_each reads them back as 0/1).
  bool list_holds_bools(const Expr& e) const {
    auto value = evaluate_constant(e, *ctx_.params);
    // An empty list says nothing about its items' type, so it is not taken for Bools.
    if (!value || !value->is_list() || value->as_list().empty()) return false;
    for (const Value& item : value->as_list())
      if (!item.is_bool()) return false;
    return true;
  }

  base::Result<std::string> list_param(const Expr& e) {
    // The list is worked out now and bound as one parameter, so its items must be constants or
    // parameters; a variable among them is an error even if it is bound.
    auto value = evaluate_constant(e, *ctx_.params);
    if (!value) return std::unexpected(value.error());
    if (!value->is_list()) return base::fail("The right side of 'in' must be a list, got {}", value->kind_name());
    return param(*value);
  }

  base::Result<std::string> expr(const Expr& e, const Scope& scope) {
    switch (e.kind) {
      case Expr::Kind::Literal:
        // Null is written into the statement itself and takes no parameter number.
        if (e.value.is_null()) return std::string("NULL");
        return param(e.value);
      case Expr::Kind::Param: {
        auto it = ctx_.params->find(e.name);
        if (it == ctx_.params->end()) return base::fail("Parameter ${} is not given", e.name);
        if (it->second.is_list()) return base::fail("Parameter ${} is a list; lists are only usable with 'in'", e.name);
        return param(it->second);
      }
      case Expr::Kind::Var: {
        auto it = scope.find(e.name);
        if (it == scope.end()) return base::fail("Variable '{}' is not bound", e.name);
        return it->second;
      }
      case Expr::Kind::List:
        return base::fail("A list can only stand on the right of 'in'");
      case Expr::Kind::Unary: {
        auto operand = expr(e.args[0], scope);
        if (!operand) return operand;
        return e.name == "-" ? "(-" + *operand + ")" : "(NOT " + *operand + ")";
      }
      case Expr::Kind::Binary: return binary(e, scope);
      case Expr::Kind::Call: return call(e, scope);
    }
    return base::fail("unsupported expression");
  }

  base::Result<std::string> binary(const Expr& e, const Scope& scope) {
    auto lhs = expr(e.args[0], scope);
    if (!lhs) return lhs;
    if (e.name == "in") {
      // The right side must not go through expr(), which refuses lists.
      auto list = list_param(e.args[1]);
      if (!list) return list;
      return fmt::format("({} IN (SELECT value FROM json_each({})))", *lhs, *list);
    }
    auto rhs = expr(e.args[1], scope);
    if (!rhs) return rhs;
    static const std::map<std::string, std::string> ops = {
        {"=", "="}, {"!=", "<>"}, {"<", "<"},    {"<=", "<="}, {">", ">"}, {">=", ">="},
        {"+", "+"}, {"-", "-"},   {"*", "*"},    {"%", "%"},   {"or", "OR"}, {"and", "AND"}};
    // SQLite divides two integers as integers, so 7 / 2 would be 3; the cast makes it 3.5.
    if (e.name == "/") return fmt::format("(CAST({} AS REAL) / {})", *lhs, *rhs);
    if (e.name == "++") return fmt::format("dl_concat({}, {})", *lhs, *rhs);
    auto op = ops.find(e.name);
    if (op == ops.end()) return base::fail("Unknown operator '{}'", e.name);
    return fmt::format("({} {} {})", *lhs, op->second, *rhs);
  }

  base::Result<std::string> call(const Expr& e, const Scope& scope) {
    auto info = find_function(e.name);
    if (!info) return base::fail("Unknown function '{}'", e.name);
    int n = static_cast<int>(e.args.size());
    if (n < info->min_args || n > info->max_args)
      return base::fail("Function '{}' takes {} arguments, got {}", e.name,
                        info->min_args == info->max_args ? std::to_string(info->min_args)
                                                         : fmt::format("{} to {}", info->min_args, info->max_args),
                        n);
    // is_in is the call form of "in" and has to be rebuilt as that operator, because its second
    // argument is a list, which expr() below would refuse.
    if (e.name == "is_in") {
      Expr in;
      in.kind = Expr::Kind::Binary;
      in.name = "in";
      in.args = e.args;
      return binary(in, scope);
    }
    std::vector<std::string> args;
    for (const Expr& a : e.args) {
      auto sql = expr(a, scope);
      if (!sql) return sql;
      args.push_back(*sql);
    }
    return fmt::format("{}({})", info->sql_name, join(args, ", "));
  }

  base::Result<SqlQuery> head() {
    // Checked up front because the at() calls below would throw for a variable without a binding.
    for (const HeadArg& arg : rule_.head)
      if (!scope_.contains(arg.var))
        return base::fail("Variable '{}' in the head of rule '{}' is not bound in its body", arg.var, rule_.name);
    std::string tail;
    if (!from_.empty()) tail += " FROM " + join(from_, ", ");
    if (!where_.empty()) tail += " WHERE " + join(where_, " AND ");
    SqlQuery q;
    if (!has_aggregate(rule_)) {
      std::vector<std::string> select;
      for (std::size_t i = 0; i < rule_.head.size(); ++i)
        select.push_back(fmt::format("{} AS c{}", scope_.at(rule_.head[i].var), i));
      q.sql = (rows_already_distinct() ? "SELECT " : "SELECT DISTINCT ") + join(select, ", ") + tail;
      q.json_columns.assign(rule_.head.size(), false);
      for (const HeadArg& arg : rule_.head) q.bool_columns.push_back(bool_vars_.contains(arg.var));
      q.params = std::move(params_);
      return q;
    }
    // Aggregates see each distinct binding of the body's variables once.
    std::vector<std::string> inner;
    // Every variable of the body goes into the subquery, not only those in the head. For bindings
    // (x=1, y=1) and (x=1, y=2), count(x) is 2 and count_unique(x) is 1; selecting x alone would
    // lose a row. Columns matched by "_" are absent, so rows that differ only there count once.
    for (const auto& [var, sql] : scope_) inner.push_back(sql + " AS " + var_alias(var));
    std::vector<std::string> select, group;
    for (std::size_t i = 0; i < rule_.head.size(); ++i) {
      const HeadArg& arg = rule_.head[i];
      std::string v = var_alias(arg.var);
      bool var_is_bool = bool_vars_.contains(arg.var);
      std::string out;
      if (arg.aggregate.empty()) {
        out = v;
        // Plain head variables form the groups. Without one there is no GROUP BY, and SQLite then
        // returns a single row even for an empty body, with a count of 0.
        group.push_back(v);
      } else if (arg.aggregate == "count") {
        out = "COUNT(" + v + ")";
      } else if (arg.aggregate == "count_unique") {
        out = "COUNT(DISTINCT " + v + ")";
      } else if (arg.aggregate == "sum") {
        // TOTAL yields a float, and 0.0 where there is nothing to add; SUM would yield NULL there.
        out = "TOTAL(" + v + ")";
      } else if (arg.aggregate == "min") {
        out = "MIN(" + v + ")";
      } else if (arg.aggregate == "max") {
        out = "MAX(" + v + ")";
      } else if (arg.aggregate == "mean") {
        out = "AVG(" + v + ")";
      } else if (var_is_bool) {
        // Bools go into the JSON list as true/false, not as SQLite's 0/1.
        out = "json_group_array(CASE WHEN " + v + " IS NULL THEN NULL WHEN " + v +
              " THEN json('true') ELSE json('false') END)";
      } else {
        out = "json_group_array(" + v + ")";
      }
      q.json_columns.push_back(arg.aggregate == "collect");
      // The smallest or largest of some Bools is still a Bool, but a count, sum or mean of them is
      // a number. Collected Bools are marked as JSON instead.
      q.bool_columns.push_back(var_is_bool &&
                               (arg.aggregate.empty() || arg.aggregate == "min" || arg.aggregate == "max"));
      select.push_back(fmt::format("{} AS c{}", out, i));
    }
    // DISTINCT here would sort every binding first, which is most of what
    // a count over a whole relation costs.
    q.sql = fmt::format("SELECT {} FROM (SELECT {}{}{}){}", join(select, ", "),
                        bindings_already_distinct() ? "" : "DISTINCT ", join(inner, ", "), tail,
                        group.empty() ? "" : " GROUP BY " + join(group, ", "));
    q.params = std::move(params_);
    return q;
  }

  const Rule& rule_;
  const CompileContext& ctx_;
  std::vector<Value> params_;
  Scope scope_;
  std::vector<std::string> from_;
  std::vector<std::string> where_;
  int alias_counter_ = 0;
  int positive_atoms_ = 0;
  std::vector<std::string> key_vars_;
  std::set<std::string> bool_vars_;  // variables holding Bool values
};

}  // namespace

base::Result<SqlQuery> compile_rule(const Rule& rule, const CompileContext& context) {
  return RuleCompiler(rule, context).run();
}

// Works a value out without SQLite, for places that need it while compiling, such as the list of
// an "in" or the prefix of starts_with. Binary operators and calls are refused, so 1 + 2 cannot be
// a list item, though -3 can.
base::Result<Value> evaluate_constant(const Expr& e, const Params& params) {
  switch (e.kind) {
    case Expr::Kind::Literal: return e.value;
    case Expr::Kind::Param: {
      auto it = params.find(e.name);
      if (it == params.end()) return base::fail("Parameter ${} is not given", e.name);
      return it->second;
    }
    case Expr::Kind::List: {
      List items;
      items.reserve(e.args.size());
      for (const Expr& a : e.args) {
        // Items are evaluated recursively, so lists may be nested, and the first item that fails
        // fails the whole list.
        auto v = evaluate_constant(a, params);
        if (!v) return v;
        items.push_back(std::move(*v));
      }
      return Value(std::move(items));
    }
    case Expr::Kind::Unary: {
      auto v = evaluate_constant(e.args[0], params);
      if (!v) return v;
      // The smallest 64-bit integer has no positive counterpart, and negating it would overflow,
      // so it ends in the error below.
      if (e.name == "-" && v->is_int() && v->as_int() != INT64_MIN) return Value(-v->as_int());
      if (e.name == "-" && v->is_float()) return Value(-v->as_float());
      if (e.name == "!" && v->is_bool()) return Value(!std::get<bool>(v->data));
      return base::fail("Operator '{}' cannot apply to {}", e.name, v->kind_name());
    }
    case Expr::Kind::Var: return base::fail("Variable '{}' cannot stand in constant data", e.name);
    default: return base::fail("Only constants, parameters and lists can stand in constant data");
  }
}

}  // namespace datalog
