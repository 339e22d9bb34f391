// Which C function-like macros reach a name through their bodies, for the
// writer's marking of callers due. A C call of another header's macro
// (`raw_spin_lock(l)`) is linked to the functions the macro's body calls
// (`_raw_spin_lock`), but its call is recorded under the macro's name: when
// a file's change touches `_raw_spin_lock` (the function comes, or comes
// back), the callers found by that name miss every caller that reaches it
// only through the macro, and the graph keeps no link where a clean index
// makes one. The macros' names are touched with it.
//
// Read once from the C FILE nodes' texts (parser::decode_macro_bodies) at
// the first need, and added to from every C file this store writes after
// that or meanwhile. Nothing is ever taken out: a macro that no longer
// calls a name only marks its callers due for nothing, where one missed
// would leave a link out. (Another process's writes are not seen, as the
// kept candidates of the linking do not see them.) On the whole Linux tree
// some 27k macros calling some 20k names: a few MB.
//
// Threads: every member takes the mutex; safe from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"

namespace datalog_store {

class MacroCallers {
 public:
  // Adds the macros whose bodies a C file's FILE node text lists.
  void note_file_text(std::string_view text);

  // The (folded) names of the macros whose bodies call one of `names`
  // (folded, as touched_names gives them), directly or through the macros
  // that call those, as deep as the linker follows a macro's calls; none
  // of `names` itself. `read_all` hands each stored C FILE node text to
  // its callback; it runs once, at the first call that needs it, and a
  // failed read is tried again at the next.
  base::Result<std::set<std::string>> macros_calling(
      const std::set<std::string>& names,
      const std::function<base::Status(const std::function<void(std::string_view)>&)>& read_all);

  std::size_t called_names();
  // Whether every stored C file's macros have been read.
  bool read();

 private:
  void note_locked(std::string_view text);

  std::mutex mutex_;
  bool read_ = false;
  // Folded called name -> the folded names of the macros calling it.
  std::unordered_map<std::string, std::unordered_set<std::string>> macros_by_called_;
  // The same for short and common names (`WARN` folds to "warn"), which
  // the linker follows only where they are macros: read for a name that
  // some file defines as a macro (`macro_names_`, folded).
  std::unordered_map<std::string, std::unordered_set<std::string>> macros_by_common_called_;
  std::unordered_set<std::string> macro_names_;
};

}  // namespace datalog_store
