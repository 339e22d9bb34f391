// The embedded store's reads for the one cross-file resolver
// (call_targets.h), shared by the resolutions that ask it where a name
// written in a file ends: the calls, and the bases a class names.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "store/call_targets.h"

namespace datalog_store {

using ReadRows = std::function<base::Result<std::vector<datalog::Row>>(const std::string&, const datalog::Params&)>;
using ScanNodes = std::function<base::Status(const std::vector<std::string>&,
                                             const std::function<void(datalog::Database::ScannedTexts)>&)>;

// The stored names beside the (lower-case) names asked that a lookup
// without regard to case must fold and compare; none when the store cannot
// tell them (see DatalogStore::names_of_other_case).
using OtherCaseNames =
    std::function<base::Result<std::optional<std::vector<std::string>>>(const std::vector<std::string>&)>;

// What a run read of the C headers (their files' node ids and their
// includes as written), kept for the next runs under the label of the
// store's "includes" counter (see datalog::Database::change_count): good
// while the label holds, which no edit of a .c file's body moves.
// What one listing of the files found: shared as it is by every run
// that reads under its label (copied into each, its 20,000 headers and
// 30,000 sources on the Linux tree were a tenth of a linking run's time).
struct HeaderListing {
  std::vector<std::pair<std::string, std::string>> headers;  // path, file node id, as listed
  std::unordered_map<std::string, std::string> ids;          // path to file node id
  std::vector<std::string> c_sources;  // the C sources (not headers) the listing passed over
  // The same by folder (parser::folder_of), each folder's in listing order.
  std::unordered_map<std::string, std::vector<std::string>> c_sources_by_folder;
};

struct KeptHeaders {
  std::mutex mutex;
  std::string label;  // empty: nothing kept
  // The label of the headers' own rows the includes and tables were read
  // under (see HeadersLabels): they outlast a move of `label` that leaves
  // it and the headers listed as they were.
  std::string headers_label;
  std::shared_ptr<const HeaderListing> listing;
  std::unordered_map<std::string, std::vector<std::string>> includes;  // by header path, in read order
  // A C source's includes, each with whether a function makes it, in read
  // order: good under `label` alone (an edit of the source's includes
  // moves it), so dropped whenever it moves.
  std::unordered_map<std::string, std::vector<std::pair<std::string, bool>>> source_includes;
  // The bindings resolvers made of those includes, under the same label.
  std::unordered_map<std::string, std::shared_ptr<const call_targets::SourceImports>> source_imports;
  // What a resolver made of them, under the same label.
  std::shared_ptr<const call_targets::HeaderTables> tables;
};

// The labels the kept headers are good under now: `listing`, of the store's
// id and its "includes" counter, for the listing of the files; `headers`,
// of the id and the "header_includes" counter (empty when the store keeps
// none), for the headers' includes and what a resolver made of them, which
// a new or changed .c file leaves as they were. None when the store keeps
// no counter for them.
struct HeadersLabels {
  std::string listing;
  std::string headers;
};
using HeadersLabel = std::function<base::Result<std::optional<HeadersLabels>>()>;

// A reader through the indexes on names and paths while `indexed` says
// they exist, else (a bulk load builds them meanwhile) by passes over the
// nodes. Without `other_case`, or where it tells nothing, names are
// matched without regard to case by reading every stored name.
std::unique_ptr<call_targets::CallGraphReader> store_call_reader(ReadRows read, ScanNodes scan,
                                                                 std::function<bool()> indexed,
                                                                 OtherCaseNames other_case = {},
                                                                 std::shared_ptr<KeptHeaders> kept_headers = {},
                                                                 HeadersLabel headers_label = {});

}  // namespace datalog_store
