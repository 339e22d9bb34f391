// The built-in expressions of the configuration-read, SQL lineage and taint
// passes are only run where a required fragment of text occurs. These tables
// hold lines that hit and lines that nearly hit every expression, and check
// that the scan behind the plain search finds exactly what the expression
// alone finds.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/config/read_patterns.h"
#include "analysis/lineage/sql_patterns.h"
#include "analysis/lineage/table_access.h"
#include "analysis/taint/taint_patterns.h"

namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Spans spans_of(const std::vector<base::RegexMatch>& matches) {
  Spans spans;
  for (const base::RegexMatch& m : matches) spans.emplace_back(m.begin(), m.end());
  return spans;
}

Spans filtered_scan(const base::Regex& regex, std::string_view required, std::string_view text) {
  if (text.find(required) == std::string_view::npos) return {};
  return spans_of(regex.find_all(text));
}

// Checks every text against the expression; true when at least one text
// hits it, so a table that never exercises an expression shows up.
bool agrees_on_all(const base::Regex& regex, std::string_view required, const std::vector<std::string>& texts) {
  bool any_hit = false;
  for (const std::string& text : texts) {
    const Spans unfiltered = spans_of(regex.find_all(text));
    EXPECT_EQ(filtered_scan(regex, required, text), unfiltered) << regex.pattern() << " on " << text;
    any_hit |= !unfiltered.empty();
  }
  return any_hit;
}

const std::vector<std::string> kConfigLines = {
    // Rust
    R"(let home = std::env::var("HOME");)", R"(env::var_os ( "PATH" ))", "env::vars()", R"(env!("CARGO_PKG"))",
    R"(env !("X"))", R"(option_env!("Y"))", R"(option_env ("Y"))",
    // JavaScript family
    "process.env.NODE_ENV", R"(process.env["KEY"])", "process.env [ 'A' ]", "process.envs.X",
    "import.meta.env.VITE_X", "import.meta.env['Y']", "import.meta.envx",
    // Python
    R"(os.environ["HOME"])", "os.environ.get('A', 1)", "os.environ .get('A')", R"(os.getenv("B"))",
    "os.getenv (B)", "os.environ", "x = os.environ[ 'K' ]",
    // Go, Java, C#, C
    R"(os.Getenv("X"))", R"(os.LookupEnv("Y"))", "os.Getenv (X)", R"(os.getenv("x"))", R"(System.getenv("X"))",
    R"(System.getProperty("p"))", "System.getenv()", R"(system.getenv("X"))",
    R"(Environment.GetEnvironmentVariable("X"))", R"(Configuration["a:b"])", R"(configuration["a"])",
    R"(std::getenv("HOME"))", R"(secure_getenv ( "X" ))", "getenv(name)",
    // Ruby, PHP, shells
    R"(ENV["X"])", "ENV.fetch('Y')", R"(ENV ["X"])", R"(MYENV["X"])", "getenv('X')", R"($_ENV["A"])",
    "$_SERVER['B']", "$_ENV[$a]", "export FOO=1", "export foo=1", "printenv HOME", "echo ${HOME}", "$PATH",
    "$lower",
    // Swift, Lua, Dart, Scala, Elixir, Julia, Haskell, Zig
    R"(ProcessInfo.processInfo.environment["X"])", ".environment[key]", R"(os.getenv("X"))",
    "Platform.environment['X']", "String.fromEnvironment('Y')", R"(sys.env.get("X"))", R"(sys.env("Y"))",
    R"(System.get_env("X"))", R"(System.fetch_env!("Y"))", R"(get(ENV, "Y", ""))", "get(ENV,y)",
    R"(getEnv "X")", R"(lookupEnv "Y")", "getEnvironment", R"(std.process.getEnvVarOwned(allocator, "X"))",
    // Every file
    "settings.DEBUG", "self.settings.x", "mysettings.y", R"(config["k"])", "app.config[ 'k' ]", "config[k]",
    "settings.get('x')",
    // Other scripts around the required text
    "os.environ[\"ключ\"]", "settings.é", "\xC5\xBF" "ettings.x", "config['\xE2\x84\xAA']",
};

TEST(RequiredTextPrefilter, ConfigReadScansAgreeWithTheExpressions) {
  for (const config_resolver::ReadPatternGroup& group : config_resolver::read_patterns())
    for (const config_resolver::ReadPattern& pattern : group.patterns)
      EXPECT_TRUE(agrees_on_all(pattern.regex, pattern.required, kConfigLines))
          << "no line hits " << pattern.regex.pattern();
}

TEST(RequiredTextPrefilter, SqlScansAgreeWithTheExpressions) {
  const std::vector<std::string> texts = {
      "INSERT INTO users VALUES (1)", R"(INSERT  INTO "app"."users")", "insert into x", "INSERTINTO x",
      "UPDATE t SET a = 1", "UPDATED t", "DELETE FROM logs", "DELETE logs", "CREATE TABLE IF NOT EXISTS t (a)",
      "CREATE INDEX i ON t", "ALTER TABLE t ADD c", "DROP TABLE IF EXISTS [t]", "TRUNCATE TABLE t", "TRUNCATE t",
      "SELECT * FROM a JOIN b ON a.id = b.id", "FROMAGE x", "from x", "SELECT a FROM\n  b", "JOIN`x`",
      "q = \"SELECT * FROM `t\xC3\xA9`\"",
  };
  const db_lineage::SqlPatterns& patterns = db_lineage::sql_patterns();
  for (const auto* list : {&patterns.writes, &patterns.reads})
    for (const db_lineage::SqlPattern& pattern : *list)
      EXPECT_TRUE(agrees_on_all(pattern.pattern, pattern.keyword, texts)) << "no text hits " << pattern.pattern.pattern();
  // A text holding no keyword at all is answered without any expression.
  EXPECT_TRUE(db_lineage::extract_tables("select * from users\njoin x on y\n").empty());
}

TEST(RequiredTextPrefilter, TaintSinkAndSourceScansAgreeWithTheExpressions) {
  const std::vector<std::string> lines = {
      "cursor.execute(sql)", "cur.executemany (rows)", "execute", "EXECUTE(x)", "raw_sql(q)", "rawsql (q)",
      "raw sql(q)", "db.query(q)", "db.query", "x.QUERY(q)", "Model.raw(q)", "rawx(", "eval(code)",
      "evaluate(x)", "exec (x)", "execfile(x)", "new Function(body)", "function(x)", "os.system(cmd)",
      "system (cmd)", "filesystem(x)", "popen(cmd)", "os.popen2(x)", "spawnSync(cmd)", "spawn_x (a)",
      "respawn(", "subprocess.run(x)", "subprocess", "require('child_process')",
      "Runtime.getRuntime().exec(c)", "runtime.getruntime", "el.innerHTML = v", "innerHTML",
      "<div dangerouslySetInnerHTML={v} />", "pickle.loads(b)", "pickle.load (f)", "pickle.dump(x)",
      "yaml.load(s)", "yaml.safe_load(s)", "", "r\xC3\xA9sum\xC3\xA9.execute(x)", "\xC5\xBFubprocess.x",
  };
  for (const taint::SinkPattern& row : taint::sink_patterns()) {
    bool any_hit = false;
    for (const std::string& line : lines) {
      const auto unfiltered = row.pattern.find(line);
      const auto filtered = row.find(line);
      ASSERT_EQ(filtered.has_value(), unfiltered.has_value()) << row.pattern.pattern() << " on " << line;
      if (unfiltered) {
        EXPECT_EQ(filtered->text(), unfiltered->text());
      }
      any_hit |= unfiltered.has_value();
    }
    EXPECT_TRUE(any_hit) << "no line hits " << row.pattern.pattern();
  }
  // The one-pass answer for all rows is the answer of each row's own search,
  // also where a fragment starts the line, ends it, or overlaps a near miss.
  std::vector<std::string> probes = lines;
  for (const taint::SinkPattern& row : taint::sink_patterns()) {
    const std::string fragment(row.required);
    probes.push_back(fragment);
    probes.push_back("x" + fragment);
    probes.push_back(fragment.substr(0, fragment.size() - 1));
    probes.push_back(fragment.substr(1) + fragment.substr(0, fragment.size() - 1));
  }
  for (const std::string& line : probes) {
    bool any_row = false;
    for (const taint::SinkPattern& row : taint::sink_patterns()) any_row |= row.may_match(line);
    EXPECT_EQ(taint::any_sink_may_match(line), any_row) << line;
  }

  const std::vector<std::string> definitions = {
      "x = os.getenv('X')", "x = GETENV", "x = os.environ['x']", "x = process.env.X", "x = request.args",
      "x = REQ.body", "x = input()", "x = INPUT (", "x = raw_input(", "x = sys.stdin.readline()", "scanf(",
      "x = sys.argv", "x = params[1]", "x = y.body", "x = y.Query", "x = getParameter", "x = $_GET['a']",
      "x = $_FOO", "nothing here", "x = requests", "x = inputs", "x = input", "x = os.environment",
      // Characters beyond ASCII that fold onto ASCII letters, and a line too long for the shortcut.
      "x = proce\xC5\xBF\xC5\xBF.env", "x = $_COO\xE2\x84\xAAIE", "x = \xC3\xA9t\xC3\xA9",
      std::string(600, 'a') + " request.args", std::string(600, 'b'),
  };
  for (const std::string& line : definitions)
    EXPECT_EQ(taint::is_source_call_line(line), taint::source_call_regex().is_match(line)) << line;
}

}  // namespace
