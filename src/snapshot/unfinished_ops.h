// Edit operations cut short by a kill. An operation that writes many project
// files (a batch of edits) cannot replace them all in one step, so before
// its first write it leaves a mark, `.cvn/unfinished/<op_id>.json`, naming
// each file it is about to write with the digest of the new content, and
// clears the mark once it has finished (applied and recorded, or put back).
//
// A mark found later belongs to a writer that died mid-way (a live writer
// holds the WriterLock, under which the marks are read). Recovery puts back
// from the operation's snapshot every file that holds the new content and
// leaves alone a file that holds neither the old nor the new content (the
// user changed it since), removes the dead writer's temporary files
// (`<file>.tmp.<pid>.<n>`) beside the operation's files, records the
// rollback in the history, and clears the mark. An operation it could not
// fully put back keeps its mark, marked as tried, and is listed by
// `unfinished_operations` for the user to revert or drop by hand.
//
// Every call expects the WriterLock held (`WriterLock::acquire` recovers
// before it returns).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace snapshot {

// The files about to be written (root-relative, as in the manifest) and the
// SHA-256 of the content each will get.
base::Status mark_unfinished(const std::filesystem::path& root, std::string_view op_id,
                             const std::map<std::string, std::string>& new_digests);
// Errors are ignored: a mark left behind finds the files already as the
// history says, and recovery then only clears it.
void clear_unfinished(const std::filesystem::path& root, std::string_view op_id);

struct UnfinishedOperation {
  std::string op_id;
  std::uint64_t file_count = 0;
  bool tried = false;               // recovery ran and could not finish
  std::vector<std::string> left;    // files recovery left as they were (changed since)
  std::string reason;               // why recovery could not finish
};

// The marks there are, oldest id first.
std::vector<UnfinishedOperation> unfinished_operations(const std::filesystem::path& root);

struct RecoveryOutcome {
  std::string op_id;
  std::uint64_t restored = 0;
  bool finished = false;  // every file is as before the operation; the mark is gone
};

// Recovers every untried mark as described above; one line per operation
// on standard error. Nothing to do costs one lookup of a missing folder.
std::vector<RecoveryOutcome> recover_unfinished(const std::filesystem::path& root);

}  // namespace snapshot
