// `cvn squad tui`: the squad dashboard on the current folder.
#pragma once

#include "base/error.h"

namespace dispatch {

base::Status run_squad_tui();

}  // namespace dispatch
