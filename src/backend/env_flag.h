// Boolean environment switches (CV_DFG, CV_CFG, CV_TAINT, ...), read at the
// moment they are used so a change takes effect without a restart.
#pragma once

#include <string_view>

namespace backend {

// False when the variable's trimmed, lower-cased value is "0", "no", "off"
// or "false"; true otherwise, including unset, empty and not UTF-8.
bool env_flag_on(std::string_view name);

}  // namespace backend
