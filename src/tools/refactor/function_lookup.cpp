// See function_lookup.h.
#include "tools/refactor/function_lookup.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base/text.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_refactor {

namespace {

// Strips repeatedly, so "././a.py" becomes "a.py", while "../a.py" stays as it is. The result is a
// view into the caller's text and must not outlive it.
std::string_view without_dot_slash(std::string_view text) {
  while (text.starts_with("./")) text.remove_prefix(2);
  return text;
}

}  // namespace

void drop_second_names(mcp::McpServerState& state, std::vector<backend::FunctionRow>& rows, std::string_view name,
                       const std::optional<std::string>& from) {
  const std::optional<std::string> filter =
      from ? std::optional<std::string>(resolve_from_filter(state.root, *from)) : std::nullopt;
  // Positions in `rows`, which hold because nothing is removed until the ids have been collected.
  std::vector<std::size_t> named;
  for (std::size_t index = 0; index < rows.size(); ++index)
    if (rows[index].name == name && file_matches_from(rows[index].file_path, filter)) named.push_back(index);
  // With fewer than two candidates there is nothing to tell apart, and the Backend is not locked
  // at all.
  if (named.size() < 2) return;
  std::set<std::string> second;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return;
    for (std::size_t index : named)
      if (handlers_core::second_name_target(**access, rows[index].id, name)) second.insert(rows[index].id);
  }
  // When every candidate is a second name, all of them stay: dropping them would make the name
  // unfindable, and bound_definition can still follow the one that gets located. With three
  // candidates of which one is a second name, two stay.
  if (second.empty() || second.size() == named.size()) return;
  // Rows of the same name outside the `from` filter were not looked at, so their ids are not in
  // the set and they stay.
  std::erase_if(rows, [&](const backend::FunctionRow& row) { return row.name == name && second.contains(row.id); });
}

std::optional<LocatedFunction> bound_definition(mcp::McpServerState& state,
                                                const std::vector<backend::FunctionRow>& rows,
                                                const LocatedFunction& located) {
  // A located function does not carry its row's id on this path, so the row is found again by
  // name, stored path and both lines. The comparison needs span.file_path as stored, not the
  // display path.
  const auto own = std::ranges::find_if(rows, [&](const backend::FunctionRow& row) {
    return row.name == located.name && row.file_path == located.span.file_path &&
           row.start_line == located.span.start_line && row.end_line == located.span.end_line;
  });
  if (own == rows.end()) return std::nullopt;
  std::optional<std::string> target;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::nullopt;
    target = handlers_core::second_name_target(**access, own->id, own->name);
  }
  if (!target) return std::nullopt;
  // The name means the latest definition of the target above it, as the
  // index links its calls.
  const backend::FunctionRow* bound = nullptr;
  // With the target defined at rows 3, 10 and 25 and the second name at row 20, row 10 wins: 25 is
  // not above it, and 3 is replaced by the later start.
  for (const auto& row : rows)
    if (row.name == *target && row.file_path == own->file_path && row.start_line < own->start_line &&
        (bound == nullptr || row.start_line > bound->start_line))
      bound = &row;
  // The target has no definition above the second name in this file. The caller then keeps the
  // function it had located.
  if (bound == nullptr) return std::nullopt;
  LocatedFunction found = locate_span(state.root, {bound->file_path, bound->start_line, bound->end_line});
  // locate_span fills only the span and the two paths, so the name has to be set here; it becomes
  // the target's, not the one asked for.
  found.name = bound->name;
  return found;
}

std::string resolve_from_filter(const std::filesystem::path& root, std::string_view from) {
  from = without_dot_slash(from);
  if (from.starts_with('/')) return std::string(from);
  std::string joined = root.string();
  if (!joined.ends_with('/')) joined += '/';
  return joined + std::string(from);
}

// A filter made by resolve_from_filter is absolute, so a stored relative path passes by the last
// test: "/p/src/a.py" ends with "src/a.py".
bool file_matches_from(std::string_view stored, const std::optional<std::string>& filter) {
  if (!filter) return true;
  if (stored == *filter || stored.ends_with(*filter)) return true;
  const std::string_view bare = without_dot_slash(stored);
  // Every text ends with the empty one, so without this check a row with an empty path would match
  // any filter.
  return !bare.empty() && std::string_view(*filter).ends_with(bare);
}

std::vector<FunctionSpan> matching_spans(const std::vector<backend::FunctionRow>& rows, std::string_view name,
                                         const std::optional<std::string>& filter, bool (*keep)(std::string_view)) {
  std::vector<FunctionSpan> spans;
  for (const auto& row : rows) {
    if (row.name != name || !file_matches_from(row.file_path, filter)) continue;
    if (keep && !keep(row.file_path)) continue;
    spans.push_back({row.file_path, row.start_line, row.end_line});
  }
  // Sorting brings equal spans together, which std::unique needs. locate_in relies on the order
  // too: spans of one file are adjacent and an enclosing function comes before those that start
  // later inside it.
  std::sort(spans.begin(), spans.end());
  spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
  return spans;
}

LocatedFunction locate_span(const std::filesystem::path& root, FunctionSpan span) {
  std::filesystem::path absolute =
      span.file_path.starts_with('/') ? std::filesystem::path(span.file_path) : root / span.file_path;
  // Purely textual: "src/../a.py" under "/p" becomes "/p/a.py", and the disk is not consulted.
  absolute = absolute.lexically_normal();
  std::string display = span.file_path;
  const std::filesystem::path rel = absolute.lexically_relative(root.lexically_normal());
  // A relative path that is empty or begins with ".." does not lead to a place under the root, so
  // the stored path stays as the display text.
  if (!rel.empty() && *rel.begin() != "..") display = base::lossy_utf8(rel.generic_string());
  return {std::move(span), std::move(absolute), std::move(display)};
}

std::expected<LocatedFunction, std::string> locate_in(const std::filesystem::path& root,
                                                      const std::vector<backend::FunctionRow>& rows,
                                                      std::string_view name, const std::optional<std::string>& from,
                                                      std::optional<std::uint64_t> line) {
  const std::optional<std::string> filter =
      from ? std::optional<std::string>(resolve_from_filter(root, *from)) : std::nullopt;
  std::vector<FunctionSpan> spans = matching_spans(rows, name, filter);
  if (spans.empty()) return std::unexpected(fmt::format("Function '{}' not found.", name));
  // Reads `spans` by reference at the time of the call, so the list shows whatever is left then:
  // all definitions before the narrowing by line, only the remaining ones after it.
  const auto listed = [&spans] {
    std::string list;
    for (const auto& span : spans) {
      if (!list.empty()) list += "\n";
      list += fmt::format("  - {}:{}", span.file_path, span.start_line + 1);
    }
    return list;
  };
  // The line matters only among several matches. A single match is accepted even when the line
  // lies outside it.
  if (spans.size() > 1 && line) {
    // Per file, the innermost definition around the line: a method rather
    // than the function it is nested in. A line alone does not choose a file.
    std::vector<FunctionSpan> around;
    for (const auto& span : spans) {
      if (span.start_line + 1 > *line || *line > span.end_line + 1) continue;
      if (!around.empty() && around.back().file_path == span.file_path) {
        if (span.start_line >= around.back().start_line) around.back() = span;
      } else {
        around.push_back(span);
      }
    }
    if (around.empty())
      return std::unexpected(
          fmt::format("No definition of '{}' spans line {}. Its definitions:\n{}", name, *line, listed()));
    spans = std::move(around);
  }
  if (spans.size() > 1) {
    // Views into the paths held by `spans`, which must stay unchanged while this set is in use.
    std::set<std::string_view> files;
    for (const auto& span : spans) files.insert(span.file_path);
    // As many files as spans means one definition in each, so `from` alone can decide.
    if (files.size() == spans.size())
      return std::unexpected(
          fmt::format("Function '{}' is defined in {} files. Pass `from`:\n{}", name, spans.size(), listed()));
    // Namesakes within one file (a method of each class) differ by line
    // only: naming the file again would not tell them apart.
    return std::unexpected(fmt::format(
        "Function '{}' is defined {} times in {} file(s). Pass `line` (a line inside the one you mean){}:\n{}", name,
        spans.size(), files.size(), files.size() > 1 ? " and `from`" : "", listed()));
  }
  LocatedFunction located = locate_span(root, std::move(spans.front()));
  located.name = std::string(name);
  return located;
}

// The rows are moved out and no lock is held once this returns, so the later steps of a lookup can
// take the lock for themselves.
std::expected<std::vector<backend::FunctionRow>, std::string> stored_functions(mcp::McpServerState& state) {
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto listed = (*access)->list_functions();
  if (!listed) return handlers_core::backend_failure(listed.error());
  return std::move(*listed);
}

std::expected<LocatedFunction, std::string> locate_function(mcp::McpServerState& state, std::string_view name,
                                                            const std::optional<std::string>& from,
                                                            std::optional<std::uint64_t> line) {
  auto rows = stored_functions(state);
  if (!rows) return std::unexpected(rows.error());
  // Has to come before locate_in, which would count a second name as one more definition and
  // answer with an ambiguity error.
  drop_second_names(state, *rows, name, from);
  auto located = locate_in(state.root, *rows, name, from, line);
  if (located) {
    if (auto target = bound_definition(state, *rows, *located)) return std::move(*target);
    return located;
  }
  // The name exists, so the failure comes from the filter, the line or several definitions, and
  // that error is the useful one. drop_second_names leaves at least one row of the name, so this
  // test still sees it.
  if (std::ranges::any_of(*rows, [&](const auto& row) { return row.name == name; })) return located;
  // "Owner.member" as an agent names a method that Python and JavaScript
  // store under its own name: the member the owner holds (read with no
  // lock held, as the node list is loaded before the Backend is locked).
  const std::optional<std::string> member = handlers_core::owned_member_id(state, name);
  if (!member) return located;
  const std::optional<std::string> filter =
      from ? std::optional<std::string>(resolve_from_filter(state.root, *from)) : std::nullopt;
  // Matched by id, since other owners may hold a member of the same name. `line` plays no part
  // here; if `from` excludes the member, the first lookup's error is returned.
  for (const auto& row : *rows)
    if (row.id == *member && file_matches_from(row.file_path, filter)) {
      LocatedFunction found = locate_span(state.root, {row.file_path, row.start_line, row.end_line});
      found.name = row.name;
      found.member_id = row.id;
      return found;
    }
  return located;
}

}  // namespace handlers_refactor
