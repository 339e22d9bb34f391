// `cvn forget <PROJECT>`: removes one project from the user's registry,
// found by name, path, path fragment or list number. The project's folder
// and graph data are never touched.
#pragma once

#include <string_view>

#include "base/error.h"

namespace dispatch {

// A key that matches nothing is reported on standard error with success;
// only a failed save is an error.
base::Status run_forget(std::string_view key);

}  // namespace dispatch
