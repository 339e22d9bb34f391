// Which Elixir module a call's receiver names. `Path.expand(p)` runs the
// function of the module `Path`, never a same-named function of another
// module, and the names a file writes for modules are shortened by its
// `alias` lines. Pure over the texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace parser {

// What each short name of the file's `alias` lines stands for:
// `alias App.Repo` -> {"Repo": "App.Repo"}, `alias App.Repo, as: R` ->
// {"R": "App.Repo"}, `alias App.{Repo, Web.Router}` -> {"Repo": "App.Repo",
// "Router": "App.Web.Router"}. `own_module` stands for `__MODULE__` in an
// alias (`alias __MODULE__.State`); other imports are left out.
std::unordered_map<std::string, std::string> elixir_aliases(const std::vector<std::string>& imports);

// How a call's receiver names a module: the module's full name, or
// nothing when the receiver is no module alias (a variable, `fun.()`,
// a map's field). `__MODULE__` is `own_module`; the first segment goes
// through the aliases. An Erlang module (`:lists`) is `kErlangModule`.
inline constexpr std::string_view kErlangModule = ":";
std::optional<std::string> elixir_receiver_module(std::string_view receiver,
                                                  const std::unordered_map<std::string, std::string>& aliases,
                                                  std::string_view own_module);

}  // namespace parser
