// The per-language control-flow tables; see cfg_language_table.h.
#include "parse/cfg/cfg_language_table.h"

#include <array>

#include "parse/cfg/cfg_builder.h"
#include "parse/grammars.h"

namespace cfg {
namespace {

using Kinds = std::vector<std::string_view>;

// What most grammars agree on; each table starts from these.
const Kinds kReturnStatement{"return_statement"};
// The break, continue and return constants here are defaults that c_family copies into each table.
// A language whose grammar uses another name assigns its own list afterwards, which replaces the
// default and does not add to it.
const Kinds kBreakStatement{"break_statement"};
const Kinds kContinueStatement{"continue_statement"};
// This constant and the next two hold field names, not node kinds, though all share the Kinds
// type. They belong in the *_fields lists, which are resolved by field_ids and never reach
// KindFlags.
const Kinds kConsequence{"consequence"};
const Kinds kAlternative{"alternative"};
const Kinds kBody{"body"};
const Kinds kLabeledStatement{"labeled_statement"};
// A goto ends its path as a return does (read as a plain statement, it ran
// on into the next line); the builder then ties it to the statement its
// label names.
const Kinds kReturnOrGoto{"return_statement", "goto_statement"};
// Shared by the C and C++ tables. The grammar parses `#ifndef` as preproc_ifdef too, so it needs
// no entry of its own.
const Kinds kPreprocessorConditionals{"preproc_if", "preproc_ifdef", "preproc_elif", "preproc_elifdef"};

// Starts a table with the nine lists that differ most between languages and fills in the common
// names. The arguments all have one type, so swapping two still compiles and merely files kinds
// under the wrong role: keep the order functions, blocks, wrappers, ifs, loops, tries, catches,
// finallies, elses. An empty list means no kind plays that role. Lists not set here, such as
// throw_kinds or labeled_kinds, stay empty until the caller assigns them.
CfgLanguageTable c_family(Kinds functions, Kinds blocks, Kinds wrappers, Kinds ifs, Kinds loops,
                          Kinds tries, Kinds catches, Kinds finallies, Kinds elses) {
  CfgLanguageTable t;
  t.function_kinds = std::move(functions);
  t.block_kinds = std::move(blocks);
  t.wrapper_kinds = std::move(wrappers);
  t.if_kinds = std::move(ifs);
  t.loop_kinds = std::move(loops);
  t.try_kinds = std::move(tries);
  t.catch_kinds = std::move(catches);
  t.finally_kinds = std::move(finallies);
  t.else_kinds = std::move(elses);
  t.return_kinds = kReturnStatement;
  t.break_kinds = kBreakStatement;
  t.continue_kinds = kContinueStatement;
  t.consequence_fields = kConsequence;
  t.alternative_fields = kAlternative;
  t.body_fields = kBody;
  return t;
}

// An elif_clause is listed among the ifs, so a chain of elifs reads as further ifs with conditions
// of their own, while else_clause is only an else. No jump labels are set because Python's break
// and continue cannot name a loop.
const CfgLanguageTable& python_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family(
        {"function_definition"}, {"block"}, {"expression_statement"}, {"if_statement", "elif_clause"},
        {"for_statement", "while_statement"}, {"try_statement"},
        {"except_clause", "except_group_clause"}, {"finally_clause"}, {"else_clause"});
    t.throw_kinds = {"raise_statement"};
    t.scope_kinds = {"with_statement"};
    return t;
  }();
  return table;
}

// for_in_statement covers both `for (x in o)` and `for (x of o)`, which the grammar gives one
// kind. With labels set, `break outer;` has a statement_identifier child and is told apart from a
// plain `break;`.
const CfgLanguageTable& javascript_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family(
      {"function_declaration", "function_expression", "function", "arrow_function",
       "method_definition", "generator_function", "generator_function_declaration"},
      {"statement_block"}, {"expression_statement"}, {"if_statement"},
      {"for_statement", "for_in_statement", "while_statement", "do_statement"}, {"try_statement"},
      {"catch_clause"}, {"finally_clause"}, {"else_clause"});
    t.throw_kinds = {"throw_statement"};
    t.jump_label_kinds = {"statement_identifier"};
    t.labeled_kinds = kLabeledStatement;
    return t;
  }();
  return table;
}

// Control flow in Rust is made of expressions, so an `if` or `loop` used as a statement can sit
// inside an expression_statement; the wrapper entry lets the builder see through to it.
const CfgLanguageTable& rust_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family({"function_item"}, {"block"}, {"expression_statement"},
                                  {"if_expression"},
                                  {"for_expression", "while_expression", "loop_expression"}, {}, {},
                                  {}, {"else_clause"});
    // These three assignments must follow the c_family call, which has already put the *_statement
    // names in the same lists.
    t.return_kinds = {"return_expression"};
    t.break_kinds = {"break_expression"};
    t.continue_kinds = {"continue_expression"};
    t.jump_label_kinds = {"label"};
    return t;
  }();
  return table;
}

// `for` is Go's only loop keyword, so one loop kind covers the counting, conditional and range
// forms.
const CfgLanguageTable& go_table() {
  static const CfgLanguageTable table =
      [] {
        CfgLanguageTable t = c_family({"function_declaration", "method_declaration"}, {"block"},
                                      {"expression_statement"}, {"if_statement"}, {"for_statement"},
                                      {}, {}, {}, {"else_clause"});
        // The pinned Go grammar holds a block's statements in one
        // statement_list child, with any leading comment beside it.
        t.spliced_kinds = {"statement_list"};
        t.jump_label_kinds = {"label_name"};
        t.labeled_kinds = kLabeledStatement;
        t.return_kinds = kReturnOrGoto;
        return t;
      }();
  return table;
}

const CfgLanguageTable& php_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family(
        {"function_definition", "method_declaration", "anonymous_function", "arrow_function"},
        // elseif clauses are further alternatives of the if statement.
        {"compound_statement"}, {"expression_statement"}, {"if_statement", "else_if_clause"},
        {"for_statement", "foreach_statement", "while_statement", "do_statement"},
        {"try_statement"}, {"catch_clause"}, {"finally_clause"}, {"else_clause"});
    // The colon form of an if keeps its statements under "body".
    t.consequence_fields = {"body", "consequence"};
    // A PHP throw is an expression inside an expression_statement, so it is reached through the
    // wrapper kind above.
    t.throw_kinds = {"throw_expression"};
    // PHP jumps count levels instead of naming a loop: `break 2;` has an integer child and so gets
    // no target, while a bare `break;` goes to the innermost loop.
    t.jump_label_kinds = {"integer"};
    return t;
  }();
  return table;
}

const CfgLanguageTable& csharp_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family(
        {"method_declaration", "constructor_declaration", "local_function_statement"}, {"block"},
        {"expression_statement"}, {"if_statement"},
        {"for_statement", "foreach_statement", "while_statement", "do_statement"}, {"try_statement"},
        {"catch_clause"}, {"finally_clause"}, {});
    t.throw_kinds = {"throw_statement"};
    t.scope_kinds = {"using_statement", "lock_statement"};
    t.labeled_kinds = kLabeledStatement;
    return t;
  }();
  return table;
}

// Both try forms share one role, so a try with resources is built like a plain try.
const CfgLanguageTable& java_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family(
        {"method_declaration", "constructor_declaration"}, {"block"}, {"expression_statement"},
        {"if_statement"},
        {"for_statement", "enhanced_for_statement", "while_statement", "do_statement"},
        {"try_statement", "try_with_resources_statement"}, {"catch_clause"}, {"finally_clause"},
        {"else_clause"});
    t.throw_kinds = {"throw_statement"};
    t.scope_kinds = {"synchronized_statement"};
    // In `break outer;` the name is a plain identifier child, with no label kind of its own as in
    // the Go or Rust grammar.
    t.jump_label_kinds = {"identifier"};
    t.labeled_kinds = kLabeledStatement;
    return t;
  }();
  return table;
}

const CfgLanguageTable& c_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family(
        {"function_definition"}, {"compound_statement"}, {"expression_statement"}, {"if_statement"},
        {"for_statement", "while_statement", "do_statement"}, {}, {}, {}, {"else_clause"});
    t.jump_label_kinds = {"statement_identifier"};
    t.labeled_kinds = kLabeledStatement;
    t.return_kinds = kReturnOrGoto;
    t.conditional_kinds = kPreprocessorConditionals;
    return t;
  }();
  return table;
}

// Differs from the C table in its lambdas, range loops, try and throw. The finally list is empty
// because C++ has no such clause.
const CfgLanguageTable& cpp_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family(
        {"function_definition", "lambda_expression"}, {"compound_statement"},
        {"expression_statement"}, {"if_statement"},
        {"for_statement", "for_range_loop", "while_statement", "do_statement"}, {"try_statement"},
        {"catch_clause"}, {}, {"else_clause"});
    t.throw_kinds = {"throw_statement"};
    t.jump_label_kinds = {"statement_identifier"};
    t.labeled_kinds = kLabeledStatement;
    t.return_kinds = kReturnOrGoto;
    t.conditional_kinds = kPreprocessorConditionals;
    return t;
  }();
  return table;
}

// The bodies of Ruby's methods, branches and loops come in differently named containers, all
// listed as blocks. "else" is among them, so its children are read as a statement list and the
// else list stays empty.
const CfgLanguageTable& ruby_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family({"method", "singleton_method"},
                                  {"body_statement", "then", "do", "else"}, {},
                                  {"if", "elsif", "unless"}, {"while", "until", "for"}, {}, {}, {}, {});
    t.return_kinds = {"return"};
    t.break_kinds = {"break"};
    t.continue_kinds = {"next"};
    return t;
  }();
  return table;
}

const CfgLanguageTable& lua_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family({"function_declaration", "function_definition"}, {"block"}, {},
                                  {"if_statement", "elseif_statement"},
                                  {"for_statement", "while_statement", "repeat_statement"}, {}, {},
                                  {}, {"else_statement"});
    // Lua has no continue statement, so the default from c_family is cleared.
    t.continue_kinds = {};
    return t;
  }();
  return table;
}

// The c_family defaults are kept unchanged here, so no lambda is needed to adjust the table.
const CfgLanguageTable& dart_table() {
  static const CfgLanguageTable table = c_family(
      {"function_declaration", "method_signature", "function_expression"},
      {"block", "function_body"}, {"expression_statement"}, {"if_statement"},
      {"for_statement", "while_statement", "do_statement"}, {}, {}, {}, {});
  return table;
}

const CfgLanguageTable& scala_table() {
  static const CfgLanguageTable table = [] {
    CfgLanguageTable t = c_family({"function_definition", "lambda_expression"}, {"block"}, {},
                                  {"if_expression"},
                                  {"while_expression", "for_expression", "do_while_expression"},
                                  {"try_expression"}, {"catch_clause"}, {"finally_clause"}, {});
    t.return_kinds = {"return_expression"};
    // Scala has no break or continue keywords, so both defaults are emptied.
    t.break_kinds = {};
    t.continue_kinds = {};
    return t;
  }();
  return table;
}

}  // namespace

// A new language needs both a table function and a case here. One that falls to the default gives
// a null grammar below, and cfg_pass then returns an empty result.
const CfgLanguageTable* cfg_table(parser::Language language) {
  using parser::Language;
  switch (language) {
    case Language::Python: return &python_table();
    case Language::JavaScript:
    case Language::TypeScript:
    case Language::Tsx: return &javascript_table();
    case Language::Rust: return &rust_table();
    case Language::Go: return &go_table();
    case Language::Php: return &php_table();
    case Language::CSharp: return &csharp_table();
    case Language::Java: return &java_table();
    case Language::C: return &c_table();
    case Language::Cpp: return &cpp_table();
    case Language::Ruby: return &ruby_table();
    case Language::Lua: return &lua_table();
    case Language::Dart: return &dart_table();
    case Language::Scala: return &scala_table();
    default: return nullptr;
  }
}

const CfgGrammar* cfg_grammar(parser::Language language) {
  // Filled on the first call; the language guarantees that concurrent first callers wait for it to
  // finish. The array never changes or moves afterwards, so returned pointers stay valid.
  static const auto grammars = [] {
    // Indexed by the enum's value, with one slot up to and including Unknown, so every language
    // stored here must have a value no greater than Unknown's.
    std::array<CfgGrammar, static_cast<std::size_t>(parser::Language::Unknown) + 1> built;
    for (parser::Language l : parser::grammar_languages()) {
      const CfgLanguageTable* t = cfg_table(l);
      if (!t) continue;
      // Symbol numbers and field ids belong to one grammar. JavaScript, TypeScript and Tsx share a
      // table, yet each must be resolved separately into its own slot.
      const TSLanguage* grammar = parser::grammar_for(l);
      CfgGrammar& g = built[static_cast<std::size_t>(l)];
      static const Kinds comment{"comment"};
      g.table = t;
      // Pairs each list with its bit. A list added to CfgLanguageTable needs a bit in CfgKind and
      // a pair here, or its kinds are never flagged.
      g.kinds = KindFlags(
          grammar,
          {{&t->function_kinds, kFunctionKind}, {&t->block_kinds, kBlockKind}, {&t->wrapper_kinds, kWrapperKind},
           {&t->if_kinds, kIfKind}, {&t->loop_kinds, kLoopKind}, {&t->try_kinds, kTryKind},
           {&t->catch_kinds, kCatchKind}, {&t->finally_kinds, kFinallyKind}, {&t->else_kinds, kElseKind},
           {&t->return_kinds, kReturnKind}, {&t->break_kinds, kBreakKind},
           {&t->continue_kinds, kContinueKind}, {&t->spliced_kinds, kSplicedKind}, {&comment, kCommentKind},
           {&t->throw_kinds, kThrowKind}, {&t->scope_kinds, kScopeKind}, {&t->jump_label_kinds, kJumpLabelKind},
           {&t->labeled_kinds, kLabeledKind}, {&t->conditional_kinds, kConditionalKind}});
      // The order of names matters, since fields are tried in turn: PHP's "body" comes before
      // "consequence".
      g.consequence_fields = field_ids(grammar, t->consequence_fields);
      g.alternative_fields = field_ids(grammar, t->alternative_fields);
      g.body_fields = field_ids(grammar, t->body_fields);
      g.body = field_id(grammar, "body");
      g.labels.resize(ts_language_symbol_count(grammar));
      // Every symbol gets its label up front, so for_in_statement is stored as "for". A symbol
      // without a name keeps an empty label.
      for (std::uint32_t symbol = 0; symbol < g.labels.size(); ++symbol)
        if (const char* name = ts_language_symbol_name(grammar, static_cast<TSSymbol>(symbol)))
          g.labels[symbol] = block_label(name);
    }
    return built;
  }();
  // The table check comes before the indexing, so a language without a table yields null instead
  // of a pointer to an unfilled slot.
  return cfg_table(language) ? &grammars[static_cast<std::size_t>(language)] : nullptr;
}

}  // namespace cfg
