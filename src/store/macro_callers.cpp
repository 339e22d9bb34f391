// The macros that reach a name; see macro_callers.h.
#include "store/macro_callers.h"

#include <vector>

#include "parse/call_rules.h"
#include "parse/header_macros.h"
#include "store/call_targets.h"
#include "store/name_folding.h"

namespace datalog_store {

void MacroCallers::note_file_text(std::string_view text) {
  // (Most FILE nodes carry no macro bodies: no lock taken for them.)
  if (text.find("#body") == std::string_view::npos) return;
  std::lock_guard lock(mutex_);
  note_locked(text);
}

void MacroCallers::note_locked(std::string_view text) {
  std::string macro_buffer, called_buffer;
  for (const auto& [macro, called] : parser::decode_macro_bodies(text)) {
    // (A macro a conditional alone defines lists no names.)
    if (called.empty() || macro.ends_with('?')) continue;
    // (An object-like macro's uses are recorded under its bare name, and
    // one branch's body of a test of a name's definition under the
    // macro's: either may be the one a caller's build reads.)
    std::string_view bare = macro.starts_with('*') ? macro.substr(1) : macro;
    if (const std::optional<parser::KeyedMacro> keyed = parser::keyed_macro(bare)) bare = keyed->name;
    const std::string folded_macro(fold_name(bare, macro_buffer));
    macro_names_.insert(folded_macro);
    for (std::string_view name : called) {
      // (A name the body reads bare, "*current", reaches it through the
      // object-like macro of that name, noted under its bare name too.)
      if (name.starts_with('*')) name.remove_prefix(1);
      // (A macro it hands to another, "&DO_ONCE_LITE_IF:1:WARN", is one
      // it may call.)
      const bool handed = name.starts_with('&');
      if (handed) name = name.substr(name.rfind(':') + 1);
      // (A C++ call's arguments handed on, "f@$0|", say nothing of its name.)
      if (const std::size_t sources = name.find('@'); !handed && sources != std::string_view::npos && sources > 0)
        name = name.substr(0, sources);
      // (A C++ call written under a scope, "Resolver::Get", or with a
      // template's arguments, "Make<>", reaches the functions of its last
      // name.)
      if (!handed && name.size() > 2 && name.ends_with("<>")) name.remove_suffix(2);
      if (const std::size_t scope = name.rfind("::"); !handed && scope != std::string_view::npos)
        name.remove_prefix(scope + 2);
      const std::string_view folded = fold_name(name, called_buffer);
      // (The linker makes no call of a short or common name a body calls,
      // but for a macro handed on or one the caller's files define.)
      if (!handed && (folded.size() <= 2 || parser::is_common_call_name(folded))) {
        macros_by_common_called_[std::string(folded)].insert(folded_macro);
        continue;
      }
      macros_by_called_[std::string(folded)].insert(folded_macro);
    }
  }
}

base::Result<std::set<std::string>> MacroCallers::macros_calling(
    const std::set<std::string>& names,
    const std::function<base::Status(const std::function<void(std::string_view)>&)>& read_all) {
  std::lock_guard lock(mutex_);
  if (!read_) {
    if (auto status = read_all([this](std::string_view text) {
          if (text.find("#body") != std::string_view::npos) note_locked(text);
        });
        !status)
      return std::unexpected(status.error());
    read_ = true;
  }
  std::set<std::string> out;
  if (macros_by_called_.empty() && macros_by_common_called_.empty()) return out;
  // One round per macro between the call written and the name: the
  // written macro's body makes calls of depth 1, and the calls of the
  // deepest depth are decided but make none.
  std::vector<const std::string*> round;
  for (const std::string& name : names) round.push_back(&name);
  for (int depth = 0; depth < call_targets::kDeepestMacroCalls && !round.empty(); ++depth) {
    std::vector<const std::string*> next;
    for (const std::string* name : round) {
      auto reach = [&](const auto& by_called) {
        auto callers = by_called.find(*name);
        if (callers == by_called.end()) return;
        for (const std::string& macro : callers->second)
          if (!names.contains(macro) && out.insert(macro).second) next.push_back(&macro);
      };
      reach(macros_by_called_);
      if (macro_names_.contains(*name)) reach(macros_by_common_called_);
    }
    round = std::move(next);
  }
  return out;
}

bool MacroCallers::read() {
  std::lock_guard lock(mutex_);
  return read_;
}

std::size_t MacroCallers::called_names() {
  std::lock_guard lock(mutex_);
  return macros_by_called_.size();
}

}  // namespace datalog_store
