// The node kinds and field names the control-flow builder reads, one table
// per language. One builder algorithm serves every language; a language
// without a table gets no control-flow graph (never an error).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/cfg/tree_reading.h"
#include "parse/language.h"

namespace cfg {

struct CfgLanguageTable {
  // Node kinds.
  std::vector<std::string_view> function_kinds;
  std::vector<std::string_view> block_kinds;    // named children are a statement list
  std::vector<std::string_view> wrapper_kinds;  // stand for their first named child
  std::vector<std::string_view> if_kinds;
  std::vector<std::string_view> loop_kinds;
  std::vector<std::string_view> try_kinds;
  std::vector<std::string_view> catch_kinds;
  std::vector<std::string_view> finally_kinds;
  std::vector<std::string_view> else_kinds;
  std::vector<std::string_view> return_kinds;
  std::vector<std::string_view> break_kinds;
  std::vector<std::string_view> continue_kinds;
  // Statements that end their path like a return: a raise or throw leaves
  // for a handler (the try block's THROWS_TO edge), never for the next line.
  std::vector<std::string_view> throw_kinds;
  // Statements that run their body once and go on after it (Python's with,
  // Java's synchronized, C#'s using and lock): their body is built, headed
  // by a block of their own.
  std::vector<std::string_view> scope_kinds;
  // The child a break or continue names another loop with (a label, PHP's
  // level): such a jump is left without a target rather than sent to the
  // innermost loop.
  std::vector<std::string_view> jump_label_kinds;
  // Kinds whose named children stand in a statement list in their place.
  std::vector<std::string_view> spliced_kinds;
  // A label before a statement (`Loop: for ...`, `retry: if ...`): it stands
  // for the statement it names, its last named child, so that a labelled
  // loop or if is built as one, not read as a single plain statement.
  std::vector<std::string_view> labeled_kinds;
  // A preprocessor conditional among a body's statements (C's `#ifdef`,
  // `#elif`): its branches' statements are built, each a branch of a block
  // of its own, since the build compiles one of them and which one is the
  // build's to say. Its other branch is its "alternative" (an `#elif` is
  // one of these again, an `#else` its statements).
  std::vector<std::string_view> conditional_kinds;
  // Field names, each list tried in order.
  std::vector<std::string_view> consequence_fields;
  std::vector<std::string_view> alternative_fields;
  std::vector<std::string_view> body_fields;
};

// nullptr for a language without a table. JavaScript, TypeScript and Tsx
// share one table.
const CfgLanguageTable* cfg_table(parser::Language language);

// The bit of each kind list of a table in its KindFlags.
enum CfgKind : std::uint32_t {
  kFunctionKind = 1u << 0,
  kBlockKind = 1u << 1,
  kWrapperKind = 1u << 2,
  kIfKind = 1u << 3,
  kLoopKind = 1u << 4,
  kTryKind = 1u << 5,
  kCatchKind = 1u << 6,
  kFinallyKind = 1u << 7,
  kElseKind = 1u << 8,
  kReturnKind = 1u << 9,
  kBreakKind = 1u << 10,
  kContinueKind = 1u << 11,
  kSplicedKind = 1u << 12,
  kCommentKind = 1u << 13,  // "comment", in every table
  kThrowKind = 1u << 14,
  kScopeKind = 1u << 15,
  kJumpLabelKind = 1u << 16,
  kLabeledKind = 1u << 17,
  kConditionalKind = 1u << 18,
};

// The language's table resolved against its own grammar: kind bits by
// symbol and field ids. Built once per process, then only read; nullptr
// where cfg_table is.
struct CfgGrammar {
  const CfgLanguageTable* table = nullptr;
  KindFlags kinds;
  std::vector<TSFieldId> consequence_fields;
  std::vector<TSFieldId> alternative_fields;
  std::vector<TSFieldId> body_fields;
  TSFieldId body = 0;  // "body" itself: where a function keeps its statements
  // cfg::block_label of each symbol's kind name, by symbol: a statement's
  // block takes its label from here rather than from comparing its kind.
  std::vector<std::string> labels;
};
const CfgGrammar* cfg_grammar(parser::Language language);

}  // namespace cfg
