// `cvn narrate`; see narrate_command.h.
#include "reports/narrate/narrate_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analysis/diff/changed_lines.h"
#include "analysis/diff/git_path_map.h"
#include "analysis/diff/git_runner.h"
#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/state_files.h"
#include "index/auto_index.h"
#include "index/content_digest.h"
#include "reports/common/project_graph.h"
#include "reports/impact/git_preflight.h"
#include "reports/impact/impact_builder.h"
#include "reports/narrate/changelog_text.h"
#include "workspace/project_config_record.h"

namespace narrate {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOfflineLabel = "offline";

// The book replaces only a file that is missing, empty, not a plain file
// (`-o /dev/stdout`) or an earlier book: `BOOK.md` is a common name, and a
// project's own book of that name, with its uncommitted edits, is never
// overwritten by a generated changelog.
base::Status check_output_replaceable(const fs::path& output) {
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {};
  auto text = base::read_file(output);
  if (!text) return std::unexpected(std::move(text.error()).context(fmt::format("failed to write {}", output.string())));
  if (is_narrated_book(*text)) return {};
  return base::fail(
      "{} was not written by cvn narrate, so it is left as it is; move it away or pass -o with another file name",
      output.string());
}

}  // namespace

std::string cache_key(std::string_view start, std::string_view end, std::string_view label) {
  return indexing::blake3_hex(fmt::format("{}|{}|{}|v1", start, end, label));
}

NarrateCache load_cache(const fs::path& file) {
  NarrateCache cache;
  auto text = base::read_file(file);
  if (!text) return cache;
  auto json = base::parse_json_or_discarded(*text);
  if (json.is_discarded() || !json.is_object()) return cache;
  for (auto it = json.begin(); it != json.end(); ++it)
    if (it.value().is_string()) cache[it.key()] = it.value().get<std::string>();
  return cache;
}

void save_cache(const fs::path& file, const NarrateCache& cache) {
  if (auto made = base::make_folders(file.parent_path(), base::kPrivateFolderMode); !made) return;
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, prose] : cache) json[key] = prose;
  (void)base::write_file_atomically(file, json.dump(2), {.mode = base::kStateFileMode});
}

base::Status run_narrate(const NarrateOptions& options) {
  // Before anything is read or written: a misspelt granularity must not
  // quietly become per-tag chapters.
  if (auto known = check_chapter_granularity(options.per); !known) return known;
  // A cap of none would drop every chapter and then blame the range.
  if (options.max_chapters == 0) return base::fail("--max-chapters 0 keeps no chapter: give 1 or more");
  const fs::path& dir = options.project;
  std::error_code error;
  if (!fs::exists(dir, error) || error) return base::fail("path does not exist: {}", dir.string());
  if (!analyze::git_is_installed()) return base::fail("git is not installed \u2014 cvn narrate needs git to walk the range");
  if (!analyze::is_inside_work_tree(dir)) return base::fail("{} is not a git repository", dir.string());
  // Before the index and the chapters, which can take minutes on a large
  // range, and again before the write.
  if (auto replaceable = check_output_replaceable(options.output); !replaceable) return replaceable;
  const std::string& to = options.to;
  // A ref git would read as an option never reaches git, not even through
  // the default lower bound's queries.
  if (auto ok = analyze::checked_ref(to); !ok) return ok;
  if (options.from)
    if (auto ok = analyze::checked_ref(*options.from); !ok) return ok;
  std::string from;
  if (options.from) {
    from = *options.from;
  } else {
    // The default lower bound is looked up from the upper one: an upper
    // bound git does not know is named as such, not reported as a
    // repository without a root commit.
    if (auto known = analyze::check_git_refs(dir, to, to); !known) return known;
    auto found = default_from_ref(dir, to);
    if (!found) return std::unexpected(found.error());
    from = std::move(*found);
  }
  if (auto ok = analyze::check_git_refs(dir, from, to); !ok) return ok;
  auto config = workspace::ProjectConfig::load_or_create(dir);
  if (!config) return std::unexpected(config.error());
  // The chapters' files that read at the head as on disk are taken from the
  // graph, so it is brought up to date first, as `cvn analyze` does: a graph
  // indexed before the range's newer commits (a branch checked out since, no
  // watcher running) would otherwise say those commits changed nothing.
  const auto watch = reports::watch_config_of(dir, *config);
  auto graph = backend::Backend::connect(config->backend, dir, watch);
  if (!graph) return std::unexpected(graph.error());
  if (auto indexed = backend::auto_index(*graph, watch); !indexed)
    base::eprint("Warning: project indexing failed: {}\n", indexed.error().one_line());
  auto paths = analyze::git_path_map(dir);
  if (!paths) return std::unexpected(paths.error());

  const auto chapters = build_chapters(dir, options.per, options.max_chapters, from, to);
  if (chapters.empty()) return base::fail("no changes found in range {}..{}", from, to);
  base::eprint("narrate: {} chapter(s) across {}..{}\n", chapters.size(), from, to);

  std::shared_ptr<const text_provider::TextProvider> provider;
  if (!options.offline) {
    provider = text_provider::from_env();
    if (provider) {
      auto probe = provider->generate("You are a health check.", "Reply with the word: ok", 5);
      if (!probe) {
        base::eprint("narrate: text provider unreachable ({}); using deterministic template\n",
                     probe.error().message());
        provider.reset();
      }
    }
  }
  const std::string label = provider ? provider->model_name() : std::string(kOfflineLabel);

  // The cache lives in the project's .cvn folder, where a planted link is
  // refused: without a usable place the run goes on uncached.
  auto checked_cache = base::state_path(dir, "narrate_cache.json");
  if (!checked_cache) base::eprint("narrate: not using the cache: {}\n", checked_cache.error().one_line());
  const fs::path cache_file = checked_cache ? *checked_cache : fs::path();
  NarrateCache cache = checked_cache ? load_cache(cache_file) : NarrateCache{};
  bool cache_changed = false;
  std::vector<std::string> toc;
  std::vector<std::string> sections;
  // Read once: no chapter changes the graph.
  auto graph_nodes = graph->all_nodes();
  if (!graph_nodes)
    return std::unexpected(
        std::move(graph_nodes.error()).context("failed to query graph nodes \u2014 has the project been indexed?"));
  for (const auto& chapter : chapters) {
    const std::string start = rev_parse(dir, chapter.from).value_or(chapter.from);
    const std::string end = rev_parse(dir, chapter.to).value_or(chapter.to);
    const std::string key = cache_key(start, end, label);
    auto changed = analyze::diff_changed_lines(dir, chapter.from, chapter.to);
    if (!changed) return std::unexpected(changed.error());
    auto added = analyze::diff_changed_lines_filtered(dir, chapter.from, chapter.to);
    if (!added) return std::unexpected(added.error());
    analyze::ImpactOptions impact{.project = dir,
                                  .base = chapter.from,
                                  .head = chapter.to,
                                  .max_callers = options.max_callers,
                                  .impact_depth = options.impact_depth,
                                  .structural_only = true,
                                  .path_map = *paths};
    auto report = analyze::run_analyze(impact, *graph, *changed, *added, *graph_nodes);
    if (!report) return std::unexpected(report.error());
    const auto subjects = commit_subjects(dir, chapter.from, chapter.to);

    std::string prose;
    auto cached = cache.find(key);
    if (!provider) {
      // The template is made from this run's facts, which are cheap and may
      // read otherwise than a cached text (a graph brought up to date, a
      // report that tells more): an offline run always writes it afresh.
      prose = render_commit_list(*report, subjects);
      if (cached == cache.end() || cached->second != prose) {
        cache[key] = prose;
        cache_changed = true;
      }
    } else if (cached != cache.end()) {
      prose = cached->second;
    } else {
      auto told = release_notes_prompt(*provider, chapter, *report, subjects);
      if (told) {
        prose = std::move(*told);
        cache[key] = prose;
      } else {
        // The template is what an offline run writes: it is kept under the
        // offline key, so the model is asked again next time and the book
        // never passes the template off as the model's prose.
        prose = render_commit_list(*report, subjects);
        cache[cache_key(start, end, kOfflineLabel)] = prose;
      }
      cache_changed = true;
    }
    toc.push_back(fmt::format("- [{}](#{})", chapter.name, anchor_slug(chapter.name)));
    sections.push_back(render_what_changed(chapter, prose, *report));
  }
  if (cache_changed && checked_cache) save_cache(cache_file, cache);
  std::reverse(toc.begin(), toc.end());
  std::reverse(sections.begin(), sections.end());
  const std::optional<std::string> model = provider ? std::optional<std::string>(provider->model_name()) : std::nullopt;
  const std::string book = render_book(config->name, from, to, model, toc, sections);
  if (auto replaceable = check_output_replaceable(options.output); !replaceable) return replaceable;
  // Only the named file is made: a mistyped folder is an error, not a new
  // folder holding the book.
  if (auto written = base::write_file_atomically(options.output, book, {.create_parents = false}); !written)
    return std::unexpected(std::move(written.error()).context(fmt::format("failed to write {}", options.output.string())));
  base::print("Wrote {} ({} chapters) to {}\n", config->name, chapters.size(), options.output.string());
  return {};
}

}  // namespace narrate
