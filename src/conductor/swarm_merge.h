// The swarm merge: each agent branch of the roster is weighed by the
// semantic gate against the base branch; branches with conflicts at or
// above the threshold are held back, the others merged (with `run`) one
// after another, the gate's base refreshed after each merge so later
// branches meet the code that now includes the earlier ones.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "conductor/conductor_records.h"
#include "conductor/premerge_gate.h"

namespace conductor {

// `run_flag` is the option of the command that merges for real, named in
// the preview's header.
base::Result<std::string> swarm_merge(const std::filesystem::path& root, std::string_view base,
                                      ConflictSeverity threshold, bool run, const ContractLister& lister,
                                      std::string_view run_flag = "--run");

}  // namespace conductor
