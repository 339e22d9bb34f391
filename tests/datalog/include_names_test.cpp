// The lookup of include nodes by the file name their text names must find
// each include whose module ends with that name, however the text is
// written, and no other of a plain shape; a store without the index says so
// and gets it once, and a program that registers none of the engine's
// functions writes a store that has it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Value;

constexpr const char* kNodes = ":create code_node {id: String => name: String, node_type: String}";

// Include texts as stored (quotes already blanks) or raw, and what each
// names: a file name, "*.c" for a quoted source, "" for nothing.
struct Case {
  const char* id;
  const char* text;
  const char* names;
};
const std::string kLong(70, 'x');
const std::vector<Case> kCases = {
    {"import_#a", "#include <linux/fs.h>", "fs.h"},
    {"import_#b", "#include fs.h", "fs.h"},
    {"import_#c", "#include \"../fs/fs.h\" // the other one", "fs.h"},
    {"import_#d", "# include <fs.h> /* see <b.h> */", "fs.h"},
    {"import_#e", "#include_next <asm/fs.h>", "fs.h"},
    {"import_#f", "#include\tfs.h\t/* tab */", "fs.h"},
    {"import_#g", "#include FS_HEADER", "FS_HEADER"},
    {"import_#h", "#include rt.c", "*.c"},
    {"import_#i", "#include <rt.c>", "rt.c"},
    {"import_#j", "#include <fs.h", ""},
    {"import_#k", "#define fs.h", ""},
    {"import_#l", "#include", ""},
    {"import_#m", "#include <a/>", ""},
    {"import_#n", "#include a b.h", "a"},
    {"import_#o", "#include <a b.h>", "a b.h"},
    {"import_#p", "#include <dir/é.h>", "é.h"},
};

std::set<std::string> found_ids(Database& db, const std::vector<std::string>& names, bool sources) {
  auto found = db.includes_naming("code_node", names, sources);
  EXPECT_TRUE(found) << found.error().message();
  std::set<std::string> ids;
  if (found && *found)
    for (const Database::IncludeText& include : **found) ids.insert(include.id);
  return ids;
}

void put_cases(Database& db) {
  for (const Case& c : kCases)
    ASSERT_TRUE(db.import_rows("code_node", {"id", "name", "node_type"},
                               {{Value(std::string(c.id)), Value(std::string(c.text)), Value(std::string("IMPORT"))}}));
  // A long file name, and a node of another kind whose text looks alike.
  ASSERT_TRUE(db.import_rows("code_node", {"id", "name", "node_type"},
                             {{Value("import_#long"), Value("#include <d/" + kLong + ".h>"), Value("IMPORT")},
                              {Value("fn_fs"), Value("#include <fs.h>"), Value("FUNCTION")}}));
}

TEST(IncludeNames, EachIncludeIsFoundByTheFileNameItsModuleEndsWith) {
  testing_support::TempDir dir;
  auto opened = Database::open((dir.path() / "graph.datalog").string());
  ASSERT_TRUE(opened);
  Database& db = **opened;
  ASSERT_TRUE(db.run_script(kNodes));
  put_cases(db);
  std::set<std::string> names;
  for (const Case& c : kCases)
    if (*c.names != '\0' && std::string(c.names) != "*.c") names.insert(c.names);
  for (const std::string& name : names) {
    std::set<std::string> expected;
    for (const Case& c : kCases)
      if (c.names == name) expected.insert(c.id);
    EXPECT_EQ(found_ids(db, {name}, false), expected) << name;
  }
  EXPECT_EQ(found_ids(db, {}, true), (std::set<std::string>{"import_#h"}));
  EXPECT_EQ(found_ids(db, {"fs.h", "rt.c"}, true).size(), 8u);
  EXPECT_EQ(found_ids(db, {kLong + ".h"}, false), (std::set<std::string>{"import_#long"}));
  EXPECT_TRUE(found_ids(db, {"b.h", "other.h"}, false).empty());
  // Many names in one lookup: more than one statement's worth.
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back("n" + std::to_string(i) + ".h");
  many.push_back("fs.h");
  EXPECT_EQ(found_ids(db, many, false).size(), 6u);
  EXPECT_FALSE(db.includes_naming("no_such_relation", {"fs.h"}, false));
}

TEST(IncludeNames, AStoreWithoutTheIndexSaysSoUntilItIsBuilt) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  {
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(kNodes));
    put_cases(**db);
  }
  // What an older version made, and writes made by a program that knows
  // none of the engine's functions, with and without the index.
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "DROP INDEX \"f:code_node:name\"", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_node\" VALUES ('import_#q', '#include <q/fs.h>', 'IMPORT')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  auto db = Database::open(path);
  ASSERT_TRUE(db);
  auto before = (*db)->includes_naming("code_node", {"fs.h"}, false);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->has_value());
  ASSERT_TRUE((*db)->ensure_qualified_name_indexes());
  EXPECT_EQ(found_ids(**db, {"fs.h"}, false).size(), 7u);
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_node\" VALUES ('import_#r', '#include r/fs.h', 'IMPORT')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "DELETE FROM \"r:code_node\" WHERE id = 'import_#a'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "UPDATE \"r:code_node\" SET name = '#include <b.h>' WHERE id = 'import_#b'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(plain);
  EXPECT_EQ(found_ids(**db, {"fs.h"}, false),
            (std::set<std::string>{"import_#c", "import_#d", "import_#e", "import_#f", "import_#q", "import_#r"}));
}

}  // namespace
