// The snapshot store: operation ids, objects shared by content, restores
// that recreate folders and delete files that did not exist, pruning by
// count and by bytes (objects only a dropped operation named count), the
// caps read from the environment and paths confined to the project.
#include "snapshot/snapshot_store.h"

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/sha256.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/op_id.h"
#include "snapshot/project_path.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Exercises the snapshot store and the path confinement on real folders. An operation saves its
// files as objects named by their content's digest and a manifest naming them; restoring goes from
// the manifest back to the objects, and pruning drops the oldest operations, then the objects no
// remaining manifest names. Pruning works from the history log, so its test appends a history
// entry after each snapshot. The path tests build trees with links and compare the quick resolver
// with the full resolution.
snapshot::HistoryEntry entry(const std::string& op) { return {op, "t", "m", "apply", 1, 1, std::nullopt}; }

TEST(SnapshotStore, OperationIdsHaveTheirShapeAndDiffer) {
  const std::regex shape("op_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}_[0-9a-f]{8}");
  const std::string a = snapshot::new_op_id(), b = snapshot::new_op_id();
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  // Two ids made in a row mostly share the same second, so it is the hex suffix that has to tell
  // them apart.
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(snapshot::now_rfc3339(), std::regex(".*\\+00:00")));
}

TEST(SnapshotStore, CreateAndRestore) {
  testing_support::TempDir dir;
  const fs::path root = dir.path();
  dir.write("a.txt", "same");
  dir.write("sub/b.txt", "same");
  dir.write("empty.txt", "");
  // new.txt does not exist at this point; the manifest records it with an empty digest, which
  // tells the restore to delete it.
  auto manifest = snapshot::create(root, "op_1", "msg", {"a.txt", "sub/b.txt", "empty.txt", "new.txt"});
  ASSERT_TRUE(manifest) << manifest.error().one_line();
  EXPECT_EQ(manifest->files[0].sha256, base::sha256_hex("same"));
  EXPECT_EQ(manifest->files[1].sha256, manifest->files[0].sha256);
  // An empty file has a real digest, that of zero bytes, and so is not mistaken for an absent one.
  EXPECT_EQ(manifest->files[2].sha256, base::sha256_hex(""));
  EXPECT_EQ(manifest->files[3].sha256, "");
  // Four files give two objects: "same" is stored once for a.txt and sub/b.txt, the empty content
  // once, and new.txt has none.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / ".cvn/objects"), fs::directory_iterator{}), 2);

  // Undoes each kind of state: a folder is removed, an absent file appears and a file changes.
  fs::remove_all(root / "sub");
  dir.write("new.txt", "created later");
  dir.write("a.txt", "changed");
  auto restored = snapshot::restore(root, "op_1");
  ASSERT_TRUE(restored) << restored.error().one_line();
  // The list follows the manifest's order and includes new.txt, which was deleted rather than
  // written.
  EXPECT_EQ(*restored, (std::vector<std::string>{"a.txt", "sub/b.txt", "empty.txt", "new.txt"}));
  EXPECT_EQ(*base::read_file(root / "sub/b.txt"), "same");
  EXPECT_EQ(*base::read_file(root / "a.txt"), "same");
  EXPECT_FALSE(fs::exists(root / "new.txt"));
  EXPECT_TRUE(snapshot::restore(root, "op_1"));  // an absent file stays absent and is listed

  auto missing = snapshot::restore(root, "op_none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("read manifest op_none: "));
}

TEST(SnapshotStore, NullDigestOfOlderManifestsReadsAsAbsent) {
  auto manifest = snapshot::read_manifest(R"({"op_id":"op_1","timestamp":"t","message":"m","files":[{"rel":"a","sha256":null}]})");
  ASSERT_TRUE(manifest) << manifest.error().one_line();
  EXPECT_EQ(manifest->files[0].sha256, "");
}

TEST(SnapshotStore, PruneByCountAndByBytes) {
  testing_support::TempDir dir;
  const fs::path root = dir.path();
  // Each operation gets a 1000-byte object of its own, a letter repeated, and shares the object of
  // shared.txt with the others.
  for (int i = 0; i < 4; ++i) {
    dir.write("f.txt", std::string(1000, static_cast<char>('a' + i)));
    dir.write("shared.txt", "shared");
    const std::string op = "op_" + std::to_string(i);
    ASSERT_TRUE(snapshot::create(root, op, "m", {"f.txt", "shared.txt"}));
    ASSERT_TRUE(snapshot::append_history(root, entry(op)));
  }
  // The largest byte budget leaves the count as the deciding cap: of four operations the oldest
  // goes.
  auto by_count = snapshot::prune(root, 3, UINT64_MAX);
  ASSERT_TRUE(by_count);
  EXPECT_EQ(by_count->dropped, std::vector<std::string>{"op_0"});
  EXPECT_FALSE(fs::exists(root / ".cvn/snapshots/op_0"));
  EXPECT_FALSE(fs::exists(root / ".cvn/objects" / base::sha256_hex(std::string(1000, 'a'))));
  // op_1 to op_3 still name this object, so dropping op_0 must not remove it.
  EXPECT_TRUE(fs::exists(root / ".cvn/objects" / base::sha256_hex("shared")));

  // About 1000 bytes of object and 250 of manifest per operation, three
  // left: a budget of 3000 keeps two, because a drop frees its own object.
  auto by_bytes = snapshot::prune(root, 50, 3000);
  ASSERT_TRUE(by_bytes);
  // Three operations take about 3750 bytes; without op_1 about 2500 remain, which fits 3000, so
  // pruning stops there.
  EXPECT_EQ(by_bytes->dropped, std::vector<std::string>{"op_1"});
  EXPECT_EQ(snapshot::read_history(root, 10)->size(), 2u);
  // A count of 0 is a real cap, not "no limit": the last two operations go, and with them the
  // shared object, which nobody names any more.
  auto all = snapshot::prune(root, 0, UINT64_MAX);
  EXPECT_EQ(all->dropped.size(), 2u);
  EXPECT_TRUE(fs::is_empty(root / ".cvn/objects"));
  EXPECT_TRUE(snapshot::read_history(root, 10)->empty());
}

TEST(SnapshotStore, HistoryCapsFromTheEnvironment) {
  struct Case {
    const char* value;
    std::uint64_t ops;
  };
  // A value counts only if the whole text is a number that fits 64 bits: a plus sign is accepted,
  // a trailing blank, a minus sign or an exponent is not. Twenty nines overflow. Whatever is
  // refused gives the default of 50, while "0" stays 0.
  for (const Case& c : {Case{"+7", 7}, Case{"7 ", 50}, Case{"0", 0}, Case{"", 50}, Case{"-1", 50}, Case{"1e3", 50},
                        Case{"99999999999999999999", 50}}) {
    ::setenv("CVN_HISTORY_MAX_OPS", c.value, 1);
    EXPECT_EQ(snapshot::history_caps().first, c.ops) << c.value;
  }
  ::unsetenv("CVN_HISTORY_MAX_OPS");
  // The default byte cap is 100 MiB: 100 * 1024 * 1024 = 104857600.
  EXPECT_EQ(snapshot::history_caps(), std::make_pair(std::uint64_t{50}, std::uint64_t{104857600}));
}

TEST(ProjectPaths, OneFormInsideTheRootAndNothingOutside) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "p";
  fs::create_directories(root / "src");
  // One link leads to the parent of the root, the other, being relative, to src inside it.
  fs::create_symlink(dir.path(), root / "out");
  fs::create_symlink("src", root / "inner");
  // None of these files exists; confining a path does not need its target.
  EXPECT_EQ(snapshot::confine_project_path(root, "./src/a.ts")->rel, "src/a.ts");
  EXPECT_EQ(snapshot::confine_project_path(root, "src/../src/a.ts")->rel, "src/a.ts");
  EXPECT_EQ(snapshot::confine_project_path(root, (root / "src/a.ts").string())->rel, "src/a.ts");
  // `rel` follows the link to the real folder, while `lexical_rel` keeps the spelling asked for
  // with only dots folded.
  auto through_link = snapshot::confine_project_path(root, "inner/a.ts");
  EXPECT_EQ(through_link->rel, "src/a.ts");
  EXPECT_EQ(through_link->lexical_rel, "inner/a.ts");
  EXPECT_EQ(snapshot::confine_project_path(root, "a/../secrets/k")->lexical_rel, "secrets/k");
  // The empty text and "." name the root itself, which is refused like a path outside; "src/../.."
  // climbs to the root's parent.
  for (const char* outside : {"../x", "/etc/x", "out/x", "", ".", "src/../.."})
    EXPECT_FALSE(snapshot::confine_project_path(root, outside)) << outside;
}

}  // namespace

// The resolver settles plain paths itself and leaves the rest to the full
// resolution: both must give the same answer for every spelling, and links
// leading out (a folder, a file, one deep in the tree) stay refused even
// when the file behind them exists.
TEST(ProjectPaths, TheResolverAnswersAsTheFullResolution) {
  testing_support::TempDir dir;
  const fs::path outside = dir.path() / "elsewhere";
  fs::create_directories(outside / "deep");
  std::ofstream(outside / "secret") << "k";
  std::ofstream(outside / "deep" / "x.py") << "k";
  for (const fs::path& root : {dir.path() / "p", dir.path() / "via"}) {
    // The order of the two roots matters: the pass for "p" builds the tree that "via" then reaches
    // through its link.
    if (root.filename() == "via") fs::create_symlink(dir.path() / "p", root);  // a root that is itself a link
    else {
      fs::create_directories(root / "src" / "sub");
      std::ofstream(root / "src" / "a.py") << "a";
      std::ofstream(root / "src" / "sub" / "b.py") << "b";
      fs::create_symlink(outside, root / "out");
      fs::create_symlink(outside / "secret", root / "src" / "leak");
      fs::create_symlink(outside / "deep", root / "src" / "sub" / "far");
      fs::create_symlink("sub", root / "src" / "near");
      // The target lies inside the root but is never created, so both ways must agree on a link to
      // nothing.
      fs::create_symlink(root / "src" / "missing", root / "src" / "dangling");
    }
    const snapshot::ProjectPathResolver resolver(root);
    // The absolute path through "p" matters in the second pass: there it names a file of the
    // project without starting with the root as given.
    const std::vector<std::string> cases = {
        "src/a.py", "./src/a.py", "src/sub/b.py", "src//a.py", "src/./a.py", "src/sub/../a.py", "src/", "src",
        "src/new.py", "new/dir/x.py", "src/a.py/x", "src/near/b.py", (root / "src/a.py").string(),
        (dir.path() / "p/src/a.py").string(), "out/secret", "out/deep/x.py", "src/leak", "src/sub/far/x.py",
        "src/dangling", "../elsewhere/secret", "/etc/passwd", "", ".", "src/../..", "a/../secrets/k"};
    for (const std::string& text : cases) {
      auto quick = resolver.confine(text);
      auto full = snapshot::confine_project_path(root, text);
      ASSERT_EQ(quick.has_value(), full.has_value()) << root << " " << text;
      if (!full) {
        // A refusal must also read the same, so callers cannot tell which of the two ways
        // answered.
        EXPECT_EQ(quick.error().one_line(), full.error().one_line()) << text;
        continue;
      }
      EXPECT_EQ(quick->disk, full->disk) << text;
      EXPECT_EQ(quick->rel, full->rel) << text;
      EXPECT_EQ(quick->lexical_rel, full->lexical_rel) << text;
    }
    // Reading admits exactly what confining admits, links out included.
    for (const std::string& text : cases) {
      auto full = snapshot::confine_project_path(root, text);
      auto content = resolver.read(text);
      if (!full) {
        EXPECT_FALSE(content) << text;
        continue;
      }
      // A path can be confined and still be unreadable, such as src/new.py, which does not exist;
      // then both reads have to fail.
      auto expected = base::read_file(full->disk);
      ASSERT_EQ(content.has_value(), expected.has_value()) << text;
      if (expected) {
        EXPECT_EQ(*content, *expected) << text;
      }
    }
    for (const char* out : {"out/secret", "out/deep/x.py", "src/leak", "src/sub/far/x.py"})
      EXPECT_FALSE(resolver.read(out)) << out;
    EXPECT_EQ(*resolver.read("src/near/b.py"), "b");
    // Asked again after the reads, so that nothing an earlier answer may have left in the resolver
    // lets a link out through.
    for (const char* out : {"out/secret", "out/deep/x.py", "src/leak", "src/sub/far/x.py"})
      EXPECT_FALSE(resolver.confine(out)) << out;
    EXPECT_EQ(resolver.confine("src/near/b.py")->rel, "src/sub/b.py");
  }
}
