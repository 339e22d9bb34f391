// `cvn list`: the user's project registry as a numbered table, and the
// text layout of its rows (names and paths cut to fit their columns).
#pragma once

#include <string>

#include "base/error.h"
#include "workspace/project_registry_record.h"

namespace dispatch {

// The whole text `cvn list` prints for a registry.
std::string list_text(const workspace::ProjectRegistry& registry);

// Never fails: a registry that does not read shows as empty.
base::Status run_list();

}  // namespace dispatch
