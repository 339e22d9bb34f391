/*
 * Checks a pid in order of cost: the number itself, whether the process exists, the owner of its
 * /proc folder, then its command line. The words come back only when each step passes, and a
 * caller searches them for two neighbouring words.
 */
#include "squad/own_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include "workspace/process_signals.h"

namespace squad {

std::optional<std::vector<std::string>> own_process_words(pid_t pid) {
  if (pid <= 1 || !workspace::process_exists(pid)) return std::nullopt;
  struct stat info {};
  if (::stat((std::filesystem::path("/proc") / std::to_string(pid)).c_str(), &info) != 0) return std::nullopt;
  if (info.st_uid != ::getuid()) return std::nullopt;
  auto words = workspace::process_command_line(pid);
  if (words.empty()) return std::nullopt;
  return words;
}

bool has_word_pair(const std::vector<std::string>& words, std::string_view first, std::string_view second) {
  // Writing the bound as `i + 1 < size` keeps an empty list from wrapping below zero.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == first && words[i + 1] == second) return true;
  }
  return false;
}

}  // namespace squad
