// Attribute macros before a C or C++ function's name.
//
// Kernel-style code writes attributes as macros with arguments
// (`int __aligned(8) f(int a)`, `__printf(3, 4) void warn(const char *f,
// ...)`). The grammar cannot know them: it reads the macro as a function
// declarator and loses the real one, so the function, its parameters or the
// calls inside vanish into error recovery. Parsing a copy with such macros
// blanked out gives the tree the code means; blanks keep every byte offset,
// row and column, so the tree still describes the file as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "parse/language.h"

namespace parser {

// The source with each attribute macro that stands before a function
// declarator (`__name(args)` whose arguments hold no parentheses, followed
// by words or `*` and then a name and "("), or after a type's body before
// its variable (`struct {...} __aligned(8) combined;`, which the grammar
// reads as a function `__aligned` swallowing the code around it; so is a
// bare `} __packed x24;`, whose word the grammar takes for the name), turned
// into spaces; none when the source holds no such macro. Names the grammar itself knows
// (`__attribute__`, `__declspec`, `__asm__`, ...) are kept.
std::optional<std::string> blank_attribute_macros(std::string_view source);

// The source with each loop macro that begins an indented line
// (`for_each_sched_entity(se)`, `list_for_each_entry(pos, head, member)`:
// a name holding "for_each" or "foreach", or beginning with "for_", and its
// arguments) written as the `while` loop it expands to: the name becomes
// "while" and blanks, the arguments stay, read as one comma expression. The
// grammar otherwise takes the macro for the type of a definition whose body
// swallows the functions after it. Offsets, rows and columns are kept.
// None when the source holds no such macro. With `bodied_calls` (C, where
// no construct but a statement head can stand between a call and a block)
// any such call with a block opening at its line's end is taken too: a
// header's loop macro under a name without "for".
std::optional<std::string> loop_macros_as_while(std::string_view source, bool bodied_calls = false);
// Whether a name is one loop_macros_as_while rewrites so.
bool is_loop_macro_name(std::string_view name);
// Whether the source holds a `#define` of the name.
bool defines_macro(std::string_view source, std::string_view name);
// `read` (loop_macros_as_while's text) with the loops it took by their
// block alone written back as the calls they are, so the names handed to
// such a macro (`scoped_guard(mutex, &m)`, pasted into what it calls) are
// read as for any other macro call. Same length as `read`.
std::string with_bodied_loop_macros_as_written(std::string_view written, std::string_view read);

// The source with each file-level macro call that has no semicolon
// (`module_exit(f)`, `fc_rport_show_function(dev_loss_tmo, "%u\n", 20, )`:
// a name at the left margin and its arguments, alone on their lines, after
// a finished declaration, a body or a directive) turned into spaces when a
// declaration or a directive follows it. The grammar otherwise reads the call as the
// start of that declaration and loses the function after it in error
// recovery. At file level such a text can only be a macro: C has no
// statements there. A call followed by a body (`SYSCALL_DEFINE1(close,
// unsigned int, fd)` and its block) is a definition and stays. A call of
// a type above a declarator without one (`YAML_DECLARE(void *)` over
// `yaml_malloc(size_t size)`) is the function's result type: only its
// name and parentheses go, the type stays. Offsets,
// rows and columns are kept; none when the source holds no such call.
std::optional<std::string> blank_file_level_macro_calls(std::string_view source);

// The source with each attribute word without arguments in a definition's
// head at the left margin turned into spaces: a double-underscore word
// right before the name after a type or a star (`void __init f(void)`,
// `pte_t * __meminit populate(...)`), or before the type when no type
// came first (`static __always_inline void lock(...)`, `static inline
// __maybe_unused phys_addr_t size(void)`). The grammar reads such a word
// as a second type and loses the definition. A double-underscore type
// (`static __u32 hash(...)`) has no type after it and stays. Offsets,
// rows and columns are kept; none when the source holds no such word.
std::optional<std::string> blank_bare_attribute_words(std::string_view source);

// The source with each macro between `class` or `struct` and the class's
// name turned into spaces (`class LEVELDB_EXPORT Slice {`, `class
// YAML_CPP_API Node : public Base`, `class Foundation_API Var`): a word of
// capitals, or one ending in `_API` or `_EXPORT`, that a name and then the
// body, the bases or `final` follow. Libraries mark their public
// classes so for symbol visibility; the grammar takes the macro for the
// class's name and reads the body as something else, so the class, its
// methods and the calls into them are lost. A word of capitals right after
// the name before the body or the bases goes too (`class ipc_connecter_t
// ZMQ_FINAL : public stream_connecter_base_t`: `final` spelt for older
// compilers), which the grammar otherwise reads as a declared variable,
// losing the bases. Offsets, rows and columns are kept; none when the
// source holds no such macro.
std::optional<std::string> blank_class_head_macros(std::string_view source);

// The source with each annotation macro after a declarator turned into
// spaces: a word of capitals and its arguments after a parameter list
// (`void Lock() EXCLUSIVE_LOCK_FUNCTION() {`, `int Size() const
// LOCKS_EXCLUDED(mu_);`) or after a declared name (`Version* current_
// GUARDED_BY(mu_);`), before the body, the end, an initialiser or more
// annotations. Thread-safety and similar annotations are written so; the
// grammar reads the macro as a call or a declarator of its own and loses
// the method, or the field's type. A condition's statement (`if (x)
// LOG(y);`), a keyword's operand and a function of a capitals name
// (`static int MAX(int a, int b);`) stay. Offsets, rows and columns are
// kept; none when the source holds no such macro.
std::optional<std::string> blank_annotation_macros(std::string_view source);

// The source with each macro that wraps a class's keyword turned into
// spaces, the keyword kept (`ATTRIBUTE_ALIGNED16(class) btVector3 {`,
// `B3_ATTRIBUTE_ALIGNED16(struct) b3Contact4 : public b3Contact4Data {`): a
// word of capitals whose only argument is `class`, `struct` or `union`,
// a name and then the body, the bases or `final` after it. Libraries
// write alignment so, the macro giving back its argument with an
// attribute; the grammar reads the macro as a function's declarator and
// the body as its own, so the class's methods belong to no class and
// calls on its objects are lost. Offsets, rows and columns are kept; none
// when the source holds no such macro.
std::optional<std::string> unwrap_class_keyword_macros(std::string_view source);

// The source with the checker's annotations inside a cast turned into
// spaces: `__force`, `__user`, `__iomem`, `__rcu` and the other address
// space and conversion marks of sparse, in a parenthesis of words and
// stars that an operand follows (`f((__force void __iomem *)addr, n)`,
// `(void __user *)arg`). The compiler sees them as nothing; the grammar
// reads a word after the type as a second type and loses the call the
// cast sits in. Offsets, rows and columns are kept; none when the source
// holds no such cast.
std::optional<std::string> blank_cast_annotations(std::string_view source);

// The source as the C and C++ grammars are given it: first
// unwrap_class_keyword_macros's, for C++ then cpp_grammar_rewrites.h's,
// then for both the seven other rewritings above,
// trailing_attribute_macros.h's, type_head_attribute_macros.h's,
// head_macro_words.h's and
// block_head_directives.h's (blank_defines_before_bodies, then
// blank_block_head_directives); none when none changes anything.
std::optional<std::string> c_source_for_grammar(std::string_view source, Language language);

}  // namespace parser
