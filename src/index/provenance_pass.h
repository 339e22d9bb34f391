// The provenance pass of the index road: a file that a coding agent wrote
// through the refactoring tools (a line of `<root>/.cvn/provenance.jsonl`
// with author type "agent") gets one author node per agent and an
// AUTHORED_BY edge from its FILE node.
//
// The log is read once per project and modification time into a
// process-wide cache (`AgentMarkCache`) behind a read/write lock; paths of
// the log and of the indexed file are compared in the stored form
// ("./src/a.rs"), so "src/a.rs" in the log marks "./src/a.rs". Safe from
// any thread.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/code_records.h"

namespace provenance {

std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> read_agent_marks(
    std::string_view file_path, const std::filesystem::path& root);

}  // namespace provenance
