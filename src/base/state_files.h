// The files cvn keeps for itself inside a project: its state under
// `<root>/.cvn`, and the squad's under `<root>/.conductor` (any folder of
// the project that cvn owns, named by the caller). A tree that cannot be
// written (a read-only mount, a checkout of another user) keeps what the
// `state_` routines name in the project's cache folder instead
// (base/project_cache.h: `state_folder_place`); the tree is never written.
//
// A cloned repository is untrusted input: it can hold `.cvn -> ~/.ssh`, or
// `.conductor/chat.jsonl -> ~/.bashrc`, and anything written there would
// land outside the project. So such a folder and every folder and file cvn
// opens below it must be real folders and files: each component is opened
// without following links, a link anywhere on the way is refused with an
// error naming it, new folders are made 0700 and new files 0600. Every
// reader and writer of a file there goes through these routines.
//
// The walk opens one component at a time relative to the previous one, so
// the answer holds for the folders as they are at that moment. Safe from
// any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

#include "base/error.h"

namespace base {

inline constexpr std::string_view kStateFolderName = ".cvn";
inline constexpr std::filesystem::perms kStateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

enum class StateAccess {
  Read,   // nothing is created; a missing folder gives the path as it is
  Write,  // missing folders below the anchor are made (0700); a missing
          // anchor (a project folder removed or renamed) is an error
};

// `anchor / rel` after checking that no component of `rel` is a symbolic
// link and that every component but the last is a folder. `rel` is a plain
// relative path (no ".."). Errors: "refusing {path}: it is a symbolic link
// (cvn keeps its files in real folders inside the project)", "refusing
// {path}: it is not a folder", "opening {anchor}: {reason}".
Result<std::filesystem::path> path_without_links(const std::filesystem::path& anchor, const std::filesystem::path& rel,
                                                 StateAccess access);

// The routines below for any folder `folder` (one plain name, such as
// ".conductor") of the project that cvn owns; the `state_` ones further
// down are these for `.cvn`.
Result<std::filesystem::path> owned_path(const std::filesystem::path& root, std::string_view folder,
                                         const std::filesystem::path& rel, StateAccess access = StateAccess::Write);
Result<std::filesystem::path> make_owned_folder(const std::filesystem::path& root, std::string_view folder,
                                                const std::filesystem::path& rel = {});
// The folder `<root>/<folder>/<rel>` (made when missing) opened for
// reading, as flock needs; the caller closes the descriptor.
Result<int> open_owned_folder(const std::filesystem::path& root, std::string_view folder,
                              const std::filesystem::path& rel = {});
Result<int> open_owned_file(const std::filesystem::path& root, std::string_view folder,
                            const std::filesystem::path& rel, int flags);
Status append_owned_file(const std::filesystem::path& root, std::string_view folder, const std::filesystem::path& rel,
                         std::string_view text);
Result<std::string> read_owned_file(const std::filesystem::path& root, std::string_view folder,
                                    const std::filesystem::path& rel);
Status write_owned_file(const std::filesystem::path& root, std::string_view folder, const std::filesystem::path& rel,
                        std::string_view content, bool sync_folder = true);

// `<root>/.cvn`, or the cache folder that stands for it (above), unchecked:
// for showing where the files are and for whole paths handed on.
std::filesystem::path state_folder(const std::filesystem::path& root);

// How the file `rel` of cvn's state is named to the user: ".cvn/<rel>",
// or its whole path when the tree's files are kept in the cache folder
// (a message naming `.cvn` would send the user to a file that is not there).
std::string shown_state_path(const std::filesystem::path& root, const std::filesystem::path& rel);

// `<root>/.cvn/<rel>` checked as above (`rel` empty names `.cvn` itself).
Result<std::filesystem::path> state_path(const std::filesystem::path& root, const std::filesystem::path& rel,
                                         StateAccess access = StateAccess::Write);

// Makes `<root>/.cvn/<rel>` and every folder on the way (0700), none of
// them a link; its path.
Result<std::filesystem::path> make_state_folder(const std::filesystem::path& root,
                                                const std::filesystem::path& rel = {});

// For code that holds the whole path `<root>/.cvn/<rel>` (a pid file, a
// lock): the path split at its last `.cvn` component; none when it has
// none.
struct StatePath {
  std::filesystem::path root;
  std::filesystem::path rel;
};
std::optional<StatePath> split_state_path(const std::filesystem::path& path);

// `state_path` for such a whole path; a path outside any `.cvn` folder is
// an error.
Result<std::filesystem::path> checked_state_path(const std::filesystem::path& path,
                                                 StateAccess access = StateAccess::Write);

// Opens `<root>/.cvn/<rel>` with `flags` plus O_NOFOLLOW and O_CLOEXEC; a
// file it creates gets mode 0600, and with O_CREAT the folders on the way
// are made. The caller closes the descriptor. Errors as above, or
// "opening {path}: {reason}".
Result<int> open_state_file(const std::filesystem::path& root, const std::filesystem::path& rel, int flags);

// Appends `text` with one write call where the system allows (so lines of
// concurrent writers do not interleave), creating the file.
Status append_state_file(const std::filesystem::path& root, const std::filesystem::path& rel, std::string_view text);

// The whole file; a missing one is an error "reading {path}: No such file
// or directory", as `read_file` says.
Result<std::string> read_state_file(const std::filesystem::path& root, const std::filesystem::path& rel);

// Replaces the file atomically (temporary sibling and rename), mode 0600.
Status write_state_file(const std::filesystem::path& root, const std::filesystem::path& rel, std::string_view content,
                        bool sync_folder = true);

}  // namespace base
