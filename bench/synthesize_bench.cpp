// A no-change `cvn synthesize` must cost no more than its point queries per
// entity: two name queries (callers, callees) and a hash lookup per symbol;
// a hash lookup per file and per module; a hash lookup and a read per child
// (a file's symbols, a module's files); plus the four listings (the symbols
// and the file paths, each read by two levels). No row imports, no scans.
//
// Usage: synthesize_bench FOLDER
// The folder is copied into a temp folder, indexed into a temp
// CVN_CACHE_ROOT, and synthesized once in hash-only mode (no text provider,
// no embedder) to store every biography. The second, no-change run goes
// through a store whose engine counts every script, import and scan it is
// asked for before handing it to the real engine. Prints the count against
// the bound worked out from the entity counts; exits 1 above the bound or
// when the second run synthesized anything. The temp folder is removed.
//
// Figures on /usr/lib/python3.11 (17,051 symbols, all in the 665 listed
// files, 45 modules; a shared, loaded machine):
//   scripts run 87,299 against the bound of 87,299
//   (3 x 17,051 + 2 x 17,051 + 665 + 2 x 665 + 45 + 4), no row imports, no
//   scans; the no-change run 17.6 s, the first (storing) run 29.4 s.
// Each entity is a handful of point queries, so the time is the engine's
// per-script cost; the bound is met exactly, nothing is listed per entity.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "backend/graph_location.h"
#include "base/output.h"
#include "bench_timing.h"
#include "index/auto_index.h"
#include "reports/biography/biography_synthesis.h"
#include "reports/biography/biography_texts.h"
#include "store/datalog_store.h"

namespace {

namespace fs = std::filesystem;

// The real engine with a count of what the store asks of it.
class CountingEngine final : public datalog_store::ScriptEngine {
 public:
  explicit CountingEngine(std::shared_ptr<datalog_store::ScriptEngine> inner) : inner_(std::move(inner)) {}

  base::Result<datalog::QueryResult> run_script(std::string_view script, const datalog::Params& params,
                                                datalog::Mode mode) override {
    ++scripts;
    return inner_->run_script(script, params, mode);
  }
  base::Result<datalog::QueryResult> run_bounded_script(std::string_view script, const datalog::Params& params,
                                                        datalog::Mode mode, datalog::RunOptions options) override {
    ++scripts;
    return inner_->run_bounded_script(script, params, mode, options);
  }
  base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                           const std::vector<datalog::Row>& rows) override {
    ++imports;
    return inner_->import_rows(relation, headers, rows);
  }
  base::Status import_cells(const std::string& relation, const std::vector<std::string>& headers,
                            std::span<const datalog::CellRef> cells) override {
    ++imports;
    return inner_->import_cells(relation, headers, cells);
  }
  base::Status scan_text_columns(const std::string& relation, const std::vector<std::string>& columns,
                                 const std::function<void(datalog::Database::ScannedTexts)>& row) override {
    ++scans;
    return inner_->scan_text_columns(relation, columns, row);
  }
  base::Status backup(const std::string& path) override { return inner_->backup(path); }
  datalog::Database* database() override { return inner_->database(); }

  std::uint64_t scripts = 0, imports = 0, scans = 0;

 private:
  std::shared_ptr<datalog_store::ScriptEngine> inner_;
};

struct EntityCounts {
  std::uint64_t symbols = 0, files = 0, modules = 0;
  std::uint64_t file_children = 0;  // symbols lying in a listed file
};

base::Result<EntityCounts> count_entities(const backend::Backend& graph) {
  auto symbols = graph.list_symbols();
  if (!symbols) return std::unexpected(symbols.error());
  auto files = graph.file_paths();
  if (!files) return std::unexpected(files.error());
  EntityCounts counts{.symbols = symbols->size(), .files = files->size()};
  const std::set<std::string> listed(files->begin(), files->end());
  std::set<std::string> modules;
  for (const auto& file : *files) modules.insert(synthesize::module_key(file));
  counts.modules = modules.size();
  for (const auto& symbol : *symbols) counts.file_children += listed.contains(symbol.file_path);
  return counts;
}

int run(const fs::path& source) {
  const fs::path temp = fs::temp_directory_path() / fmt::format("cvn-synthbench-{}", getpid());
  const fs::path root = temp / "project";
  auto finish = [&](int status) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return status;
  };
  fs::create_directories(temp / "cache");
  fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
  setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  setenv("QUIET_INDEX", "1", 1);

  const synthesize::SynthesisLevels all{true, true, true};
  const backend::WatchConfig config{.root = root};
  EntityCounts counts;
  {
    auto graph = backend::Backend::connect("datalog", root, config);
    if (!graph) return base::eprint("opening the store: {}\n", graph.error().one_line()), finish(1);
    auto indexed = backend::auto_index(*graph, config);
    if (!indexed) return base::eprint("indexing: {}\n", indexed.error().one_line()), finish(1);
    auto counted = count_entities(*graph);
    if (!counted) return base::eprint("counting: {}\n", counted.error().one_line()), finish(1);
    counts = *counted;
    const auto start = bench_timing::Clock::now();
    const synthesize::SynthesisContext context{std::move(*graph), nullptr, nullptr, all};
    auto first = synthesize::synthesize_biographies(context, false);
    if (!first) return base::eprint("first synthesis: {}\n", first.error().one_line()), finish(1);
    base::print("indexed {} files; first run {:.0f} ms:\n{}\n", *indexed, bench_timing::milliseconds_since(start),
                first->text());
  }

  auto engine = datalog_store::open_sqlite_wal(backend::graph_db_path(root), backend::graph_db_path(root).string());
  if (!engine) return base::eprint("opening the engine: {}\n", engine.error().one_line()), finish(1);
  auto counting = std::make_shared<CountingEngine>(std::move(*engine));
  const synthesize::SynthesisContext context{
      backend::Backend(
          std::make_unique<backend::EmbeddedGraphStore>(datalog_store::DatalogStore::with_engine(counting))),
      nullptr, nullptr, all};
  const auto start = bench_timing::Clock::now();
  auto second = synthesize::synthesize_biographies(context, false);
  const double second_ms = bench_timing::milliseconds_since(start);
  if (!second) return base::eprint("second synthesis: {}\n", second.error().one_line()), finish(1);

  const std::uint64_t listings = 4;
  const std::uint64_t bound =
      3 * counts.symbols + 2 * counts.file_children + counts.files + 2 * counts.files + counts.modules + listings;
  base::print("{} symbols ({} in listed files), {} files, {} modules\n", counts.symbols, counts.file_children,
              counts.files, counts.modules);
  base::print("no-change run {:.0f} ms:\n{}\n", second_ms, second->text());
  base::print("scripts run: {} (bound {}), row imports: {}, scans: {}\n", counting->scripts, bound, counting->imports,
              counting->scans);
  const bool changed =
      second->functions_synthesized + second->files_synthesized + second->modules_synthesized != 0;
  if (changed) base::eprint("the no-change run synthesized entities\n");
  const bool over = counting->scripts > bound || counting->imports != 0 || counting->scans != 0;
  if (over) base::eprint("above the bound\n");
  return finish(over || changed ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    base::eprint("usage: synthesize_bench FOLDER\n");
    return 2;
  }
  return run(argv[1]);
}
