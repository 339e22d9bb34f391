// See action_record.h.
#include "remote/action_record.h"

namespace remote {

base::Result<std::vector<ActionDef>> read_action_list(std::string_view text) {
  return records::from_text<std::vector<ActionDef>>(text);
}

nlohmann::json action_value(const ActionDef& action) { return records::to_value(action); }

nlohmann::json action_list_value(const std::vector<ActionDef>& actions) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& action : actions) list.push_back(action_value(action));
  return list;
}

}  // namespace remote
