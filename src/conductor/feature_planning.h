// Where a feature belongs in the existing code, so that plans name real
// files and symbols: ranked locations (embedding similarity when the graph
// holds symbol embeddings, else keyword matches weighted by callers, never
// inside build output or dependency folders), a grounded markdown plan,
// and the split of a feature into subtasks that separate agents can do in
// parallel. A missing or failing text model never fails these: the plan
// falls back to the ranked code, the split to the whole feature.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conductor/conductor_records.h"

namespace conductor {

using Suggestion = LocationSuggestion;

// Best first, at most `limit`. Fails only when the repository's graph
// cannot be opened or its nodes listed.
base::Result<std::vector<Suggestion>> suggest_locations(const std::filesystem::path& root, std::string_view feature,
                                                        std::size_t limit);

// "# Plan: <feature>" and the model's plan, or the ranked code when no
// model answers.
base::Result<std::string> plan_feature(const std::filesystem::path& root, std::string_view feature);

// {title: F, description: "Implement: F"}.
Subtask default_subtask(std::string_view feature);

// At most max(maximum, 1) subtasks, never empty.
base::Result<std::vector<Subtask>> decompose_feature(const std::filesystem::path& root, std::string_view feature,
                                                     std::size_t maximum);

// The subtasks of a model's reply: the JSON array between its first "[" and
// its last "]", untitled ones dropped, at most `maximum`; nothing when the
// reply holds no usable array.
std::vector<Subtask> subtasks_from_reply(std::string_view reply, std::size_t maximum);

}  // namespace conductor
