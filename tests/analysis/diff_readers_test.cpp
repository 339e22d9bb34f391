// The diff readers on diff texts: the changed-line maps, the contract
// changes, the header paths (quoted too) and the mapping of git's paths to
// project paths.
#include <cctype>
#include <fstream>

#include <gtest/gtest.h>

#include "analysis/diff/changed_lines.h"
#include "analysis/diff/contract_changes.h"
#include "analysis/diff/git_path_map.h"
#include "analysis/diff/git_runner.h"
#include "support/temp_dir.h"
#include "support/test_git.h"

namespace {

using analyze::ChangedLineMap;
using Lines = std::vector<std::uint32_t>;

// Runs the readers of git's output on fixed diff texts first and on small real repositories after
// that. The table cases expect two maps from one diff, one with every recorded line and one that
// leaves out hunks that also remove lines. The contract tests look for removed or altered
// declarations, by line patterns for several languages and, for C heads spread over lines, by
// comparing the old and new text. The last tests cover path mapping, refused ref names and the
// batch reader, and end with a run from two commits to the reported change.
struct MapCase {
  const char* name;
  const char* diff;
  ChangedLineMap changed;
  ChangedLineMap filtered;
};

class DiffMaps : public ::testing::TestWithParam<MapCase> {};

// The flag chooses the map: `false` gives all changed lines, `true` only those of hunks without a
// removed line. A pure replacement therefore has an entry in the first map and none in the second.
TEST_P(DiffMaps, BothMapsAsTheHunksSay) {
  const auto& c = GetParam();
  EXPECT_EQ(analyze::parse_diff_u0(c.diff, false), c.changed) << c.name;
  EXPECT_EQ(analyze::parse_diff_u0(c.diff, true), c.filtered) << c.name;
}

// Line numbers come from the new side of the hunk header. In "several hunks" the headers +2, +8
// and +21,2 give 2, 8, 21 and 22; the filtered map loses 8 because that hunk also removes a line.
// A new side of zero lines, `+5,0`, closes the hunk at once, so the stray added line is not
// recorded. A start that is no number, `+x,2`, drops its hunk but not the next one, which still
// gives 10. In quoted names git writes bytes as octal, so `\303\257` becomes the two UTF-8 bytes
// of one letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiffMaps,
    ::testing::Values(
        MapCase{"new file",
                "diff --git a/x b/x\nnew file mode 100644\n--- /dev/null\n+++ b/x\n@@ -0,0 +1,3 @@\n+a\n+b\n+c\n",
                {{"x", Lines{1, 2, 3}}},
                {{"x", Lines{1, 2, 3}}}},
        MapCase{"replacement", "--- a/m.rs\n+++ b/m.rs\n@@ -4,2 +4,2 @@\n-a\n-b\n+c\n+d\n", {{"m.rs", Lines{4, 5}}}, {}},
        MapCase{"pure deletion closes the hunk",
                "--- a/m.rs\n+++ b/m.rs\n@@ -6 +5,0 @@\n-gone\n+stray\n", {}, {}},
        MapCase{"deleted file keeps the current file",
                "--- a/k.py\n+++ b/k.py\n@@ -1,0 +2 @@\n+n\n--- a/old.py\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-a\n-b\n",
                {{"k.py", Lines{2}}},
                {{"k.py", Lines{2}}}},
        MapCase{"lines that look like headers",
                "--- a/t.md\n+++ b/t.md\n@@ -3 +3,2 @@\n---- two minus\n+++ two plus\n+kept\n",
                {{"t.md", Lines{3}}},
                {{"t.md", Lines{3}}}},
        MapCase{"bad start records nothing until the next header",
                "--- a/a.go\n+++ b/a.go\n@@ -1 +x,2 @@\n+a\n+b\n@@ -9,0 +10 @@\n+c\n",
                {{"a.go", Lines{10}}},
                {{"a.go", Lines{10}}}},
        MapCase{"several hunks, one entry, CRLF",
                "--- a/f.ts\r\n+++ b/f.ts\r\n@@ -1,0 +2 @@\r\n+a\r\n@@ -7 +8 @@\r\n-x\r\n+y\r\n@@ -20,0 +21,2 @@\r\n+p\r\n+q\r\n",
                {{"f.ts", Lines{2, 8, 21, 22}}},
                {{"f.ts", Lines{2, 21, 22}}}},
        MapCase{"short added and removed lines", "--- a/s\n+++ b/s\n@@ -1 +1,2 @@\n-\n+\n+x\n", {{"s", Lines{1, 2}}}, {}},
        MapCase{"quoted non-ASCII and tab names",
                "--- \"a/na\\303\\257ve\\tx.py\"\n+++ \"b/na\\303\\257ve\\tx.py\"\n@@ -0,0 +1 @@\n+a\n",
                {{"na\xc3\xafve\tx.py", Lines{1}}},
                {{"na\xc3\xafve\tx.py", Lines{1}}}},
        // git ends a header name that holds a blank with a tab, for patch.
        MapCase{"name with a blank",
                "--- a/my file.c\t\n+++ b/my file.c\t\n@@ -1 +1 @@\n-a\n+b\n@@ -3,0 +4 @@\n+c\n",
                {{"my file.c", Lines{1, 4}}},
                {{"my file.c", Lines{4}}}},
        MapCase{"empty output", "", {}, {}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so "new file"
      // becomes `new_file`. Case names must still differ from each other after this replacement.
      std::string name = info.param.name;
      // Without the cast to unsigned char, a negative `char` would make the call to `isalnum`
      // undefined.
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(ContractChanges, DeclarationsByFamily) {
  const char* diff =
      "--- a/src/x.rs\n+++ b/src/x.rs\n@@ -1 +1 @@\n-pub fn f(a: i32) {\n+pub fn f(a: i64) {\n"
      "@@ -5 +5,0 @@\n-pub(crate) async fn gone() {}\n"
      "--- a/web/v.tsx\n+++ b/web/v.tsx\n@@ -2 +1,0 @@\n-export function g() {\n"
      "@@ -9,0 +9 @@\n+export default async function added() {}\n"
      "--- a/py/m.py\n+++ b/py/m.py\n@@ -1,3 +1,0 @@\n-    def method(self):\n-def _private():\n-class Shape:\n"
      "--- a/go/s.go\n+++ b/go/s.go\n@@ -1,2 +1,0 @@\n-func (s *Server) Start() error {\n-func lower() {\n"
      "--- a/J.java\n+++ b/J.java\n@@ -1 +0,0 @@\n-public void f() {\n"
      "--- a/gone.ts\n+++ /dev/null\n@@ -1 +0,0 @@\n-export const LIMIT = 3;\n";
  using analyze::ContractChange;
  // `f` is removed and added in one file, so it counts as changed and is reported with its old
  // line. What is missing matters as much: the indented Python method, `_private`, Go's lower-case
  // `lower`, the Java method and the function that was only added. For the deleted file the new
  // side is /dev/null, so its path comes from the old side.
  EXPECT_EQ(analyze::contract_changes_of_diff(diff),
            (std::vector<ContractChange>{
                {"f", "fn", "src/x.rs", "rust", "pub fn f(a: i32) {", "signature_changed"},
                {"gone", "fn", "src/x.rs", "rust", "pub(crate) async fn gone() {}", "removed"},
                {"g", "function", "web/v.tsx", "ts", "export function g() {", "removed"},
                {"Shape", "class", "py/m.py", "python", "class Shape:", "removed"},
                {"Start", "func", "go/s.go", "go", "func (s *Server) Start() error {", "removed"},
                {"LIMIT", "const", "gone.ts", "ts", "export const LIMIT = 3;", "removed"},
            }));
}

// C function heads in the first column, of prototypes and definitions,
// the name first under a return type on the line above included; what
// only looks like one (a statement, a keyword, a function pointer, a macro
// making a definition or given names, an annotation, a file's own static
// function, an indented call) is not one.
TEST(ContractChanges, CFunctionHeads) {
  const char* diff =
      "--- a/include/linux/phy.h\n+++ b/include/linux/phy.h\n@@ -3,3 +3,3 @@\n"
      "-int genphy_read_status(struct phy_device *phydev);\n"
      "+int genphy_read_status(struct phy_device *phydev, bool force);\n"
      "-struct sk_buff *skb_peek_at(const struct sk_buff_head *list, int n);\n"
      "-static inline int phy_is_up(struct phy_device *phydev)\n"
      "--- a/drivers/net/phy/phy_device.c\n+++ b/drivers/net/phy/phy_device.c\n@@ -1,9 +1,9 @@\n"
      "-int __init phy_init(void)\n"
      "-static int phy_probe(struct device *dev)\n"
      "-static DEFINE_MUTEX(phy_lock);\n"
      "-typedef int phy_cb(int);\n"
      "-else if (x)\n"
      "-\treturn genphy_read_status(phydev);\n"
      "-EXPORT_SYMBOL(genphy_read_status);\n"
      "-void\n"
      "-ext4_get_acl(struct inode *inode, int type, bool rcu)\n"
      "-module_init(phy_init);\n"
      "-module_init(phy_init)\n"
      "-__printf(2, 3)\n"
      "-extern __printf(4, 5)\n"
      "-extern void (*phy_hook)(struct phy_device *phydev);\n";
  using analyze::ContractChange;
  // Only the first function appears on both sides; the rest count as removed. `static inline` in
  // the header is reported while the plain `static` function in the .c file is not, since other
  // files can include a header. For `ext4_get_acl` the reported text is the line with the name,
  // not the `void` above it.
  EXPECT_EQ(analyze::contract_changes_of_diff(diff),
            (std::vector<ContractChange>{
                {"genphy_read_status", "function", "include/linux/phy.h", "c",
                 "int genphy_read_status(struct phy_device *phydev);", "signature_changed"},
                {"skb_peek_at", "function", "include/linux/phy.h", "c",
                 "struct sk_buff *skb_peek_at(const struct sk_buff_head *list, int n);", "removed"},
                {"phy_is_up", "function", "include/linux/phy.h", "c", "static inline int phy_is_up(struct phy_device *phydev)",
                 "removed"},
                {"phy_init", "function", "drivers/net/phy/phy_device.c", "c", "int __init phy_init(void)", "removed"},
                {"ext4_get_acl", "function", "drivers/net/phy/phy_device.c", "c",
                 "ext4_get_acl(struct inode *inode, int type, bool rcu)", "removed"},
            }));
  EXPECT_EQ(analyze::language_of_path("include/linux/phy.h"), "c");
  // Only some C-family extensions are known: a .cc file has no language here, so the C patterns
  // are not meant for it.
  EXPECT_EQ(analyze::language_of_path("a.cc"), std::nullopt);
}

// A head over several lines whose later line changed: a parameter added
// at the end of a prototype, or one retyped; a change below the head (the
// body) or of its first line (the line patterns') is not this.
TEST(ContractChanges, CHeadsChangedBelowTheirFirstLine) {
  // The numbers at the right are lines of the old text, and the set of changed lines passed in
  // below refers to them.
  const std::string old_text =
      "int phy_ethtool_set(struct phy_device *phydev,\n"        // 1
      "\t\t    const struct ethtool_cmd *cmd);\n"               // 2
      "int phy_start_aneg(struct phy_device *phydev,\n"         // 3
      "\t\t   int speed)\n"                                    // 4
      "{\n"                                                      // 5
      "\treturn phy_go(phydev,\n"                               // 6
      "\t\t      speed);\n"                                    // 7
      "}\n"                                                      // 8
      "int phy_gone(struct phy_device *phydev,\n"               // 9
      "\t     int x);\n"                                         // 10
      "int phy_one(int a);\n";                                  // 11
  const std::string new_text =
      "int phy_ethtool_set(struct phy_device *phydev,\n"
      "\t\t    const struct ethtool_cmd *cmd, bool force);\n"
      "int phy_start_aneg(struct phy_device *phydev,\n"
      "\t\t   int speed)\n"
      "{\n"
      "\treturn phy_go(phydev,\n"
      "\t\t      speed + 1);\n"
      "}\n"
      "int phy_one(long a);\n";
  using analyze::ContractChange;
  // Of the changed old lines only 2 counts: it lies in the head of `phy_ethtool_set`, below its
  // first line. 7 is in a body, 9 and 10 belong to `phy_gone`, which the new text no longer has,
  // and 11 is itself a first line. The change is reported with the first line of the old head,
  // although that line is the same in both texts.
  EXPECT_EQ(analyze::c_heads_changed_below_their_first_line("include/phy.h", old_text, new_text, {2, 7, 9, 10, 11}),
            (std::vector<ContractChange>{{"phy_ethtool_set", "function", "include/phy.h", "c",
                                          "int phy_ethtool_set(struct phy_device *phydev,", "signature_changed"}}));
  auto heads = analyze::c_function_heads("include/phy.h", old_text);
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_EQ(heads[1].name, "phy_start_aneg");
  EXPECT_EQ(heads[1].start_line, 3u);
  EXPECT_EQ(heads[1].end_line, 4u);
}

TEST(ContractChanges, AddedAgainOnlyInTheSameFileAndAtMostTwentyFive) {
  // Moved to another file: removed where it was, not "changed".
  const char* moved = "--- a/a.py\n+++ b/a.py\n@@ -1 +0,0 @@\n-def f():\n--- a/b.py\n+++ b/b.py\n@@ -0,0 +1 @@\n+def f():\n";
  // Removed and added names are matched within one file, so the new `f` in b.py neither cancels
  // the removal in a.py nor turns it into a change.
  auto changes = analyze::contract_changes_of_diff(moved);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].change, "removed");

  std::string many = "--- a/m.py\n+++ b/m.py\n@@ -1,30 +0,0 @@\n";
  // Thirty functions are removed, five more than are reported. The first 25 in diff order are
  // kept, f0 to f24.
  for (int i = 0; i < 30; ++i) many += "-def f" + std::to_string(i) + "():\n";
  changes = analyze::contract_changes_of_diff(many);
  ASSERT_EQ(changes.size(), 25u);
  EXPECT_EQ(changes.front().name, "f0");
  EXPECT_EQ(changes.back().name, "f24");
  // A declaration that is only added breaks no caller and gives no entry.
  EXPECT_TRUE(analyze::contract_changes_of_diff("--- a/n.rs\n+++ b/n.rs\n@@ -0,0 +1 @@\n+pub fn new_one() {}\n").empty());
}

TEST(ContractChanges, LanguageOfPath) {
  EXPECT_EQ(analyze::language_of_path("a/b.mts"), "ts");
  // Extensions are compared with regard to case here, unlike in the configuration resolver.
  EXPECT_EQ(analyze::language_of_path("x.RS"), std::nullopt);
  // A path without a dot is taken whole as its extension, so a file named just `go` counts as Go.
  EXPECT_EQ(analyze::language_of_path("go"), "go");
  EXPECT_EQ(analyze::language_of_path("lib.rb"), std::nullopt);
}

TEST(GitPathMap, PrefixStripsWholeComponents) {
  // The prefix has to match whole folder names, so `svc/apix` is outside `svc/api` even though the
  // letters agree. A path that climbs out again through `..` is refused although it starts with
  // the prefix, and so is the prefix itself, which leaves no file name.
  const auto map = analyze::GitPathMap::from_prefix("svc/api/");
  EXPECT_EQ(map.project_path("svc/api/a.py"), "a.py");
  EXPECT_EQ(map.project_path("svc/apix/a.py"), std::nullopt);
  EXPECT_EQ(map.project_path("b.ts"), std::nullopt);
  EXPECT_EQ(map.project_path("svc/api/../../x.py"), std::nullopt);
  EXPECT_EQ(map.project_path("svc/api"), std::nullopt);
  // With an empty prefix the project is the top folder and paths pass unchanged, but a climbing or
  // absolute path is still refused.
  const auto top = analyze::GitPathMap::from_prefix("");
  EXPECT_EQ(top.project_path("lib/ab.ts"), "lib/ab.ts");
  EXPECT_EQ(top.project_path("../x"), std::nullopt);
  EXPECT_EQ(top.project_path("/etc/passwd"), std::nullopt);
}

TEST(GitRefs, RefsThatGitWouldReadAsOptionsAreRefused) {
  testing_support::TempDir dir;
  // Git would take the first of these as an order to write its output to a file named x; the check
  // for an empty folder at the end shows that this did not happen.
  for (const char* ref : {"--output=x", "-p", ""}) {
    auto text = analyze::diff_u0_text(dir.path(), ref, "HEAD");
    ASSERT_FALSE(text.has_value()) << ref;
    // The folder is not a repository, so git would fail here in any case. Comparing the text shows
    // that the ref was the reason for the refusal.
    EXPECT_EQ(text.error().message(), analyze::unknown_ref_text(ref));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file written";
}

// The one reader of `git cat-file --batch`: every name answered in the
// order asked, a missing name a none that leaves the others read, and a
// name the batch cannot take refused before git runs.
TEST(GitBatchObjects, ReadsInOrderAndTellsMissingNames) {
  testing_support::TempDir dir;
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before
  // git reads it. Binary mode keeps the bytes as given.
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
  };
  write("a.c", "int a;\n");
  // The length 8 has to be passed, as a string built from the bare literal would end at the zero
  // byte after three characters.
  write("odd missing", std::string("nul\0byte", 8));  // a name ending as git's "missing" reply does
  write("with space.h", "");
  testing_support::run_test_git(dir.path(), {"init", "-q"});
  testing_support::run_test_git(dir.path(), {"add", "."});
  testing_support::run_test_git(dir.path(), {"commit", "-q", "-m", "files"});

  // Six names must give six answers in the same places: two ordinary blobs, one missing name, one
  // empty file, one tree and a name asked for a second time.
  auto objects = analyze::read_batch_objects(
      dir.path(), {"HEAD:a.c", "HEAD:gone.c", "HEAD:odd missing", "HEAD:with space.h", "HEAD^{tree}", "HEAD:a.c"});
  ASSERT_TRUE(objects) << objects.error().message();
  ASSERT_EQ(objects->size(), 6u);
  // Gives the text of a blob and nothing for a missing name or another type. The empty file must
  // give "" here, which is different from nothing; places 1 and 4 are therefore checked directly.
  const auto blob_text = [&](std::size_t i) {
    const auto& object = (*objects)[i];
    return object && object->type == "blob" ? std::optional<std::string>(*object->contents) : std::nullopt;
  };
  EXPECT_EQ(blob_text(0), "int a;\n");
  EXPECT_FALSE((*objects)[1].has_value());
  EXPECT_EQ(blob_text(2), std::string("nul\0byte", 8));
  EXPECT_EQ(blob_text(3), "");
  ASSERT_TRUE((*objects)[4].has_value());
  EXPECT_EQ((*objects)[4]->type, "tree");
  EXPECT_EQ(blob_text(5), "int a;\n");

  EXPECT_TRUE(analyze::read_batch_objects(dir.path(), {})->empty());
  // The batch takes one name per line, so a line feed inside a name would turn one request into
  // two and shift every later answer. One such name fails the whole read, even though `HEAD:a.c`
  // beside it is fine.
  for (const char* refused : {"HEAD:a.c\nHEAD:a.c", ""}) {
    auto read = analyze::read_batch_objects(dir.path(), {"HEAD:a.c", refused});
    EXPECT_FALSE(read) << refused;
  }
  testing_support::TempDir not_a_repository;
  // When git itself fails the result is an error, not a list that says every name is missing.
  EXPECT_FALSE(analyze::read_batch_objects(not_a_repository.path(), {"HEAD:a.c"}));
}

// The C head whose second line gained a parameter is found only through
// both revisions' texts, which come from the batch reader.
TEST(GitBatchObjects, ContractChangesReadBothRevisionsOfACFile) {
  testing_support::TempDir dir;
  // Writes the same file anew and commits it, so after two calls `HEAD~1` holds the old text and
  // `HEAD` the new one.
  const auto commit = [&](const std::string& text) {
    std::ofstream(dir.path() / "phy.h", std::ios::binary) << text;
    testing_support::run_test_git(dir.path(), {"add", "."});
    testing_support::run_test_git(dir.path(), {"commit", "-q", "-m", "phy"});
  };
  testing_support::run_test_git(dir.path(), {"init", "-q"});
  commit("int phy_set(struct phy_device *phydev,\n\t    const struct cmd *cmd);\n");
  commit("int phy_set(struct phy_device *phydev,\n\t    const struct cmd *cmd, bool force);\n");
  auto changes = analyze::changed_symbols(dir.path(), "HEAD~1", "HEAD");
  ASSERT_TRUE(changes) << changes.error().message();
  // The only changed line is the indented second one, which is no head by itself, so the diff text
  // alone shows no declaration. The reported line is the unchanged first line of the old head.
  EXPECT_EQ(*changes, (std::vector<analyze::ContractChange>{{"phy_set", "function", "phy.h", "c",
                                                             "int phy_set(struct phy_device *phydev,",
                                                             "signature_changed"}}));
}

}  // namespace
