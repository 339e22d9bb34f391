// Safe move on an indexed TypeScript fixture with the real rg: a new
// destination (dry and real runs rewrite the same importers), an alias
// kept through a split import, a folder import through index.ts, outside
// destinations refused before anything is created, and a failing write
// that puts everything back.
#include "tools/refactor/safe_move.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "snapshot/snapshot_store.h"
#include "support/npm_clients.h"
#include "tools/refactor/refactor_fixture.h"

namespace {

namespace fs = std::filesystem;
using handlers_refactor::handle_code_safe_move;
using handlers_refactor::relative_import_path;
using refactor_testing::RefactorFixture;

const refactor_testing::Files kFiles = {
    {"src/util.ts",
     "export const a = 1;\n\n/** Doubles. */\nfunction helper(x: number) {\n  return x * 2;\n}\n\nexport function keep() {\n  return 0;\n}\n"},
    {"src/app.ts", "import { helper } from './util';\nconsole.log(helper(1));\n"},
    {"src/multi.ts", "import { a, helper as h } from './util';\nconsole.log(a, h(2));\n"},
    {"src/lib/index.ts", "export function shout(s: string) {\n  return s;\n}\n"},
    {"src/user.ts", "import { shout } from './lib';\nshout('x');\n"},
};

TEST(SafeMove, RelativeImportPaths) {
  EXPECT_EQ(relative_import_path("/p/src", "/p/src/lib/util.ts"), "./lib/util");
  EXPECT_EQ(relative_import_path("/p/src", "/p/lib/util.tsx"), "../lib/util");
  EXPECT_EQ(relative_import_path("/p/src", "/p/src/util.ts"), "./util");
}

TEST(SafeMove, NewDestinationDryAndRealRunsAgree) {
  RefactorFixture fx(kFiles, true);
  auto dry = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "./src/moved/helpers.ts"}});
  ASSERT_TRUE(dry) << dry.error();
  const std::string report_head =
      "\U0001f69a SAFE MOVE \u2014 helper (src/util.ts:4) \u2192 src/moved/helpers.ts\n";
  EXPECT_TRUE(dry->starts_with(report_head + "Mode: DRY RUN\n  source span: lines 3..6 (4 lines including doc/decorators)\n"))
      << *dry;
  EXPECT_NE(dry->find("    - src/app.ts: rewrite path: ./util \u2192 ./moved/helpers\n"), std::string::npos) << *dry;
  EXPECT_NE(dry->find("    - src/multi.ts: split import: keep { a } on './util', add { helper } from './moved/helpers'\n"),
            std::string::npos);
  EXPECT_NE(dry->find("destination 'src/moved/helpers.ts' will be created"), std::string::npos);
  EXPECT_FALSE(fs::exists(fx.root() / "src/moved"));

  auto real = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "src/moved/helpers.ts"}, {"dry_run", false}});
  ASSERT_TRUE(real) << real.error();
  EXPECT_NE(real->find("  importers to rewrite: 2\n"), std::string::npos) << *real;
  EXPECT_TRUE(real->ends_with("\n\u2705 Applied: 4 files updated (src, dst, 2 importers).\n"));
  EXPECT_EQ(fx.read("src/moved/helpers.ts"),
            "\n\n/** Doubles. */\nexport function helper(x: number) {\n  return x * 2;\n}\n");
  EXPECT_EQ(fx.read("src/util.ts"), "export const a = 1;\n\nexport function keep() {\n  return 0;\n}\n");
  EXPECT_EQ(fx.read("src/app.ts"), "import { helper } from './moved/helpers';\nconsole.log(helper(1));\n");
  EXPECT_EQ(fx.read("src/multi.ts"),
            "import { a } from './util';\nimport { helper as h } from './moved/helpers';\nconsole.log(a, h(2));\n");
}

TEST(SafeMove, FolderImportThroughIndex) {
  RefactorFixture fx(kFiles, true);
  auto real = fx.call(handle_code_safe_move, {{"name", "shout"}, {"to", "src/shout.ts"}, {"dry_run", false}});
  ASSERT_TRUE(real) << real.error();
  EXPECT_EQ(fx.read("src/user.ts"), "import { shout } from './shout';\nshout('x');\n");
}

TEST(SafeMove, RefusalsCreateNothing) {
  RefactorFixture fx(kFiles, true);
  struct Case {
    nlohmann::json args;
    std::string error_start;
  };
  const Case cases[] = {
      {{{"to", "x.ts"}}, "Missing name"},
      {{{"name", "helper"}}, "Missing to"},
      {{{"name", "helper"}, {"to", "../out/x.ts"}, {"dry_run", false}}, "Refused: ../out/x.ts: path is outside"},
      {{{"name", "helper"}, {"to", "new/x.py"}, {"dry_run", false}}, "Destination must be a TS/JS file (new/x.py)"},
      {{{"name", "helper"}, {"to", "src/util.ts"}}, "Source and destination are the same file: src/util.ts"},
      {{{"name", "nothing"}, {"to", "new/x.ts"}, {"dry_run", false}}, "Symbol 'nothing' not found in TS/JS files."},
  };
  for (const Case& c : cases) {
    auto r = fx.call(handle_code_safe_move, c.args);
    ASSERT_FALSE(r) << c.args;
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
  }
  EXPECT_FALSE(fs::exists(fx.root() / "new"));
  EXPECT_FALSE(fs::exists(fx.outside() / "out"));
  fx.write(".cvn/profile.json", R"([{"type":"danger_zone","config":{"patterns":["src/multi.ts"]}}])");
  auto guarded = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "new/x.ts"}, {"dry_run", false}});
  ASSERT_FALSE(guarded);
  EXPECT_TRUE(guarded.error().starts_with("Refused: danger zone violation")) << guarded.error();
  EXPECT_FALSE(fs::exists(fx.root() / "new"));
}

TEST(SafeMove, FailingSourceWritePutsEverythingBack) {
  RefactorFixture fx(kFiles, true);
  snapshot::set_write_fault_for_testing([](const fs::path& target) -> std::optional<std::string> {
    if (target.filename() == "util.ts") return "disk full";
    return std::nullopt;
  });
  auto r = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "src/moved/helpers.ts"}, {"dry_run", false}});
  snapshot::set_write_fault_for_testing(nullptr);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("write src/util.ts: disk full (every file written was put back)"), std::string::npos)
      << r.error();
  for (const auto& [rel, content] : kFiles) EXPECT_EQ(fx.read(rel), content) << rel;
  EXPECT_FALSE(fs::exists(fx.root() / "src/moved"));
}

// A barrel's re-export is an importer like any other; the lines around a
// rewritten statement stay as they were; a source that still calls the
// moved function imports it from its new file. Without a configured type
// check the move re-parses what it wrote and checks the imports.
TEST(SafeMove, ReExportsBlankLinesAndTheSourceOwnUse) {
  RefactorFixture fx(
      {{"src/internal/util/identity.ts",
        "export function identity<T>(x: T): T {\n  return x;\n}\n\nexport function twice<T>(x: T) {\n"
        "  return [identity(x), identity(x)];\n}\n"},
       {"src/index.ts", "export { identity } from './internal/util/identity';\nexport { run } from './run';\n"},
       {"src/run.ts",
        "import { identity, twice } from './internal/util/identity.js';\n\nexport function run() {\n"
        "  return twice(identity(1));\n}\n"}},
      true);
  auto real = fx.call(handle_code_safe_move,
                      {{"name", "identity"}, {"to", "src/internal/util/fn.ts"}, {"dry_run", false}});
  ASSERT_TRUE(real) << real.error();
  EXPECT_NE(real->find("    - src/index.ts: rewrite path: ./internal/util/identity \u2192 ./internal/util/fn\n"),
            std::string::npos)
      << *real;
  EXPECT_NE(real->find("  source still uses identity: adds import { identity } from './fn'\n"), std::string::npos);
  EXPECT_NE(real->find("  verified: the rewritten files parse and import identity from its new file (no type check "
                       "configured)\n"),
            std::string::npos)
      << *real;
  EXPECT_EQ(fx.read("src/index.ts"), "export { identity } from './internal/util/fn';\nexport { run } from './run';\n");
  EXPECT_EQ(fx.read("src/run.ts"),
            "import { twice } from './internal/util/identity.js';\nimport { identity } from './internal/util/fn.js';\n"
            "\nexport function run() {\n  return twice(identity(1));\n}\n");
  EXPECT_EQ(fx.read("src/internal/util/identity.ts"),
            "import { identity } from './fn';\n\nexport function twice<T>(x: T) {\n  return [identity(x), identity(x)];\n}\n");
}

// A move into a file that imports the symbol from its old home drops that
// import (or that name of it): the block's own declaration would clash.
TEST(SafeMove, IntoAFileThatImportsTheSymbolDropsItsImport) {
  struct Case {
    const char* import_line;
    const char* kept_line;  // what stays of the import; empty: nothing
  };
  const Case cases[] = {{"import { helper } from './util';\n", ""},
                        {"import { a, helper } from './util';\n", "import { a } from './util';\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.import_line);
    RefactorFixture fx({{"src/util.ts", "export const a = 1;\n\nexport function helper(x: number) {\n  return x * 2;\n}\n"},
                        {"src/app.ts", std::string(c.import_line) + "export const twice = helper(a);\n"},
                        {"src/other.ts", "import { helper } from './util';\nhelper(3);\n"}},
                       true);
    auto dry = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "src/app.ts"}});
    ASSERT_TRUE(dry) << dry.error();
    EXPECT_NE(dry->find("  destination imported helper from './util': that import is dropped\n"), std::string::npos)
        << *dry;
    auto real = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "src/app.ts"}, {"dry_run", false}});
    ASSERT_TRUE(real) << real.error();
    EXPECT_EQ(fx.read("src/app.ts"), std::string(c.kept_line) +
                                         "export const twice = helper(a);\n\nexport function helper(x: number) {\n"
                                         "  return x * 2;\n}\n");
    EXPECT_EQ(fx.read("src/other.ts"), "import { helper } from './app';\nhelper(3);\n");
    EXPECT_EQ(fx.read("src/util.ts"), "export const a = 1;\n");
  }
}

// What the moved function takes from its old file comes along as imports
// (the file's exported names, its own imports pointed from the new
// folder); a name the file does not export refuses the move, and a local of
// the name needs nothing.
TEST(SafeMove, WhatTheMovedCodeUsesFromItsFileComesAlongOrRefusesTheMove) {
  const refactor_testing::Files files = {
      {"src/lib/types.ts", "export interface Point { x: number }\nexport const ORIGIN: Point = { x: 0 };\n"},
      {"src/geo.ts",
       "import { Point, ORIGIN as ZERO } from './lib/types';\nimport * as path from 'path';\n\nexport const SCALE = 2;\n\n"
       "function secret(n: number) {\n  return n;\n}\n\n"
       "export function dist(p: Point = ZERO) {\n  return p.x * SCALE + path.sep.length;\n}\n\n"
       "export function hidden(p: Point) {\n  return secret(p.x);\n}\n\n"
       "export function loner(n: number) {\n  const SCALE = 5;\n  return n * SCALE;\n}\n"},
      {"src/out/m.ts", "export const placeholder = 0;\n"},
  };
  {
    RefactorFixture fx(files, true);
    auto moved = fx.call(handle_code_safe_move, {{"name", "dist"}, {"to", "src/out/m.ts"}, {"dry_run", false}});
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(fx.read("src/out/m.ts"),
              "import { Point } from '../lib/types';\nimport { ORIGIN as ZERO } from '../lib/types';\n"
              "import * as path from 'path';\nimport { SCALE } from '../geo';\nexport const placeholder = 0;\n\n"
              "export function dist(p: Point = ZERO) {\n  return p.x * SCALE + path.sep.length;\n}\n");
    EXPECT_NE(moved->find("  dist uses what its old file binds: adds import { SCALE } from '../geo'; to src/out/m.ts\n"),
              std::string::npos)
        << *moved;
  }
  {
    RefactorFixture fx(files, true);
    auto moved = fx.call(handle_code_safe_move, {{"name", "loner"}, {"to", "src/out/m.ts"}, {"dry_run", false}});
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(fx.read("src/out/m.ts"), "export const placeholder = 0;\n\nexport function loner(n: number) {\n"
                                       "  const SCALE = 5;\n  return n * SCALE;\n}\n");
  }
  RefactorFixture fx(files, true);
  const std::string refusal =
      "\u274c hidden uses 1 name of src/geo.ts that the destination could not import:\n"
      "    - secret (line 6: not exported)\n  Export them (or move them too) first.\n";
  auto dry = fx.call(handle_code_safe_move, {{"name", "hidden"}, {"to", "src/out/m.ts"}});
  ASSERT_TRUE(dry) << dry.error();
  EXPECT_NE(dry->find(refusal + "Applying this move would be refused.\n"), std::string::npos) << *dry;
  auto moved = fx.call(handle_code_safe_move, {{"name", "hidden"}, {"to", "src/out/m.ts"}, {"dry_run", false}});
  ASSERT_FALSE(moved) << *moved;
  EXPECT_NE(moved.error().find(refusal + "No file was written.\n"), std::string::npos) << moved.error();
  for (const auto& [file, text] : files) EXPECT_EQ(fx.read(file), text) << file;
}

// The move cuts the rows the graph gives the function: a file edited since
// it was indexed (lines added above, the function grown or gone) is refused
// with nothing written, since those rows now hold the user's other code.
// Once indexed again the move goes ahead.
TEST(SafeMove, AFileEditedSinceItWasIndexedIsRefusedWithNothingWritten) {
  const std::string util = kFiles.at("src/util.ts");
  struct Case {
    std::string edited;
    std::string now;  // what the refusal says of the file
  };
  const Case cases[] = {
      {"export function fresh() {\n  return 2;\n}\n\n" + util, "it has helper at lines 8..10 now"},
      {"export const a = 1;\n\n/** Doubles. */\nfunction helper(x: number) {\n  const y = x;\n  return y * 2;\n}\n",
       "it has helper at lines 4..7 now"},
      {"export const a = 1;\n\nexport function keep() {\n  return 0;\n}\n", "it no longer declares helper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edited);
    RefactorFixture fx(kFiles, true);
    fx.write("src/util.ts", c.edited);
    auto moved = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "src/dest.ts"}, {"dry_run", false}});
    ASSERT_FALSE(moved) << *moved;
    EXPECT_EQ(moved.error(), "src/util.ts changed since it was indexed: the graph has helper at lines 4..6, but " +
                                 c.now +
                                 ". Nothing was written; try again once the index has taken the change in (the "
                                 "watcher does within seconds; `cvn index` otherwise).");
    EXPECT_EQ(fx.read("src/util.ts"), c.edited);
    EXPECT_EQ(fx.read("src/app.ts"), kFiles.at("src/app.ts"));
    EXPECT_FALSE(fx.exists("src/dest.ts"));
  }
  RefactorFixture fx(kFiles, true);
  refactor_testing::Files edited = kFiles;
  edited["src/util.ts"] = cases[0].edited;
  fx.write("src/util.ts", cases[0].edited);
  fx.index(edited);
  auto moved = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "src/dest.ts"}, {"dry_run", false}});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(fx.read("src/util.ts"), "export function fresh() {\n  return 2;\n}\n\nexport const a = 1;\n\nexport function keep() {\n  return 0;\n}\n");
}

// Uses the move cannot point at the new file (require(), a namespace
// import) are listed in the preview and refuse the move with nothing
// written; a CommonJS export that nothing else takes moves with its body
// untouched (no `export` put before a line inside it).
TEST(SafeMove, TakersItCannotRewriteRefuseTheMove) {
  const std::string util =
      "exports.etag = function(val) {\n  var fn;\n  fn = val;\n  return fn;\n};\n\nexports.other = 1;\n";
  struct Case {
    const char* file;
    const char* text;
    const char* line;  // the listed place
  };
  const Case cases[] = {
      {"lib/app.js", "var etag = require('./util').etag;\netag(1);\n", "lib/app.js:1"},
      {"lib/app.js", "var other = require('./util').other;\nconst { etag } = require('./util');\netag(1);\n",
       "lib/app.js:2"},
      {"lib/app.js", "const util = require('./util.js');\nutil.etag(1);\n", "lib/app.js:1"},
      {"lib/app.ts", "import * as util from './util';\nutil.etag(1);\n", "lib/app.ts:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RefactorFixture fx({{"lib/util.js", util}, {"lib/dest.js", "exports.x = 1;\n"}, {c.file, c.text}}, true);
    auto dry = fx.call(handle_code_safe_move, {{"name", "etag"}, {"to", "lib/dest.js"}});
    ASSERT_TRUE(dry) << dry.error();
    EXPECT_NE(dry->find(fmt::format("\u274c 1 place takes etag from lib/util.js in a form the move does not rewrite "
                                    "(require(), import * as), and would still look for it there:\n    - {}\n",
                                    c.line)),
              std::string::npos)
        << *dry;
    EXPECT_NE(dry->find("Applying this move would be refused.\n"), std::string::npos);
    auto real = fx.call(handle_code_safe_move, {{"name", "etag"}, {"to", "lib/dest.js"}, {"dry_run", false}});
    ASSERT_FALSE(real) << *real;
    EXPECT_TRUE(real.error().ends_with("No file was written.\n")) << real.error();
    EXPECT_EQ(fx.read("lib/util.js"), util);
    EXPECT_EQ(fx.read("lib/dest.js"), "exports.x = 1;\n");
  }

  RefactorFixture alone({{"lib/util.js", util}, {"lib/dest.js", "exports.x = 1;\n"},
                         {"lib/app.js", "var other = require('./util').other;\n"}},
                        true);
  auto moved = alone.call(handle_code_safe_move, {{"name", "etag"}, {"to", "lib/dest.js"}, {"dry_run", false}});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(alone.read("lib/dest.js"),
            "exports.x = 1;\n\nexports.etag = function(val) {\n  var fn;\n  fn = val;\n  return fn;\n};\n");
  EXPECT_EQ(alone.read("lib/util.js"), "\nexports.other = 1;\n");
}

// A file importing the symbol by name from a barrel that re-exports the
// source whole keeps it only when the barrel re-exports the destination
// too: otherwise the move is refused before anything is written (with no
// type check to catch it, it broke every such importer and said the symbol
// was internal to its file).
TEST(SafeMove, ImportersThroughABarrelKeepTheSymbolOrRefuseTheMove) {
  const refactor_testing::Files files = {
      {"src/utils/common.ts", "export function isFrozen(x: object) {\n  return Object.isFrozen(x);\n}\n"},
      {"src/utils/env.ts", "export const NOTHING = 1;\n"},
      {"src/internal.ts", "export * from \"./utils/env\"\nexport * from \"./utils/common\"\n"},
      {"src/core/current.ts", "import {\n\tNOTHING,\n\tisFrozen\n} from \"../internal\"\nisFrozen({});\n"}};
  RefactorFixture fx(files, true);
  auto refused = fx.call(handle_code_safe_move, {{"name", "isFrozen"}, {"to", "src/utils/fresh.ts"}, {"dry_run", false}});
  ASSERT_FALSE(refused) << *refused;
  EXPECT_NE(refused.error().find("\u274c 1 place takes isFrozen through a file that re-exports src/utils/common.ts "
                                 "whole but not src/utils/fresh.ts, and would find no isFrozen there after the move:\n"
                                 "    - src/core/current.ts:1 (through src/internal.ts)\n"),
            std::string::npos)
      << refused.error();
  EXPECT_EQ(refused.error().find("internal to its file"), std::string::npos) << refused.error();
  for (const auto& [rel, content] : files) EXPECT_EQ(fx.read(rel), content) << rel;
  EXPECT_FALSE(fs::exists(fx.root() / "src/utils/fresh.ts"));

  auto kept = fx.call(handle_code_safe_move, {{"name", "isFrozen"}, {"to", "src/utils/env.ts"}, {"dry_run", false}});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_NE(kept->find("    - src/core/current.ts:1 (through src/internal.ts): unchanged, its barrel re-exports "
                       "src/utils/env.ts too\n"),
            std::string::npos)
      << *kept;
  EXPECT_EQ(fx.read("src/core/current.ts"), files.at("src/core/current.ts"));
  EXPECT_NE(fx.read("src/utils/env.ts").find("export function isFrozen"), std::string::npos);
}

// Barrels re-exporting barrels are followed to any depth, a cycle of them
// included: an importer two barrels away was neither rewritten nor listed,
// and a move to a file no barrel re-exports broke it while calling the
// symbol internal to its file.
TEST(SafeMove, BarrelsOfBarrelsAreFollowedToAnyDepth) {
  const refactor_testing::Files files = {
      {"src/utils/common.ts", "export function isFrozen(x: object) {\n  return Object.isFrozen(x);\n}\n"},
      {"src/utils/env.ts", "export const NOTHING = 1;\n"},
      {"src/internal.ts", "export * from \"./utils/env\"\nexport * from \"./utils/common\"\nexport * from \"./api\"\n"},
      {"src/api.ts", "export * from \"./internal\"\n"},
      {"src/extra/check.ts", "import { isFrozen } from \"../api\"\nisFrozen({});\n"}};
  struct Case {
    const char* to;
    const char* listed;  // the importer's line in the report
    bool moves;
  };
  const Case cases[] = {
      {"src/utils/fresh.ts",
       "\u274c 1 place takes isFrozen through a file that re-exports src/utils/common.ts whole but not "
       "src/utils/fresh.ts, and would find no isFrozen there after the move:\n"
       "    - src/extra/check.ts:1 (through src/api.ts)\n",
       false},
      {"src/utils/env.ts",
       "    - src/extra/check.ts:1 (through src/api.ts): unchanged, its barrel re-exports src/utils/env.ts too\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    RefactorFixture fx(files, true);
    auto moved = fx.call(handle_code_safe_move, {{"name", "isFrozen"}, {"to", c.to}, {"dry_run", false}});
    ASSERT_EQ(bool(moved), c.moves) << (moved ? *moved : moved.error());
    const std::string report = moved ? *moved : moved.error();
    EXPECT_NE(report.find(c.listed), std::string::npos) << report;
    EXPECT_EQ(report.find("internal to its file"), std::string::npos) << report;
    EXPECT_EQ(fx.read("src/extra/check.ts"), files.at("src/extra/check.ts"));
    EXPECT_EQ(fx.exists("src/utils/fresh.ts"), false);
  }
}

// A name the moved code imports through a barrel that leads to the
// destination's own export of it is that very declaration: the move goes
// ahead with no import of it (it was refused as a clash). A destination
// name of its own that the import does not lead to still refuses it.
TEST(SafeMove, ANameImportedFromTheDestinationIsNoClash) {
  struct Case {
    const char* from;  // where the source takes DRAFT_STATE
    bool moves;
  };
  const Case cases[] = {
      {"../internal", true},
      // The destination's DRAFT_STATE is another declaration of the name.
      {"./state", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    const std::string common = fmt::format(
        "import {{ DRAFT_STATE }} from \"{}\"\nimport {{ NOTHING }} from \"../internal\"\n\n"
        "export function strip(base: any) {{\n  delete base[DRAFT_STATE]\n  return base === NOTHING ? undefined : base\n}}\n",
        c.from);
    const std::string env = "export const DRAFT_STATE: unique symbol = Symbol.for(\"s\")\n";
    RefactorFixture fx({{"src/utils/common.ts", common},
                        {"src/utils/env.ts", env},
                        {"src/utils/state.ts", "export const DRAFT_STATE = 2\n"},
                        {"src/utils/nothing.ts", "export const NOTHING = 1\n"},
                        {"src/internal.ts", "export * from \"./utils/env\"\nexport * from \"./utils/common\"\n"
                                            "export * from \"./utils/nothing\"\n"}},
                       true);
    auto moved = fx.call(handle_code_safe_move, {{"name", "strip"}, {"to", "src/utils/env.ts"}, {"dry_run", false}});
    ASSERT_EQ(bool(moved), c.moves) << (moved ? *moved : moved.error());
    if (!c.moves) {
      EXPECT_NE(moved.error().find("    - DRAFT_STATE (line 1: the destination has a DRAFT_STATE of its own)\n"),
                std::string::npos)
          << moved.error();
      EXPECT_EQ(fx.read("src/utils/common.ts"), common);
      EXPECT_EQ(fx.read("src/utils/env.ts"), env);
      continue;
    }
    EXPECT_EQ(fx.read("src/utils/env.ts"),
              "import { NOTHING } from '../internal';\n" + env +
                  "\nexport function strip(base: any) {\n  delete base[DRAFT_STATE]\n  return base === NOTHING ? "
                  "undefined : base\n}\n");
  }
}

// With a tsconfig.json and the project's own tsc, a move that leaves a new
// type error is put back: here a star barrel no longer carries the symbol.
TEST(SafeMove, NewTypeErrorsRollTheMoveBack) {
  if (auto missing = testing_support::missing_npm_packages({"typescript"})) GTEST_SKIP() << *missing;
  const refactor_testing::Files files = {
      {"tsconfig.json", R"({"compilerOptions": {"strict": true, "noEmit": true}, "include": ["src"]})"},
      {"src/util.ts", "export function helper(x: number) {\n  return x * 2;\n}\n"},
      {"src/index.ts", "export * from './util';\n"},
      // A namespace import, which only the type check sees lose the name.
      {"src/app.ts", "import * as all from './index';\nconsole.log(all.helper(1));\n"}};
  RefactorFixture fx(files, true);
  fs::create_directories(fx.root() / "node_modules/.bin");
  fs::create_symlink(testing_support::npm_folder() / "node_modules/typescript/bin/tsc", fx.root() / "node_modules/.bin/tsc");
  auto moved = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "src/helpers.ts"}, {"dry_run", false}});
  ASSERT_FALSE(moved) << *moved;
  EXPECT_TRUE(moved.error().starts_with("Move of helper rolled back: the project no longer checks after the rewrite "
                                        "(1 problem):\n  src/app.ts("))
      << moved.error();
  EXPECT_NE(moved.error().find("error TS2339"), std::string::npos) << moved.error();
  EXPECT_TRUE(moved.error().ends_with("(every file written was put back)")) << moved.error();
  for (const auto& [rel, content] : files) EXPECT_EQ(fx.read(rel), content) << rel;
  EXPECT_FALSE(fs::exists(fx.root() / "src/helpers.ts"));

  // The same move with the barrel exporting the new file too checks clean.
  fx.write("src/index.ts", "export * from './util';\nexport * from './helpers';\n");
  fx.write("src/helpers.ts", "");
  auto clean = fx.call(handle_code_safe_move, {{"name", "helper"}, {"to", "src/helpers.ts"}, {"dry_run", false}});
  ASSERT_TRUE(clean) << clean.error();
  EXPECT_NE(clean->find("/tsc --noEmit found no new errors\n"), std::string::npos) << *clean;
}

}  // namespace
