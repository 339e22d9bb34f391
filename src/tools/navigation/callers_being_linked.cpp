// The note on callers still being linked; see callers_being_linked.h.
#include "tools/navigation/callers_being_linked.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "parse/call_rules.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/list_filters.h"

namespace handlers_core {
namespace {

// "name (file:" of each caller line ("\n- name (file:line → calls at :n)")
// of `answer`; one key for each " (" of a line, so that a name holding
// one is still found.
std::unordered_set<std::string_view> listed_caller_keys(std::string_view answer) {
  std::unordered_set<std::string_view> keys;
  for (std::size_t at = answer.find("\n- "); at != std::string_view::npos; at = answer.find("\n- ", at + 1)) {
    const std::size_t start = at + 3;
    const std::size_t end = std::min(answer.find('\n', start), answer.size());
    const std::string_view line = answer.substr(start, end - start);
    for (std::size_t open = line.find(" ("); open != std::string_view::npos; open = line.find(" (", open + 2)) {
      const std::size_t colon = line.find(':', open + 2);
      if (colon == std::string_view::npos) break;
      keys.insert(line.substr(0, colon + 1));
    }
  }
  return keys;
}

}  // namespace

std::string render_callers_being_linked(std::string_view name, const backend::CallersBeingLinked& being_linked,
                                        std::string_view definition_file, std::string_view answer) {
  constexpr std::string_view kAgain = "Ask again in a moment.)";
  if (being_linked.every_caller)
    return fmt::format("\n\n(Every call of the project is being linked again: callers of '{}' in other files may be "
                       "missing from this answer. {}",
                       name, kAgain);
  // A burst's due callers may lie in hundreds of files: the first few say
  // where to look.
  constexpr std::size_t kNamed = 5;
  std::vector<std::string_view> named;
  std::size_t callers = 0, files = 0;
  // The callers the answer lists, read once: a restarted server's list of
  // kfree on the Linux tree holds 37,000 lines, and searching its text
  // again for each of thousands of due callers took 3.5 s.
  const std::unordered_set<std::string_view> listed = listed_caller_keys(answer);
  std::string key;
  for (const auto& [file, names] : being_linked.callers_by_file) {
    // Callers the list leaves out (the definition's own file, tests) are
    // not missing from it, nor are those it lists: their old links to
    // the name still stand.
    std::uint64_t left_out = 0;
    if (!keep_caller({}, file, name, definition_file, left_out)) continue;
    std::size_t missing = 0;
    for (const std::string& caller : names) {
      key.clear();
      fmt::format_to(std::back_inserter(key), "{} ({}:", caller, file);
      if (!listed.contains(key)) ++missing;
    }
    if (missing == 0) continue;
    callers += missing;
    if (files++ < kNamed) named.push_back(file);
  }
  if (callers == 0) return {};
  std::string where = fmt::format("{}", fmt::join(named, ", "));
  if (files > kNamed) where += fmt::format(" and {} more file{}", files - kNamed, plural_ending(files - kNamed));
  const bool one = callers == 1;
  return fmt::format(
      "\n\n({} caller{} of '{}' in {} {} still being linked after an edit of a file {} call{} into: {} may be "
      "missing from this answer. {}",
      callers, one ? "" : "s", name, where, one ? "is" : "are", one ? "it" : "they", one ? "s" : "",
      one ? "it" : "they", kAgain);
}

std::string callers_being_linked_note(const backend::Backend& graph, std::string_view name,
                                      std::string_view definition_file, std::string_view answer) {
  auto found = graph.callers_being_linked(name);
  if (!found) return {};
  return render_callers_being_linked(parser::short_callee_name(name), *found, definition_file, answer);
}

std::string render_callees_being_linked(std::string_view name, const backend::CallersBeingLinked& being_linked) {
  if (being_linked.every_caller)
    return fmt::format("\n\n(Every call of the project is being linked again: what '{}' calls in other files may be "
                       "missing from this answer. Ask again in a moment.)",
                       name);
  if (being_linked.callers_by_file.empty()) return {};
  std::vector<std::string_view> files;
  for (const auto& [file, count] : being_linked.callers_by_file) files.push_back(file);
  return fmt::format("\n\n('{}' in {} is still being linked after an edit of a file it calls into: what it calls "
                     "there may be missing from this answer. Ask again in a moment.)",
                     name, fmt::join(files, ", "));
}

std::string callees_being_linked_note(const backend::Backend& graph, std::string_view name) {
  auto found = graph.named_callers_being_linked(name);
  if (!found) return {};
  return render_callees_being_linked(name, *found);
}

}  // namespace handlers_core
