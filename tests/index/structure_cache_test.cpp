// The structure cache on real temp projects: scan and save, reload, stale
// and unreadable files, older path forms, and the per-file operations.
#include "index/structure_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include <fmt/format.h>
#include <thread>

#include "base/atomic_file.h"
#include "base/text.h"
#include "index/directory_scan.h"
#include "index/content_digest.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using indexing::StructureCache;

// A file that cannot be read gives an empty string, so a missing file shows up as a failed text
// comparison in the caller.
std::string read(const fs::path& path) { return base::read_file(path).value_or(""); }

// Matches by prefix because the caller does not know the rest of the name. Looks at the direct
// entries of dir only, in no particular order, and throws if dir does not exist.
std::vector<fs::path> files_named(const fs::path& dir, std::string_view prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

TEST(StructureCache, ScansSavesAndReloadsWithoutRewriting) {
  testing_support::TempDir dir;
  dir.write("a.py", "x = 1\n");
  dir.write("src/b.rs", "fn b() {}\n");
  {
    StructureCache cache(dir.path(), {});
    ASSERT_TRUE(cache.load_or_scan_structure());
    EXPECT_EQ(cache.file_count(), 2u);
    // load_or_scan_structure has already saved what it scanned, so the cache is clean before any
    // call to persist_structure.
    EXPECT_FALSE(cache.is_dirty());
    // Being found by the scan is not being indexed: an entry needs reindexing until it is marked.
    EXPECT_TRUE(cache.needs_reindex(dir.path() / "a.py"));
    cache.mark_indexed(dir.path() / "a.py");
    EXPECT_FALSE(cache.needs_reindex("./a.py"));
    EXPECT_FALSE(cache.needs_reindex("a.py"));  // every spelling finds the same entry
    ASSERT_TRUE(cache.persist_structure());
  }
  fs::path file = dir.path() / ".cvn/structure.json";
  // Taken after the first cache is gone and compared after the second one has loaded and saved. An
  // equal time shows that neither step rewrote the file.
  auto written = fs::last_write_time(file);
  std::string text = read(file);
  EXPECT_NE(text.find("\"./src/b.rs\""), std::string::npos);

  StructureCache again(dir.path(), {});
  ASSERT_TRUE(again.load_or_scan_structure());
  // The digest that mark_indexed stored is that of the file's bytes, and it came back from disk:
  // this cache object has marked nothing itself.
  EXPECT_EQ(again.indexed_hash("./a.py"), indexing::bytes_digest("x = 1\n"));
  ASSERT_TRUE(again.persist_structure());  // nothing changed: nothing written
  EXPECT_EQ(fs::last_write_time(file), written);
  auto stats = again.structure_stats();
  EXPECT_EQ(stats.total_files, 2u);
  // Only a.py was marked. src/b.rs still counts in the total and under its language.
  EXPECT_EQ(stats.indexed_files, 1u);
  EXPECT_EQ(stats.languages.at("Rust"), 1u);
}

TEST(StructureCache, ContentChangesWithTheSameStampAreFoundByDigest) {
  testing_support::TempDir dir;
  auto file = dir.write("a.py", "aaaa");
  StructureCache cache(dir.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());
  cache.mark_indexed(file);
  // Both texts are four bytes long, and putting the old time back makes size and time agree with
  // the stored entry. Only the digest can still tell "aaaa" from "bbbb".
  auto stamp = fs::last_write_time(file);
  dir.write("a.py", "bbbb");
  fs::last_write_time(file, stamp);
  EXPECT_TRUE(cache.needs_reindex(file));

  // Without a stored digest, size and time alone decide.
  cache.mark_indexed_with_digest(file, 0);
  EXPECT_FALSE(cache.needs_reindex(file));
}

TEST(StructureCache, UnreadableAndOtherVersionFilesAreKeptAsideAndRebuilt) {
  // The first text does not parse at all. The second is a well-formed document that reads without
  // error and is turned down only for its version. Both must end the same way.
  for (std::string_view bad : {std::string_view("{ not json"), std::string_view(R"({"version": 2, "root": "/x",
      "scanned_at": 0, "files": {}, "tree": {}})")}) {
    testing_support::TempDir dir;
    dir.write("a.py", "");
    dir.write(".cvn/structure.json", bad);
    StructureCache cache(dir.path(), {});
    ASSERT_TRUE(cache.load_or_scan_structure());
    EXPECT_EQ(cache.file_count(), 1u);
    auto kept = files_named(dir.path() / ".cvn", "structure.json.bad-");
    ASSERT_EQ(kept.size(), 1u) << bad;
    // The old file is kept with its bytes unchanged, under a name that starts with
    // structure.json.bad-.
    EXPECT_EQ(read(kept[0]), bad);
    // No persist_structure call comes before this, so the load itself wrote the replacement.
    EXPECT_NE(read(dir.path() / ".cvn/structure.json").find("\"version\": 1"), std::string::npos);
  }
}

TEST(StructureCache, OlderPathFormsReadBackInTheStoredForm) {
  testing_support::TempDir dir;
  dir.write("src/a.py", "x");
  dir.write("b.py", "yy");
  // The stamps come from the real files and go into the stored text, so the entries match the disk
  // and the cache counts as fresh. With made-up values it would be rescanned and the older path
  // forms never converted.
  auto stamp_a = indexing::read_file_stamp(dir.path() / "src/a.py", true).value();
  auto stamp_b = indexing::read_file_stamp(dir.path() / "b.py", true).value();
  // Written by an older program: keys joined with the project's old root,
  // or bare relative; the project has moved since.
  std::string old_root = "/old/place/p";
  // fmt needs literal braces doubled. The paths are joined with the root stored in the document,
  // not with the folder the test runs in, so they can be made relative only by using that stored
  // root.
  std::string text = fmt::format(R"({{"version": 1, "root": "{0}", "scanned_at": 5,
    "files": {{
      "{0}/src/a.py": {{"path": "{0}/src/a.py", "size": {1}, "modified": {2}, "language": "Python",
                        "is_indexed": true, "content_hash": 7}},
      "b.py": {{"path": "b.py", "size": {3}, "modified": {4}, "language": "Python", "is_indexed": false}}
    }},
    "tree": {{".": {{"name": "", "files": ["b.py"], "dirs": ["src"], "file_count": 1}},
              "src": {{"name": "src", "files": ["a.py"], "dirs": [], "file_count": 1}}}},
    "signatures": {{"{0}/src/a.py": [["f", 3]]}}}})",
                                 old_root, stamp_a.size, stamp_a.modified, stamp_b.size, stamp_b.modified);
  dir.write(".cvn/structure.json", text);

  StructureCache cache(dir.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());  // fresh: loaded, not rescanned
  auto data = cache.snapshot();
  // A rescan would have replaced the 5 with a current time, so this proves that the loaded data
  // was used.
  EXPECT_EQ(data.scanned_at, 5u);
  ASSERT_TRUE(data.files.contains("./src/a.py"));
  EXPECT_EQ(data.files.at("./src/a.py").path, "./src/a.py");
  EXPECT_TRUE(data.files.contains("./b.py"));
  EXPECT_TRUE(data.tree.contains("./src"));
  // The name inside a tree entry is converted as well as its key: "src" became "./src".
  EXPECT_EQ(data.tree.at("./src").name, "./src");
  EXPECT_TRUE(data.signatures.contains("./src/a.py"));
  // 7 is not the digest of "x": loading keeps the stored value and does not compute a new one. The
  // lookup uses the present root, although the entry was written under the old one.
  EXPECT_EQ(cache.indexed_hash(dir.path() / "src/a.py"), 7u);
}

TEST(StructureCache, StaleFilesRescanButKeepSignatures) {
  testing_support::TempDir dir;
  dir.write("a.py", "x");
  {
    StructureCache cache(dir.path(), {});
    ASSERT_TRUE(cache.load_or_scan_structure());
    cache.update_signatures("a.py", {{"f", 1}});
    ASSERT_TRUE(cache.persist_structure());
  }
  fs::remove(dir.path() / "a.py");
  dir.write("c.py", "");
  StructureCache cache(dir.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());
  auto data = cache.snapshot();
  EXPECT_TRUE(data.files.contains("./c.py"));
  EXPECT_FALSE(data.files.contains("./a.py"));
  // The file entry went with the file, but its signatures outlive the rescan. Signatures can
  // therefore exist for a path that has no file entry.
  EXPECT_TRUE(data.signatures.contains("./a.py"));
}

// A branch switch changes a few files, often one of those the staleness
// check samples: the rescan then keeps what it knew of every file it finds
// as it was, so that only the changed files are offered to the indexer.
TEST(StructureCache, AStaleCacheKeepsTheIndexedMarksOfFilesFoundAsTheyWere) {
  testing_support::TempDir dir;
  dir.write("a.py", "def a():\n    pass\n");
  dir.write("b.py", "def b():\n    pass\n");
  dir.write("c.py", "def c():\n    pass\n");
  {
    StructureCache cache(dir.path(), {});
    ASSERT_TRUE(cache.load_or_scan_structure());
    for (const char* name : {"a.py", "b.py"}) cache.mark_indexed(dir.path() / name);
    ASSERT_TRUE(cache.persist_structure());
  }
  // The new text is 26 bytes where the old one was 18, so the change shows in the size even if
  // both writes fall within one tick of the clock.
  dir.write("a.py", "def a_changed():\n    pass\n");
  StructureCache cache(dir.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());
  EXPECT_TRUE(cache.needs_reindex(dir.path() / "a.py"));
  EXPECT_FALSE(cache.needs_reindex(dir.path() / "b.py"));
  // c.py was never marked, and the rescan must not mark it just because it is unchanged.
  EXPECT_TRUE(cache.needs_reindex(dir.path() / "c.py"));
}

TEST(StructureCache, TheLegacyLocationIsReadAndRemovedByTheFirstSave) {
  testing_support::TempDir source;
  source.write("a.py", "");
  {
    StructureCache cache(source.path(), {});
    ASSERT_TRUE(cache.load_or_scan_structure());
  }
  // rename does not create parent folders, so the target folder has to exist first.
  fs::create_directories(source.path() / ".dedi-divur");
  fs::rename(source.path() / ".cvn/structure.json", source.path() / ".dedi-divur/structure.json");
  StructureCache cache(source.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());
  EXPECT_EQ(cache.file_count(), 1u);
  // Loading reads the file where it lies; nothing is moved until a save.
  EXPECT_FALSE(fs::exists(source.path() / ".cvn/structure.json"));
  // Gives the save a change to write, since a clean cache is not written again.
  cache.mark_indexed("a.py");
  ASSERT_TRUE(cache.persist_structure());
  EXPECT_TRUE(fs::exists(source.path() / ".cvn/structure.json"));
  EXPECT_FALSE(fs::exists(source.path() / ".dedi-divur/structure.json"));
}

TEST(StructureCache, PerFileOperations) {
  testing_support::TempDir dir;
  dir.write("a.py", "x");
  StructureCache cache(dir.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());

  EXPECT_TRUE(cache.update_signatures("a.py", {{"f", 1}, {"g", 2}}).empty());
  auto changes = cache.update_signatures(dir.path() / "a.py", {{"f", 1}, {"g", 5}, {"h", 9}});
  // Only g is reported, with its old and new digest: f kept its digest, and h has no earlier one
  // to compare with. The first call reported nothing for the same reason as h.
  EXPECT_EQ(changes, (std::vector<indexing::SignatureChange>{{"g", 2, 5}}));

  cache.mark_indexed("a.py");
  cache.mark_modified("a.py", {.size = 40, .modified = 9});
  // mark_modified drops the stored digest along with the indexed mark, so indexed_hash has nothing
  // to return.
  EXPECT_FALSE(cache.indexed_hash("a.py"));
  EXPECT_TRUE(cache.needs_reindex("a.py"));

  cache.upsert_file_entry("./new.go", parser::Language::Go, {.size = 1, .modified = 2});
  EXPECT_EQ(cache.snapshot().files.at("./new.go").language, "Go");
  cache.remove_file_entry(dir.path() / "new.go");
  EXPECT_FALSE(cache.snapshot().files.contains("./new.go"));

  // No b.py exists on disk. The entry alone is enough for the marking that follows.
  cache.upsert_file_entry("b.py", parser::Language::Python, {});
  cache.mark_indexed_with_digest("a.py", 11);
  cache.mark_indexed_with_digest("b.py", 12);
  // The given paths are those the graph holds. a.py is among them and keeps digest 11; b.py is
  // not, so it loses its mark and makes up the count of 1.
  EXPECT_EQ(cache.unmark_missing_from_graph({(dir.path() / "a.py").string()}), 1u);  // any form of a graph path
  EXPECT_EQ(cache.indexed_hash("a.py"), 11u);
  EXPECT_FALSE(cache.indexed_hash("b.py"));
}

// A file whose name is not valid UTF-8 (a Latin-1 name from an old
// archive) cannot be keyed by the graph's texts: the scan leaves it out with
// a note, and whatever reaches the cache by such a path is kept as UTF-8,
// so the saved cache reads back at the next start instead of being set
// aside and rebuilt every time.
TEST(StructureCache, NamesThatAreNotUtf8AreLeftOutAndNeverSpoilTheCache) {
  testing_support::TempDir dir;
  dir.write("ok.py", "x = 1\n");
  // The byte 0xe9 opens a three-byte sequence in UTF-8, and "." cannot continue it. The hex escape
  // itself ends at the ".", which is no hex digit.
  dir.write("caf\xe9.py", "y = 2\n");
  {
    StructureCache cache(dir.path(), {});
    ASSERT_TRUE(cache.load_or_scan_structure());
    EXPECT_EQ(cache.file_count(), 1u);
    // Goes round the scan, which left this file out, and hands the cache the raw path directly.
    cache.upsert_file_entry(dir.path() / "caf\xe9.py", parser::Language::Python, {.size = 6, .modified = 1});
    ASSERT_TRUE(cache.persist_structure());
  }
  const std::string text = read(dir.path() / ".cvn/structure.json");
  EXPECT_TRUE(base::is_valid_utf8(text));
  StructureCache again(dir.path(), {});
  ASSERT_TRUE(again.load_or_scan_structure());
  for (const auto& entry : fs::directory_iterator(dir.path() / ".cvn"))
    EXPECT_EQ(entry.path().filename().string().find(".bad-"), std::string::npos) << entry.path();

  auto scan = indexing::scan_tree(dir.path(), {});
  ASSERT_EQ(scan.notes.size(), 1u);
  EXPECT_NE(scan.notes[0].find("is not valid UTF-8"), std::string::npos) << scan.notes[0];
  // EF BF BD is U+FFFD, the replacement character. The scan must drop the file altogether, not
  // list it under a repaired name that no file has.
  EXPECT_FALSE(scan.files.contains("./caf\xef\xbf\xbd.py"));
}

// Several symbols of one name in a file (each class's `__init__`): an edit
// that leaves their digests alone reports none of them.
TEST(StructureCache, SignaturesOfOneNameAreMatchedByDigest) {
  using indexing::SignatureChange;
  using indexing::SymbolSignature;
  struct Case {
    const char* what;
    std::vector<SymbolSignature> before, after;
    std::vector<SignatureChange> changes;
  };
  // Equal digests pair off first, and what is left pairs in order. For "one twin changed", 1 meets
  // 1, which leaves 2 and 7 and so the change from 2 to 7. A leftover on one side only, such as
  // the added 4, is not a change. In "equal twins" the remaining 5 uses up just one of the two, so
  // the other is reported as 5 to 6.
  const std::vector<Case> cases = {
      {"unchanged twins", {{"__init__", 1}, {"__init__", 2}, {"f", 3}}, {{"__init__", 1}, {"__init__", 2}, {"f", 3}}, {}},
      {"twins reordered", {{"__init__", 1}, {"__init__", 2}}, {{"__init__", 2}, {"__init__", 1}}, {}},
      {"one twin changed", {{"__init__", 1}, {"__init__", 2}}, {{"__init__", 1}, {"__init__", 7}}, {{"__init__", 2, 7}}},
      {"both changed, in order", {{"m", 1}, {"m", 2}}, {{"m", 8}, {"m", 9}}, {{"m", 1, 8}, {"m", 2, 9}}},
      {"a twin added", {{"m", 1}}, {{"m", 1}, {"m", 4}}, {}},
      {"a twin dropped", {{"m", 1}, {"m", 2}}, {{"m", 2}}, {}},
      {"equal twins, one changed", {{"m", 5}, {"m", 5}}, {{"m", 5}, {"m", 6}}, {{"m", 5, 6}}},
  };
  for (const auto& c : cases) {
    // A new project for each case, so the before list meets no stored signatures and reports
    // nothing.
    testing_support::TempDir dir;
    dir.write("a.py", "x");
    StructureCache cache(dir.path(), {});
    ASSERT_TRUE(cache.load_or_scan_structure());
    EXPECT_TRUE(cache.update_signatures("a.py", c.before).empty()) << c.what;
    EXPECT_EQ(cache.update_signatures("a.py", c.after), c.changes) << c.what;
  }
}

TEST(StructureCache, AChangeAfterTheSnapshotKeepsTheCacheDirty) {
  testing_support::TempDir dir;
  dir.write("a.py", "x");
  StructureCache cache(dir.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    // Counts from 1 because a digest of 0 stands for none.
    for (std::uint64_t i = 1; !stop; ++i) cache.mark_indexed_with_digest("a.py", i);
  });
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(cache.persist_structure());
  stop = true;
  // The writer must have ended before the last save, or a later mark could make the cache dirty
  // again and fail the checks below.
  writer.join();
  // Whatever the interleaving, a final save leaves the file equal to memory.
  ASSERT_TRUE(cache.persist_structure());
  EXPECT_FALSE(cache.is_dirty());
  StructureCache reread(dir.path(), {});
  ASSERT_TRUE(reread.load_or_scan_structure());
  EXPECT_EQ(reread.indexed_hash("a.py"), cache.indexed_hash("a.py"));
}

// A save copies the cache a slice of entries at a time (letting changes in
// between slices): every entry lands in the file once, at every count
// around a slice's size, and with changes coming in during the saves the
// last save still writes what memory holds.
TEST(StructureCache, ASaveInSlicesWritesEveryEntryOnce) {
  auto written_data = [](const fs::path& root) {
    auto data = indexing::read_cache_data(read(root / ".cvn/structure.json"));
    EXPECT_TRUE(data) << data.error().message();
    // A failed read has been reported by now; the empty data lets the comparison fail too without
    // touching a missing value.
    return data ? *data : indexing::CacheData{};
  };
  auto same = [](const indexing::CacheData& a, const indexing::CacheData& b) {
    // Equal sizes must be settled first, since the loop below tests only x for the end and steps y
    // along with it. The tree is compared by its number of entries, signatures in full.
    if (a.files.size() != b.files.size() || a.tree.size() != b.tree.size() || a.signatures != b.signatures)
      return false;
    for (auto x = a.files.begin(), y = b.files.begin(); x != a.files.end(); ++x, ++y)
      if (x->first != y->first || x->second.content_hash != y->second.content_hash ||
          x->second.language != y->second.language)
        return false;
    return true;
  };
  // The scanned a.py adds one file entry, so 1023 gives exactly 1024 files, while the signatures
  // reach 1024 at the next count. 2049 is one more than two times 1024.
  for (std::size_t count : {1023u, 1024u, 1025u, 2049u, 3000u}) {
    testing_support::TempDir dir;
    dir.write("a.py", "x");
    StructureCache cache(dir.path(), {});
    ASSERT_TRUE(cache.load_or_scan_structure());
    for (std::size_t i = 0; i < count; ++i) {
      const std::string key = fmt::format("./m{:05}.py", i);
      cache.upsert_file_entry(key, parser::Language::Python, {.size = i, .modified = 1});
      // i + 1 keeps the first entry from getting digest 0, which means no digest.
      cache.mark_indexed_with_digest(key, i + 1);
      (void)cache.update_signatures(key, {{"f", i}});
    }
    ASSERT_TRUE(cache.persist_structure());
    EXPECT_TRUE(same(written_data(dir.path()), cache.snapshot())) << count << " entries";
  }

  testing_support::TempDir dir;
  dir.write("a.py", "x");
  StructureCache cache(dir.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());
  for (std::size_t i = 0; i < 3000; ++i) cache.upsert_file_entry(fmt::format("./m{:05}.py", i), parser::Language::Python, {});
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    for (std::size_t i = 0; !stop; ++i) {
      // 7919 shares no factor with 3000, so 3000 steps reach each key once, in leaps: 0, 1919,
      // 838, 2757. Changes thus land both before and behind the place a save has reached. Because
      // 3 divides 3000, a key meets the same fate in each round: numbers divisible by 3 are
      // removed, the others written again.
      const std::string key = fmt::format("./m{:05}.py", (i * 7919) % 3000);
      if (i % 3 == 0) cache.remove_file_entry(key);
      else cache.upsert_file_entry(key, parser::Language::Python, {.size = i});
      // Runs after a removal as well, so it is also called for keys that have no entry.
      cache.mark_indexed_with_digest(key, i + 1);
    }
  });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(cache.persist_structure());
  stop = true;
  writer.join();
  ASSERT_TRUE(cache.persist_structure());
  EXPECT_FALSE(cache.is_dirty());
  // Compares file and memory after the writer has ended; during the loop above the two may differ
  // at any moment.
  EXPECT_TRUE(same(written_data(dir.path()), cache.snapshot()));
}

}  // namespace

namespace {

TEST(StructureCache, ConcurrentLoadsScanOnce) {
  testing_support::TempDir dir;
  dir.write("a.py", "x");
  indexing::StructureCache cache(dir.path(), {});
  std::vector<std::thread> threads;
  std::atomic<int> ok = 0;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { ok += cache.load_or_scan_structure().has_value() ? 1 : 0; });
  // The threads use cache and ok by reference, so all of them must end before the results are
  // read. Each call has to succeed, whichever thread did the work, and leave one entry and a clean
  // cache.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 4);
  EXPECT_EQ(cache.file_count(), 1u);
  EXPECT_FALSE(cache.is_dirty());
}

}  // namespace
