// Taint leads of one source text: seeds, propagation, sink rows, grouping
// by function name, ordering, parameter sinks and the text form.
#include "analysis/taint/taint_analysis.h"

#include <gtest/gtest.h>

#include "analysis/taint/format_leads.h"
#include "analysis/taint/taint_patterns.h"
#include "fixed_def_use.h"

namespace {

using taint::DefUseEdge;
using taint_testing::FixedDefUse;
using taint_testing::lead_rows;

struct LeadCase {
  const char* name;
  parser::Language language;
  std::string source;
  std::vector<DefUseEdge> pairs;
  std::vector<std::string> expected;
};

std::vector<std::string> leads_of(const LeadCase& c) {
  FixedDefUse def_use;
  def_use.add(c.source, c.pairs);
  return lead_rows(taint::analyze_file(c.source, std::nullopt, c.language, def_use.analysis()));
}

TEST(TaintAnalysis, LeadsFromUntrustedInputToSinks) {
  const LeadCase cases[] = {
      {"python request parameter reaches execute", parser::Language::Python,
       "def lookup(request):\n"
       "    user_id = request.args.get(\"id\")\n"
       "    q = \"SELECT * FROM users WHERE id = \" + user_id\n"
       "    cursor.execute(q)\n",
       {{"lookup", "request", 1, 2}, {"lookup", "user_id", 2, 3}, {"lookup", "q", 3, 4}},
       {"sql q L3 -> execute at L4 in lookup"}},
      {"javascript req reaches db.query", parser::Language::JavaScript,
       "function search(req, res) {\r\n"
       "  const name = req.query.name;\r\n"
       "  const sql = \"SELECT * FROM users WHERE name = '\" + name + \"'\";\r\n"
       "  db.query(sql);\r\n"
       "  res.send(\"ok\");\r\n"
       "}\r\n",
       {{"search", "req", 1, 2}, {"search", "name", 2, 3}, {"search", "sql", 3, 4}, {"search", "res", 1, 5}},
       {"sql sql L3 -> .query at L4 in search"}},
      {"an allow-listed column never carries the request value", parser::Language::Python,
       "def listing(request):\n"
       "    sort = request.args.get(\"sort\")\n"
       "    column = \"name\"\n"
       "    if sort == \"date\":\n"
       "        column = \"created_at\"\n"
       "    cursor.execute(\"SELECT * FROM t ORDER BY \" + column)\n",
       {{"listing", "request", 1, 2}, {"listing", "sort", 2, 4}, {"listing", "column", 3, 6},
        {"listing", "column", 5, 6}},
       {}},
      {"first matching row wins, one lead per variable and line", parser::Language::Python,
       "def run():\n"
       "    code = input()\n"
       "    code = code.strip() if code else code\n"
       "    eval(code); os.system(code)\n",
       {{"run", "code", 2, 3}, {"run", "code", 2, 4}, {"run", "code", 3, 4}},
       {"eval code L2 -> eval at L4 in run"}},
      {"the sink may be another call on the line", parser::Language::Python,
       "def mix(request):\n"
       "    data = request.form\n"
       "    log(data); cursor.execute(\"SELECT 1\")\n",
       {{"mix", "request", 1, 2}, {"mix", "data", 2, 3}},
       {"sql data L2 -> execute at L3 in mix"}},
      {"tainted value without sink, sink without tainted value", parser::Language::Python,
       "def quiet(request):\n"
       "    name = request.args[\"n\"]\n"
       "    print(name)\n"
       "    fixed = \"x\"\n"
       "    cursor.execute(fixed)\n",
       {{"quiet", "request", 1, 2}, {"quiet", "name", 2, 3}, {"quiet", "fixed", 4, 5}},
       {}},
      {"functions sharing a name share one group", parser::Language::Python,
       "class A:\n"
       "    def save(self, payload):\n"
       "        sql = \"INSERT \" + payload\n"
       "        return sql\n"
       "class B:\n"
       "    def save(self, value):\n"
       "        sql = \"SELECT 1\"\n"
       "        cursor.execute(sql)\n",
       {{"save", "payload", 2, 3}, {"save", "sql", 3, 4}, {"save", "sql", 7, 8}},
       {"sql sql L3 -> execute at L8 in save"}},
      {"a sigil does not hide an untrusted name", parser::Language::Php,
       "function show($request) {\n"
       "  $code = $request;\n"
       "  eval($code);\n"
       "}\n",
       {{"show", "$request", 1, 2}, {"show", "$code", 2, 3}},
       {"eval $code L2 -> eval at L3 in show"}},
      {"source reads seed any name, in any letter case", parser::Language::Python,
       "def cfg():\n"
       "    home = os.environ.get(\"HOME\")\n"
       "    name = Request.Args.get(\"n\")\n"
       "    subprocess.run(home + name)\n",
       {{"cfg", "home", 2, 4}, {"cfg", "name", 3, 4}},
       {"command home L2 -> subprocess. at L4 in cfg", "command name L3 -> subprocess. at L4 in cfg"}},
      {"a request handler's own attributes hold the request", parser::Language::Python,
       "class Handler(http.server.BaseHTTPRequestHandler):\n"
       "    def run(self):\n"
       "        where, rest = self.cgi_info\n"
       "        line = self.requestline\n"
       "        os.system(\"/cgi/\" + rest + line)\n",
       {{"run", "self", 2, 3}, {"run", "rest", 3, 5}, {"run", "line", 4, 5}},
       {"command line L4 -> system at L5 in run", "command rest L3 -> system at L5 in run"}},
      {"so do those of a handler derived in the same text, past a docstring's unindented line",
       parser::Language::Python,
       "class Base(\n"
       "        socketserver.StreamRequestHandler):\n"
       "    pass\n"
       "class Cgi(Base, Mixin):\n"
       "    \"\"\"Runs scripts.\n"
       "Usage: see below.\"\"\"\n"
       "    def run(self):\n"
       "        target = self.path\n"
       "        os.system(target)\n",
       {{"run", "self", 7, 8}, {"run", "target", 8, 9}},
       {"command target L8 -> system at L9 in run"}},
      {"the same attributes mean nothing outside a handler class", parser::Language::Python,
       "class Handler(BaseHTTPRequestHandler):\n"
       "    pass\n"
       "\n"
       "    # a comment at the class's depth keeps it open\n"
       "x = 1\n"
       "class Config:\n"
       "    def run(self):\n"
       "        target = self.path\n"
       "        os.system(target)\n"
       "def top(self):\n"
       "    target = self.headers\n"
       "    os.system(target)\n",
       {{"run", "self", 7, 8}, {"run", "target", 8, 9}, {"top", "self", 10, 11}, {"top", "target", 11, 12}},
       {}},
      {"a container a tainted value is stored into carries it", parser::Language::Python,
       "def cgi(query):\n"
       "    cmdline = [script]\n"
       "    cmdline.append(query)\n"
       "    env = {}\n"
       "    env['QUERY_STRING'] = query\n"
       "    subprocess.Popen(cmdline, env=env)\n",
       {{"cgi", "query", 1, 3}, {"cgi", "query", 1, 5}, {"cgi", "cmdline", 2, 3}, {"cgi", "cmdline", 2, 6},
        {"cgi", "env", 4, 5}, {"cgi", "env", 4, 6}},
       {"command cmdline L2 -> subprocess. at L6 in cgi", "command env L4 -> subprocess. at L6 in cgi"}},
      {"a tainted container taints nothing it is compared with or given", parser::Language::Python,
       "def cgi(query):\n"
       "    seen = []\n"
       "    query.append(seen)\n"
       "    flags = {}\n"
       "    ok = flags['x'] == query\n"
       "    subprocess.Popen(seen, flags)\n",
       {{"cgi", "query", 1, 3}, {"cgi", "query", 1, 5}, {"cgi", "seen", 2, 3}, {"cgi", "seen", 2, 6},
        {"cgi", "flags", 4, 5}, {"cgi", "flags", 4, 6}},
       {}},
      {"leads sort by function name, then line", parser::Language::Python,
       "def b(req):\n"
       "    eval(req)\n"
       "def a(req):\n"
       "    exec(req)\n",
       {{"b", "req", 1, 2}, {"a", "req", 3, 4}},
       {"eval req L3 -> exec at L4 in a", "eval req L1 -> eval at L2 in b"}},
  };
  for (const LeadCase& c : cases) EXPECT_EQ(leads_of(c), c.expected) << c.name;
}

TEST(TaintAnalysis, SinkRowsAndTrimmedSinkTexts) {
  struct Case {
    const char* line;
    const char* kind;
    const char* sink;
  } cases[] = {
      {"cursor.execute(req)", "sql", "execute"},
      {"rows = db.query (req)", "sql", ".query"},
      {"subprocess.run(req)", "command", "subprocess."},
      {"el.innerHTML = req", "xss", ".innerHTML"},
      {"obj = pickle.loads(req)", "deserialize", "pickle.loads"},
      {"spawnÄrger (req)", "command", "spawnÄrger"},
      {"Runtime.getRuntime().exec(req)", "eval", "exec"},  // the eval row comes first
      {"new Function(req)", "eval", "Function"},
      {"cursor.execute(req)  # caf\xe9", "sql", "execute"},  // a Latin-1 byte on the line
  };
  for (const Case& c : cases) {
    const std::string source = std::string("def f(req):\n    ") + c.line + "\n";
    auto findings = taint::find_leads(taint::LineTable(source), {{"f", "req", 1, 2}});
    ASSERT_EQ(findings.size(), 1u) << c.line;
    EXPECT_EQ(findings[0].kind, c.kind) << c.line;
    EXPECT_EQ(findings[0].sink, c.sink) << c.line;
  }
}

TEST(TaintAnalysis, UntrustedNamesMatchExactlyAfterSigils) {
  struct Case {
    const char* name;
    bool untrusted;
  } cases[] = {
      {"$request", true}, {"@params", true}, {"$&@req", true}, {"user_input", true},
      {"request_id", false}, {"Request", false}, {"reqs", false}, {"$", false},
  };
  for (const Case& c : cases) EXPECT_EQ(taint::is_untrusted_name(c.name), c.untrusted) << c.name;
}

TEST(TaintAnalysis, FunctionFilterReachesTheDefUseAnalysis) {
  const std::string source = "def a(req):\n    eval(req)\ndef b(req):\n    eval(req)\n";
  FixedDefUse def_use;
  def_use.add(source, {{"a", "req", 1, 2}, {"b", "req", 3, 4}});
  EXPECT_EQ(lead_rows(taint::analyze_file(source, "b", parser::Language::Python, def_use.analysis())),
            std::vector<std::string>{"eval req L3 -> eval at L4 in b"});
  EXPECT_TRUE(taint::analyze_file(source, "none", parser::Language::Python, def_use.analysis()).empty());
  EXPECT_TRUE(taint::analyze_file("x = 1\n", std::nullopt, parser::Language::Haskell, def_use.analysis()).empty());
}

TEST(TaintAnalysis, ParamSinksFollowEachParameterInOrder) {
  const std::string source =
      "def store(q, label, req):\n"
      "    cursor.execute(q)\n"
      "    html.innerHTML = label\n"
      "    eval(req)\n";
  FixedDefUse def_use;
  def_use.add(source, {{"store", "q", 1, 2}, {"store", "label", 1, 3}, {"store", "req", 1, 4}, {"other", "q", 9, 9}});
  auto sinks = [&](std::vector<std::string> params) {
    std::vector<std::string> rows;
    for (const auto& s : taint::param_sinks(source, parser::Language::Python, "store", params, def_use.analysis()))
      rows.push_back(std::to_string(s.param_index) + " " + std::string(s.kind) + " " + s.sink);
    return rows;
  };
  // Untrusted names play no part: only the parameters passed in are seeds.
  EXPECT_EQ(sinks({"label", "q"}), (std::vector<std::string>{"0 xss .innerHTML", "1 sql execute"}));
  EXPECT_EQ(sinks({"$q"}), std::vector<std::string>{"0 sql execute"});
  EXPECT_TRUE(sinks({}).empty());
  EXPECT_TRUE(sinks({"missing"}).empty());
}

TEST(TaintAnalysis, ParamSinksMatchSigilsBothWays) {
  const std::string source = "function f($id) {\n  eval($id);\n}\n";
  auto found = taint::find_param_sinks(taint::LineTable(source), {{"f", "$id", 1, 2}}, {"id"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (taint::ParamSink{"eval", "eval", 0}));
}

TEST(TaintAnalysis, FormatLeads) {
  EXPECT_EQ(taint::format_leads({}), "No taint paths found (untrusted input reaching a dangerous sink).");
  const std::vector<taint::TaintFinding> findings = {
      {"lookup", "q", "execute", "sql", 3, 4},
      {"show", "$code", "eval", "eval", 2, 3},
  };
  EXPECT_EQ(taint::format_leads(findings),
            "2 candidate taint path(s):\n"
            "  [sql] q (L3) \u2192 execute at L4 in lookup\n"
            "  [eval] $code (L2) \u2192 eval at L3 in show\n"
            "\n(Heuristic leads for review \u2014 not proof; verify each before acting.)\n");
}

TEST(TaintAnalysis, LineTableSplitsLikeTheUsualLineSplit) {
  taint::LineTable lines("a\r\nb\n\nc\r");
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.line(1), "a");
  EXPECT_EQ(lines.line(3), "");
  EXPECT_EQ(lines.line(4), "c\r");  // a lone carriage return stays
  EXPECT_EQ(lines.line(0), "");
  EXPECT_EQ(lines.line(5), "");
  EXPECT_EQ(taint::LineTable("x\n").size(), 1u);
  EXPECT_EQ(taint::LineTable("a\xff\nb").line(1), "a\uFFFD");
}

}  // namespace

namespace {

// The pipeline's wiring: the parser's own def-use pairs, not fixed ones.
TEST(TaintAnalysis, ParserDefUseFindsTheRequestParameterReachingExecute) {
  struct Case {
    parser::Language language;
    std::string source;
    std::vector<std::string> expected;
  } cases[] = {
      {parser::Language::Python,
       "def lookup(request):\n"
       "    user_id = request.args.get(\"id\")\n"
       "    q = \"SELECT * FROM users WHERE id = \" + user_id\n"
       "    cursor.execute(q)\n",
       {"sql q L3 -> execute at L4 in lookup"}},
      // The standard library's CGI handler: the request's path, split by
      // the handler into cgi_info, reaches the command line it runs.
      {parser::Language::Python,
       "class CGIHTTPRequestHandler(SimpleHTTPRequestHandler):\n"
       "    def run_cgi(self):\n"
       "        dir, rest = self.cgi_info\n"
       "        rest, _, found = rest.partition('?')\n"
       "        cmdline = [scriptfile]\n"
       "        if '=' not in found:\n"
       "            cmdline.append(found)\n"
       "        p = subprocess.Popen(cmdline,\n"
       "                             stdin=subprocess.PIPE)\n",
       {"command cmdline L5 -> subprocess. at L8 in run_cgi"}},
      {parser::Language::Python,
       "def fixed(request):\n"
       "    q = \"SELECT 1\"\n"
       "    cursor.execute(q)\n",
       {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(taint_testing::lead_rows(taint::analyze_file(c.source, std::nullopt, c.language,
                                                           taint::parser_def_use())),
              c.expected)
        << c.source;
}

}  // namespace
