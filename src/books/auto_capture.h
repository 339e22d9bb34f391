// The session hook targets: the session pointer recorded at every prompt,
// and the capture of a book when the agent stops and HEAD has moved. Both
// are harmless inside an agent's turn: they never fail on their input and
// print at most one short line.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "memory/text_provider.h"

namespace autocapture {

// (session id, transcript path), empty texts for anything else.
std::pair<std::string, std::string> parse_stop_payload(const std::string& payload);
bool head_moved(const std::filesystem::path& repo);
std::optional<std::string> last_commit_subject(const std::filesystem::path& repo);

// The result text ("captured book for `{}` ({})" or empty); a failed
// capture is reported on standard error.
std::string auto_capture(const std::filesystem::path& repo, const std::string& payload, const std::string& now,
                         std::shared_ptr<const text_provider::TextProvider> provider);

// Writes the pointer when the payload names a session whose id is a plain
// file name (it names the session's journal file).
void record_session_pointer(const std::filesystem::path& repo, const std::string& payload);

}  // namespace autocapture
