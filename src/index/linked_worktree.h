// Whether a folder holds a linked worktree of the repository around it: a
// second checkout that `git worktree add wt` made inside the project.
//
// Its files are the project's own files once more, at the same commit or
// another; taken into the graph, every search answered twice and code_get
// could answer from the other checkout. Git marks such a folder with a
// `.git` FILE whose "gitdir:" line names `<common>/worktrees/<name>`, where
// <common> is the git folder of the repository (the main checkout's
// `.git`). Git itself never adds one to the repository's index.
//
// Two other kinds of folder hold a `.git` of their own and stay in, as
// users expect: a submodule (its `.git` file names `<common>/modules/...`)
// and a repository of its own (a `.git` folder). A worktree of some other
// repository is a checkout of its own too, like a nested repository: kept.
//
// The repository around the folder is the one git finds from the folder's
// parent up: the nearest `.git` folder, or a `.git` file's git folder and
// the common folder its `commondir` names. So a project that is itself a
// linked worktree (its own `.git` is a file) still knows its repository,
// and its own root is never tested by the walks anyway.
#pragma once

#include <filesystem>

namespace indexing {

// True when `folder` (an absolute path) holds a linked worktree of the
// repository that holds its parent. A `.git` that is a link, a folder or a
// file without a "gitdir:" line says no. Cheap for the folders of a walk:
// one lstat unless the folder holds a `.git` file.
bool is_linked_worktree_folder(const std::filesystem::path& folder);

}  // namespace indexing
