// The swarm merge: each agent branch of the roster is weighed by the
// semantic gate against the base branch; branches with conflicts at or
// above the threshold are held back, the others merged (with `run`) one
// after another, the gate's base refreshed after each merge so later
// branches meet the code that now includes the earlier ones.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "conductor/conductor_records.h"
#include "conductor/premerge_gate.h"

namespace conductor {

// The report's text and its counts: a merge that held branches back is
// no success for the command that asked for it.
struct SwarmMergeReport {
  std::string text;
  std::size_t merged = 0;
  std::size_t blocked = 0;
  // Branches the base already held whole: nothing was merged of them.
  std::size_t already_merged = 0;
};

// `run_flag` is the option of the command that merges for real, named in
// the preview's header.
base::Result<SwarmMergeReport> swarm_merge(const std::filesystem::path& root, std::string_view base,
                                      ConflictSeverity threshold, bool run, const ContractLister& lister,
                                      std::string_view run_flag = "--run");

}  // namespace conductor
