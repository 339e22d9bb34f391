// Whether a pid read from one of the squad's files may be signalled: only a
// live process of our own user, above 1 (0 and -1 reach our own group or
// every process), whose command line the caller then checks is the program
// it expects. A reused pid of a stranger fails the last check.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace squad {

// The command-line words of a live, non-zombie process of our uid with a
// pid above 1; nothing otherwise.
std::optional<std::vector<std::string>> own_process_words(pid_t pid);

// True when `words` holds `first` immediately followed by `second`.
bool has_word_pair(const std::vector<std::string>& words, std::string_view first, std::string_view second);

}  // namespace squad
