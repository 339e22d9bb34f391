// Recursive-descent parser for the dialect.
#include "datalog/parser.h"

#include <fmt/format.h>

#include "datalog/lexer.h"

namespace datalog {

namespace {

constexpr int kMaxDepth = 200;

const char* kWriteOps[] = {"put", "rm", "update", "create", "replace", "ensure", "ensure_not", "insert", "delete"};

#define TRY(var, expr)                                 \
  auto var##_result = (expr);                          \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)

#define TRY_STATUS(expr)                         \
  do {                                           \
    auto status_ = (expr);                       \
    if (!status_) return std::unexpected(status_.error()); \
  } while (0)

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  base::Result<Script> script() {
    Script s;
    if (peek().is("{")) {
      while (peek().is("{")) {
        ++i_;
        TRY(block, block_body(true));
        TRY_STATUS(expect("}"));
        s.blocks.push_back(std::move(block));
      }
      if (peek().kind != TokenKind::End) return err("expected '{' or end of script");
    } else {
      TRY(block, block_body(false));
      if (peek().kind != TokenKind::End) return err("expected a rule, an option or end of script");
      s.blocks.push_back(std::move(block));
    }
    return s;
  }

 private:
  const Token& peek(std::size_t ahead = 0) const {
    std::size_t k = i_ + ahead;
    return k < t_.size() ? t_[k] : t_.back();
  }
  std::unexpected<base::Error> err(std::string_view what) const {
    return std::unexpected(syntax_error(peek().pos, what));
  }
  base::Status expect(std::string_view punct) {
    if (!peek().is(punct)) return err(fmt::format("expected '{}'", punct));
    ++i_;
    return {};
  }
  bool accept(std::string_view punct) {
    if (!peek().is(punct)) return false;
    ++i_;
    return true;
  }
  base::Result<std::string> ident(std::string_view what) {
    if (peek().kind != TokenKind::Ident) return err(fmt::format("expected {}", what));
    return t_[i_++].text;
  }

  base::Result<Block> block_body(bool braced) {
    Block b;
    bool empty = true;
    while (true) {
      const Token& t = peek();
      if (t.kind == TokenKind::End || (braced && t.is("}"))) break;
      if (t.is("::")) {
        TRY_STATUS(system_op(b));
      } else if (t.is(":")) {
        TRY_STATUS(option(b));
      } else if (t.is("?") || (t.kind == TokenKind::Ident && peek(1).is("["))) {
        TRY(rule, parse_rule());
        b.rules.push_back(std::move(rule));
      } else {
        return err(empty ? "expected a rule, an option or a system operation" : "expected ',' or a new rule or option");
      }
      empty = false;
    }
    if (empty) return err("expected a rule, an option or a system operation");
    return b;
  }

  base::Status system_op(Block& b) {
    SystemOp op;
    op.pos = peek().pos;
    ++i_;
    TRY(name, ident("a system operation"));
    op.op = name;
    if (name == "remove" || name == "columns") {
      TRY(rel, ident("a relation name"));
      op.relations.push_back(rel);
      while (name == "remove" && accept(",")) {
        TRY(more, ident("a relation name"));
        op.relations.push_back(more);
      }
    } else if (name != "relations") {
      i_--;
      return err(fmt::format("expected a known system operation (::remove, ::relations, ::columns)"));
    }
    if (b.system) return std::unexpected(syntax_error(op.pos, "expected only one system operation per block"));
    b.system = std::move(op);
    return {};
  }

  base::Status option(Block& b) {
    std::size_t pos = peek().pos;
    ++i_;
    TRY(name, ident("an option name"));
    if (name == "limit" || name == "offset") {
      if (peek().kind != TokenKind::Int || peek().value.as_int() < 0) return err("expected a non-negative integer");
      (name == "limit" ? b.limit : b.offset) = t_[i_++].value.as_int();
      return {};
    }
    if (name == "timeout") {
      const Token& t = peek();
      if (t.kind == TokenKind::Int) b.timeout_seconds = static_cast<double>(t.value.as_int());
      else if (t.kind == TokenKind::Float) b.timeout_seconds = t.value.as_float();
      else return err("expected a number of seconds");
      ++i_;
      return {};
    }
    if (name == "order" || name == "sort") {
      do {
        OrderKey key;
        if (accept("-")) key.descending = true;
        else accept("+");
        TRY(column, ident("a column name"));
        key.column = column;
        b.order.push_back(key);
      } while (accept(","));
      return {};
    }
    for (const char* op : kWriteOps) {
      if (name == op) {
        WriteOp w;
        w.op = name;
        w.pos = pos;
        TRY(rel, ident("a relation name"));
        w.relation = rel;
        if (peek().is("{")) {
          TRY(spec, relation_spec());
          w.spec = std::move(spec);
          w.has_spec = true;
        } else if (name == "create" || name == "replace") {
          return err("expected '{'");
        }
        if (b.write) return std::unexpected(syntax_error(pos, "expected only one write operation per block"));
        b.write = std::move(w);
        return {};
      }
    }
    return std::unexpected(syntax_error(pos, fmt::format("expected a known option, not ':{}'", name)));
  }

  base::Result<RelationSpec> relation_spec() {
    TRY_STATUS(expect("{"));
    RelationSpec spec;
    std::vector<ColumnSpec>* target = &spec.keys;
    while (!peek().is("}")) {
      if (accept("=>")) {
        if (spec.has_arrow) return std::unexpected(syntax_error(t_[i_ - 1].pos, "expected only one '=>'"));
        spec.has_arrow = true;
        target = &spec.values;
        continue;
      }
      ColumnSpec col;
      TRY(name, ident("a column name or '}'"));
      col.name = name;
      if (accept(":")) {
        TRY(type, ident("a type or variable name"));
        col.type_or_var = type;
        if (accept("?")) col.nullable = true;
      }
      if (peek().is_word("default")) {
        ++i_;
        TRY(value, expr(0));
        col.default_value = std::move(value);
      }
      target->push_back(std::move(col));
      if (!accept(",") && !peek().is("=>") && !peek().is("}")) return err("expected ',', '=>' or '}'");
    }
    ++i_;
    return spec;
  }

  base::Result<Rule> parse_rule() {
    Rule r;
    r.pos = peek().pos;
    r.name = peek().is("?") ? "?" : peek().text;
    ++i_;
    TRY_STATUS(expect("["));
    while (!peek().is("]")) {
      HeadArg arg;
      TRY(name, ident("a variable name or ']'"));
      if (accept("(")) {
        arg.aggregate = name;
        TRY(var, ident("a variable name"));
        arg.var = var;
        TRY_STATUS(expect(")"));
        arg.text = fmt::format("{}({})", name, var);
      } else {
        arg.var = name;
        arg.text = name;
      }
      r.head.push_back(std::move(arg));
      if (!accept(",") && !peek().is("]")) return err("expected ']'");
    }
    ++i_;
    if (accept("<-")) {
      r.inline_rows = true;
      TRY(rows, expr(0));
      r.rows = std::move(rows);
      return r;
    }
    TRY_STATUS(expect(":="));
    do {
      TRY(item, body_item());
      r.body.push_back(std::move(item));
    } while (accept(","));
    return r;
  }

  bool at_atom() const {
    return (peek().is("*") && peek(1).kind == TokenKind::Ident) ||
           (peek().kind == TokenKind::Ident && peek(1).is("["));
  }

  base::Result<BodyItem> body_item() {
    BodyItem item;
    bool negated = false;
    if (peek().is_word("not")) {
      ++i_;
      negated = true;
      if (!at_atom()) return err("expected an atom after 'not'");
    }
    if (at_atom()) {
      TRY(atom, parse_atom());
      atom.negated = negated;
      item.is_atom = true;
      item.atom = std::move(atom);
      return item;
    }
    TRY(filter, expr(0));
    item.filter = std::move(filter);
    return item;
  }

  base::Result<Atom> parse_atom() {
    Atom a;
    a.pos = peek().pos;
    a.stored = accept("*");
    a.relation = peek().text;
    ++i_;
    if (a.stored && accept("{")) {
      a.named = true;
      while (!peek().is("}")) {
        std::size_t pos = peek().pos;
        TRY(column, ident("a column name or '}'"));
        Expr bound;
        if (accept(":")) {
          TRY(e, expr(0));
          bound = std::move(e);
        } else {
          bound.kind = Expr::Kind::Var;
          bound.name = column;
          bound.pos = pos;
        }
        a.bindings.emplace_back(column, std::move(bound));
        if (!accept(",") && !peek().is("}")) return err("expected '}'");
      }
      ++i_;
      return a;
    }
    TRY_STATUS(expect("["));
    while (!peek().is("]")) {
      TRY(e, expr(0));
      a.args.push_back(std::move(e));
      if (!accept(",") && !peek().is("]")) return err("expected ']'");
    }
    ++i_;
    return a;
  }

  // Precedence levels: 0 or, 1 and, 2 comparison/in, 3 additive, 4 multiplicative, 5 unary.
  base::Result<Expr> expr(int depth) {
    if (depth > kMaxDepth) return err("expected less deeply nested expressions");
    return binary(0, depth);
  }

  static int level_of(const Token& t) {
    if (t.is_word("or") || t.is("||")) return 0;
    if (t.is_word("and") || t.is("&&")) return 1;
    if (t.is("=") || t.is("==") || t.is("!=") || t.is("<") || t.is("<=") || t.is(">") || t.is(">=") || t.is_word("in"))
      return 2;
    if (t.is("+") || t.is("-") || t.is("++")) return 3;
    if (t.is("*") || t.is("/") || t.is("%")) return 4;
    return -1;
  }

  base::Result<Expr> binary(int level, int depth) {
    if (level > 4) return unary(depth);
    TRY(lhs, binary(level + 1, depth));
    while (level_of(peek()) == level) {
      // `*` directly followed by a name at the start of a body item is an atom,
      // but inside an expression it is always multiplication.
      Expr e;
      e.kind = Expr::Kind::Binary;
      e.pos = peek().pos;
      e.name = peek().text;
      if (e.name == "||") e.name = "or";
      if (e.name == "&&") e.name = "and";
      if (e.name == "==") e.name = "=";
      ++i_;
      TRY(rhs, binary(level + 1, depth));
      e.args.push_back(std::move(lhs));
      e.args.push_back(std::move(rhs));
      lhs = std::move(e);
      if (level == 2) break;  // comparisons do not chain
    }
    return lhs;
  }

  base::Result<Expr> unary(int depth) {
    if (depth > kMaxDepth) return err("expected less deeply nested expressions");
    if (peek().is("-") || peek().is("!")) {
      Expr e;
      e.kind = Expr::Kind::Unary;
      e.pos = peek().pos;
      e.name = peek().text;
      ++i_;
      TRY(operand, unary(depth + 1));
      // Fold negative number literals so `-5` is a constant.
      if (e.name == "-" && operand.kind == Expr::Kind::Literal) {
        if (operand.value.is_int() && operand.value.as_int() != INT64_MIN) {
          operand.value = Value(-operand.value.as_int());
          operand.pos = e.pos;
          return operand;
        }
        if (operand.value.is_float()) {
          operand.value = Value(-operand.value.as_float());
          operand.pos = e.pos;
          return operand;
        }
      }
      e.args.push_back(std::move(operand));
      return e;
    }
    return primary(depth);
  }

  base::Result<Expr> primary(int depth) {
    const Token& t = peek();
    Expr e;
    e.pos = t.pos;
    switch (t.kind) {
      case TokenKind::String:
      case TokenKind::Int:
      case TokenKind::Float:
        e.kind = Expr::Kind::Literal;
        e.value = t.value;
        ++i_;
        return e;
      case TokenKind::Param:
        e.kind = Expr::Kind::Param;
        e.name = t.text;
        ++i_;
        return e;
      case TokenKind::Ident: {
        if (t.text == "null" || t.text == "true" || t.text == "false") {
          e.kind = Expr::Kind::Literal;
          e.value = t.text == "null" ? Value() : Value(t.text == "true");
          ++i_;
          return e;
        }
        if (t.text == "not" || t.text == "or" || t.text == "and" || t.text == "in")
          return err("expected an expression");
        e.name = t.text;
        ++i_;
        if (accept("(")) {
          e.kind = Expr::Kind::Call;
          while (!peek().is(")")) {
            TRY(arg, expr(depth + 1));
            e.args.push_back(std::move(arg));
            if (!accept(",") && !peek().is(")")) return err("expected ')'");
          }
          ++i_;
          return e;
        }
        e.kind = Expr::Kind::Var;
        return e;
      }
      case TokenKind::Punct:
        if (t.is("[")) {
          ++i_;
          e.kind = Expr::Kind::List;
          while (!peek().is("]")) {
            TRY(item, expr(depth + 1));
            e.args.push_back(std::move(item));
            if (!accept(",") && !peek().is("]")) return err("expected ']'");
          }
          ++i_;
          return e;
        }
        if (t.is("(")) {
          ++i_;
          TRY(inner, expr(depth + 1));
          TRY_STATUS(expect(")"));
          return inner;
        }
        break;
      case TokenKind::End:
        break;
    }
    // Atoms only stand directly in a body; alternatives of atoms are
    // written as several rules with the same head.
    if (t.is("*") || (t.is("not") && i_ + 1 < t_.size() && t_[i_ + 1].is("*")))
      return err("expected an expression; 'or' joins only filters, write one rule per alternative of atoms");
    return err("expected an expression");
  }

  std::vector<Token> t_;
  std::size_t i_ = 0;
};

}  // namespace

base::Result<Script> parse_script(std::string_view script) {
  auto tokens = tokenize(script);
  if (!tokens) return std::unexpected(tokens.error());
  return Parser(std::move(*tokens)).script();
}

}  // namespace datalog
