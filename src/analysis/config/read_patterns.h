// The built-in expressions of the configuration-read pass: one group of read
// patterns per family of file extensions, a last group that applies to every
// file, and the test for names that look like secrets.
//
// Built once per process on first use under a one-time guard, then only
// read; safe from any thread. A built-in expression that fails to compile is
// a programming error and stops the process.
#pragma once

#include <string_view>
#include <vector>

#include "base/regex.h"

namespace config_resolver {

// Capture group 1 of a match is the name read. `is_config` marks a
// configuration-key read; otherwise the read is of an environment variable.
// `required` is a fragment of ASCII text every match contains: a line (or a
// whole file) without it cannot match, which a plain search tells far more
// cheaply than the expression.
struct ReadPattern {
  base::Regex regex;
  bool is_config = false;
  std::string_view required;
};

struct ReadPatternGroup {
  std::vector<std::string_view> extensions;  // lower case; empty for the every-file group
  std::vector<ReadPattern> patterns;
};

// The 19 groups; the last one has no extensions and applies to every file.
const std::vector<ReadPatternGroup>& read_patterns();

// The patterns a file is scanned with, in order: those of the group listing
// its extension (the text after the last "." of the path, lower-cased in
// ASCII; none when that text holds a path separator), then the every-file
// group.
std::vector<const ReadPattern*> patterns_for(std::string_view file_path);

// KEY, SECRET, TOKEN, PASSWORD or CREDENTIAL anywhere in the name, in any
// case (so MONKEY_COUNT counts).
const base::Regex& secret_name_pattern();

}  // namespace config_resolver
