// The records the store hands out for the code graph: pending cross-file
// links, the whole-graph readers' rows, the read queries' results and the
// impact answer. Plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_text.h"

namespace datalog_store {

// A call whose callee lies in another file, waiting for the call resolver.
struct PendingCall {
  // Id of the calling node; the calls of one caller read together share
  // it (a run over every caller holds millions of calls).
  base::SharedText source;
  base::SharedText callee;  // short name of the called function
  std::int64_t call_line = 0;
  // A `super` call's base class (the name its caller's EXTENDS link gives):
  // only a method `callee` of a class of this name may be its target.
  // Empty for every other call.
  base::SharedText super_base;
  // What the caller's file says about the callee (parser::
  // encode_call_evidence): imports, the class meant, whether that alone
  // decides. Empty: the plain name match decides, as for every call that
  // older writers recorded. (A few thousand texts, shared by the calls of
  // a whole run that say the same.)
  base::SharedText evidence;
  // The caller's later calls of the callee that say the same of it
  // (ascending, each after call_line): one link stands for them all.
  std::vector<std::uint64_t> later_lines;
  bool operator==(const PendingCall&) const = default;
};

// An EXTENDS or IMPLEMENTS link waiting for the inheritance resolver.
struct PendingInheritance {
  std::string source;    // id of the inheriting node
  std::string name;      // the base type's name
  std::string relation;  // "EXTENDS" or "IMPLEMENTS"
  bool operator==(const PendingInheritance&) const = default;
};

struct GraphCounts {
  std::int64_t nodes = 0;
  std::int64_t edges = 0;
  bool operator==(const GraphCounts&) const = default;
};

struct NodeEntry {
  std::string id, name, node_type, file_path;
  std::int64_t start_line = 0, end_line = 0;
  bool operator==(const NodeEntry&) const = default;
};

struct EdgeEntry {
  std::string source, target, relation;
  std::int64_t call_line = 0;
  bool operator==(const EdgeEntry&) const = default;
};

// The same rows as views, for the whole-graph scans that collect nothing:
// the texts last only as long as the visit they are handed to.
struct NodeEntryView {
  std::string_view id, name, node_type, file_path;
  std::int64_t start_line = 0, end_line = 0;
};

struct EdgeEntryView {
  std::string_view source, target, relation;
  std::int64_t call_line = 0;
};

// (source, target, call_line) of one CALLS edge, as a view, with the
// source's later calls of the target (parser::decode_later_lines' text).
struct CallEdgeView {
  std::string_view source, target;
  std::int64_t call_line = 0;
  std::string_view later_lines;
};

struct CallSite {
  std::string name, file_path;
  std::int64_t start_line = 0, call_line = 0;
  // The file of the asked definition this site calls (or is called by),
  // where the reader knows it: a name defined in several files has its
  // same-file sites judged against each one's own. Empty: not known.
  std::string definition_file;
  bool operator==(const CallSite&) const = default;
};

// A call recorded under a name that no CALLS edge of its caller reaches:
// neither the caller's file nor the resolver could tell what it calls.
struct UnlinkedCall {
  std::string caller_name, caller_file;
  std::int64_t caller_line = 0;
  std::string callee;                    // as written ("msg.get_payload")
  std::vector<std::int64_t> call_lines;  // one-based, ascending
  std::string evidence;                  // what the caller's file said (parser::encode_call_evidence)
  bool operator==(const UnlinkedCall&) const = default;
};

// Which of a name's recorded calls a read keeps: every one, or only those
// made on an object (`obj.name()`, as their evidence says), all that the
// notes on calls of untyped objects and of interfaces count. Kept to
// those, a read of a plain function called from thousands of places (C's
// kfree) skips the look at every caller's links that decides which of its
// calls are unlinked.
enum class RecordedCalls { Every, OnObjects };

// The unlinked calls of one name, and whether more were recorded than read.
struct UnlinkedCalls {
  std::vector<UnlinkedCall> calls;
  bool more = false;
};

// The callers of one name whose links across files are due: a file they
// call into was written since they were last linked (its nodes under new
// ids took their old links with them), and the watcher links them again
// once the edits pause. Until then an answer of who calls the name may
// lack them.
struct CallersBeingLinked {
  // Every link of the graph is due (a whole relinking is on its way).
  bool every_caller = false;
  // The names of the due callers in each file (paths as stored).
  std::map<std::string, std::vector<std::string>> callers_by_file;
};

// The due callers of one name as ids alone: what CallersBeingLinked needs
// before each is told by its file and name.
struct DueCallers {
  bool every_caller = false;
  std::vector<std::string> sources;  // each once
};

// The file path and name of the node bearing `id` where a reader already
// holds it (the list an answer was made from); false to have the store
// read them.
using KnownCaller = std::function<bool(std::string_view id, std::string& file_path, std::string& name)>;

struct ReferenceSite {
  std::string name;  // of the referring node
  std::string file_path;
  std::int64_t start_line = 0, start_col = 0, end_line = 0, end_col = 0;
  std::string relation;  // "CALLS", "USES_TYPE" or "REFERENCES"
  bool operator==(const ReferenceSite&) const = default;
};

struct TypeUsage {
  std::string name;  // of the user
  std::string file_path;
  std::string kind;  // the user's node_type
  std::optional<std::string> usage_kind;
  std::int64_t start_line = 0;
  bool operator==(const TypeUsage&) const = default;
};

struct SymbolMeta {
  std::string name, node_type, file_path;
  std::int64_t start_line = 0;
  std::string signature;
  bool operator==(const SymbolMeta&) const = default;
};

struct FunctionEntry {
  std::string id, name, file_path;
  std::int64_t start_line = 0, end_line = 0;
  bool operator==(const FunctionEntry&) const = default;
};

struct SymbolEntry {
  std::string id, name, node_type, file_path, signature;
  bool operator==(const SymbolEntry&) const = default;
};

struct CallEdge {
  std::string source, target;
  std::int64_t call_line = 0;
  // The source's later calls of the target, as stored (parser::
  // decode_later_lines reads them; parser::all_call_lines gives every line).
  std::string later_lines;
  bool operator==(const CallEdge&) const = default;
};

// The CALLS edges into targets the store keeps a copy of their callers
// for, with those callers' nodes, read from that copy in one snapshot:
// edges in (source, target) order, nodes in id order (a source with no
// node has none), and the targets asked that it does not list.
struct ListedCallers {
  std::vector<CallEdge> edges;
  std::vector<NodeEntry> callers;
  std::vector<std::string> unlisted;
};

struct FileCallPair {
  std::string source_file, target_file;
  bool operator==(const FileCallPair&) const = default;
};

struct FileImport {
  std::string file_path, import_name;
  bool operator==(const FileImport&) const = default;
  auto operator<=>(const FileImport&) const = default;
};

struct MemoryNote {
  std::string id, text;
  bool operator==(const MemoryNote&) const = default;
};

struct ImpactEntry {
  std::string name, file_path, node_type;
  std::string risk;  // "HIGH", "MEDIUM" or "LOW"
  std::optional<std::string> framework_role;
  std::optional<std::string> relation;  // edge kind through which it was reached
  std::int64_t start_line = 0;
  std::uint32_t distance = 0;  // 1 for direct callers
  std::uint32_t score = 0;
  float confidence = 0;
};

struct ImpactAnalysis {
  std::string name, file_path, node_type;
  std::vector<ImpactEntry> entries;  // highest score first
  std::int64_t start_line = 0;
  std::uint32_t total_score = 0;
};

}  // namespace datalog_store
