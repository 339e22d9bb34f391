// The diagram run; see diagram_run.h.
#include "reports/diagrams/diagram_run.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/output.h"
#include "base/process.h"
#include "base/state_files.h"
#include "base/text.h"
#include "records/json_writer.h"
#include "reports/common/project_graph.h"
#include "reports/diagrams/er_diagram.h"
#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"
#include "workspace/project_config_record.h"

namespace diagrams {
namespace {

namespace fs = std::filesystem;

// Decides only whether generate_diagrams pauses between its model calls. The match is exact, so
// "TRUE" leaves the pauses out, and the accepted values must stay the same as those that switch
// the model views on.
bool pacing_on() {
  const char* value = std::getenv("CV_AI_DIAGRAMS");
  if (value == nullptr) return false;
  const std::string_view text = value;
  return text == "true" || text == "yes" || text == "1";
}

// Folds three outcomes into nothing: a failed read, no diagram, and an empty text. The run then
// simply has nine views instead of ten.
std::optional<std::string> er_view(const fs::path& root) {
  auto er = diagrams_er::er_diagram(root);
  if (!er || !*er || (*er)->empty()) return std::nullopt;  // an error of the ER view is dropped
  return **er;
}

// Builds the JSON by hand, with every string value passing through append_escaped. With no views
// the array closes on the same line as "[]"; otherwise each name has a line of its own. The text
// ends without a newline.
std::string manifest_text(const std::string& version, const std::string& generated_at,
                          const std::vector<DiagramView>& views) {
  std::string text = "{\n  \"graph_version\": ";
  records::append_escaped(text, version);
  text += ",\n  \"generated_at\": ";
  records::append_escaped(text, generated_at);
  text += ",\n  \"views\": [";
  for (size_t i = 0; i < views.size(); ++i) {
    text += i == 0 ? "\n    " : ",\n    ";
    records::append_escaped(text, views[i].name);
  }
  text += views.empty() ? "]\n}" : "\n  ]\n}";
  return text;
}

}  // namespace

std::future<FileViewTexts> start_file_views(const fs::path& root, const std::vector<std::string>& exclude_paths) {
  // The task owns copies of both arguments because it can outlive the caller's. The inner tasks
  // may refer to those copies, since their futures are finished, or waited for on destruction,
  // before this body ends.
  return std::async(std::launch::async, [root, exclude_paths] {
    auto later = [](auto body) { return std::async(std::launch::async, std::move(body)); };
    auto languages = later([&] { return language_pie(root, exclude_paths); });
    auto userflow = later([&] { return page_flow(root, exclude_paths); });
    auto er = later([&] { return er_view(root); });
    FileViewTexts texts;
    texts.systemdesign = compose_services(root);
    texts.languages = languages.get();
    texts.userflow = userflow.get();
    texts.er = er.get();
    return texts;
  });
}

// The tasks hold references to `graph` and `root`. That holds up because a future from std::async
// waits in its destructor, so no task outlives this call even when one of the generators throws.
std::vector<DiagramView> static_views(const reports::ReportGraph& graph, const fs::path& root,
                                      std::future<FileViewTexts> file_views) {
  // The generators are pure over the shared read-only graph: they run side
  // by side, and the list keeps its fixed order.
  auto later = [](auto body) { return std::async(std::launch::async, std::move(body)); };
  auto architecture = later([&] { return module_graph(graph); });
  auto hotspots = later([&] { return call_hotspots(graph); });
  auto dependency = later([&] { return import_graph(graph); });
  auto deadcode = later([&] { return orphan_functions(graph, root); });
  auto routemap = later([&] { return route_map(graph); });
  std::string aiflow = tool_map(graph);
  // Collected only after the graph views have been started, so waiting for the files does not
  // delay them. The future can be read once, which is why it is taken by value.
  FileViewTexts files = file_views.get();
  // The positions are a contract with generate_diagrams, which copies entries 0 to 5 and picks 6,
  // 7, 8 and, when present, 9 by index. Inserting or reordering a view here means changing those
  // indexes too.
  std::vector<DiagramView> views = {
      {"architecture", architecture.get()}, {"hotspots", hotspots.get()},   {"dependency", dependency.get()},
      {"deadcode", deadcode.get()},         {"routemap", routemap.get()},   {"languages", std::move(files.languages)},
      {"userflow", std::move(files.userflow)}, {"systemdesign", std::move(files.systemdesign)},
      {"aiflow", std::move(aiflow)},
  };
  if (files.er) views.push_back({"er", std::move(*files.er)});
  for (DiagramView& view : views) view.mermaid = fit_edge_limit(std::move(view.mermaid));
  return views;
}

std::optional<std::string> git_short_head(const fs::path& root) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", root.string(), "rev-parse", "--short", "HEAD"};
  // Keeps git from asking for credentials on the terminal, which would hold up a quiet run.
  // Together with the timeout this bounds the call, and each failure becomes nothing, so
  // graph_version can fall back to the clock.
  request.set_env = {{"GIT_TERMINAL_PROMPT", "0"}};
  request.timeout = std::chrono::seconds(30);
  auto output = base::run_process(request);
  if (!output || !output->success()) return std::nullopt;
  const std::string text(base::trim_white_space(base::lossy_utf8(output->stdout_text)));
  if (text.empty()) return std::nullopt;
  return text;
}

std::string graph_version(const fs::path& root) {
  if (auto head = git_short_head(root)) return *head;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // A clock set before 1970 gives a negative count, which is raised to 0.
  return "ts-" + std::to_string(std::max<std::int64_t>(0, seconds));
}

std::string utc_timestamp() {
  // Cut to whole seconds so that the formatted time carries no fraction.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
}

base::Status generate_diagrams(const fs::path& project, const RunOptions& options) {
  std::error_code error;
  // The metadata must be readable; the system's reason is not attached.
  if (!fs::exists(project, error) || error) return base::fail("path does not exist: {}", project.string());
  auto config = workspace::ProjectConfig::load_or_create(project);
  if (!config) return std::unexpected(config.error());
  auto graph = backend::Backend::open(config->backend, project, reports::watch_config_of(project, *config));
  if (!graph) return std::unexpected(graph.error());
  // Started before the graph is read so that both go on at once. If the read fails, the early
  // return still waits for these tasks, because the future's destructor joins them.
  auto file_views = start_file_views(project, config->exclude_paths);
  auto read = reports::ReportGraph::read(*graph);
  if (!read)
    return std::unexpected(read.error().context("failed to read the graph \u2014 has the project been indexed?"));
  const reports::ReportGraph& held = *read;
  if (options.refuse_empty_graph && held.node_count() == 0)
    return std::unexpected(reports::nothing_indexed(project, "cvn diagrams"));

  // The static views first (side by side, as for the export); the three
  // views a model may draw replace their static form one after the other.
  std::vector<DiagramView> statics = static_views(held, project, std::move(file_views));
  // Copies the six views that no model draws. `statics` must stay alive after this, as the entries
  // from 6 on are moved out of it below.
  std::vector<DiagramView> views(statics.begin(), statics.begin() + 6);
  const bool pacing = pacing_on();
  // The fallback is a callable so that the static text is moved out only when the model gave
  // nothing. Only the model's text needs fit_edge_limit here, because static_views has already
  // applied it to its own.
  auto model_or = [&](std::string_view view, auto fallback) {
    auto drawn = diagrams_ai::ai_diagram(view, held, options.ai);
    return drawn ? fit_edge_limit(std::move(*drawn)) : fallback();
  };
  views.push_back({"userflow", model_or("userflow", [&] { return std::move(statics[6].mermaid); })});
  if (pacing) std::this_thread::sleep_for(std::chrono::seconds(5));
  views.push_back({"systemdesign", model_or("systemdesign", [&] { return std::move(statics[7].mermaid); })});
  if (pacing) std::this_thread::sleep_for(std::chrono::seconds(5));
  views.push_back({"aiflow", model_or("aiflow", [&] { return std::move(statics[8].mermaid); })});
  if (statics.size() > 9) views.push_back(std::move(statics[9]));

  // `folder` serves the messages and the printed path; the writes themselves name their files
  // relative to the state folder.
  const fs::path folder = base::state_folder(project) / "diagrams";
  if (auto made = base::make_state_folder(project, "diagrams"); !made)
    return base::fail(made.error().context("failed to create " + folder.string()));
  // The first view that cannot be written ends the run before the manifest, so a new manifest is
  // written only once each view it lists is on disk.
  for (const DiagramView& view : views) {
    const fs::path file = folder / (view.name + ".mmd");
    if (auto written = base::write_state_file(project, fs::path("diagrams") / file.filename(), view.mermaid); !written)
      return std::unexpected(written.error().context("failed to write " + file.string()));
  }
  // Taken once, so that the manifest and the upload carry the same version even if HEAD moves
  // meanwhile.
  const std::string version = graph_version(project);
  const fs::path manifest = folder / "manifest.json";
  if (auto written = base::write_state_file(project, "diagrams/manifest.json",
                                            manifest_text(version, utc_timestamp(), views));
      !written)
    return std::unexpected(written.error().context("failed to write " + manifest.string()));
  if (!options.quiet) {
    const fs::path shown = manifest.parent_path();
    base::print("{} diagrams written to {}/\n", views.size(), shown.empty() ? ".cvn/diagrams" : shown.string());
  }
  // The files are complete by now, and the status returned does not depend on how the upload goes.
  if (options.no_upload) return {};
  std::vector<std::pair<std::string, std::string>> uploads;
  for (const DiagramView& view : views) uploads.emplace_back(view.name, view.mermaid);
  upload_views(uploads, version, project, options.quiet, options.upload);
  return {};
}

}  // namespace diagrams
