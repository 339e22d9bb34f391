// Bare names a C function reads as values that may be object-like macros
// of another file: Linux's `#define current get_current()` makes every
// `current->mm` a call of `get_current`, though the syntax tree shows an
// identifier, no call. Which names are such macros only the headers the
// file includes say, so each candidate is recorded as a call of its own
// (ParsedCall::value_use) and the resolver links it only where the file
// sees such a macro; elsewhere it is nothing.
//
// To keep those records few, a candidate is a name with a lower-case
// letter, longer than two letters, read in a function's body where a
// value is read (an argument, an operand, the object of `->` or `.`, a
// returned or assigned value), that the function does not declare (a
// parameter, a local) and the file does not define or declare at its own
// level; each is recorded once per line (the graph folds one caller's
// lines of a name into one edge).
//
// A name of capitals is one only where the file itself defines it as an
// object-like macro whose body calls a function of a lower-case name
// (i2c-altera.c's `#define ALTR_I2C_XFER_TIMEOUT (msecs_to_jiffies(250))`),
// or, on a configured tree, where a header of the tree does so (x86's
// `#define TASK_SIZE (test_thread_flag(TIF_ADDR32) ? ..)`) and the file
// defines no constant of that name itself (a driver's register offsets:
// the file's own definition is what the name means there). Every constant
// a body reads (`EINVAL`, `GFP_KERNEL`, `BIT(3)`'s masks) would multiply
// the records; these few names are looked up, each read once.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"
#include "parse/walker.h"

namespace parser {

// Whether a macro's body calls a name with a lower-case letter, as a
// word before `(` that is no operator of the language (`sizeof`, `typeof`,
// `offsetof`...) nor a member (`p->get(1)`).
bool body_calls_function(std::string_view body);

// The names of capitals (no lower-case letter) `source` defines as
// object-like macros whose body calls a name with a lower-case letter
// (not `sizeof`, `typeof` or the like). With `plain`, the names of those
// it defines only so that they call nothing go there.
std::unordered_set<std::string> calling_constants(std::string_view source,
                                                  std::unordered_set<std::string>* plain = nullptr);

// Of `source`'s macros of capitals, those that may call through another
// header's macro: each object-like one whose body calls no lower-case
// name but invokes names of capitals (`#define IOPRIO_DEFAULT
// IOPRIO_PRIO_VALUE(IOPRIO_CLASS_NONE, 0)`), with those names; and the
// function-like ones whose body calls a lower-case name
// (`IOPRIO_PRIO_VALUE(class, level)`'s `ioprio_value(..)`). A tree's
// constant of the first kind calls where a name it invokes is of the
// second (one level: `BIT(3)`'s masks call nothing).
struct CapitalsMacros {
  std::vector<std::pair<std::string, std::vector<std::string>>> invoking;
  std::unordered_set<std::string> calling_function_like;
};
CapitalsMacros capitals_macros(std::string_view source);

// The C walker's handler of an identifier: records it as a candidate of
// the function being walked when it stands where a value is read and the
// function declares no such name. Walking every tree the walk is handed
// (a file read in chunks included), it sees the functions the walk
// sees.
void read_value_use(Walk& walk, TSNode identifier);

// Once the file is walked: moves the candidates out of `calls` into
// `uses`, but for names the file defines or declares at its own level
// (`entities`, and the declarations under `root` outside every function)
// and repeats of one name on one line. `listed`, when given, is the flat
// list of the tree under `root`, read in place of the tree.
void take_value_uses(std::vector<ParsedCall>& calls, std::vector<ParsedCall>& uses, TSNode root,
                     std::string_view source, const std::vector<ParsedEntity>& entities,
                     const cfg::FlatTree* listed = nullptr);

}  // namespace parser
