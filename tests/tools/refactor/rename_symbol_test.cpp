// Rename on an indexed temp project with the real rg: previews that write
// nothing, rewrites of the symbol's own tokens with exact report texts
// (comments, strings, locals and other symbols of the name left and
// listed), names that look like options or hold "$", outside locations
// listed as errors, danger zones and a run where every file fails.
#include "tools/refactor/rename_symbol.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "snapshot/snapshot_store.h"
#include "store/datalog_store.h"
#include "tools/refactor/refactor_fixture.h"

namespace {

namespace fs = std::filesystem;
using handlers_refactor::handle_code_rename_symbol;
using refactor_testing::RefactorFixture;

// An apply run of the definition that `file` and `line` pick.
mcp::ToolResult apply_picked(RefactorFixture& fx, const std::string& old_name, const std::string& new_name,
                             const std::string& file, int line) {
  return fx.call(handle_code_rename_symbol,
                 {{"old_name", old_name}, {"new_name", new_name}, {"file", file}, {"line", line}, {"dry_run", false}});
}

const refactor_testing::Files kFiles = {
    {"src/a.ts", "export function load(x: number) {\n  return x;\n}\nconst loader = load(1);\n"},
    {"src/b.ts", "import { load } from './a';\nload(2); load(3);\n// load later\n"},
    {"docs/n.md", "load\n"},
};

TEST(RenameSymbol, ArgumentsAndDryRun) {
  RefactorFixture fx(kFiles, true);
  EXPECT_EQ(fx.call(handle_code_rename_symbol, nlohmann::json::array()).error(), "Missing old_name");
  EXPECT_EQ(fx.call(handle_code_rename_symbol, {{"old_name", ""}, {"new_name", "x"}}).error(), "Missing old_name");
  EXPECT_EQ(fx.call(handle_code_rename_symbol, {{"old_name", "load"}}).error(), "Missing new_name");
  // What would delete each use or leave code that no longer parses is
  // refused before anything is read or written, in a preview too.
  for (const char* wrong : {"", "/etc/shadow", "a b", "1st", "x-y", "f()", "a.b"}) {
    auto refused = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", wrong}, {"dry_run", false}});
    ASSERT_FALSE(refused) << wrong;
    EXPECT_TRUE(refused.error().starts_with(fmt::format("new_name '{}' is not a name", wrong))) << refused.error();
  }
  EXPECT_EQ(fx.read("src/a.ts"), kFiles.at("src/a.ts"));
  for (const char* right : {"fetch", "$fetch", "_x9", "valid?", "save!", "name=", "go'", "załaduj"})
    EXPECT_TRUE(fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", right}})) << right;
  auto preview = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", "false"}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_NE(preview->find("Mode: DRY RUN (preview)\n"), std::string::npos);
  EXPECT_NE(preview->find("## src/a.ts\n"), std::string::npos) << *preview;
  EXPECT_NE(preview->find("## src/b.ts\n"), std::string::npos) << *preview;
  EXPECT_NE(preview->find("## src/b.ts\n  \u2022 Line 1, Col 9 [import]\n  \u2022 Line 2, Col 0 [reference]\n"),
            std::string::npos)
      << *preview;
  EXPECT_NE(preview->find("Left unchanged: 1 occurrence:\n  \u2022 src/b.ts:3, Col 3 \u2014 comment\n"),
            std::string::npos)
      << *preview;
  EXPECT_TRUE(preview->ends_with("\u26a0\ufe0f  DRY RUN - No changes made.\nSet dry_run=false to apply changes.\n"));
  EXPECT_EQ(fx.read("src/b.ts"), kFiles.at("src/b.ts"));
}

TEST(RenameSymbol, AppliesWholeWordsAndCountsOccurrences) {
  RefactorFixture fx(kFiles, true);
  auto applied = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "$fetch"}, {"dry_run", false}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("src/a.ts"), "export function $fetch(x: number) {\n  return x;\n}\nconst loader = $fetch(1);\n");
  EXPECT_EQ(fx.read("src/b.ts"), "import { $fetch } from './a';\n$fetch(2); $fetch(3);\n// load later\n");
  EXPECT_EQ(fx.read("docs/n.md"), "load\n");  // outside the searched kinds and not in the graph
  EXPECT_NE(applied->find("\u2705 APPLIED \u2014 2 file(s) edited:\n  \u2022 src/a.ts (2 occurrences)\n  \u2022 src/b.ts (3 occurrences)\n"),
            std::string::npos)
      << *applied;
  EXPECT_TRUE(applied->ends_with("\nReindex with `cvn watch .` (or restart MCP) to refresh the graph.\n"));
  auto again = fx.call(handle_code_rename_symbol, {{"old_name", "$fetch"}, {"new_name", "$fetch"}, {"dry_run", false}});
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ends_with("\u26a0\ufe0f  No files were modified \u2014 symbol may already use the new name.\n"))
      << *again;
}

TEST(RenameSymbol, OptionLikeNamesAreSearchedNotObeyed) {
  RefactorFixture fx({{"a.py", "x = 1\n"}});
  auto r = fx.call(handle_code_rename_symbol, {{"old_name", "--pre=sh"}, {"new_name", "y"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->find("\u274c No references found for symbol.\n"), std::string::npos);
  // Applied, the same finding is the call's failure: nothing was renamed.
  auto applied = fx.call(handle_code_rename_symbol, {{"old_name", "nowhere"}, {"new_name", "y"}, {"dry_run", false}});
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().find("\u274c No references found for symbol.\nNo file was written.\n"), std::string::npos)
      << applied.error();
  EXPECT_EQ(fx.read("a.py"), "x = 1\n");
}

TEST(RenameSymbol, DangerZoneRefusesAndWritesNothing) {
  RefactorFixture fx(kFiles, true);
  fx.write(".cvn/profile.json", R"([{"type":"danger_zone","config":{"patterns":["src/b.ts"]}}])");
  auto r = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", false}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Refused: danger zone violation\n\n  src/b.ts  (matched: src/b.ts)"));
  EXPECT_EQ(fx.read("src/a.ts"), kFiles.at("src/a.ts"));
  // The same profile cut short guards the same files.
  fx.write(".cvn/profile.json", R"([{"type":"danger_zone","config":{"patterns":["src/b.)");
  r = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", false}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Refused: the project profile (.cvn/profile.json) cannot be used: it is not valid JSON"))
      << r.error();
  EXPECT_EQ(fx.read("src/a.ts"), kFiles.at("src/a.ts"));
  EXPECT_EQ(fx.read("src/b.ts"), kFiles.at("src/b.ts"));
}

TEST(RenameSymbol, EveryFileFailingIsNotApplied) {
  RefactorFixture fx(kFiles, true);
  snapshot::set_write_fault_for_testing([](const fs::path&) { return std::optional<std::string>("no space"); });
  auto r = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", false}});
  snapshot::set_write_fault_for_testing(nullptr);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->find("\u274c NOT APPLIED \u2014 0 file(s) edited:\n\n\u274c Errors:\n  \u2022 src/a.ts: no space\n"),
            std::string::npos)
      << *r;
  EXPECT_FALSE(fs::exists(fx.root() / ".cvn/provenance.jsonl"));

  // One file failing puts back the one written before it.
  snapshot::set_write_fault_for_testing([](const fs::path& target) {
    return target.filename() == "b.ts" ? std::optional<std::string>("no space") : std::nullopt;
  });
  auto half = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", false}});
  snapshot::set_write_fault_for_testing(nullptr);
  ASSERT_TRUE(half) << half.error();
  EXPECT_NE(half->find("\u274c NOT APPLIED \u2014 0 file(s) edited:\n\n\u274c Errors:\n  \u2022 src/b.ts: no space\n\n"
                       "Put back 1 file written before the failure.\n"),
            std::string::npos)
      << *half;
  EXPECT_EQ(fx.read("src/a.ts"), kFiles.at("src/a.ts"));
  EXPECT_EQ(fx.read("src/b.ts"), kFiles.at("src/b.ts"));
}

// A reserved word reads as one name, but the renamed code no longer
// parses: the preview says so and applying writes no file. Where the
// language takes the word (a method named `delete`), the rename applies.
TEST(RenameSymbol, ANewNameTheCodeCannotHoldIsRefusedWithNothingWritten) {
  struct Case {
    const char* file;
    const char* text;
    const char* new_name;
    const char* renamed;  // null: refused
  };
  const Case cases[] = {
      {"a.py", "def load():\n    return 1\n\nx = load()\n", "lambda", nullptr},
      {"a.ts", "export function load() {\n  return 1;\n}\nconst x = load();\n", "delete", nullptr},
      {"a.ts", "class Box {\n  load() {\n    return 1;\n  }\n}\nnew Box().load();\n", "delete",
       "class Box {\n  delete() {\n    return 1;\n  }\n}\nnew Box().delete();\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RefactorFixture fx({{c.file, c.text}}, true);
    auto preview = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", c.new_name}});
    ASSERT_TRUE(preview) << preview.error();
    const bool warned = preview->find(fmt::format("\u274c The renamed code would not parse in 1 file:\n  \u2022 {} (",
                                                  c.file)) != std::string::npos;
    EXPECT_EQ(warned, c.renamed == nullptr) << *preview;
    auto applied =
        fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", c.new_name}, {"dry_run", false}});
    if (c.renamed) {
      ASSERT_TRUE(applied) << applied.error();
      EXPECT_EQ(fx.read(c.file), c.renamed);
      continue;
    }
    ASSERT_FALSE(applied) << *applied;
    EXPECT_NE(applied.error().find(fmt::format("'{}' cannot stand where 'load' stands", c.new_name)), std::string::npos)
        << applied.error();
    EXPECT_TRUE(applied.error().ends_with("No file was written.\n")) << applied.error();
    EXPECT_EQ(fx.read(c.file), c.text);
    EXPECT_FALSE(fs::exists(fx.root() / ".cvn/provenance.jsonl"));
  }
}

TEST(RenameSymbol, OutsideGraphLocationsAreErrorsNeverWritten) {
  RefactorFixture fx({{"a.py", "def calc():\n    return 1\n"}}, true);
  const std::string victim = "def calc():\n    return 2\n\ndef g():\n    return calc()\n";
  fx.write("../victim.py", victim);
  fx.index({{"../victim.py", victim}});
  auto r = fx.call(handle_code_rename_symbol, {{"old_name", "calc"}, {"new_name", "total"}, {"dry_run", false}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fx.read("../victim.py"), victim);
  EXPECT_NE(r->find("\u274c Errors:\n  \u2022 ./../victim.py: path is outside the project root\n"), std::string::npos)
      << *r;
  EXPECT_EQ(fx.read("a.py"), "def total():\n    return 1\n");
}

// Names shared with other symbols: another class's method, a parameter, a
// comment and a string keep the old name; only the picked symbol moves.
TEST(RenameSymbol, EditsOnlyThePickedSymbol) {
  const std::string shop =
      "class Cart:\n"
      "    def load(self):\n"
      "        return self.load\n"
      "    reload = load\n"
      "class Shelf:\n"
      "    def load(self):\n"
      "        return 'load'  # load it\n"
      "\n"
      "def use(load):\n"
      "    return load + Cart().load()\n";
  RefactorFixture fx({{"shop.py", shop}}, true);
  // A shared name without a pick lists the candidates and writes nothing.
  auto unpicked = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fill"}, {"dry_run", false}});
  ASSERT_FALSE(unpicked);
  EXPECT_NE(unpicked.error().find("2 symbols are named load; give `file` (and `line`) of the one to rename:\n"
                                  "  \u2022 shop.py:2 [METHOD]\n  \u2022 shop.py:6 [METHOD]\n"),
            std::string::npos)
      << unpicked.error();
  EXPECT_EQ(fx.read("shop.py"), shop);

  auto applied = apply_picked(fx, "load", "fill", "shop.py", 2);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("shop.py"),
            "class Cart:\n"
            "    def fill(self):\n"
            "        return self.fill\n"
            "    reload = fill\n"
            "class Shelf:\n"
            "    def load(self):\n"
            "        return 'load'  # load it\n"
            "\n"
            "def use(load):\n"
            "    return load + Cart().fill()\n")  // the graph ties this call to Cart's method
      << *applied;
  for (const char* left : {"shop.py:6, Col 8 \u2014 another definition of the name",
                           "shop.py:7, Col 16 \u2014 string", "shop.py:7, Col 25 \u2014 comment",
                           "shop.py:9, Col 8 \u2014 local variable or parameter"})
    EXPECT_NE(applied->find(left), std::string::npos) << left << "\n" << *applied;

  auto missing = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fill"}, {"file", "nope.py"}});
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("\u274c No definition of load in nope.py.\n"), std::string::npos) << *missing;
}

// A module-level symbol follows its imports and re-exports into other
// files; documentation links move with it, other comments only when asked.
TEST(RenameSymbol, FollowsImportsAndReExports) {
  const refactor_testing::Files files = {
      {"lib/a.ts", "export function load() {}\n"},
      {"lib/index.ts", "export { load } from './a';\n"},
      {"app.ts", "import { load } from './lib';\n/** See {@link load}; load is lazy. */\nexport const x = load();\n"},
      {"other.ts", "import { load } from './elsewhere';\nload();\n"},
  };
  RefactorFixture fx(files, true);
  auto applied = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", false}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("lib/a.ts"), "export function fetch() {}\n");
  EXPECT_EQ(fx.read("lib/index.ts"), "export { fetch } from './a';\n");
  EXPECT_EQ(fx.read("app.ts"),
            "import { fetch } from './lib';\n/** See {@link fetch}; load is lazy. */\nexport const x = fetch();\n");
  EXPECT_EQ(fx.read("other.ts"), files.at("other.ts"));
  EXPECT_NE(applied->find("other.ts:1, Col 9 \u2014 imported from another module\n"
                          "  \u2022 other.ts:2, Col 0 \u2014 the file binds the name to another symbol\n"),
            std::string::npos)
      << *applied;

  RefactorFixture asked(files, true);
  auto all = asked.call(handle_code_rename_symbol, {{"old_name", "load"},
                                                     {"new_name", "fetch"},
                                                     {"comments_and_strings", true},
                                                     {"dry_run", false}});
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(asked.read("app.ts"),
            "import { fetch } from './lib';\n/** See {@link fetch}; fetch is lazy. */\nexport const x = fetch();\n");
}

// A class member renamed with the interface member it implements, written
// as a method or as a property: left, the class no longer implements it.
TEST(RenameSymbol, InterfaceMembersMoveWithTheClassMembersImplementingThem) {
  const refactor_testing::Files files = {
      {"src/a.ts",
       "interface Fns {\n  run: (x: number) => number\n  stop(): void\n}\n"
       "type Shape = { run: number }\n"
       "export class Impl implements Fns {\n  run = (x: number) => x\n  stop() {}\n  go() {\n    return this.run(1)\n  }\n}\n"},
  };
  for (const char* member : {"run", "stop"}) {
    SCOPED_TRACE(member);
    RefactorFixture fx(files, true);
    auto applied = fx.call(handle_code_rename_symbol, {{"old_name", member}, {"new_name", "renamed"}, {"dry_run", false}});
    ASSERT_TRUE(applied) << applied.error();
    const std::string text = fx.read("src/a.ts");
    EXPECT_NE(text.find(std::string("interface Fns {\n  ") + (member == std::string("run") ? "renamed: (x" : "run: (x")),
              std::string::npos)
        << text << *applied;
    EXPECT_NE(text.find(member == std::string("stop") ? "  renamed(): void\n" : "  stop(): void\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("type Shape = { run: number }\n"), std::string::npos) << text;
  }
}

// A member of an object type written inside an interface's member
// (`delegate: { setInterval: F }`) is no member of the interface: the
// literal the interface types and the class implementing it rename the
// interface's own member and leave the nested one, and its uses, alone.
TEST(RenameSymbol, NestedObjectTypesMembersStayWithTheirOwnType) {
  const refactor_testing::Files files = {
      {"src/provider.ts",
       "interface Provider {\n  setInterval: (f: () => void) => number\n"
       "  delegate: { setInterval: (f: () => void) => number } | undefined\n}\n"
       "export const provider: Provider = {\n  setInterval(f: () => void) {\n"
       "    const { delegate } = provider\n    return delegate ? delegate.setInterval(f) : 0\n  },\n"
       "  delegate: undefined,\n}\n"},
      {"src/use.ts", "import { provider } from './provider'\nprovider.setInterval(() => {})\n"},
      // A method's written result types the literal it returns.
      {"src/expect.ts",
       "export class Tester {\n  expect(): { toBe: (m: string) => void } {\n"
       "    return {\n      toBe(m: string) {},\n    }\n  }\n}\n"},
      {"src/runner.ts",
       "interface Runner {\n  run(): void\n  options: { run(): void }\n}\n"
       "export class Impl implements Runner {\n  options = { run: () => {} }\n  run() {}\n}\n"},
  };
  struct Picked {
    const char *old_name, *new_name, *file;
    int line;
    std::vector<std::pair<const char*, std::string>> expected;
  };
  const std::vector<Picked> cases = {
      {"setInterval", "every", "src/provider.ts", 6,
       {{"src/provider.ts",
         "interface Provider {\n  every: (f: () => void) => number\n"
         "  delegate: { setInterval: (f: () => void) => number } | undefined\n}\n"
         "export const provider: Provider = {\n  every(f: () => void) {\n"
         "    const { delegate } = provider\n    return delegate ? delegate.setInterval(f) : 0\n  },\n"
         "  delegate: undefined,\n}\n"},
        {"src/use.ts", "import { provider } from './provider'\nprovider.every(() => {})\n"}}},
      {"toBe", "toEqual", "src/expect.ts", 4,
       {{"src/expect.ts",
         "export class Tester {\n  expect(): { toEqual: (m: string) => void } {\n"
         "    return {\n      toEqual(m: string) {},\n    }\n  }\n}\n"}}},
      {"run", "start", "src/runner.ts", 7,
       {{"src/runner.ts",
         "interface Runner {\n  start(): void\n  options: { run(): void }\n}\n"
         "export class Impl implements Runner {\n  options = { run: () => {} }\n  start() {}\n}\n"}}},
  };
  for (const Picked& c : cases) {
    SCOPED_TRACE(c.old_name);
    RefactorFixture fx(files, true);
    auto applied = apply_picked(fx, c.old_name, c.new_name, c.file, c.line);
    ASSERT_TRUE(applied) << applied.error();
    for (const auto& [file, text] : c.expected) EXPECT_EQ(fx.read(file), text) << *applied;
  }
}

// A member used through a variable the file made a new object of the
// class: that object's member is the symbol; one of another class is not,
// nor a variable bound to objects of two classes.
TEST(RenameSymbol, MembersOfObjectsTheFileMadeOfTheClass) {
  const refactor_testing::Files files = {
      {"src/immer.ts", "export class Immer {\n  produce(x: number) {\n    return x\n  }\n}\n"},
      {"src/other.ts", "export class Other {\n  produce() {}\n}\n"},
      {"src/index.ts",
       "import { Immer } from './immer'\nimport { Other } from './other'\nconst immer = new Immer()\n"
       "const other = new Other()\nexport const produce = immer.produce.bind(immer)\nother.produce()\n"},
      {"loader.py", "class Loader:\n    def run(self):\n        pass\n"},
      {"app.py", "from loader import Loader\nloader = Loader()\nloader.run()\n"},
  };
  RefactorFixture fx(files, true);
  auto script = fx.call(handle_code_rename_symbol,
                        {{"old_name", "produce"}, {"new_name", "make"}, {"file", "src/immer.ts"}, {"dry_run", false}});
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(fx.read("src/index.ts"),
            "import { Immer } from './immer'\nimport { Other } from './other'\nconst immer = new Immer()\n"
            "const other = new Other()\nexport const produce = immer.make.bind(immer)\nother.produce()\n")
      << *script;
  EXPECT_EQ(fx.read("src/other.ts"), files.at("src/other.ts"));
  auto python = fx.call(handle_code_rename_symbol, {{"old_name", "run"}, {"new_name", "start"}, {"dry_run", false}});
  ASSERT_TRUE(python) << python.error();
  EXPECT_EQ(fx.read("app.py"), "from loader import Loader\nloader = Loader()\nloader.start()\n") << *python;
}

// A barrel that re-exports a module whole never spells the name: the files
// importing it from the barrel import the symbol all the same.
TEST(RenameSymbol, FollowsWholeModuleReExportsThatNeverNameIt) {
  const refactor_testing::Files files = {
      {"src/utils/common.ts", "export function load() {}\n"},
      {"src/internal.ts",
       "export * from \"./utils/env\"\nexport * from \"./utils/common\"\nexport * from \"./core/traps\"\n"},
      {"src/utils/env.ts", "export const X = 1\n"},
      // A method of an object literal at the top of its file: no name the
      // module exports, whatever the barrel re-exports.
      {"src/core/traps.ts", "export const traps = {\n  load(x: number) {\n    return x\n  },\n}\n"},
      {"src/core/user.ts", "import {\n\tX,\n\tload\n} from \"../internal\"\nload()\n"},
      {"pkg/loader.py", "def load():\n    pass\n"},
      {"pkg/__init__.py", "from .loader import *\n"},
      {"app.py", "from pkg import load\nload()\n"},
  };
  RefactorFixture fx(files, true);
  auto method = fx.call(handle_code_rename_symbol,
                        {{"old_name", "load"}, {"new_name", "read"}, {"file", "src/core/traps.ts"}, {"dry_run", false}});
  ASSERT_TRUE(method) << method.error();
  EXPECT_EQ(fx.read("src/core/traps.ts"), "export const traps = {\n  read(x: number) {\n    return x\n  },\n}\n");
  EXPECT_EQ(fx.read("src/core/user.ts"), files.at("src/core/user.ts")) << *method;
  auto script = fx.call(handle_code_rename_symbol,
                        {{"old_name", "load"}, {"new_name", "fetch"}, {"file", "src/utils/common.ts"}, {"dry_run", false}});
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(fx.read("src/core/user.ts"), "import {\n\tX,\n\tfetch\n} from \"../internal\"\nfetch()\n") << *script;
  EXPECT_EQ(fx.read("src/internal.ts"), files.at("src/internal.ts"));
  auto python = fx.call(handle_code_rename_symbol,
                        {{"old_name", "load"}, {"new_name", "fetch"}, {"file", "pkg/loader.py"}, {"dry_run", false}});
  ASSERT_TRUE(python) << python.error();
  EXPECT_EQ(fx.read("app.py"), "from pkg import fetch\nfetch()\n") << *python;
}

// A Python module's `__all__` names its exports as strings: the entries
// that are exactly the name move with it (or a star import of the module
// fails), other strings that mention it stay unless asked for.
TEST(RenameSymbol, PythonExportListEntriesMoveWithTheName) {
  const refactor_testing::Files files = {
      {"pkg/defer.py", "__all__ = [\"load\", 'keep']\n__all__ += (\"load\",)\n__all__.append('load')\n"
                       "def load():\n    \"\"\"load is lazy\"\"\"\nnames = [\"load\"]\n"},
      {"pkg/__init__.py", "from .defer import load\n__all__ = [\"load\"]\n"},
      {"other.py", "__all__ = [\"load\"]\nload = 1\n"},
  };
  RefactorFixture fx(files, true);
  auto applied = fx.call(handle_code_rename_symbol,
                         {{"old_name", "load"}, {"new_name", "fetch"}, {"file", "pkg/defer.py"}, {"dry_run", false}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("pkg/defer.py"), "__all__ = [\"fetch\", 'keep']\n__all__ += (\"fetch\",)\n__all__.append('fetch')\n"
                                     "def fetch():\n    \"\"\"load is lazy\"\"\"\nnames = [\"load\"]\n");
  EXPECT_EQ(fx.read("pkg/__init__.py"), "from .defer import fetch\n__all__ = [\"fetch\"]\n");
  EXPECT_EQ(fx.read("other.py"), files.at("other.py"));
}

// A parameter's default is read where its function is defined: the
// symbol there is renamed (the class left under its old name would not
// load), while a parameter of the name stays the function's own.
TEST(RenameSymbol, ParameterDefaultsNameTheSymbolAroundTheFunction) {
  const refactor_testing::Files files = {
      {"scopes.py", "class Scope:\n    pass\n\n\ndef push(kind=Scope, *, other: type = Scope):\n    return kind\n\n\n"
                    "def own(Scope=None):\n    return Scope\n"},
      {"src/a.js", "export function load() {}\nexport function run(step = load, { then = load } = {}) {\n  return step;\n}\n"},
  };
  RefactorFixture fx(files, true);
  auto python = apply_picked(fx, "Scope", "Frame", "scopes.py", 1);
  ASSERT_TRUE(python) << python.error();
  EXPECT_EQ(fx.read("scopes.py"),
            "class Frame:\n    pass\n\n\ndef push(kind=Frame, *, other: type = Frame):\n    return kind\n\n\n"
            "def own(Scope=None):\n    return Scope\n")
      << *python;
  auto script = apply_picked(fx, "load", "fetch", "src/a.js", 1);
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(fx.read("src/a.js"),
            "export function fetch() {}\nexport function run(step = fetch, { then = fetch } = {}) {\n  return step;\n}\n")
      << *script;
}

// A project whose root is a Python package (a folder holding __init__.py,
// as pip installs it) imports its own modules by the root folder's name:
// the fixture's root folder is "project".
TEST(RenameSymbol, ImportsThroughTheRootPackagesOwnName) {
  const refactor_testing::Files files = {
      {"__init__.py", ""},
      {"checker.py", "class Scope:\n    pass\n"},
      {"test/test_scopes.py",
       "from project.checker import Scope\nfrom project import checker as c\nimport project.checker\n\n"
       "a = Scope()\nb = c.Scope\nd = project.checker.Scope\n"},
  };
  RefactorFixture fx(files, true);
  ASSERT_EQ(fx.root().filename(), "project");
  auto applied = apply_picked(fx, "Scope", "Frame", "checker.py", 1);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("test/test_scopes.py"),
            "from project.checker import Frame\nfrom project import checker as c\nimport project.checker\n\n"
            "a = Frame()\nb = c.Frame\nd = project.checker.Frame\n")
      << *applied;
}

// A module's variable the graph keeps no node for is still renamed by its
// name, bare and through its module; a member of the name on any other
// object is another thing (a string's own `slice`) and is left and listed.
TEST(RenameSymbol, AModuleVariableOutsideTheGraphLeavesOtherObjectsMembers) {
  const refactor_testing::Files files = {
      {"src/util.js", "const EMPTY = [];\nexport const slice = EMPTY.slice;\n"},
      {"src/use.js",
       "import { slice } from './util';\nimport * as u from './util';\nexport function cut(name, list) {\n"
       "  return [slice.call(list, 1), u.slice, name.slice(2)];\n}\n"},
      {"config.py", "LIMIT = 3\n"},
      {"app.py", "import config\nfrom config import LIMIT\n\n\ndef check(box):\n    return config.LIMIT + LIMIT + box.LIMIT\n"},
  };
  RefactorFixture fx(files, true);
  auto script = fx.call(handle_code_rename_symbol, {{"old_name", "slice"}, {"new_name", "part"}, {"dry_run", false}});
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(fx.read("src/util.js"), "const EMPTY = [];\nexport const part = EMPTY.slice;\n") << *script;
  EXPECT_EQ(fx.read("src/use.js"),
            "import { part } from './util';\nimport * as u from './util';\nexport function cut(name, list) {\n"
            "  return [part.call(list, 1), u.part, name.slice(2)];\n}\n")
      << *script;
  EXPECT_NE(script->find("  \u2022 src/use.js:4, Col 45 \u2014 a member of another object\n"), std::string::npos)
      << *script;
  auto python = fx.call(handle_code_rename_symbol, {{"old_name", "LIMIT"}, {"new_name", "CAP"}, {"dry_run", false}});
  ASSERT_TRUE(python) << python.error();
  EXPECT_EQ(fx.read("config.py"), "CAP = 3\n");
  EXPECT_EQ(fx.read("app.py"), "import config\nfrom config import CAP\n\n\ndef check(box):\n    return config.CAP + CAP + box.LIMIT\n")
      << *python;
}

// Such a variable picked by its file and line, as an agent points at it,
// is renamed the same way; a line that does not hold the name is refused.
TEST(RenameSymbol, AModuleVariableOutsideTheGraphPickedByFileAndLine) {
  const refactor_testing::Files files = {
      {"config.py", "import os\n\nLIMIT = 3\n"},
      {"app.py", "from config import LIMIT\n\n\ndef check():\n    return LIMIT\n"},
  };
  RefactorFixture fx(files, true);
  auto wrong_line = apply_picked(fx, "LIMIT", "CAP", "config.py", 1);
  ASSERT_FALSE(wrong_line);
  EXPECT_NE(wrong_line.error().find("No LIMIT in config.py at line 1"), std::string::npos) << wrong_line.error();
  EXPECT_EQ(fx.read("config.py"), "import os\n\nLIMIT = 3\n");
  auto applied = apply_picked(fx, "LIMIT", "CAP", "config.py", 3);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("config.py"), "import os\n\nCAP = 3\n");
  EXPECT_EQ(fx.read("app.py"), "from config import CAP\n\n\ndef check():\n    return CAP\n") << *applied;
}

// A class's method named through its prototype (`typeof Sched.prototype.run`)
// is the method; an object literal's method binds no bare name, so the
// global of that name called in its own body stays the global.
TEST(RenameSymbol, PrototypeMembersAndObjectLiteralMethods) {
  const refactor_testing::Files files = {
      {"src/sched.ts", "export class Sched {\n  run(x: number): number {\n    return x;\n  }\n}\n"
                       "export type Helpers = { go: typeof Sched.prototype.run };\n"},
      {"src/provider.ts",
       "export const provider = {\n  clearInterval(handle: number) {\n    return clearInterval(handle);\n  },\n};\n"},
  };
  RefactorFixture fx(files, true);
  auto method = apply_picked(fx, "run", "start", "src/sched.ts", 2);
  ASSERT_TRUE(method) << method.error();
  EXPECT_EQ(fx.read("src/sched.ts"), "export class Sched {\n  start(x: number): number {\n    return x;\n  }\n}\n"
                                     "export type Helpers = { go: typeof Sched.prototype.start };\n")
      << *method;
  auto literal = apply_picked(fx, "clearInterval", "stop", "src/provider.ts", 2);
  ASSERT_TRUE(literal) << literal.error();
  EXPECT_EQ(fx.read("src/provider.ts"),
            "export const provider = {\n  stop(handle: number) {\n    return clearInterval(handle);\n  },\n};\n")
      << *literal;
}

// A module that imports the class under an alias binds only the alias to
// it: its bare name is its own class of that name (sphinx subclassing
// docutils' Include as BaseInclude), which the rename leaves, import and
// alias aside. A plain import of the name keeps the bare name the symbol.
TEST(RenameSymbol, AnImportUnderAnAliasLeavesTheBareNameToTheFile) {
  const refactor_testing::Files files = {
      {"base/misc.py", "class Include:\n    pass\n"},
      {"ext/other.py", "from base.misc import Include as BaseInclude\n\n\nclass Include(BaseInclude):\n    pass\n\n\n"
                       "def setup(register):\n    register('include', Include)\n"},
      {"ext/plain.py", "from base.misc import Include\n\n\ndef setup(register):\n    register('include', Include)\n"},
  };
  RefactorFixture fx(files, true);
  auto applied = apply_picked(fx, "Include", "Inclusion", "base/misc.py", 1);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("base/misc.py"), "class Inclusion:\n    pass\n");
  EXPECT_EQ(fx.read("ext/other.py"),
            "from base.misc import Inclusion as BaseInclude\n\n\nclass Include(BaseInclude):\n    pass\n\n\n"
            "def setup(register):\n    register('include', Include)\n");
  EXPECT_EQ(fx.read("ext/plain.py"),
            "from base.misc import Inclusion\n\n\ndef setup(register):\n    register('include', Inclusion)\n");
}

// A caller's later calls of the method on the same object are renamed
// with the first: by the lines the graph records of each call, or, on a
// graph an older build wrote (each caller's first call only), by the
// object the recorded call is made on. A call on another object nothing
// ties stays, and is listed.
TEST(RenameSymbol, LaterCallsOnTheSameObjectMoveWithTheFirst) {
  const std::string before = "class Deferred:\n    def add(self, cb):\n        return self\n\n"
                             "def run(cb, other):\n    d = Deferred()\n    d.add(cb)\n    d.add(cb)\n    other.add(cb)\n";
  for (bool older_graph : {false, true}) {
    SCOPED_TRACE(older_graph ? "a graph of each caller's first call" : "a graph of every call line");
    RefactorFixture fx({{"defer.py", before}}, true);
    if (older_graph) {
      datalog_store::DatalogStore* store = fx.state().backend->embedded_store();
      ASSERT_NE(store, nullptr);
      auto edges = store->call_edges();
      ASSERT_TRUE(edges);
      std::vector<datalog::Row> first_only;
      for (const auto& edge : *edges)
        if (!edge.later_lines.empty()) first_only.push_back({edge.source, edge.target, "CALLS", ""});
      ASSERT_FALSE(first_only.empty()) << "the graph holds the later call";
      ASSERT_TRUE(store->import_rows("~code_edge", {"source", "target", "relation", "later_lines"}, first_only));
      ASSERT_TRUE(store->execute("{?[key] <- [['call_lines_recorded']] :rm cg_meta {key}}"));
    }
    auto applied = fx.call(handle_code_rename_symbol, {{"old_name", "add"}, {"new_name", "chain"}, {"dry_run", false}});
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(fx.read("defer.py"), "class Deferred:\n    def chain(self, cb):\n        return self\n\n"
                                   "def run(cb, other):\n    d = Deferred()\n    d.chain(cb)\n    d.chain(cb)\n    other.add(cb)\n")
        << *applied;
    EXPECT_NE(applied->find("defer.py:9, Col 10 \u2014 a member of another object"), std::string::npos) << *applied;
  }
}

// A rename to a name already taken where it would write it: the preview
// lists each clashing place and says applying would be refused, and the
// real run writes nothing. A case with no clash is applied.
struct ClashCase {
  const char* old_name;
  const char* file;
  int line;
  const char* new_name;
  std::vector<std::string> clashes;  // empty: applied
};

void expect_clash_cases(const refactor_testing::Files& files, const std::vector<ClashCase>& cases) {
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(fmt::format("{} -> {}", c.old_name, c.new_name));
    RefactorFixture fx(files, true);
    const nlohmann::json pick = {{"old_name", c.old_name}, {"new_name", c.new_name}, {"file", c.file}, {"line", c.line}};
    auto preview = fx.call(handle_code_rename_symbol, pick);
    ASSERT_TRUE(preview) << preview.error();
    auto apply = pick;
    apply["dry_run"] = false;
    auto applied = fx.call(handle_code_rename_symbol, apply);
    if (c.clashes.empty()) {
      EXPECT_EQ(preview->find("is already taken"), std::string::npos) << *preview;
      ASSERT_TRUE(applied) << applied.error();
      EXPECT_NE(fx.read(c.file), files.at(c.file));
      continue;
    }
    std::string listed = fmt::format("\u274c '{}' is already taken where the rename would write it ({} place{}):\n",
                                     c.new_name, c.clashes.size(), c.clashes.size() == 1 ? "" : "s");
    for (const std::string& clash : c.clashes) listed += "  \u2022 " + clash + "\n";
    EXPECT_NE(preview->find(listed + "Pick a name that is free there, or rename the other one first.\n"
                                     "Applying this rename would be refused.\n"),
              std::string::npos)
        << *preview;
    ASSERT_FALSE(applied) << *applied;
    EXPECT_NE(applied.error().find(listed), std::string::npos) << applied.error();
    EXPECT_TRUE(applied.error().ends_with("No file was written.\n")) << applied.error();
    for (const auto& [file, text] : files) EXPECT_EQ(fx.read(file), text) << file;
  }
}

// A new name already taken where the rename writes it leaves code that
// parses but does something else: the preview lists the places and the
// apply run writes nothing. A name taken only as a member, a keyword
// argument or in another class is free.
TEST(RenameSymbol, ANewNameAlreadyTakenThereIsRefusedWithNothingWritten) {
  const refactor_testing::Files files = {
      {"pkg/__init__.py", ""},
      {"pkg/shapes.py",
       "class Shape:\n    def area(self):\n        return 0\n\n    def describe(self):\n        return self.area()\n\n\n"
       "class Report:\n    def summary(self):\n        return 1\n\n\n"
       "def total(shapes):\n    return sum(s.area() for s in shapes)\n\n\n"
       "def scaled(value):\n    return value\n\n\n"
       "def measure(items, width=1):\n    count = 3\n    return total(items) + count\n"},
      {"pkg/use.py", "from pkg.shapes import total, Shape\nfrom pkg.other import tally\n\n\n"
                     "def run(r):\n    return total([Shape()]) + tally() + r.tally\n"},
      {"pkg/other.py", "def tally():\n    return 0\n"},
  };
  const std::vector<ClashCase> cases = {
      {"total", "pkg/shapes.py", 14, "scaled", {"pkg/shapes.py:18: 'scaled' is already defined in this file"}},
      {"total", "pkg/shapes.py", 14, "Report", {"pkg/shapes.py:9: 'Report' is already defined in this file"}},
      {"Report", "pkg/shapes.py", 9, "total",
       {"pkg/shapes.py:14: 'total' is already defined in this file",
        "pkg/shapes.py:24: 'total' is already used (a builtin or a name of another module) in this file"}},
      {"total", "pkg/shapes.py", 14, "tally",
       {"pkg/use.py:2: 'tally' is already imported in this file",
        "pkg/use.py:6: 'tally' is already used (a builtin or a name of another module) in this file"}},
      {"total", "pkg/shapes.py", 14, "sum",
       {"pkg/shapes.py:15: 'sum' is already used (a builtin or a name of another module) in this file"}},
      {"total", "pkg/shapes.py", 14, "count",
       {"pkg/shapes.py:23: 'count' is a local variable or parameter here, which would hide the renamed symbol at "
        "line 24",
        "pkg/shapes.py:24: 'count' is a local variable or parameter here, which would hide the renamed symbol at "
        "line 24"}},
      {"area", "pkg/shapes.py", 2, "describe", {"pkg/shapes.py:5: class Shape already has a member 'describe'"}},
      {"area", "pkg/shapes.py", 2, "summary", {}},  // a member of another class
      {"scaled", "pkg/shapes.py", 18, "width", {}},  // only a parameter of a function not using it
      {"tally", "pkg/other.py", 1, "area", {}},      // only a method and a member elsewhere
  };
  expect_clash_cases(files, cases);
}

// A method renamed into a member its own type already has is refused
// wherever that member is: a C++ member defined out of its class or only
// declared in it, a Go method or field of the same receiver type in another
// file of the package, a Rust method of another impl block of the type. The same
// name on another type (or package), and free functions, stay free.
TEST(RenameSymbol, AMethodRenamedIntoAMemberOfItsOwnTypeIsRefused) {
  const refactor_testing::Files files = {
      {"box.h", "struct Box {\n  void run();\n  void stop();\n  void halt();\n  bool ready() const { return true; }\n};\n"
                "struct Crate {\n  void pause();\n};\n"},
      {"box.cpp", "#include \"box.h\"\nvoid Box::run() {}\nvoid Box::stop() {}\n"
                  "void Crate::pause() {}\nint helper() { return 0; }\n"},
      {"server/server.go", "package server\n\ntype Client struct{}\n\n"
                           "func (s *Server) Start() {}\n\nfunc (s *Server) Stop() {}\n\n"
                           "func (c *Client) Close() {}\n\nfunc Reset() {}\n"},
      {"server/types.go", "package server\n\nimport \"sync\"\n\ntype Server struct {\n\taddr string\n\tsync.Mutex\n}\n"},
      {"server/drain.go", "package server\n\nfunc (s Server) Drain() {}\n"},
      {"proxy/server.go", "package proxy\n\ntype Server struct{}\n\nfunc (s *Server) Flush() {}\n"},
      {"src/lib.rs", "pub struct Meters(pub f64);\npub struct Seconds(pub f64);\n\n"
                     "impl Meters {\n    pub fn value(&self) -> f64 {\n        self.0\n    }\n}\n\n"
                     "impl Meters {\n    pub fn half(&self) -> f64 {\n        self.0 / 2.0\n    }\n}\n\n"
                     "impl Seconds {\n    pub fn twice(&self) -> f64 {\n        self.0 * 2.0\n    }\n}\n\n"
                     "pub fn scale(x: f64) -> f64 {\n    x\n}\n"},
  };
  const std::vector<ClashCase> cases = {
      {"run", "box.cpp", 2, "stop",
       {"box.cpp:3: class Box already has a member 'stop'", "box.h:3: class Box already has a member 'stop'"}},
      {"run", "box.cpp", 2, "halt", {"box.h:4: class Box already has a member 'halt'"}},  // declared only
      {"run", "box.cpp", 2, "ready", {"box.h:5: class Box already has a member 'ready'"}},  // defined inline
      {"run", "box.cpp", 2, "pause", {}},                                                  // Crate's
      {"helper", "box.cpp", 5, "stop", {}},                                                // a free function
      {"Start", "server/server.go", 5, "Stop", {"server/server.go:7: type Server already has a member 'Stop'"}},
      {"Start", "server/server.go", 5, "Drain", {"server/drain.go:3: type Server already has a member 'Drain'"}},
      {"Start", "server/server.go", 5, "addr", {"server/types.go:6: type Server already has a member 'addr'"}},
      {"Start", "server/server.go", 5, "Mutex", {"server/types.go:7: type Server already has a member 'Mutex'"}},
      {"Close", "server/server.go", 9, "addr", {}},   // a field of Server, not of Client
      {"Start", "server/server.go", 5, "Close", {}},  // Client's
      {"Start", "server/server.go", 5, "Flush", {}},  // another package's Server
      {"Reset", "server/server.go", 11, "Stop", {}},  // a free function beside a method
      {"value", "src/lib.rs", 5, "half", {"src/lib.rs:11: type Meters already has a member 'half'"}},
      {"value", "src/lib.rs", 5, "twice", {}},  // Seconds'
      {"value", "src/lib.rs", 5, "scale", {}},  // a free function
      {"scale", "src/lib.rs", 23, "half", {}},  // a method is no name of the module
  };
  expect_clash_cases(files, cases);
}

// A nested class's body written out of its enclosing class (`struct
// Outer::Inner { ... }`) declares its members as any class body does.
TEST(RenameSymbol, CppMembersOfANestedClassWrittenOutOfItsEnclosingOne) {
  const refactor_testing::Files files = {
      {"outer.hpp", "struct Outer {\n  struct Inner;\n};\nstruct Outer::Inner {\n  void go();\n  int speed;\n};\n"},
      {"outer.cpp", "#include \"outer.hpp\"\nvoid Outer::Inner::go() { speed = 1; }\n"},
  };
  RefactorFixture fx(files, true);
  auto refused = apply_picked(fx, "go", "speed", "outer.cpp", 2);
  ASSERT_FALSE(refused) << *refused;
  EXPECT_NE(refused.error().find("  \u2022 outer.hpp:6: class Inner already has a member 'speed'\n"), std::string::npos)
      << refused.error();
  auto applied = apply_picked(fx, "go", "run", "outer.cpp", 2);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("outer.hpp"),
            "struct Outer {\n  struct Inner;\n};\nstruct Outer::Inner {\n  void run();\n  int speed;\n};\n")
      << *applied;
  EXPECT_EQ(fx.read("outer.cpp"), "#include \"outer.hpp\"\nvoid Outer::Inner::run() { speed = 1; }\n") << *applied;
}

// The graph's rows pick the method among others of its name: a file edited
// since it was indexed is refused, in a preview too, with nothing written.
TEST(RenameSymbol, AFileEditedSinceItWasIndexedIsRefused) {
  const std::string text =
      "class A:\n    def run(self):\n        return 1\n\n\nclass B:\n    def run(self):\n        return 2\n";
  RefactorFixture fx({{"a.py", text}}, true);
  fx.write("a.py", "import os\n\n\n" + text);
  const std::string refusal =
      "\u274c a.py changed since it was indexed: the graph has run at lines 2..3, but it has run at lines 5..6 now. "
      "Nothing was written; try again once the index has taken the change in (the watcher does within seconds; "
      "`cvn index` otherwise).\n";
  auto preview = fx.call(handle_code_rename_symbol, {{"old_name", "run"}, {"new_name", "go"}, {"file", "a.py"}, {"line", 2}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_TRUE(preview->ends_with(refusal)) << *preview;
  auto applied = apply_picked(fx, "run", "go", "a.py", 2);
  ASSERT_FALSE(applied) << *applied;
  EXPECT_TRUE(applied.error().ends_with(refusal)) << applied.error();
  EXPECT_EQ(fx.read("a.py"), "import os\n\n\n" + text);
}

// An override and the base it overrides are one method: renaming either
// renames both, with their `this.`/`super.` calls; an unrelated class's
// method of the name stays.
TEST(RenameSymbol, MethodsMoveWithTheirOverrides) {
  const refactor_testing::Files files = {
      {"base.ts", "export class Action {\n  run() {}\n  go() { this.run(); }\n}\n"},
      {"fast.ts",
       "import { Action } from './base';\nexport class Fast extends Action {\n  run() { super.run(); }\n}\n"},
      {"other.ts", "export class Job {\n  run() {}\n}\n"},
  };
  RefactorFixture fx(files, true);
  auto applied = apply_picked(fx, "run", "perform", "fast.ts", 3);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("base.ts"), "export class Action {\n  perform() {}\n  go() { this.perform(); }\n}\n") << *applied;
  EXPECT_EQ(fx.read("fast.ts"),
            "import { Action } from './base';\nexport class Fast extends Action {\n  perform() { super.perform(); }\n}\n");
  EXPECT_EQ(fx.read("other.ts"), files.at("other.ts"));
}

// A function nested in another is its name throughout that function; a
// CommonJS file requiring a module into a variable of the name has a
// symbol of its own, whichever module it requires.
TEST(RenameSymbol, NestedFunctionsAndRequiredNames) {
  const refactor_testing::Files files = {
      {"send.js",
       "function serve(res) {\n  function cleanup() {}\n  res.on('end', cleanup);\n  cleanup();\n"
       "  function inner(cleanup) { return cleanup; }\n}\nmodule.exports = serve;\n"},
      {"body.js", "var cleanup = require('./send');\ncleanup();\n"},
  };
  RefactorFixture fx(files, true);
  auto applied = apply_picked(fx, "cleanup", "finish", "send.js", 2);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("send.js"),
            "function serve(res) {\n  function finish() {}\n  res.on('end', finish);\n  finish();\n"
            "  function inner(cleanup) { return cleanup; }\n}\nmodule.exports = serve;\n")
      << *applied;
  EXPECT_EQ(fx.read("body.js"), files.at("body.js"));
}

// A module-level symbol reached through its module's name or a star
// import moves; the same attribute of some other object does not.
TEST(RenameSymbol, ModuleQualifiedUses) {
  const refactor_testing::Files files = {
      {"pkg/utils.py", "def load():\n    pass\n"},
      {"pkg/__init__.py", "from .utils import *\nfirst = load\n"},
      {"app.py", "from pkg import utils\nimport pkg.utils\nhandler = utils.load\nother = pkg.utils.load\nkept = box.utils.load\n"},
  };
  RefactorFixture fx(files, true);
  auto applied = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", false}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("pkg/utils.py"), "def fetch():\n    pass\n");
  EXPECT_EQ(fx.read("pkg/__init__.py"), "from .utils import *\nfirst = fetch\n");  // every name, this one too
  EXPECT_EQ(fx.read("app.py"),
            "from pkg import utils\nimport pkg.utils\nhandler = utils.fetch\nother = pkg.utils.fetch\nkept = box.utils.load\n")
      << *applied;
  EXPECT_NE(applied->find("\u26a0\ufe0f  1 use of the name could not be tied to this symbol or another, and is left "
                          "unchanged: check it before building:\n  \u2022 app.py:5, Col 17 \u2014 a member of another "
                          "object\n"),
            std::string::npos)
      << *applied;
}

// The uses left for the user to check are named in the warning itself:
// behind a long list of comments of a common name they were cut off, and
// the warning pointed at a list that never showed them.
TEST(RenameSymbol, TheWarningNamesEachUntiedUse) {
  std::string notes;
  for (int i = 0; i < 210; ++i) notes += "// add more\n";
  const refactor_testing::Files files = {
      {"src/bag.ts", "export class Bag {\n  add(x: number) {\n    return x;\n  }\n}\n"},
      {"src/a_notes.ts", notes},
      {"src/z_use.ts", "export function fill(base: any) {\n  base.add(1);\n  return base.add(2);\n}\n"},
  };
  RefactorFixture fx(files, true);
  auto preview = fx.call(handle_code_rename_symbol,
                         {{"old_name", "add"}, {"new_name", "put"}, {"file", "src/bag.ts"}, {"line", 2}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_NE(preview->find("Left unchanged: 210 occurrences:\n"), std::string::npos) << *preview;
  EXPECT_NE(preview->find("\u26a0\ufe0f  2 uses of the name could not be tied to this symbol or another, and are left "
                          "unchanged: check them before building:\n"
                          "  \u2022 src/z_use.ts:2, Col 7 \u2014 a member of another object\n"
                          "  \u2022 src/z_use.ts:3, Col 14 \u2014 a member of another object\n"),
            std::string::npos)
      << *preview;
}

// A module bound to an alias (`from pkg import utils as u`, `import * as a
// from "./a"`, at the top or inside a function) names the symbol through
// the alias; an alias of another module, and a name bound to a symbol
// rather than a module, name nothing of it.
TEST(RenameSymbol, ModuleAliasedUses) {
  const refactor_testing::Files files = {
      {"pkg/utils.py", "class Loader:\n    def run(self):\n        pass\n\ndef load():\n    pass\n"},
      {"pkg/other.py", "def load():\n    pass\n"},
      {"app.py",
       "from pkg import utils as u\nimport pkg.utils as pu\nfrom pkg import (\n    other as o,\n)\n"
       "a = u.load\nb = pu.load\nc = o.load\n\ndef later():\n    from pkg import utils as late\n    return late.load\n"},
      {"src/a.ts", "export function load(x: number) {\n  return x;\n}\n"},
      {"src/c.ts", "export function load() {}\n"},
      {"src/b.ts", "import * as a from './a';\nimport * as c from './c';\na.load(1);\nc.load();\n"},
  };
  RefactorFixture fx(files, true);
  auto python = fx.call(handle_code_rename_symbol,
                        {{"old_name", "load"}, {"new_name", "fetch"}, {"file", "pkg/utils.py"}, {"dry_run", false}});
  ASSERT_TRUE(python) << python.error();
  EXPECT_EQ(fx.read("app.py"),
            "from pkg import utils as u\nimport pkg.utils as pu\nfrom pkg import (\n    other as o,\n)\n"
            "a = u.fetch\nb = pu.fetch\nc = o.load\n\ndef later():\n    from pkg import utils as late\n    return late.fetch\n")
      << *python;
  EXPECT_EQ(fx.read("pkg/other.py"), "def load():\n    pass\n");
  auto script = fx.call(handle_code_rename_symbol,
                        {{"old_name", "load"}, {"new_name", "fetch"}, {"file", "src/a.ts"}, {"dry_run", false}});
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(fx.read("src/b.ts"), "import * as a from './a';\nimport * as c from './c';\na.fetch(1);\nc.load();\n")
      << *script;
}

// A C function is one name across its header, its definition, macro
// bodies and every caller; a file's own static function of the name is
// another.
TEST(RenameSymbol, CFunctionsAcrossHeaders) {
  const refactor_testing::Files files = {
      {"util.h", "int tally(int n);\n"},
      {"util.c", "#include \"util.h\"\nint tally(int n) { return n; }\n#define TWICE(n) (tally(n) * 2) /* tally */\n"},
      {"main.c", "#include \"util.h\"\nint main(void) { return tally(1); }\n"},
      {"own.c", "static int tally(int n) { return -n; }\nint twice(void) { return tally(2); }\n"},
  };
  RefactorFixture fx(files, true);
  auto applied = apply_picked(fx, "tally", "count", "util.c", 2);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("util.h"), "int count(int n);\n") << *applied;
  EXPECT_EQ(fx.read("util.c"),
            "#include \"util.h\"\nint count(int n) { return n; }\n#define TWICE(n) (count(n) * 2) /* tally */\n");
  EXPECT_EQ(fx.read("main.c"), "#include \"util.h\"\nint main(void) { return count(1); }\n");
  EXPECT_EQ(fx.read("own.c"), files.at("own.c"));
}

// A C++ function in a file's unnamed namespace is that file's own, as a
// static one is: renaming the shared one leaves it and its calls alone
// (braces and a "namespace {" in a comment or a string do not fool it).
TEST(RenameSymbol, CppUnnamedNamespaceFunctionsAreTheirFilesOwn) {
  const refactor_testing::Files files = {
      {"sites.h", "int dedupe(int n);\n"},
      {"sites.cpp", "#include \"sites.h\"\nint dedupe(int n) { return n; }\n"},
      {"use.cpp", "#include \"sites.h\"\nint use() { return dedupe(1); }\n"},
      {"own.cpp",
       "namespace store {\nnamespace {\n// namespace { }\nconst char* brace = \"}\";\n"
       "int dedupe(int n) { return -n; }\n}  // namespace\nint twice() { return dedupe(2); }\n}  // namespace store\n"},
  };
  RefactorFixture fx(files, true);
  auto applied = apply_picked(fx, "dedupe", "unique", "sites.cpp", 2);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("sites.h"), "int unique(int n);\n") << *applied;
  EXPECT_EQ(fx.read("sites.cpp"), "#include \"sites.h\"\nint unique(int n) { return n; }\n");
  EXPECT_EQ(fx.read("use.cpp"), "#include \"sites.h\"\nint use() { return unique(1); }\n");
  EXPECT_EQ(fx.read("own.cpp"), files.at("own.cpp")) << *applied;
}

// A Python method named through its class with a dot, as Python writes it
// (`Square.area`, `shapes.Square.area`), is that class's member: another
// class's method of the name stays.
TEST(RenameSymbol, APythonMethodNamedThroughItsClassWithADot) {
  const refactor_testing::Files files = {
      {"shapes.py",
       "class Square:\n    def area(self):\n        return 1\n\n    def twice(self):\n        return self.area() * 2\n"
       "\n\nclass Circle:\n    def area(self):\n        return 2\n"},
  };
  for (const char* name : {"Square.area", "shapes.Square.area"}) {
    RefactorFixture fx(files, true);
    auto applied = fx.call(handle_code_rename_symbol, {{"old_name", name}, {"new_name", "size"}, {"dry_run", false}});
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(fx.read("shapes.py"),
              "class Square:\n    def size(self):\n        return 1\n\n    def twice(self):\n        return self.size() * 2\n"
              "\n\nclass Circle:\n    def area(self):\n        return 2\n")
        << name << ": " << *applied;
  }
  RefactorFixture fx(files, true);
  auto missing = fx.call(handle_code_rename_symbol, {{"old_name", "Crate.area"}, {"new_name", "size"}});
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_NE(missing->find("\u274c No member area of a class Crate in the graph.\n"), std::string::npos) << *missing;
}

// A C++ member defined out of its class (`int Box::area() const`) is a
// symbol of its own, named by its class or picked by its file: its
// declaration in the class body, the class's inline methods calling it and
// `Box::area` move with it; a free function of the name stays.
TEST(RenameSymbol, CppMembersDefinedOutOfTheirClass) {
  const refactor_testing::Files files = {
      {"box.h", "struct Box {\n  int area() const;\n  int twice() const { return area() * 2; }\n};\n"},
      {"box.cpp", "#include \"box.h\"\nint Box::area() const { return 1; }\n"},
      {"shape.cpp", "int area(int w) { return w; }\nint (Box::*pick)() const = &Box::area;\n"},
  };
  RefactorFixture fx(files, true);
  auto listed = fx.call(handle_code_rename_symbol, {{"old_name", "area"}, {"new_name", "surface"}});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_NE(listed->find("  \u2022 box.cpp:2 [FUNCTION of Box]\n"), std::string::npos) << *listed;
  auto missing = fx.call(handle_code_rename_symbol, {{"old_name", "Crate::area"}, {"new_name", "surface"}});
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_NE(missing->find("\u274c No member area of a class Crate in the graph.\n"), std::string::npos) << *missing;

  for (const nlohmann::json& picked :
       {nlohmann::json{{"old_name", "Box::area"}}, nlohmann::json{{"old_name", "area"}, {"file", "box.cpp"}}}) {
    RefactorFixture each(files, true);
    nlohmann::json arguments = picked;
    arguments["new_name"] = "surface";
    arguments["dry_run"] = false;
    auto applied = each.call(handle_code_rename_symbol, arguments);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(each.read("box.h"),
              "struct Box {\n  int surface() const;\n  int twice() const { return surface() * 2; }\n};\n")
        << *applied;
    EXPECT_EQ(each.read("box.cpp"), "#include \"box.h\"\nint Box::surface() const { return 1; }\n") << *applied;
    EXPECT_EQ(each.read("shape.cpp"), "int area(int w) { return w; }\nint (Box::*pick)() const = &Box::surface;\n")
        << *applied;
  }
}

// A virtual member (declared so, or beside a base or a derived class that
// declares the name) is refused, since its base and other overrides would
// keep the old name.
TEST(RenameSymbol, VirtualCppMembersAreRefusedWithNothingWritten) {
  const refactor_testing::Files cases[] = {
      {{"shape.h", "struct Shape {\n  virtual int area() const = 0;\n};\nstruct Box : Shape {\n  int area() const override;\n};\n"},
       {"box.cpp", "#include \"shape.h\"\nint Box::area() const { return 1; }\n"}},
      {{"base.h", "struct Base {\n  virtual int size() const;\n};\n"},
       {"sub.h", "#include \"base.h\"\nstruct Sub : public Base {\n  int size() const;\n};\n"},
       {"sub.cpp", "#include \"sub.h\"\nint Sub::size() const { return 2; }\n"}},
  };
  for (const auto& files : cases) {
    RefactorFixture fx(files, true);
    const std::string member = files.contains("box.cpp") ? "Box::area" : "Sub::size";
    auto preview = fx.call(handle_code_rename_symbol, {{"old_name", member}, {"new_name", "renamed"}});
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_NE(preview->find("\u274c " + member + " is virtual ("), std::string::npos) << *preview;
    auto applied =
        fx.call(handle_code_rename_symbol, {{"old_name", member}, {"new_name", "renamed"}, {"dry_run", false}});
    ASSERT_FALSE(applied) << *applied;
    EXPECT_TRUE(applied.error().ends_with("No file was written.\n")) << applied.error();
    for (const auto& [file, text] : files) EXPECT_EQ(fx.read(file), text) << file;
  }
}

// A file with its own free function of the name means that one by the
// bare name: its uses are another symbol's, not uses left for the user to
// check. A method of the name beside a call of the free function is no
// such definition.
TEST(RenameSymbol, CFamilyFilesDefiningTheirOwnBindTheNameToIt) {
  const refactor_testing::Files files = {
      {"a.cpp", "namespace {\nint helper(int x) { return x + 1; }\n}\nint use_a() { return helper(1); }\n"},
      {"b.cpp", "namespace {\nint helper(int x) { return x * 2; }\n}\nint use_b() { return helper(2); }\n"},
      {"c.cpp", "int helper(int x);\nint use_c() { return helper(3); }\n"},
  };
  RefactorFixture fx(files, true);
  auto preview = fx.call(handle_code_rename_symbol, {{"old_name", "helper"}, {"new_name", "assist"}, {"file", "a.cpp"}});
  ASSERT_TRUE(preview) << preview.error();
  for (const char* line : {"b.cpp:2, Col 4 \u2014 the file binds the name to another symbol",
                           "b.cpp:4, Col 21 \u2014 the file binds the name to another symbol",
                           "c.cpp:2, Col 21 \u2014 a use the graph does not tie to this symbol",
                           "2 uses of the name could not be tied"})
    EXPECT_NE(preview->find(line), std::string::npos) << line << "\n" << *preview;

  const refactor_testing::Files shared = {
      {"util.h", "int tally(int n);\nstruct Box { int tally(); };\n"},
      {"util.cpp", "#include \"util.h\"\nint tally(int n) { return n; }\n"},
      {"box.cpp", "#include \"util.h\"\nint Box::tally() { return ::tally(1); }\n"},
  };
  RefactorFixture fy(shared, true);
  auto applied = apply_picked(fy, "tally", "count", "util.cpp", 2);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fy.read("util.cpp"), "#include \"util.h\"\nint count(int n) { return n; }\n") << *applied;
  EXPECT_EQ(fy.read("box.cpp"), "#include \"util.h\"\nint Box::tally() { return ::count(1); }\n") << *applied;
}

}  // namespace

namespace {

// Go methods and Rust methods of inherent impls have no enclosing node:
// two methods of one name in one file, of two types, are two symbols, and
// renaming one leaves the other and its calls (the other type's method
// would no longer satisfy what its callers need).
TEST(RenameSymbol, GoAndRustMethodsOfOneFileAreTheirOwnTypes) {
  const std::string go =
      "package route\n\n"
      "type Route struct{}\ntype header struct{}\n\n"
      "func (r *Route) Match(s string) bool { return s != \"\" }\n\n"
      "func (h header) Match(s string) bool { return false }\n\n"
      "func use(r *Route) bool {\n\treturn r.Match(\"a\")\n}\n";
  const std::string rust =
      "pub struct Meters(pub f64);\npub struct Seconds(pub f64);\n\n"
      "impl Meters {\n    pub fn value(&self) -> f64 {\n        self.0\n    }\n}\n\n"
      "impl Seconds {\n    pub fn value(&self) -> f64 {\n        self.0\n    }\n}\n\n"
      "pub fn distance(d: &Meters) -> f64 {\n    d.value()\n}\n\n"
      "pub fn ratio(d: &Meters, t: &Seconds) -> f64 {\n    d.value() / t.value()\n}\n";
  RefactorFixture fx({{"route/route.go", go}, {"src/lib.rs", rust}}, true);
  auto unpicked = fx.call(handle_code_rename_symbol, {{"old_name", "value"}, {"new_name", "metres"}});
  ASSERT_TRUE(unpicked) << unpicked.error();
  EXPECT_NE(unpicked->find("2 symbols are named value; give `file` (and `line`) of the one to rename:\n"
                           "  \u2022 src/lib.rs:5 [METHOD of Meters]\n  \u2022 src/lib.rs:11 [METHOD of Seconds]\n"),
            std::string::npos)
      << *unpicked;

  auto go_applied = apply_picked(fx, "Match", "Matches", "route/route.go", 6);
  ASSERT_TRUE(go_applied) << go_applied.error();
  EXPECT_EQ(fx.read("route/route.go"),
            "package route\n\n"
            "type Route struct{}\ntype header struct{}\n\n"
            "func (r *Route) Matches(s string) bool { return s != \"\" }\n\n"
            "func (h header) Match(s string) bool { return false }\n\n"
            "func use(r *Route) bool {\n\treturn r.Matches(\"a\")\n}\n")
      << *go_applied;

  auto rust_applied = apply_picked(fx, "value", "metres", "src/lib.rs", 5);
  ASSERT_TRUE(rust_applied) << rust_applied.error();
  EXPECT_EQ(fx.read("src/lib.rs"),
            "pub struct Meters(pub f64);\npub struct Seconds(pub f64);\n\n"
            "impl Meters {\n    pub fn metres(&self) -> f64 {\n        self.0\n    }\n}\n\n"
            "impl Seconds {\n    pub fn value(&self) -> f64 {\n        self.0\n    }\n}\n\n"
            "pub fn distance(d: &Meters) -> f64 {\n    d.metres()\n}\n\n"
            "pub fn ratio(d: &Meters, t: &Seconds) -> f64 {\n    d.value() / t.value()\n}\n")
      << *rust_applied;
  // The graph ties one call of that row to each method: which is which,
  // the row cannot tell, so both are left and listed, never both edited.
  EXPECT_NE(rust_applied->find("src/lib.rs:21, Col 6 \u2014 a member of another object"), std::string::npos)
      << *rust_applied;
  EXPECT_NE(rust_applied->find("src/lib.rs:21, Col 18 \u2014 a member of another object"), std::string::npos)
      << *rust_applied;
}

}  // namespace
