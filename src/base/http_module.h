// Opening the HTTP server module (see http_serving.h).
//
// The module's bytes are part of this program (placed there at build time),
// so cvn stays one file: an update or a package replaces the executable
// alone, and no module of another build can be left beside it. They are
// loaded from an anonymous memory file; where the system refuses to run
// code from one, from a private temporary folder (mode 0700) removed as soon
// as the module is open. The module stays open for the life of the process.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "base/http_serving.h"

namespace base::http {

// The module carried by this program, opened on the first call; later calls
// give the same table or the same error. The error reads "could not load the
// HTTP server module: <why>".
Result<const ModuleTable*> embedded_module();

// A module from a file, checked the same way (entry point, version, the
// shapes of the values that cross). For tests and diagnostics.
Result<const ModuleTable*> open_module_file(const std::filesystem::path& file);

// Module bytes loaded the way the embedded ones are where the system
// refuses code from a memory file: through a file in a fresh private folder
// under TMPDIR (else /tmp), both removed once the module is open. For tests.
Result<const ModuleTable*> open_module_bytes_from_temporary_file(std::string_view bytes);

}  // namespace base::http
