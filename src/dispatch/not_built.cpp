#include "dispatch/not_built.h"

namespace dispatch {

base::Status not_built(const std::string& command_word) {
  return base::fail("`cvn {}` is not available in this build yet", command_word);
}

}  // namespace dispatch
