// The parsed form of a script: blocks of rules, options and one write or
// system operation. Pure data; the parser builds it and the analyser checks it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datalog/value.h"

namespace datalog {

struct Expr {
  enum class Kind { Literal, Var, Param, List, Call, Binary, Unary };
  Kind kind = Kind::Literal;
  Value value;                 // Literal
  std::string name;            // Var / Param name, Call function, Binary/Unary operator
  std::vector<Expr> args;      // List items, Call arguments, operands
  std::size_t pos = 0;
};

// `*rel{col: expr, ...}` / `*rel[expr, ...]` / `rule[expr, ...]`, maybe negated.
struct Atom {
  bool stored = false;         // '*' prefix
  bool named = false;          // '{...}' bindings rather than positional '[...]'
  bool negated = false;
  std::string relation;
  std::vector<std::pair<std::string, Expr>> bindings;  // named form
  std::vector<Expr> args;                              // positional form
  std::size_t pos = 0;
};

struct BodyItem {
  bool is_atom = false;
  Atom atom;
  Expr filter;
};

struct HeadArg {
  std::string var;
  std::string aggregate;       // empty when plain
  std::string text;            // header text: "id" or "count(id)"
};

struct Rule {
  std::string name;            // "?" for the entry rule
  std::vector<HeadArg> head;
  bool inline_rows = false;    // `<-` form
  Expr rows;                   // `<-`: a list of lists
  std::vector<BodyItem> body;  // `:=` form
  std::size_t pos = 0;
};

struct OrderKey {
  std::string column;
  bool descending = false;
};

// One column of a `:create` declaration or of a write's column list.
struct ColumnSpec {
  std::string name;
  std::string type_or_var;     // `:create`: type ("String"); writes: bound variable (empty = same name)
  bool nullable = false;
  std::optional<Expr> default_value;
};

struct RelationSpec {
  std::vector<ColumnSpec> keys;
  std::vector<ColumnSpec> values;
  bool has_arrow = false;
};

struct WriteOp {
  std::string op;              // "put", "rm", "update", "create", "replace", "ensure", "insert"
  std::string relation;
  RelationSpec spec;
  bool has_spec = false;
  std::size_t pos = 0;
};

struct SystemOp {
  std::string op;              // "remove", "relations", "columns"
  std::vector<std::string> relations;
  std::size_t pos = 0;
};

struct Block {
  std::vector<Rule> rules;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<double> timeout_seconds;
  std::vector<OrderKey> order;
  std::optional<WriteOp> write;
  std::optional<SystemOp> system;
};

struct Script {
  std::vector<Block> blocks;
};

}  // namespace datalog
