// Small git and tmux probes that the conductor's swarm code and the agent
// squad share. None of them fails: each falls back to a fixed value, because
// their callers (prompts, window names, merge targets) always need an answer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace conductor {

// The branch checked out in `folder` ("HEAD" when detached), or nothing when
// git cannot tell.
std::optional<std::string> current_branch(const std::filesystem::path& folder);

// The branch merges should land on: origin's HEAD, else "main" or "master"
// when they exist, else the current branch, else "main".
std::string default_branch(const std::filesystem::path& repository);

// Lower-case ASCII letters and digits joined by single "-", at most 40
// characters, never empty ("task").
std::string slugify(std::string_view text);

// True when `tmux -V` runs and succeeds.
bool tmux_available();

// One of nine fixed skill names chosen by keywords of the task text.
std::string skill_for_task(std::string_view task);

}  // namespace conductor
