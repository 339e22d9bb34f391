// Which Go files the toolchain builds for the platform cvn runs on: a file
// named for another system or architecture (`file_plan9.go`,
// `zsys_windows_arm64.go`) is left out of the build, so a same-named
// definition of the platform's own file is the one its callers run.
#pragma once

#include <optional>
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
// architecture, "unix" on a Unix system, "gc", "cgo" and "go1.N" of each
// release up to `release` (19 for Go 1.19; every one when none is known);
// any other tag is unset. A malformed expression excludes nothing.
bool go_build_excludes(std::string_view expression, std::optional<int> release);
// The same with the release of the host's toolchain (host_go_release).
bool go_build_excludes_host(std::string_view expression);

// The minor release of the Go toolchain the host builds with (19 of
// go1.19.8), as the VERSION file of its root says: `$GOROOT`, else the
// folder above the `bin/` of the `go` the PATH finds first. None where no
// toolchain is installed: every `go1.N` tag is then set, as a current
// toolchain sets them. Read once, the first time it is asked for.
std::optional<int> host_go_release();

// Whether a definition of this file and signature is built elsewhere only.
inline bool go_definition_excludes_host(std::string_view path, std::string_view signature) {
  return go_file_name_excludes_host(path) || go_build_excludes_host(go_signature_build(signature));
}

}  // namespace parser
