// The names a C file defines as macros whatever the build: a call of such
// a name in a file that sees the definition is the macro's expansion, never
// a function of that name elsewhere. Linux writes a lock's calls as macros
// in `linux/rwlock.h` (`#define write_lock(lock) _raw_write_lock(lock)`)
// beside a real-time build's inline functions of the same names, and an
// arch's macro displaces the `#ifndef` fallback inline of a common header;
// a function found by name there is a call that never happens.
//
// Only `#define`s outside every conditional (a header's include guard
// aside) count: a macro of one `#ifdef` branch may be the configuration
// left out (`mutex_lock` is a macro with lockdep only). A macro that
// names itself (`#define pmd_young pmd_young`, an arch's word that it
// defines the function) hides no function, nor does one `#undef` takes
// back. Names without a lower-case letter are left out: they are the
// constants, which no function shares. Read from the text alone; pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/build_configuration.h"

namespace parser {

// In the order of their definitions, each once.
std::vector<std::string> unconditional_macro_names(std::string_view source);

// The text a C file's FILE node keeps them in, with the file's
// configuration alternatives (config_alternatives.h): "#define a b;#else
// c d", "" for neither. Each reader takes its own part of such a text and
// none of any other text.
// The third part, "#word32 12 40", holds the rows of the file's function
// definitions a 64-bit build leaves out (`#if BITS_PER_LONG == 32`), so
// that of two twins the other is the one a call runs.
std::string encode_c_file_names(const std::vector<std::string>& macros, const std::vector<std::string>& alternatives,
                                const std::vector<std::uint64_t>& narrow_rows = {});
std::vector<std::string_view> decode_macro_names(std::string_view text);
std::vector<std::string_view> decode_alternative_names(std::string_view text);
std::vector<std::uint64_t> decode_narrow_rows(std::string_view text);

// The function-like macros the file defines whatever the build (as
// unconditional_macro_names reads them) whose body calls one of its
// parameters as a function, each as "NAME:place" (zero-based), in the
// order of their definitions: `#define TEST_CASE(NAME) do { if
// (prepareTest(#NAME)) { NAME(); } } while (false)` is "TEST_CASE:0", so
// `TEST_CASE(parses)` in a file that sees it calls `parses`. A macro that
// hands a parameter on to another of the file's that calls it calls it
// too. Names with a lower-case letter count as well, though only their
// own file's invocations are followed (add_macro_argument_calls).
// On a configured tree, the branch the build compiles of a conditional
// whose tests it decides counts as outside it, as for macro_body_calls.
std::vector<std::string> argument_calling_macros(std::string_view source,
                                                 const BuildConfiguration* configuration = nullptr);

// The function-like macros the file defines whatever the build whose body
// pastes one of its parameters between written parts into a name it calls,
// or that ends its body and is called by the parentheses after the
// invocation, each as "NAME:place=prefix+suffix": Linux's `guard(_name)` is
// `CLASS(_name, ..)`, which ends in `class_##_name##_constructor`, so
// `guard(mutex)(&m)` calls `class_mutex_constructor`
// ("guard:0=class_+_constructor"). They go into the part below with the
// argument calls (a reader of those alone passes them over).
std::vector<std::string> argument_pasting_macros(std::string_view source,
                                                 const BuildConfiguration* configuration = nullptr);
struct ArgumentPaste {
  std::string_view macro;
  std::size_t place = 0;
  std::string_view prefix, suffix;
};
std::vector<ArgumentPaste> decode_argument_pastes(std::string_view text);

// Their part of a FILE node's text ("#call TEST_CASE:0 CHECK:1", "" for
// none), which follows the file's other parts after a ';'; the decoder
// finds it among parts of any kind, each entry as its name and place.
std::string encode_argument_calls(const std::vector<std::string>& macros);
std::vector<std::pair<std::string_view, std::size_t>> decode_argument_calls(std::string_view text);

// The function-like macros the file defines whatever the build, each as
// "NAME=a,b" with the names its body calls, in the order of their
// definitions: Linux's `#define raw_spin_lock(lock) _raw_spin_lock(lock)`
// is "raw_spin_lock=_raw_spin_lock", so a file that sees it and calls
// `raw_spin_lock` runs `_raw_spin_lock`. A name the body hands to one of
// `calling` (the file's argument_calling_macros) at a place that macro
// calls is called too (`#define test_bit(nr, addr) bitop(_test_bit, nr,
// addr)`), and so is the name it makes by pasting a written part to such a
// parameter (`bitop`'s `const##op(nr, addr)` makes `const_test_bit`); a
// parameter, and a name pasted otherwise or reached as a member, are not.
// After the names it calls, the bare names it reads as values, each after
// a '*' (`#define set_current_state(v) smp_store_mb(current->__state, v)`
// is "set_current_state=smp_store_mb,*current"): where the caller's file
// sees such a name as an object-like macro that calls, a use of this
// macro runs those calls too. Only names with a lower-case letter, longer
// than two letters and none of C's own words, are read so.
// A macro that calls nothing is listed too ("NAME="): a call of it, or a
// macro's call of it, runs no function of that name; `#define f(a) f(a)`,
// which leaves the function callable, is not, nor is a macro of capitals
// that calls nothing (no function shares such a name).
// A conditional whose every branch, an `#else` among them, defines the
// macro defines it whatever the build, calling what every one of those
// bodies calls (`#ifdef CONFIG_TRACE_IRQFLAGS` and its `#else` both have
// `local_irq_save` call `raw_local_irq_save`); so does `#ifndef NAME`
// around a definition of NAME, the fallback a build takes where nothing
// else defines it (asm-generic's `#ifndef WARN`). After them, each
// function-like macro a conditional alone defines, as "NAME?": which body
// runs there is the build's to say.
// An object-like macro of a lower-case name whose body calls something is
// listed too, its name after a '*' ("*current=get_current" of `#define
// current get_current()`): a function that reads the bare name runs those
// calls; on a configured tree so is one of capitals the tree's headers
// call through (BuildConfiguration::header_calling_constants: md's
// `IOPRIO_DEFAULT` of another header's `IOPRIO_PRIO_VALUE(..)`). A test of `__ASSEMBLY__` alone (`#ifndef __ASSEMBLY__`) is no
// condition to C, which never defines it: the branch C reads counts as
// outside it, the assembler's is read by nobody. So is one of `__KERNEL__`
// alone, which kbuild defines for every unit: its `#ifdef` branch counts
// as outside it, a uapi header's user-space side as read by nobody.
// On a configured tree (`configuration`, read from its autoconf.h), a
// branch whose test the build decides is no alternative: the one it
// compiles counts as outside the conditional (`preempt_disable` under
// `#ifdef CONFIG_PREEMPT_COUNT` calls `preempt_count_inc` there, `pr_debug`
// the dynamic debug's calls), those it leaves out define nothing.
// A C++ file's (`cpp`) bodies are read as C++'s: a name its body
// declares (a class-defining macro's `static void Run() {`) is no call,
// and a call written under a scope keeps it, without template arguments
// (`::testing::internal::SuiteApiResolver<T>::GetSetUpCaseOrSuite(..)` is
// "::testing::internal::SuiteApiResolver::GetSetUpCaseOrSuite"), unless a
// parameter or a pasted part makes the scope; a template's call with its
// arguments written ends in "<>" (`GetTypeId<T>()` is "GetTypeId<>").
std::vector<std::string> macro_body_calls(std::string_view source, const std::vector<std::string>& calling,
                                          const BuildConfiguration* configuration = nullptr, bool cpp = false);

// Their part of a FILE node's text ("#body NAME=a,b OTHER=c", "" for
// none), after the file's other parts; the decoder finds it among parts
// of any kind, a conditional macro as its "NAME?" with no names called,
// an object-like one as its "*NAME".
std::string encode_macro_bodies(const std::vector<std::string>& bodies);
std::vector<std::pair<std::string_view, std::vector<std::string_view>>> decode_macro_bodies(std::string_view text);

// A macro that both branches of a test of one name's definition alone
// define with bodies that differ (asm-generic's `#ifndef __WARN_FLAGS`
// ... `#else` of `__WARN_printf`, dynamic debug's `#ifdef DEBUG` of
// `DYNAMIC_DEBUG_BRANCH`) is listed by macro_body_calls three times:
// "NAME=..." with what both bodies call, the answer wherever the caller's
// files do not show which branch their build reads, then
// "NAME?TESTED=..." with the body read where TESTED is defined before the
// test and "NAME?!TESTED=..." with the other. Only a test at the file's
// own level counts (one inside an undecided branch is weighed with that
// branch), and never of a `CONFIG_` option, which the configuration says.
// A macro that a branch with no `#else` alone defines, its test requiring
// two or more names undefined, or one switch of capitals (linux/mm.h's `#if !defined(HASHED_PAGE_VIRTUAL)
// && !defined(WANT_PAGE_VIRTUAL)` of `page_address`, linux/hash.h's `#ifndef
// HAVE_ARCH_HASH_64` of `#define hash_64 hash_64_generic`), stays "NAME?" and is
// listed once more as "NAME?!A&B=..." with its body: read where none of
// the names is defined, the macro conditional anywhere else.
struct KeyedMacro {
  std::string_view name, tested;
  bool when_defined = true;
};
// Such an entry's macro name ("NAME?TESTED", "*NAME?!TESTED" keeps its
// '*' on the name); nullopt for any other.
std::optional<KeyedMacro> keyed_macro(std::string_view macro);

// What a C file defines where its includes can see it: the names
// `#define`s make before an `#include`, as "A,B<linux/module.h>" with the
// include's path as written ("A,B<" before the file's first include,
// which every include sees), and after the last include the names of
// switches alone (`#define DEBUG`, an empty body: a constant is no
// switch), as "NAME". A define in a branch the build may leave out, or
// taken back by an `#undef`, or before an include written otherwise, is
// "?NAME": made or not, somewhere. The include guard's own name is none; on a
// configured tree, the branches the build decides count as decided.
// Whether a caller's build defines the name a keyed macro's test reads is
// told from these (call_targets: Resolver::State::tested_defined).
std::vector<std::string> defines_around_includes(std::string_view source,
                                                 const BuildConfiguration* configuration = nullptr);
// Their part of a FILE node's text ("#before DEBUG< __WARN_FLAGS<asm-generic/bug.h"),
// after the file's other parts.
std::string encode_defines_around_includes(const std::vector<std::string>& defines);
struct DefineAroundIncludes {
  std::string_view name;
  std::string_view before_include;  // the include's path as written, "" for none
  bool before_every_include = false;
  bool after_includes = false;
  bool maybe = false;
};
std::vector<DefineAroundIncludes> decode_defines_around_includes(std::string_view text);

// The `static` functions of a configured tree's header that its build
// compiles by the configuration's word (build_configuration.h,
// decided_rows): "#built a b", "" for none, after the file's other parts.
std::string encode_built_inlines(const std::vector<std::string>& names);
std::vector<std::string_view> decode_built_inlines(std::string_view text);

// The quoted includes a C++ file makes only in branches that a build
// passing no `-D` of its switches leaves out (gtest-port.h's `#if
// GTEST_HAS_ABSL` around `"absl/flags/flag.h"`; unset_switch_facts with
// value tests), as written, each once. Such an include that names no file
// of the project is no gap in what its includers see: the build never
// reads it. Their part of a FILE node's text: "#unbuilt absl/flags/flag.h
// re2/re2.h", "" for none, after the file's other parts.
std::vector<std::string> includes_of_unset_switches(std::string_view source);
std::string encode_includes_of_unset_switches(const std::vector<std::string>& modules);
std::vector<std::string_view> decode_includes_of_unset_switches(std::string_view text);

// The function-like macros of a file whose definition the build reads (a
// debugging switch the file tests but never defines left unset, as
// debug_switch_facts reads it) drops an argument: its body never names the
// parameter, "M/1", or a variadic list from its place on, "M/0+" (nghttp2's
// `DEBUGF(...)` is `do {} while (0)` without DEBUGBUILD). A call written
// in that argument never runs. A macro the file takes back (`#undef`) and
// defines anew naming every parameter is "M/kept": from there on the
// file's own definition runs the arguments, whatever a header's dropped
// (lib/test_xarray.c's `XA_BUG_ON(xa, x)` over xarray.h's `do { } while
// (0)`). Their part of a FILE node's text: "#drops DEBUGF/0+ XA_BUG_ON/kept".
std::vector<std::string> argument_dropping_macros(std::string_view source);

// A FILE node text's part: `tag` and the words, "" for none; and the words
// of every part `tag` opens, found among every part (a C++ header's text
// opens with its types' parts).
std::string tagged_part(std::string_view tag, const std::vector<std::string>& words);
std::vector<std::string_view> tagged_part_words(std::string_view text, std::string_view tag);
std::string encode_argument_dropping_macros(const std::vector<std::string>& entries);
std::vector<std::string_view> decode_argument_dropping_macros(std::string_view text);

// A function-like macro the file defines for a stretch of its text only:
// its `#define` is taken back further down by an `#undef` or another
// `#define` of the name, before the branch of the conditional it lies in
// ends (Linux's `#define PN(F) SEQ_printf(m, .., SPLIT_NS(F))` inside a
// function's body, `#undef PN` after its last use). Every reader above
// leaves such a macro out, since no other file sees it; a call of it in
// the stretch runs what its body calls there. `rows` are zero-based,
// from the `#define`'s first row to the row of the directive that ends
// it; `called` and `read` are read as macro_body_calls reads a body.
struct ScopedMacro {
  std::string name;
  std::uint64_t first_row = 0, end_row = 0;
  std::vector<std::string> called, read;
};
std::vector<ScopedMacro> scoped_macros(std::string_view source);

// The names a C text calls as a macro's body is read: each written before
// a `(`, but a member's (`.NAME(`, `->NAME(`), a pasted or stringified
// one, and C's own words and the compiler's builtins; each once, in the
// order written.
std::vector<std::string> called_names(std::string_view text);

// The function-like macros the file defines as a loop's head, their body
// opening with `for (` or `while (` (`#define list_each(pos, head) for
// (pos = (head)->next; ..)`): an invocation followed by a statement is
// that loop. A name any of the file's definitions gives another body (a
// build's other branch) is left out, as is every object-like macro.
// Read from the text alone; pure.
std::vector<std::string> loop_head_macros(std::string_view source);

}  // namespace parser
