// The master supervisor's two fixed rules: a keyword classifier that sorts
// a prompt's text into risky, routine or unclear, and the confidence a
// model's suggested answer must reach before it is typed into an agent.
#pragma once

#include <string>
#include <string_view>

namespace master {

struct Risk {
  enum class Level { Routine, Risky, Unclear };
  Level level = Level::Unclear;
  std::string reason;  // "matched risk rule: <pattern>" when risky
  bool risky() const { return level == Level::Risky; }
  bool routine() const { return level == Level::Routine; }
};

// Substring rules over the ASCII-lower-cased text; a risky pattern always
// wins over a routine one.
Risk classify_risk(std::string_view text);

// True when a command line could chain, redirect or substitute another
// command (";", "&", "|", ">", "<", backquote, "$("): such a line is never
// approved unasked, whatever its first command is.
bool chains_commands(std::string_view line);

// CVN_MASTER_CONFIDENCE clamped to [0, 1]; 0.75 when unset or not a number.
double confidence_threshold();

}  // namespace master
