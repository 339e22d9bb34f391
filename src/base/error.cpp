/*
 * Grows an error's cause chain by putting the current message ahead of the older causes, which
 * keeps them outermost first; the const overload works on a copy and leaves its source unchanged.
 */
#include "base/error.h"

namespace base {

Error Error::context(std::string outer) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

Error Error::context(std::string outer) && {
  std::vector<std::string> causes;
  causes.reserve(causes_.size() + 1);
  causes.push_back(std::move(message_));
  for (auto& cause : causes_) causes.push_back(std::move(cause));
  return Error(std::move(outer), std::move(causes));
}

std::string Error::one_line() const {
  std::string text = message_;
  for (const auto& cause : causes_) {
    text += ": ";
    text += cause;
  }
  return text;
}

}  // namespace base
