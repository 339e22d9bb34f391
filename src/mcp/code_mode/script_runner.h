// Runs one JavaScript program in the embedded QuickJS engine under fixed
// limits. Every run gets a runtime and a context of its own, created for it
// and destroyed after it, so nothing one script defines or exhausts is seen
// by the next. A run is synchronous and confined to the calling thread;
// concurrent runs on different threads share only what their hosts reach.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/code_mode/code_mode_host.h"
#include "mcp/code_mode/sandbox_error.h"

struct JSContext;

namespace sandbox {

struct SandboxLimits {
  std::uint64_t memory_limit_bytes = 0;
  std::uint64_t max_stack_bytes = 0;       // 0 switches the stack check off
  std::chrono::nanoseconds time_limit{};   // counted from the runtime's creation
};

// What code mode and the remote task runner both use.
inline constexpr SandboxLimits kScriptToolLimits{268'435'456, 1'048'576, std::chrono::seconds(30)};

// The most recent failure of a host call in this run, shared between the host
// function and the classification of an uncaught exception.
class LastToolErrorSlot {
 public:
  void store(std::string text);
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
};

using ScriptResult = std::expected<std::string, SandboxError>;

// Fresh runtime with the limits, interrupt handler, full context and an
// empty slot, then `run_in_context`. Gives the script's value as JSON text
// ("null" when it returns nothing).
ScriptResult run_script(std::string_view code, std::string_view preamble,
                        std::shared_ptr<CodeModeHost> host, const SandboxLimits& limits);

// Defines `__cvn_call`, evaluates the preamble, then the code as the body of
// a function whose value is serialised with JSON.stringify.
ScriptResult run_in_context(JSContext* context, CodeModeHost& host, LastToolErrorSlot& slot,
                            std::string_view preamble, std::string_view code,
                            std::chrono::nanoseconds time_limit);

}  // namespace sandbox
