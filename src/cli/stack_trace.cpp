/*
 * Captures raw return addresses with backtrace() and fills each frame from the matching text line
 * of backtrace_symbols(). The address is recorded even when no module or function can be read.
 */
#include "cli/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <fmt/format.h>

namespace crash_report {
namespace {

constexpr int kMaxFrames = 128;

std::string demangle(const std::string& name) {
  int status = 0;
  // The result is a malloc'd buffer that must be freed here. A name that is not a mangled C++ one,
  // such as "main", fails with a status and is returned unchanged.
  char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status != 0 || readable == nullptr) return name;
  std::string out(readable);
  std::free(readable);
  return out;
}

// backtrace_symbols() lines look like "module(symbol+0x1f) [0x55...]".
void read_symbol_line(std::string_view line, StackFrame& frame) {
  size_t open = line.find('(');
  size_t close = line.find(')', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || close == std::string_view::npos) {
    frame.module = std::string(line.substr(0, line.find(' ')));
    return;
  }
  frame.module = std::string(line.substr(0, open));
  std::string_view symbol = line.substr(open + 1, close - open - 1);
  // Drops the offset: "_Z3runv+0x1f" leaves "_Z3runv", shown as "run()". For "app(+0x1f)" nothing
  // is left and function stays empty.
  symbol = symbol.substr(0, symbol.find('+'));
  if (!symbol.empty()) frame.function = demangle(std::string(symbol));
}

}  // namespace

std::vector<StackFrame> capture_stack_trace(int skip) {
  void* addresses[kMaxFrames];
  int count = ::backtrace(addresses, kMaxFrames);
  char** symbols = ::backtrace_symbols(addresses, count);
  std::vector<StackFrame> frames;
  for (int i = skip + 1; i < count; ++i) {  // +1: this function
    StackFrame frame;
    frame.instruction_addr = fmt::format("{}", addresses[i]);
    if (symbols != nullptr) read_symbol_line(symbols[i], frame);
    frames.push_back(std::move(frame));
  }
  // The strings live in the same block as the pointer array, so one free releases them all; a null
  // result is fine too.
  std::free(symbols);
  return frames;
}

}  // namespace crash_report
