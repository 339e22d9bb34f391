// The symbols and files a note mentions: identifiers in inline code spans
// and paths in double-bracket links. The memory tool links notes to these
// nodes of the project's graph.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace local_memory {

struct NoteMentions {
  std::vector<std::string> symbols;  // without repeats, in order of first appearance
  std::vector<std::string> files;
  bool operator==(const NoteMentions&) const = default;
};

NoteMentions extract_mentions(std::string_view text);

// `\[\[([^\]\n]+)\]\]`, compiled once per process.
const base::Regex& wiki_link_pattern();

// Each text at its first occurrence; later equal texts dropped.
std::vector<std::string> dedup_keep_first(std::vector<std::string> texts);

}  // namespace local_memory
