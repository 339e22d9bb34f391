// Which local memory namespace belongs to a project. A project's notes are
// keyed by where it is, not only by its folder's name: two checkouts called
// "app" in different places must never read or overwrite each other's
// notes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace local_memory {

// The folder-name-only key older versions used: the root's last component
// (invalid UTF-8 replaced), "default" for a root without one.
std::string folder_namespace(const std::filesystem::path& root);

// "<folder name>-<16 hex digits of the hash of the real path>", the name
// part shortened (whole characters) so the file-name form stays within the
// store's limit. The same for every spelling of one folder (links
// resolved).
std::string path_namespace(const std::filesystem::path& root);

// The project's namespace, `path_namespace(root)`. When that namespace has
// no store yet and one exists under `folder_namespace(root)`, made the old
// way, it is taken over: renamed, with both namespaces locked, so no note
// of it is lost or left behind.
base::Result<std::string> project_namespace(const std::filesystem::path& root);

// The namespace a store was taken over from (`project_namespace` leaves
// "<S>.taken_over_from" beside the store it renamed), or none.
std::optional<std::string> taken_over_from(std::string_view name);

// The cloud conversation that holds a project's code digests and session
// checkpoints: "cvn-" and `path_namespace(root)`, so two checkouts of one
// folder name never read each other's.
std::string digest_conversation(const std::filesystem::path& root);

}  // namespace local_memory
