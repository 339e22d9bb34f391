// Symbol search over the node list; see symbol_search.h.
#include "tools/navigation/symbol_search.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/unicode_lower.h"
#include "mcp/copies_build.h"
#include "mcp/graph_snapshot.h"
#include "mcp/kept_copies.h"
#include "mcp/name_slice.h"
#include "mcp/search_names_file.h"
#include "mcp/startup_answers.h"
#include "parse/code_records.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/left_out_files.h"
#include "tools/navigation/listing_pages.h"
#include "tools/navigation/module_variables.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

constexpr std::int64_t kDefaultLimit = 15;

struct SearchMatch {
  int score = 0;
  std::size_t node = 0;
};

// The stored path, not its last part: a tree has many an `__init__.py` or
// `index.ts`, and a location naming one of them names no file.
std::string match_line(std::string_view name, std::string_view lowered_type, std::string_view file_path,
                       std::int64_t start_line, std::string_view node_type) {
  return fmt::format("  {} ({}) {}:{}\n", name, lowered_type, file_path, graph::display_line(start_line, node_type));
}

std::string match_line(const mcp::KeptNode& row) {
  return match_line(row.name, row.lowered_type, row.file_path, row.start_line, row.node_type);
}

// The answer to a search with `count` matches, best first, the line of
// the i-th made by `line_of`: the same text whichever copy found them.
std::string matches_text(const mcp::McpServerState& state, const std::string& query, std::uint64_t limit,
                         bool every_symbol, std::size_t count, const std::function<std::string(std::size_t)>& line_of) {
  if (count == 0)
    return fmt::format("No matches for '{}'", query) + module_bindings_note(state, query) +
           left_out_files_note(state, query);
  std::string text = fmt::format("Found {} matches for '{}':\n", count, query);
  // Only the lines shown are formatted: a short query can match most of
  // a large graph.
  // A page past the answer's size limit ends at a whole line and says so,
  // rather than being cut by the output cap.
  const std::size_t budget = listing_budget(state);
  const std::uint64_t wanted = std::min<std::uint64_t>(limit, count);
  std::uint64_t shown = 0;
  for (; shown < wanted; ++shown) {
    std::string line = line_of(shown);
    if (text.size() + line.size() > budget) break;
    text += line;
  }
  if (shown < wanted)
    text += fmt::format("... {} more not shown: the list reached the answer's size limit (narrow the query, or pass "
                        "type)\n",
                        count - shown);
  else if (count > shown && every_symbol)
    text += fmt::format("... {} more: an empty query matches every symbol, so at most {} are listed; give a part of "
                        "a name to narrow it\n",
                        count - shown, kDefaultLimit);
  else if (count > shown)
    text += fmt::format("... {} more (use limit param to see more)\n", count - shown);
  return text;
}

// The whole answer from the file of search names written for the store as
// it is, while the node list is still to be read: none without a current
// file, for a damaged one, and for a qualified query ("Class::method"),
// whose matches the list's name lookups add.
std::optional<std::string> search_from_kept_names(mcp::McpServerState& state, const std::string& query,
                                                  const std::string& lowered_query, const std::string& type,
                                                  std::uint64_t limit, bool every_symbol) {
  if (query.find("::") != std::string::npos) return std::nullopt;
  const std::shared_ptr<const mcp::SearchNames> names = mcp::current_search_names(state);
  if (!names) return std::nullopt;
  auto ranked = names->ranked(lowered_query, type);
  if (!ranked) {
    spdlog::warn("search names not used: {}", ranked.error().one_line());
    return std::nullopt;
  }
  std::string text = matches_text(state, query, limit, every_symbol, ranked->size(), [&](std::size_t at) {
    const mcp::SearchNames::Found found = names->found((*ranked)[at]);
    return match_line(found.name, found.lowered_type, found.file_path, found.start_line, found.node_type);
  });
  mcp::let_go_of_search_names(/*forget=*/false);
  return text;
}

// The symbols of a name beginning with the query (as typed), other than
// those named exactly so, read from a range of the store's index on names:
// a restarted server shows them before its whole list is read.
std::string names_beginning_with(mcp::McpServerState& state, const std::string& query, const std::string& type,
                                 std::uint64_t limit) {
  // The range holds the exact names too, and symbols of other types.
  constexpr std::uint64_t kReadMore = 64;
  std::shared_ptr<const mcp::SnapshotNodes> begun = mcp::prefix_nodes(state, query, 2 * limit + kReadMore);
  if (!begun) return "";
  std::vector<std::size_t> shown;
  for (std::size_t node = 0; node < begun->size() && shown.size() < limit; ++node) {
    const mcp::KeptNode row = begun->node(node);
    if (row.name == query || parser::is_inheritance_marker(row.name)) continue;
    if (type == "all" || row.lowered_type == type) shown.push_back(node);
  }
  if (shown.empty()) return "";
  std::string text = fmt::format("Symbols whose names begin with '{}' meanwhile:\n", query);
  for (std::size_t node : shown) text += match_line(begun->node(node));
  return text;
}

std::string symbol_index_loading_text(mcp::CopiesBuild::Clock::duration running_for, const std::string& query) {
  return fmt::format(
      "The symbol index is still loading ({} s so far): call code_search again shortly for every match of '{}'.\n",
      std::chrono::duration_cast<std::chrono::seconds>(running_for).count(), query);
}

// The symbols named exactly as asked (and, with `with_begun`, those whose
// names begin with the query), from the store's index on names, for an
// answer given before the whole node list can be read.
std::string named_meanwhile(mcp::McpServerState& state, const std::string& query, const std::string& lowered_query,
                            const std::string& type, std::uint64_t limit, bool with_begun) {
  const std::string begun = with_begun ? names_beginning_with(state, query, type, limit) : std::string();
  std::shared_ptr<const mcp::SnapshotNodes> named = mcp::name_nodes(state, query, false);
  std::vector<std::size_t> exact;
  if (named) {
    named->for_each_searchable_containing(lowered_query, [&](std::size_t node, std::string_view lowered_name) {
      if (named->node(node).name != query || lowered_name != lowered_query) return;
      if (type == "all" || named->node(node).lowered_type == type) exact.push_back(node);
    });
  }
  if (exact.empty()) return fmt::format("No symbol is named exactly '{}'.", query) + (begun.empty() ? "" : "\n" + begun);
  std::string text = fmt::format("Symbols named exactly '{}' meanwhile:\n", query);
  for (std::size_t i = 0; i < std::min<std::uint64_t>(limit, exact.size()); ++i) text += match_line(named->node(exact[i]));
  return text + begun;
}

// While a restarted server still reads its node list whole (a restart
// without the kept copy file: many seconds on a large tree), a search
// across every name would wait for it. The file of search names written
// for the store as it is answers it whole meanwhile; without one, after a
// short wait it answers that the index is loading, with the symbols named exactly as asked and those
// whose names begin with the query, which the store finds through its
// index on names at once; none once the list can answer. So too, without
// the wait and with the exact names alone, while the start-up index links
// with no list read (the store's index on names may still be being built
// then, and a range read would pass over every name).
std::optional<std::string> search_while_loading(mcp::McpServerState& state, const std::string& query,
                                                const std::string& lowered_query, const std::string& type,
                                                std::uint64_t limit, bool every_symbol) {
  std::string text;
  bool restarted = false;
  if (mcp::defers_whole_node_read(state)) {
    // The start-up index links: the list every match needs waits for its
    // end (see mcp::defers_whole_node_read).
    text = fmt::format("Every symbol is searched once the start-up index is done: call code_search again then for "
                       "every match of '{}'.\n",
                       query);
  } else {
    (void)mcp::take_current_kept_copies(state);  // a kept copy file answers every search
    if (!mcp::node_list_is_cold(state)) return std::nullopt;
    if (auto whole = search_from_kept_names(state, query, lowered_query, type, limit, every_symbol)) return whole;
    // The search needs the node list alone, the first copy the read ahead
    // builds: it answers once that is in place, not when the whole build
    // (tables, call graph) ends.
    mcp::CopiesBuild& build = state.copies_build;
    mcp::CopiesBuild::Clock::duration running_for{};
    if (build.wait_until_ready(build.call_wait, [&] { return !mcp::node_list_is_cold(state); }, running_for) ||
        !mcp::node_list_is_cold(state))
      return std::nullopt;
    text = symbol_index_loading_text(running_for, query);
    restarted = true;
  }
  return text + named_meanwhile(state, query, lowered_query, type, limit, restarted);
}

// `Class::method`, `ns::Class::method`: C++ stores a member defined in its
// class by its own name (`method`, held by the class's node) and an
// out-of-class definition by the name as written (`Class::method`), so
// the names containing the query miss both where the query writes more
// qualifiers than the code. Each shorter qualified name the query ends
// with, and the members of its last owner, match it exactly. A query
// without "::" is read with "." the same way (`Scaffold.route`, as Python
// and script code write a method, its class's or an inherited one).
void add_qualified_matches(const mcp::SnapshotNodes& nodes, std::string_view query, std::string_view type,
                           const ReceiverOf& receiver_of, const TextOf& text_of, std::vector<SearchMatch>& matches) {
  const std::string_view separator = query.find("::") != std::string_view::npos ? "::" : ".";
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t next = query.find(separator, at);
    parts.push_back(query.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) break;
    at = next + separator.size();
  }
  if (parts.size() < 2 || std::ranges::any_of(parts, [](std::string_view part) { return part.empty(); })) return;
  std::unordered_set<std::size_t> listed;
  for (const SearchMatch& match : matches) listed.insert(match.node);
  auto add = [&](std::size_t node) {
    const mcp::KeptNode row = nodes.node(node);
    if (nodes.is_pass_node(node) || parser::is_inheritance_marker(row.name)) return;
    if (type != "all" && row.lowered_type != type) return;
    if (listed.insert(node).second) matches.push_back({100, node});
  };
  for (std::size_t k = 1; k + 1 < parts.size(); ++k)
    nodes.for_each_named(query.substr(static_cast<std::size_t>(parts[k].data() - query.data())), add);
  const std::string_view last_two = query.substr(static_cast<std::size_t>(parts[parts.size() - 2].data() - query.data()));
  // (A Go method's receiver, a Rust method's impl block, names its owner.)
  for (const OwnedMember& member : members_of_owner(nodes, last_two, {}, receiver_of, text_of)) add(member.member);
}

}  // namespace

mcp::ToolResult handle_code_search(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto query = required_text(arguments, "query");
  if (!query) return std::unexpected(query.error());
  const std::string lowered_query = base::to_lower_unicode(*query);
  const std::string type = text_or(arguments, "type", "all");
  // An empty query matches every symbol: its page stays at the default
  // size whatever the limit asks, and the answer says why.
  const bool every_symbol = query->empty();
  std::uint64_t limit = as_limit(integer_or(arguments, "limit", kDefaultLimit));
  if (every_symbol) limit = std::min<std::uint64_t>(limit, kDefaultLimit);

  if (auto loading = search_while_loading(state, *query, lowered_query, type, limit, every_symbol)) return *loading;
  auto nodes = symbol_nodes(state);
  if (!nodes) {
    // The whole list is held back while the read ahead reads the graph for
    // its copies (the list at hand too far behind to patch, as during an
    // edit burst): the names the store holds as asked answer meanwhile.
    if (nodes.error().starts_with(mcp::kCopiesBuildingText)) {
      if (auto whole = search_from_kept_names(state, *query, lowered_query, type, limit, every_symbol)) return *whole;
      mcp::CopiesBuild::Clock::duration running_for{};
      (void)state.copies_build.holds_back_whole_reads(&running_for);
      return symbol_index_loading_text(running_for, *query) +
             named_meanwhile(state, *query, lowered_query, type, limit, true);
    }
    return std::unexpected(nodes.error());
  }

  mcp::let_go_of_search_names(/*forget=*/true);  // the list answers from now on
  std::vector<SearchMatch> matches;
  (*nodes)->for_each_searchable_containing(lowered_query, [&](std::size_t node, std::string_view lowered_name) {
    if (type != "all" && (*nodes)->node(node).lowered_type != type) return;
    // A record of a class's base ("A::extends::B") is no symbol to find.
    if (parser::is_inheritance_marker((*nodes)->node(node).name)) return;
    const int score = lowered_name == lowered_query ? 100 : lowered_name.starts_with(lowered_query) ? 50 : 10;
    // The passes' variables, parameters and blocks come after every
    // definition: C code holds hundreds of locals named `lock`, which
    // filled the first page of a search for it and hid the functions.
    matches.push_back({(*nodes)->is_pass_node(node) ? score - 1000 : score, node});
  });
  add_qualified_matches(**nodes, *query, type, stored_receiver_of(state, nodes->held_backend()), project_text_of(state),
                        matches);
  std::stable_sort(matches.begin(), matches.end(),
                   [](const SearchMatch& a, const SearchMatch& b) { return a.score > b.score; });

  return matches_text(state, *query, limit, every_symbol, matches.size(),
                      [&](std::size_t at) { return match_line((*nodes)->node(matches[at].node)); });
}

void register_symbol_search_tool(mcp::ToolTable& table) {
  table.set_handler("code_search", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext&) { return handle_code_search(state, arguments); });
}

}  // namespace handlers_core
