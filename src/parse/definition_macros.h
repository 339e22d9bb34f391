// Functions defined through a macro: kernel-style code writes its system
// calls and its BPF helpers as `SYSCALL_DEFINE3(openat, int, dfd, ...)
// { body }` and `BPF_CALL_2(bpf_map_lookup_elem, struct bpf_map *, map,
// void *, key) { body }`. The grammar reads the head as a call statement
// followed by a bare block; the function the macro defines is still the
// one users look for, under the name the expansion gives it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The name of the function a definition macro call defines, given the
// macro's name and its first argument; none when `macro` is no definition
// macro. `SYSCALL_DEFINE3` + `openat` is `sys_openat` (the symbol the
// kernel's own traces, stack dumps and documentation use),
// `COMPAT_SYSCALL_DEFINE2` + `utime` is `compat_sys_utime`, `BPF_CALL_2` +
// `bpf_map_lookup_elem` is `____bpf_map_lookup_elem`, the function holding
// the body (see macro_wrapper for `bpf_map_lookup_elem` itself).
std::optional<std::string> macro_defined_name(std::string_view macro, std::string_view first_argument);

// The function a definition macro's expansion writes before the one it
// defines, which calls that one: the kernel's `SYSCALL_DEFINE1`..`6`
// (and the compat ones) make `__se_sys_openat`, taking every argument as a
// `long`, whose body calls the written body as `__do_sys_openat`. The
// syscall table reaches the body only through it, so it is its caller.
// `BPF_CALL_0`..`5` make `bpf_map_lookup_elem` of five `u64` registers,
// calling the body as `____bpf_map_lookup_elem`. None for other macros,
// and for `SYSCALL_DEFINE0`, whose stubs are aliases of the body.
struct MacroWrapper {
  std::string name;       // `__se_sys_openat`
  std::string body_name;  // the defined function as the wrapper calls it: `__do_sys_openat`
};
std::optional<MacroWrapper> macro_wrapper(std::string_view macro, std::string_view first_argument);

// Whether `name` is the wrapper a system call's definition macro writes
// (`__se_sys_openat`, `__se_compat_sys_utime`): the syscall table, which
// the build generates, is what calls it, so no source names it.
bool is_syscall_wrapper_name(std::string_view name);

// The name of the test case a GoogleTest macro defines (`TEST(Suite,
// Name) { body }`, `TEST_F`, `TEST_P`, `TYPED_TEST`, `TYPED_TEST_P`):
// `Suite.Name`, GoogleTest's own full name, as its runner and ctest list
// it; none for any other macro or arguments that are no two names.
std::optional<std::string> test_case_name(std::string_view macro, std::string_view suite, std::string_view name);

// Whether `macro` makes a test case of the block written after it and
// names the case by a description in text (`TEST_CASE("parses dates",
// "[date]") { body }`, `SCENARIO`, `TEST_CASE_METHOD(Fixture, "..")`,
// the template cases and doctest's `TEST_CASE_FIXTURE`), with or without
// the `CATCH_` or `DOCTEST_` prefix a build may ask for. The description
// is what the runner lists and filters by, so it names the case.
bool is_described_test_macro(std::string_view macro);

// The name of a described test case given its description as written
// inside the quotes: the description in its quotes, which no call's name
// can be (a case described "XmlEncode" is never the class XmlEncode that
// another file constructs). One written without one (`TEST_CASE()`) is
// anonymous, as its runner calls it.
std::string described_test_case_name(std::string_view description);

}  // namespace parser
