// The watcher's per-file pass; see file_index_pass.h.
#include "index/watch/file_index_pass.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <spdlog/spdlog.h>

#include "backend/embedded_graph_store.h"
#include "backend/graph_generation.h"
#include "base/atomic_file.h"
#include "base/edit_trace.h"
#include "base/text.h"
#include "index/build_configuration_file.h"
#include "index/rust_crate_features.h"
#include "index/content_digest.h"
#include "index/directory_scan.h"
#include "index/digest_cache_check.h"
#include "index/file_passes.h"
#include "index/id_stems.h"
#include "index/signature_alert.h"
#include "index/signature_digests.h"
#include "index/source_file_read.h"
#include "index/walk_filters.h"
#include "parse/file_graph.h"
#include "parse/header_language.h"
#include "parse/parse_source_file.h"
#include "parse/parse_time_limit.h"
#include "store/datalog_store.h"

namespace watcher {

namespace fs = std::filesystem;

// What a file's write keeps from its parse to its last commit. The def-use
// pairs point into the text and the tree, so all of it stays in one place.
struct FlowRowsDue::State {
  State(std::string key, fs::path disk_path, std::string content, std::uint64_t digest)
      : key(std::move(key)), disk_path(std::move(disk_path)), content(std::move(content)), digest(digest) {}
  // Declared first, so that it is released once all below is freed.
  HeldRowsBudget::Share counted;
  std::string key;
  fs::path disk_path;
  std::string content;
  std::uint64_t digest;
  parser::SyntaxTree tree;
  parser::ParsedFile parsed;
  std::optional<indexing::FileDefUse> def_use;
  graph::FileGraph file_graph;
  std::optional<std::string> stem;
  // Held from the stem's question until the file's first write is in.
  std::optional<indexing::StemTurn> stem_turn;
  // The rest of the symbols' write was left for later (it waited for
  // another edit): written again whole from file_graph before its flow
  // rows are added to it.
  bool symbols_rest_due = false;
  std::function<void(std::string_view)> when_whole;
};

FlowRowsDue::FlowRowsDue(std::unique_ptr<State> state) : state_(std::move(state)) {}
FlowRowsDue::~FlowRowsDue() = default;

const std::string& FlowRowsDue::key() const { return state_->key; }
std::uint64_t FlowRowsDue::digest() const { return state_->digest; }
bool FlowRowsDue::symbols_rest_due() const { return state_->symbols_rest_due; }

void FlowRowsDue::count_in(HeldRowsBudget& budget) {
  // A guess, not a measure: a C file's tree is 18-28 times its text, and
  // its parse and graph carry every entity and reference with their texts.
  constexpr std::size_t kTreeBytesPerTextByte = 24;
  constexpr std::size_t kNodeBytes = sizeof(parser::CodeNode) + 160;
  constexpr std::size_t kEdgeBytes = sizeof(parser::CodeEdge) + 96;
  const State& held = *state_;
  const std::size_t bytes = held.content.size() * (1 + kTreeBytesPerTextByte) +
                            2 * (held.file_graph.nodes.size() * kNodeBytes + held.file_graph.edges.size() * kEdgeBytes);
  state_->counted = HeldRowsBudget::Share(budget, bytes);
}

namespace {

IndexOutcome write_failed(std::string_view key, const base::Error& error) {
  spdlog::error("Failed to apply changes for {}: {}", key, error.message());
  return IndexOutcome::WriteFailed;
}

// Once every row of the file is written: the generation moves, the file is
// marked indexed with the digest of the text it parsed, and its changed
// declarations are announced.
IndexOutcome finish_indexed(FlowRowsDue::State& state, const backend::Backend& backend,
                            indexing::StructureCache& cache) {
  backend::bump_graph_generation_for_file(state.key);
  cache.mark_indexed_with_digest(state.disk_path, state.digest, state.parsed.language);
  if (state.when_whole) state.when_whole(indexing::blake3_hex(state.content));
  spdlog::info("Indexed {}: {} elements, {} calls", indexing::path_name(state.key), state.parsed.entities.size(),
               state.parsed.calls.size());
  auto changes =
      cache.update_signatures(state.disk_path, indexing::signature_digests(state.parsed.entities, state.content));
  if (!changes.empty())
    indexing::propagation_alert({indexing::FileSignatureChanges{
                                    .path = state.disk_path, .path_text = state.key, .changes = std::move(changes)}},
                                backend);
  return IndexOutcome::Indexed;
}

}  // namespace

std::optional<IndexOutcome> FlowRowsDue::finish(const backend::Backend& backend, indexing::StructureCache& cache,
                                                const std::function<bool()>& give_way,
                                                const std::function<void()>* between_slices) {
  State& state = *state_;
  auto* embedded = dynamic_cast<backend::EmbeddedGraphStore*>(&backend.store());
  datalog_store::DatalogStore* store = embedded ? embedded->embedded_store() : nullptr;
  if (store == nullptr) return write_failed(state.key, base::Error("the store changed under the file's write"));
  using Rows = datalog_store::DatalogStore::FileRows;
  // The edit is visible from the first commit on: these writes' moments
  // are not the edit's (its trace keeps the first one's).
  edit_trace::MarksHeld held;
  if (state.symbols_rest_due) {
    // The same graph written again: the new symbols are stored already, so
    // this is the rest alone, in one transaction (see replace_file_symbols).
    edit_trace::SpanScope traced("rest of the symbols written");
    // (Its pages read first, with no writer held: see replace_file_symbols.)
    if (!store->read_rest_pages_before_the_writer(state.file_graph, give_way)) {
      edit_trace::note_span("rest of the symbols gave way", edit_trace::now_if_enabled());
      return std::nullopt;
    }
    auto written = store->replace_file_rows_unless(state.file_graph, Rows::AllButFlow, give_way);
    if (!written) return write_failed(state.key, written.error());
    if (!*written) {
      edit_trace::note_span("rest of the symbols gave way", edit_trace::now_if_enabled());
      return std::nullopt;
    }
    state.symbols_rest_due = false;
    // Its stale symbols went: kept copies must not go on showing them
    // while the flow rows wait.
    backend::bump_graph_generation_for_file(state.key);
  }
  {
    edit_trace::SpanScope traced("flow rows written");
    if (state.def_use) {
      // The flow passes are most of this write's processor time: rather
      // than work them out beside an edit's parse and then give way to it
      // at the write, they wait until the edit is through.
      if (give_way && give_way()) {
        edit_trace::note_span("flow rows gave way", edit_trace::now_if_enabled());
        return std::nullopt;
      }
      graph::FileGraph flow;
      flow.file_path = state.file_graph.file_path;
      indexing::append_file_passes(state.disk_path, state.parsed, *state.def_use, flow,
                                   indexing::PassGroup::FlowOnly);
      state.def_use.reset();
      state.tree.reset();
      if (state.stem) graph::move_id_stem(flow, graph::id_stem(state.key), *state.stem);
      graph::FileGraph& file_graph = state.file_graph;
      file_graph.nodes.insert(file_graph.nodes.end(), std::make_move_iterator(flow.nodes.begin()),
                              std::make_move_iterator(flow.nodes.end()));
      file_graph.edges.insert(file_graph.edges.end(), std::make_move_iterator(flow.edges.begin()),
                              std::make_move_iterator(flow.edges.end()));
    }
    // (A failure leaves the file due again: the retry writes both parts.)
    auto written = between_slices != nullptr
                       ? store->replace_flow_rows_in_slices(state.file_graph, give_way, *between_slices)
                       : store->replace_file_rows_unless(state.file_graph, Rows::FlowOnly, give_way);
    if (!written) return write_failed(state.key, written.error());
    if (!*written) {
      edit_trace::note_span("flow rows gave way", edit_trace::now_if_enabled());
      return std::nullopt;
    }
  }
  return finish_indexed(state, backend, cache);
}

namespace {

// The stem the file's ids move to (none: its own), decided under the
// file's turn, which the caller holds until its write is in.
struct StemDecision {
  std::optional<std::string> stem;
  indexing::StemTurn turn;
};

StemDecision moved_stem_of(const std::string& key, const backend::Backend& backend) {
  indexing::StemTurn turn = indexing::StemTurn::take(key);
  // A stored file that holds its plain stem (nearly every edit) is told so
  // by its own entries in the index on paths: the pages its write reads
  // first, where the node table's lookup below read pages of its own, and
  // the write waited for those as well (two cold reads each on a large
  // store, one after the other). A failed read, a new file or a file
  // under a moved stem asks who holds the stem as before.
  if (datalog_store::DatalogStore* store = backend.embedded_store())
    if (auto holds = store->file_holds_node(key, indexing::plain_file_id(key)); holds && *holds)
      return {std::nullopt, std::move(turn)};
  return {indexing::IdStems({key}, indexing::IdStems::holder_in(backend)).moved_stem(key), std::move(turn)};
}

// The stem question of one job, asked beside the parse by whichever comes
// to it first: a thread started as the job begins (on a large store the
// question is the first read of the file's pages, tens of ms when they are
// cold), or the worker once its parse is done and that thread has not
// begun yet. Where the machine has more runnable work than processors a
// new thread waits for a processor before it runs at all, and the worker
// had waited for it (20 ms at the p99 of a run on the Linux tree beside 25
// busy loops) for a lookup it could have made in a fraction of that.
// The thread touches the store only once it has begun, and the worker
// then waits for its answer, at the latest when the job ends: the store
// outlives every use. A thread that finds the question taken ends at once.
class StemQuestion {
 public:
  StemQuestion(const std::string& key, const backend::Backend& backend) : shared_(std::make_shared<Shared>()) {
    try {
      std::thread([shared = shared_, key, &backend] {
        {
          std::lock_guard lock(shared->mutex);
          if (shared->state != State::Waiting) return;
          shared->state = State::Asking;
        }
        edit_trace::label_thread("Id stem lookup");
        std::optional<StemDecision> decided;
        try {
          edit_trace::SpanScope span("parse: id stem read beside");
          decided.emplace(moved_stem_of(key, backend));
        } catch (const std::exception& error) {
          // (No answer: the worker asks again itself, where a failure is
          // its job's.)
          spdlog::debug("The id stem lookup of {} beside its parse failed: {}", key, error.what());
        }
        std::lock_guard lock(shared->mutex);
        shared->answer = std::move(decided);
        shared->state = State::Answered;
        shared->answered.notify_all();
      }).detach();
    } catch (const std::system_error& error) {
      spdlog::debug("Looking up the id stem of {} in line: {}", key, error.what());
      shared_->state = State::TakenBack;
    }
    // The question reads the index on paths; the write's next read, the
    // file's rows in the node table, lies under the FILE node's id, read
    // by a lookup of its own on a thread of its own beside it (the
    // read-ahead's connections are often busy with earlier edits' rows).
    // Only a hint: its answer and its failure are dropped.
    if (backend.embedded_store() == nullptr) return;
    try {
      std::thread([shared = shared_, id = indexing::plain_file_id(key), &backend] {
        {
          std::lock_guard lock(shared->mutex);
          if (shared->file_node_read != State::Waiting) return;
          shared->file_node_read = State::Asking;
        }
        edit_trace::label_thread("File node read ahead");
        try {
          (void)backend.file_of_node(id);
        } catch (const std::exception& error) {
          spdlog::debug("Reading the file node {} ahead failed: {}", id, error.what());
        }
        std::lock_guard lock(shared->mutex);
        shared->file_node_read = State::Answered;
        shared->answered.notify_all();
      }).detach();
    } catch (const std::system_error& error) {
      spdlog::debug("The file node of {} is not read ahead: {}", key, error.what());
      shared_->file_node_read = State::TakenBack;
    }
  }
  StemQuestion(const StemQuestion&) = delete;
  StemQuestion& operator=(const StemQuestion&) = delete;
  // A job that ends before it asks (its parse failed) waits for a question
  // begun, which then gives its file's turn back; and for the file node's
  // read, begun, which uses the store.
  ~StemQuestion() {
    (void)take_answer();
    std::unique_lock lock(shared_->mutex);
    if (shared_->file_node_read == State::Waiting) shared_->file_node_read = State::TakenBack;
    shared_->answered.wait(lock, [&] { return shared_->file_node_read != State::Asking; });
  }

  // The thread's answer, waited for if it has begun; nothing when it has
  // not (it never will: the caller asks itself) or was taken already.
  std::optional<StemDecision> take_answer() {
    std::unique_lock lock(shared_->mutex);
    if (shared_->state == State::Waiting) shared_->state = State::TakenBack;
    shared_->answered.wait(lock, [&] { return shared_->state != State::Asking; });
    return std::exchange(shared_->answer, std::nullopt);
  }

 private:
  enum class State { Waiting, Asking, Answered, TakenBack };
  struct Shared {
    std::mutex mutex;
    std::condition_variable answered;
    State state = State::Waiting;
    std::optional<StemDecision> answer;
    // The read ahead of the file node (Answered once done).
    State file_node_read = State::Waiting;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace

IndexOutcome index_file(std::string_view key, parser::ParserCache& parsers, const backend::Backend& backend,
                        indexing::StructureCache& cache, std::optional<std::uint64_t> indexed_digest,
                        std::unique_ptr<FlowRowsDue>* flow_due, const std::function<void()>& before_write,
                        const std::function<bool()>& rest_waits, std::function<void(std::string_view)> when_whole,
                        const std::function<bool()>& superseded) {
  spdlog::debug("Processing: {}", key);
  fs::path disk_path = cache.disk_path(std::string(key));
  // A file over the limit is remembered as such, so that the next start
  // does not offer it again until it changes; it is not read at all.
  // A file the graph holds that is now over the limit, or no longer text,
  // has no graph in a clean index of the tree: what was stored of it goes
  // (a file written in several steps is often seen first while small).
  // Whether or not the cache recorded an index of it: a cache rebuilt
  // since (a branch switch made it stale) no longer knows the file was
  // stored.
  // `digest`: of the bytes the file was left out for, which the graph now
  // stands for (as holding nothing of them), when known.
  // A read cut short by a newer write (a text not whole, a character cut
  // in two) would drop the file's graph, or write part of it.
  const auto read_cut_short = [&] {
    if (!superseded || !superseded()) return false;
    spdlog::debug("{} is being written again: read again at its next event", key);
    return true;
  };
  auto drop_stored = [&](std::optional<std::string> digest) {
    if (before_write) before_write();
    if (auto dropped = backend.delete_file(key); !dropped) {
      spdlog::error("Failed to remove the stored graph of {}: {}", key, dropped.error().message());
      return false;
    }
    if (when_whole && digest) when_whole(*digest);
    return true;
  };
  // Remembered at the stamp the file has now: the bytes read were its.
  auto remember_left_out = [&](std::string_view reason, std::uint64_t parse_limit_ms = 0,
                               std::uint64_t content_hash = 0) {
    if (auto stamp = indexing::read_file_stamp(disk_path, /*follow_links=*/true))
      cache.mark_skipped(key, *stamp, reason, parse_limit_ms, content_hash);
  };
  auto skip_for_size = [&](std::uint64_t size) {
    if (read_cut_short()) return IndexOutcome::Superseded;
    spdlog::debug("Skipping {} — {} bytes over index cap", key, size);
    if (!drop_stored(indexing::blake3_file_hex(disk_path))) return IndexOutcome::WriteFailed;
    remember_left_out(indexing::kSkippedForSize);
    return IndexOutcome::TooLarge;
  };
  const std::uint64_t max_bytes = indexing::max_file_bytes();
  if (auto stamp = indexing::read_file_stamp(disk_path, /*follow_links=*/true); stamp && stamp->size > max_bytes)
    return skip_for_size(stamp->size);
  auto content = indexing::read_source_file(disk_path, max_bytes);
  edit_trace::mark(edit_trace::Stage::Read);
  if (!content) {
    spdlog::warn("Failed to read {}: {}", key, content.error().message());
    return IndexOutcome::Unreadable;
  }
  // (Before the test for text: the read stops a byte past the limit,
  // maybe inside a character.)
  if (content->size() > max_bytes) return skip_for_size(content->size());
  if (!base::is_valid_utf8(*content)) {
    if (read_cut_short()) return IndexOutcome::Superseded;
    spdlog::warn("Failed to read {}: {}", key, "stream did not contain valid UTF-8");
    if (!drop_stored(indexing::blake3_hex(*content))) return IndexOutcome::WriteFailed;
    remember_left_out(indexing::kSkippedNotText);
    return IndexOutcome::Unreadable;
  }

  std::uint64_t digest = indexing::bytes_digest(*content);
  if (indexed_digest && *indexed_digest != 0 && *indexed_digest == digest) {
    spdlog::debug("Skipping {} — content unchanged since last index", key);
    // (The entry an event made names the extension's language again.)
    cache.mark_indexed_with_digest(disk_path, digest,
                                   parser::language_of_source(parser::source_extension(disk_path), *content));
    return IndexOutcome::Unchanged;
  }

  if (cache.parse_ran_out_before(disk_path, digest)) {
    spdlog::debug("Skipping {} — its parse ran out of time before on the same text", key);
    return IndexOutcome::TimedOut;
  }

  auto state = std::make_unique<FlowRowsDue::State>(std::string(key), disk_path, std::move(*content), digest);
  state->when_whole = std::move(when_whole);
  // Whether another file holds the path's id stem is one lookup of the
  // file's node, asked beside the parse rather than after it: on a large
  // store it is the first read of the file's pages, which the write reads
  // next (tens of ms when they are cold).
  StemQuestion stem_asked(state->key, backend);
  // The first pages the write reads after that are read ahead beside the
  // parse too (a moved stem, rare, finds only the path's ids read).
  if (datalog_store::DatalogStore* ahead = backend.embedded_store())
    ahead->read_ahead_file_rows(state->key, graph::id_stem(state->key));
  // The stored form is the parse's path text, so node ids and the graph's
  // file paths carry it whatever the working directory.
  // The tree is kept for the passes, as the index of the whole tree keeps
  // it: without it the control-flow and def-use passes parsed the file a
  // second time, which was most of a large C file's time before its write.
  std::optional<edit_trace::SpanScope> step(std::in_place, "parse: syntax tree and records");
  const fs::path root = indexing::root_of_stored(disk_path, state->key);
  const auto configuration = indexing::build_configuration_at(root);
  const auto rust_features = indexing::rust_crate_features(disk_path, root);
  auto parsed = parser::parse_source_file(parsers, fs::path(state->key), state->content, state->tree,
                                          configuration.get(), rust_features.get());
  if (!parsed) {
    // A file whose parse ran out of time has no graph in a clean index of
    // the tree either: what was stored of it goes, and it is remembered,
    // so that neither the next event of another kind nor the next start
    // spends that time on it again until it changes.
    if (parser::is_parse_time_out(parsed.error().message())) {
      spdlog::warn("Skipped {}: {}", key, parsed.error().message());
      step.reset();
      // (The write's whole step is the state's by now.)
      if (!drop_stored(std::nullopt)) return IndexOutcome::WriteFailed;
      if (state->when_whole) state->when_whole(indexing::blake3_hex(state->content));
      remember_left_out(indexing::kSkippedForParseTime,
                        static_cast<std::uint64_t>(parser::parse_time_limit().count()), state->digest);
      return IndexOutcome::TimedOut;
    }
    spdlog::debug("Parse failed for {}: {}", key, parsed.error().message());
    return IndexOutcome::ParseFailed;
  }
  state->parsed = std::move(*parsed);
  step.emplace("parse: file graph built");
  state->file_graph = graph::build_file_graph(state->parsed);
  // The leaves under the file's ids, which the write reads and puts into
  // right after the stem question's answer, read beside that question.
  // The functions its last index did not record are what the write puts
  // first: their leaves in the index on names too.
  if (datalog_store::DatalogStore* ahead = backend.embedded_store()) {
    ahead->read_ahead_parsed_rows(state->file_graph);
    if (auto recorded = cache.recorded_function_names(disk_path))
      ahead->read_ahead_new_functions(state->file_graph, *recorded);
  }
  // An embedded store takes the file's symbols in a commit of their own,
  // before its control-flow blocks and def-use variables are even worked
  // out: a query for the edit's names waits neither for those passes nor
  // for the rewrite of every block whose line moved (most of a C file's
  // rows). Any other store (the graph service, a store that wraps the
  // embedded one) takes the file as one write through its own interface.
  auto* embedded = dynamic_cast<backend::EmbeddedGraphStore*>(&backend.store());
  datalog_store::DatalogStore* store = embedded ? embedded->embedded_store() : nullptr;
  state->def_use.emplace(state->tree.get(), state->content);
  step.emplace("parse: file passes");
  indexing::append_file_passes(disk_path, state->parsed, *state->def_use, state->file_graph,
                               store ? indexing::PassGroup::AllButFlow : indexing::PassGroup::All);
  // A path that folds into another's id stem keeps the stem it was stored
  // under (or gives way to the file that holds it).
  step.emplace("parse: id stem looked up");
  {
    std::optional<StemDecision> answer = stem_asked.take_answer();
    StemDecision decided = answer ? std::move(*answer) : moved_stem_of(state->key, backend);
    state->stem = std::move(decided.stem);
    state->stem_turn.emplace(std::move(decided.turn));
  }
  if (state->stem) graph::move_id_stem(state->file_graph, graph::id_stem(key), *state->stem);
  indexing::warn_stale_digests(disk_path);
  step.reset();
  edit_trace::mark(edit_trace::Stage::Parsed);

  if (read_cut_short()) return IndexOutcome::Superseded;
  if (before_write) before_write();
  if (!store) {
    state->tree.reset();
    if (auto written = backend.replace_file_graph(state->file_graph); !written)
      return write_failed(key, written.error());
    state->stem_turn.reset();
    return finish_indexed(*state, backend, cache);
  }
  // (Without a caller to hold what is due, the rest goes right after.)
  auto written = store->replace_file_symbols(state->file_graph, flow_due != nullptr ? rest_waits : nullptr);
  if (!written) return write_failed(key, written.error());
  state->symbols_rest_due = !*written;
  // The file node is in (a new file's write goes whole): a job of a path
  // that folds into this one's stem finds it from here on.
  state->stem_turn.reset();
  // The trees the parse put aside (kept trees of files edited earlier that
  // it pushed out) are freed now the edit is in, not before it shows.
  if (parser::KeptSyntaxTrees* kept = parsers.kept_trees()) kept->let_go_of_set_aside();
  // The kept copies take the file's symbols in now, before the links its
  // calls get right after (which name the callers they relinked) and
  // however long its flow rows wait; those move the generation again.
  backend::bump_graph_generation_for_file(state->key);
  auto due = std::make_unique<FlowRowsDue>(std::move(state));
  if (flow_due == nullptr) return *due->finish(backend, cache);
  *flow_due = std::move(due);
  return IndexOutcome::Indexed;
}

}  // namespace watcher
