// The open escalations of a squad: `<root>/.conductor/escalations.json`, one
// pretty JSON array of `Escalation` in order of creation, read and rewritten
// whole by the master loop, the squad commands and the dashboard (the last
// writer wins).
#pragma once

#include <filesystem>
#include <vector>

#include "base/error.h"
#include "conductor/escalation.h"

namespace squad {

std::filesystem::path escalations_path(const std::filesystem::path& root);

// The stored escalations; empty when the file is missing, unreadable or not
// an array of escalations.
std::vector<Escalation> load_escalations(const std::filesystem::path& root);

// Replaces the file with `escalations` through a temporary sibling, making
// `.conductor` when missing. A file there that does not read is kept aside
// first, so what it held is not lost. A failed write is "cannot write
// <path>: <error>".
base::Status save_escalations(const std::filesystem::path& root, const std::vector<Escalation>& escalations);

}  // namespace squad
