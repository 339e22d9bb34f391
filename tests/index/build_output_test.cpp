// Build output told from source kept under the same folder names, by what
// the folder and its parent show; and the ignore lines cvn writes for it.
#include "index/build_output.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "index/source_collection.h"
#include "index/walk_filters.h"

namespace {

indexing::EntryLookup listing(std::set<std::string, std::less<>> entries) {
  return [entries = std::move(entries)](std::string_view relative) { return entries.contains(relative); };
}

struct OutputCase {
  const char* folder;
  std::set<std::string, std::less<>> entries;
  bool output;
};

TEST(BuildOutput, TheFolderIsOutputOnlyWhenItOrItsParentShowsTheToolThatWroteIt) {
  const OutputCase cases[] = {
      // Linux: source under both names, no build tool's mark anywhere.
      {"drivers/target", {"drivers/Makefile", "drivers/target/Kconfig"}, false},
      {"drivers/nvme/target", {"drivers/nvme/Makefile"}, false},
      {"tools/build", {"tools/Makefile", "tools/build/Makefile", "tools/build/Build.include"}, false},
      // A Rust module, a Go project's scripts: source.
      {"src/target", {"src/lib.rs", "Cargo.toml"}, false},
      {"build", {"go.mod", "build/ci.sh"}, false},
      // Beside the project file of a tool that writes there.
      {"target", {"Cargo.toml"}, true},
      {"crates/a/target", {"crates/a/Cargo.toml"}, true},
      {"target", {"pom.xml"}, true},
      {"target", {"build.sbt"}, true},
      {"project/target", {"project/build.properties"}, true},
      {"app/target", {"app/build.gradle.kts"}, true},
      {"app/build", {"app/build.gradle"}, true},
      {"build", {"settings.gradle.kts"}, true},
      // Marked inside: Cargo's tag, CMake, Ninja, Meson, autotools, node-gyp.
      {"out/target", {"out/target/CACHEDIR.TAG"}, true},
      {"target", {"target/maven-status"}, true},
      {"build", {"build/CMakeCache.txt"}, true},
      {"build", {"build/CMakeFiles"}, true},
      {"sub/build", {"sub/build/build.ninja"}, true},
      {"build", {"build/.ninja_log"}, true},
      {"build", {"build/meson-private"}, true},
      {"build", {"build/config.log"}, true},
      {"build", {"build/config.gypi"}, true},
      // setuptools' output beside a Python project, but not its own package.
      {"build", {"setup.py", "build/lib"}, true},
      {"build", {"pyproject.toml"}, true},
      {"build", {"pyproject.toml", "build/__init__.py"}, false},
      // Python's own venv package and a project's venv/ module are source; an
      // environment of venv, virtualenv 20 or an older virtualenv is not.
      {"lib/python3.11/venv", {"lib/python3.11/venv/__init__.py", "lib/python3.11/venv/scripts/common/activate"}, false},
      {"venv", {"venv/__init__.py", "venv/bin"}, false},
      {"venv", {"venv/pyvenv.cfg", "venv/lib"}, true},
      {"sub/venv", {"sub/venv/bin/activate", "sub/venv/lib"}, true},
      {"venv", {"venv/Scripts/activate", "venv/Lib"}, true},
      {"venv", {"venv/bin/activate"}, false},
      // coverage.py's package is source; a report of Istanbul, Jest or SimpleCov is not.
      {"coverage", {"coverage/__init__.py", "coverage/lcovreport.py", "coverage/htmlfiles"}, false},
      {"coverage", {"coverage/lcov.info"}, true},
      {"web/coverage", {"web/coverage/coverage-final.json"}, true},
      {"coverage", {"coverage/lcov-report"}, true},
      {"coverage", {"coverage/clover.xml"}, true},
      {"coverage", {"coverage/cobertura-coverage.xml"}, true},
      {"coverage", {"coverage/prettify.css", "coverage/sorter.js"}, true},
      {"coverage", {"coverage/.resultset.json"}, true},
      // Marks of the other name, or of other folders, decide nothing.
      {"target", {"target/CMakeCache.txt"}, false},
      {"target", {"setup.py"}, false},
      {"build", {"Cargo.toml"}, false},
      {"a/build", {"build.gradle"}, false},
      {"dist", {"Cargo.toml", "dist/CACHEDIR.TAG"}, false},
      {"venv", {"venv/lcov.info", "venv/CMakeCache.txt"}, false},
      {"coverage", {"coverage/pyvenv.cfg"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(indexing::is_build_output_folder(c.folder, listing(c.entries)), c.output) << c.folder;
}

TEST(BuildOutput, AFileBelowOutputIsOutAndAFileNamedSoIsNoFolder) {
  const auto cargo = listing({"Cargo.toml", "setup.py"});
  EXPECT_TRUE(indexing::lies_in_build_output("target/debug/build/x/out/gen.rs", false, cargo));
  EXPECT_TRUE(indexing::lies_in_build_output("target", true, cargo));
  EXPECT_FALSE(indexing::lies_in_build_output("src/target/mod.rs", false, cargo));
  // A script called "build" beside setup.py is the project's own.
  EXPECT_FALSE(indexing::lies_in_build_output("build", false, cargo));
  EXPECT_TRUE(indexing::lies_in_build_output("build/lib/pkg/a.py", false, cargo));
}

TEST(BuildOutput, AToolsMarkNamesTheFoldersItTurnedIntoOutput) {
  const auto tree = listing({"target", "build", "Cargo.toml", "sub/build", "sub/build/CMakeCache.txt"});
  EXPECT_EQ(indexing::folders_made_output_by("Cargo.toml", tree), std::vector<std::string>{"target"});
  EXPECT_EQ(indexing::folders_made_output_by("sub/build/CMakeCache.txt", tree), std::vector<std::string>{"sub/build"});
  EXPECT_TRUE(indexing::folders_made_output_by("src/main.rs", tree).empty());
  const auto made = listing({"venv/pyvenv.cfg", "web/coverage/lcov.info"});
  EXPECT_EQ(indexing::folders_made_output_by("venv/pyvenv.cfg", made), std::vector<std::string>{"venv"});
  EXPECT_EQ(indexing::folders_made_output_by("web/coverage/lcov.info", made),
            std::vector<std::string>{"web/coverage"});
  // A mark in a folder of another name, or beside no such folder, turns nothing.
  EXPECT_TRUE(indexing::folders_made_output_by("cmake/CMakeCache.txt", listing({"cmake/CMakeCache.txt"})).empty());
  EXPECT_TRUE(indexing::folders_made_output_by("lib/pom.xml", tree).empty());
}

// The lines "target" and "build" that cvn writes into `.cvnignore` and
// `.cvn.json` mean the tools' output, not every folder of the name; any
// other spelling of the user's names the folder whatever it holds.
TEST(BuildOutput, IgnoreLinesOfTheBareNamesLeaveSourceFoldersIn) {
  const std::vector<std::string> files = {"Cargo.toml",           "src/main.rs",        "target/debug/gen.rs",
                                          "drivers/target/core.c", "tools/build/fixdep.c", "out/build/CMakeCache.txt",
                                          "out/build/cc.c",        "gen/build/x.c"};
  auto chosen = [&](const indexing::IgnorePatterns& patterns) {
    std::set<std::string> keys;
    for (const auto& file : indexing::select_source_files("/p", files, [](const std::string&) { return std::nullopt; },
                                                          patterns))
      keys.insert(file.key);
    return keys;
  };
  const std::set<std::string> sources = {"./src/main.rs", "./drivers/target/core.c", "./tools/build/fixdep.c",
                                         "./gen/build/x.c"};
  EXPECT_EQ(chosen({}), sources);
  EXPECT_EQ(chosen({"target", "build"}), sources);
  EXPECT_EQ(chosen({"build/"}), (std::set<std::string>{"./src/main.rs", "./drivers/target/core.c"}));
  EXPECT_EQ(chosen({"drivers/target", "/build"}), (std::set<std::string>{"./src/main.rs"}));

  // The watcher's pruning reads the same lines alike.
  const auto none = listing({});
  EXPECT_FALSE(indexing::is_skipped_dir("tools/build", {"build"}, none));
  EXPECT_TRUE(indexing::is_skipped_dir("tools/build", {"build"}, listing({"tools/build/CMakeCache.txt"})));
  EXPECT_FALSE(indexing::is_skipped_dir("lib/venv", {"venv"}, listing({"lib/venv/__init__.py"})));
  EXPECT_TRUE(indexing::is_skipped_dir("venv", {"venv"}, listing({"venv/pyvenv.cfg"})));
}

}  // namespace
