// The current thread's call stack, for crash reports. Uses the C library's
// backtrace(): cheap, needs no debug information, and gives return
// addresses with the symbol names the dynamic symbol table knows.
//
// Allocates; meant for the panic path, not for signal handlers.
#pragma once

#include <string>
#include <vector>

namespace crash_report {

struct StackFrame {
  std::string instruction_addr;  // "0x..."
  std::string function;          // demangled when possible, else empty
  std::string module;            // the binary or shared library, else empty
};

// Innermost frame first; `skip` frames of the caller's own are left out.
std::vector<StackFrame> capture_stack_trace(int skip = 0);

}  // namespace crash_report
