// Which Go files the toolchain builds for the platform cvn runs on: a file
// named for another system or architecture (`file_plan9.go`,
// `zsys_windows_arm64.go`) is left out of the build, so a same-named
// definition of the platform's own file is the one its callers run.
#pragma once

#include <string>
#include <string_view>

namespace parser {

// Whether a Go file's name leaves it out of the build on this platform.
bool go_file_name_excludes_host(std::string_view path);

// The expression of a Go file's `//go:build` line ("aix || darwin"), read
// from the comments before its package clause, else that of its
// `// +build` lines written as one; "" when it has none.
std::string go_build_line(std::string_view source);

// A Go definition's signature keeps its file's build expression after
// this mark (the declaration line, then " //go:build aix || darwin"): a
// same-named definition of a file built here is the one its callers run.
inline constexpr std::string_view kGoBuildMark = " //go:build ";
// The declaration alone, and the build expression alone ("" for none).
std::string_view go_declaration(std::string_view signature);
std::string_view go_signature_build(std::string_view signature);

// Whether a build expression leaves its file out of the build on this
// platform, with the toolchain's default tags: the system, the
// architecture, "unix" on a Unix system, "gc", "cgo" and every "go1.N";
// any other tag is unset. A malformed expression excludes nothing.
bool go_build_excludes_host(std::string_view expression);

// Whether a definition of this file and signature is built elsewhere only.
inline bool go_definition_excludes_host(std::string_view path, std::string_view signature) {
  return go_file_name_excludes_host(path) || go_build_excludes_host(go_signature_build(signature));
}

}  // namespace parser
