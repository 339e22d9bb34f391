// The diagnostics parser's formats and edge lines, the enclosing-symbol
// locator (one-based compiler lines against stored rows, text suffixes of
// paths, innermost wins, FILE and pass nodes never named, and the narrowed
// lookup equal to a scan of every node).
#include "tools/workflow/build_diagnostics.h"

#include <gtest/gtest.h>


namespace {

using handlers_build::parse_diagnostics;
using handlers_build::SymbolLocator;

// Checks how compiler output becomes report entries and how a file and line become the name of the
// symbol around them. The locator tests build rows with `node`, turn them into a snapshot and ask
// both the narrowed lookup and the full scan: one test holds both to fixed answers, the other
// holds them to each other over many generated rows. The parser test uses a small lookup of its
// own in place of a locator, so its expected texts do not depend on the rows above.
backend::NodeRow node(std::string id, std::string name, std::string type, std::string file, std::int64_t start,
                      std::int64_t end) {
  return {std::move(id), std::move(name), std::move(type), std::move(file), start, end};
}

// Each row serves a rule: `twin` repeats the span of `inner` to make a tie, `x` starts later than
// both but has a type that is never named, and the FILE row reaches past `outer` so that some
// lines are covered by it alone. Row order matters, since ties go to the earlier row.
SymbolLocator fixture_locator() {
  // Stored rows are zero-based: `outer` spans lines 1-20, `inner` 5-8.
  std::vector<backend::NodeRow> rows = {
      node("f", "src/domain.rs", "FILE", "./src/domain.rs", 0, 40),
      node("1", "outer", "FUNCTION", "./src/domain.rs", 0, 19),
      node("2", "inner", "FUNCTION", "./src/domain.rs", 4, 7),
      node("3", "x", "variable", "./src/domain.rs", 5, 5),
      node("4", "twin", "METHOD", "./src/domain.rs", 4, 7),
      node("5", "handler", "FUNCTION", "./app/main.go", 9, 30),
      node("6", "lib_fn", "FUNCTION", "./lib.rs", 0, 3),
  };
  // The second argument is the project folder; absolute paths below it must find the stored "./"
  // paths.
  return SymbolLocator(mcp::SnapshotNodes::build(rows), "/work/project");
}

TEST(EnclosingSymbol, CompilerLinesAndPathsAgainstStoredRowsAndPaths) {
  const SymbolLocator locator = fixture_locator();
  struct Case {
    std::string file;
    std::int64_t line;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"src/domain.rs", 1, "outer (FUNCTION)"},          // row 0
      {"src/domain.rs", 5, "inner (FUNCTION)"},          // the later start wins; the tie keeps the earlier row
      {"src/domain.rs", 6, "inner (FUNCTION)"},          // never the pass's variable
      {"src/domain.rs", 9, "outer (FUNCTION)"},          // past inner's last row (7 = line 8)
      {"src/domain.rs", 21, std::nullopt},               // only the FILE node covers it
      {"/work/project/src/domain.rs", 5, "inner (FUNCTION)"},
      {"./src/domain.rs", 5, "inner (FUNCTION)"},
      {"domain.rs", 5, "inner (FUNCTION)"},              // a tail of the stored path
      {"main.rs", 5, "inner (FUNCTION)"},                // text, not components: domain.rs ends in main.rs
      {"/elsewhere/app/main.go", 10, "handler (FUNCTION)"},
      {"app/main.go", 9, std::nullopt},                  // line 9 is row 8
      {"", 2, "outer (FUNCTION)"},   // an empty path matches every node; a tie keeps the earlier row
      {"", 18, "handler (FUNCTION)"},  // across files the later start still wins
      {"lib.rs", 2, "lib_fn (FUNCTION)"},
      {"other.py", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locator.enclosing(c.file, c.line), c.expected) << c.file << ":" << c.line;
    // The scan is held to the same fixed answers, because the next test uses it as the measure for
    // the narrowed lookup.
    EXPECT_EQ(locator.enclosing_by_scan(c.file, c.line), c.expected) << c.file << ":" << c.line;
  }
}

// Compares the two lookups over 30 files with 20 symbols each, where spans overlap, nest and tie
// in ways nobody wrote out by hand.
TEST(EnclosingSymbol, NarrowedLookupEqualsTheFullScan) {
  std::vector<backend::NodeRow> rows;
  for (int file = 0; file < 30; ++file) {
    // File 10 becomes ./pkg3/m10.py, as 10 % 7 is 3; several files share each folder.
    const std::string path = "./pkg" + std::to_string(file % 7) + "/m" + std::to_string(file) + ".py";
    rows.push_back(node("f" + std::to_string(file), path, "FILE", path, 0, 200));
    for (int i = 0; i < 20; ++i) {
      // Starts jump about instead of rising with i, so a lookup cannot lean on row order. For file
      // 10 and i = 5 the start is (185 + 10) % 150 = 45 and the length 55 % 40 = 15, giving rows
      // 45 to 60.
      const int start = (i * 37 + file) % 150;
      rows.push_back(node(std::to_string(file) + ":" + std::to_string(i), "s" + std::to_string(i),
                          i % 3 ? "FUNCTION" : "CLASS", path, start, start + (i * 11) % 40));
    }
  }
  const SymbolLocator locator(mcp::SnapshotNodes::build(rows), "/r");
  // The paths cover one file, one file with its folder, a tail shared by m1, m11 and m21, the
  // empty path that matches every file, an absolute path, and no match. Lines run from -1, before
  // any row, to 197, where only the FILE rows still reach.
  for (const std::string file : {"m1.py", "pkg3/m10.py", "1.py", "", "/r/pkg0/m7.py", "nothing.py"})
    for (std::int64_t line = -1; line < 200; line += 3)
      ASSERT_EQ(locator.enclosing(file, line), locator.enclosing_by_scan(file, line)) << file << ":" << line;
}

TEST(BuildOutput, ParsedEntries) {
  const handlers_build::SymbolLookup lookup = [](std::string_view file, std::int64_t line) -> std::optional<std::string> {
    if (file == "src/main.go" && line == 12) return "run (FUNCTION)";
    return std::nullopt;
  };
  struct Case {
    std::string mode;
    std::string line;
    std::vector<std::string> expected;
  };
  // The mode chooses the format, and a line that does not fit it gives no entry: the artifact
  // message is dropped despite its "error" level, and "lines" is no known format. In cargo's JSON
  // a missing span leaves the brackets empty, and a position that is negative or not whole becomes
  // 0, so -3 and 2.5 give 0:0. In the line-based form, spaces and a plus sign around the number
  // are accepted, so " : +12 :7:" reads as 12:7.
  const std::vector<Case> cases = {
      {"cargo-json", R"({"reason":"compiler-artifact","message":{"level":"error"}})", {}},
      {"cargo-json", "not json", {}},
      {"cargo-json", R"({"reason":"compiler-message","message":{"level":"error","message":"boom","spans":[]}})",
       {"\u274C [] boom\n   "}},
      {"cargo-json", R"({"reason":"compiler-message","message":{"level":"note","message":"n"}})",
       {"\u2139\uFE0F [] n\n   "}},
      {"cargo-json",
       R"({"reason":"compiler-message","message":{"level":"warning","message":"w","spans":[{"file_name":"src/main.go","line_start":-3,"column_start":2.5}]}})",
       {"\u26A0\uFE0F [src/main.go:0:0] w\n   "}},
      {"cargo-json",
       R"({"reason":"compiler-message","message":{"level":"error","message":"e","spans":[{"file_name":"src/main.go","line_start":12,"column_start":5}]}})",
       {"\u274C [src/main.go:12:5] e in run (FUNCTION)\n   "}},
      {"line-based", "src/main.go:12:5: undefined: foo", {"\u274C src/main.go:12:5 in run (FUNCTION)\n   undefined: foo"}},
      {"line-based", " src/main.go : +12 :7:x", {"\u274C src/main.go:12:7 in run (FUNCTION)\n   x"}},
      {"line-based", "src/main.go:12:5", {}},
      // The Python syntax check's own form.
      {"line-based", "SyntaxError: src/main.go: invalid syntax (main.go, line 12)",
       {"\u274C src/main.go:12: SyntaxError in run (FUNCTION)\n   invalid syntax (main.go, line 12)"}},
      {"line-based", "SyntaxError: a.py: source code string cannot contain null bytes",
       {"\u274C a.py: SyntaxError\n   source code string cannot contain null bytes"}},
      {"line-based", "SyntaxError: no path here", {}},
      {"line-based", "src/main.go:twelve:5: x", {}},
      {"line-based", "a.c:-1:2: x", {}},
      {"line-based", "a.c:+:2: x", {}},
      // tsc's own form, which it prints on standard output.
      {"tsc", "src/main.go(12,9): error TS2322: Type 'number' is not assignable to type 'string'.",
       {"\u274C src/main.go:12:9 in run (FUNCTION)\n   error TS2322: Type 'number' is not assignable to type 'string'."}},
      {"tsc", "src/a (copy).ts(3,1): warning TS6133: 'x' is declared but never used.",
       {"\u26A0\uFE0F src/a (copy).ts:3:1\n   warning TS6133: 'x' is declared but never used."}},
      {"tsc", "Found 2 errors in the same file (f(1,2): see above).", {}},
      {"tsc", "src/a.ts(3): error TS1005: ';' expected.", {}},
      {"lines", "src/main.go:12:5: x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_diagnostics(c.line, c.mode, lookup), c.expected) << c.line;
  // Reads the symbol back out of a finished entry, so the " in name (TYPE)" ending written by the
  // parser and the form expected here must change together.
  EXPECT_EQ(handlers_build::broken_symbol_name("\u274C [a.rs:1:1] bad in parse (FUNCTION)\n   "), "parse");
  // The name starts after the first " in ", so a message with its own " in " contributes to it.
  EXPECT_EQ(handlers_build::broken_symbol_name("\u274C [a.rs:1:1] found in scope in parse (FUNCTION)\n   "),
            "scope in parse");
  // Without the ending there is no name at all, which differs from an empty one.
  EXPECT_EQ(handlers_build::broken_symbol_name("\u274C [a.rs:1:1] no suffix\n   "), std::nullopt);
}

}  // namespace
