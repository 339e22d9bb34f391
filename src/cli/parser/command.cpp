/*
 * Looks up arguments and subcommands in the declaration tree and derives the names shown for
 * arguments. Lookups are linear, the first match wins, and they cover one level only. The pointers
 * they return point into the command's vectors, so adding entries can invalidate them.
 */
#include "cli/parser/command.h"

#include <algorithm>
#include <cctype>

namespace cli {

const Arg* Command::find_arg(const std::string& id) const {
  for (const auto& a : args)
    if (a.id == id) return &a;
  return nullptr;
}

bool Command::answers_to(const std::string& word) const {
  if (word == name) return true;
  auto has = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  return has(visible_aliases) || has(hidden_aliases);
}

const Command* Command::find_subcommand(const std::string& word) const {
  for (const auto& c : subcommands)
    if (c.answers_to(word)) return &c;
  return nullptr;
}

Arg& Arg::long_from_id() {
  long_name = id;
  std::replace(long_name.begin(), long_name.end(), '_', '-');
  return *this;
}

std::string Arg::shown_value_name() const {
  if (!value_name.empty()) return value_name;
  std::string upper = id;
  // The cast to unsigned char matters: toupper is undefined for negative values, which non-ASCII
  // bytes can be.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string Arg::display_name() const {
  std::string value = shown_value_name();
  switch (kind) {
    case ArgKind::Positional:
      return "<" + value + ">" + (multiple ? "..." : "");
    case ArgKind::Flag:
      return long_name.empty() ? std::string("-") + short_name : "--" + long_name;
    case ArgKind::Option:
      // With id and long name taken from "graph_name", this gives "--graph-name <GRAPH_NAME>".
      return (long_name.empty() ? std::string("-") + short_name : "--" + long_name) + " <" + value + ">";
  }
  return id;
}

}  // namespace cli
