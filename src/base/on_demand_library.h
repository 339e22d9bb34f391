// A shared library opened on the first call of one of its entry points.
//
// Libraries that only some commands need (TLS, digests, SQLite, Markdown)
// are not linked: each one costs every process its loading and relocation,
// the hook commands agents run on every tool call included. Their entry
// points are defined by us instead and forward through this opener; the
// macros below check each definition against the library's own prototype
// from its header.
#pragma once

#include <mutex>

namespace base {

class OnDemandLibrary {
 public:
  explicit constexpr OnDemandLibrary(const char* file) : file_(file) {}
  OnDemandLibrary(const OnDemandLibrary&) = delete;
  OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

  // The entry point `name`; null when the library cannot be opened or lacks
  // it. The first call opens the library, once for the process.
  void* symbol(const char* name);
  const char* file() const { return file_; }
  // Why the library could not be opened; empty when it opened or before the
  // first call.
  const char* error() const { return error_; }

 private:
  const char* file_;
  void* handle_ = nullptr;
  // A fixed buffer keeps the object trivially destructible: entry points
  // may still be called while other static objects are being destroyed.
  char error_[256] = {};
  std::once_flag once_;
};

}  // namespace base

// The library's own `name`, looked up once for each forwarding definition.
#define CVN_ON_DEMAND_TARGET(library, name) \
  static const auto target = reinterpret_cast<decltype(&name)>((library).symbol(#name))

// Forwards to the library's `name`, or answers `failure` when it is missing.
#define CVN_ON_DEMAND_FORWARD(library, failure, name, ...) \
  CVN_ON_DEMAND_TARGET(library, name);                     \
  if (target == nullptr) return failure;                   \
  return target(__VA_ARGS__)

// Forwards a call without a result; nothing happens when it is missing.
#define CVN_ON_DEMAND_FORWARD_VOID(library, name, ...) \
  CVN_ON_DEMAND_TARGET(library, name);                 \
  if (target != nullptr) target(__VA_ARGS__)
