/*
 * Carries out the recall subcommands on engrams kept in local .jsonl stores: listing, searching,
 * deleting and importing them. A command first turns the name or folder it was given into a
 * corvelle, then loads that one or, for list, search and delete without a name, goes through the
 * local ones. Search and import by query share one scoring path, which compares embeddings where
 * both sides have them and counts shared words otherwise. Nothing is cached between steps, so each
 * command works on what the stores hold when it reads them. Results go to stdout, while search's
 * notices about finding nothing go to stderr.
 */
#include "memory/recall_cli.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/output.h"
#include "base/text.h"
#include "base/unicode_class.h"
#include "base/unicode_lower.h"
#include "memory/ollama_embedder.h"
#include "memory/ollama_endpoint.h"
#include "memory/project_namespace.h"
#include "memory/recall_picker.h"

namespace recall_cli {
namespace fs = std::filesystem;
namespace {

// Walks whole UTF-8 sequences, so the cut never splits a character. A byte that starts no valid
// sequence counts as one character, which also keeps the loop moving. A text shorter than n comes
// back whole.
std::string first_characters(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    std::size_t length = base::utf8_sequence_length(text, at);
    at += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, at));
}

// Any failure to embed becomes none rather than an error, and the ranking then falls back to
// words. One text goes in, so the last vector is the one for it.
std::optional<std::vector<float>> query_vector(const std::string& query) {
  embeddings::OllamaEmbedder embedder(ollama_endpoint::base_url(), embeddings::ollama_embed_model_from_env());
  auto vectors = embedder.embed_batch({query});
  if (!vectors || vectors->empty()) return std::nullopt;
  return std::move(vectors->back());
}

// Both vectors must have the same length, as the loop runs over a and indexes b with it;
// rank_entries checks this first. For (1, 0) and (1, 1) the result is 1 / (1 × 1.414), about 0.71.
float cosine(const std::vector<float>& a, const std::vector<float>& b) {
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += static_cast<double>(a[i]) * b[i];
    na += static_cast<double>(a[i]) * a[i];
    nb += static_cast<double>(b[i]) * b[i];
  }
  double product = std::sqrt(na) * std::sqrt(nb);
  // A vector of zeros, or an empty one, has no direction; scoring it 0 avoids dividing by zero.
  return product == 0 ? 0.0F : static_cast<float>(dot / product);
}

// What --corvelle, --from or --to names: the corvelle of that name where one is kept;
// else a project folder, meaning that project's own corvelle (named after
// the folder's real path, so that neither the path nor the folder's name
// reaches it); else the text itself, a corvelle still to be made.
base::Result<std::string> named_corvelle(const std::string& text) {
  // A kept name wins over a folder of the same name in the working directory. If the names cannot
  // be listed, the text is still tried as a folder and then taken literally.
  auto known = local_corvelles();
  if (known && std::find(known->begin(), known->end(), text) != known->end()) return text;
  std::error_code ec;
  const fs::path folder = fs::canonical(text, ec);
  // canonical fails for a path that does not exist, and a plain file is no directory; both fall
  // through to the text itself. For a folder, project_namespace may also move a store kept under
  // the old name.
  if (!ec && fs::is_directory(folder, ec)) return local_memory::project_namespace(folder);
  return text;
}

// The corvelle an optional --corvelle names (named_corvelle), none for all.
base::Result<std::optional<std::string>> named_scope(const std::optional<std::string>& corvelle) {
  // Two layers: the Result tells whether the name could be resolved, the optional inside whether
  // there was one. An empty optional is a success that means every local corvelle.
  if (!corvelle) return std::optional<std::string>();
  auto named = named_corvelle(*corvelle);
  if (!named) return std::unexpected(named.error());
  return std::optional<std::string>(std::move(*named));
}

base::Status run_list(const cli::recall::List& list) {
  auto scope = named_scope(list.corvelle);
  if (!scope) return base::fail(scope.error());
  auto entries = load_scope(*scope);
  if (!entries) return base::fail(entries.error());
  sort_newest_first(*entries);
  // Cut only after sorting, so that the limit drops the oldest engrams.
  if (entries->size() > list.limit) entries->resize(list.limit);
  base::write_stdout(list.json ? json_text(*entries) : table_text(*entries, "engrams (newest first)"));
  return {};
}

base::Status run_search(const cli::recall::Search& search) {
  auto scope = named_scope(search.corvelle);
  if (!scope) return base::fail(scope.error());
  auto entries = load_scope(*scope);
  if (!entries) return base::fail(entries.error());
  if (entries->empty()) {
    if (search.json)
      base::write_stdout("[]\n");
    else
      base::write_stderr("no engrams to search\n");
    return {};
  }
  auto scored = score_entries(std::move(*entries), search.query);
  // A request for 0 still shows one match, and one for 200 shows 50.
  std::size_t k = std::clamp<std::size_t>(search.top_k, 1, 50);
  std::vector<LocalMemoryEntry> top;
  for (auto& each : scored) {
    if (top.size() >= k) break;
    // A note that holds no word of the query is not a match: listed under
    // "top matches" it would read as one, and with few real matches the
    // list would fill up with unrelated notes.
    if (each.by_words && each.score <= 0) continue;
    top.push_back(std::move(each.entry));
  }
  // With --json an empty result goes on to json_text, which prints an empty array, so a script
  // gets valid JSON either way.
  if (top.empty() && !search.json) {
    base::write_stderr(query_words(search.query).empty()
                           ? fmt::format("no engrams match: {} (words shorter than 3 characters are not searched)\n",
                                         base::trim_white_space(search.query))
                           : fmt::format("no engrams match: {}\n", base::trim_white_space(search.query)));
    return {};
  }
  base::write_stdout(search.json ? json_text(top) : table_text(top, fmt::format("top matches for: {}", search.query)));
  return {};
}

// Without a named corvelle the local ones are tried in turn, and the command ends at the first
// that held the id.
base::Status run_delete(const cli::recall::Delete& command) {
  std::vector<std::string> names;
  auto scope = named_scope(command.corvelle);
  if (!scope) return base::fail(scope.error());
  if (*scope) {
    names.push_back(**scope);
  } else {
    auto all = local_corvelles();
    if (!all) return base::fail(all.error());
    names = std::move(*all);
  }
  for (const auto& name : names) {
    // A name with no memories holds nothing to delete: taking its lock
    // would leave an empty lock file behind for every mistyped name.
    if (*scope) {
      auto path = local_memory::namespace_path(name);
      std::error_code ec;
      // Leaves the loop for the "not found" error below; with a named scope there is just this one
      // name to try.
      if (path && !std::filesystem::exists(*path, ec)) break;
    }
    bool removed = false;
    auto changed = local_memory::modify_entries(name, [&](std::vector<LocalMemoryEntry>& entries) -> base::Result<bool> {
      // removed lives outside the callback because it is needed after the call: it picks the
      // error's context, "rewrite" once an entry was erased and "load" before that, and decides
      // whether to go on to the next corvelle.
      removed = std::erase_if(entries, [&](const LocalMemoryEntry& e) { return e.id == command.engram_id; }) > 0;
      return removed;
    });
    if (!changed) return base::fail(changed.error().context(removed ? "rewrite" : "load"));
    if (!removed) continue;
    base::print("deleted engram {} from corvelle {}\n", command.engram_id, name);
    return {};
  }
  // Only the one named was looked in: the engram may well be in another.
  if (*scope) return base::fail("engram {} not found in corvelle {}", command.engram_id, **scope);
  return base::fail("engram {} not found in any local corvelle", command.engram_id);
}

// Folds A to Z only, so "Bug" equals "bug" but "É" and "é" differ. That keeps the lengths equal
// and allows the early size check.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

base::Status run_import(const cli::recall::Import& command) {
  std::optional<std::string> named_destination;
  if (command.to) {
    auto named = named_corvelle(*command.to);
    if (!named) return base::fail(named.error());
    named_destination = std::move(*named);
  }
  // Without a source the interactive choice is left to the picker, which is handed only the
  // destination.
  if (!command.from) return recall_picker::recall_import(named_destination);
  auto named_source = named_corvelle(*command.from);
  if (!named_source) return base::fail(named_source.error());
  const std::string& source = *named_source;
  std::string destination;
  if (named_destination) {
    destination = *named_destination;
  } else {
    auto current = current_project_name();
    if (!current) return base::fail(current.error());
    destination = *current;
  }
  // Compared after both names are resolved, so a folder path and the name of its own corvelle
  // count as the same place.
  if (destination == source) return base::fail("--from '{}' is the current project — nothing to import", source);
  auto entries = local_memory::load_entries(source);
  if (!entries) return base::fail(entries.error());
  if (entries->empty()) {
    base::print("(no engrams in corvelle '{}')\n", source);
    return {};
  }
  std::vector<LocalMemoryEntry> selected;
  // Ids take precedence: when any are given, category, query and limit play no part. The picks
  // keep the order of the store, and an id that is not there is passed over silently.
  if (!command.ids.empty()) {
    for (const auto& e : *entries)
      if (std::find(command.ids.begin(), command.ids.end(), e.id) != command.ids.end()) selected.push_back(e);
  } else {
    std::vector<LocalMemoryEntry> kept;
    for (const auto& e : *entries)
      if (!command.category || equal_ignoring_ascii_case(e.category, *command.category)) kept.push_back(e);
    if (command.query) {
      // The category has already narrowed the list, so only matching entries are scored. Scores of
      // 0 or below are dropped even when they come from embeddings, which run_search does only for
      // word scores.
      for (auto& scored : score_entries(std::move(kept), *command.query)) {
        if (scored.score <= 0) continue;
        if (selected.size() >= command.limit) break;
        selected.push_back(std::move(scored.entry));
      }
    } else {
      sort_newest_first(kept);
      if (kept.size() > command.limit) kept.resize(command.limit);
      selected = std::move(kept);
    }
  }
  if (selected.empty()) {
    base::print("(nothing matched — 0 imported)\n");
    return {};
  }
  if (command.dry_run) {
    // The preview reads the ids already imported into the destination and only prints. With 5
    // selected and 2 of them there, it lists 3 and the summary reports 2 skipped.
    auto already = local_memory::existing_source_ids(destination);
    std::size_t count = 0, skipped = 0;
    for (const auto& e : selected) {
      if (already.contains(e.id)) {
        ++skipped;
        continue;
      }
      base::print("+ {}  {}\n", e.id, base::one_line_preview(e.text, 80));
      ++count;
    }
    base::write_stdout(import_summary(true, count, skipped, source, destination));
    return {};
  }
  auto counts = local_memory::import_entries(source, destination, selected);
  if (!counts) return base::fail(counts.error());
  base::write_stdout(import_summary(false, counts->imported, counts->skipped, source, destination));
  return {};
}

}  // namespace

// The chain picks its branch at compile time and has no return after it, so a new alternative in
// RecallCommand needs a line of its own here.
base::Status run(const cli::RecallCommand& command) {
  return std::visit(
      [](const auto& sub) -> base::Status {
        using T = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<T, cli::recall::List>) return run_list(sub);
        if constexpr (std::is_same_v<T, cli::recall::Search>) return run_search(sub);
        if constexpr (std::is_same_v<T, cli::recall::Delete>) return run_delete(sub);
        if constexpr (std::is_same_v<T, cli::recall::Import>) return run_import(sub);
      },
      command);
}

base::Result<std::vector<std::string>> local_corvelles() {
  auto dir = local_memory::memory_dir();
  if (!dir) return base::fail(dir.error());
  std::error_code ec;
  // No directory yet means nothing has been kept, which is an empty list and not an error.
  if (!fs::exists(*dir, ec)) return std::vector<std::string>{};
  std::vector<std::string> names;
  fs::directory_iterator it(*dir, ec);
  if (ec) return base::fail("listing {}: {}", dir->string(), ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return base::fail("listing {}: {}", dir->string(), ec.message());
    std::string file = base::lossy_utf8(it->path().filename().string());
    if (!file.ends_with(".jsonl")) continue;
    // 6 is the length of ".jsonl", so "app.jsonl" gives "app".
    std::string name = file.substr(0, file.size() - 6);
    // Stores with this prefix stay out of commands that cover all corvelles, and named_corvelle
    // does not recognise them as kept names.
    if (name.starts_with("server__")) continue;
    names.push_back(std::move(name));
  }
  // A failed increment turns the iterator into the end one, so the loop stops before its own
  // check; this one catches the error.
  if (ec) return base::fail("listing {}: {}", dir->string(), ec.message());
  return names;
}

// Failures differ by scope: a named corvelle that cannot be loaded is an error, while in a run
// over all of them it is skipped so that the rest still show.
base::Result<std::vector<LocalMemoryEntry>> load_scope(const std::optional<std::string>& name) {
  if (name) return local_memory::load_entries(*name);
  auto names = local_corvelles();
  if (!names) return base::fail(names.error());
  std::vector<LocalMemoryEntry> all;
  for (const auto& each : *names) {
    auto entries = local_memory::load_entries(each);
    if (!entries) continue;
    all.insert(all.end(), std::make_move_iterator(entries->begin()), std::make_move_iterator(entries->end()));
  }
  return all;
}

// Compares the times as text, which gives time order only while they share one format with the
// largest unit first. Entries with equal times keep their order.
void sort_newest_first(std::vector<LocalMemoryEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LocalMemoryEntry& a, const LocalMemoryEntry& b) { return a.created_at > b.created_at; });
}

// Splits the lowercased query at anything not alphanumeric and keeps pieces of at least 3 bytes:
// "Fix the CI-build" gives fix, the, build. The size is in bytes, so a single three-byte character
// is kept. Repeated words stay in and count each time in token_overlap.
std::vector<std::string> query_words(std::string_view query) {
  std::string lower_query = base::to_lower_unicode(query);
  std::vector<std::string> words;
  std::string current;
  auto flush = [&] {
    if (current.size() >= 3) words.push_back(current);
    current.clear();
  };
  for (std::size_t at = 0; at < lower_query.size();) {
    std::size_t length = base::utf8_sequence_length(lower_query, at);
    if (length == 0) {
      flush();
      ++at;
      continue;
    }
    if (base::is_alphanumeric(base::decode_utf8(lower_query, at, length)))
      current.append(lower_query, at, length);
    else
      flush();
    at += length;
  }
  // The last word has no separator after it, so it is added here.
  flush();
  return words;
}

// The share of query words found anywhere in the text, also inside longer words. For "parse the
// log" against "Logging parser", parse and log are found and the is not, giving 2/3. The result
// lies between 0 and 1, and is 0 when no word is long enough to search.
float token_overlap(std::string_view text, std::string_view query) {
  auto words = query_words(query);
  if (words.empty()) return 0.0F;
  std::string lower_text = base::to_lower_unicode(text);
  std::size_t found = 0;
  for (const auto& word : words)
    if (lower_text.find(word) != std::string::npos) ++found;
  return static_cast<float>(found) / static_cast<float>(words.size());
}

std::vector<ScoredEntry> score_entries(std::vector<LocalMemoryEntry> entries, const std::string& query) {
  std::string q(base::trim_white_space(query));
  std::optional<std::vector<float>> vector;
  bool any_vector = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return !e.embedding.empty(); });
  // The embedder is asked only when its answer can matter: with a blank query or no stored vector,
  // words decide anyway.
  if (!q.empty() && any_vector) vector = query_vector(q);
  return rank_entries(std::move(entries), q, vector);
}

// Needs no model, as the query's vector is passed in. Each entry is scored on its own, so one list
// can mix cosine and word scores; equal scores keep their earlier order.
std::vector<ScoredEntry> rank_entries(std::vector<LocalMemoryEntry> entries, std::string_view q,
                                      const std::optional<std::vector<float>>& vector) {
  std::vector<ScoredEntry> scored;
  scored.reserve(entries.size());
  for (auto& e : entries) {
    float score;
    bool by_words = !(vector && !e.embedding.empty());
    if (!by_words)
      score = e.embedding.size() == vector->size() ? cosine(e.embedding, *vector) : 0.0F;
    else
      score = token_overlap(e.text, q);
    scored.push_back({std::move(e), score, by_words});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const ScoredEntry& a, const ScoredEntry& b) { return a.score > b.score; });
  return scored;
}

std::string table_text(const std::vector<LocalMemoryEntry>& entries, std::string_view title) {
  if (entries.empty()) return "(no engrams)\n";
  std::string out = std::string(title) + "\n";
  for (std::size_t i = 0; i < std::min<std::size_t>(title.size(), 80); ++i) out += "─";
  out += "\n";
  for (const auto& e : entries) {
    std::string date = e.created_at;
    std::replace(date.begin(), date.end(), 'T', ' ');
    // 16 characters hold a day with hours and minutes, as in "YYYY-MM-DD hh:mm"; seconds and zone
    // fall away.
    date = first_characters(date, 16);
    std::string tags;
    if (!e.tags.empty()) {
      tags = "  [";
      for (std::size_t i = 0; i < e.tags.size(); ++i) tags += (i ? "," : "") + e.tags[i];
      tags += "]";
    }
    out += fmt::format("{}  {}  {}  {}{}\n", date, e.id, e.project.empty() ? "-" : e.project,
                       base::one_line_preview(e.text, 90), tags);
  }
  return out;
}

std::string json_text(const std::vector<LocalMemoryEntry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries)
    list.push_back({{"id", e.id},
                    {"text", e.text},
                    {"tags", e.tags},
                    {"corvelle", e.project},
                    {"created_at", e.created_at},
                    {"has_embedding", !e.embedding.empty()},
                    {"embedding_model", e.embedding_model}});
  // Invalid UTF-8 in a note is replaced, since dump would otherwise throw on it. Other non-ASCII
  // text is written unescaped.
  return list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// With 3 imported and 2 skipped it reads "imported 3 engram(s) from 'a' → 'b' (2 already imported,
// skipped)"; the bracket is left out when nothing was skipped.
std::string import_summary(bool dry_run, std::size_t count, std::size_t skipped, std::string_view source,
                           std::string_view destination) {
  std::string suffix = skipped == 0 ? "" : fmt::format(" ({} already imported, skipped)", skipped);
  return fmt::format("{} {} engram(s) from '{}' → '{}'{}\n", dry_run ? "would import" : "imported", count, source,
                     destination, suffix);
}

// More than a lookup: project_namespace may rename a store kept under the old folder name, and can
// fail for that reason.
base::Result<std::string> current_project_name() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return base::fail(base::Error("cannot read current directory", {ec.message()}));
  return local_memory::project_namespace(cwd);
}

}  // namespace recall_cli
