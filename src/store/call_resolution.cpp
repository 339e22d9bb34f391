// Cross-file call resolution on the embedded store: a call whose callee
// the file's linker could not find in the caller's file is recorded with
// the file, and its caller is due until the indexing queue is idle; then
// the one resolver (call_targets.h) chooses its target from the graph,
// first by what the caller's file says about the callee (imports,
// receiver), then by name, and each choice is written as a CALLS edge. The
// common names of the stop-list are never matched by name alone.
//
// The due callers and their calls are read beside the writer, so indexing
// goes on while a run matches (see link_records.cpp for how a caller
// marked again meanwhile is left to the next run). A run that cannot read
// the graph or write its edges writes nothing, so a busy database (the
// callers retry) loses none of the work.
#include "store/datalog_store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/edit_trace.h"
#include "base/freed_memory.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "datalog/reads_give_way.h"
#include "datalog/writes_give_way.h"
#include "parse/rust_features.h"
#include "parse/call_evidence.h"
#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "parse/cpp_class_scope.h"
#include "parse/file_graph.h"
#include "parse/file_node_ids.h"
#include "parse/linkage_mark.h"
#include "parse/repeated_calls.h"
#include "parse/ts_types.h"
#include "store/call_targets.h"
#include "store/graph_import_rows.h"
#include "store/kept_candidates.h"
#include "store/link_write_chunk.h"
#include "store/name_folding.h"
#include "store/store_call_reader.h"
#include "store/written_links.h"

namespace datalog_store {

namespace {

using datalog::Row;

// The stored node types a resolution reads: what a call can end at, and
// the class-like types whose methods a receiver means.
const datalog::List& read_types() {
  static const datalog::List types = [] {
    datalog::List list;
    for (parser::NodeKind kind : parser::kCallTargetKinds)
      list.emplace_back(std::string(parser::node_kind_label(kind)));
    for (parser::NodeKind kind : {parser::NodeKind::Interface, parser::NodeKind::Enum, parser::NodeKind::Type})
      list.emplace_back(std::string(parser::node_kind_label(kind)));
    return list;
  }();
  return types;
}

bool is_read_type(std::string_view node_type) {
  for (const datalog::Value& type : read_types())
    if (type.as_string() == node_type) return true;
  return false;
}

struct TripleHash {
  std::size_t operator()(const std::tuple<std::string_view, std::string_view, std::string_view>& key) const {
    std::size_t h = std::hash<std::string_view>{}(std::get<0>(key));
    for (std::string_view part : {std::get<1>(key), std::get<2>(key)})
      h ^= std::hash<std::string_view>{}(part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

// The calls worth resolving, in list order, each (caller, callee, evidence)
// once; views into `taken`, and into `made` for the super calls, which wait
// as calls of a method of their base class. A call the caller's file
// imports the name of, or names the class of, is no guess by name: the
// stop-list and the length rule do not drop it.
std::vector<const PendingCall*> worth_resolving(const std::vector<PendingCall>& taken, std::deque<PendingCall>& made) {
  std::vector<const PendingCall*> kept;
  // Each (caller, callee, evidence) once, at its place among those kept.
  // The calls come grouped by caller (sorted by it), so the map holds one
  // caller's calls at a time: held for every call of a whole graph's run
  // (3.25M on the Linux tree) it was about 0.3 GB beside them.
  // Calls in another order keep every key to the end.
  std::unordered_map<std::tuple<std::string_view, std::string_view, std::string_view>, std::size_t, TripleHash> at;
  const bool by_caller = std::is_sorted(taken.begin(), taken.end(), [](const PendingCall& a, const PendingCall& b) {
    return a.source < b.source;
  });
  if (!by_caller) at.reserve(taken.size());
  std::string_view caller_held;
  // Plain callees as written to whether they pass the name rules.
  std::unordered_map<std::string_view, bool> passes;
  std::string buffer;
  for (const PendingCall& taken_call : taken) {
    const PendingCall* call = &taken_call;
    if (by_caller && taken_call.source != caller_held) {
      caller_held = taken_call.source;
      // (A map grown by a caller of many calls is dropped rather than
      // cleared: clearing walks every bucket, at every caller after it.)
      if (at.bucket_count() > 1024) at = {};
      else at.clear();
    }
    if (call->callee.empty()) continue;
    if (!call->super_base.empty()) {
      parser::CallEvidence evidence;
      evidence.owner = call->super_base;
      evidence.decisive = true;
      // (The count and kinds of its arguments, where the caller's file
      // kept them, still tell the base's overloads apart: Java's
      // `super.attribute(n, v, ns)` beside `attribute(n, v, int)`.)
      if (!call->evidence.empty()) {
        const parser::CallEvidence written = parser::decode_call_evidence(call->evidence);
        evidence.arity = written.arity;
        evidence.argument_kinds = written.argument_kinds;
      }
      made.push_back({call->source, call->callee, call->call_line, {}, parser::encode_call_evidence(evidence),
                      call->later_lines});
      call = &made.back();
    }
    if (parser::names_no_place(call->evidence)) {
      auto [known, fresh] = passes.try_emplace(call->callee, false);
      if (fresh) known->second = call->callee.size() > 2 && !parser::is_common_call_name(fold_name(call->callee, buffer));
      if (!known->second) continue;
    }
    auto [first, fresh] = at.try_emplace({call->source, call->callee, call->evidence}, kept.size());
    if (fresh) {
      kept.push_back(call);
      continue;
    }
    // Another recorded call that says the same of the callee (`b!.run()`
    // beside `this.b!.run()`): resolved once, but its lines stay the
    // link's, or "where is it called" would miss them.
    const PendingCall*& held = kept[first->second];
    if (held >= taken.data() && held < taken.data() + taken.size()) {
      made.push_back(*held);
      held = &made.back();
    }
    // (`held` is a copy of ours in `made` now, never one of `taken`.)
    PendingCall& merged = const_cast<PendingCall&>(*held);
    std::vector<std::int64_t> lines = {merged.call_line, call->call_line};
    for (const std::vector<std::uint64_t>* later : {&std::as_const(merged.later_lines), &call->later_lines})
      for (std::uint64_t line : *later) lines.push_back(static_cast<std::int64_t>(line));
    std::erase(lines, 0);
    std::ranges::sort(lines);
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (lines.empty()) continue;
    merged.call_line = lines.front();
    merged.later_lines.clear();
    for (std::size_t i = 1; i < lines.size(); ++i) merged.later_lines.push_back(static_cast<std::uint64_t>(lines[i]));
  }
  return kept;
}

// A class's bases as its file wrote them, from its EXTENDS and IMPLEMENTS
// rows (class id, target, relation, target name). Each base is the
// file's marker (`class_semlock`, named "SemLock"); once the inheritance
// run has tied a marker to its class, the link it wrote beside it bears
// the folded name ("semlock"), which no class is named. Read as a second
// base, it would make a search of the hierarchy find a base of no class's
// name and give up on it, and whether it was read would hang on whether
// that run had committed yet: a call would be decided one way by the
// start-up index and another by a later run. Such a link is left out.
void for_each_written_base(const std::vector<Row>& rows,
                           const std::function<void(std::string_view, std::string_view)>& base) {
  struct Read {
    std::string_view class_id, name;
    bool marker;
  };
  std::vector<Read> read;
  std::set<std::pair<std::string_view, std::string>> marked;  // (class id, folded marker name)
  for (const Row& row : rows) {
    if (row.size() < 4 || !row[0].is_string() || !row[1].is_string() || !row[2].is_string() || !row[3].is_string() ||
        row[3].as_string().empty())
      continue;
    parser::CodeEdge edge;
    edge.source = row[0].as_string();
    edge.target = row[1].as_string();
    edge.relation = row[2].as_string() == "EXTENDS" ? parser::EdgeRelation::Extends : parser::EdgeRelation::Implements;
    edge.target_name = row[3].as_string();
    auto marker = pending_inheritance_of(edge);
    if (marker) marked.emplace(row[0].as_string(), std::move(marker->name));
    read.push_back({row[0].as_string(), row[3].as_string(), marker.has_value()});
  }
  for (const Read& row : read)
    if (row.marker || !marked.contains({row.class_id, base::to_lower_unicode(row.name)})) base(row.class_id, row.name);
}

std::optional<std::string_view> text_of(const datalog::Value& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string_view(value.as_string());
}

bool is_header_path(std::string_view path) { return parser::is_c_header_path(path); }

// A JavaScript or TypeScript source (TSX too).
bool is_script_source(std::string_view path) {
  const parser::Language language = parser::language_of_path(path);
  return language == parser::Language::JavaScript || language == parser::Language::TypeScript ||
         language == parser::Language::Tsx;
}

// The embedded store's reads for the resolver. Through the indexes on
// names and paths while they exist; during a bulk load, which builds them
// after the resolution, by passes over the nodes instead, the first of
// which keeps the callers and every file node for the later reads.
class StoreReader final : public call_targets::CallGraphReader {
 public:
  // `indexed` tells whether the index on names exists by now: a bulk
  // load builds it beside the resolution, and a later read by name costs a
  // point read where another pass would read every node again.
  StoreReader(ReadRows read, ScanNodes scan, std::function<bool()> indexed, OtherCaseNames other_case = {},
              std::shared_ptr<KeptHeaders> kept_headers = {}, HeadersLabel headers_label = {},
              std::function<void()> pause = {})
      : pause_(std::move(pause)),
        read_(std::move(read)),
        scan_(std::move(scan)),
        indexed_(std::move(indexed)),
        other_case_(std::move(other_case)),
        kept_headers_(std::move(kept_headers)),
        headers_label_(std::move(headers_label)),
        by_scan_(!indexed_()) {}

  bool scanning() const { return by_scan_; }

  // Reads by name through `kept` from here on (brought up to date for
  // this run).
  void use_kept_candidates(std::shared_ptr<KeptCandidates> kept) { kept_candidates_ = std::move(kept); }

  void pause_point() override {
    if (pause_) pause_();
  }

  // The callers the first pass keeps; the views outlive the reader.
  void expect_callers(const std::vector<std::string_view>& ids) {
    for (std::string_view id : ids) expected_callers_.emplace(id, std::nullopt);
  }

  base::Status nodes_named(const std::vector<std::string>& lower_names,
                           const std::function<void(call_targets::Node)>& found) override {
    std::unordered_set<std::string_view> wanted(lower_names.begin(), lower_names.end());
    auto asked = [&](std::string_view name) {
      std::string_view lower = fold_name(name, buffer_);
      if (wanted.contains(lower)) return true;
      std::size_t at = lower.rfind("::");
      return at != std::string_view::npos && at > 0 && wanted.contains(lower.substr(at + 2));
    };
    // A later read by name waits for the index on a large graph rather
    // than read every node once more; a small one is read again at once.
    if (by_scan_ && scanned_once_ && (indexed_() || (scanned_rows_ > kRowsWorthWaitingFor && wait_for_index())))
      by_scan_ = false;
    if (by_scan_) {
      auto scanned = scan_({"id", "name", "file_path", "node_type", "signature", "return_type"}, [&](datalog::Database::ScannedTexts cells) {
        if (!scanned_once_) ++scanned_rows_;
        if (!cells[0] || !cells[1] || cells[0]->empty() || cells[1]->empty()) return;
        if (!scanned_once_) {
          if (cells[3] && *cells[3] == "FILE" && cells[2]) file_ids_.emplace(*cells[2], *cells[0]);
          if (auto caller = expected_callers_.find(*cells[0]); caller != expected_callers_.end())
            caller->second = node_of(cells);
        }
        if (cells[3] && is_read_type(*cells[3]) && asked(*cells[1])) found(node_of(cells));
      });
      if (scanned) scanned_once_ = true;
      return scanned;
    }
    if (kept_candidates_) return nodes_named_keeping(lower_names, found);
    return read_named(lower_names, asked, found);
  }

  // Reads by name through the indexes: the nodes whose name `asked` takes.
  base::Status read_named(const std::vector<std::string>& lower_names,
                          const std::function<bool(std::string_view)>& asked,
                          const std::function<void(call_targets::Node)>& found) {
    datalog::List names;
    // The names asked as they are, and the few stored names of another
    // case or qualified that the indexes for case give; where the store
    // has not those, every stored name, read once per run.
    std::optional<std::vector<std::string>> other_case;
    if (other_case_ && !stored_names_) {
      auto found = other_case_(lower_names);
      if (!found) return std::unexpected(found.error());
      other_case = std::move(*found);
    }
    if (other_case) {
      for (const std::string& name : lower_names)
        if (asked(name)) names.emplace_back(name);
      for (std::string& name : *other_case)
        if (asked(name)) names.emplace_back(std::move(name));
    } else {
      if (!stored_names_) {
        auto rows = read_("?[name] := *code_node{name}", {});
        if (!rows) return std::unexpected(rows.error());
        stored_names_.emplace();
        for (Row& row : *rows)
          if (!row.empty() && row[0].is_string()) stored_names_->push_back(std::move(row[0]));
      }
      for (const datalog::Value& name : *stored_names_)
        if (asked(name.as_string())) names.push_back(name);
    }
    if (names.empty()) return {};
    auto rows = read_(
        "?[id, name, file_path, node_type, signature, return_type] := *code_node{id, name, file_path, node_type, signature, return_type}, "
        "is_in(name, $names), is_in(node_type, $types)",
        {{"names", datalog::Value(std::move(names))}, {"types", datalog::Value(read_types())}});
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      if (auto node = node_of(row)) found(std::move(*node));
    return {};
  }

  // The kept names' nodes and the rest read and kept, handed over as one
  // read gives them: each node once, in id order.
  base::Status nodes_named_keeping(const std::vector<std::string>& lower_names,
                                   const std::function<void(call_targets::Node)>& found) {
    std::vector<call_targets::Node> nodes;
    std::unordered_map<std::string, std::vector<call_targets::Node>> read;
    for (const std::string& name : lower_names)
      if (!read.contains(name) && !kept_candidates_->take(name, nodes)) read.try_emplace(name);
    if (!read.empty()) {
      const std::uint64_t read_at = kept_candidates_->read_epoch();
      std::vector<std::string> missing;
      for (const auto& [name, none] : read) missing.push_back(name);
      auto asked = [&](std::string_view name) {
        bool wanted = false;
        for_each_candidate_key(name, [&](std::string_view key) { wanted = wanted || read.contains(std::string(key)); });
        return wanted;
      };
      auto status = read_named(missing, asked, [&](call_targets::Node node) {
        for_each_candidate_key(node.name, [&](std::string_view key) {
          if (auto wanted = read.find(std::string(key)); wanted != read.end()) wanted->second.push_back(node);
        });
        nodes.push_back(std::move(node));
      });
      if (!status) return status;
      for (auto& [name, named] : read) kept_candidates_->keep(name, std::move(named), read_at);
    }
    std::sort(nodes.begin(), nodes.end(), [](const call_targets::Node& a, const call_targets::Node& b) { return a.id < b.id; });
    nodes.erase(std::unique(nodes.begin(), nodes.end(),
                            [](const call_targets::Node& a, const call_targets::Node& b) { return a.id == b.id; }),
                nodes.end());
    if (checks_kept_candidates())
      if (auto checked = check_against_fresh_read(lower_names, nodes); !checked) return checked;
    for (call_targets::Node& node : nodes) found(std::move(node));
    return {};
  }

  // CVN_CHECK_KEPT_CALL_TARGETS=1 (benchmarks on a large tree): every read
  // through the kept names is compared with a read of the store, and a
  // difference logged as an error.
  static bool checks_kept_candidates() {
    static const bool on = [] {
      const char* value = std::getenv("CVN_CHECK_KEPT_CALL_TARGETS");
      return value != nullptr && std::string_view(value) == "1";
    }();
    return on;
  }

  base::Status check_against_fresh_read(const std::vector<std::string>& lower_names,
                                        const std::vector<call_targets::Node>& kept) {
    std::unordered_set<std::string_view> wanted(lower_names.begin(), lower_names.end());
    auto asked = [&](std::string_view name) {
      bool hit = false;
      for_each_candidate_key(name, [&](std::string_view key) { hit = hit || wanted.contains(key); });
      return hit;
    };
    std::vector<call_targets::Node> fresh;
    auto read = read_named(lower_names, asked, [&](call_targets::Node node) { fresh.push_back(std::move(node)); });
    if (!read) return read;
    auto same = [](const call_targets::Node& a, const call_targets::Node& b) {
      return a.id == b.id && a.name == b.name && a.file == b.file && a.node_type == b.node_type &&
             a.signature == b.signature;
    };
    static std::atomic<std::uint64_t> checked{0}, differing{0};
    ++checked;
    if (fresh.size() != kept.size() || !std::equal(fresh.begin(), fresh.end(), kept.begin(), same)) {
      ++differing;
      spdlog::error("kept call targets differ from the store's for {} names ({} nodes kept, {} read); {} of {} reads "
                    "differed",
                    lower_names.size(), kept.size(), fresh.size(), differing.load(), checked.load());
    } else {
      spdlog::info("kept call targets checked: {} reads, {} differed ({} names, {} nodes)", checked.load(),
                   differing.load(), lower_names.size(), kept.size());
    }
    return {};
  }

  // The call-target nodes stored in these files (paths as stored).
  base::Status nodes_in_files(const std::vector<std::string>& files,
                              const std::function<void(call_targets::Node)>& found) {
    if (files.empty()) return {};
    datalog::List paths;
    for (const std::string& file : files) paths.emplace_back(file);
    auto rows = read_(
        "?[id, name, file_path, node_type, signature, return_type] := is_in(file_path, $files), "
        "*code_node{id, name, file_path, node_type, signature, return_type}, is_in(node_type, $types)",
        {{"files", datalog::Value(std::move(paths))}, {"types", datalog::Value(read_types())}});
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      if (auto node = node_of(row)) found(std::move(*node));
    return {};
  }

  base::Status nodes_by_id(const std::vector<std::string>& ids,
                           const std::function<void(call_targets::Node)>& found) override {
    datalog::List missing;
    for (const std::string& id : ids) {
      auto expected = expected_callers_.find(id);
      if (scanned_once_ && expected != expected_callers_.end()) {
        // Handed over, not copied: the resolver keeps its own, and a copy
        // of every caller held here beside it until the run's end was
        // hundreds of MB on the Linux tree. An id asked again is read by
        // its key, as any id the scan did not expect.
        if (expected->second) found(std::move(*expected->second));
        expected_callers_.erase(expected);
        continue;
      }
      missing.emplace_back(id);
    }
    if (missing.empty()) return {};
    // By the primary key: no secondary index needed.
    auto rows = read_(
        "?[id, name, file_path, node_type, signature, return_type] := *code_node{id, name, file_path, node_type, signature, return_type}, "
        "is_in(id, $ids)",
        {{"ids", datalog::Value(std::move(missing))}});
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      if (auto node = node_of(row)) found(std::move(*node));
    return {};
  }

  base::Status import_texts(const std::vector<std::string>& asked,
                            const std::function<void(std::string_view, std::string_view, bool)>& found) override {
    // The headers' and C sources' includes as kept, where the listing came
    // from the copy or was labelled for it by this run; the rest read, the
    // headers and C sources among them kept for the runs to come.
    std::vector<std::string> files;
    if (!label_.empty()) {
      std::lock_guard lock(kept_headers_->mutex);
      const bool current = kept_headers_->label == label_;
      for (const std::string& file : asked) {
        if (current) {
          if (auto kept = kept_headers_->includes.find(file); kept != kept_headers_->includes.end()) {
            for (const std::string& text : kept->second) found(file, text, false);
            continue;
          }
          if (auto kept = kept_headers_->source_includes.find(file); kept != kept_headers_->source_includes.end()) {
            for (const auto& [text, in_function] : kept->second) found(file, text, in_function);
            continue;
          }
        }
        files.push_back(file);
      }
    } else {
      files = asked;
    }
    if (files.empty()) return {};
    std::unordered_map<std::string, std::vector<std::string>> read;
    std::unordered_map<std::string, std::vector<std::pair<std::string, bool>>> read_sources;
    auto ids = file_ids(files);
    if (!ids) return std::unexpected(ids.error());
    if (ids->empty()) return {};
    // (A file found with no include is kept too: it has none.)
    if (!label_.empty())
      for (const auto& [id, file] : *ids)
        if (header_id(file) != nullptr) read[file];
        else if (keeps_source_includes(file)) read_sources[file];
    datalog::List sources;
    for (const auto& [id, file] : *ids) sources.emplace_back(id);
    auto rows = read_(
        // Import ids all begin with "import_": the range skips the file
        // node's CONTAINS edges, of which a C file has one per definition.
        // An import made only inside functions bears a call line on its
        // edge (graph::build_file_graph).
        "?[source, name, call_line] := is_in(source, $ids), *code_edge{source, target, relation, call_line}, "
        "starts_with(target, 'import_'), relation = 'IMPORTS', *code_node{id: target, name}",
        {{"ids", datalog::Value(std::move(sources))}});
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows) {
      if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
      if (auto file = ids->find(row[0].as_string()); file != ids->end()) {
        const bool in_function = row.size() > 2 && row[2].is_int() && row[2].as_int() != 0;
        found(file->second, row[1].as_string(), in_function);
        // (Kept: a header's includes, which no function makes, and a
        // source's with where each is made.)
        if (auto kept = read.find(file->second); kept != read.end()) kept->second.push_back(row[1].as_string());
        else if (auto source = read_sources.find(file->second); source != read_sources.end())
          source->second.emplace_back(row[1].as_string(), in_function);
      }
    }
    if (!read.empty() || !read_sources.empty()) {
      std::lock_guard lock(kept_headers_->mutex);
      if (kept_headers_->label == label_) {
        for (auto& [file, texts] : read) kept_headers_->includes.insert_or_assign(file, std::move(texts));
        for (auto& [file, texts] : read_sources)
          kept_headers_->source_includes.insert_or_assign(file, std::move(texts));
      }
    }
    return {};
  }

  base::Status existing_files(const std::vector<std::string>& paths,
                              const std::function<void(std::string_view)>& found) override {
    auto ids = file_ids(paths);
    if (!ids) return std::unexpected(ids.error());
    for (const auto& [id, file] : *ids) found(file);
    return {};
  }

  base::Status headers(const std::function<void(std::string_view)>& found) override {
    if (scanned_once_) {
      for (const auto& [file, id] : file_ids_)
        if (is_header_path(file)) found(file);
      return {};
    }
    // A file's node is named by the file's path and keyed by node_id of
    // (path, FILE, path), or by the same under its separate stem (a header
    // whose plain stem another path holds, sound/ac97_codec.h beside
    // sound/ac97/codec.h: left out, its includers' closures lost it and
    // its types and inlines went unlinked by any run but a bulk load's):
    // the names that are paths, read from the index on names alone, give
    // every file and its node's id. Asking for the FILE
    // kind read every node of the graph instead (the kind is in no index),
    // at every run that links a C caller: a pass over the whole of the
    // largest relation after each edit, gigabytes on the Linux tree.
    //
    // The listing and the includes are kept between runs under the label
    // read before them: a write landing after the label was read leaves
    // them newer than it says, and the next run, finding the label moved,
    // reads them again.
    if (kept_headers_ && headers_label_) {
      auto label = headers_label_();
      if (!label) return std::unexpected(label.error());
      if (*label) {
        label_ = std::move((*label)->listing);
        headers_label_now_ = std::move((*label)->headers);
        std::shared_ptr<const HeaderListing> kept;
        {
          std::lock_guard lock(kept_headers_->mutex);
          if (kept_headers_->label == label_) kept = kept_headers_->listing;
        }
        if (kept) {
          listing_ = std::move(kept);
          for (const auto& [path, id] : listing_->headers) found(path);
          return {};
        }
      }
    }
    auto rows = read_("?[name, id] := *code_node{name, id}, starts_with(name, './')", {});
    if (!rows) return std::unexpected(rows.error());
    auto made = std::make_shared<HeaderListing>();
    for (const Row& row : *rows) {
      if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
      const std::string& path = row[0].as_string();
      if (!graph::is_file_node_id(row[1].as_string(), path)) continue;
      if (!is_header_path(path)) {
        if (parser::language_of_path(path) == parser::Language::C) {
          made->c_sources.push_back(path);
          made->c_sources_by_folder[std::string(parser::folder_of(path))].push_back(path);
        }
        continue;
      }
      if (made->ids.emplace(path, row[1].as_string()).second) made->headers.emplace_back(path, row[1].as_string());
      found(path);
    }
    listing_ = made;
    if (!label_.empty()) {
      std::lock_guard lock(kept_headers_->mutex);
      // New or changed .c files (an edit burst) move the listing's label at
      // every write: the headers' includes and the resolver's tables of
      // them stay while no header's rows moved and the same headers are
      // listed. Made again per group of a relinking, they cost about 0.4 s
      // each on the Linux tree.
      const bool headers_held = !headers_label_now_.empty() && kept_headers_->headers_label == headers_label_now_ &&
                                kept_headers_->listing && kept_headers_->listing->headers == listing_->headers;
      // A source's includes are good under the listing's label alone.
      if (kept_headers_->label != label_) {
        kept_headers_->source_includes.clear();
        kept_headers_->source_imports.clear();
      }
      kept_headers_->label = label_;
      kept_headers_->headers_label = headers_label_now_;
      kept_headers_->listing = listing_;
      if (!headers_held) {
        kept_headers_->includes.clear();
        kept_headers_->tables.reset();
      }
    }
    return {};
  }

  bool keeps_header_tables() const override { return kept_headers_ && headers_label_; }

  std::shared_ptr<const call_targets::SourceImports> kept_source_imports(const std::string& file) override {
    if (label_.empty() || !kept_headers_) return {};
    std::lock_guard lock(kept_headers_->mutex);
    if (kept_headers_->label != label_) return {};
    auto kept = kept_headers_->source_imports.find(file);
    return kept == kept_headers_->source_imports.end() ? nullptr : kept->second;
  }

  void keep_source_imports(const std::string& file, std::shared_ptr<const call_targets::SourceImports> imports) override {
    if (label_.empty() || !kept_headers_) return;
    std::lock_guard lock(kept_headers_->mutex);
    if (kept_headers_->label == label_) kept_headers_->source_imports.insert_or_assign(file, std::move(imports));
  }

  std::shared_ptr<const call_targets::HeaderTables> kept_header_tables() override {
    if (label_.empty() || !kept_headers_) return {};
    std::lock_guard lock(kept_headers_->mutex);
    return kept_headers_->label == label_ ? kept_headers_->tables : nullptr;
  }

  void keep_header_tables(std::shared_ptr<const call_targets::HeaderTables> tables) override {
    if (label_.empty() || !kept_headers_) return;
    std::lock_guard lock(kept_headers_->mutex);
    if (kept_headers_->label == label_) kept_headers_->tables = std::move(tables);
  }

  base::Status file_node_ids(const std::vector<std::string>& paths,
                             const std::function<void(std::string_view, std::string_view)>& found) override {
    auto ids = file_ids(paths);
    if (!ids) return std::unexpected(ids.error());
    for (const auto& [id, path] : *ids) found(path, id);
    return {};
  }

  base::Status every_file(const std::function<void(std::string_view)>& found) override {
    if (scanned_once_) {
      for (const auto& [file, id] : file_ids_) found(file);
      return {};
    }
    // (From the index on names alone, as the headers are.)
    auto rows = read_("?[name, id] := *code_node{name, id}, starts_with(name, './')", {});
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      if (row.size() >= 2 && row[0].is_string() && row[1].is_string() &&
          graph::is_file_node_id(row[1].as_string(), row[0].as_string()))
        found(row[0].as_string());
    return {};
  }

  bool c_sources(const std::function<void(std::string_view)>& found) override {
    if (scanned_once_) {
      for (const auto& [file, id] : file_ids_)
        if (!is_header_path(file) && parser::language_of_path(file) == parser::Language::C) found(file);
      return true;
    }
    if (!listing_) return false;
    for (const std::string& file : listing_->c_sources) found(file);
    return true;
  }

  bool c_sources_in(const std::set<std::string_view>& folders,
                    const std::function<void(std::string_view)>& found) override {
    if (scanned_once_ || !listing_) return CallGraphReader::c_sources_in(folders, found);
    for (std::string_view folder : folders)
      if (auto listed = listing_->c_sources_by_folder.find(std::string(folder));
          listed != listing_->c_sources_by_folder.end())
        for (const std::string& file : listed->second) found(file);
    return true;
  }

  bool all_files(const std::function<void(std::string_view)>& found) override {
    if (!scanned_once_) return false;
    for (const auto& [file, id] : file_ids_) found(file);
    return true;
  }

  base::Status held_by_class(const std::vector<std::string>& method_ids, const std::vector<std::string>& files,
                             const HeldBy& held) override {
    // From the classes of the methods' files (the nodes by their file's
    // index, the edges by their source: a bulk load builds the index of
    // edges by target only after the calls are resolved).
    auto rows = read_(
        "?[id, holder, holder_name] := is_in(file_path, $files), "
        "*code_node{id: holder, name: holder_name, file_path, node_type}, "
        "is_in(node_type, ['CLASS', 'STRUCT', 'INTERFACE', 'ENUM', 'TYPE', 'CONTROLLER', 'SERVICE', "
        "'REPOSITORY']), *code_edge{source: holder, target: id, relation}, relation = 'HAS_METHOD'",
        {{"files", datalog::Value(datalog::List(files.begin(), files.end()))}});
    if (!rows) return std::unexpected(rows.error());
    std::unordered_set<std::string_view> asked(method_ids.begin(), method_ids.end());
    for (const Row& row : *rows)
      if (row.size() >= 3 && row[0].is_string() && asked.contains(row[0].as_string()))
        held(row[0].as_string(), row[1].is_string() ? row[1].as_string() : std::string_view(),
             row[2].is_string() ? row[2].as_string() : std::string_view());
    return {};
  }

  base::Status class_members(const std::vector<std::string>& class_ids,
                             const std::function<void(std::string_view, call_targets::Node)>& method,
                             const std::function<void(std::string_view, std::string_view)>& base,
                             const std::function<void(std::string_view, std::string_view)>& fields) override {
    if (!kept_candidates_) return read_class_members(class_ids, method, base, fields, nullptr);
    // FILE nodes' facts as kept (see kept_candidates.h), the rest read; the
    // FILE nodes among those read are kept for the runs to come.
    std::vector<std::string> unkept;
    std::vector<std::pair<const std::string*, std::shared_ptr<const KeptFileFacts>>> kept;
    for (const std::string& id : class_ids)
      if (auto facts = kept_candidates_->file_facts(id)) kept.emplace_back(&id, std::move(facts));
      else unkept.push_back(id);
    if (checks_kept_candidates())
      if (auto checked = check_file_facts(kept); !checked) return checked;
    for (const auto& [id, facts] : kept) {
      for (const call_targets::Node& node : facts->methods) method(*id, node);
      if (!facts->returned.empty()) fields(*id, facts->returned);
    }
    if (unkept.empty()) return {};
    const std::uint64_t read_at = kept_candidates_->read_epoch();
    std::unordered_map<std::string, KeptFileFacts> read;
    auto status = read_class_members(unkept, method, base, fields, &read);
    if (!status) return status;
    for (auto& [id, facts] : read) kept_candidates_->keep_file_facts(id, std::move(facts), read_at);
    return {};
  }

  // The kept FILE nodes' facts compared with a read of the store
  // (CVN_CHECK_KEPT_CALL_TARGETS=1), a difference logged as an error.
  base::Status check_file_facts(
      const std::vector<std::pair<const std::string*, std::shared_ptr<const KeptFileFacts>>>& kept) {
    if (kept.empty()) return {};
    std::vector<std::string> ids;
    for (const auto& [id, facts] : kept) ids.push_back(*id);
    std::unordered_map<std::string, KeptFileFacts> fresh;
    bool any_base = false;
    auto read = read_class_members(
        ids, [](std::string_view, const call_targets::Node&) {}, [&](std::string_view, std::string_view) { any_base = true; },
        [](std::string_view, std::string_view) {}, &fresh);
    if (!read) return read;
    auto same_methods = [](const KeptFileFacts& a, const KeptFileFacts& b) {
      return std::equal(a.methods.begin(), a.methods.end(), b.methods.begin(), b.methods.end(),
                        [](const call_targets::Node& x, const call_targets::Node& y) {
                          return x.id == y.id && x.name == y.name && x.file == y.file && x.node_type == y.node_type &&
                                 x.signature == y.signature;
                        });
    };
    std::size_t differing = any_base ? 1 : 0;
    for (const auto& [id, facts] : kept) {
      auto now = fresh.find(*id);
      if (now == fresh.end() || now->second.file != facts->file || now->second.returned != facts->returned ||
          !same_methods(now->second, *facts))
        ++differing;
    }
    if (differing > 0)
      spdlog::error("kept file facts differ from the store's for {} of {} files", differing, kept.size());
    else
      spdlog::info("kept file facts checked: {} files", kept.size());
    return {};
  }

  // A read of the classes' members; with `file_facts`, the facts of those
  // that are FILE nodes and have no base go there too.
  base::Status read_class_members(const std::vector<std::string>& class_ids,
                                  const std::function<void(std::string_view, call_targets::Node)>& method,
                                  const std::function<void(std::string_view, std::string_view)>& base,
                                  const std::function<void(std::string_view, std::string_view)>& fields,
                                  std::unordered_map<std::string, KeptFileFacts>* file_facts) {
    datalog::List ids(class_ids.begin(), class_ids.end());
    std::unordered_map<std::string, std::vector<call_targets::Node>> methods_of;
    auto methods = read_(
        "?[class_id, id, name, file_path, node_type, signature, return_type] := is_in(class_id, $ids), "
        "*code_edge{source: class_id, target: id, relation}, relation = 'HAS_METHOD', "
        "*code_node{id, name, file_path, node_type, signature, return_type}",
        {{"ids", datalog::Value(ids)}});
    if (!methods) return std::unexpected(methods.error());
    for (const Row& row : *methods) {
      if (row.size() < 7 || !row[0].is_string()) continue;
      Row node_row(row.begin() + 1, row.end());
      if (auto node = node_of(node_row)) {
        if (file_facts != nullptr) methods_of[row[0].as_string()].push_back(*node);
        method(row[0].as_string(), std::move(*node));
      }
    }
    auto bases = read_(
        "?[class_id, target, relation, base] := is_in(class_id, $ids), *code_edge{source: class_id, target, "
        "relation, target_name: base}, is_in(relation, ['EXTENDS', 'IMPLEMENTS'])",
        {{"ids", datalog::Value(ids)}});
    if (!bases) return std::unexpected(bases.error());
    for_each_written_base(*bases, base);
    std::unordered_set<std::string_view> with_bases;
    for (const Row& row : *bases)
      if (!row.empty() && row[0].is_string()) with_bases.insert(row[0].as_string());
    // By the primary key: one row per class (its path tells a FILE node).
    auto held = read_("?[id, return_type, file_path] := is_in(id, $ids), *code_node{id, return_type, file_path}",
                      {{"ids", datalog::Value(std::move(ids))}});
    if (!held) return std::unexpected(held.error());
    for (const Row& row : *held) {
      if (row.size() < 3 || !row[0].is_string()) continue;
      const std::string& id = row[0].as_string();
      const std::string_view returned = row[1].is_string() ? std::string_view(row[1].as_string()) : std::string_view();
      if (!returned.empty()) fields(id, returned);
      if (file_facts == nullptr || !row[2].is_string() || with_bases.contains(id) ||
          !graph::is_file_node_id(id, row[2].as_string()))
        continue;
      KeptFileFacts& facts = (*file_facts)[id];
      facts.file = row[2].as_string();
      facts.returned = std::string(returned);
      if (auto held_methods = methods_of.find(id); held_methods != methods_of.end())
        facts.methods = std::move(held_methods->second);
    }
    return {};
  }

 private:
  static call_targets::Node node_of(datalog::Database::ScannedTexts cells) {
    call_targets::Node node{std::string(*cells[0]), std::string(*cells[1]),
                            cells[2] ? std::string(*cells[2]) : std::string(),
                            cells[3] ? std::string(*cells[3]) : std::string(), {}};
    // Only a C or C++ function's signature (`static`), a Java method's
    // (its parameters, which tell overloads apart), a Go method's (its
    // receiver's type), a TypeScript one's (the types a route through it
    // reads), a JavaScript function's second name (which function it
    // names) and whether a JavaScript function or method was declared by
    // name at all (one assigned to a property, or given as an object
    // literal's value, has none), a Rust type alias's (the type it
    // names) or closure-taking function's (what it hands the closure) and
    // a Java member class's say anything to the resolver; so does a PHP
    // function's or method's that declares what it returns (the class a
    // route through a call of it reaches), a C# method's (its parameters,
    // and an extension's `M(this Foo f)`: which calls on objects it
    // answers), a Ruby
    // method's of the class object itself (`self.find`: `Foo.find` runs
    // it), a Lua function's declared `local` (its file's alone) and an
    // Elixir function's arity (`def shell/0` beside `def shell/1`).
    // (A Java member class's is the path of classes it is nested in.)
    if (cells[4] && (node.node_type != "CLASS" || node.file.ends_with(".java")) &&
        (node.file.ends_with(".c") || is_header_path(node.file) ||
                                                  (node.node_type == "TYPE" && node.file.ends_with(".rs")) ||
                                                  ((node.node_type == "FUNCTION" || node.node_type == "METHOD") &&
                                                   node.file.ends_with(".rs")) ||
                                                  ((node.node_type == "FUNCTION" || node.node_type == "METHOD") &&
                                                   !cells[4]->empty() &&
                                                   parser::language_of_path(node.file) == parser::Language::JavaScript) ||
                                                  node.file.ends_with(".cc") || node.file.ends_with(".cpp") ||
                                                  node.file.ends_with(".cxx") || node.file.ends_with(".java") ||
                                                  node.file.ends_with(".go") || node.file.ends_with(".ts") ||
                                                  node.file.ends_with(".tsx") || node.file.ends_with(".mts") ||
                                                  node.file.ends_with(".cts") ||
                                                  ((node.node_type == "FUNCTION" || node.node_type == "METHOD") &&
                                                   node.file.ends_with(".php") && cells[4]->find("): ") != std::string_view::npos) ||
                                                  ((node.node_type == "FUNCTION" || node.node_type == "METHOD") &&
                                                   node.file.ends_with(".cs")) ||
                                                  (node.node_type == "METHOD" &&
                                                   parser::is_ruby_singleton_signature(*cells[4]) &&
                                                   parser::language_of_path(node.file) == parser::Language::Ruby) ||
                                                  ((node.node_type == "FUNCTION" || node.node_type == "METHOD") &&
                                                   (parser::is_lua_local_signature(*cells[4]) ||
                                                    parser::is_lua_field_signature(*cells[4])) &&
                                                   parser::language_of_path(node.file) == parser::Language::Lua) ||
                                                  ((node.node_type == "FUNCTION" || node.node_type == "METHOD") &&
                                                   parser::language_of_path(node.file) == parser::Language::Elixir) ||
                                                  !parser::alias_target(node.name, *cells[4]).empty()))
      node.signature = std::string(*cells[4]);
    // (And any Rust item's the crate's default build leaves out, whose
    // mark tells a twin apart: rust_features.h.)
    else if (cells[4] && node.file.ends_with(".rs") && parser::rust_signature_left_out(*cells[4]))
      node.signature = std::string(*cells[4]);
    // A JavaScript or TypeScript function that writes no result type but
    // whose every return makes one class (`return new this(..)` of a
    // static `from`) keeps that class as its result, so a route through a
    // call of it from another file (`AxiosHeaders.from(x).normalize()`)
    // reaches the class, as it does in the function's own file. (Read here
    // only: the stored signature stays what the code writes.)
    if (cells.size() > 5 && cells[5] && !cells[5]->empty() && !node.signature.empty() &&
        (node.node_type == "FUNCTION" || node.node_type == "METHOD") && is_script_source(node.file) &&
        !parser::ts_signature_return_type(node.signature))
      node.signature += fmt::format(" -> {}", *cells[5]);
    // A C# method's declared result, after its signature as " -> Type"
    // (read here only), types a route through a call of it (`data.Mid (0,
    // 4).ToUInt ()` of a `ByteVector data`).
    if (cells.size() > 5 && cells[5] && !cells[5]->empty() && node.node_type == "METHOD" && node.file.ends_with(".cs"))
      node.signature += fmt::format(" -> {}", *cells[5]);
    // A C++ free function's namespace, after its declared result.
    if (cells.size() > 5 && cells[5]) node.cpp_scope = call_targets::cpp_function_scope(node, *cells[5]);
    // (And a C++ marker's lookup of its bare base.)
    if (cells.size() > 5 && cells[5] && node.node_type == "TYPE" && parser::is_inheritance_marker(node.name))
      if (const auto lookup = parser::stored_base_lookup(*cells[5])) node.base_lookup = std::string(*lookup);
    return node;
  }
  static std::optional<call_targets::Node> node_of(const Row& row) {
    if (row.size() < 6) return std::nullopt;
    const std::optional<std::string_view> cells[] = {text_of(row[0]), text_of(row[1]), text_of(row[2]),
                                                     text_of(row[3]), text_of(row[4]), text_of(row[5])};
    if (!cells[0] || !cells[1] || cells[0]->empty() || cells[1]->empty()) return std::nullopt;
    return node_of(std::span<const std::optional<std::string_view>>(cells));
  }

  // The file nodes' ids of these paths (id to path).
  base::Result<std::unordered_map<std::string, std::string>> file_ids(const std::vector<std::string>& paths) {
    std::unordered_map<std::string, std::string> out;
    if (scanned_once_) {
      for (const std::string& path : paths)
        if (auto id = file_ids_.find(path); id != file_ids_.end()) out.emplace(id->second, path);
      return out;
    }
    // The headers' nodes are known from their listing: most of the paths
    // asked for at once are headers (their includes, for the closures).
    datalog::List values;
    for (const std::string& path : paths)
      if (const std::string* id = header_id(path)) out.emplace(*id, path);
      else values.emplace_back(path);
    if (values.empty()) return out;
    // A file's node is keyed node_id(path, FILE, path), or the same under
    // the file's separate stem (graph::file_node_ids), which the graph
    // builder gives the one file node of each file: a read by key is a
    // page each, where a read by path passed over every node of the file
    // (thousands in a C file, its blocks) for the one of kind FILE. Only a
    // path whose file node has no such key is looked for by path.
    datalog::List keys;
    for (const datalog::Value& path : values)
      for (std::string& key : graph::file_node_ids(path.as_string())) keys.emplace_back(std::move(key));
    auto keyed = read_(
        "?[id, file_path] := is_in(id, $ids), *code_node{id, file_path, node_type}, node_type = 'FILE'",
        {{"ids", datalog::Value(std::move(keys))}});
    if (!keyed) return std::unexpected(keyed.error());
    std::unordered_set<std::string> found;
    for (Row& row : *keyed)
      if (row.size() >= 2 && row[0].is_string() && row[1].is_string() &&
          graph::is_file_node_id(row[0].as_string(), row[1].as_string())) {
        found.insert(row[1].as_string());
        out.emplace(row[0].as_string(), row[1].as_string());
      }
    std::erase_if(values, [&](const datalog::Value& path) { return found.contains(path.as_string()); });
    if (values.empty()) return out;
    auto rows = read_(
        "?[id, file_path] := is_in(file_path, $paths), *code_node{id, file_path, node_type}, node_type = 'FILE'",
        {{"paths", datalog::Value(std::move(values))}});
    if (!rows) return std::unexpected(rows.error());
    for (Row& row : *rows)
      if (row.size() >= 2 && row[0].is_string() && row[1].is_string())
        out.emplace(row[0].as_string(), row[1].as_string());
    return out;
  }

  // Rows of a first pass above which another pass costs more than the
  // wait for the index that a bulk load builds meanwhile.
  static constexpr std::size_t kRowsWorthWaitingFor = 2'000'000;

  bool wait_for_index() {
    for (int tries = 0; tries < 1200; ++tries) {  // up to two minutes
      if (indexed_()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::function<void()> pause_;
  // The called names' nodes kept between runs, brought up to date before
  // this reader was made; none: every name is read.
  std::shared_ptr<KeptCandidates> kept_candidates_;
  ReadRows read_;
  ScanNodes scan_;
  std::function<bool()> indexed_;
  OtherCaseNames other_case_;
  std::shared_ptr<KeptHeaders> kept_headers_;
  HeadersLabel headers_label_;
  // The headers' own label read with `label_`.
  std::string headers_label_now_;
  std::string label_;  // the kept headers' label this run reads them under; empty: none
  std::size_t scanned_rows_ = 0;
  bool by_scan_;
  bool scanned_once_ = false;
  std::unordered_map<std::string_view, std::optional<call_targets::Node>> expected_callers_;
  std::unordered_map<std::string, std::string> file_ids_;  // path to id, from the first pass
  // The listing of the headers this run read or was handed (none before
  // headers()).
  std::shared_ptr<const HeaderListing> listing_;
  // Whether the file's includes are kept between runs beside the headers':
  // a C source's, which the runs read for every source of a caller's
  // folder (its includers) and for the sources defining a called name.
  static bool keeps_source_includes(const std::string& path) {
    return !is_header_path(path) && parser::language_of_path(path) == parser::Language::C;
  }
  // The header's file node id, from the listing; nullptr for a path it
  // does not list.
  const std::string* header_id(const std::string& path) const {
    if (!listing_) return nullptr;
    auto id = listing_->ids.find(path);
    return id == listing_->ids.end() ? nullptr : &id->second;
  }
  std::optional<datalog::List> stored_names_;
  std::string buffer_;
};

// A group of due callers: calls and callers (a caller with no call left
// still has its old links removed) up to this many. On the Linux sources a
// run relinking a hundred edited files' callers held the writer for
// 250 ms in one transaction (0.4-3.7 s on a busy disk), and an edit
// arriving meanwhile waited for all of it. Groups of 1,000 held it for a
// median of 51-119 ms on that disk (worst 1 s); a quarter of that, with
// the group's pages read beforehand, leaves a few ms.
constexpr std::size_t kWorkPerGroup = 250;

// The group of a store no other writer waits on: bounded only so that a
// change due to relink most of a large tree's callers does not hold all of
// their calls and matches at once. On a clone of this repository, a change
// of 27 files left 23,874 calls due: groups of 250 took 14.3 s, of 5,000
// 3.7 s, of 20,000 2.7 s, one group 2.5 s (and 45 MB more at its peak),
// with the same links.
constexpr std::size_t kSoleWriterWorkPerGroup = 20'000;

// How far a group grows while the writer is left to the run: no edit
// gave way to its groups or is under way. Each group matches over a fresh
// reading of every C header and its includes (about 0.4 s on the Linux
// tree at load 20, whatever the group's size), which 250 callers' own
// matching never outweighed: after an edit burst, 74,373 due callers took
// 17 minutes in groups of 250. A grown group still gives way to an edit
// inside its write; it is then taken again at the first size.
constexpr std::size_t kMostWorkPerGroup = 8'000;

// Runs over at least this many due callers are logged with their length.
constexpr std::size_t kLoggedDueSources = 1000;

// How long a group waits at most for writers that asked meanwhile to take
// the writer first.
constexpr std::chrono::milliseconds kLetInAtMost{200};

}  // namespace

std::unique_ptr<call_targets::CallGraphReader> store_call_reader(ReadRows read, ScanNodes scan,
                                                                 std::function<bool()> indexed,
                                                                 OtherCaseNames other_case,
                                                                 std::shared_ptr<KeptHeaders> kept_headers,
                                                                 HeadersLabel headers_label) {
  return std::make_unique<StoreReader>(std::move(read), std::move(scan), std::move(indexed), std::move(other_case),
                                       std::move(kept_headers), std::move(headers_label));
}

base::Result<std::size_t> DatalogStore::resolve_calls(std::size_t* removed,
                                                      std::optional<std::set<std::string>>* relinked,
                                                      const CallResolutionHooks& hooks) {
  if (relinked) *relinked = std::nullopt;
  if (removed) *removed = 0;
  bool any_relinked = false;
  // Placeholder edges that older writes stored; current writes never do,
  // so once a look found none (or removed them) it is not repeated.
  if (!legacy_calls_cleared_->load(std::memory_order_acquire)) {
    auto legacy = run_script(
        "?[source, target] := *code_edge{source, target, relation}, relation = 'CALLS', starts_with(target, "
        "'call_')",
        datalog::Mode::ReadOnly);
    bool cleared = legacy && legacy->rows.empty();
    any_relinked = legacy && !legacy->rows.empty();
    if (any_relinked)
      cleared = static_cast<bool>(execute(
          "{?[source, target, relation] := *code_edge{source, target, relation}, relation = 'CALLS', "
          "starts_with(target, 'call_') :rm code_edge {source, target, relation}}"));
    if (cleared) legacy_calls_cleared_->store(true, std::memory_order_release);
  }

  // Callers elsewhere whose target hangs on what a source sees, due first.
  if (auto status = relink_callers_of_changed_sights(); !status) return std::unexpected(status.error());
  // The due callers and their recorded calls, read beside the writer; a
  // group that fails writes nothing, so its callers stay due for the next
  // run.
  auto due = read_due(LinkKind::Calls);
  if (!due) return std::unexpected(due.error());
  return resolve_due_calls(std::move(*due), any_relinked, removed, relinked, hooks);
}

base::Result<std::size_t> DatalogStore::resolve_calls_in_files(const std::set<std::string>& files,
                                                               const CallResolutionHooks& hooks) {
  if (files.empty()) return 0;
  std::optional<edit_trace::SpanScope> traced(std::in_place, "links: due callers read");
  // While every caller is due a whole run is coming, which relinks these
  // too; linked apart from it now, their links would be ones that run,
  // when nothing was stored before it, never looks to remove.
  const std::set<std::string> flag_alone;
  auto flag = read_due(LinkKind::Calls, &flag_alone);
  if (!flag) return std::unexpected(flag.error());
  if (flag->all) return 0;
  auto rows = read_rows(
      "?[source, mark] := is_in(file_path, $files), *code_node{id: source, file_path}, "
      "*code_link_due{source, link, mark}, link = 'calls'",
      {{"files", datalog::Value([&] {
          datalog::List list;
          for (const std::string& file : files) list.emplace_back(file);
          return list;
        }())}});
  if (!rows) return std::unexpected(rows.error());
  DueLinks due;
  for (const Row& row : *rows)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string())
      due.sources.emplace(row[0].as_string(), row[1].as_string());
  traced.reset();
  return resolve_due_calls(std::move(due), false, nullptr, nullptr, hooks);
}

base::Result<std::size_t> DatalogStore::resolve_due_calls(DueLinks due, bool any_relinked, std::size_t* removed,
                                                          std::optional<std::set<std::string>>* relinked,
                                                          const CallResolutionHooks& hooks) {
  if (due.empty()) return 0;

  std::size_t written = 0;
  std::optional<std::set<std::string>> changed = std::set<std::string>();
  auto land = [&](CallGroupOutcome outcome) {
    written += outcome.written;
    if (removed) *removed += outcome.removed;
    if (!outcome.relinked) changed.reset();
    else if (changed) changed->insert(outcome.relinked->begin(), outcome.relinked->end());
    if (hooks.landed) hooks.landed(outcome);
  };
  auto finish = [&]() -> base::Result<std::size_t> {
    if (relinked) *relinked = std::move(changed);
    return written;
  };
  // Every caller at once stays one group: its flag is settled whole.
  if (due.all) {
    auto due_taken = due_calls(due);
    if (!due_taken) return std::unexpected(due_taken.error());
    auto outcome = resolve_call_group(due, std::move(*due_taken), any_relinked);
    if (!outcome) return std::unexpected(outcome.error());
    land(std::move(*outcome));
    return finish();
  }
  // Groups of whole callers, in the order of the due list; the calls come
  // sorted by caller too. A store other writers share starts at the small
  // group an edit waits for at most, and grows while the writer is left to
  // the run (see kMostWorkPerGroup).
  const std::size_t first_work = sole_writer_ ? kSoleWriterWorkPerGroup : kWorkPerGroup;
  const std::size_t most_work = sole_writer_ ? kSoleWriterWorkPerGroup : kMostWorkPerGroup;
  std::size_t work_per_group = first_work;
  // A run over many callers takes minutes on a large tree: the log says
  // how many it took on and how long it ran.
  const auto run_began = std::chrono::steady_clock::now();
  const std::size_t due_sources = due.sources.size();
  std::size_t groups = 0;
  if (due_sources >= kLoggedDueSources)
    spdlog::info("relinking {} due callers in groups of {} to {}", due_sources, first_work, most_work);
  auto edit_under_way = [&] { return hooks.give_way && hooks.give_way(); };
  // The recorded calls are read a stretch of callers at a time, ahead of
  // the groups that take them, rather than all at once: after an edit
  // burst on the Linux tree 57,607 due callers had 447k calls (0.13 GB
  // held through the whole run, beside the server's other peaks). `taken`
  // holds the calls of the callers read and not yet grouped, from
  // `next_call` on, sorted by caller as the due list is.
  std::vector<PendingCall> taken;
  std::size_t next_call = 0;
  std::size_t calls_read = 0;
  auto next_source = due.sources.begin();
  auto read_to = due.sources.begin();
  // Callers read and not yet taken into a group: a group never takes more
  // callers than its work, so one that starts with that many read ahead
  // never runs past what is read. A stretch is the largest group's work,
  // a few MB of calls on the Linux tree.
  std::size_t sources_ahead = 0;
  auto read_ahead = [&]() -> base::Status {
    taken.erase(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(next_call));
    next_call = 0;
    std::set<std::string> sources;
    while (read_to != due.sources.end() && sources.size() < most_work) sources.insert((read_to++)->first);
    sources_ahead += sources.size();
    edit_trace::SpanScope traced("links: recorded calls read");
    auto more = recorded_calls_of(sources);
    if (!more) return std::unexpected(more.error());
    calls_read += more->size();
    taken.insert(taken.end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
    return {};
  };
  // The old placeholder edges go with the first group that lands.
  bool placeholders_left = any_relinked;
  for (bool first = true; next_source != due.sources.end(); first = false) {
    if (!first) {
      if (hooks.stop_requested && hooks.stop_requested()) break;
      if (datalog::Database* database = engine_->database()) database->let_waiting_writers_in(kLetInAtMost);
    }
    if (edit_under_way()) work_per_group = first_work;
    while (read_to != due.sources.end() && sources_ahead < work_per_group)
      if (auto status = read_ahead(); !status) return std::unexpected(status.error());
    DueLinks group;
    std::vector<PendingCall> calls;
    // Where the group's calls came from in `taken`, to put them back when
    // a grown group gives way and is taken again at the first size.
    const auto group_first_source = next_source;
    const std::size_t group_first_call = next_call;
    std::vector<std::size_t> taken_at;
    while (next_source != due.sources.end() &&
           (group.sources.empty() || calls.size() + group.sources.size() < work_per_group)) {
      const std::string& source = next_source->first;
      group.sources.insert(*next_source);
      while (next_call < taken.size() && taken[next_call].source < source) ++next_call;
      for (; next_call < taken.size() && taken[next_call].source == source; ++next_call) {
        taken_at.push_back(next_call);
        calls.push_back(std::move(taken[next_call]));
      }
      ++next_source;
      --sources_ahead;
    }
    // A group that gave way is matched again from the graph as the write
    // it let in left it, so it needs its calls again.
    for (int turn = 0;; ++turn) {
      const bool yields = hooks.give_way && turn < kMostGroupYields;
      const auto began = edit_trace::now_if_enabled();
      bool gave_way = false;
      auto outcome = resolve_call_group(group, yields ? std::vector<PendingCall>(calls) : std::move(calls),
                                        placeholders_left, yields ? &hooks.give_way : nullptr, &gave_way,
                                        &hooks.written_files);
      if (gave_way) {
        edit_trace::note_span("call links gave way", began);
        if (hooks.wait_for_way) hooks.wait_for_way();
        // A grown group is not forced through beside a stream of edits
        // later on: it goes back, and the run goes on at the first size.
        if (work_per_group > first_work) {
          for (std::size_t i = 0; i < taken_at.size(); ++i) taken[taken_at[i]] = std::move(calls[i]);
          sources_ahead += group.sources.size();
          next_source = group_first_source;
          next_call = group_first_call;
          work_per_group = first_work;
          break;
        }
        continue;
      }
      if (!outcome) return std::unexpected(outcome.error());
      land(std::move(*outcome));
      placeholders_left = false;
      ++groups;
      // Landed without giving way, and nothing waits for the writer now.
      if (turn == 0 && !edit_under_way()) work_per_group = std::min(work_per_group * 2, most_work);
      break;
    }
  }
  if (due_sources >= kLoggedDueSources)
    spdlog::info("relinked {} of {} due callers ({} recorded calls read) in {} groups, {} ms",
                 static_cast<std::size_t>(std::distance(due.sources.begin(), next_source)), due_sources, calls_read,
                 groups,
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - run_began)
                     .count());
  return finish();
}

base::Result<DatalogStore::CallGroupOutcome> DatalogStore::resolve_call_group(const DueLinks& due,
                                                                              std::vector<PendingCall> taken,
                                                                              bool placeholders_removed,
                                                                              const std::function<bool()>* give_way,
                                                                              bool* gave_way,
                                                                              const WrittenFilesJournal* written_files) {
  CallGroupOutcome outcome;
  std::vector<parser::CodeEdge> edges;
  // Each edge's call, by its place among the calls resolved.
  std::vector<std::size_t> edge_order;
  // The files of the edges' ends were just read: the write need not look
  // them up again.
  std::map<std::string, std::string> known;
  // One transaction takes the group's callers still due as read, removes
  // their links and writes the new ones; within it the edges go out in
  // chunks as they are matched, so that neither they nor their ends' files
  // pile up for a whole tree (over a gigabyte on the Linux sources); the
  // group still lands whole or not at all. Without a transaction they are
  // written together at the end.
  std::optional<datalog::Transaction> scope;
  std::optional<SettledLinks> settled;
  std::size_t written = 0;
  // The links removed and written, so that only the callers whose links
  // differ count as relinked (most are written again as they were).
  std::set<std::pair<std::string, std::string>> gone_links;
  // Whether some link within a file was written over the file's own link
  // of the same ends (held before, as the gone ones mostly are); each such
  // link is marked in new_links, never listed apart: a run over the whole
  // graph writes millions of them, two strings each.
  bool any_file_linked = false;
  // Each link written, with the lines of its calls: a caller's calls of
  // one target may be decided in two chunks (or be two recorded calls that
  // say different things of it), and the link written last must hold the
  // lines of them all. Their ends are viewed where the calls hold them
  // (`taken` is sorted by caller and outlives the links) or kept once.
  WrittenLinks new_links([&taken](std::string_view id) -> std::string_view {
    auto caller = std::lower_bound(taken.begin(), taken.end(), id,
                                   [](const PendingCall& call, std::string_view wanted) { return call.source < wanted; });
    if (caller != taken.end() && caller->source == id) return caller->source;
    return {};
  });
  // The old links of a run over some callers stay until its edges are in,
  // and then only those not written again go: a line put above the calls
  // of a file moves them all, and most still end where they did. Written
  // over in place, such a link keeps its entry in the index on targets;
  // removed and written again it touched a page of that index twice, each
  // in another part of a store of millions of edges, for every call of the
  // file into another. A run over the whole graph, or over more links than
  // a chunk, removes them first, as their rows would otherwise be held
  // through the whole matching.
  std::vector<Row> old_links;
  // A relinking of every caller of a graph that holds their links (the
  // repair of links lost) makes almost all of them again as they are:
  // removed and written again, every page of the edges and of the index on
  // targets was written (3,447 pages for 20 links lost among 74,750 on a
  // 6,453-file Linux subtree). The old links stay instead, a link stored as
  // it would be written is not written again, and the ones not made again
  // go at the end, read again then rather than held through the matching.
  bool relink_in_place = false;
  auto open_write = [&]() -> base::Status {
    if (settled) return {};
    if (datalog::Database* database = engine_->database())
      if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
    auto now = settle_due(LinkKind::Calls, due);
    if (!now) return std::unexpected(now.error());
    settled = std::move(*now);
    relink_in_place = settled->all && !settled->none_stored;
    if (relink_in_place) {
      auto listed = remove_links_of(LinkKind::Calls, *settled, &outcome.removed, &gone_links, &old_links,
                                    std::numeric_limits<std::size_t>::max());
      old_links = {};
      return listed;
    }
    return remove_links_of(LinkKind::Calls, *settled, &outcome.removed, &gone_links,
                           settled->all ? nullptr : &old_links, edges_per_chunk());
  };
  // Callers that lost a link of one relation to a target they are linked
  // to by the other: the pairs of ends alone show no change for them.
  std::set<std::string> dropped_beside_kept;
  auto remove_links_not_written = [&]() -> base::Status {
    if (relink_in_place)
      if (auto listed = remove_links_of(LinkKind::Calls, *settled, nullptr, nullptr, &old_links,
                                        std::numeric_limits<std::size_t>::max());
          !listed)
        return listed;
    std::erase_if(old_links, [&](const Row& row) {
      if (!row[0].is_string() || !row[1].is_string()) return false;
      const WrittenLinks::Lines* written_link = new_links.find(row[0].as_string(), row[1].as_string());
      if (written_link == nullptr) return false;
      const bool calls = row.size() < 3 || !row[2].is_string() || row[2].as_string() == "CALLS";
      const bool written_again = calls ? written_link->calls : written_link->other;
      // Its ends are linked again by the other relation: a kept call graph
      // must still read the caller again.
      if (!written_again) dropped_beside_kept.insert(row[0].as_string());
      return written_again;
    });
    if (old_links.empty()) return {};
    base::Status status = import_rows("-code_edge", {"source", "target", "relation"}, old_links);
    old_links.clear();
    return status;
  };
  auto write_out = [&]() -> base::Status {
    if (auto opened = open_write(); !opened) return opened;
    if (edges.empty()) return {};
    // The edges go out in the calls' order, whatever order the resolver
    // decided them in (that follows what it had read by then, which differs
    // between a run over a few callers and a clean index's): two calls of
    // one caller that end at one target fold into one link in one way,
    // holding both lines and the first call's name as written.
    if (!std::is_sorted(edge_order.begin(), edge_order.end())) {
      std::vector<std::size_t> by_call(edges.size());
      for (std::size_t i = 0; i < by_call.size(); ++i) by_call[i] = i;
      std::stable_sort(by_call.begin(), by_call.end(),
                       [&](std::size_t a, std::size_t b) { return edge_order[a] < edge_order[b]; });
      std::vector<parser::CodeEdge> ordered;
      ordered.reserve(edges.size());
      for (std::size_t i : by_call) ordered.push_back(std::move(edges[i]));
      edges = std::move(ordered);
    }
    edge_order.clear();
    // This chunk's links written over the file's own (a chunk's worth).
    std::set<std::pair<std::string, std::string>> file_linked;
    auto writable = writable_links(std::move(edges), *settled, &gone_links, &file_linked);
    edges.clear();
    if (!writable) return std::unexpected(writable.error());
    // Counted as the links made, one per call, as before they fold.
    written += writable->size();
    parser::fold_repeated_calls(*writable);
    // A link an earlier chunk wrote holds only that chunk's lines: written
    // again whatever the store held before the run.
    std::set<std::pair<std::string_view, std::string_view>> written_before;
    for (parser::CodeEdge& edge : *writable) {
      const WrittenLinks::Placed placed = new_links.emplace(edge.source, edge.target);
      WrittenLinks::Lines& held = *placed.lines;
      if (!placed.fresh && relink_in_place) written_before.insert({placed.source, placed.target});
      if (edge.relation != parser::EdgeRelation::Calls) {
        held.other = true;
        continue;
      }
      if (!placed.fresh) parser::merge_call_lines(edge, held.first, new_links.later_lines(held));
      const bool over_own = held.file_linked || file_linked.contains({edge.source, edge.target});
      held.first = edge.call_line;
      new_links.set_later_lines(held, edge.later_lines);
      held.file_linked = over_own;
      held.calls = true;
      any_file_linked = any_file_linked || over_own;
    }
    if (relink_in_place)
      if (auto kept = drop_links_stored_as_written(*writable, known,
                                                   [&](const parser::CodeEdge& edge) {
                                                     return !written_before.contains({edge.source, edge.target});
                                                   });
          !kept)
        return kept;
    auto put = put_edges_of(*writable, std::move(known));
    known.clear();
    if (!put) return put;
    return {};
  };
  auto write_chunk = [&]() -> base::Status {
    if (engine_->database() == nullptr || edges.size() < edges_per_chunk()) return {};
    if (settled && !scope) return {};  // no transaction: written together at the end
    return write_out();
  };
  auto finish = [&]() -> base::Result<CallGroupOutcome> {
    if (!due.all && !settled) {
      std::set<std::string> sources;
      for (const auto& [source, mark] : due.sources) sources.insert(source);
      warm_links_of(LinkKind::Calls, sources, edges);
    }
    // The group's write on cold pages held the writer for up to 640 ms on
    // the Linux tree while an edit waited behind it: it gives way inside
    // its statements, but only within a transaction of its own, which
    // rolls back whole (a run of every caller never does: it is one group).
    edit_trace::SpanScope traced("links: written");
    const std::function<bool()> stop_own_write = [&] { return scope.has_value() && (*give_way)(); };
    std::optional<datalog::WritesGiveWay> stoppable(
        std::in_place, give_way != nullptr && *give_way && !due.all ? &stop_own_write : nullptr);
    base::Status landed = write_out();
    if (landed) landed = remove_links_not_written();
    // (Its commit, once it has got that far, is not stopped.)
    const bool stopped = !landed && stoppable->stopped();
    stoppable.reset();
    if (stopped) {
      scope.reset();
      if (gave_way != nullptr) *gave_way = true;
      return std::unexpected(base::Error("the call links' write gave way"));
    }
    if (landed && scope) landed = scope->commit();
    if (!landed) {
      scope.reset();  // rolls the earlier chunks back
      return std::unexpected(landed.error());
    }
    if (!placeholders_removed && settled && !settled->all) {
      std::set<std::pair<std::string, std::string>> changed;
      std::set<std::pair<std::string, std::string>> written;
      new_links.for_each([&](std::string_view source, std::string_view target, const WrittenLinks::Lines&) {
        written.emplace(source, target);
      });
      std::set_symmetric_difference(gone_links.begin(), gone_links.end(), written.begin(), written.end(),
                                    std::inserter(changed, changed.end()));
      outcome.relinked = std::set<std::string>();
      for (const auto& link : changed) outcome.relinked->insert(link.first);
      outcome.relinked->insert(dropped_beside_kept.begin(), dropped_beside_kept.end());
    }
    outcome.written = written;
    // A link is counted once however many calls it holds, as the graph
    // holds it. (A run into a graph of no links holds no old ones: nothing
    // to look up for each of its millions.)
    if (gone_links.empty() && !any_file_linked) {
      outcome.created = new_links.size();
    } else {
      std::pair<std::string, std::string> key;
      new_links.for_each([&](std::string_view source, std::string_view target, const WrittenLinks::Lines& lines) {
        key.first = source;
        key.second = target;
        const bool held = lines.file_linked || gone_links.contains(key);
        ++(held ? outcome.kept : outcome.created);
      });
      std::size_t rewritten = 0;
      for (const auto& link : gone_links) rewritten += new_links.find(link.first, link.second) != nullptr;
      outcome.dropped = gone_links.size() - rewritten;
    }
    return std::move(outcome);
  };
  auto failed = [&](base::Error error) -> base::Result<CallGroupOutcome> {
    scope.reset();
    return std::unexpected(std::move(error));
  };
  // The last chunk's write comes after the matching's own rows and maps are
  // freed: it usually waits for the writer meanwhile (an index build after
  // a bulk load).
  {
    std::deque<PendingCall> made;
    std::vector<const PendingCall*> calls = worth_resolving(taken, made);
    // Nothing worth matching: the callers' old links still go.
    if (calls.empty()) return finish();
    // Kept names are good only while every node write is journalled and
    // read by name (no pass over the nodes during a bulk load).
    const bool keeps_candidates = written_files != nullptr && *written_files && !due.all;
    // With the index on names missing (a bulk load under way) passes over
    // the nodes read them, else point reads by name.
    auto indexed = [this] {
      datalog::Database* database = engine_->database();
      if (database == nullptr) return true;
      auto missing = database->any_secondary_index_missing("code_node");
      return !missing || !*missing;
    };
    StoreReader reader([this](const std::string& script, const datalog::Params& params) { return read_rows(script, params); },
                       [this](const auto& columns, const auto& row) { return scan_nodes(columns, row); }, indexed,
                       [this](const std::vector<std::string>& names) { return names_of_other_case(names); },
                       kept_headers_, [this] { return headers_label(); },
                       // (Never while this thread holds the writer: the edit
                       // a pause lets go first needs it.)
                       [this] {
                         datalog::Database* database = engine_->database();
                         if (database == nullptr || !database->scope_held_by_this_thread())
                           datalog::pause_between_steps();
                       });
    if (keeps_candidates && !reader.scanning()) {
      edit_trace::SpanScope traced("links: kept names brought up to date");
      auto brought = kept_candidates_->bring_up_to_date(
          *written_files, [&](const std::vector<std::string>& files, const std::function<void(call_targets::Node)>& found) {
            return reader.nodes_in_files(files, found);
          });
      if (brought) reader.use_kept_candidates(kept_candidates_);
      else spdlog::debug("the kept call targets were dropped: {}", brought.error().message());
    }
    if (reader.scanning()) {
      std::set<std::string_view> callers;
      for (const PendingCall* call : calls) callers.insert(call->source);
      reader.expect_callers({callers.begin(), callers.end()});  // views into `taken` and `made`
    }
    // A call's place is its place in `taken` (the calls keep that order);
    // the super calls made in its stead keep their originals' place.
    std::unordered_map<const PendingCall*, std::size_t> made_place;
    {
      std::size_t last = 0;
      for (const PendingCall* call : calls) {
        if (call >= taken.data() && call < taken.data() + taken.size()) last = static_cast<std::size_t>(call - taken.data());
        else made_place.emplace(call, last);
      }
    }
    auto place_of = [&](const PendingCall& call) -> std::size_t {
      if (&call >= taken.data() && &call < taken.data() + taken.size()) return static_cast<std::size_t>(&call - taken.data());
      auto at = made_place.find(&call);
      return at == made_place.end() ? taken.size() : at->second;
    };
    call_targets::Resolver resolver(reader, python_root_package_);
    base::Status resolved = resolver.run(
        calls, [&](const PendingCall& call, const call_targets::Node& caller, const call_targets::Node& target) {
          parser::CodeEdge edge;
          edge.source = call.source;
          edge.target = target.id;
          edge.target_name = call.callee;
          edge.call_line = static_cast<std::uint64_t>(call.call_line);
          edge.later_lines = call.later_lines;
          edge.relation = parser::is_type_use(call.evidence) ? parser::EdgeRelation::UsesType
                                                             : parser::EdgeRelation::Calls;
          edges.push_back(std::move(edge));
          edge_order.push_back(place_of(call));
          if (!caller.id.empty()) known.emplace(caller.id, caller.file);
          known.emplace(target.id, target.file);
          return write_chunk();
        });
    if (!resolved) return failed(resolved.error());
  }
  // A run over every caller has just freed the resolver's nodes, memos and
  // reads (GBs of small blocks on the Linux tree), which the arenas would
  // keep resident under its last chunk's write and whatever the server
  // builds next: given back first, that write comes on top of what is
  // still held instead (the run's peak, at the end of the matching).
  if (due.all) base::give_back_freed_memory();
  return finish();
}

}  // namespace datalog_store
