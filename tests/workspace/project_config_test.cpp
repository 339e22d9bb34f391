// Finding, migrating, creating and saving `.cvn.json`, and the default
// ignore file, on real folders.
#include "workspace/project_config_record.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"
#include "workspace/project_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using workspace::ProjectConfig;

// For files the test knows to exist: the result is dereferenced without a check.
std::string read(const fs::path& path) { return *base::read_file(path); }

// The graph name is derived from the folder name: lower case, with "-" and "." turned into "_",
// then "_code" added, so My-App.Web gives my_app_web_code.
TEST(ProjectConfig, EmptyFolderGetsConfigurationAndIgnoreFile) {
  TempDir dir;
  const fs::path root = dir.path() / "My-App.Web";
  fs::create_directory(root);
  auto config = ProjectConfig::load_or_create(root);
  ASSERT_TRUE(config) << config.error().one_line();
  EXPECT_EQ(config->name, "My-App.Web");
  EXPECT_EQ(config->graph_name, "my_app_web_code");
  EXPECT_EQ(config->backend, "datalog");
  // A newly created configuration starts with 18 exclusions, whereas a file that merely lacks the
  // key reads as an empty list.
  EXPECT_EQ(config->exclude_paths.size(), 18u);

  const std::string text = read(root / ".cvn.json");
  // The store has two names: "datalog" in memory, "local" in the file.
  EXPECT_THAT(text, testing::HasSubstr("\"backend\": \"local\""));
  EXPECT_THAT(text, testing::HasSubstr("\"diagrams_auto_upload\": null"));
  EXPECT_NE(text.back(), '\n');
  // from_json_str does not map store names, so the expected record needs the file's spelling
  // before the two can be equal.
  auto as_written = *config;
  as_written.backend = "local";
  EXPECT_EQ(*ProjectConfig::from_json_str(text), as_written);

  const std::string ignore = read(root / ".cvnignore");
  // Sizes are in bytes, and the dash in the heading takes three of them in UTF-8. Any edit to the
  // default text must update this number and the line count below.
  EXPECT_EQ(ignore.size(), 383u);
  EXPECT_EQ(ignore, workspace::default_ignore_text());
  EXPECT_TRUE(ignore.starts_with("# Corvane ignore patterns \u2014 paths here"));
  EXPECT_EQ(std::count(ignore.begin(), ignore.end(), '\n'), 31);
  EXPECT_EQ(workspace::init_ignore_text().size(), 331u);
  EXPECT_EQ(workspace::init_ignore_text().find(".claude"), std::string_view::npos);
}

// Two separate conditions hold the ignore file back: an ignore file under the older name, or a
// configuration that already exists.
TEST(ProjectConfig, IgnoreFileIsWrittenOnlyWithANewConfigurationAndNoIgnoreFile) {
  TempDir with_old_ignore;
  // The older name is .cvignore, without the "n". Its presence stops .cvnignore from being written
  // but not the configuration.
  with_old_ignore.write(".cvignore", "x\n");
  ASSERT_TRUE(ProjectConfig::load_or_create(with_old_ignore.path()));
  EXPECT_TRUE(fs::exists(with_old_ignore.path() / ".cvn.json"));
  EXPECT_FALSE(fs::exists(with_old_ignore.path() / ".cvnignore"));

  TempDir with_config;
  with_config.write(".cvn.json", R"({"name": "a", "graph_name": "a_code"})");
  auto config = ProjectConfig::load_or_create(with_config.path());
  ASSERT_TRUE(config) << config.error().one_line();
  EXPECT_FALSE(fs::exists(with_config.path() / ".cvnignore"));
  // Read leniently: the missing keys take their defaults, nothing is rewritten.
  EXPECT_EQ(config->redis_host, "localhost");
  EXPECT_EQ(config->redis_port, 6381);
  EXPECT_TRUE(config->exclude_paths.empty());
  EXPECT_TRUE(config->include_extensions.empty());
  EXPECT_EQ(config->backend, "datalog");
  EXPECT_EQ(config->diagrams_auto_upload, std::nullopt);
  // The spaces after the colons and the missing keys show that loading did not write the file back
  // in pretty form.
  EXPECT_EQ(read(with_config.path() / ".cvn.json"), R"({"name": "a", "graph_name": "a_code"})");
}

// The rename keeps the bytes: the file still says "shared" although the loaded record says
// "falkor". Store names are mapped in memory only, until something saves.
TEST(ProjectConfig, LegacyFileIsRenamedWithItsContent) {
  TempDir dir;
  const std::string legacy = R"({"name": "old", "graph_name": "old_code", "backend": "shared"})";
  dir.write(".dedi-divur.json", legacy);
  auto config = ProjectConfig::load_or_create(dir.path());
  ASSERT_TRUE(config) << config.error().one_line();
  EXPECT_EQ(config->name, "old");
  EXPECT_EQ(config->backend, "falkor");
  EXPECT_FALSE(fs::exists(dir.path() / ".dedi-divur.json"));
  EXPECT_EQ(read(dir.path() / ".cvn.json"), legacy);
  EXPECT_FALSE(fs::exists(dir.path() / ".cvnignore"));
}

// The legacy file is neither merged nor deleted when a current one exists.
TEST(ProjectConfig, WhenBothExistTheCurrentFileWinsAndTheLegacyOneStays) {
  TempDir dir;
  dir.write(".cvn.json", R"({"name": "new", "graph_name": "g"})");
  dir.write(".dedi-divur.json", R"({"name": "old", "graph_name": "g"})");
  EXPECT_EQ(ProjectConfig::load_or_create(dir.path())->name, "new");
  EXPECT_TRUE(fs::exists(dir.path() / ".dedi-divur.json"));
}

// Each row goes through load, save and a raw read. "server" loads as "falkor" and is saved as
// "shared", so older spellings are replaced on the first save. Matching is case-sensitive:
// "Shared" is kept as it is in memory, but is written as "local", like any name here that does not
// stand for falkor.
TEST(ProjectConfig, StoreNamesAreMappedOnReadingAndWriting) {
  struct Case {
    std::string in_file, in_memory, written;
  };
  for (const Case& c : {Case{"server", "falkor", "shared"}, Case{"shared", "falkor", "shared"},
                        Case{"embedded", "datalog", "local"}, Case{"local", "datalog", "local"},
                        Case{"Shared", "Shared", "local"}, Case{"falkor", "falkor", "shared"}}) {
    TempDir dir;
    dir.write(".cvn.json", R"({"name": "a", "graph_name": "g", "backend": ")" + c.in_file + "\"}");
    auto config = ProjectConfig::load_or_create(dir.path());
    ASSERT_TRUE(config) << c.in_file;
    EXPECT_EQ(config->backend, c.in_memory) << c.in_file;
    ASSERT_TRUE(config->save(dir.path()));
    EXPECT_EQ(config->backend, c.in_memory) << "save leaves the caller's value alone";
    // Read with from_json_str, not load_or_create, which would map the name again and hide what
    // was written.
    EXPECT_EQ(ProjectConfig::from_json_str(read(dir.path() / ".cvn.json"))->backend, c.written) << c.in_file;
  }
}

// Commands hand over the root as typed: `-p .` or `sub/..` name the
// project after the folder they stand for, not "project".
TEST(ProjectConfig, ARootEndingInDotsIsNamedAfterTheFolderItStandsFor) {
  // The last component of these roots is ".." or ".", so the name cannot simply be taken from the
  // path as typed. The folder "sub" has to exist for "sub/.." to resolve on disk.
  TempDir dir;
  fs::create_directories(dir.path() / "My App" / "sub");
  for (const fs::path& root : {dir.path() / "My App" / "sub" / "..", dir.path() / "My App" / "."}) {
    // Both roots are the same folder. Without this the second round would load the first round's
    // file and never derive a name. In the first round there is nothing to remove.
    fs::remove(dir.path() / "My App" / ".cvn.json");
    auto config = ProjectConfig::load_or_create(root);
    ASSERT_TRUE(config) << config.error().one_line();
    EXPECT_EQ(config->name, "My App") << root;
    EXPECT_EQ(config->graph_name, "my_app_code") << root;
  }
}

// A port beyond u16, a missing required key and text that is not JSON all fail the load. The file
// must survive unchanged so the user can mend it, and no ignore file may appear beside it.
TEST(ProjectConfig, FileThatDoesNotReadFailsAndIsLeftAlone) {
  for (std::string text : {std::string(R"({"name": "a", "graph_name": "g", "redis_port": 70000})"),
                           std::string(R"({"name": "a"})"), std::string("{not json")}) {
    TempDir dir;
    dir.write(".cvn.json", text);
    auto config = ProjectConfig::load_or_create(dir.path());
    EXPECT_FALSE(config) << text;
    EXPECT_EQ(read(dir.path() / ".cvn.json"), text);
    EXPECT_FALSE(fs::exists(dir.path() / ".cvnignore"));
  }
  TempDir dir;
  dir.write(".cvn.json", R"({"name": "a"})");
  // The error names the file to mend, and the parser's reason follows.
  const base::Error error = ProjectConfig::load_or_create(dir.path()).error();
  // message() gives only the outer context, the path; one_line() also carries the cause beneath
  // it.
  EXPECT_EQ(error.message(), "reading " + (dir.path() / ".cvn.json").string());
  EXPECT_THAT(error.one_line(), testing::HasSubstr("missing field `graph_name`"));
}

// Only files are created, never the project folder itself.
TEST(ProjectConfig, MissingFolderIsAnError) {
  TempDir dir;
  EXPECT_FALSE(ProjectConfig::load_or_create(dir.path() / "absent"));
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

TEST(ProjectConfig, AFileIsNoProjectFolder) {
  TempDir dir;
  const fs::path file = dir.path() / "main.py";
  ASSERT_TRUE(base::write_file_atomically(file, "print(1)\n"));
  auto config = ProjectConfig::load_or_create(file);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().message(), file.string() + " is a file, not a project folder: pass the folder that holds the project");
  // Exactly one entry, main.py, is left in the parent folder, so the refusal came before any
  // configuration or ignore file was written there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
