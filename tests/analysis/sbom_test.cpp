// The dependency inventory over real manifests in a temporary project root.
#include "analysis/sbom/sbom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using ::testing::ElementsAre;
using testing_support::TempDir;

// "ecosystem manifest name@version [dev]"
std::vector<std::string> described(const std::vector<sbom::SbomDependency>& found) {
  std::vector<std::string> out;
  // Rows keep the order of the result, so the tests pin order as well as content. A dependency
  // without a version ends in a bare "@", as in "local@".
  for (const auto& d : found)
    out.push_back(std::string(d.ecosystem) + " " + d.manifest + " " + d.name + "@" + d.version + (d.dev ? " dev" : ""));
  return out;
}

TEST(Sbom, EveryManifestInItsOrder) {
  TempDir root;
  // Cargo entries come out by name within a table, not as written: serde, anyhow, local become
  // anyhow, local, serde. A workspace entry has no version of its own and gets an empty one. Build
  // dependencies carry the dev mark too, after the dev ones.
  root.write("Cargo.toml",
             "[package]\nname = \"demo\"\n"
             "[dependencies]\n"
             "serde = { version = \"1\", features = [\"derive\"] }\n"
             "anyhow = \"1.0\"\n"
             "local = { workspace = true }\n"
             "[dev-dependencies]\ntempfile = \"3\"\n"
             "[build-dependencies]\ncc = \"1.0\"\n");
  // Here too names are sorted within each table. The value of b is an object instead of a string,
  // so b stays listed with an empty version.
  root.write("package.json", R"({"dependencies": {"c": "^2", "b": {}, "a": "^1.0"}, "devDependencies": {"jest": "29"}})");
  // Lines keep their written order here. The extras in brackets, the marker after ";", the
  // trailing comment and the carriage return are all cut, which leaves requests with ">=2.0". The
  // comment line, the -r line and the line with only brackets add nothing.
  root.write("requirements.txt",
             "# comment\n"
             "-r other.txt\n"
             "requests[security]>=2.0 ; python_version < \"3.8\"\r\n"
             "flask==2.3  # pinned\n"
             "numpy (1.20)\n"
             "[extras-only]\n");
  // The project array comes first, in its own order, and its number 3 is skipped. The poetry table
  // follows, sorted by name, without its python entry, which states the interpreter's version.
  root.write("pyproject.toml",
             "[project]\n"
             "dependencies = [\"numpy (1.20)\", \"httpx>=0.24\", \"[extras-only]\", 3]\n"
             "[tool.poetry.dependencies]\n"
             "python = \"^3.10\"\n"
             "rich = { version = \"13\" }\n"
             "django = \"^4.2\"\n");
  // Both the one-line and the block form of require are read. The "// indirect" note is not part
  // of the version, and a commented-out require adds nothing.
  root.write("go.mod",
             "module example.com/app\n\ngo 1.21\n\n"
             "require github.com/pkg/errors v0.9.1\n"
             "require (\n"
             "\tgolang.org/x/text v0.14.0 // indirect\n"
             "\trsc.io/quote v1.5.2\n"
             ")\n"
             "// require commented.out/module v1\n");
  // Only the first constraint of pg is kept. The groups test and development both set the dev
  // mark, and "require: false" is not mistaken for a version.
  root.write("Gemfile",
             "source 'https://rubygems.org'\n"
             "gem 'rails'\n"
             "gem \"pg\", \"~> 1.1\", \">= 1.1.3\"\n"
             "gem 'rspec', '~> 3.0', group: :test\n"
             "gem 'pry', require: false, group: :development # debugging\n");
  // php and ext-json name the platform, not packages, and are left out of the result.
  root.write("composer.json",
             R"({"require": {"php": ">=8.1", "ext-json": "*", "monolog/monolog": "^3.0"},)"
             R"( "require-dev": {"phpunit/phpunit": "^10"}})");
  // Manifests follow one another in a fixed order, and nothing is merged between them: numpy
  // appears once for requirements.txt and once for pyproject.toml.
  EXPECT_THAT(described(sbom::collect_dependencies(root.path())),
              ElementsAre("cargo Cargo.toml anyhow@1.0", "cargo Cargo.toml local@", "cargo Cargo.toml serde@1",
                          "cargo Cargo.toml tempfile@3 dev", "cargo Cargo.toml cc@1.0 dev",
                          "npm package.json a@^1.0", "npm package.json b@", "npm package.json c@^2",
                          "npm package.json jest@29 dev",
                          "pypi requirements.txt requests@>=2.0", "pypi requirements.txt flask@==2.3",
                          // space and "(" end no name in requirements.txt
                          "pypi requirements.txt numpy (1.20)@",
                          "pypi pyproject.toml numpy@(1.20)", "pypi pyproject.toml httpx@>=0.24",
                          "pypi pyproject.toml @",  // an empty name is kept here
                          "pypi pyproject.toml django@^4.2", "pypi pyproject.toml rich@13",
                          "go go.mod github.com/pkg/errors@v0.9.1", "go go.mod golang.org/x/text@v0.14.0",
                          "go go.mod rsc.io/quote@v1.5.2",
                          "rubygems Gemfile rails@", "rubygems Gemfile pg@~> 1.1", "rubygems Gemfile rspec@~> 3.0 dev",
                          "rubygems Gemfile pry@ dev",
                          "composer composer.json monolog/monolog@^3.0", "composer composer.json phpunit/phpunit@^10 dev"));
}

// rustix's Linux dependencies sit in platform tables alone: the crate
// needs them all the same. One named for two platforms, or also at the
// top, is listed once.
TEST(Sbom, CargoPlatformTablesAreRead) {
  TempDir root;
  // libc stands in the unix and linux tables but gives one row. Its dev entry for windows gives a
  // second, because dev and non-dev uses are kept apart. Non-dev rows from all the tables come
  // before the dev ones.
  root.write("Cargo.toml",
             "[dependencies]\nbitflags = \"1\"\n"
             "[target.'cfg(unix)'.dependencies]\nlibc = { version = \"0.2\" }\nbitflags = \"1\"\n"
             "[target.'cfg(windows)'.dependencies]\nwinapi = \"0.3\"\n"
             "[target.'cfg(windows)'.dev-dependencies]\nlibc = \"0.2\"\n"
             "[target.'cfg(target_os = \"linux\")'.dependencies]\nlibc = \"0.2\"\n"
             "[target.x86_64-unknown-linux-gnu.build-dependencies]\ncc = \"1\"\n");
  EXPECT_THAT(described(sbom::collect_dependencies(root.path())),
              ElementsAre("cargo Cargo.toml bitflags@1", "cargo Cargo.toml libc@0.2", "cargo Cargo.toml winapi@0.3",
                          "cargo Cargo.toml libc@0.2 dev", "cargo Cargo.toml cc@1 dev"));
}

TEST(Sbom, BrokenManifestsContributeNothingWhileOthersAreRead) {
  TempDir root;
  // TOML forbids a repeated key, so the document as a whole fails to parse and neither version of
  // serde is listed.
  root.write("Cargo.toml", "[dependencies]\nserde = \"1\"\nserde = \"2\"\n");  // a key given twice
  // This is valid JSON, but the top level is an array and so has no dependency tables.
  root.write("package.json", R"(["not", "an", "object"])");
  root.write("requirements.txt", "flask==2\xFF\n");  // not UTF-8
  root.write("pyproject.toml", "[project\ndependencies = [\n");
  root.write("composer.json", R"({"require": {"a/b": "1")");
  // None of the three lines gives a usable gem name: one is empty, one is missing, one is a stray
  // comma.
  root.write("Gemfile", "gem ''\ngem\ngem ,\n");
  // The bare require at the end names nothing, and the block before it still counts, which gives
  // the one row expected below.
  root.write("go.mod", "require (\n\tgithub.com/a/b v1.0.0\n)\nrequire\n");
  EXPECT_THAT(described(sbom::collect_dependencies(root.path())), ElementsAre("go go.mod github.com/a/b@v1.0.0"));
}

TEST(Sbom, OnlyDeclaringManifestsAtTheRootCount) {
  TempDir root;
  root.write("src/package.json", R"({"dependencies": {"nested": "1"}})");
  // Lock files pin what was resolved, not what the project declares.
  root.write("package-lock.json", R"({"packages": {"node_modules/a": {"version": "1.0.0"}}, "dependencies": {"a": "1"}})");
  root.write("Cargo.lock", "[[package]]\nname = \"serde\"\nversion = \"1.0.0\"\n");
  root.write("poetry.lock", "[[package]]\nname = \"rich\"\n");
  EXPECT_TRUE(sbom::collect_dependencies(root.path()).empty());
  // A root that does not exist gives an empty list, not an error.
  EXPECT_TRUE(sbom::collect_dependencies(root.path() / "missing").empty());
}

TEST(Sbom, GoRequirementsNeedAtLeastAName) {
  std::vector<sbom::SbomDependency> found;
  // Blank text adds no entry, while a name without a version is kept with an empty one.
  sbom::push_go_requirement(" \t ", found);
  sbom::push_go_requirement("example.com/solo", found);
  EXPECT_THAT(described(found), ElementsAre("go go.mod example.com/solo@"));
}

}  // namespace
