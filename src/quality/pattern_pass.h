// The pattern-reasoning pass after a full index run: clears the previous
// results, seeds the pattern catalogue, extracts the design signals of
// every type, runs the candidate rules and, when switched on, has a text
// model verify the candidates. Opt-in (`CV_PATTERNS`) and embedded store
// only. Every text placed in a script is escaped as a single-quoted
// literal; confidences are written with four decimals.
//
// Runs on the calling thread; progress lines go to standard error and
// begin with "[patterns] ".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "quality/pattern_signals.h"
#include "store/datalog_store.h"

namespace pattern_reasoning {

// The trimmed text is "1", or "on" / "true" in any letter case.
bool env_flag_truthy(std::string_view text);
// The variable read through env_flag_truthy; unset is off.
bool env_flag(const char* name);
bool verify_enabled();

// The pass when `CV_PATTERNS` is on and the backend is the embedded store;
// success at once otherwise.
base::Status run_if_enabled(const backend::Backend& backend, const std::filesystem::path& root);
base::Status run(datalog_store::DatalogStore& store, const std::filesystem::path& root);

// A single-quoted literal of the text, escaped.
std::string literal(std::string_view text);
// A confidence as a script number with exactly four decimals.
std::string four_decimals(double value);

// The `:put cg_signal` scripts of the rows, at most 500 rows each, in order.
std::vector<std::string> signal_batch_scripts(const std::vector<SignalRow>& rows);

struct InstanceRow {
  std::string id, pattern, anchor_node;
  double confidence = 0;
  std::string evidence_json, span, source;
};

// One script putting every row into `cg_pattern_instance`; nothing for an
// empty list.
base::Status put_instances(datalog_store::DatalogStore& store, const std::vector<InstanceRow>& rows);

base::Status singleton_rule(datalog_store::DatalogStore& store);
base::Status god_object_rule(datalog_store::DatalogStore& store);
base::Status builder_rule(datalog_store::DatalogStore& store);
base::Status factory_rule(datalog_store::DatalogStore& store);
base::Status strategy_rule(datalog_store::DatalogStore& store);
base::Status observer_rule(datalog_store::DatalogStore& store);
base::Status consolidate_rule(datalog_store::DatalogStore& store);

}  // namespace pattern_reasoning
