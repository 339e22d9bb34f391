// The gate's two graphs, made without a checkout: each commit's tree is
// listed from git, its source files chosen as an index walk of a checkout
// would choose them (the commit's own `.cvn.json`, `.cvnignore` and
// `.gitignore` files), and only the blobs a graph lacks are read, through
// `git cat-file --batch`, and indexed from memory.
//
// With a repository graph, it is read under one read snapshot for the
// whole comparison: a side it already shows reads that snapshot as its
// graph, and a side with changes starts as a copy of the same snapshot
// (one store is read or copied, never a state a writer left half-way). A
// stored file counts as current for a commit only when the content its
// index state records hashes to the commit's blob id (the working tree's
// file is read to learn that id), so a graph indexed from edits that match
// neither commit never shows through. Without one, the first commit is indexed in
// full and the second starts as a copy of that graph when the two differ
// in under a quarter of their files (a quarter or more: a full index of its
// own, beside the first). Where a graph starts as a copy, the index run
// that rewrites and removes files relinks the kept files' calls of the
// names those files define (before or after) too, so every call is linked
// across files against the commit's own definitions, as a full index
// links it.
//
// Each graph lives under an empty scratch folder of its own; everything is
// removed when the value is dropped (the graphs first). Blocking; the two
// sides' work runs side by side on threads of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "conductor/git_blobs.h"
#include "conductor/scratch_worktree.h"
#include "conductor/worktree_graph.h"

namespace conductor {

// One commit's graph and the files behind it.
struct CommitGraph {
  ScratchFolder folder;
  // The tree's regular files: path (relative to the top, as git stores
  // it) -> blob id.
  std::map<std::string, std::string, std::less<>> blobs;
  // The contents already read, by blob id.
  BlobContents contents;
  // Declared last: released before the folder and its graph folder go.
  WorktreeGraph graph;
};

struct CommitGraphs {
  CommitGraph base;
  CommitGraph head;
};

// Drops both graphs at once: closing a written store and removing its
// folders is most of what a side's drop costs.
void release_side_by_side(CommitGraphs graphs);

// `base_ref`/`head_ref` name the sides in reports; `base_commit` and
// `head_commit` are their resolved ids.
base::Result<CommitGraphs> commit_graphs(const std::filesystem::path& repository, std::string_view base_ref,
                                         std::string_view base_commit, std::string_view head_ref,
                                         std::string_view head_commit);

struct CommitIds {
  std::string base;
  std::string head;
};
// Gives the sides' commit ids, an error, or nothing when no graph is
// wanted after all; called while the repository's graph is being copied.
using ResolveCommits = std::function<base::Result<std::optional<CommitIds>>()>;
// The same, with the commits resolved while the copies are made: the
// resolver's error or nothing is the result (the copies are dropped).
base::Result<std::optional<CommitGraphs>> commit_graphs(const std::filesystem::path& repository,
                                                        std::string_view base_ref, std::string_view head_ref,
                                                        const ResolveCommits& resolve);

// Lines [max(start, 0), start + count) of the commit's file `file` (a
// stored path, "./a/b"), joined by "\n", with the same rules as
// `read_file_lines`; blobs not yet read are read from `repository` and
// kept. A path outside the tree is read from disk as the checkout would
// (an absolute path), else nothing.
std::optional<std::string> commit_file_lines(const std::filesystem::path& repository, CommitGraph& side,
                                             const std::string& file, std::int64_t start, std::uint64_t count);

// Reads, in one batch, the blobs behind `files` (stored paths) that are
// not read yet; unknown paths are skipped.
base::Status prefetch_commit_files(const std::filesystem::path& repository, CommitGraph& side,
                                   const std::vector<std::string>& files);

}  // namespace conductor
