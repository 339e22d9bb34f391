// Plan titles in replies; see plan_title_shown.h.
#include "tools/workflow/plan_title_shown.h"

#include "base/text.h"

namespace handlers_plan {

std::string shown_plan_title(std::string_view title, std::size_t characters) {
  return base::one_line_preview(title, characters);
}

}  // namespace handlers_plan
