// Environment and configuration reads found in source text and attributed to
// the function, method or route around them.
#include "analysis/config/config_resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parse/file_graph.h"

namespace {

using parser::CodeEdge;
using parser::EdgeRelation;
using parser::NodeKind;
using parser::ParsedEntity;
using parser::ParsedFile;

// Hands source text to the resolver and compares the nodes it makes for environment variables and
// configuration keys, and the edges from their readers. Small builders supply the parsed file with
// its entities, while two flatteners turn nodes and edges into strings and keep their order. A
// table covers the patterns by file type with no entities at all. The later tests add functions,
// methods and a class to see which of them a read belongs to, when reads are merged and which
// names get a second edge as secrets.
ParsedEntity entity(std::string name, NodeKind kind, std::uint64_t start, std::uint64_t end) {
  ParsedEntity e;
  e.name = std::move(name);
  e.kind = kind;
  e.start_line = start;
  e.end_line = end;
  return e;
}

// Without entities there is no function or method a read could belong to, which suits tests that
// look only at what is found.
ParsedFile parsed(std::string path, std::vector<ParsedEntity> entities = {}) {
  ParsedFile file;
  file.file_path = std::move(path);
  file.entities = std::move(entities);
  return file;
}

// Keeps the resolver's order, so the comparisons also check that nodes come in the order in which
// their names are first read.
std::vector<std::string> node_ids(const config_resolver::ConfigReads& reads) {
  std::vector<std::string> ids;
  for (const auto& node : reads.nodes) ids.push_back(node.id);
  return ids;
}

// source -> target RELATION @line
std::vector<std::string> edge_texts(const config_resolver::ConfigReads& reads) {
  std::vector<std::string> out;
  for (const CodeEdge& e : reads.edges)
    out.push_back(e.source + " -> " + e.target + " " + std::string(parser::edge_relation_name(e.relation)) + " @" +
                  std::to_string(e.call_line));
  return out;
}

// The path goes in twice, as the argument that picks the patterns and as the path of the parsed
// file.
config_resolver::ConfigReads scan(std::string path, std::string_view source) {
  return config_resolver::resolve_config_reads(path, source, parsed(path));
}

TEST(ConfigResolver, EachLanguageHasItsReadPatterns) {
  // The extension of the last path component picks the patterns, in either letter case: `APP.PY`
  // is Python, while `dir.rs/script` has no extension and gets only the patterns meant for every
  // file. A name read repeatedly gives one node, as `$HOME ${HOME}` shows. The name must be a
  // whole literal: `'A_%s' % k` gives nothing, `os.getenv('B', 1)` gives B. Text in strings and
  // comments is skipped, but code inside a template's `${...}` is still read. In a destructured
  // `Q: q` the key Q is the variable, not the local name.
  struct Case {
    std::string path;
    std::string_view source;
    std::vector<std::string> expected;
  } cases[] = {
      {"app.rs", R"(env::var("PORT"); env::var_os("A"); env!("HOME"); option_env!("X"))",
       {"env:PORT", "env:A", "env:HOME", "env:X"}},
      {"web.ts", R"(process.env.API_URL + process.env["DB_HOST"] + import.meta.env.VITE_X + import.meta.env['Y'])",
       {"env:API_URL", "env:DB_HOST", "env:VITE_X", "env:Y"}},
      {"lib.cjs", "process.env.C", {"env:C"}},
      {"APP.PY", R"(os.environ["A"]; os.environ.get('B'); os.getenv( "C"))", {"env:A", "env:B", "env:C"}},
      {"main.go", R"(os.Getenv("G"); os.LookupEnv("H"))", {"env:G", "env:H"}},
      {"Main.java", R"(System.getenv("HOME"); System.getProperty("app.mode"))", {"env:HOME", "config:app.mode"}},
      {"a.cs", R"(Environment.GetEnvironmentVariable("E"); Configuration["Db:Conn"])", {"env:E", "config:Db:Conn"}},
      {"x.hh", R"(std::getenv("CC"); secure_getenv ("D"))", {"env:CC", "env:D"}},
      {"r.rb", R"(ENV["R"]; ENV.fetch('S'))", {"env:R", "env:S"}},
      {"p.php", R"(getenv('P'); $_ENV["Q"]; $_SERVER['HTTP_HOST'])", {"env:P", "env:Q", "env:HTTP_HOST"}},
      {"s.zsh", "export PATH=x; printenv USER; echo $HOME ${HOME} $home", {"env:PATH", "env:USER", "env:HOME"}},
      {"v.swift", R"(ProcessInfo.processInfo.environment["SW"])", {"env:SW"}},
      {"l.lua", R"(os.getenv("LU"))", {"env:LU"}},
      {"d.dart", R"(Platform.environment['DA']; String.fromEnvironment("DB"))", {"env:DA", "env:DB"}},
      {"s.scala", R"(sys.env.get("SA"); sys.env("SB"); System.getenv("SC"))", {"env:SA", "env:SB", "env:SC"}},
      {"m.exs", R"(System.get_env("EA"); System.fetch_env!("EB"))", {"env:EA", "env:EB"}},
      {"j.jl", R"(ENV["JA"]; get(ENV, "JB"))", {"env:JA", "env:JB"}},
      {"h.hs", R"(getEnv "HA"; lookupEnv "HB")", {"env:HA", "env:HB"}},
      {"z.zig", R"(std.process.getEnvVarOwned(allocator, "ZA"))", {"env:ZA"}},
      // Other files get the every-file patterns only.
      {"notes.md", R"(os.getenv("NO") settings.DEBUG)", {"config:DEBUG"}},
      {"x.lhs", R"(getEnv "HA")", {}},
      {"dir.rs/script", R"(env::var("NO") config["k"])", {"config:k"}},
      {"blank.py", "", {}},
      // A comment's, a docstring's or a message's example is no read.
      {"doc.py", "\"\"\"Reads os.environ.get('DOC').\"\"\"\n# os.environ['HASH']\nlog(\"os.getenv('MSG')\")\n"
                 "os.getenv('REAL')  # os.getenv('TAIL')\n",
       {"env:REAL"}},
      {"c.ts", "// process.env.LINE\n/* process.env.BLOCK */ const s = 'process.env.STR' + `${process.env.TPL}`;",
       {"env:TPL"}},
      {"su.py", "os.environ.get('DJANGO_SUPERUSER_' + f)\nos.getenv('A_%s' % k)\nos.getenv('B', 1)", {"env:B"}},
      // os under another name, a membership test, an argument on the next line.
      {"alias.py", "import os as _os\nif 'M' in _os.environ: _os.environ.get(\n  'N')\n", {"env:M", "env:N"}},
      {"d.js", "const { P, Q: q } = process.env;", {"env:P", "env:Q"}},
      // A name held in a module constant the file assigns once (Django's
      // settings variable); one assigned twice, or not a literal, is unknown.
      {"conf.py",
       "import os\nENVIRONMENT_VARIABLE = \"DJANGO_SETTINGS_MODULE\"\nTWICE = 'A'\nTWICE = 'B'\nBUILT = 'X' + y\n"
       "def setup():\n    os.environ.get(ENVIRONMENT_VARIABLE)\n    os.getenv(TWICE)\n    os.environ[BUILT]\n",
       {"env:DJANGO_SETTINGS_MODULE"}},
      {"g.go", "s := \"os.Getenv(\\\"NO\\\")\" // os.Getenv(\"C\")\nos.Getenv(\"G\")", {"env:G"}},
  };
  // The path in the message tells which row failed, since all rows run in one test.
  for (const Case& c : cases) EXPECT_EQ(node_ids(scan(c.path, c.source)), c.expected) << c.path;
}

TEST(ConfigResolver, SettingsAttributesAreReadsButMethodCallsAreNot) {
  auto reads = scan("app.py", "settings.get('x')\nif settings.DEBUG: config['db_url']\nmysettings.X\n");
  EXPECT_THAT(node_ids(reads), ::testing::ElementsAre("config:DEBUG", "config:db_url"));
  // Stops the test before `nodes[0]` is touched in an empty list.
  ASSERT_FALSE(reads.nodes.empty());
  EXPECT_EQ(reads.nodes[0].node_type, "configkey");
  EXPECT_EQ(reads.nodes[0].name, "DEBUG");
  EXPECT_EQ(reads.edges[0].relation, EdgeRelation::ReadsConfig);
  EXPECT_EQ(reads.edges[0].call_line, 2u);
}

TEST(ConfigResolver, ReadsAreAttributedOncePerReaderAndSecretsGetASecondEdge) {
  // The leading `./` is kept: the ids below are built from this spelling and each node must carry
  // it as its file path.
  const std::string path = "./src/load.ts";
  // Rows compared with one-based lines as plain numbers: load spans 2..4.
  std::vector<ParsedEntity> entities = {
      entity("Loader", NodeKind::Class, 0, 9),
      entity("load", NodeKind::Function, 2, 4),
      entity("other", NodeKind::Method, 5, 5),
  };
  const std::string source =
      "const top = process.env.PORT;\r\n"
      "function load() {\r\n"
      "  return process.env.API_KEY + process.env.API_KEY;\r\n"
      "}\r\n"
      "other() { return process.env.PORT + process.env.MONKEY_COUNT; }\r\n";
  auto reads = config_resolver::resolve_config_reads(path, source, parsed(path, entities));
  // The expected ids come from the graph's own functions, so the test requires the edges to meet
  // the graph's nodes without fixing how an id is spelled.
  const std::string file_id = graph::node_id(path, NodeKind::File, path);
  const std::string load_id = graph::entity_node_id(path, entities[1], entities);
  const std::string other_id = graph::entity_node_id(path, entities[2], entities);
  EXPECT_THAT(node_ids(reads), ::testing::ElementsAre("env:PORT", "env:API_KEY", "env:MONKEY_COUNT"));
  EXPECT_THAT(edge_texts(reads),
              ::testing::ElementsAre(file_id + " -> env:PORT READS_ENV_VAR @1",
                                     load_id + " -> env:API_KEY READS_ENV_VAR @3",
                                     load_id + " -> env:API_KEY REFERENCES_SECRET @3",
                                     other_id + " -> env:PORT READS_ENV_VAR @5",
                                     other_id + " -> env:MONKEY_COUNT READS_ENV_VAR @5",
                                     other_id + " -> env:MONKEY_COUNT REFERENCES_SECRET @5"));
  // Each node stands at the file's first read of its name.
  const std::uint64_t first_reads[] = {1, 3, 5};
  for (std::size_t i = 0; i < reads.nodes.size(); ++i) {
    const auto& node = reads.nodes[i];
    EXPECT_EQ(node.node_type, "envvar");
    EXPECT_EQ(node.file_path, path);
    EXPECT_EQ(node.start_line, first_reads[i]) << node.id;
    EXPECT_EQ(node.end_line, first_reads[i]) << node.id;
  }
  // Cuts off the four characters of `env:`, leaving the bare name.
  for (const auto& edge : reads.edges) EXPECT_EQ(edge.target_name, edge.target.substr(4));
}

TEST(ConfigResolver, InnermostReaderWinsAndOneNameCanBeBothKinds) {
  const std::string path = "svc.py";
  std::vector<ParsedEntity> entities = {
      entity("outer", NodeKind::Method, 1, 10),
      entity("inner", NodeKind::Function, 3, 6),
  };
  auto reads = config_resolver::resolve_config_reads(
      path, "\n\n\nmode = os.getenv('MODE') or settings.MODE\ntokenizer = settings.tokenizer_path\n",
      parsed(path, entities));
  const std::string inner_id = graph::entity_node_id(path, entities[1], entities);
  // MODE is read from the environment and from the settings on the same line. The prefix keeps the
  // two apart, so there are two nodes and two edges.
  EXPECT_THAT(node_ids(reads), ::testing::ElementsAre("env:MODE", "config:MODE", "config:tokenizer_path"));
  EXPECT_THAT(edge_texts(reads), ::testing::ElementsAre(inner_id + " -> env:MODE READS_ENV_VAR @4",
                                                        inner_id + " -> config:MODE READS_CONFIG @4",
                                                        inner_id + " -> config:tokenizer_path READS_CONFIG @5",
                                                        inner_id + " -> config:tokenizer_path REFERENCES_SECRET @5"));
}

TEST(ConfigResolver, StrayBytesDoNotHideReads) {
  // 0xFF and 0xFE never occur in UTF-8, so the file as a whole is not valid text, and the read
  // behind them must still be found.
  auto reads = scan("bin.py", "\xFF\xFE os.getenv('AFTER_BAD_BYTES')\n");
  EXPECT_THAT(node_ids(reads), ::testing::ElementsAre("env:AFTER_BAD_BYTES"));
}

}  // namespace
