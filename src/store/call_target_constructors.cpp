// C++ constructor calls the match by name alone gets wrong. First, a
// base's constructor in an initializer list (`: AudioProperties(style)`),
// which the walker records for every entry: only an entry naming a base of
// the constructor's class calls one (a member's names a field). Second,
// constructor calls qualified by a namespace (`new MPEG::File(...)`)
// where the project holds several classes of that name, one a namespace:
// the graph names a class by its own name alone, so the namespace is told
// by its constructors defined apart (`MPEG::File::File(...)` in
// mpegfile.cpp), whose names keep the path the source wrote. Taken by the
// last name alone, every `X::File(...)` of a factory ended at one class.
// See call_targets.h.
#include <string>

#include "parse/call_rules.h"
#include "store/call_target_state.h"

namespace call_targets {
namespace {

// Whether the namespace path `written` (as the call writes it) and `named`
// (as a definition's name writes it) are one: equal, or one the tail of
// the other (`Ogg::Vorbis` written where the source, inside `namespace
// Ogg`, named it `Vorbis`).
bool same_namespace(std::string_view written, std::string_view named) {
  if (written.starts_with("::")) written.remove_prefix(2);
  if (named.starts_with("::")) named.remove_prefix(2);
  if (written.empty() || named.empty()) return false;
  if (written == named) return true;
  const auto tail_of = [](std::string_view longer, std::string_view shorter) {
    return longer.size() > shorter.size() + 2 && longer.ends_with(shorter) &&
           longer.substr(0, longer.size() - shorter.size()).ends_with("::");
  };
  return tail_of(written, named) || tail_of(named, written);
}

// The folder and stem of a path: "./taglib/mpeg/mpegfile" of both
// mpegfile.cpp and mpegfile.h.
std::string_view without_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ? path : path.substr(0, dot);
}

}  // namespace

Resolver::State::Search Resolver::State::namespaced_constructor(const PendingCall& call, std::string_view ns,
                                                                const Kept* caller, Kept*& out) {
  out = nullptr;
  const std::string_view name = call.callee;
  if (name.empty() || ns.empty()) return Search::None;
  if (need_name(name)) return Search::Waiting;
  const std::string ending = "::" + std::string(name) + "::" + std::string(name);
  Kept* found = nullptr;
  std::size_t overloads = 0;
  for (Kept* kept : named(fold(name))) {
    if (!kept->target || kept->class_like || kept->key != caller->key || kept == caller) continue;
    const std::string_view full = kept->node.name;
    if (!full.ends_with(ending) || full.size() == ending.size()) continue;
    if (!same_namespace(ns, full.substr(0, full.size() - ending.size()))) continue;
    if (found == nullptr || kept->line < found->line) found = kept;
    ++overloads;
  }
  if (found == nullptr) return Search::None;
  if (overloads == 1) {
    out = found;
    return Search::Found;
  }
  // Of overloads, which one runs the arguments' types tell, which the
  // call seldom shows (`new MPEG::File(stream, ...)` of a `FileName` and
  // an `IOStream*` overload): the class they construct, declared in the
  // header of the constructors' source, is the call's target.
  const std::string_view stem = without_extension(found->node.file);
  for (Kept* kept : named(fold(name)))
    if (kept->class_like && kept->key == caller->key && kept->header &&
        parser::short_callee_name(kept->node.name) == name && without_extension(kept->node.file) == stem &&
        sees_class(caller, *kept)) {
      out = kept;
      return Search::Found;
    }
  return Search::None;
}

Resolver::State::Search Resolver::State::base_constructor(const PendingCall& call, const CallEvidence& evidence,
                                                          const Kept* caller, Kept*& out) {
  out = nullptr;
  const std::string_view name = call.callee;
  // (A base named as its heir, `MPEG::File : TagLib::File`, is one of
  // several classes of that name, which the bare name cannot tell apart.)
  if (caller == nullptr || evidence.owner.empty() || evidence.owner == name || name.empty()) return Search::None;
  const Search base =
      walk_bases(evidence.owner, caller->key, [&](std::string_view seen) { return seen == name && seen != evidence.owner; });
  if (base != Search::Found) return base;
  if (need_name(name)) return Search::Waiting;
  // Its constructors, defined apart (`Base::Base`) or in its body: the one
  // the arguments fit alone (a defaulted copy constructor fits no two
  // arguments).
  Kept* fitting = nullptr;
  int best_fit = -1;
  bool tied = false;
  for (Kept* kept : named(fold(name))) {
    if (!kept->target || kept->class_like || kept->key != caller->key || kept->short_name != name) continue;
    const bool constructor =
        kept->qualifier == name || (kept->qualifier.empty() && parser::short_callee_name(kept->holder_name) == name);
    if (!constructor) continue;
    const int fit = kept->fit(evidence.arity, evidence.argument_kinds);
    if (fit < 0) continue;
    if (fit > best_fit) {
      fitting = kept;
      best_fit = fit;
      tied = false;
    } else if (fit == best_fit) {
      tied = true;
    }
  }
  if (fitting != nullptr && !tied) {
    out = fitting;
    return Search::Found;
  }
  // Else the class, where the caller sees one of that name.
  for (Kept* kept : named(fold(name)))
    if (kept->class_like && kept->key == caller->key && parser::short_callee_name(kept->node.name) == name &&
        !parser::is_inheritance_marker(kept->node.name) && sees_class(caller, *kept)) {
      if (out != nullptr) {
        out = nullptr;
        return Search::None;
      }
      out = kept;
    }
  return out ? Search::Found : Search::None;
}

}  // namespace call_targets
