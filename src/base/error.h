// The program-wide error value and Result<T>.
//
// An Error is a message plus the chain of causes below it, outermost first.
// Callers add context on the way up with `context()`, which pushes the current
// message down into the causes. Errors are values: no exception crosses a
// module boundary.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace base {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, std::vector<std::string> causes)
      : message_(std::move(message)), causes_(std::move(causes)) {}

  const std::string& message() const { return message_; }
  // Causes below the message, outermost first.
  const std::vector<std::string>& causes() const { return causes_; }

  // A new error whose message is `outer` and whose first cause is this error.
  Error context(std::string outer) const&;
  Error context(std::string outer) &&;

  // Message and causes joined by ": " on one line (for logs and tool texts).
  std::string one_line() const;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

template <typename T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

template <typename... A>
std::unexpected<Error> fail(fmt::format_string<A...> format, A&&... args) {
  return std::unexpected<Error>(Error(fmt::format(format, std::forward<A>(args)...)));
}

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// Adds context to a failed result and passes a successful one through.
template <typename T>
Result<T> with_context(Result<T> result, std::string outer) {
  if (result) return result;
  return std::unexpected<Error>(std::move(result.error()).context(std::move(outer)));
}

}  // namespace base
