/*
 * Reads the `edits` array into EditSpec values through the generic records codec.
 */
#include "tools/refactor/batch_edit_record.h"

namespace refactor {

base::Result<std::vector<EditSpec>> EditSpec::list_from_value(const nlohmann::json& edits) {
  return records::from_value<std::vector<EditSpec>>(edits);
}

}  // namespace refactor
