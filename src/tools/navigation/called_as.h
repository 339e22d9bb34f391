// The definition a name no node bears is called as: a module's default
// export imported under another name (`import getFileTypeIcon from
// './getFileTypeIcon'` of `export default function getIconByMime`). Asked
// by the imported name, "who calls it" and "what does a change touch"
// answer for that definition, since every call of the name reaches it.
//
// The caller holds the backend's shared lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/backend.h"

namespace handlers_core {

// The one definition every call of `name` is linked to, when no node is
// named `name` and that definition bears another name.
std::optional<backend::NodeRow> definition_called_as(const backend::Backend& graph, std::string_view name);

// The line that tells the answer is the definition's: "No definition is
// named 'X': its calls are linked to 'Y' (file:line), ...".
std::string called_as_lead(std::string_view name, const backend::NodeRow& definition);

}  // namespace handlers_core
