// The squad's status table for `ls` and the grid window that tiles every
// agent's pane into one window with typing mirrored to all of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conductor/squad_routines.h"

namespace squad {

struct StatusRow {
  std::string agent;
  std::string branch;
  std::string work;
  std::string status;
  std::uint64_t number = 0;
  std::uint64_t changed = 0;
};

std::string render_status_table(std::string_view session, bool live, const std::vector<StatusRow>& rows);

// The number of agent panes joined.
base::Result<size_t> grid(std::string_view session, const std::vector<SwarmAgent>& agents);

}  // namespace squad
