// `cvn diagrams`: the ten Mermaid views of a project written under
// `.cvn/diagrams` with their manifest, and optionally uploaded to the
// console service. Also started quietly by `cvn init` and by the watch
// command's refresh. One run keeps nothing afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <future>

#include "reports/common/report_graph.h"
#include "base/error.h"
#include "reports/diagrams/ai_diagrams.h"
#include "reports/diagrams/upload.h"

namespace diagrams {

struct DiagramView {
  std::string name;     // architecture, hotspots, ... er
  std::string mermaid;  // the text written and uploaded
};

struct RunOptions {
  bool no_upload = false;
  bool quiet = false;
  // The user's own command: a graph that holds no node (a project never
  // indexed opens an empty store) is an error, not nine empty views. The
  // quiet callers (init, the watcher's refresh) keep writing them.
  bool refuse_empty_graph = false;
  diagrams_ai::AiOptions ai;     // the model endpoint (tests: a seam)
  UploadOptions upload;          // the console endpoint (tests: a seam)
};

// The views drawn from the project's files rather than its graph.
struct FileViewTexts {
  std::string languages;
  std::string userflow;
  std::string systemdesign;
  std::optional<std::string> er;  // when the migrations give one
};

// Begins the file views on threads of their own, so that they are drawn
// while the graph is read.
std::future<FileViewTexts> start_file_views(const std::filesystem::path& root,
                                            const std::vector<std::string>& exclude_paths);

// The static views in export order: architecture, hotspots, dependency,
// deadcode, routemap, languages, userflow, systemdesign, aiflow, then er
// when the migrations give one. Writes nothing.
// The dead-code view reads the project's files under `root`.
std::vector<DiagramView> static_views(const reports::ReportGraph& graph, const std::filesystem::path& root,
                                      std::future<FileViewTexts> file_views);

// `git -C root rev-parse --short HEAD`, trimmed; nothing outside a git
// repository or without a commit.
std::optional<std::string> git_short_head(const std::filesystem::path& root);

// The manifest's graph version: the short HEAD, or "ts-<seconds>" without one.
std::string graph_version(const std::filesystem::path& root);

// The current UTC time as 2025-03-07T09:05:00Z.
std::string utc_timestamp();

base::Status generate_diagrams(const std::filesystem::path& project, const RunOptions& options);

}  // namespace diagrams
