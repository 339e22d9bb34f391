#include "conductor/escalation.h"

#include <chrono>

#include "base/uuid.h"

namespace squad {
namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Escalation Escalation::create(std::string agent, std::string kind, std::string question,
                              std::optional<std::string> suggested, std::optional<double> confidence) {
  return Escalation{base::new_uuid_v4(), std::move(agent), std::move(kind), std::move(question),
                    std::move(suggested), confidence, now_seconds()};
}

}  // namespace squad
