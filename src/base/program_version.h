// The running program's version text: the one place it is written, so the
// command line's `--version`, the update check, the doctor and the crash
// reports can never disagree about which release is running.
#pragma once

namespace base {

inline constexpr const char* kProgramVersion = "0.9.183";

}  // namespace base
