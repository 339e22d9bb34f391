// See file_cycles.h.
#include "quality/file_cycles.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "backend/filtered_rows.h"
#include "backend/graph_service/graph_service_store.h"
#include "base/freed_memory.h"
#include "base/piece_slots.h"
#include "backend/graph_service/reply_decoders.h"
#include "quality/quality_arguments.h"
#include "store/datalog_store.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/kept_tables.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_quality {
namespace {

constexpr std::string_view kServiceStatement =
    "MATCH (src)-[:CALLS]->(tgt) WHERE src.file_path <> tgt.file_path AND src.file_path <> '' AND tgt.file_path "
    "<> '' RETURN DISTINCT src.file_path, tgt.file_path";

// The graph service's pairs; any failure reads as no pairs, as the service
// may simply be gone while the server keeps answering.
std::vector<FilePair> service_pairs(const backend::Backend& backend) {
  std::vector<FilePair> pairs;
  // With a store of another kind the cast gives null, and the answer is an empty list, not an
  // error.
  auto* service = dynamic_cast<backend::GraphServiceStore*>(&backend.store());
  if (service == nullptr) return pairs;
  auto reply = service->query(kServiceStatement);
  if (!reply) return pairs;
  for (const backend::ReplyValue& row : backend::reply_rows(*reply)) {
    const auto* cells = backend::row_cells(row, 2);
    if (cells == nullptr) continue;
    std::string source = backend::reply_string((*cells)[0]);
    std::string target = backend::reply_string((*cells)[1]);
    // The statement already filters on these conditions, but they are checked again on the decoded
    // strings, so that no empty path or self-pair reaches the file graph.
    if (source.empty() || target.empty() || source == target) continue;
    pairs.push_back({std::move(source), std::move(target)});
  }
  return pairs;
}

// Marks a vertex the search has not numbered yet; discovery numbers count up from 0 and must stay
// below it.
constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();

}  // namespace

namespace {

using PathPair = std::pair<std::string_view, std::string_view>;

// The strongly connected components of the file graph, each as the
// numbers of its files in `paths` (numbered by first appearance in the
// pairs), in the order the search completes them.
std::vector<std::vector<std::uint32_t>> file_components(const std::vector<PathPair>& pairs,
                                                        std::vector<std::string_view>& paths) {
  // Keys and `paths` are views into the strings behind `pairs`, which must outlive both. `paths`
  // has to come in empty, since its size gives the next number.
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  auto number = [&](std::string_view path) {
    auto [at, added] = numbers.try_emplace(path, static_cast<std::uint32_t>(paths.size()));
    if (added) paths.push_back(path);
    return at->second;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> arcs;
  arcs.reserve(pairs.size());
  for (const auto& [source, target] : pairs) {
    // The source is numbered in a statement of its own because the evaluation order of function
    // arguments is unspecified; numbering both inside one call could vary the numbers, and with
    // them the order of components.
    const std::uint32_t from = number(source);
    arcs.emplace_back(from, number(target));
  }
  const std::size_t count = paths.size();
  std::vector<std::vector<std::uint32_t>> adjacency(count);
  for (auto [from, to] : arcs) adjacency[from].push_back(to);

  // Tarjan's algorithm with its own stack of frames in place of recursion, so a long chain of
  // files cannot exhaust the call stack. `index` is the order of discovery and `low` the smallest
  // index found reachable so far. For a->b, b->a, b->c, the files are 0, 1, 2: c completes first
  // as {2}, then low[b] = 0 carries up to a, and {1, 0} is popped.
  std::vector<std::uint32_t> index(count, kUnset), low(count, kUnset);
  std::vector<bool> on_stack(count, false), started(count, false);
  std::vector<std::uint32_t> vertex_stack;
  struct Frame {
    std::uint32_t vertex;
    // The next arc to follow, kept so that the vertex resumes where it left off after a child is
    // done.
    std::size_t position = 0;
    // The child that has just finished, set by that child's own pop and taken up once when this
    // frame runs again.
    std::optional<std::uint32_t> returning_from;
  };
  std::vector<Frame> frames;
  std::vector<std::vector<std::uint32_t>> components;
  std::uint32_t counter = 0;

  for (std::uint32_t root = 0; root < count; ++root) {
    if (started[root]) continue;
    frames.push_back({root});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const std::uint32_t v = frame.vertex;
      if (!started[v]) {
        started[v] = true;
        index[v] = low[v] = counter++;
        vertex_stack.push_back(v);
        on_stack[v] = true;
      }
      if (frame.returning_from) {
        // Harmless when the child closed a component of its own: its low is then its own index,
        // which is larger than that of `v`, so the minimum stays as it was.
        low[v] = std::min(low[v], low[*frame.returning_from]);
        frame.returning_from.reset();
      }
      if (frame.position < adjacency[v].size()) {
        // The position moves on before the push below, both because the push may reallocate
        // `frames` and because the arc must not be followed twice.
        const std::uint32_t w = adjacency[v][frame.position++];
        // An arc to a numbered vertex that is off the stack is passed over: that vertex belongs to
        // a component already completed, and lowering `low` by it would wrongly join the two.
        if (index[w] == kUnset) frames.push_back({w});  // `frame` may dangle from here on
        else if (on_stack[w]) low[v] = std::min(low[v], index[w]);
        continue;
      }
      // Nothing reachable from `v` leads to an earlier vertex still on the stack, so `v` and all
      // that lies above it there form one component.
      if (low[v] == index[v]) {
        std::vector<std::uint32_t> component;
        while (true) {
          const std::uint32_t popped = vertex_stack.back();
          vertex_stack.pop_back();
          on_stack[popped] = false;
          component.push_back(popped);
          if (popped == v) break;
        }
        components.push_back(std::move(component));
      }
      frames.pop_back();
      // Uses the copy `v`, as `frame` refers to an element that the pop has just destroyed.
      if (!frames.empty()) frames.back().returning_from = v;
    }
  }
  return components;
}

// The views stay good only while `pairs` lives and is not changed.
std::vector<PathPair> views_of(const std::vector<FilePair>& pairs) {
  std::vector<PathPair> views;
  views.reserve(pairs.size());
  for (const FilePair& pair : pairs) views.emplace_back(pair.source_file, pair.target_file);
  return views;
}

std::string render_cycles(std::vector<PathPair> pairs, std::uint64_t min_size, std::uint64_t max_cycles,
                          const std::optional<std::string>& path) {
  // A pair stays when either end contains the path as a plain substring, not just as a prefix. The
  // components are computed from the pairs that are left.
  if (path)
    std::erase_if(pairs, [&](const PathPair& pair) {
      return pair.first.find(*path) == std::string_view::npos && pair.second.find(*path) == std::string_view::npos;
    });
  if (pairs.empty()) {
    if (path)
      return fmt::format(
          "No cross-file CALLS edges found under path '{}'. Try a broader path or omit `path` to scan the whole "
          "project.",
          *path);
    return "No cross-file CALLS edges found in the graph \u2014 no file-level cycles to report. (The project is "
           "indexed; this is normal when few calls cross file boundaries.)";
  }
  std::vector<std::string_view> paths;
  auto components = file_components(pairs, paths);
  // A file on no cycle comes out as a component of one, so a `min_size` of 2 or more is what keeps
  // such files from being reported as cycles.
  std::erase_if(components, [&](const auto& component) { return component.size() < min_size; });
  // Cycles of equal size keep the order the search completed them in, and the front becomes the
  // largest, which the message for a limit of 0 relies on.
  std::stable_sort(components.begin(), components.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  const std::uint64_t total = components.size();
  const std::uint64_t shown = std::min(total, max_cycles);
  // A limit of 0 lists none of the cycles there are; "no cycles found"
  // would tell an agent the graph is acyclic.
  if (total > 0 && shown == 0)
    return fmt::format("Found {} file-level dependency cycle{} (none shown with max_cycles=0; the largest has {} "
                       "files). Pass max_cycles to list them.",
                       total, total == 1 ? "" : "s", components.front().size());
  // Reached only when no component passed the size filter, as a limit of 0 with cycles present has
  // returned above.
  if (shown == 0)
    return fmt::format(
        "No file-level cycles found (min_size={}). The cross-file CALLS graph has {} edges and is acyclic at this "
        "threshold.",
        min_size, pairs.size());
  // The first number counts all the cycles, the second those listed: 3 cycles with a limit of 2
  // read as "Found 3" and "showing 2 largest".
  std::string text = fmt::format("Found {} file-level dependency cycle{} (showing {} largest):\n", total,
                                 total == 1 ? "" : "s", shown);
  for (std::uint64_t i = 0; i < shown; ++i) {
    std::vector<std::string_view> files;
    files.reserve(components[i].size());
    for (std::uint32_t file : components[i]) files.push_back(paths[file]);
    // The members come in the order they were popped from the search's stack; sorting by path
    // makes the listing independent of it.
    std::sort(files.begin(), files.end());
    text += fmt::format("\n\u2014 Cycle {} ({} files):\n", i + 1, files.size());
    for (std::string_view file : files) text += fmt::format("  - {}\n", file);
  }
  return text;
}

// The embedded store's cross-file call pairs as cross_file_call_pairs
// gives them (distinct, sorted, a node's file taken by its id), read from
// one scan of the edges with each end looked up in the kept node list,
// where the store's join of every CALLS edge with the node table took
// seconds on a large tree. The pairs view into `list`'s paths.
base::Result<std::vector<PathPair>> listed_call_pairs(const backend::Backend& graph, const mcp::SnapshotNodes& list) {
  // The standard library has no hash for pairs. Multiplying one half by 31 keeps a pair and its
  // reverse from hashing alike as a rule.
  struct PairHash {
    std::size_t operator()(const PathPair& pair) const {
      return std::hash<std::string_view>()(pair.first) * 31 + std::hash<std::string_view>()(pair.second);
    }
  };
  using PairSet = std::unordered_set<PathPair, PairHash>;
  // Each piece of the scan collects into the slot of its own number, and repeated pairs already
  // fall away there, before the slots are joined.
  base::PieceSlots<PairSet> slices;
  auto order = graph.scan_edges_in_pieces(backend::graph_read_threads(), [&](std::size_t number) {
    return [&list, &pairs = slices.slot(number)](const backend::EdgeView& edge) {
      if (edge.relation != "CALLS") return;
      // An edge with an end that is not in the list has no file to go by and is skipped.
      const std::optional<std::size_t> source = list.index_of_id(edge.source);
      if (!source) return;
      const std::optional<std::size_t> target = list.index_of_id(edge.target);
      if (!target) return;
      const std::string_view from = list.node(*source).file_path, to = list.node(*target).file_path;
      if (from != to) pairs.emplace(from, to);
    };
  });
  if (!order) return std::unexpected(order.error());
  PairSet joined;
  for (PairSet& slice : slices) {
    // `merge` moves the set's nodes over without copying and leaves behind the pairs `joined`
    // already has; assigning an empty set then frees those at once.
    joined.merge(slice);
    slice = PairSet();
  }
  std::vector<PathPair> pairs(joined.begin(), joined.end());
  // A hash set has no order of its own, and file numbers, hence the order of equally large cycles,
  // follow the order of the pairs.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// The same pairs from the kept graph tables, whose edges are numbered
// already: no scan of the store's edges nor a lookup of each end by id.
// Each end's file by its node (an end no node bears joins no pair); the
// pairs of files numbered, made distinct, then sorted by their paths.
std::vector<PathPair> tables_call_pairs(const mcp::GraphTables& tables) {
  const std::optional<std::uint32_t> calls = tables.relation_index("CALLS");
  if (!calls) return {};
  const mcp::SnapshotNodes& list = tables.nodes();
  constexpr std::uint32_t kNoFile = std::numeric_limits<std::uint32_t>::max();
  auto file_of = [&](std::uint32_t endpoint) {
    const std::optional<std::uint32_t> node = tables.endpoint(endpoint).first_node;
    return node ? static_cast<std::uint32_t>(list.file_index_of(*node)) : kNoFile;
  };
  std::vector<std::uint64_t> numbered;
  for (const mcp::GraphTables::Edge& edge : tables.edges()) {
    if (edge.relation != *calls) continue;
    const std::uint32_t from = file_of(edge.source);
    if (from == kNoFile) continue;
    const std::uint32_t to = file_of(edge.target);
    // Packs both file numbers into one integer, the source in the upper half: from 3 and to 5 give
    // 3 * 2^32 + 5 = 12884901893. Sorting and comparing pairs then works on plain integers.
    if (to != kNoFile && from != to) numbered.push_back(std::uint64_t{from} << 32 | to);
  }
  // `unique` drops only neighbouring repeats, so the sort has to come first.
  std::sort(numbered.begin(), numbered.end());
  numbered.erase(std::unique(numbered.begin(), numbered.end()), numbered.end());
  std::vector<PathPair> pairs;
  pairs.reserve(numbered.size());
  for (std::uint64_t pair : numbered)
    pairs.emplace_back(list.file_path(static_cast<std::uint32_t>(pair >> 32)),
                       list.file_path(static_cast<std::uint32_t>(pair)));
  // File numbers need not follow the order of the paths, so the pairs are sorted again by text, as
  // in `listed_call_pairs`.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

// Applies no size filter, so files on no cycle appear as components of one. The paths are copied
// into strings, and the result does not depend on `pairs`.
std::vector<std::vector<std::string>> find_file_cycles(const std::vector<FilePair>& pairs) {
  std::vector<std::string_view> paths;
  std::vector<std::vector<std::string>> components;
  for (const auto& numbers : file_components(views_of(pairs), paths)) {
    std::vector<std::string>& component = components.emplace_back();
    for (std::uint32_t file : numbers) component.emplace_back(paths[file]);
  }
  return components;
}

std::string render_file_cycles(std::vector<FilePair> pairs, std::uint64_t min_size, std::uint64_t max_cycles,
                               const std::optional<std::string>& path) {
  // The views point into the by-value parameter `pairs`, which lives until the text has been
  // built.
  return render_cycles(views_of(pairs), min_size, max_cycles, path);
}

mcp::ToolResult code_cycles(mcp::McpServerState& state, const nlohmann::json& arguments) {
  // A request for 0 or 1 is raised to 2, since single files would otherwise be listed as cycles.
  const std::uint64_t min_size = std::max<std::uint64_t>(count_or(arguments, "min_size", 2), 2);
  const std::uint64_t max_cycles = count_or(arguments, "max_cycles", 50);
  auto given_path = handlers_core::path_filter_argument(state.root, arguments);
  if (!given_path) return std::unexpected(std::move(given_path.error()));
  const std::optional<std::string> path = std::move(*given_path);
  std::string text;
  auto tables = handlers_core::kept_tables_with_edges(state);
  if (!tables) return std::unexpected(std::move(tables.error()));
  // A null pointer without an error means there are no kept tables to use, and the pairs are then
  // read through the backend.
  if (*tables) {
    text = render_cycles(tables_call_pairs(**tables), min_size, max_cycles, path);
  } else {
    // (The list is taken before the Backend's lock, as every reader of it.)
    std::shared_ptr<const mcp::SnapshotNodes> list;
    // A failure here is not reported: `list` stays null and the embedded store's own join is used.
    // Holding the list by shared pointer keeps alive the paths that `listed_pairs` views until the
    // text is rendered.
    if (auto listed = handlers_core::symbol_nodes(state)) list = listed->shared();
    std::vector<FilePair> pairs;
    // Being set tells which source was read, even when it gave no pairs; testing for emptiness
    // could not.
    std::optional<std::vector<PathPair>> listed_pairs;
    {
      // `access` lives only in this block, so the graph search and rendering below run after it is
      // gone.
      auto access = handlers_core::lock_backend(state);
      if (!access) return std::unexpected(access.error());
      if (datalog_store::DatalogStore* store = access->backend->embedded_store()) {
        if (list) {
          auto read = listed_call_pairs(*access->backend, *list);
          if (!read) return std::unexpected(read.error().message());
          listed_pairs = std::move(*read);
        } else {
          auto listed = store->cross_file_call_pairs();
          if (!listed) return std::unexpected(listed.error().message());
          pairs = std::move(*listed);
        }
      } else {
        pairs = service_pairs(*access->backend);
      }
    }
    text = listed_pairs ? render_cycles(std::move(*listed_pairs), min_size, max_cycles, path)
                        : render_file_cycles(std::move(pairs), min_size, max_cycles, path);
  }
  base::give_back_freed_memory_soon();
  return text;
}

}  // namespace handlers_quality
