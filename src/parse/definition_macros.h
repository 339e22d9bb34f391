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
// `bpf_map_lookup_elem` is `bpf_map_lookup_elem` itself.
std::optional<std::string> macro_defined_name(std::string_view macro, std::string_view first_argument);

// The name of the test case a GoogleTest macro defines (`TEST(Suite,
// Name) { body }`, `TEST_F`, `TEST_P`, `TYPED_TEST`, `TYPED_TEST_P`):
// `Suite.Name`, GoogleTest's own full name, as its runner and ctest list
// it; none for any other macro or arguments that are no two names.
std::optional<std::string> test_case_name(std::string_view macro, std::string_view suite, std::string_view name);

}  // namespace parser
