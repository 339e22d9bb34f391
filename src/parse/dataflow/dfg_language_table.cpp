// The per-language def-use tables; see dfg_language_table.h.
#include "parse/dataflow/dfg_language_table.h"

#include <array>

#include "parse/grammars.h"

namespace dataflow {
namespace {

// Built on first use, so no other static initialiser can see it half made.
struct Tables {
  // `with open(p) as fh` (and a case pattern's `as`) binds its alias to the
  // value before it: an as_pattern assigns its "alias" field.
  // `(m := f())` binds m as an assignment does; a comprehension's
  // `for x in xs` clause binds x as a for loop does.
  const DfgLanguageTable python{
      {"function_definition", "lambda"}, {"assignment", "augmented_assignment", "as_pattern", "named_expression"},
      {"parameters", "lambda_parameters"}, "identifier", {"attribute"}, {"for_statement", "for_in_clause"},
      {"left", "alias", "name"}, {"right", "value"}, {"keyword_argument"},
      {"list_comprehension", "set_comprehension", "dictionary_comprehension", "generator_expression"}};

  // A destructuring default (`[y = 2]`, `{ a = 1 }`) is an assignment
  // inside the target; `catch (err)` binds err before its body as a loop
  // binds its variable.
  const DfgLanguageTable javascript{
      {"function_declaration", "function_expression", "function", "arrow_function",
       "method_definition", "generator_function", "generator_function_declaration"},
      {"variable_declarator", "assignment_expression", "augmented_assignment_expression", "assignment_pattern",
       "object_assignment_pattern"},
      {"formal_parameters"}, "identifier", {"member_expression"}, {"for_in_statement", "catch_clause"},
      {"name", "left", "parameter"}, {"value", "right"}, {}};

  // Members are filled by position. The closing `{}` here is keyword_argument_kinds, and
  // comprehension_kinds is not given at all, so it is empty; inserting a member in the middle of
  // DfgLanguageTable would shift each list after it. A `let` is resolved through "pattern" and an
  // assignment through "left", in that order.
  const DfgLanguageTable rust{
      {"function_item", "closure_expression"},
      {"let_declaration", "assignment_expression", "compound_assignment_expr"},
      {"parameters", "closure_parameters"}, "identifier", {"field_expression"}, {"for_expression"},
      {"pattern", "left"}, {"value", "right"}, {}};

  // `switch x := v.(type)` binds x for its cases as a loop binds its
  // variable for its body; `case v := <-ch:` is an assignment.
  const DfgLanguageTable go{
      {"function_declaration", "method_declaration", "func_literal"},
      {"short_var_declaration", "var_spec", "const_spec", "assignment_statement", "range_clause", "receive_statement"},
      {"parameter_list"}, "identifier", {"selector_expression"}, {"type_switch_statement"},
      {"left", "name", "alias"}, {"right", "value"}, {}};

  // PHP variables are nodes of kind variable_name, so that is the kind that counts as a variable
  // here, not the "identifier" most tables use.
  const DfgLanguageTable php{
      {"function_definition", "method_declaration", "anonymous_function", "arrow_function"},
      {"assignment_expression", "augmented_assignment_expression"},
      {"formal_parameters"}, "variable_name", {"member_access_expression"}, {"foreach_statement"},
      {"left"}, {"right", "value"}, {}};

  // Neither assignment kind has a name that marks it as compound, so `x = 1` and `x += 1` can be
  // told apart by the node's operator field alone. The same holds for the Java, C and C++ tables.
  const DfgLanguageTable csharp{
      {"method_declaration", "constructor_declaration", "local_function_statement", "lambda_expression"},
      {"variable_declarator", "assignment_expression"},
      {"parameter_list"}, "identifier", {"member_access_expression"}, {"foreach_statement"},
      {"name", "left"}, {"value", "right"}, {}};

  // A catch parameter is listed as an assignment here, whereas the JavaScript table treats its
  // catch clause as a loop. Its name is reached through "name", like that of a variable
  // declarator.
  const DfgLanguageTable java{
      {"method_declaration", "constructor_declaration", "lambda_expression"},
      {"variable_declarator", "assignment_expression", "catch_formal_parameter"},
      {"formal_parameters"}, "identifier", {"field_access"}, {"enhanced_for_statement"},
      {"name", "left"}, {"value", "right"}, {}};

  // C has no for-each loop, hence the empty loop list. The "declarator" of an init_declarator may
  // be wrapped, as in `int *p = q`, so the target has to be unwrapped by way of
  // declarator_wrapper_kinds().
  const DfgLanguageTable c{
      {"function_definition"}, {"init_declarator", "assignment_expression"},
      {"parameter_list"}, "identifier", {"field_expression"}, {},
      {"declarator", "left"}, {"value", "right"}, {}};

  // Differs from the C table in lambdas and range-for. In `for (auto x : xs)` the variable sits in
  // "declarator" and the range in "right", so the field lists of C serve unchanged.
  const DfgLanguageTable cpp{
      {"function_definition", "lambda_expression"}, {"init_declarator", "assignment_expression"},
      {"parameter_list"}, "identifier", {"field_expression"}, {"for_range_loop"},
      {"declarator", "left"}, {"value", "right"}, {}};

  // "operator_assignment" contains neither "augmented" nor "compound"; dfg_grammar compares it by
  // its full name to mark `x += 1` as reading x. Renaming it here means changing that comparison
  // too.
  const DfgLanguageTable ruby{
      {"method", "singleton_method"}, {"assignment", "operator_assignment"},
      {"method_parameters"}, "identifier", {}, {"for"},
      {"left", "pattern"}, {"right", "value"}, {}};

  // Shell functions declare no parameters, so that list is empty. An assignment keeps its target
  // in "name" and a `for` loop keeps it in "variable"; both fields are needed.
  const DfgLanguageTable bash{
      {"function_definition"}, {"variable_assignment"},
      {}, "variable_name", {}, {"for_statement"},
      {"name", "variable"}, {"value"}, {}};

  // Here "item" and "collection" serve the for loop, while "name" and "value" serve property
  // declarations. One pair of ordered lists covers both node shapes.
  const DfgLanguageTable swift{
      {"function_declaration"}, {"property_declaration"},
      {"parameter"}, "simple_identifier", {"navigation_expression"}, {"for_statement"},
      {"name", "item"}, {"value", "collection"}, {}};

  const DfgLanguageTable lua{
      {"function_declaration", "function_definition"}, {"assignment_statement"},
      {"parameters"}, "identifier", {"dot_index_expression"}, {}, {}, {}, {}};

  const DfgLanguageTable dart{
      {"function_declaration", "function_expression", "method_signature"},
      {"initialized_variable_definition", "assignment_expression"},
      {"formal_parameter_list"}, "identifier", {"member_expression"}, {"for_statement"},
      {"name", "left"}, {"value", "right"}, {}};

  // Definitions (`val x = 1`) hold their target in "pattern" and plain assignments in "left". The
  // loop list is empty, so no Scala node gets the for-loop bit.
  const DfgLanguageTable scala{
      {"function_definition", "lambda_expression"},
      {"val_definition", "var_definition", "assignment_expression"},
      {"parameters"}, "identifier", {"field_expression"}, {},
      {"pattern", "left"}, {"value", "right"}, {}};

  const DfgLanguageTable zig{
      {"function_declaration"}, {"variable_declaration"},
      {"parameters"}, "identifier", {"field_expression"}, {}, {}, {}, {}};
};

// A function-local static is initialised once even when several threads make the first call
// together. The pointers dfg_table hands out point into this object, so they stay valid until
// static destruction and nobody has to free them.
const Tables& tables() {
  static const Tables built;
  return built;
}

}  // namespace

// Returns the same address on each call for a given language. Callers also use the null result as
// the test for whether def-use analysis applies to a language.
const DfgLanguageTable* dfg_table(parser::Language language) {
  using parser::Language;
  switch (language) {
    case Language::Python: return &tables().python;
    // Only the table is shared by these three. dfg_grammar still resolves it once per language
    // against that language's own grammar, because symbol and field ids belong to a grammar.
    case Language::JavaScript:
    case Language::TypeScript:
    case Language::Tsx: return &tables().javascript;
    case Language::Rust: return &tables().rust;
    case Language::Go: return &tables().go;
    case Language::Php: return &tables().php;
    case Language::CSharp: return &tables().csharp;
    case Language::Java: return &tables().java;
    case Language::C: return &tables().c;
    case Language::Cpp: return &tables().cpp;
    case Language::Ruby: return &tables().ruby;
    case Language::Bash: return &tables().bash;
    case Language::Swift: return &tables().swift;
    case Language::Lua: return &tables().lua;
    case Language::Dart: return &tables().dart;
    case Language::Scala: return &tables().scala;
    case Language::Zig: return &tables().zig;
    // Because of this default, a new Language enumerator without a case compiles quietly and gets
    // no def-use pairs.
    default: return nullptr;
  }
}

// Names from several grammars share one list, so adding a kind for one language affects any other
// grammar that uses the same name. For Python's `a, b = f()` the target is a pattern_list, whose
// children a and b are each defined.
const std::vector<std::string_view>& pattern_kinds() {
  static const std::vector<std::string_view> kinds{
      "list",          "tuple",         "pattern",       "pattern_list",   "list_pattern",   "tuple_pattern",
      "array_pattern", "variable_list", "object_pattern", "expression_list", "identifier_list",
      "as_pattern_target", "list_splat_pattern", "rest_pattern", "pair_pattern"};
  return kinds;
}

// Wrappers can nest: in `int *a[3]` a pointer_declarator holds an array_declarator, which holds a.
// Unwrapping therefore has to repeat until a kind outside this list is reached.
const std::vector<std::string_view>& declarator_wrapper_kinds() {
  static const std::vector<std::string_view> kinds{"pointer_declarator", "reference_declarator", "array_declarator",
                                                   "parenthesized_declarator", "function_declarator"};
  return kinds;
}

const std::vector<std::string_view>& shorthand_binding_kinds() {
  static const std::vector<std::string_view> kinds{"shorthand_property_identifier_pattern"};
  return kinds;
}

const std::vector<std::string_view>& shorthand_use_kinds() {
  static const std::vector<std::string_view> kinds{"shorthand_property_identifier"};
  return kinds;
}

// The whole array is built by the first call, whichever language it asks for, and later calls only
// index it. Initialisation of the static makes concurrent first calls wait for the one doing the
// work.
const DfgGrammar* dfg_grammar(parser::Language language) {
  static const auto grammars = [] {
    // Indexed by the enumerator's value, with one slot more than the value of Unknown. This relies
    // on Unknown having the highest value in Language; an enumerator placed after it would index
    // past the end.
    std::array<DfgGrammar, static_cast<std::size_t>(parser::Language::Unknown) + 1> built;
    for (parser::Language l : parser::grammar_languages()) {
      const DfgLanguageTable* t = dfg_table(l);
      // The slot keeps its defaults, with a null table and zero ids. It is never handed out, since
      // the return below asks dfg_table again.
      if (!t) continue;
      const TSLanguage* grammar = parser::grammar_for(l);
      const std::vector<std::string_view> identifier{t->identifier_kind};
      // A subset of assignment_kinds, not a replacement: Python's augmented_assignment is listed
      // under both bits, so it is still handled as an assignment and also as a read of its target.
      std::vector<std::string_view> compound;
      for (std::string_view kind : t->assignment_kinds)
        if (kind.find("augmented") != std::string_view::npos || kind.find("compound") != std::string_view::npos ||
            kind == "operator_assignment")
          compound.push_back(kind);
      DfgGrammar& g = built[static_cast<std::size_t>(l)];
      g.table = t;
      // The lists are passed by address, and `identifier` and `compound` live only until the end
      // of this iteration, so KindFlags may use those pointers only while it is being constructed.
      g.kinds = cfg::KindFlags(
          grammar,
          {{&t->function_kinds, kFunctionKind}, {&t->assignment_kinds, kAssignmentKind},
           {&t->parameter_kinds, kParameterKind}, {&identifier, kIdentifierKind},
           {&t->member_kinds, kMemberKind}, {&t->for_loop_kinds, kForLoopKind},
           {&t->keyword_argument_kinds, kKeywordArgumentKind}, {&pattern_kinds(), kPatternKind},
           {&compound, kCompoundAssignmentKind}, {&declarator_wrapper_kinds(), kDeclaratorWrapperKind},
           {&t->comprehension_kinds, kComprehensionKind}, {&shorthand_binding_kinds(), kShorthandBindingKind},
           {&shorthand_use_kinds(), kShorthandUseKind}});
      g.left_fields = cfg::field_ids(grammar, t->left_fields);
      g.right_fields = cfg::field_ids(grammar, t->right_fields);
      // These fields are looked up for each language, whether or not its table names them.
      // Tree-sitter numbers fields from 1, so an id of 0 stands for no field.
      g.body = cfg::field_id(grammar, "body");
      g.value = cfg::field_id(grammar, "value");
      g.name = cfg::field_id(grammar, "name");
      g.declarator = cfg::field_id(grammar, "declarator");
      g.pattern = cfg::field_id(grammar, "pattern");
      g.operator_field = cfg::field_id(grammar, "operator");
    }
    return built;
  }();
  return dfg_table(language) ? &grammars[static_cast<std::size_t>(language)] : nullptr;
}

}  // namespace dataflow
