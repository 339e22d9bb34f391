// `cvn hook <name>`: what the coding-agent client runs at fixed points of a
// session. Reads the event JSON from standard input and prints at most one
// JSON answer line: the graph-tool guard, the memory discipline (recall
// first, save before stopping, never the client's own memory folder) and
// the daemon health probe. Never fails; the command always ends with 0.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace handlers_memory {

bool is_code_file(std::string_view path);
std::string hook_file_path(const nlohmann::json& input);
std::string hook_cwd(const nlohmann::json& input);
nlohmann::json deny_output(std::string_view reason);
std::optional<std::int64_t> read_json_int(const std::filesystem::path& file, const char* key);

// The answer line for one hook name and event (empty: no answer). Side
// effects (probe files, a daemon restart, a checkpoint) happen here.
std::string hook_answer(std::string_view name, std::string_view input_text);

// Reads standard input, prints the answer.
void handle_hook_event(std::string_view name);

}  // namespace handlers_memory
