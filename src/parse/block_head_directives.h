// C that chooses a statement's head by its configuration:
//
//     #ifdef WITH_WEBSOCKETS
//         if(!mosq->wsi)
//     #endif
//         {
//
// (or `}else` before the `#endif`). The grammar cannot read a block whose
// head lies inside a conditional that closes before it: it loses the whole
// function, and every call of it goes to another definition of the name (a
// test's stub) or nowhere. Reading the head as one build does, with the
// directives as blank lines, keeps the function and every call in it; a
// build without the option runs the same block, without the head.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with the two directives of each `#if ..` / `#endif` (no
// `#else`, nothing nested) whose last code line is an unfinished statement
// head (it ends with none of `;`, `{`, `}`, `,`, `:`, `\`) and whose
// `#endif` a line opening a block (`{`) follows, turned into spaces; rows,
// columns and offsets kept. None when the source holds none.
std::optional<std::string> blank_block_head_directives(std::string_view source);

// Bullet writes one class's head once per branch of a conditional:
//
//     #ifndef USE_LIBSPE2
//     ATTRIBUTE_ALIGNED16(class)
//     btQuadWord
//     #else
//     class btQuadWord
//     #endif
//     {
//
// The grammar reads neither head with the body that follows, and the class
// is lost with every method, so each call of them finds nothing. Both
// branches name the same class: the source with the first branch's head
// kept and the directives and the `#else` branch turned into spaces (rows,
// columns and offsets kept), for each such group (no nesting, one `#else`,
// each branch a `class`, `struct` or `union` head of the same name with
// neither bases nor comments). None when the source holds none.
std::optional<std::string> blank_twin_class_heads(std::string_view source);

// A statement's or a definition's head written once per branch:
//
//     #ifdef CONFIG_CLONE_BACKWARDS
//     SYSCALL_DEFINE5(clone, unsigned long, clone_flags, ...)
//     #elif defined(CONFIG_CLONE_BACKWARDS2)
//     SYSCALL_DEFINE5(clone, unsigned long, newsp, ...)
//     #else
//     SYSCALL_DEFINE5(clone, unsigned long, clone_flags, ...)
//     #endif
//     {
//
// (or each branch a loop's head that opens the block, `for (..) {`,
// lib/crc32.c). The grammar reads no branch with the block, and loses the
// function or the function around the loop. The source with the first
// branch kept, as of a C file's other twins, and the directives and the
// other branches turned into spaces (rows, columns and offsets kept), for
// each such conditional (no nesting, two branches or more, each ending
// in a head the same way, comments and braces in literals aside, no head holding a literal).
// Where the `#else` of two branches writes the block's other head and goes
// on with the block's first statements (perf's `trace__syscall_info`:
// `if (id > max) {` / `#else` / `if (id >= max) {`, a call, `if (err)` /
// `#endif`), that branch is the one kept, whole, and the first branch's
// one head goes with the directives. None when the source holds none.
std::optional<std::string> blank_twin_block_heads(std::string_view source);

// A function's macros defined between its head and its body (i915's
// intel_lrc.c: `static void set_offsets(u32 *regs, ...)`, then `#define
// NOP(x) ...` and five more, then `{` at the left margin). The grammar
// reads the head as a declaration without its `;` and the body as a
// block of no function's. The source with those `#define` and `#undef`
// lines turned into spaces (rows, columns and offsets kept) where a line
// ending in `)` comes right before them and a line of `{` alone right
// after; the readers of macros read the file as written. None when the
// source holds none.
std::optional<std::string> blank_defines_before_bodies(std::string_view source);

// A block whose braces an option's conditionals hold apart:
//
//     #ifdef CONFIG_PM
//         if (!fw_loaded) {
//     #endif
//             rc = get_fw(priv, &raw, name);
//     #ifdef CONFIG_PM
//         }
//     #endif
//
// (ipw2200's `ipw_load`, or `} else {` in a third). The grammar reads no
// conditional whose braces do not balance, and loses the function. The
// source with the directives of every such `#if ..` / `#endif` (no `#else`,
// nothing nested) turned into spaces, as the build with the option reads
// it, for each condition (the same directive line) whose conditionals'
// braces, taken in order, never close more than they opened and balance
// at the end; rows, columns and offsets kept. None when nothing is blanked.
std::optional<std::string> blank_split_block_directives(std::string_view source);

}  // namespace parser

