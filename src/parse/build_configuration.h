// The build configuration of a configured C tree: the `CONFIG_` values a
// Kconfig build writes to `include/generated/autoconf.h` (Linux after
// `make defconfig` or `make oldconfig`). Where one is there, the branches
// of a conditional that test only those values are the build's choice,
// not two alternatives: `#ifndef CONFIG_GENERIC_IOMAP` around an inline
// fallback that x86 never compiles, the `#else` stub of `sysfs_emit`, the
// 32-bit twin of a function under `#if BITS_PER_LONG == 32`. The graph of
// such a tree is read with the branches the build leaves out blanked, so
// their definitions, includes and calls are none of its own.
//
// A condition that tests anything else (`__KERNEL__`, a macro of a header,
// `MODULE`, arithmetic) keeps every branch, as without a configuration.
// Pure: the text comes in, the caller reads the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace parser {

struct BuildConfiguration {
  // `CONFIG_X` -> its value as written ("1", "0x1000", "\"text\""); an
  // option set to `m` is written as `CONFIG_X_MODULE 1` alone.
  std::unordered_map<std::string, std::string> values;
  // Identifies the values, for whoever keeps graphs read with them.
  std::string digest;
  // Whether an option `values` does not list is off (a build's whole
  // configuration) or unknown (a few facts of a build, word_size_facts).
  bool complete = true;
  // Names the build is known to define ("1") or not, beside the `CONFIG_`
  // options: the compiler's own macros for the host it builds on.
  std::unordered_map<std::string, bool> host_macros;
  // The names of capitals the tree's headers define as object-like macros
  // whose body calls a function (x86's `TASK_SIZE`, `IOPRIO_DEFAULT`): a
  // C body's read of one runs those calls, where a read of any other
  // constant runs nothing (parser::calling_constants). Part of `digest`.
  std::unordered_set<std::string> header_calling_constants;
};

// What every 64-bit Linux build of a tree says, whatever else it sets:
// `CONFIG_64BIT`, so `BITS_PER_LONG` is 64, and the compiler's host
// macros (`__linux__`, `__unix__` defined; `_WIN32`, `__APPLE__`,
// `_MSC_VER`, the BSDs', Solaris's and AIX's not). A tree with no
// configuration is read as x86-64 Linux's, as its `<asm/...>` headers
// are, so a definition under `#if BITS_PER_LONG == 32` or `#if
// defined(__APPLE__)` is the twin that build leaves out.
const BuildConfiguration& word_size_facts();

// What a C++ source's own build says without a configuration: the facts
// of word_size_facts, and every build switch the source tests
// (`#ifdef BT_USE_DOUBLE_PRECISION`, `defined(USE_FAST_MATH)`) but never
// defines itself is off, as in a build that passes no `-D` of it, so of
// a function written once per branch (`btSqrt` of double and of single
// precision) the other branch's is the one a call runs. Names that begin
// with `_` are the compiler's and stay unknown, but for the host's. With
// `value_tests`, a name a `#if`/`#elif` reads for its value (`#if
// GTEST_HAS_ABSL`) and the file never defines counts as such a switch too,
// as the preprocessor reads an undefined name as 0.
BuildConfiguration unset_switch_facts(std::string_view source, bool value_tests = false);

// The debugging switches a C source tests and never defines itself
// (`#ifdef STREAM_DEP_DEBUG`, `RPC_DEBUG_DATA`: a name holding `DEBUG`),
// off as in a build that passes no `-D` of them; nothing else is known.
// A project's configure step sets its `HAVE_` and `USE_` switches in a
// header the tree may not hold, but turns on no debugging one unasked.
// Kconfig's options are the configuration's, and the plain `DEBUG` and
// `NDEBUG` are what builds pass most often: those stay unknown.
BuildConfiguration debug_switch_facts(std::string_view source);

// Whether a source tests anything word_size_facts knows (the word size or
// a host macro), so its left-out rows are worth reading.
bool tests_word_size_facts(std::string_view source);

// The configuration `autoconf.h`'s text defines; nullopt when it defines
// no `CONFIG_` value (no Kconfig header).
std::optional<BuildConfiguration> read_autoconf(std::string_view text);

// Whether a `#if`/`#elif` expression holds in the build: true, false, or
// nullopt when it tests what the configuration does not say. Understood:
// `CONFIG_` names (an absent one is 0), `defined`, `IS_ENABLED`,
// `IS_BUILTIN`, `IS_MODULE`, `IS_REACHABLE`, `BITS_PER_LONG` (from
// `CONFIG_64BIT`, as asm-generic/bitsperlong.h defines it), `NR_CPUS`
// (`CONFIG_NR_CPUS`, or 1, as linux/threads.h does), `NODES_SHIFT` and
// `MAX_NUMNODES` (from `CONFIG_NODES_SHIFT`, as linux/numa.h does), integers,
// `! && || == != < > <= >=` and parentheses.
std::optional<bool> condition_holds(std::string_view expression, const BuildConfiguration& configuration);

// The source with every line of the branches the build leaves out
// blanked to spaces, offsets and lines kept (the conditional directives
// themselves stay); nullopt when the build leaves nothing out.
std::optional<std::string> without_left_out_branches(std::string_view source, const BuildConfiguration& configuration);

// The source with the tests its own text settles read as settled: a
// `#ifdef NAME`, `#ifndef NAME` or `#if [!]defined(NAME)` after the file's
// own `#define NAME` or `#undef NAME`, made where every build makes it
// (outside every conditional but the include guard) with no `#include`
// between (a header could change it) and no other define or undefine of
// the name. radeon's atom.c writes `#define ATOM_DEBUG` above `#ifdef
// ATOM_DEBUG`'s `SDEBUG`; regmap.c `#undef LOG_DEVICE` above `#ifdef
// LOG_DEVICE`'s twin of `regmap_should_log`. A `#if 0` or `#if 1` is
// settled by its own text, in every build (i915's intel_sdvo.c keeps a
// dump function under `#if 0`); its directives stay, a declaration's end
// for the grammar, but inside a list (after a `{` or `,`: lg2160.c's
// initializer of `#if 0` / `#else` elements), where no directive can
// stand for the grammar. The branches left out are
// blanked, and so are the settled conditional's own directives, so that
// every reader of the file's conditionals sees the branch compiled as
// written outside them (offsets and lines kept; an `#elif` after a
// settled false branch becomes the `#if` it then is). nullopt when the
// file settles no test of its own.
std::optional<std::string> without_branches_the_file_settles(std::string_view source);

// without_left_out_branches, and the directives of every conditional the
// configuration decides whole blanked too, so that the branch compiled
// reads as the plain lines it is to the build (one test it cannot decide
// keeps all of that conditional's directives). nullopt when nothing is
// blanked.
std::optional<std::string> as_the_build_compiles(std::string_view source, const BuildConfiguration& configuration);

// The rows (zero-based) of the lines that without_left_out_branches
// blanks, in order.
std::vector<std::uint64_t> left_out_rows(std::string_view source, const BuildConfiguration& configuration);

// The rows (zero-based) of the lines the build compiles because the
// configuration says so: inside a branch whose test it decides (`#ifdef
// CONFIG_KCSAN`'s `#else`), every conditional around them decided or the
// file's include guard. A header's `static inline` there is what the build
// compiles, never the stand-in of a source's definition that build leaves
// out (kernel/kcsan/core.c's `kcsan_atomic_next` without CONFIG_KCSAN).
std::vector<std::uint64_t> decided_rows(std::string_view source, const BuildConfiguration& configuration);

}  // namespace parser
