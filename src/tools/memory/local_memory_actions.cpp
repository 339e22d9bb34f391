// The local side of `code_memory`; see local_memory_actions.h.
#include "tools/memory/local_memory_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "mcp/enum_argument.h"
#include "mcp/server_settings.h"
#include "mcp/text_functions.h"
#include "memory/note_kinds.h"
#include "memory/note_mentions.h"
#include "memory/ollama_embedder.h"
#include "records/date_time.h"
#include "store/datalog_store.h"
#include "tools/memory/cloud_client.h"

namespace handlers_memory {
namespace {

using memory::LocalMemoryEntry;

// Lets `related` take a name without a slash for a file. "notes.md" counts as one; a name with a
// suffix not listed here does so only when it contains a slash.
constexpr std::string_view kFileSuffixes[] = {".rs", ".ts", ".tsx", ".js",  ".py",  ".go",  ".java", ".cs",
                                              ".md", ".astro", ".vue", ".toml", ".yml", ".yaml", ".json"};

// The object test comes first, so arguments that are null or an array read as having no such key.
std::optional<std::string> text_argument(const nlohmann::json& arguments, const char* key) {
  if (!arguments.is_object() || !arguments.contains(key) || !arguments[key].is_string()) return std::nullopt;
  return arguments[key].get<std::string>();
}

// A JSON integer clamped into [low, high]; anything else the default.
std::int64_t integer_argument(const nlohmann::json& arguments, const char* key, std::int64_t fallback,
                              std::int64_t low, std::int64_t high) {
  if (!arguments.is_object() || !arguments.contains(key)) return fallback;
  const auto& value = arguments[key];
  // Tested before the signed case because `is_number_integer` is true for unsigned values too.
  // With a range of 1 to 50, 500 becomes 50 and 0 becomes 1, while 2.5 or "9" gives the default.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Too large for a signed integer: the cast below could turn it negative, so the default is
    // taken and not the upper bound.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fallback;
    return std::clamp(static_cast<std::int64_t>(number), low, high);
  }
  if (value.is_number_integer()) return std::clamp(value.get<std::int64_t>(), low, high);
  return fallback;
}

// Only a JSON true or false counts; the text "true" gives the fallback.
bool bool_argument(const nlohmann::json& arguments, const char* key, bool fallback) {
  if (!arguments.is_object() || !arguments.contains(key) || !arguments[key].is_boolean()) return fallback;
  return arguments[key].get<bool>();
}

// Skips elements that are not text, and gives an empty list when the key is missing or holds no
// array. `complete` and `remove` refuse such an empty list.
std::vector<std::string> text_elements(const nlohmann::json& arguments, const char* key) {
  std::vector<std::string> texts;
  if (arguments.is_object() && arguments.contains(key) && arguments[key].is_array())
    for (const auto& element : arguments[key])
      if (element.is_string()) texts.push_back(element.get<std::string>());
  return texts;
}

// The category filter of a listing: a non-blank text checked as a kind.
std::expected<std::optional<std::string>, std::string> category_filter(const nlohmann::json& arguments) {
  // The result has three states: an error for text that is no valid kind, an empty optional for no
  // filter, and otherwise the kind as note_kinds returns it, which keep_category compares with the
  // entries.
  auto category = text_argument(arguments, "category");
  if (!category || base::trim_white_space(*category).empty()) return std::nullopt;
  auto kind = local_memory::note_kinds(*category);
  if (!kind) return std::unexpected(kind.error().message());
  return *kind;
}

void keep_category(std::vector<LocalMemoryEntry>& entries, const std::optional<std::string>& category) {
  if (!category) return;
  std::erase_if(entries, [&](const LocalMemoryEntry& entry) { return entry.category != *category; });
}

// A long-lived daemon sees a new connection for every agent start: the
// tables of the most recent ones are enough, as connection numbers only grow.
constexpr std::size_t kKeptAliasTables = 64;

// Remembers which ids the last listing showed this connection, so that a later delete or complete
// can say "#2". The ids are copied, so the entries need not outlive the call.
void replace_aliases(const ConnectionAliases& aliases, const std::vector<const LocalMemoryEntry*>& shown) {
  // An empty listing leaves the previous numbers in force.
  if (shown.empty()) return;
  std::map<std::uint64_t, std::string> table;
  // Keys 1 to n are the printed numbers, and 0 stands for "last". After three entries the table
  // holds 1, 2, 3, with 0 naming the third. resolve_memory_aliases relies on the same numbering.
  for (std::size_t i = 0; i < shown.size(); ++i) table[i + 1] = shown[i]->id;
  table[0] = shown.back()->id;
  std::lock_guard lock(aliases.state.memory_aliases_mutex);
  auto& tables = aliases.state.memory_aliases;
  // Replaces the whole table, so numbers from a longer earlier listing no longer resolve. The map
  // is ordered by connection number, hence the loop below drops the lowest, which is the oldest.
  tables[aliases.connection] = std::move(table);
  while (tables.size() > kKeptAliasTables) tables.erase(tables.begin());
}

std::string cut_with_ellipsis(std::string_view text, std::size_t width) {
  // The limit is compared with the size in bytes, so text with many multi-byte characters is cut
  // at fewer characters than `width`.
  if (text.size() <= width) return std::string(text);
  return cut_text(text, width) + "…";
}

// For (3, 4) and (4, 3) the product is 24 and the norms 5 and 5, which gives 0.96.
float cosine(const std::vector<float>& a, const std::vector<float>& b) {
  // Vectors of different lengths can't be compared, and an entry saved without an embedding has an
  // empty one. Both score 0, and recall then leaves the entry out.
  if (a.empty() || a.size() != b.size()) return 0.0F;
  float dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  const float norms = std::sqrt(na) * std::sqrt(nb);
  // A vector of zeros has no direction; this avoids dividing by zero.
  return norms == 0.0F ? 0.0F : dot / norms;
}

// File nodes are keyed by "./" paths: "src/a.ts" becomes "./src/a.ts", while "./src/a.ts" and
// "/src/a.ts" stay as they are. Linking and lookup both go through here, so a note and a query
// meet at the same key.
std::string file_node_path(std::string_view path) {
  if (path.starts_with("./") || path.starts_with("/")) return std::string(path);
  return "./" + std::string(path);
}

// Carries the results of the model calls from prepare_save, which runs without the lock, to
// `save`, which runs under it.
struct SaveInputs {
  std::string text;
  std::vector<std::string> tags;
  std::string category;  // empty: none
  // A view, so it may only be set to string literals, which live as long as the program.
  std::string_view mode;  // "explicit", "llm", "auto" or "" (opted out)
  // Stays empty, like the model name, when no embedding could be made.
  std::vector<float> embedding;
  std::string embedding_model;
};

// Everything a save needs that may wait on a model, done before the lock.
std::expected<SaveInputs, std::string> prepare_save(const nlohmann::json& arguments) {
  auto text = text_argument(arguments, "text");
  // A blank entry recalls for nothing and lists as an empty line.
  if (!text || base::trim_white_space(*text).empty()) return std::unexpected("Missing text to save");
  SaveInputs inputs{.text = *text, .tags = text_elements(arguments, "tags")};
  auto category = text_argument(arguments, "category");
  // A category that is given must be valid, or the whole save is refused; nothing is guessed in
  // its place.
  if (category && !base::trim_white_space(*category).empty()) {
    auto kind = local_memory::note_kinds(*category);
    if (!kind) return std::unexpected(kind.error().message());
    inputs.category = *kind;
    inputs.mode = "explicit";
  } else if (category && category->empty()) {
    // Only a category of length zero opts out. One made of blanks fails both tests and goes on to
    // the classifier, as if none had been given.
    inputs.mode = "";
  } else if (auto chosen = local_memory::classify_note(*text)) {
    inputs.category = *chosen;
    inputs.mode = "llm";
  } else {
    // Reached when the classifier returned nothing, so a save gets a category without a model as
    // well.
    inputs.category = std::string(local_memory::note_kind_heuristics(*text));
    inputs.mode = "auto";
  }
  // The embedding is optional: when it fails, the error is dropped and the entry is saved without
  // a vector.
  if (auto embedded = ollama_embed_text(*text)) {
    inputs.embedding = std::move(embedded->first);
    inputs.embedding_model = std::move(embedded->second);
  }
  return inputs;
}

// The notes' nodes come into the graph once per namespace, marked beside the
// notes. A graph made again since (its cache removed, a store that lost
// them) holds none of them while the mark stays: they are brought in again.
// Returns how many entries were brought in, 0 when nothing was to do.
std::size_t bring_notes_into_graph(datalog_store::DatalogStore& store, const std::string& name) {
  // With the mark set, the import is skipped if the store still holds the notes, and also if that
  // question fails. Only a clear "no" leads to a second import.
  if (local_memory::is_graph_imported(name)) {
    auto held = store.has_memory_nodes(name);
    if (!held || *held) return 0;
  }
  // The import comes before the mark. If it fails, the mark stays unset and the next call tries
  // again.
  auto imported = import_namespace_into_graph(store, name);
  if (!imported) return 0;
  (void)local_memory::mark_graph_imported(name);
  return *imported;
}

// Appends the entry to the namespace first, then links it into the graph when there is one. The
// graph work only adds to the reply: once the append has succeeded, the save is reported as done.
mcp::ToolResult save(SaveInputs inputs, const std::string& name,
                     datalog_store::DatalogStore* store) {
  LocalMemoryEntry entry{.id = local_memory::new_memory_id(),
                         .text = inputs.text,
                         .tags = inputs.tags,
                         .project = name,
                         .embedding = std::move(inputs.embedding),
                         .embedding_model = std::move(inputs.embedding_model),
                         .category = inputs.category,
                         .status = inputs.category == "todo" ? "open" : ""};
  {
    // Stamped under the namespace lock, so the file holds entries in the
    // order of their stamps: `cvn signal` pushes what lies past its cursor,
    // the latest stamp it sent, and an entry stamped before another agent's
    // but appended after it lay behind that cursor and was never pushed.
    auto held = local_memory::lock_namespace(name);
    // The lock lives in this inner block, so it is released before the graph work and the reload
    // below.
    if (!held) return std::unexpected(held.error().one_line());
    entry.created_at = local_memory::now_rfc3339();
    if (auto appended = local_memory::append_entry(*held, name, entry); !appended)
      return std::unexpected(appended.error().one_line());
  }
  std::string graph_note;
  // Null when no local graph is open, and then the reply has no graph part.
  if (store) {
    // The namespace holds the entry just saved as well: it is linked with
    // the others but is no prior entry.
    if (const std::size_t imported = bring_notes_into_graph(*store, name); imported > 1)
      graph_note += fmt::format(" [graph: imported {} prior entries]", imported - 1);
    // Runs after an import as well, which has already passed this entry through the same function,
    // and yields the link count for the reply.
    if (const std::size_t links = link_memory_into_graph(*store, entry); links > 0)
      graph_note += fmt::format(" [+{} graph links]", links);
  }
  // Read again from the namespace so that the total covers entries other processes added. A failed
  // read shows 0 and does not turn the finished save into an error.
  auto reloaded = local_memory::load_entries(name);
  const std::size_t total = reloaded ? reloaded->size() : 0;
  std::string category_note;
  if (!inputs.category.empty()) {
    // Tells the user where the category came from: a model, the heuristics or the call itself.
    if (inputs.mode == "llm") category_note = fmt::format(" [llm-category: {}]", inputs.category);
    else if (inputs.mode == "auto") category_note = fmt::format(" [auto-category: {}]", inputs.category);
    else if (inputs.mode == "explicit") category_note = fmt::format(" [category: {}]", inputs.category);
  }
  return fmt::format("Memorized [{}]: \"{}\" (project: {}, total: {}){}{}", entry.id, cut_text(entry.text, 100), name,
                     total, category_note, graph_note);
}

// Filled before the memory lock is taken, like SaveInputs. The vector may be missing although
// there is a query, and recall then ranks by words.
struct RecallInputs {
  std::string query;
  std::optional<std::vector<float>> query_vector;  // none: BM25
};

// Scores the entries in one of three ways, sorts their positions by score, cuts to the limit and
// prints at the depth of `layer`. The numbers it prints become this connection's aliases.
mcp::ToolResult recall(const ConnectionAliases& aliases, const nlohmann::json& arguments, const RecallInputs& inputs,
                       const std::string& name) {
  const std::int64_t limit = integer_argument(arguments, "limit", 9, 1, 50);
  // Called for its check alone; the value is read below, where the default "index" is filled in.
  auto layer_argument = mcp::enum_argument(arguments, "layer", {"index", "summary", "full"});
  if (!layer_argument) return std::unexpected(layer_argument.error());
  const std::string layer = text_argument(arguments, "layer").value_or("index");
  auto category = category_filter(arguments);
  if (!category) return std::unexpected(category.error());
  auto loaded = local_memory::load_entries(name);
  if (!loaded) return std::unexpected(loaded.error().one_line());
  std::vector<LocalMemoryEntry> entries = std::move(*loaded);
  keep_category(entries, *category);
  if (entries.empty())
    return fmt::format("No memories yet for project '{}'.\nUse code_memory(action=\"save\", text=\"…\") first.", name);

  std::vector<float> scores(entries.size(), 0.0F);
  if (inputs.query.empty()) {
    // Without a query the position is the score: of three entries the third gets 2 and comes
    // first, so the latest appended lead.
    for (std::size_t i = 0; i < entries.size(); ++i) scores[i] = static_cast<float>(i);
  } else if (inputs.query_vector) {
    for (std::size_t i = 0; i < entries.size(); ++i) scores[i] = cosine(*inputs.query_vector, entries[i].embedding);
  } else {
    // Views into `entries`, which must not change until the scores are computed.
    std::vector<std::string_view> texts;
    for (const auto& entry : entries) texts.push_back(entry.text);
    scores = mcp::bm25_scores(inputs.query, texts);
    // Makes sure there is a score for each entry, as the sort below indexes `scores` by entry
    // position.
    scores.resize(entries.size(), 0.0F);
  }
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Positions are sorted instead of the entries, so `scores` keeps matching them. Being stable,
  // the sort leaves entries with equal scores in file order.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
  if (order.size() > static_cast<std::size_t>(limit)) order.resize(static_cast<std::size_t>(limit));
  // Drops entries that have nothing in common with the query. An empty query is exempt, because
  // there the first entry has the score 0 by position. Since the order is descending, cutting to
  // the limit first loses no positive score that belonged in the result.
  if (!inputs.query.empty()) std::erase_if(order, [&](std::size_t i) { return !(scores[i] > 0.0F); });
  if (order.empty()) return fmt::format("No memories matched '{}' in project '{}'.", inputs.query, name);

  // `npos` marks the full layer, where the text is printed uncut.
  const std::size_t width = layer == "full" ? std::string::npos : layer == "summary" ? 200 : 60;
  std::string out =
      fmt::format("Recalled memories (project: {}, query: \"{}\", layer: {}):\n\n", name, inputs.query, layer);
  std::vector<const LocalMemoryEntry*> shown;
  for (std::size_t n = 0; n < order.size(); ++n) {
    const LocalMemoryEntry& entry = entries[order[n]];
    // Points into `entries`, which lives until the function returns; replace_aliases copies the
    // ids before that.
    shown.push_back(&entry);
    out += fmt::format("#{} [{:.3f}] {} — {}\n", n + 1, scores[order[n]], entry.id,
                       width == std::string::npos ? entry.text : cut_with_ellipsis(entry.text, width));
    if (layer != "index" && !entry.tags.empty()) out += fmt::format("        tags: {}\n", fmt::join(entry.tags, ", "));
    if (layer == "full") out += fmt::format("        created_at: {}\n", entry.created_at);
  }
  replace_aliases(aliases, shown);
  if (layer == "index")
    out +=
        "\n(Layer: index — pass layer=\"summary\" or \"full\" for more detail per entry.)\n"
        "(Aliases: pass \"#1\", \"#2\", … or \"last\" as memory_ids to delete without copying IDs.)\n";
  return out;
}

// Shows one page, latest stamp first. The aliases count from #1 on each page, so "#1" after page 3
// is the first entry of page 3.
mcp::ToolResult list_page(const ConnectionAliases& aliases, const nlohmann::json& arguments, const std::string& name) {
  const std::int64_t page = integer_argument(arguments, "page", 1, 1, std::numeric_limits<std::int64_t>::max());
  const std::int64_t limit = integer_argument(arguments, "limit", 20, 1, 200);
  auto category = category_filter(arguments);
  if (!category) return std::unexpected(category.error());
  auto loaded = local_memory::load_entries(name);
  if (!loaded) return std::unexpected(loaded.error().one_line());
  std::vector<LocalMemoryEntry> entries = std::move(*loaded);
  keep_category(entries, *category);
  // Stable, so entries with the same stamp keep their file order.
  std::ranges::stable_sort(entries, std::greater<>{}, &LocalMemoryEntry::created_at);
  const std::uint64_t total = entries.size();
  // A page far beyond the end must not overflow into a small start.
  const long double start_wide = static_cast<long double>(limit) * static_cast<long double>(page - 1);
  // With 45 entries and a limit of 20, page 3 starts at 40 and page 4 at 60, which is past the
  // end. An empty namespace lands here too, as 0 >= 0 on page 1.
  if (start_wide >= static_cast<long double>(total))
    return fmt::format("Memory page {} is empty (total {} entries).", page, total);
  // The cast is exact enough only because the test above has bounded the value by `total`.
  const std::size_t start = static_cast<std::size_t>(start_wide);
  // The last page may be short: for start 40 and limit 20 the end is 45, printed as 41–45 of 45.
  const std::size_t end = std::min<std::size_t>(total, start + static_cast<std::size_t>(limit));
  std::string out = fmt::format("Memory entries {}–{} of {} (project: {}):\n\n", start + 1, end, total, name);
  std::vector<const LocalMemoryEntry*> shown;
  for (std::size_t i = start; i < end; ++i) {
    const LocalMemoryEntry& entry = entries[i];
    shown.push_back(&entry);
    out += fmt::format("#{} {}  {}\n  {}\n", i - start + 1, entry.id, entry.created_at, cut_text(entry.text, 200));
    if (!entry.category.empty()) out += fmt::format("  category: {}\n", entry.category);
    if (!entry.tags.empty()) out += fmt::format("  tags: {}\n", fmt::join(entry.tags, ", "));
    out += "\n";
  }
  replace_aliases(aliases, shown);
  out += "(Aliases: pass \"#1\", \"#2\", … or \"last\" as memory_ids to delete.)\n";
  return out;
}

mcp::ToolResult todos(const ConnectionAliases& aliases, const nlohmann::json& arguments, const std::string& name) {
  const bool include_done = bool_argument(arguments, "include_done", false);
  auto loaded = local_memory::load_entries(name);
  if (!loaded) return std::unexpected(loaded.error().one_line());
  std::vector<LocalMemoryEntry> entries = std::move(*loaded);
  std::erase_if(entries, [&](const LocalMemoryEntry& entry) {
    return entry.category != "todo" || (!include_done && entry.status == "done");
  });
  std::ranges::stable_sort(entries, std::less<>{}, &LocalMemoryEntry::created_at);
  std::string out;
  if (entries.empty()) {
    out = fmt::format(
        "No {} todos for project '{}'.\nCapture one with code_memory(action=\"save\", text=\"…\", category=\"todo\").",
        include_done ? "any" : "open", name);
  } else {
    out = fmt::format("{} todo(s) for project {}:\n\n", entries.size(), name);
    std::vector<const LocalMemoryEntry*> shown;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const LocalMemoryEntry& entry = entries[i];
      shown.push_back(&entry);
      out += fmt::format("#{} {} {}  {}\n  {}\n\n", i + 1, entry.status == "done" ? "[x]" : "[ ]", entry.id,
                         entry.created_at, cut_text(entry.text, 160));
    }
    replace_aliases(aliases, shown);
  }
  out += "(Complete: code_memory(action=\"complete\", memory_ids=[\"#1\", …]).)\n";
  return out;
}

mcp::ToolResult complete(const ConnectionAliases& aliases, const nlohmann::json& arguments, const std::string& name) {
  const auto given = text_elements(arguments, "memory_ids");
  if (given.empty()) return std::unexpected("complete requires memory_ids: [\"mem_…\", \"#1\", …]");
  // Aliases are turned into ids before the namespace is locked; ids are what the entries are
  // compared with.
  const auto ids = resolve_memory_aliases(aliases, given);
  // Held from the load to the rewrite. The rewrite replaces the entries with the list loaded here,
  // so one appended by another process in between would be lost without the lock.
  auto lock = local_memory::lock_namespace(name);
  if (!lock) return std::unexpected(lock.error().one_line());
  auto loaded = local_memory::load_entries(name);
  if (!loaded) return std::unexpected(loaded.error().one_line());
  std::vector<std::string> completed, skipped, unknown;
  for (auto& entry : *loaded) {
    if (std::ranges::find(ids, entry.id) == ids.end()) continue;
    if (entry.category != "todo") skipped.push_back(entry.id);
    else if (entry.status != "done") {
      entry.status = "done";
      completed.push_back(entry.id);
    }
  }
  for (const auto& id : ids)
    if (std::ranges::none_of(*loaded, [&](const LocalMemoryEntry& entry) { return entry.id == id; }))
      unknown.push_back(id);
  // The namespace is rewritten only when a status has changed.
  if (!completed.empty())
    if (auto written = local_memory::rewrite_entries(*lock, name, *loaded); !written)
      return std::unexpected(written.error().one_line());
  std::string out = fmt::format("Completed {} todo(s).", completed.size());
  if (!skipped.empty()) out += fmt::format("\nSkipped {} non-todo entrie(s): {}", skipped.size(), fmt::join(skipped, ", "));
  if (!unknown.empty()) out += fmt::format("\nUnknown id(s): {}", fmt::join(unknown, ", "));
  return out;
}

mcp::ToolResult remove(const ConnectionAliases& aliases, const nlohmann::json& arguments, const std::string& name) {
  const auto given = text_elements(arguments, "memory_ids");
  if (given.empty()) return std::unexpected("delete requires memory_ids: [\"mem_…\", …]");
  const auto ids = resolve_memory_aliases(aliases, given);
  // Covers load and rewrite together, for the same reason as in `complete`.
  auto lock = local_memory::lock_namespace(name);
  if (!lock) return std::unexpected(lock.error().one_line());
  auto loaded = local_memory::load_entries(name);
  if (!loaded) return std::unexpected(loaded.error().one_line());
  const std::size_t before = loaded->size();
  // Named as `complete` names them: an id that matches nothing (a typo, an
  // alias of another listing) must not read as a delete that happened.
  std::vector<std::string> unknown;
  for (const auto& id : ids)
    if (std::ranges::none_of(*loaded, [&](const LocalMemoryEntry& entry) { return entry.id == id; }) &&
        std::ranges::find(unknown, id) == unknown.end())
      unknown.push_back(id);
  // Must follow the search for unknown ids, which needs the entries still in the list. Ten entries
  // with two valid ids and a typo give "Removed 2 entrie(s) (was 10, now 8)" and one unknown id.
  std::erase_if(*loaded, [&](const LocalMemoryEntry& entry) { return std::ranges::find(ids, entry.id) != ids.end(); });
  // Nothing removed, nothing written.
  if (loaded->size() != before)
    if (auto written = local_memory::rewrite_entries(*lock, name, *loaded); !written)
      return std::unexpected(written.error().one_line());
  std::string out =
      fmt::format("Removed {} entrie(s) (was {}, now {})", before - loaded->size(), before, loaded->size());
  if (!unknown.empty()) out += fmt::format("\nUnknown id(s): {}", fmt::join(unknown, ", "));
  return out;
}

// Splits the entries into expired and kept by age and tags, then writes back the kept ones. A dry
// run does the same split and reports it, but leaves the namespace alone.
mcp::ToolResult gc(const nlohmann::json& arguments, const std::string& name) {
  // False by default, so a plain gc call does remove entries.
  const bool dry_run = bool_argument(arguments, "dry_run", false);
  auto lock = local_memory::lock_namespace(name);
  if (!lock) return std::unexpected(lock.error().one_line());
  auto loaded = local_memory::load_entries(name);
  if (!loaded) return std::unexpected(loaded.error().one_line());
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  struct Expired {
    std::string id;
    std::int64_t age;
    std::string_view reason;
  };
  std::vector<Expired> expired;
  std::vector<LocalMemoryEntry> kept;
  for (auto& entry : *loaded) {
    // An entry whose stamp can't be parsed keeps the age 0 and is retained, since no limit is
    // below that.
    std::int64_t age = 0;
    if (auto created = records::DateTime::parse_rfc3339(entry.created_at))
      age = std::chrono::duration_cast<std::chrono::days>(now - created->seconds()).count();
    // Tags are lower-cased before the comparison, so the words passed in must be lower-case
    // themselves.
    auto has = [&](std::initializer_list<std::string_view> words) {
      return std::ranges::any_of(entry.tags, [&](const std::string& tag) {
        const std::string lower = base::ascii_lower(tag);
        return std::ranges::find(words, lower) != words.end();
      });
    };
    std::optional<std::pair<std::int64_t, std::string_view>> rule;
    // The first match wins, and an empty rule means the entry never expires. An entry tagged both
    // "permanent" and "temp" is therefore kept, whatever its age.
    if (has({"preference", "permanent", "user"})) rule = std::nullopt;
    else if (has({"session", "ephemeral", "temp", "debug"})) rule = {{7, "short-lived (debug/session/temp)"}};
    else if (has({"feedback"})) rule = {{180, "feedback (long-lived)"}};
    else rule = {{90, "default"}};
    // Strictly older than the limit, in whole days rounded down: an entry tagged "debug" stays at
    // 7 days and 23 hours, which counts as 7, and goes at 8.
    if (rule && age > rule->first) expired.push_back({entry.id, age, rule->second});
    else kept.push_back(std::move(entry));
  }
  if (!dry_run)
    if (auto written = local_memory::rewrite_entries(*lock, name, kept); !written)
      return std::unexpected(written.error().one_line());
  std::string out = fmt::format("🗑️ MEMORY GC — {}{}: {} expired, {} retained\n", dry_run ? "DRY RUN " : "", name,
                                expired.size(), kept.size());
  if (!expired.empty()) {
    out += "\nExpired entries:\n";
    // The list stops at 50 lines and the line after it gives the rest: 63 expired entries end with
    // "…and 13 more".
    for (std::size_t i = 0; i < expired.size() && i < 50; ++i)
      out += fmt::format("  - {} ({} days old, {})\n", expired[i].id, expired[i].age, expired[i].reason);
    if (expired.size() > 50) out += fmt::format("  …and {} more\n", expired.size() - 50);
  }
  if (dry_run) out += "\nDry run — no entries removed. Pass dry_run=false to apply.\n";
  return out;
}

// Looks up the notes linked to a symbol or a file in the graph. Notes of the namespace that are
// not there yet are brought in first, or a fresh graph would answer that there are none.
mcp::ToolResult related(const nlohmann::json& arguments, datalog_store::DatalogStore* store, const std::string& name) {
  auto text = text_argument(arguments, "text");
  if (!text) return std::unexpected("Missing text — pass a symbol name or file path");
  if (!store)
    return std::unexpected(
        "code_memory(action=\"related\") requires the local Datalog backend. Run `cvn watch` once to initialize, or "
        "this project is on the shared backend.");
  // A slash anywhere or a listed suffix makes the text a path; all else is looked up as a symbol.
  const bool is_file = text->find('/') != std::string::npos ||
                       std::ranges::any_of(kFileSuffixes, [&](std::string_view suffix) { return text->ends_with(suffix); });
  (void)bring_notes_into_graph(*store, name);
  // The path takes the "./" form that linking used, so "src/a.ts" finds notes stored under
  // "./src/a.ts".
  auto notes = is_file ? store->memory_notes_for_file(file_node_path(*text)) : store->memory_notes_about(*text);
  if (!notes) return std::unexpected(notes.error().message());
  const std::string_view label = is_file ? "file" : "symbol";
  if (notes->empty())
    return fmt::format(
        "No memories linked to {} `{}`.\nTry `code_memory(action=\"recall\", text=\"…\")` for semantic search.", label,
        *text);
  std::string out = fmt::format("{} {} for {} `{}`:\n", notes->size(), notes->size() == 1 ? "memory" : "memories",
                                label, *text);
  for (const auto& note : *notes) out += fmt::format("  [{}] {}\n", note.id, cut_text(note.text, 120));
  return out;
}

std::string status(const std::string& name) {
  auto loaded = local_memory::load_entries(name);
  // A namespace that can't be loaded is shown with 0 entries, so this action gives an answer
  // either way.
  return fmt::format(
      "Memory: local store\nProject:  {}\nStorage:  {}\nEntries:  {}\nEmbedder: Ollama ({})\n\nTip: for memory "
      "shared across machines, run `cvn memory-server` and set CV_MEMOS_SELF_HOSTED=true (or its address), or set "
      "CV_MEMOS_KEY and CV_MEMOS_ENDPOINT for a hosted service; then pass cloud=true on save/recall.",
      name, local_memory::namespace_path_text(name), loaded ? loaded->size() : 0,
      embeddings::ollama_embed_model_from_env());
}

// Checked before any work in handle_code_memory. Its chain of branches ends in a plain return of
// `status`, so a name added here without a branch would answer with that.
constexpr std::string_view kKnownActions[] = {"status", "recall",   "browse", "delete", "related",
                                              "complete", "gc", "save",   "list",   "todos"};

}  // namespace

// Returns the vector together with the name of the model that made it, which a save stores beside
// the entry.
std::expected<std::pair<std::vector<float>, std::string>, std::string> ollama_embed_text(std::string_view text) {
  std::string url = "http://localhost:11434";
  // A variable that is set but empty counts as unset and leaves the local default.
  if (const char* configured = std::getenv("OLLAMA_URL"); configured && *configured) url = configured;
  embeddings::OllamaEmbedder embedder(url, embeddings::ollama_embed_model_from_env());
  auto vectors = embedder.embed_batch({std::string(text)});
  if (!vectors) return std::unexpected(fmt::format("Ollama embed failed: {}", vectors.error().message()));
  // Moving the first vector out needs the empty test, as `front` on an empty list is undefined.
  std::vector<float> first = vectors->empty() ? std::vector<float>{} : std::move(vectors->front());
  return std::pair{std::move(first), embedder.model_name()};
}

// Returns the number of links made, not whether the node was stored: 0 may mean a failed node or a
// text that mentions nothing known.
std::size_t link_memory_into_graph(datalog_store::DatalogStore& store, const LocalMemoryEntry& entry) {
  // The node is stored before its links, which refer to it by id.
  if (!store.put_memory_node(entry.id, entry.text, entry.project, entry.created_at)) return 0;
  const auto mentions = local_memory::extract_mentions(entry.text);
  std::size_t links = 0;
  const std::string memory_id = "memory:" + entry.id;
  for (const auto& symbol : mentions.symbols) {
    auto node = store.unique_node_id(symbol);
    // Two failures are told apart by type but treated alike: a query that failed, and a name
    // without a unique node. Either way the mention is skipped and the others go on.
    if (!node || !*node) continue;
    if (store.link_memory(memory_id, **node, "ABOUT", symbol)) ++links;
  }
  for (const auto& file : mentions.files) {
    const std::string path = file_node_path(file);
    // Unlike a symbol, a file isn't looked up first; its node id is built from the path.
    if (store.link_memory(memory_id, "file:" + path, "MENTIONS_FILE", path)) ++links;
  }
  return links;
}

// Returns how many entries were read, whatever links they got. An entry that fails to link does
// not stop the import.
base::Result<std::size_t> import_namespace_into_graph(datalog_store::DatalogStore& store, std::string_view name) {
  auto entries = local_memory::load_entries(name);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) (void)link_memory_into_graph(store, entry);
  return entries->size();
}

// Turns "#2" or "last" into the ids of this connection's latest listing. The result has one
// element per input, in the same order, with duplicates kept.
std::vector<std::string> resolve_memory_aliases(const ConnectionAliases& connection_aliases,
                                                const std::vector<std::string>& ids) {
  std::map<std::uint64_t, std::string> aliases;
  {
    std::lock_guard lock(connection_aliases.state.memory_aliases_mutex);
    const auto& tables = connection_aliases.state.memory_aliases;
    // The table is copied, so the mutex is free again before the ids are resolved. A connection
    // without a listing gets an empty table.
    if (auto found = tables.find(connection_aliases.connection); found != tables.end()) aliases = found->second;
  }
  std::vector<std::string> resolved;
  for (const auto& id : ids) {
    std::optional<std::uint64_t> number;
    // Key 0 is where replace_aliases puts the last entry shown.
    if (id == "last") number = 0;
    else {
      std::string_view rest = id;
      while (rest.starts_with('#')) rest.remove_prefix(1);
      // The '#' is optional: "3" and "#3" are looked up alike.
      number = mcp::parse_unsigned_setting(rest);
    }
    auto found = number ? aliases.find(*number) : aliases.end();
    // What matches no alias passes through unchanged. That lets full ids work, and an alias that
    // doesn't exist ends up among the callers' unknown ids.
    resolved.push_back(found != aliases.end() ? found->second : id);
  }
  return resolved;
}

// Entry point for the local actions: model work first, then the server's memory lock, then one
// function per action. `store` may be null, which `save` tolerates and `related` answers with an
// error.
mcp::ToolResult handle_code_memory(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   std::string_view action, std::string_view scope,
                                   datalog_store::DatalogStore* store, std::uint64_t connection) {
  if (std::ranges::find(kKnownActions, action) == std::end(kKnownActions))
    return std::unexpected(fmt::format("Local memory does not support action '{}'", action));
  // `conversation_id` overrides the scope as the namespace, so two calls that pass the same one
  // share their entries.
  const std::string name = text_argument(arguments, "conversation_id").value_or(std::string(scope));

  // Model requests first, outside the lock: a slow model must not stop
  // every other memory call of the server.
  std::optional<SaveInputs> save_inputs;
  std::optional<RecallInputs> recall_inputs;
  // These two branches must match the ones under the lock, which dereference the optionals filled
  // here.
  if (action == "save") {
    auto prepared = prepare_save(arguments);
    if (!prepared) return std::unexpected(prepared.error());
    save_inputs = std::move(*prepared);
  } else if (action == "recall") {
    recall_inputs = RecallInputs{text_argument(arguments, "text").value_or(""), std::nullopt};
    // An empty query lists by position and needs no vector. If embedding fails, `query_vector`
    // stays empty and recall falls back to BM25.
    if (!recall_inputs->query.empty())
      if (auto embedded = ollama_embed_text(recall_inputs->query)) recall_inputs->query_vector = std::move(embedded->first);
  }

  const ConnectionAliases aliases{state, connection};
  // Held until the action returns, so local memory actions run one at a time in this server. Other
  // processes are kept out by the namespace lock, which the changing actions take on their own.
  std::lock_guard lock(state.memory_lock);
  if (action == "save") return save(std::move(*save_inputs), name, store);
  if (action == "recall") return recall(aliases, arguments, *recall_inputs, name);
  if (action == "list" || action == "browse") return list_page(aliases, arguments, name);
  if (action == "todos") return todos(aliases, arguments, name);
  if (action == "complete") return complete(aliases, arguments, name);
  if (action == "delete") return remove(aliases, arguments, name);
  if (action == "gc") return gc(arguments, name);
  if (action == "related") return related(arguments, store, name);
  return status(name);
}

}  // namespace handlers_memory
