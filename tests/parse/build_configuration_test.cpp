// A configured C tree's conditions: which a Kconfig build decides, and the
// text its graph is read from, with the branches it leaves out blanked.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/build_configuration.h"
#include "parse/header_macros.h"
#include "parse/parse_source_file.h"

namespace {

parser::BuildConfiguration configuration() {
  auto read = parser::read_autoconf(
      "/* Automatically generated file; DO NOT EDIT. */\n#define CONFIG_SYSFS 1\n#define CONFIG_64BIT 1\n"
      "#define CONFIG_GENERIC_IOMAP 1\n#define CONFIG_USB_MODULE 1\n#define CONFIG_NR_CPUS 8192\n"
      "#define CONFIG_LOCALVERSION \"\"\n#define CONFIG_PHYSICAL_ALIGN 0x200000\n");
  EXPECT_TRUE(read);
  return read.value_or(parser::BuildConfiguration{});
}

TEST(BuildConfiguration, DecidesTheConditionsThatTestOnlyItsValues) {
  const parser::BuildConfiguration values = configuration();
  struct Case {
    const char* expression;
    std::optional<bool> holds;
  };
  for (const Case& c : std::vector<Case>{
           {"defined(CONFIG_SYSFS)", true},
           {"defined CONFIG_OF", false},
           {"!defined(CONFIG_OF) && defined(CONFIG_SYSFS)", true},
           {"IS_ENABLED(CONFIG_USB)", true},
           {"IS_BUILTIN(CONFIG_USB)", false},
           {"IS_MODULE(CONFIG_USB)", true},
           {"defined(CONFIG_USB)", false},  // a module's option is CONFIG_USB_MODULE
           {"IS_REACHABLE(CONFIG_USB)", std::nullopt},  // hangs on whether the unit is a module
           {"IS_REACHABLE(CONFIG_SYSFS)", true},
           {"CONFIG_SYSFS", true},
           {"CONFIG_OF", false},
           {"CONFIG_NR_CPUS > 1", true},
           {"NR_CPUS == 1", false},
           {"CONFIG_PHYSICAL_ALIGN == 0x200000", true},
           {"BITS_PER_LONG == 32", false},
           {"MAX_NUMNODES > 1", false},  // no CONFIG_NODES_SHIFT: one node
           {"(BITS_PER_LONG < 64) || defined(CONFIG_OF)", false},
           {"0", false},
           {"defined(__KERNEL__)", std::nullopt},
           {"defined(CONFIG_OF) && defined(__KERNEL__)", false},
           {"defined(CONFIG_SYSFS) || defined(MODULE)", true},
           {"defined(CONFIG_SYSFS) && defined(MODULE)", std::nullopt},
           {"CONFIG_LOCALVERSION == 0", std::nullopt},
           {"CONFIG_NR_CPUS + 1 > 2", std::nullopt},
           {"LINUX_VERSION_CODE >= 0x60100", std::nullopt},
           {"defined(", std::nullopt},
           {"", std::nullopt},
       }) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(parser::condition_holds(c.expression, values), c.holds);
  }
  // A NUMA build's nodemask.h reads `MAX_NUMNODES` as `1 << CONFIG_NODES_SHIFT`.
  const auto numa = parser::read_autoconf("#define CONFIG_64BIT 1\n#define CONFIG_NODES_SHIFT 10\n");
  ASSERT_TRUE(numa);
  EXPECT_EQ(parser::condition_holds("MAX_NUMNODES > 1", *numa), true);
  EXPECT_EQ(parser::condition_holds("MAX_NUMNODES == 1024 && NODES_SHIFT == 10", *numa), true);
  EXPECT_FALSE(parser::read_autoconf("#define FOO 1\n"));

  // A tree with no configuration is read as a 64-bit Linux build's, and
  // that alone: its word size and the host macros of its compiler.
  const parser::BuildConfiguration& facts = parser::word_size_facts();
  for (const Case& c : std::vector<Case>{{"BITS_PER_LONG == 32", false},
                                         {"BITS_PER_LONG == 64 && IS_ENABLED(CONFIG_64BIT)", true},
                                         {"!defined(CONFIG_64BIT)", false},
                                         {"defined(CONFIG_OF)", std::nullopt},
                                         {"IS_ENABLED(CONFIG_OF)", std::nullopt},
                                         {"CONFIG_OF", std::nullopt},
                                         {"defined(CONFIG_OF) || BITS_PER_LONG == 64", true},
                                         {"NR_CPUS == 1", std::nullopt},
                                         {"defined(__APPLE__) && defined(__MACH__)", false},
                                         {"defined(_WIN32) || defined(USE_FAST)", std::nullopt},
                                         {"_WIN32", false},
                                         {"defined(WIN32) && !defined(MSDOS)", false},
                                         {"(defined(_WIN32) || defined(_WIN32_WCE)) && !defined(EFIX64)", false},
                                         {"!defined(_MSC_VER) && defined(__linux__)", true},
                                         {"defined(__linux__) && USE_FAST", std::nullopt},
                                         {"defined(__FreeBSD__) || defined(__sun)", false}}) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(parser::condition_holds(c.expression, facts), c.holds);
  }
  EXPECT_FALSE(parser::without_left_out_branches("#ifndef CONFIG_OF\nint f(void);\n#endif\n", facts));
  EXPECT_EQ(parser::left_out_rows("#ifdef _WIN32\nint f(void);\n#else\nint g(void);\n#endif\n"
                                  "#ifndef __unix__\nint h(void);\n#endif\n",
                                  facts),
            (std::vector<std::uint64_t>{1, 6}));
  // (A configured tree's values are its whole word: no host macro is assumed there.)
  const auto configured = parser::read_autoconf("#define CONFIG_64BIT 1\n");
  ASSERT_TRUE(configured);
  EXPECT_EQ(parser::condition_holds("defined(_WIN32)", *configured), std::nullopt);
}

// A C++ source's own build: a switch it tests and never defines is off; one
// it defines anywhere, a compiler's `__` name and a value test stay unknown.
TEST(BuildConfiguration, SwitchesASourceNeverDefinesAreOffInItsOwnBuild) {
  const std::string source =
      "#ifndef BT_SCALAR_H\n#define BT_SCALAR_H\n#if defined(BT_USE_DOUBLE_PRECISION) || defined BT_FORCE\n"
      "#endif\n#ifdef USE_SSE\n#endif\n  #  if defined(__cplusplus) && !defined(NO_NEON) && LEVEL > 2\n#endif\n"
      "#ifdef DEFINED_LATER\n#endif\n#define DEFINED_LATER 1\n// #ifdef IN_A_COMMENT_LINE\n";
  const parser::BuildConfiguration facts = parser::unset_switch_facts(source);
  struct Case {
    const char* expression;
    std::optional<bool> holds;
  };
  for (const Case& c : std::vector<Case>{{"defined(BT_USE_DOUBLE_PRECISION) || defined(BT_FORCE)", false},
                                         {"!defined(USE_SSE)", true},
                                         {"defined(NO_NEON)", false},
                                         {"defined(__cplusplus)", std::nullopt},
                                         {"defined(BT_SCALAR_H)", std::nullopt},
                                         {"defined(DEFINED_LATER)", std::nullopt},
                                         {"defined(_WIN32)", false},
                                         {"defined(OTHER)", std::nullopt}}) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(parser::condition_holds(c.expression, facts), c.holds);
  }
}

TEST(BuildConfiguration, BlanksTheBranchesTheBuildLeavesOutAndKeepsEveryOffset) {
  const std::string source =
      "#ifdef CONFIG_SYSFS\n"
      "int sysfs_emit(char *buf);\n"
      "#else\n"
      "static inline int sysfs_emit(char *buf) { return 0; }\n"
      "#endif\n"
      "#ifndef CONFIG_GENERIC_IOMAP\n"
      "#include <asm/fallback.h>\n"
      "static inline int ioread32(void *p) { return 0; }\n"
      "#endif\n"
      "#if BITS_PER_LONG == 32\n"
      "static inline long ino(void) { return 32; }\n"
      "#elif defined(__KERNEL__)\n"
      "static inline long ino(void) { return 64; }\n"
      "#else\n"
      "static inline long ino(void) { return 0; }\n"
      "#endif\n"
      "#if defined(CONFIG_OF) && \\\n    defined(CONFIG_SYSFS)\n"
      "#ifdef __KERNEL__\n"
      "int of_node_put(void);\n"
      "#endif\n"
      "#endif\n"
      "/*\n#ifdef CONFIG_OF\n*/\n"
      "int kept(void);\n";
  const auto rows = [&](const std::optional<std::string>& blanked) {
    EXPECT_TRUE(blanked);
    std::vector<std::string> lines;
    if (!blanked) return lines;
    EXPECT_EQ(blanked->size(), source.size());
    for (std::size_t at = 0; at <= blanked->size();) {
      std::size_t end = blanked->find('\n', at);
      if (end == std::string::npos) end = blanked->size();
      lines.push_back(std::string(*blanked, at, end - at).find_first_not_of(' ') == std::string::npos
                          ? ""
                          : std::string(*blanked, at, end - at));
      at = end + 1;
    }
    return lines;
  };
  const std::vector<std::string> lines = rows(parser::without_left_out_branches(source, configuration()));
  const std::vector<std::string> expected{
      "#ifdef CONFIG_SYSFS", "int sysfs_emit(char *buf);", "#else", "", "#endif",
      "#ifndef CONFIG_GENERIC_IOMAP", "", "", "#endif",
      // An unknown branch after a left-out one is kept, and so is the
      // `#else` after it: either may be compiled.
      "#if BITS_PER_LONG == 32", "", "#elif defined(__KERNEL__)", "static inline long ino(void) { return 64; }",
      "#else", "static inline long ino(void) { return 0; }", "#endif",
      "#if defined(CONFIG_OF) && \\", "    defined(CONFIG_SYSFS)", "#ifdef __KERNEL__", "", "#endif", "#endif",
      "/*", "#ifdef CONFIG_OF", "*/", "int kept(void);", ""};
  EXPECT_EQ(lines, expected);
  // As the build compiles it: a conditional decided whole has no
  // directive left (nor one inside a left-out branch); one with a test
  // the configuration cannot decide keeps all of its own.
  const std::vector<std::string> compiled{
      "", "int sysfs_emit(char *buf);", "", "", "", "", "", "", "",
      "#if BITS_PER_LONG == 32", "", "#elif defined(__KERNEL__)", "static inline long ino(void) { return 64; }",
      "#else", "static inline long ino(void) { return 0; }", "#endif",
      "", "", "", "", "", "", "/*", "#ifdef CONFIG_OF", "*/", "int kept(void);", ""};
  EXPECT_EQ(rows(parser::as_the_build_compiles(source, configuration())), compiled);

  // What no branch of the build's choice touches is read as it is.
  EXPECT_FALSE(parser::without_left_out_branches("#ifdef __KERNEL__\nint f(void);\n#endif\n", configuration()));
}

TEST(BuildConfiguration, AConfiguredParseHasNoDefinitionOrCallOfALeftOutBranch) {
  const std::string source =
      "#ifdef CONFIG_OF\nstatic inline int probe(void) { return of_probe(); }\n#else\n"
      "static inline int probe(void) { return plain_probe(); }\n#endif\n";
  const parser::BuildConfiguration values = configuration();
  parser::ParserCache cache;
  parser::SyntaxTree tree;
  auto configured = parser::parse_source_file(cache, "./include/probe.h", source, tree, &values);
  auto plain = parser::parse_source_file(cache, "./include/probe.h", source, tree);
  ASSERT_TRUE(configured && plain);
  auto rows = [](const parser::ParsedFile& file) {
    std::vector<std::uint64_t> found;
    for (const auto& e : file.entities)
      if (e.name == "probe") found.push_back(e.start_line);
    return found;
  };
  auto callees = [](const parser::ParsedFile& file) {
    std::vector<std::string> found;
    for (const auto& call : file.calls) found.push_back(call.callee);
    return found;
  };
  EXPECT_EQ(rows(*plain), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(rows(*configured), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(callees(*plain), (std::vector<std::string>{"of_probe", "plain_probe"}));
  EXPECT_EQ(callees(*configured), (std::vector<std::string>{"plain_probe"}));
}

// The lines a configured build compiles by the configuration's word: inside
// a branch of a test it decides, every test around them decided (the
// include guard aside); a header's `static` functions there are listed in
// its FILE node's text, for the resolver to take them over a source's
// definition that build leaves out.
TEST(BuildConfiguration, TheLinesABuildCompilesByTheConfigurationsWord) {
  const parser::BuildConfiguration values = configuration();
  const std::string header =
      "#ifndef _KCSAN_H\n#define _KCSAN_H\n#ifdef CONFIG_KCSAN\nvoid kcsan_next(int n);\n#else\n"
      "static inline void kcsan_next(int n) { }\n#endif\n#ifdef CONFIG_SYSFS\n#ifdef __KERNEL__\n"
      "static inline int undecided(void) { return 0; }\n#endif\nstatic inline int shown(void) { return 1; }\n#endif\n"
      "static inline int plain(void) { return 2; }\n#endif\n";
  EXPECT_EQ(parser::decided_rows(header, values), (std::vector<std::uint64_t>{5, 11}));
  parser::ParserCache cache;
  parser::SyntaxTree tree;
  auto configured = parser::parse_source_file(cache, "./include/linux/kcsan.h", header, tree, &values);
  auto plain = parser::parse_source_file(cache, "./include/linux/kcsan.h", header, tree);
  ASSERT_TRUE(configured && plain);
  ASSERT_FALSE(configured->entities.empty());
  const std::string configured_text = configured->entities.front().return_type.value_or("");
  EXPECT_EQ(parser::decode_built_inlines(configured_text), (std::vector<std::string_view>{"kcsan_next", "shown"}))
      << configured_text;
  EXPECT_TRUE(parser::decode_built_inlines(plain->entities.front().return_type.value_or("")).empty());
}

}  // namespace

// A test the file's own `#define` or `#undef` settles is read settled on
// every tree, configured or not: the other branch and the conditional's
// own directives blanked, every offset kept; a header between, a define
// that may not be made, or a test before the define leave it open.
TEST(BuildConfiguration, TestsTheFilesOwnDefinesSettleAreReadSettled) {
  auto blanked = [](std::string text) {
    for (char& c : text)
      if (c != '\n') c = ' ';
    return text;
  };
  struct Case {
    std::string source;
    std::optional<std::string> read;
  };
  const std::vector<Case> cases = {
      {"#define ATOM_DEBUG\n#ifdef ATOM_DEBUG\nint a;\n#else\nint b;\n#endif\n",
       "#define ATOM_DEBUG\n" + blanked("#ifdef ATOM_DEBUG\n") + "int a;\n" + blanked("#else\nint b;\n#endif\n")},
      {"#undef LOG_DEVICE\n#ifdef LOG_DEVICE\nint a;\n#else\nint b;\n#endif\n",
       "#undef LOG_DEVICE\n" + blanked("#ifdef LOG_DEVICE\nint a;\n#else\n") + "int b;\n" + blanked("#endif\n")},
      {"#define D 1\n#if !defined(D)\nint a;\n#endif\nint c;\n",
       "#define D 1\n" + blanked("#if !defined(D)\nint a;\n#endif\n") + "int c;\n"},
      // An `#elif` after the settled branch left out is the test now.
      {"#undef D\n#ifdef D\nint a;\n#elif X\nint b;\n#else\nint c;\n#endif\n",
       "#undef D\n" + blanked("#ifdef D\nint a;\n") + "#if   X\nint b;\n#else\nint c;\n#endif\n"},
      // Inside the include guard a define is made by every build.
      {"#ifndef H\n#define H\n#define D\n#ifdef D\nint a;\n#endif\n#endif\n",
       "#ifndef H\n#define H\n#define D\n" + blanked("#ifdef D\n") + "int a;\n" + blanked("#endif\n") + "#endif\n"},
      // A literal settles itself, with no define in the file; nested
      // conditionals in a left-out branch go with it. Its own directives
      // stay, so a declaration above still ends there; an `#elif` after
      // `#if 0` is an open test again.
      {"int k;\n#if 0 /* old dump */\nvoid dump(void) { }\n#ifdef X\nint x;\n#endif\n#else\nint b;\n#endif\n",
       "int k;\n#if 0 /* old dump */\n" + blanked("void dump(void) { }\n#ifdef X\nint x;\n#endif\n") +
           "#else\nint b;\n#endif\n"},
      {"#if 1\nint a;\n#else\nint b;\n#endif\n#if 10\nint c;\n#endif\n",
       "#if 1\nint a;\n#else\n" + blanked("int b;\n") + "#endif\n#if 10\nint c;\n#endif\n"},
      {"#if 0\nint a;\n#elif X\nint b;\n#else\nint c;\n#endif\n",
       "#if 0\n" + blanked("int a;\n") + "#elif X\nint b;\n#else\nint c;\n#endif\n"},
      // Inside a list (after `{` or `,`) no directive can stand for the
      // grammar: a literal's go with its left-out branch.
      {"static int t[] = {\n#if 0\n\t1,\n#else\n\t2,\n#endif\n};\nint u[] = { 1,\n#if 1\n2,\n#endif\n};\n",
       "static int t[] = {\n" + blanked("#if 0\n\t1,\n#else\n") + "\t2,\n" + blanked("#endif\n") +
           "};\nint u[] = { 1,\n" + blanked("#if 1\n") + "2,\n" + blanked("#endif\n") + "};\n"},
      {"#define D\n#include \"d.h\"\n#ifdef D\nint a;\n#endif\n", std::nullopt},
      {"#ifdef X\n#define D\n#endif\n#ifdef D\nint a;\n#endif\n", std::nullopt},
      {"#ifndef D\n#define D 1\n#endif\nint a;\n", std::nullopt},
      {"#define D\n#define D2\n#if defined(D) && defined(E)\nint a;\n#endif\n", std::nullopt},
      {"#ifdef X\n#undef D\n#endif\n#define D\n#ifdef X\nint a;\n#endif\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(parser::without_branches_the_file_settles(c.source), c.read);
  }
}

// The parse reads such a file as its build does: regmap.c's `#undef
// LOG_DEVICE` leaves one `regmap_should_log`, the `#else` one, and a macro
// the settled branch defines is the file's whatever the build.
TEST(BuildConfiguration, AParseHasOneTwinOfATestTheFileSettles) {
  const std::string source =
      "#undef LOG_DEVICE\n#ifdef LOG_DEVICE\nstatic int should_log(void) { return log_name(); }\n#else\n"
      "static int should_log(void) { return 0; }\n#endif\n"
      "int update(void) { return should_log(); }\n";
  parser::ParserCache cache;
  parser::SyntaxTree tree;
  auto parsed = parser::parse_source_file(cache, "./drivers/regmap.c", source, tree);
  ASSERT_TRUE(parsed);
  std::vector<std::uint64_t> rows;
  for (const auto& e : parsed->entities)
    if (e.name == "should_log") rows.push_back(e.start_line);
  EXPECT_EQ(rows, (std::vector<std::uint64_t>{4}));
  for (const auto& call : parsed->calls) EXPECT_NE(call.callee, "log_name");
}

TEST(BuildConfiguration, AHeadersIncludesUnderSwitchesItLeavesUnset) {
  struct Case {
    const char* what;
    const char* source;
    std::vector<std::string> unbuilt;
  };
  // (gtest-port.h's `#if GTEST_HAS_ABSL` around its Abseil includes.)
  for (const Case& c : std::vector<Case>{
           {"a switch read for its value, one tested as defined, one the file defines",
            "#ifndef PORT_H_\n#define PORT_H_\n#if GT_HAS_ABSL  // with Abseil\n#include \"absl/flags/flag.h\"\n"
            "#else\n#include \"own/flag.h\"\n#endif\n#ifdef GT_USE_RE2\n#  include \"re2/re2.h\"\n#endif\n"
            "#define GT_OWN 1\n#if GT_OWN\n#include \"own/more.h\"\n#endif\n",
            {"absl/flags/flag.h", "re2/re2.h"}},
           {"an include made in a read branch too, a Kconfig option, a called name, the compiler's",
            "#if GT_HAS_ABSL\n#include \"absl/a.h\"\n#endif\n#include \"absl/a.h\"\n"
            "#ifdef CONFIG_X\n#include \"x.h\"\n#endif\n#if __has_include(\"y.h\")\n#include \"y.h\"\n#endif\n"
            "#if _LIBCPP_VERSION\n#include \"cpp.h\"\n#endif\n#if GT_HAS_B\n#include <b.h>\n#endif\n",
            {}},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parser::includes_of_unset_switches(c.source), c.unbuilt);
  }
  // (A C++ header's FILE text opens with its types' parts.)
  const std::string text = "Handle void*;#before A<;" +
                           parser::encode_includes_of_unset_switches({"absl/flags/flag.h", "re2/re2.h"});
  EXPECT_EQ(parser::decode_includes_of_unset_switches(text),
            (std::vector<std::string_view>{"absl/flags/flag.h", "re2/re2.h"}));
}
