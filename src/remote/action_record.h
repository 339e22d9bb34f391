// `ActionDef`: one named shell action that the project owner declares in
// `.cvn/actions.json` and that the console may ask to run by name. The
// console never sends a command line itself.
//
// Only the form lives here; the loader's limits (file size, number of
// actions, the form of names, command length) and the runner are the
// agent's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace remote {

struct ActionDef {
  std::string name;
  std::string command;
  std::optional<std::string> description;
  std::optional<bool> danger;

  friend bool operator==(const ActionDef&, const ActionDef&) = default;
};

// The whole text of `.cvn/actions.json`: a JSON array of actions.
base::Result<std::vector<ActionDef>> read_action_list(std::string_view text);

// An action as it goes into the console's action list: a dynamic object
// (keys sorted), `description` and `danger` only when present.
nlohmann::json action_value(const ActionDef& action);
nlohmann::json action_list_value(const std::vector<ActionDef>& actions);

}  // namespace remote

template <>
struct records::RecordSchema<remote::ActionDef> {
  static constexpr std::string_view name = "ActionDef";
  static auto fields() {
    using R = remote::ActionDef;
    return std::make_tuple(field("name", &R::name), field("command", &R::command),
                           field("description", &R::description).optional().skip_when_absent(),
                           field("danger", &R::danger).optional().skip_when_absent());
  }
};
