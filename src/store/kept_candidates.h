// The candidate nodes of called names, kept between the runs that link the
// calls of files just written. Every run of the own-call linker asked the
// store for the nodes of every name its callers call; on the Linux tree
// that was most of its matching time, after each edit, although an edit
// changes the nodes of one file. A kept name's nodes are what a read by
// name gave (nodes_named of call_targets.h), brought up to date at the
// start of each run from the journal of files whose nodes were written
// since: their nodes are dropped from every kept name and read back from
// those files alone. A journal that cannot say which files were written
// drops everything kept.
//
// Bounded: past kMostBytes (counted over the kept nodes' texts) the whole
// store of names is dropped and filled again by the runs that follow.
//
// Beside the names, the facts of files' FILE nodes (what a read of a class's
// members gives for such a node: the file's own functions it holds, and
// the text it carries: a C file's macros, inline names and globals' types),
// kept and brought up to date the same way. A C caller asks for those of
// every header its source includes, and every group of every run read them
// again: a tenth of the own-call linker's time on the Linux tree. Only a
// FILE node's are kept: its rows come from its own file's write alone,
// where a class's methods and bases may be written by another file's.
// They are bounded apart, by the same figure, and dropped alone past it.
//
// Threads: every member takes the mutex; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "store/call_targets.h"

namespace datalog_store {

// The lower-case keys a node of this stored name is found under by a read
// by name: its folded name and, for a qualified one ("A::f"), the folded
// part after the last "::".
void for_each_candidate_key(std::string_view name, const std::function<void(std::string_view)>& key);

// Where runs learn what was written since they last looked: the node
// generation now, and the files whose nodes were written after a
// generation (none when the journal cannot tell).
struct WrittenFilesJournal {
  std::function<std::uint64_t()> node_generation;
  std::function<std::optional<std::set<std::string>>(std::uint64_t since)> files_written_since;
  explicit operator bool() const { return node_generation && files_written_since; }
};

// What a read of a FILE node's members gave: the functions it holds (in
// the order read) and the text its node carries ("" for none).
struct KeptFileFacts {
  std::string file;
  std::vector<call_targets::Node> methods;
  std::string returned;
};

// Reads the call-target nodes stored in these files (paths as stored).
using NodesOfFiles =
    std::function<base::Status(const std::vector<std::string>& files, const std::function<void(call_targets::Node)>&)>;

class KeptCandidates {
 public:
  static constexpr std::size_t kMostBytes = std::size_t{48} << 20;

  // Brings the kept names to what the store holds now (see the file's
  // comment): the files the journal names since the last time, those whose
  // writes this store noted as ended since, and those being written now
  // (read again at the next run too, once their writes end). The
  // generation is taken before anything is read, so a write landing
  // meanwhile is named at the next run. On a failed read nothing is kept.
  base::Status bring_up_to_date(const WrittenFilesJournal& journal, const NodesOfFiles& nodes_of_files);

  // A write of the file's rows through this store begins and ends (after
  // its commit or rollback). Never waits for a run's reads.
  void file_write_begins(const std::string& file);
  void file_write_ends(const std::string& file);

  // The kept nodes of `key`, appended to `out`; false when it is not kept.
  bool take(const std::string& key, std::vector<call_targets::Node>& out);
  // Keeps what a read by name found for `key` (the nodes whose keys
  // include it), unless the names were brought up to date again after
  // `read_at` (read_epoch() before the read began).
  void keep(const std::string& key, std::vector<call_targets::Node> nodes, std::uint64_t read_at);

  // The kept facts of the FILE node `id`, or null when they are not kept.
  std::shared_ptr<const KeptFileFacts> file_facts(const std::string& id);
  // Keeps what a read of the FILE node `id` gave, on the terms of keep().
  void keep_file_facts(const std::string& id, KeptFileFacts facts, std::uint64_t read_at);

  std::uint64_t read_epoch();
  std::size_t bytes();
  std::size_t names();
  std::size_t files_with_facts();

 private:
  void clear_locked();
  void clear_facts_locked();

  std::mutex mutex_;
  bool started_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t epoch_ = 0;
  std::unordered_map<std::string, std::vector<call_targets::Node>> by_key_;
  std::size_t bytes_ = 0;
  // Shared with the runs that took them: a run holds what it took while
  // the next run's update drops them here.
  std::unordered_map<std::string, std::shared_ptr<const KeptFileFacts>> facts_by_id_;
  std::size_t facts_bytes_ = 0;

  // The writes noted by this store, apart from the kept names: a writer
  // never waits for a run's reads.
  // Past kMostNotedFiles ended writes between two runs (no run takes
  // them: a store no linker reads from) they are forgotten and the next run
  // drops every kept name instead.
  static constexpr std::size_t kMostNotedFiles = 4096;
  std::mutex notes_mutex_;
  std::unordered_map<std::string, int> being_written_;
  std::set<std::string> written_;
  bool notes_overflowed_ = false;
};

// Notes a file's write with the kept names for as long as it runs.
class FileWriteNoted {
 public:
  FileWriteNoted(KeptCandidates& kept, std::string file) : kept_(kept), file_(std::move(file)) {
    kept_.file_write_begins(file_);
  }
  ~FileWriteNoted() { kept_.file_write_ends(file_); }
  FileWriteNoted(const FileWriteNoted&) = delete;
  FileWriteNoted& operator=(const FileWriteNoted&) = delete;

 private:
  KeptCandidates& kept_;
  std::string file_;
};

}  // namespace datalog_store
