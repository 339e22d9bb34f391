// The cross-file taint edges kept in step with the files; see
// interproc_refresh.h.
#include "index/interproc_refresh.h"

#include <algorithm>
#include <iterator>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "analysis/taint/function_summary.h"
#include "analysis/taint/sink_edges.h"
#include "backend/graph_generation.h"
#include "base/atomic_file.h"
#include "base/freed_memory.h"
#include "base/parallel_for.h"
#include "index/content_digest.h"
#include "index/kept_summaries.h"
#include "index/stored_path.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"
#include "store/quoting.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

using KeptFile = SummarisedFile;

// What is kept of one project between refreshes.
struct KeptProject {
  std::mutex mutex;  // held for a whole refresh
  SummarisedFiles files;
  // Where `files` is kept between processes (none for a store held in
  // memory alone), whether it was read from there yet, and whether `files`
  // changed since it was last written there.
  std::optional<fs::path> saved_file;
  bool loaded = false;
  bool dirty = false;
  // The digest of the summaries file as last read or written (empty when
  // `files` is not what it holds), and the mark a process before this one
  // left with it, if it goes with that file.
  std::string saved_digest;
  std::optional<SettledMark> settled;
  // The node generation the journal is read from at the next refresh, and
  // the files written while the last refresh ran (its own node write moved
  // the generation past them).
  std::uint64_t since = 0;
  std::set<std::string> pending;
  bool check_every_file = true;
  // Whether the stored files were listed whole once: from then on the
  // kept files and the journal say which the graph holds.
  bool listed = false;
};

// A few projects at most: a process indexes one, or a handful of
// worktrees one after another; the oldest kept goes first.
constexpr std::size_t kKeptProjects = 4;

std::mutex projects_mutex;
std::deque<std::pair<std::string, std::shared_ptr<KeptProject>>> projects;  // guarded by projects_mutex

// A project is its root and its store: graphs of several commits may be
// built over one root, each in a store of its own.
std::string project_key(const fs::path& root, const datalog_store::DatalogStore& store) {
  auto file = store.database_file();
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  return (ec ? root : absolute).lexically_normal().generic_string() + "\n" +
         (file ? file->generic_string() : fmt::format("{}", static_cast<const void*>(&store)));
}

std::shared_ptr<KeptProject> kept_project(const fs::path& root, const datalog_store::DatalogStore& store) {
  const std::string key = project_key(root, store);
  std::lock_guard lock(projects_mutex);
  for (auto& [held, project] : projects)
    if (held == key) return project;
  if (projects.size() >= kKeptProjects) projects.pop_front();
  auto project = std::make_shared<KeptProject>();
  if (auto file = store.database_file()) project->saved_file = kept_summaries_path(*file);
  projects.emplace_back(key, project);
  return project;
}

// The summaries a process before this one kept, read once per process and
// project (under the project's lock). They stand until their digests are
// checked: the journal of a new process names nothing written before it,
// so the first refresh compares every stored file with them anyway.
void load_saved(KeptProject& kept) {
  if (kept.loaded) return;
  kept.loaded = true;
  if (!kept.saved_file) return;
  std::string digest;
  auto saved = load_kept_summaries(*kept.saved_file, &digest);
  if (!saved) return;
  const bool whole = kept.files.empty();
  for (auto& [key, file] : *saved) kept.files.try_emplace(key, std::move(file));
  if (!whole) return;
  kept.saved_digest = std::move(digest);
  auto mark = load_settled_mark(settled_mark_path(*kept.saved_file));
  if (mark && mark->summaries_digest == kept.saved_digest) kept.settled = std::move(mark);
}

// Writes what changed for the next process; a failure costs that process
// a parse of the files, nothing else.
void save_if_changed(KeptProject& kept) {
  if (!kept.dirty || !kept.saved_file) return;
  kept.saved_digest.clear();
  auto saved = save_kept_summaries(*kept.saved_file, kept.files);
  if (!saved) {
    spdlog::warn("Keeping the taint summaries for the next start failed: {}", saved.error().one_line());
    return;
  }
  kept.saved_digest = std::move(*saved);
  kept.dirty = false;
}

// The graph's write stamp, or nothing when the store keeps none (or it
// cannot be read: the refresh then works as though it never settled).
std::optional<std::string> graph_stamp(datalog_store::DatalogStore& store) {
  if (!store.keeps_write_stamps()) return std::nullopt;
  auto stamp = store.code_graph_stamp();
  if (!stamp) return std::nullopt;
  return std::move(*stamp);
}

// After a refresh that wrote nothing and saw nothing written while it ran:
// when the graph's stamp is still the one read as it began (no other
// process wrote either), the stored edges are what the kept summaries give
// for the files the graph was made of, and the next process may take them.
// A failure to write the mark costs that process a full check, nothing else.
void settle(datalog_store::DatalogStore& store, const KeptProject& kept, const std::optional<std::string>& at_start) {
  if (!kept.saved_file || kept.dirty || kept.saved_digest.empty() || !at_start) return;
  if (graph_stamp(store) != at_start) return;
  if (auto saved = save_settled_mark(settled_mark_path(*kept.saved_file),
                                     {.graph_stamp = *at_start, .summaries_digest = kept.saved_digest});
      !saved)
    spdlog::warn("Marking the taint edges settled for the next start failed: {}", saved.error().one_line());
}

using Pair = std::pair<std::string, std::string>;  // (source id, sink node id)

std::string sink_prefix() { return std::string(datalog_store::quote_string(taint::sink_node_id("")).view()); }

// The pass's edges as stored now: TAINTS into a sink node, marked with the
// pass's target name.
base::Result<std::set<Pair>> stored_pass_edges(datalog_store::DatalogStore& store) {
  auto rows = store.execute(
      fmt::format("?[source, target] := *code_edge{{source, target, relation, target_name}}, starts_with(target, "
                  "\"{}\"), relation = \"TAINTS\", target_name = $name",
                  sink_prefix()),
      {{"name", datalog::Value(std::string(taint::kInterprocTargetName))}});
  if (!rows) return std::unexpected(rows.error());
  std::set<Pair> edges;
  for (const auto& row : rows->rows)
    if (row.size() == 2 && row[0].is_string() && row[1].is_string())
      edges.emplace(row[0].as_string(), row[1].as_string());
  return edges;
}

// The sink nodes stored now, with their file paths.
base::Result<std::map<std::string, std::string>> stored_sink_nodes(datalog_store::DatalogStore& store) {
  auto rows = store.execute(
      fmt::format("?[id, file_path] := *code_node{{id, file_path}}, starts_with(id, \"{}\")", sink_prefix()));
  if (!rows) return std::unexpected(rows.error());
  std::map<std::string, std::string> nodes;
  for (const auto& row : rows->rows)
    if (row.size() == 2 && row[0].is_string() && row[1].is_string()) nodes.emplace(row[0].as_string(), row[1].as_string());
  return nodes;
}

// The sink nodes of `ids` as a clean index shows those no cross-file edge
// reaches: the copy of the first file by path that has a lead of the kind.
// Ids no file has a copy of are left out.
base::Result<std::vector<parser::CodeNode>> first_copies(datalog_store::DatalogStore& store,
                                                         const std::set<std::string>& ids) {
  datalog::List listed;
  for (const std::string& id : ids) listed.emplace_back(id);
  auto rows = store.execute(
      "?[id, file_path, name, start_line, end_line, start_col, end_col] := *code_node_share{id, file_path, name, "
      "start_line, end_line, start_col, end_col}, is_in(id, $ids)",
      {{"ids", datalog::Value(std::move(listed))}});
  if (!rows) return std::unexpected(rows.error());
  std::map<std::string, parser::CodeNode> first;
  auto line = [](const datalog::Value& value) {
    return value.is_int() && value.as_int() > 0 ? static_cast<std::uint64_t>(value.as_int()) : 0;
  };
  for (const auto& row : rows->rows) {
    if (row.size() < 7 || !row[0].is_string() || !row[1].is_string() || !row[2].is_string()) continue;
    auto held = first.find(row[0].as_string());
    if (held != first.end() && held->second.file_path <= row[1].as_string()) continue;
    parser::CodeNode node;
    node.id = row[0].as_string();
    node.file_path = row[1].as_string();
    node.name = row[2].as_string();
    node.node_type = "taint_sink";
    node.start_line = line(row[3]);
    node.end_line = line(row[4]);
    node.start_col = line(row[5]);
    node.end_col = line(row[6]);
    first.insert_or_assign(node.id, std::move(node));
  }
  std::vector<parser::CodeNode> nodes;
  for (auto& [id, node] : first) nodes.push_back(std::move(node));
  return nodes;
}

// Summaries of the stored files to make again: those not kept, and those
// among `candidates` (every stored file when none) whose bytes changed.
struct ToSummarise {
  std::string key;
  std::string content;
  std::string digest;
};

// Reads what must be summarised again, leaving out the files an index run
// handed over just now (`fresh`); false when a stored file that has no
// kept summary cannot be read.
bool read_changed(const std::vector<std::string>& stored, const std::optional<std::set<std::string>>& candidates,
                  const std::set<std::string>& fresh, const KeptProject& kept, const fs::path& root,
                  UnreadableStoredFile unreadable, std::vector<ToSummarise>& out, std::size_t& read_count) {
  std::vector<std::string> keys;
  for (const std::string& key : stored)
    if (!fresh.contains(key) && (!kept.files.contains(key) || !candidates || candidates->contains(key)))
      keys.push_back(key);
  read_count = keys.size();
  std::vector<std::optional<ToSummarise>> read(keys.size());
  std::vector<char> missing(keys.size(), 0);
  base::for_each_index(keys.size(), 64, [&](std::size_t i) {
    const std::string& key = keys[i];
    auto content = base::read_file(root / fs::path(key).relative_path());
    auto held = kept.files.find(key);
    if (!content) {
      missing[i] = held == kept.files.end() && unreadable == UnreadableStoredFile::KeepEdges;
      return;
    }
    std::string digest = blake3_hex(*content);
    if (held != kept.files.end() && !held->second.digest.empty() && held->second.digest == digest) return;
    read[i] = ToSummarise{.key = key, .content = std::move(*content), .digest = std::move(digest)};
  });
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (missing[i]) {
      spdlog::info("Cross-file taint left as it is: {} is stored but cannot be read", keys[i]);
      return false;
    }
  for (auto& file : read)
    if (file) out.push_back(std::move(*file));
  return true;
}

void summarise(std::vector<ToSummarise>& files, KeptProject& kept) {
  std::vector<std::optional<std::vector<taint::FunctionSummary>>> made(files.size());
  const taint::DefUseAnalysis def_use = taint::parser_def_use();
  base::for_each_index(files.size(), 8, [&](std::size_t i) {
    parser::ParserCache parsers;
    // Parsed under the stored path, so that the ids match the stored graph.
    auto parsed = parser::parse_source_file(parsers, fs::path(files[i].key), files[i].content);
    if (!parsed) return;
    made[i] = taint::summarize_file(*parsed, files[i].content, def_use);
    for (taint::FunctionSummary& summary : *made[i]) taint::compact_for_propagation(summary);
  });
  if (!files.empty()) kept.dirty = true;
  for (std::size_t i = 0; i < files.size(); ++i)
    kept.files[files[i].key] = KeptFile{.digest = files[i].digest,
                                        .summaries = made[i] ? std::move(*made[i]) : std::vector<taint::FunctionSummary>{}};
}

std::set<Pair> wanted_edges(const KeptProject& kept) {
  std::vector<const taint::FunctionSummary*> all;
  for (const auto& [key, file] : kept.files)
    for (const taint::FunctionSummary& summary : file.summaries) all.push_back(&summary);
  std::set<Pair> wanted;
  for (const auto& [id, kind] : taint::reached_through_calls(all)) wanted.emplace(id, taint::sink_node_id(kind));
  return wanted;
}

// Writes the difference between `wanted` and what is stored. Nodes come
// before edges, and no edge is written when they fail. The sink nodes the
// pass writes carry no file (they stand for the project), as the whole pass
// writes them last; a file written since may have put its own path on one.
// `node_files` gets the files whose stored nodes the write changed ("" for
// the nodes of no file), for the kept copies to read back those alone.
base::Result<InterprocRefreshCounts> write_difference(datalog_store::DatalogStore& store,
                                                      const std::set<Pair>& wanted,
                                                      std::set<std::string>& node_files) {
  auto stored = stored_pass_edges(store);
  if (!stored) return std::unexpected(stored.error().context("reading the stored cross-file taint edges"));
  auto sinks = stored_sink_nodes(store);
  if (!sinks) return std::unexpected(sinks.error().context("reading the stored sink nodes"));
  InterprocRefreshCounts counts;
  taint::SinkEdges added;
  for (const auto& [source, target] : wanted) {
    if (stored->contains({source, target})) continue;
    added.add(source, target.substr(taint::sink_node_id("").size()), std::string(taint::kInterprocTargetName), 0, "", 0);
    ++counts.edges_added;
  }
  // Every kind reached shows the pass's node, whether its edges are new or
  // not: a file written since may have shown its own copy instead, or
  // taken the node away with its last lead of that kind.
  std::set<std::string> reached_kinds;
  for (const auto& [source, target] : wanted) reached_kinds.insert(target);
  std::vector<parser::CodeNode> nodes;
  for (const std::string& id : reached_kinds) {
    auto held = sinks->find(id);
    if (held != sinks->end() && held->second.empty()) continue;
    // The copy of the file it replaces leaves that file's nodes.
    if (held != sinks->end()) node_files.insert(held->second);
    parser::CodeNode node;
    node.id = id;
    node.name = id.substr(taint::sink_node_id("").size());
    node.node_type = "taint_sink";
    nodes.push_back(std::move(node));
  }
  // A kind no longer reached shows its first file's copy again, where a
  // file still has a lead of it (the rest go below, with their last edge).
  std::set<std::string> unreached;
  for (const auto& [id, file] : *sinks)
    if (file.empty() && !reached_kinds.contains(id)) unreached.insert(id);
  if (!unreached.empty()) {
    auto copies = first_copies(store, unreached);
    if (!copies) return std::unexpected(copies.error().context("reading the sink nodes' copies"));
    std::move(copies->begin(), copies->end(), std::back_inserter(nodes));
  }
  if (!nodes.empty()) {
    if (auto written = store.put_nodes(nodes); !written) return std::unexpected(written.error());
    // Each replaces the node of its id (the pass's own, which no file holds).
    node_files.insert("");
    for (const parser::CodeNode& node : nodes) node_files.insert(node.file_path);
  }
  if (!added.edges().empty())
    if (auto written = store.put_edges(added.edges()); !written) return std::unexpected(written.error());
  std::vector<datalog::Row> gone;
  for (const auto& [source, target] : *stored)
    if (!wanted.contains({source, target}))
      gone.push_back({datalog::Value(source), datalog::Value(target), datalog::Value(std::string("TAINTS"))});
  if (!gone.empty()) {
    if (auto removed = store.import_rows("-code_edge", {"source", "target", "relation"}, gone); !removed)
      return std::unexpected(removed.error());
    counts.edges_removed = gone.size();
    // The pass's sink nodes that no edge reaches any more go too, as a
    // clean index would not have them.
    auto orphans = store.execute(fmt::format(
        "{{?[id] := *code_node{{id, file_path}}, starts_with(id, \"{}\"), file_path = \"\", "
        "not *code_edge{{target: id}} :rm code_node {{id}}}}",
        sink_prefix()));
    if (orphans && !orphans->rows.empty()) node_files.insert("");
  }
  return counts;
}

}  // namespace

// The stored files, sorted: every node's file read when the journal cannot
// say what was written (or nothing was listed yet), else the kept files
// with those written since (`candidates`, and those handed over) looked up
// one by one, which on a large tree is far less than reading every node.
base::Result<std::vector<std::string>> stored_files(datalog_store::DatalogStore& store, const fs::path& root,
                                                    const KeptProject& kept,
                                                    const std::optional<std::set<std::string>>& candidates,
                                                    const taint::KnownSummaries& known) {
  std::set<std::string> files;
  if (!candidates || !kept.listed) {
    auto listed = store.file_paths();
    if (!listed) return std::unexpected(listed.error().context("listing the stored files"));
    for (const std::string& path : *listed)
      if (!path.empty()) files.insert(stored_path_form(path, root));
    return std::vector<std::string>(files.begin(), files.end());
  }
  for (const auto& [key, file] : kept.files) files.insert(key);
  std::set<std::string> asked = *candidates;
  for (const auto& [key, summaries] : known) asked.insert(key);
  std::erase_if(asked, [](const std::string& key) { return key.empty(); });
  auto nodes = store.nodes_of_files(std::vector<std::string>(asked.begin(), asked.end()));
  if (!nodes) return std::unexpected(nodes.error().context("looking up the files written"));
  std::set<std::string> holding;
  for (const auto& node : *nodes) holding.insert(node.file_path);
  for (const std::string& key : asked) {
    if (holding.contains(key)) files.insert(key);
    else files.erase(key);
  }
  return std::vector<std::string>(files.begin(), files.end());
}

struct InterprocPlan::State {
  std::shared_ptr<KeptProject> kept;
  std::uint64_t started_at = 0;
  bool complete = false;  // false: a stored file could not be seen, nothing is written
  bool nothing_moved = false;  // nothing to write, and nothing to note for the next refresh
  bool stood = false;          // the graph was as a settled refresh left it
  std::optional<std::string> stamp_at_start;
  std::set<Pair> wanted;
  std::size_t files_summarised = 0;
  std::size_t files_read = 0;
};

InterprocPlan::InterprocPlan() : state(std::make_unique<State>()) {}
InterprocPlan::InterprocPlan(InterprocPlan&&) noexcept = default;
InterprocPlan& InterprocPlan::operator=(InterprocPlan&&) noexcept = default;
InterprocPlan::~InterprocPlan() = default;

base::Result<InterprocPlan> plan_interproc_refresh(const backend::Backend& backend, const fs::path& root,
                                                   taint::KnownSummaries known,
                                                   const std::map<std::string, std::string>& digests,
                                                   UnreadableStoredFile unreadable) {
  InterprocPlan plan;
  datalog_store::DatalogStore* store = backend.embedded_store();
  if (store == nullptr) return plan;  // the graph service has no such pass
  InterprocPlan::State& state = *plan.state;
  state.kept = kept_project(root, *store);
  KeptProject& kept = *state.kept;
  std::lock_guard lock(kept.mutex);
  load_saved(kept);
  state.started_at = backend::node_generation();
  state.stamp_at_start = graph_stamp(*store);
  // A new process on a graph nothing wrote since a refresh settled it: the
  // files are those the graph was made of (any other would have been taken
  // in, and the stamp moved), so the stored edges stand; from here the
  // journal says what is written.
  if (kept.check_every_file && known.empty() && kept.settled && state.stamp_at_start &&
      kept.settled->graph_stamp == *state.stamp_at_start) {
    kept.check_every_file = false;
    kept.since = state.started_at;
    kept.pending.clear();
    kept.listed = true;
    state.nothing_moved = true;
    state.stood = true;
    return plan;
  }
  kept.settled.reset();
  std::optional<std::set<std::string>> candidates;
  if (!kept.check_every_file) candidates = backend::files_written_since(kept.since);
  if (candidates) candidates->insert(kept.pending.begin(), kept.pending.end());

  // Nothing written since the last refresh, and nothing handed over: the
  // edges are what it left (the idle work comes back after the refresh's
  // own write, and a large tree's propagation is not free).
  if (candidates && candidates->empty() && known.empty() && kept.listed) {
    state.nothing_moved = true;
    return plan;
  }
  auto stored = stored_files(*store, root, kept, candidates, known);
  if (!stored) return std::unexpected(stored.error());

  std::set<std::string> fresh;
  for (auto& [key, summaries] : known) {
    auto digest = digests.find(key);
    kept.files[key] = KeptFile{.digest = digest == digests.end() ? std::string() : digest->second,
                               .summaries = std::move(summaries)};
    fresh.insert(key);
    kept.dirty = true;
  }
  if (std::erase_if(kept.files, [&](const auto& entry) {
        return !std::binary_search(stored->begin(), stored->end(), entry.first);
      }) > 0)
    kept.dirty = true;
  std::vector<ToSummarise> changed;
  if (!read_changed(*stored, candidates, fresh, kept, root, unreadable, changed, state.files_read)) return plan;
  state.files_summarised = changed.size();
  summarise(changed, kept);
  // The parser threads' trees and texts are freed, but the allocator keeps
  // their pages for a process that lives on (the watcher) unless asked.
  if (changed.size() > 64) {
    std::vector<ToSummarise>().swap(changed);
    base::give_back_freed_memory();
  }
  state.wanted = wanted_edges(kept);
  state.complete = true;
  kept.listed = true;
  save_if_changed(kept);
  return plan;
}

base::Result<InterprocRefreshCounts> write_interproc_refresh(const backend::Backend& backend, InterprocPlan plan) {
  InterprocPlan::State& state = *plan.state;
  datalog_store::DatalogStore* store = backend.embedded_store();
  if (store == nullptr) return InterprocRefreshCounts{};
  if (state.nothing_moved || !state.complete)
    return InterprocRefreshCounts{.files_read = state.files_read, .edges_stood = state.stood};
  KeptProject& kept = *state.kept;
  std::lock_guard lock(kept.mutex);
  std::set<std::string> node_files;
  auto written = write_difference(*store, state.wanted, node_files);
  if (!written) {
    // What was read stays kept; the files written meanwhile are read again.
    kept.check_every_file = true;
    return std::unexpected(written.error());
  }
  InterprocRefreshCounts counts = *written;
  counts.files_summarised = state.files_summarised;
  counts.files_read = state.files_read;
  // The refresh's own node write moves the generation past any file written
  // while it ran: those files are named now, for the next refresh to read
  // (the move names only the files of the nodes the refresh wrote). Node
  // writes move the node generation by one each, so a count past one after
  // the bump means another write came between.
  const std::uint64_t before_bump = backend::node_generation();
  auto late = backend::files_written_since(state.started_at);
  kept.check_every_file = !late.has_value();
  kept.pending = late.value_or(std::set<std::string>{});
  kept.since = state.started_at;
  if (!node_files.empty()) {
    // Named, so that the kept node list and call graph read back the
    // pass's own nodes rather than the whole graph after every edit that
    // shows a lead of a kind already reached.
    backend::bump_graph_generation_for_files(node_files);
    kept.since = backend::node_generation();
    if (kept.since != before_bump + 1) kept.check_every_file = true;
  } else if (counts.edges_added + counts.edges_removed > 0) {
    backend::bump_edge_generation_for_other_relations();
  } else if (late && late->empty()) {
    settle(*store, kept, state.stamp_at_start);
  }
  return counts;
}

base::Result<InterprocRefreshCounts> refresh_interproc_taint(const backend::Backend& backend, const fs::path& root,
                                                             taint::KnownSummaries known,
                                                             const std::map<std::string, std::string>& digests,
                                                             UnreadableStoredFile unreadable) {
  auto plan = plan_interproc_refresh(backend, root, std::move(known), digests, unreadable);
  if (!plan) return std::unexpected(plan.error());
  return write_interproc_refresh(backend, std::move(*plan));
}

void pass_own_generation_bump(const backend::Backend& backend, const fs::path& root, std::uint64_t before_bump) {
  datalog_store::DatalogStore* store = backend.embedded_store();
  if (store == nullptr) return;
  const std::string key = project_key(root, *store);
  std::shared_ptr<KeptProject> kept;
  {
    std::lock_guard lock(projects_mutex);
    for (auto& [held, project] : projects)
      if (held == key) kept = project;
  }
  if (!kept) return;
  std::lock_guard lock(kept->mutex);
  if (!kept->check_every_file && kept->since == before_bump && backend::node_generation() == before_bump + 1)
    kept->since = before_bump + 1;
}

}  // namespace indexing
