#include "conductor/commit_graphs.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "analysis/codeowners/codeowners.h"
#include "analysis/policy/policy_rules.h"
#include "backend/cross_file_calls.h"
#include "backend/graph_location.h"
#include "backend/watch_config.h"
#include "base/atomic_file.h"
#include "base/parallel_for.h"
#include "base/state_files.h"
#include "base/text.h"
#include "conductor/git_helpers.h"
#include "conductor/side_by_side.h"
#include "index/auto_index.h"
#include "index/content_digest.h"
#include "index/ignore_patterns.h"
#include "index/index_state.h"
#include "index/link_repair.h"
#include "index/source_collection.h"
#include "index/walk_filters.h"
#include "parse/code_records.h"
#include "store/datalog_store.h"
#include "workspace/project_config_record.h"
#include "workspace/project_files.h"

namespace conductor {
namespace {

namespace fs = std::filesystem;
using indexing::PoolFile;

// As the automatic index run decides: this share of changed files or more
// is indexed in full.
constexpr double kFullReindexShare = 0.25;

// The files a checkout's index run reads besides the sources: the
// project's settings, the folders' `.gitignore` files, and the rule files
// the index passes read from the project root.
bool is_setting_path(std::string_view path) {
  if (path == workspace::kConfigFileName || path == workspace::kLegacyConfigFileName ||
      path == workspace::kIgnoreFileName || path == workspace::kLegacyIgnoreFileName || path == ".cvn/provenance.jsonl")
    return true;
  if (path == ".gitignore" || path.ends_with("/.gitignore")) return true;
  for (std::string_view rule : codeowners::kCodeownersCandidates)
    if (path == rule) return true;
  for (std::string_view rule : policy::kPolicyCandidates)
    if (path == rule) return true;
  return false;
}

bool is_rule_file(std::string_view path) {
  return path != ".gitignore" && !path.ends_with("/.gitignore") && path != workspace::kConfigFileName &&
         path != workspace::kLegacyConfigFileName && path != workspace::kIgnoreFileName &&
         path != workspace::kLegacyIgnoreFileName && is_setting_path(path);
}

// One side before its graph exists.
struct Side {
  std::string ref;
  std::string commit;
  std::optional<ScratchFolder> folder;
  std::map<std::string, std::string, std::less<>> blobs;
  indexing::IgnorePatterns patterns;
  std::vector<PoolFile> sources;         // no contents yet
  std::map<std::string, std::string> oid_of_key;  // "./a.py" -> blob id
  backend::WatchConfig options;
  // What the graph index does.
  backend::GivenFiles work;
  bool seeded = false;
  // The side's graph once it has one: opened once, indexed and then read
  // through the same store.
  std::optional<backend::Backend> graph;
  std::vector<std::string> graph_files;
};

const std::string* text_of(const BlobContents& contents, const Side& side, std::string_view path) {
  auto blob = side.blobs.find(path);
  if (blob == side.blobs.end()) return nullptr;
  auto content = contents.find(blob->second);
  return content == contents.end() ? nullptr : content->second.get();
}

// The exclude list a checkout of the commit would index with: the
// committed configuration's (or the defaults, for which the checkout gets
// the default ignore file too) and the root ignore file's lines.
base::Result<indexing::IgnorePatterns> side_patterns(const Side& side, const BlobContents& contents) {
  workspace::ProjectConfig config = workspace::ProjectConfig::defaults();
  bool created = false;
  if (const std::string* text = text_of(contents, side, workspace::kConfigFileName)) {
    auto read = workspace::ProjectConfig::from_json_str(*text);
    if (!read) return base::fail(read.error());
    config = std::move(*read);
  } else if (const std::string* legacy = text_of(contents, side, workspace::kLegacyConfigFileName)) {
    auto read = workspace::ProjectConfig::from_json_str(*legacy);
    if (!read) return base::fail(read.error());
    config = std::move(*read);
  } else {
    created = true;
  }
  indexing::IgnorePatterns patterns = config.exclude_paths;
  std::optional<std::string> ignore_text;
  if (const std::string* text = text_of(contents, side, workspace::kIgnoreFileName))
    ignore_text = *text;
  else if (const std::string* legacy = text_of(contents, side, workspace::kLegacyIgnoreFileName))
    ignore_text = *legacy;
  else if (created)
    ignore_text = std::string(workspace::default_ignore_text());
  if (ignore_text)
    for (auto& pattern : indexing::parse_ignore_lines(*ignore_text)) patterns.push_back(std::move(pattern));
  return patterns;
}

base::Status choose_sources(Side& side, const BlobContents& contents) {
  auto patterns = side_patterns(side, contents);
  if (!patterns) return base::fail(patterns.error());
  side.patterns = std::move(*patterns);
  std::vector<std::string> files;
  files.reserve(side.blobs.size());
  for (const auto& [path, oid] : side.blobs) files.push_back(path);
  auto gitignore = [&](const std::string& folder) -> std::optional<std::string> {
    const std::string* text = text_of(contents, side, folder.empty() ? ".gitignore" : folder + "/.gitignore");
    if (!text) return std::nullopt;
    return *text;
  };
  side.sources = indexing::select_source_files(side.folder->path(), files, gitignore, side.patterns);
  const std::size_t root_length = side.folder->path().native().size() + 1;
  for (const auto& file : side.sources)
    if (auto blob = side.blobs.find(file.disk_path.native().substr(root_length)); blob != side.blobs.end())
      side.oid_of_key.emplace(file.key, blob->second);
  side.options.root = side.folder->path();
  side.options.ignore_patterns = side.patterns;
  side.options.flush_interval_ms = 1000;
  // The passes that read rule files from the project root find the
  // commit's own; the `.cvn` folder makes the scratch folder that root.
  std::error_code ec;
  (void)base::make_state_folder(side.folder->path());
  for (const auto& [path, oid] : side.blobs) {
    if (!is_rule_file(path)) continue;
    auto content = contents.find(oid);
    if (content == contents.end()) continue;
    if (auto written = base::write_file_atomically(side.folder->path() / path, *content->second,
                                                   {.create_parents = true, .links_within = side.folder->path()});
        !written)
      return base::fail(written.error());
  }
  return {};
}

base::Status load_tree(const fs::path& repository, Side& side) {
  auto tree = list_tree(repository, side.commit);
  if (!tree) return base::fail(tree.error());
  for (auto& entry : *tree)
    if (entry.regular_file()) side.blobs.emplace(std::move(entry.path), std::move(entry.oid));
  return {};
}

std::size_t oid_length_of(const Side& side) { return side.blobs.empty() ? 40 : side.blobs.begin()->second.size(); }

// A stored file whose recorded content the working tree still holds: only
// those are known to be what the repository graph shows.
struct StoredFile {
  std::string oid;
};

std::map<std::string, StoredFile> stored_blob_ids(const fs::path& repository, const indexing::IndexState& state,
                                                  std::size_t oid_length) {
  std::vector<std::pair<std::string, std::string>> stored(state.file_hashes.begin(), state.file_hashes.end());
  std::vector<StoredFile> found(stored.size());
  base::for_each_index(stored.size(), 64, [&](std::size_t i) {
    const auto& [key, hash] = stored[i];
    if (!key.starts_with("./")) return;
    auto bytes = base::read_file(repository / key.substr(2));
    if (!bytes || indexing::blake3_hex(*bytes) != hash) return;
    found[i].oid = git_blob_id(*bytes, oid_length);
  });
  std::map<std::string, StoredFile> known;
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (!found[i].oid.empty()) known.emplace(stored[i].first, std::move(found[i]));
  return known;
}

bool is_source_key(std::string_view key) {
  return key.starts_with("./") && indexing::language_of_name(indexing::path_name(key)) != parser::Language::Unknown;
}

// What `side` needs done to a graph that holds `graph_files` (stored
// forms), of which `current` names the blob each is known to show.
void plan_from(Side& side, const std::vector<std::string>& graph_files, const std::map<std::string, StoredFile>& current) {
  side.work = {};
  std::size_t changed = 0;
  for (const auto& file : side.sources) {
    auto known = current.find(file.key);
    if (known == current.end() || known->second.oid != side.oid_of_key[file.key]) {
      side.work.files.push_back(file);
      ++changed;
    }
  }
  for (const auto& key : graph_files)
    if (is_source_key(key) && !side.oid_of_key.contains(key)) {
      side.work.removed.push_back(key);
      ++changed;
    }
  const double total = static_cast<double>(side.sources.size());
  if (total > 0 && static_cast<double>(changed) / total >= kFullReindexShare) {
    side.work.files = side.sources;
    side.work.removed.clear();
    side.work.whole_project = true;
  }
}

void plan_whole(Side& side) {
  side.work = {};
  side.work.files = side.sources;
  side.work.whole_project = true;
}

base::Status open_graph(Side& side) {
  if (side.graph) return {};
  auto graph = backend::Backend::open_scratch(side.folder->path());
  if (!graph) return base::fail(graph.error());
  side.graph.emplace(std::move(*graph));
  return {};
}

// The repository's graph as it stood when the comparison began, read
// through one read transaction: a side whose tree it already shows reads
// it as its own graph, and a side with changes starts as a copy of that
// same state. Copying the whole store for every side was most of the
// gate's time on a large tree (two 2.3 GB copies, 4.6 GB written, for a
// CI run whose head the store already showed).
struct RepositorySnapshot {
  std::optional<backend::Backend> graph;
  fs::path file;
  std::vector<std::string> files;
};

// None when the store cannot be read so (missing, or written by an older
// build): the sides then copy it the ordinary way.
std::optional<RepositorySnapshot> open_repository_snapshot(const fs::path& graph_file) {
  auto graph = backend::Backend::open_read_snapshot(graph_file);
  if (!graph) return std::nullopt;
  auto files = graph->file_paths();
  // A graph an older build wrote records no calls: its kept files' calls
  // could not be linked again against the commit's own definitions.
  if (!files || !indexing::links_are_recorded(*graph)) return std::nullopt;
  return RepositorySnapshot{std::move(*graph), graph_file, std::move(*files)};
}

bool has_work(const Side& side) {
  return side.work.whole_project || !side.work.files.empty() || !side.work.removed.empty();
}

// The snapshot's state copied for a side that rewrites it.
base::Status copy_snapshot(RepositorySnapshot& snapshot, Side& side) {
  auto copied = backend::seed_worktree_graph_from(*snapshot.graph->embedded_store(), snapshot.file,
                                                  side.folder->path(), /*flushed=*/false);
  if (!copied) return base::fail(copied.error());
  if (!*copied) return base::fail("a graph is in the scratch folder {} already", side.folder->path().string());
  return open_graph(side);
}

// Copies the repository's graph for the side and reads which files the
// copy holds; a failure leaves the side to a full index of its own.
void seed_side(const fs::path& repository, Side& side) {
  auto seeded = backend::seed_worktree_graph(repository, side.folder->path(), /*flushed=*/false);
  if (!seeded || !*seeded) return;
  if (!open_graph(side)) return;
  auto files = side.graph->file_paths();
  // A graph an older build wrote records no calls: its kept files' calls
  // could not be linked again against the commit's definitions.
  if (!files || !indexing::links_are_recorded(*side.graph)) {
    side.graph.reset();
    return;
  }
  side.graph_files = std::move(*files);
  side.seeded = true;
}

void give_contents(Side& side, const BlobContents& contents) {
  for (auto& file : side.work.files) {
    auto content = contents.find(side.oid_of_key[file.key]);
    if (content != contents.end()) file.content = content->second;
  }
}

base::Status index_given(Side& side, backend::GivenFiles work) {
  // A scratch graph is read once and dropped: no index state or structure
  // file for a later run to find.
  work.keep_records = false;
  auto indexed = backend::index_given_files(*side.graph, side.options, work);
  if (!indexed) return base::fail(indexed.error());
  return {};
}

base::Status index_side(Side& side) {
  // A copy that shows the commit already is its graph, cross-file links
  // included, as an index run that finds no change leaves it.
  if (!side.work.whole_project && side.work.files.empty() && side.work.removed.empty()) return {};
  if (auto opened = open_graph(side); !opened) return opened;
  // The kept files' calls of names the rewritten and removed files defined,
  // or define now, are linked again by the index run itself, against the
  // commit's own definitions, as a full index links them.
  return index_given(side, side.work);
}

base::Result<CommitGraph> finish(Side& side, BlobContents contents) {
  if (auto opened = open_graph(side); !opened) return base::fail(opened.error());
  WorktreeGraph graph{side.ref, side.folder->path(), side.commit, true, std::move(*side.graph), false, 0};
  side.graph.reset();
  return CommitGraph{std::move(*side.folder), std::move(side.blobs), std::move(contents), std::move(graph)};
}

// The ids of the blobs the sides' settings and rule files need, once.
std::vector<std::string> setting_blobs(const Side& a, const Side& b) {
  std::set<std::string> oids;
  for (const Side* side : {&a, &b})
    for (const auto& [path, oid] : side->blobs)
      if (is_setting_path(path)) oids.insert(oid);
  return {oids.begin(), oids.end()};
}

void add_needed(std::set<std::string>& oids, const Side& side) {
  for (const auto& file : side.work.files) oids.insert(side.oid_of_key.at(file.key));
}

// A stored path's place in the tree: "./a/b" is "a/b".
std::string_view tree_path_of(std::string_view file) {
  if (file.starts_with("./")) file.remove_prefix(2);
  return file;
}

}  // namespace

base::Result<CommitGraphs> commit_graphs(const fs::path& repository, std::string_view base_ref,
                                         std::string_view base_commit, std::string_view head_ref,
                                         std::string_view head_commit) {
  auto made = commit_graphs(repository, base_ref, head_ref, [&]() -> base::Result<std::optional<CommitIds>> {
    return CommitIds{std::string(base_commit), std::string(head_commit)};
  });
  if (!made) return base::fail(made.error());
  if (!*made) return base::fail("no commits to index");
  return std::move(**made);
}

base::Result<std::optional<CommitGraphs>> commit_graphs(const fs::path& repository, std::string_view base_ref,
                                                        std::string_view head_ref, const ResolveCommits& resolve) {
  Side a{.ref = std::string(base_ref)};
  Side h{.ref = std::string(head_ref)};
  {
    auto fa = ScratchFolder::create(base_ref);
    if (!fa) return base::fail(fa.error());
    a.folder.emplace(std::move(*fa));
    auto fh = ScratchFolder::create(head_ref);
    if (!fh) return base::fail(fh.error());
    h.folder.emplace(std::move(*fh));
  }

  // The repository's graph is opened as a read snapshot while the trees
  // are read (or, when it cannot be, copied for both sides); a copy that
  // fails only costs a full index.
  const fs::path repository_graph = backend::graph_db_path(repository);
  indexing::IndexState state =
      indexing::load_index_state(indexing::index_state_file_path(repository_graph, repository), repository);
  std::error_code ec;
  const bool seedable = !state.last_index_at.empty() && fs::exists(repository_graph, ec);
  std::optional<std::thread> copier;
  std::optional<RepositorySnapshot> snapshot;
  if (seedable) {
    auto copy = [&] {
      snapshot = open_repository_snapshot(repository_graph);
      if (snapshot) {
        for (Side* side : {&a, &h}) {
          side->graph_files = snapshot->files;
          side->seeded = true;
        }
        return;
      }
      side_by_side([&] { seed_side(repository, a); }, [&] { seed_side(repository, h); });
    };
    try {
      copier.emplace(copy);
    } catch (const std::system_error&) {
      copy();
    }
  }
  // Joined on every way out: the copies write into the folders.
  struct Join {
    std::optional<std::thread>& thread;
    ~Join() {
      if (thread && thread->joinable()) thread->join();
    }
  } join_copier{copier};

  auto commits = resolve();
  if (!commits) return base::fail(commits.error());
  if (!*commits) return std::optional<CommitGraphs>{};
  a.commit = std::move((*commits)->base);
  h.commit = std::move((*commits)->head);

  base::Status ta, th;
  side_by_side([&] { ta = load_tree(repository, a); }, [&] { th = load_tree(repository, h); });
  if (!ta) return base::fail(ta.error());
  if (!th) return base::fail(th.error());
  auto settings = read_blobs(repository, setting_blobs(a, h));
  if (!settings) return base::fail(settings.error());
  // The working tree's files are hashed while the sides' files are chosen.
  std::map<std::string, StoredFile> stored;
  base::Status ca, ch;
  side_by_side(
      [&] {
        if (seedable) stored = stored_blob_ids(repository, state, oid_length_of(a));
      },
      [&] { side_by_side([&] { ca = choose_sources(a, *settings); }, [&] { ch = choose_sources(h, *settings); }); });
  if (!ca) return base::fail(ca.error());
  if (!ch) return base::fail(ch.error());
  if (copier) copier->join();

  // Each seeded side rewrites what its copy shows wrongly; an unseeded
  // base is indexed whole, and an unseeded head follows the base's graph
  // when the two are close.
  bool head_from_base = false;
  for (Side* side : {&a, &h})
    if (side->seeded) plan_from(*side, side->graph_files, stored);
  if (!a.seeded) plan_whole(a);
  if (!h.seeded) {
    if (a.seeded) {
      plan_whole(h);
    } else {
      // The base's blobs are all read for its own index: the head's kept
      // files' texts are among them.
      std::vector<std::string> base_files;
      std::map<std::string, StoredFile> base_blobs;
      for (const auto& [key, oid] : a.oid_of_key) {
        base_files.push_back(key);
        base_blobs.emplace(key, StoredFile{oid});
      }
      plan_from(h, base_files, base_blobs);
      head_from_base = !h.work.whole_project;
    }
  }

  // A side the snapshot already shows reads it as it stands; each side
  // with changes rewrites a copy of it (one after the other: the snapshot
  // is one connection). When both sides show it (their sources equal, the
  // rest of their trees not), the base reads a copy.
  if (snapshot) {
    Side* reader = !has_work(h) ? &h : !has_work(a) ? &a : nullptr;
    for (Side* side : {&a, &h})
      if (side != reader)
        if (auto copied = copy_snapshot(*snapshot, *side); !copied) return base::fail(copied.error());
    if (reader != nullptr) reader->graph.emplace(std::move(*snapshot->graph));
    snapshot.reset();
  }

  std::set<std::string> needed;
  add_needed(needed, a);
  add_needed(needed, h);
  auto contents = read_blobs(repository, {needed.begin(), needed.end()});
  if (!contents) return base::fail(contents.error());
  for (const auto& [oid, content] : *settings) contents->try_emplace(oid, content);
  give_contents(a, *contents);
  give_contents(h, *contents);

  base::Status ia, ih;
  if (head_from_base) {
    ia = index_side(a);
    if (!ia) return base::fail(ia.error());
    auto seeded = backend::seed_worktree_graph(a.folder->path(), h.folder->path(), /*flushed=*/false);
    if (!seeded || !*seeded) {
      plan_whole(h);
      give_contents(h, *contents);
    }
    ih = index_side(h);
  } else {
    side_by_side([&] { ia = index_side(a); }, [&] { ih = index_side(h); });
    if (!ia) return base::fail(ia.error());
  }
  if (!ih) return base::fail(ih.error());

  auto ga = finish(a, *contents);
  if (!ga) return base::fail(ga.error());
  auto gh = finish(h, std::move(*contents));
  if (!gh) return base::fail(gh.error());
  return std::optional<CommitGraphs>(CommitGraphs{std::move(*ga), std::move(*gh)});
}

void release_side_by_side(CommitGraphs graphs) {
  side_by_side([&] { CommitGraph gone = std::move(graphs.base); }, [&] { CommitGraph gone = std::move(graphs.head); });
}

base::Status prefetch_commit_files(const fs::path& repository, CommitGraph& side, const std::vector<std::string>& files) {
  std::vector<std::string> missing;
  for (const auto& file : files) {
    auto blob = side.blobs.find(tree_path_of(file));
    if (blob != side.blobs.end() && !side.contents.contains(blob->second)) missing.push_back(blob->second);
  }
  if (missing.empty()) return {};
  auto read = read_blobs(repository, missing);
  if (!read) return base::fail(read.error());
  for (auto& [oid, content] : *read) side.contents.insert_or_assign(oid, std::move(content));
  return {};
}

std::optional<std::string> commit_file_lines(const fs::path& repository, CommitGraph& side, const std::string& file,
                                             std::int64_t start, std::uint64_t count) {
  if (fs::path(file).is_absolute()) return read_file_lines(side.folder.path(), file, start, count);
  auto blob = side.blobs.find(tree_path_of(file));
  if (blob == side.blobs.end()) return std::nullopt;
  if (!side.contents.contains(blob->second)) {
    if (!prefetch_commit_files(repository, side, {file})) return std::nullopt;
  }
  auto content = side.contents.find(blob->second);
  if (content == side.contents.end()) return std::nullopt;
  return text_lines(*content->second, start, count);
}

}  // namespace conductor
