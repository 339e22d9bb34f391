// Which Go files the toolchain builds for the platform cvn runs on: a file
// named for another system or architecture (`file_plan9.go`,
// `zsys_windows_arm64.go`) is left out of the build, so a same-named
// definition of the platform's own file is the one its callers run.
#pragma once

#include <string_view>

namespace parser {

// Whether a Go file's name leaves it out of the build on this platform.
bool go_file_name_excludes_host(std::string_view path);

}  // namespace parser
