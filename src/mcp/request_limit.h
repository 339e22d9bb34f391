// How long one request may run before the transport answers it with a
// time-out: the session's default (120 s unless the carrier says other),
// a fixed span of its own, or no limit at all.
//
// Most methods keep the session default. A tool that chains child
// processes (a build, then its linter) or waits on purpose needs longer
// than that, or its report would never arrive; the tool table keeps such
// limits beside the handlers and `tools/call` answers from them.
#pragma once

#include <chrono>
#include <optional>

namespace mcp {

class RequestLimit {
 public:
  enum class Kind { SessionDefault, Fixed, None };

  static RequestLimit session_default() { return RequestLimit(Kind::SessionDefault, {}); }
  static RequestLimit fixed(std::chrono::milliseconds span) { return RequestLimit(Kind::Fixed, span); }
  static RequestLimit none() { return RequestLimit(Kind::None, {}); }

  Kind kind() const { return kind_; }
  // The span of a fixed limit; zero for the other kinds.
  std::chrono::milliseconds span() const { return span_; }

  // The limit in force given the session's default; none when the request
  // may run for as long as it takes.
  std::optional<std::chrono::milliseconds> resolve(std::chrono::milliseconds session_default) const {
    switch (kind_) {
      case Kind::SessionDefault: return session_default;
      case Kind::Fixed: return span_;
      case Kind::None: return std::nullopt;
    }
    return session_default;
  }

  bool operator==(const RequestLimit&) const = default;

 private:
  RequestLimit(Kind kind, std::chrono::milliseconds span) : kind_(kind), span_(span) {}
  Kind kind_;
  std::chrono::milliseconds span_;
};

}  // namespace mcp
