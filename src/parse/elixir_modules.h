// Which Elixir module a call's receiver names. `Path.expand(p)` runs the
// function of the module `Path`, never a same-named function of another
// module, and the names a file writes for modules are shortened by its
// `alias` lines. Pure over the texts.
#pragma once

#include <optional>
#include <string>
#include <utility>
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

// An `import` line of the file: the module (its aliases expanded) and
// the names its `only:` list lets in (none: every one) or its `except:`
// list keeps out (`import Kernel, except: [inspect: 2]`).
struct ElixirImport {
  std::string module;
  std::optional<std::vector<std::string>> only;
  std::vector<std::string> except;
};
std::vector<ElixirImport> elixir_imports(const std::vector<std::string>& imports,
                                         const std::unordered_map<std::string, std::string>& aliases);
// Whether `name` is one of the functions and macros of Kernel, which every
// module imports (`inspect`, `raise`, `max`, `if`): a module that imports
// another of the name must leave Kernel's out, so a bare call of it is
// Kernel's whatever a `use` imports.
bool elixir_kernel_name(std::string_view name);
// Whether the file has a `use` line, whose macro may import modules no
// line of the file names (`use ExUnit.Case` imports its assertions).
bool elixir_uses_a_module(const std::vector<std::string>& imports);

// An Elixir function's signature as cvn keeps it: the definition's keyword,
// name and arity as Elixir developers write it (`def shell/1`), a range
// where default arguments let a call pass fewer (`defp add/1..3` of
// `defp add(a, b \\ 0, c \\ 0)`). Elixir tells functions of one name
// apart by the count alone, so the call linkers read it back
// (elixir_arity_range) to pick the one a call of so many arguments runs.
std::string elixir_signature(std::string_view keyword, std::string_view name, int least, int most);

// The least and most arguments a signature written by elixir_signature
// takes; none for any other text.
std::optional<std::pair<int, int>> elixir_arity_range(std::string_view signature);

}  // namespace parser
