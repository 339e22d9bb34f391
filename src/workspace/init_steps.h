// The project files that `cvn init` places itself, one operation per file,
// plus the naming rules and the diagram-upload question it asks. Each file
// step first looks at what is there, so a second run reports that its
// content is in place instead of adding it again; each returns the outcome
// text of its summary line. Files are replaced through a temporary sibling
// and a rename.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace workspace::init {

struct ProjectNaming {
  std::string name;
  // True when no usable name was found and "project" stands in.
  bool fallback = false;
};

// The given name unchanged; else the last component of the directory when
// it is a real, non-empty UTF-8 name (a trailing separator does not count);
// else "project".
ProjectNaming project_naming(const std::filesystem::path& absolute_dir, const std::optional<std::string>& given);

// "-", " " and "." become "_", the rest is lower-cased (Unicode), then
// "_code" is appended: "My App-Web.io" gives "my_app_web_io_code".
std::string graph_name_for(std::string_view name);

// CLAUDE.md: "created", "overwritten (--force)", "already up to date" or
// "updated (instructions prepended)". A file --force replaces whose text is
// not the block itself is first copied to CLAUDE.md.orig (or .orig.2, ...;
// CLAUDE.md.bak and its numbered siblings are the instruction tool's
// copies), and the outcome names the copy. A file that is not UTF-8 text,
// and any failed write, is an error.
base::Result<std::string> place_instruction_block(const std::filesystem::path& dir, bool force);

// .cvnignore: "created", or "already exists" when it or the legacy
// .cvignore is there.
base::Result<std::string> ensure_ignore_file(const std::filesystem::path& dir);

// .gitignore: "created", "already excludes .cvn/" or "updated (added .cvn/)".
base::Result<std::string> exclude_workspace_from_git(const std::filesystem::path& dir);

// The server entry in `dir`/.mcp.json (dir as given: the caller passes the
// canonical directory, whose text is also the entry's project argument).
// Never fails: a failed write is the outcome "write failed".
std::string register_mcp_server(const std::filesystem::path& dir, bool force);

// The question whether diagrams are uploaded on every change: asked only
// when CV_DIAGRAMS_UPLOAD holds a true value, no CI workflow of the project
// uploads them already, and standard input is a terminal. None when it was
// not asked.
std::optional<bool> offer_ci_diagram_upload(const std::filesystem::path& dir);

// The pieces of the question and the CI detection; settings of this build.
inline constexpr std::string_view kConsoleServiceName = "the Corvane console";
inline constexpr std::string_view kConsoleDiagramPage = "https://console.corvane.dev/diagrams";
inline constexpr std::string_view kDiagramUploadAction = "corvane/diagrams-action";

}  // namespace workspace::init
