// Biography synthesis; see biography_synthesis.h.
#include "reports/biography/biography_synthesis.h"

#include <algorithm>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "base/output.h"
#include "base/state_files.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "memory/embedder_choice.h"
#include "reports/biography/biography_texts.h"
#include "store/embedding_batches.h"

namespace synthesize {

namespace fs = std::filesystem;

namespace {

// Makes biographies level by level, functions first, then files, then modules, because each parent
// reads the hashes and texts already stored for its children. For each entity the level loop
// gathers the inputs, builds the prompt and hash, and hands both to run_entity, which either skips
// it or generates, embeds and stores it. The counters are references into the report, so passing
// them by value still updates the totals. A failure on one entity is printed and counted and the
// run goes on, while a failed listing of a level's entities ends it.
struct LevelCounters {
  std::uint64_t& synthesized;
  std::uint64_t& skipped;
  std::uint64_t& failed;
};

// One item ready for synthesis. The id, name and views are borrowed from the caller's rows, so an
// Entity must not outlive them; here each one lives just for the run_entity call. The level is the
// storage key beside the id, and shown_as is used in printed messages.
struct Entity {
  std::string_view level;      // "function", "file", "module"
  std::string_view shown_as;   // "fn", "file", "module"
  const std::string& id;
  const std::string& display;
  std::string_view system_text;
  std::string user_text;
  std::string hash;
};

// A failed read and a missing hash both count as changed, so in doubt the entity is made again.
bool unchanged(const backend::Backend& backend, const Entity& entity) {
  auto stored = backend.get_biography_hash(entity.id, entity.level);
  return stored && *stored && **stored == entity.hash;
}

// Generation, vector and store of one entity; counts the outcome.
void synthesize_one(const SynthesisContext& context, const Entity& entity, LevelCounters counters) {
  // Without a provider these values are stored as they stand: empty text and model "none", next to
  // a real hash.
  std::string text;
  std::string model = "none";
  if (context.provider) {
    auto told = context.provider->generate(std::string(entity.system_text), entity.user_text, 256);
    if (!told) {
      base::eprint("synthesize: {} `{}` generation failed: {}\n", entity.shown_as, entity.display,
                   told.error().message());
      ++counters.failed;
      // Returning before the upsert leaves the old record and hash in place, so an entity that was
      // out of date still is and gets retried next time.
      return;
    }
    text = std::move(*told);
    model = context.provider->model_name();
  }
  // A biography without a vector is still stored, with an empty vector in its place.
  const auto vector = embed_biography(context.embedder, text);
  auto stored = context.backend.upsert_biography(entity.id, entity.level, text, vector.value_or(std::vector<float>{}),
                                                 entity.hash, model);
  if (!stored) {
    base::eprint("synthesize: {} `{}` upsert failed: {}\n", entity.shown_as, entity.display, stored.error().message());
    ++counters.failed;
    return;
  }
  ++counters.synthesized;
}

// The hash is built from the entity's inputs and not from the provider, so records stored without
// text stay skipped after a provider is set up, until a forced run.
void run_entity(const SynthesisContext& context, bool force, const Entity& entity, LevelCounters counters) {
  if (!force && unchanged(context.backend, entity)) {
    ++counters.skipped;
    return;
  }
  synthesize_one(context, entity, counters);
}

// The stored hashes of the children and the entries of those with text.
void read_children(const backend::Backend& backend, const std::vector<std::pair<std::string, std::string>>& children,
                   std::string_view level, std::vector<std::string>& hashes, std::vector<ChildEntry>& entries) {
  for (const auto& [id, name] : children) {
    auto hash = backend.get_biography_hash(id, level);
    // A child that has no stored hash, or whose hash cannot be read, adds nothing to its parent.
    // One with a hash but empty text adds its hash and no entry, so hashes and entries can differ
    // in length and must not be paired by index.
    if (!hash || !*hash) continue;
    hashes.push_back(**hash);
    auto record = backend.get_biography(id, level);
    if (record && *record && !(*record)->bio_text.empty()) entries.emplace_back(name, (*record)->bio_text);
  }
}

}  // namespace

// Splits on commas and sets a flag per piece, so order and repeats do not matter: " Fn, module,"
// sets function and module. One unknown piece fails the whole list.
base::Result<SynthesisLevels> parse_levels(std::string_view text) {
  SynthesisLevels levels;
  bool any = false;
  size_t start = 0;
  // The bound includes text.size() so that empty text or a trailing comma yields one last empty
  // piece, which is ignored; find then returns npos and the loop ends.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string_view raw =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::string piece = base::to_lower_unicode(base::trim_white_space(raw));
    if (!piece.empty()) {
      if (piece == "fn" || piece == "function") levels.function = true;
      else if (piece == "file") levels.file = true;
      else if (piece == "mod" || piece == "module" || piece == "dir" || piece == "directory") levels.module = true;
      else if (piece == "all") levels = {true, true, true};
      else return base::fail("unknown synthesis level '{}'; valid: function, file, module, all", piece);
      any = true;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Reached for empty text and for lists of nothing but commas and spaces.
  if (!any) return base::fail("no synthesis level specified");
  return levels;
}

// Names come out in a fixed order whatever was typed, so "module,fn" prints as "function,module".
// With no level set the result is empty.
std::string levels_text(const SynthesisLevels& levels) {
  if (levels.function && levels.file && levels.module) return "all";
  std::vector<std::string> names;
  if (levels.function) names.emplace_back("function");
  if (levels.file) names.emplace_back("file");
  if (levels.module) names.emplace_back("module");
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

std::string SynthesisReport::text() const {
  return fmt::format(
      "functions: {} synthesized, {} skipped, {} failed\nfiles:     {} synthesized, {} skipped, {} failed\n"
      "modules:   {} synthesized, {} skipped, {} failed",
      functions_synthesized, functions_skipped, functions_failed, files_synthesized, files_skipped, files_failed,
      modules_synthesized, modules_skipped, modules_failed);
}

// The levels are parsed first, so a mistyped level fails before the store is opened.
base::Result<SynthesisContext> synthesize_setup(const fs::path& root, std::string_view level_text) {
  auto levels = parse_levels(level_text);
  if (!levels) return std::unexpected(levels.error());
  auto graph = backend::Backend::connect("datalog", root, backend::WatchConfig{.root = root});
  if (!graph) return std::unexpected(graph.error());
  SynthesisContext context{std::move(*graph), text_provider::from_env(), nullptr, *levels};
  if (auto embedder = embeddings::embedder_from_env()) context.embedder = std::move(*embedder);
  return context;
}

// The order of the three blocks matters: files read function hashes and modules read file hashes
// from the store. When a lower level is not selected, the parents use whatever earlier runs stored
// for it.
base::Result<SynthesisReport> synthesize_biographies(const SynthesisContext& context, bool force) {
  SynthesisReport report;
  const auto& graph = context.backend;
  if (context.levels.function) {
    auto symbols = graph.list_symbols();
    if (!symbols) return std::unexpected(symbols.error());
    LevelCounters counters{report.functions_synthesized, report.functions_skipped, report.functions_failed};
    // The calls of a thousand symbols at a time: a rerun that finds every
    // biography current spent two statements a symbol on them.
    datalog_store::DatalogStore* store = graph.embedded_store();
    for (std::size_t from = 0; from < symbols->size(); from += embeddings::kSymbolsPerCallRead) {
      // The last batch is cut to the list's end: 2500 symbols in batches of 1000 run as 0-1000,
      // 1000-2000 and 2000-2500.
      const std::size_t to = std::min(symbols->size(), from + embeddings::kSymbolsPerCallRead);
      std::vector<std::string> names;
      for (std::size_t i = from; i < to; ++i) names.push_back((*symbols)[i].name);
      // unique drops adjacent repeats, hence the sort. Calls are looked up by name, so symbols
      // sharing a name within a batch share one entry and get the same callers and callees.
      std::sort(names.begin(), names.end());
      names.erase(std::unique(names.begin(), names.end()), names.end());
      // A failed read leaves the symbols without calls, as each failed
      // read of one did.
      const embeddings::CallNamesByName calls =
          (store ? embeddings::call_names_of(*store, names) : embeddings::call_names_of(graph, names))
              .value_or(embeddings::CallNamesByName{});
      for (std::size_t i = from; i < to; ++i) {
        const backend::SymbolRow& symbol = (*symbols)[i];
        // A lasting empty list gives the references below something to bind to when a symbol has
        // no entry, without copying the lists that do exist.
        static const std::vector<std::string> none;
        const auto found = calls.find(symbol.name);
        const std::vector<std::string>& callers = found == calls.end() ? none : found->second.callers;
        const std::vector<std::string>& callees = found == calls.end() ? none : found->second.callees;
        // The prompt and hash are computed even for an entity that is then skipped, since the hash
        // is what decides it. Both take callees before callers.
        run_entity(context, force,
                   Entity{"function", "fn", symbol.id, symbol.name, function_system_text,
                          function_user_text(symbol, callees, callers), function_hash(symbol, callees, callers)},
                   counters);
      }
    }
  }
  if (context.levels.file) {
    auto files = graph.file_paths();
    if (!files) return std::unexpected(files.error());
    if (!files->empty()) {
      // A failed symbol read does not end the run here; the files are then handled as having no
      // symbols of their own.
      auto symbols = graph.list_symbols();
      std::map<std::string, std::vector<backend::SymbolRow>> members;
      if (symbols)
        for (auto& s : *symbols) members[s.file_path].push_back(s);
      LevelCounters counters{report.files_synthesized, report.files_skipped, report.files_failed};
      for (const auto& file : *files) {
        static const std::vector<backend::SymbolRow> kNone;
        auto found = members.find(file);
        const auto& own = found == members.end() ? kNone : found->second;
        std::vector<std::pair<std::string, std::string>> children;
        for (const auto& m : own) children.emplace_back(m.id, m.name);
        std::vector<std::string> hashes;
        std::vector<ChildEntry> entries;
        read_children(graph, children, "function", hashes, entries);
        // The hash joins the file's own description with its functions' stored hashes, so a
        // changed function makes its file due again, and through the file its module.
        run_entity(context, force,
                   Entity{"file", "file", file, file, file_system_text, file_user_text(file, own, entries),
                          combined_hash(file_hash_text(file, own), hashes)},
                   counters);
      }
    }
  }
  if (context.levels.module) {
    auto files = graph.file_paths();
    if (!files) return std::unexpected(files.error());
    std::map<std::string, std::vector<std::string>> modules;  // sorted by key
    for (const auto& file : *files) modules[module_key(file)].push_back(file);
    LevelCounters counters{report.modules_synthesized, report.modules_skipped, report.modules_failed};
    for (const auto& [module, paths] : modules) {
      std::vector<std::pair<std::string, std::string>> children;
      // Files are stored with their path as id, so the path serves as both id and shown name.
      for (const auto& p : paths) children.emplace_back(p, p);
      std::vector<std::string> hashes;
      std::vector<ChildEntry> entries;
      read_children(graph, children, "file", hashes, entries);
      run_entity(context, force,
                 Entity{"module", "module", module, module, module_system_text, module_user_text(module, paths, entries),
                        combined_hash(module_hash_text(module, paths), hashes)},
                 counters);
    }
  }
  return report;
}

base::Status run_synthesize(const fs::path& path, std::string_view level_text, bool force) {
  // "." (or "./") is the current folder itself; any other text is used as given.
  const bool is_dot = path.lexically_normal() == "." || path.lexically_normal() == "./";
  std::error_code error;
  fs::path root = is_dot ? fs::current_path(error) : path;
  // When the current folder cannot be read, the path is used as it was given.
  if (error) root = path;
  auto context = synthesize_setup(root, level_text);
  if (!context) return std::unexpected(context.error());
  // Printed after set-up, so a bad level or a store that does not open gives just the error.
  base::print("Synthesizing biographies: level={} mode={}\n", levels_text(context->levels), force ? "--all" : "--dirty");
  auto report = synthesize_biographies(*context, force);
  if (!report) return std::unexpected(report.error());
  base::print("{}\n", report->text());
  // Without a text provider the records hold content hashes only: say so,
  // or the counts read as narratives that code_biography cannot show.
  if (!context->provider)
    base::eprint(
        "Note: no text provider is configured, so the records hold content hashes and no narratives. Configure one "
        "(CV_TEXT_PROVIDER) and run `cvn synthesize --all` to write them.\n");
  // The index run lists changed entities there for tools that want them;
  // this run recomputes every hash, so the list is only cleared.
  if (auto list = base::state_path(root, "bio_dirty.txt", base::StateAccess::Read)) fs::remove(*list, error);
  // Entities that failed do not make the command fail; they show in the counts and printed
  // messages. The outcome of deleting the list is ignored as well.
  return {};
}

}  // namespace synthesize
