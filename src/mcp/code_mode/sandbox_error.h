// How one sandboxed script run failed, and the text an agent sees for it.
#pragma once

#include <chrono>
#include <string>

namespace sandbox {

struct SandboxError {
  enum class Kind { InitFailed, Js, Timeout, MemoryLimit };

  Kind kind = Kind::Js;
  std::string text;                       // InitFailed and Js
  std::chrono::nanoseconds time_limit{};  // Timeout

  static SandboxError init_failed(std::string text) { return {Kind::InitFailed, std::move(text), {}}; }
  static SandboxError js(std::string text) { return {Kind::Js, std::move(text), {}}; }
  static SandboxError timeout(std::chrono::nanoseconds limit) { return {Kind::Timeout, {}, limit}; }
  static SandboxError memory_limit() { return {Kind::MemoryLimit, {}, {}}; }

  // "sandbox init failed: …", "JS error: …", "timeout after 30s",
  // "memory limit exceeded".
  std::string display() const;
};

// A duration with its unit, the way the timeout text writes it: "30s",
// "1.5s", "250ms", "0ns".
std::string format_duration(std::chrono::nanoseconds duration);

}  // namespace sandbox
