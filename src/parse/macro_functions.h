// Functions that a C file's own function-like macros define where the file
// invokes them at its top level: Linux writes families of small accessors
// so (`EXT4_FEATURE_COMPAT_FUNCS(journal, HAS_JOURNAL)` defines
// `ext4_has_feature_journal`, `ext4_set_feature_journal` and
// `ext4_clear_feature_journal`; `PAGEFLAG(Dirty, dirty, PF_HEAD)` defines
// `PageDirty` through the macros it invokes in turn). The grammar sees only
// the invocation, so without this the functions every caller names have no
// definition anywhere.
//
// Read from the text alone, as the preprocessor would: a macro's body is
// searched at brace depth 0 for function heads whose name pastes a
// parameter (`ext4_has_feature_##name(...) {`) and for invocations of the
// file's other such macros, which are expanded with the arguments
// substituted (a few levels deep). A macro defined in another file is not
// followed, but for Linux's tracepoint macros (`TRACE_EVENT(name, ...)`,
// `DEFINE_EVENT(class, name, ...)`), which `linux/tracepoint.h` defines
// and every trace header invokes, directly or through a shorthand of its
// own (xfs's `DEFINE_BMAP_EVENT(name)`): each defines `trace_<name>`,
// which is what the kernel's code calls. Pure function; safe from any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace parser {

struct MacroFunction {
  std::string name;
  // The invocation that defines it: zero-based rows, as the syntax tree's.
  std::uint64_t start_row = 0;
  std::uint64_t end_row = 0;
  std::string invocation;  // as written, `EXT4_FEATURE_COMPAT_FUNCS(journal, HAS_JOURNAL)`
  // The function's head as the expansion writes it, on one line:
  // `static inline bool ext4_has_feature_journal(struct super_block *sb)`.
  std::string head;
  // The names its expanded body calls, but its parameters (pci-epf-ntb.c's
  // `EPF_NTB_R(spad_count)` defines `epf_ntb_spad_count_show`, which calls
  // `to_config_group`); none where the macro is another file's. Where the
  // invocation defines several, each has the calls of its own expansion,
  // all of them standing on the invocation's line.
  std::vector<std::string> called;
};

// The arguments of the invocation whose `(` stands at `open` in `text`, as
// the preprocessor splits them: at the commas outside nested brackets,
// each trimmed (comments, strings and characters read as such); none when
// no `(` stands there or it is never closed. With `starts`, also the byte
// of `text` where each argument begins, which tells the line a call in an
// argument written on a later line stands on.
std::optional<std::vector<std::string>> invocation_arguments(std::string_view text, std::size_t open,
                                                             std::vector<std::size_t>* starts = nullptr);
// The byte after the `)` that closes the `(` at `open`, read as
// invocation_arguments reads it; npos when it is never closed.
std::size_t invocation_end(std::string_view text, std::size_t open);

// In source order of the invocations, each invocation's functions in the
// order its macro defines them.
std::vector<MacroFunction> macro_functions(std::string_view source);

// Adds a FUNCTION entity at its invocation for each of `source`'s macro
// functions that the walk did not already record there, among the file's
// top-level entities in source order. Its signature is the expanded head,
// which says, as a written one does, whether it is `static` and what it
// takes.
// With `calls`, also the calls each added function's body makes, each
// at the invocation's first line, as a compiler places what an expansion
// does.
void add_macro_functions(std::string_view source, std::vector<ParsedEntity>& entities,
                         std::vector<ParsedCall>* calls = nullptr);

// Methods a C++ class's body defines through a function-like macro of the
// same file, invoked alone in its statement in the body: Graphite2 writes
// its slot accessors so (`SLOTCOLSETUINTPROP(flags, setFlags)` of
// `#define SLOTCOLSETUINTPROP(x, y) uint16 x() const { return _ ##x; }
// void y (uint16 v) { _ ##x = v; }` defines `flags` and `setFlags`). The
// grammar sees only the invocation, so every call of them found nothing.
// Adds a METHOD entity of the innermost class around the invocation, at
// it, for each method the expansion defines that the walk did not record
// there; its signature is the expanded head.
void add_macro_methods(std::string_view source, std::vector<ParsedEntity>& entities);

// Classes a C++ file's own function-like macros declare where the file
// invokes them among declarations (at the top level or in namespaces):
// POCO writes its exceptions so (`POCO_DECLARE_EXCEPTION(Foundation_API,
// LogicException, Exception)` declares `class Foundation_API
// LogicException: public Exception { .. }` through
// `POCO_DECLARE_EXCEPTION_CODE`). The expansion is read as the
// preprocessor writes it, a few levels deep; a class counts only when its
// name is one of the invocation's arguments.
struct MacroClass {
  std::string name;
  std::string parent;               // the namespaces around the invocation, "Poco" or "a::b"; "" none
  std::vector<std::string> bases;   // each base's last name, as the walker keeps a written base
  std::uint64_t start_row = 0;      // the invocation's, zero-based
  std::uint64_t end_row = 0;
  std::string macro;                // the macro invoked
  std::vector<std::string> arguments;
};

std::vector<MacroClass> macro_classes(std::string_view source);

// Adds a CLASS entity (and its bases' markers) at its invocation for each
// of `source`'s macro classes the walk did not record there, and drops the
// calls the grammar read in the invocation outside any function (of the
// macro and of its arguments), which are the declaration.
void add_macro_classes(std::string_view source, std::vector<ParsedEntity>& entities, std::vector<ParsedCall>& calls);

}  // namespace parser
