// The cross-file taint pass; see interproc_pass.h.
#include "analysis/taint/interproc_pass.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/taint/function_summary.h"
#include "analysis/taint/sink_edges.h"
#include "base/atomic_file.h"
#include "parse/parse_source_file.h"

namespace taint {
namespace {

base::Result<std::vector<std::string>> listed_files(InterprocStore& store) {
  auto paths = store.stored_file_paths();
  if (!paths) return std::unexpected(paths.error());
  std::vector<std::string> files;
  for (std::string& path : *paths)
    if (!path.empty()) files.push_back(std::move(path));
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::vector<FunctionSummary> summarize_project(const std::vector<std::string>& files,
                                               const std::filesystem::path& root, const DefUseAnalysis& def_use,
                                               KnownSummaries& known) {
  parser::ParserCache cache;
  std::vector<FunctionSummary> summaries;
  for (const std::string& path : files) {
    if (auto found = known.find(path); found != known.end()) {
      std::move(found->second.begin(), found->second.end(), std::back_inserter(summaries));
      continue;
    }
    auto source = base::read_file(root / path);
    if (!source) continue;
    // Parsed under the stored path, so that the ids match the stored graph.
    auto parsed = parser::parse_source_file(cache, path, *source);
    if (!parsed) continue;
    for (FunctionSummary& summary : summarize_file(*parsed, *source, def_use))
      summaries.push_back(std::move(summary));
  }
  return summaries;
}

}  // namespace

base::Status taint_interproc(InterprocStore& store, const std::filesystem::path& root,
                             const DefUseAnalysis& def_use) {
  return taint_interproc(store, root, def_use, {});
}

base::Status taint_interproc(InterprocStore& store, const std::filesystem::path& root,
                             const DefUseAnalysis& def_use, KnownSummaries known) {
  auto planned = plan_taint_interproc(store, root, def_use, std::move(known));
  if (!planned) return std::unexpected(planned.error());
  return write_taint_interproc(store, std::move(*planned));
}

base::Result<SinkEdges> plan_taint_interproc(InterprocStore& store, const std::filesystem::path& root,
                                             const DefUseAnalysis& def_use, KnownSummaries known) {
  // Without the list of files nothing can be recomputed: the edges of the
  // previous run stay rather than vanish under a reported success.
  auto files = listed_files(store);
  if (!files) return base::fail(files.error().context("listing the stored files"));
  const std::vector<FunctionSummary> summaries = summarize_project(*files, root, def_use, known);
  SinkEdges out;
  for (const auto& [id, kind] : reached_through_calls(summaries))
    out.add(id, kind, std::string(kInterprocTargetName), 0, "", 0);
  return out;
}

base::Status write_taint_interproc(InterprocStore& store, SinkEdges planned) {
  // Removed only now, so readers of the graph miss the edges for the writes
  // alone and not for the whole re-parse; the outcome of the removal does
  // not matter.
  store.delete_pass_edges(kInterprocTargetName);
  if (planned.empty()) return {};
  if (auto written = store.put_nodes(planned.nodes()); !written) return written;
  return store.put_edges(planned.edges());
}

}  // namespace taint
