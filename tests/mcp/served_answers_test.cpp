// What an agent reads through the official MCP TypeScript SDK client
// (sdk_calls.mjs beside this file) from the built `cvn mcp`, on a small
// project: code served byte for byte as the file holds it under the default
// compression, --compress none winning over CV_COMPRESS, listings without
// statement nodes, paging that reads a generated file to its end, code_grep
// counting what rg counts, refused enum values and patterns, notices kept
// out of JSON answers, and the node kinds of nested Python defs and of C
// code that macros confuse. Skips only when the SDK is not installed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/process.h"
#include "base/text.h"
#include "support/npm_clients.h"
#include "support/quiet_review.h"
#include "support/rg_counts.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kCalls = fs::path(CVN_SOURCE_DIR) / "tests/mcp/sdk_calls.mjs";

// Floor division, a single-quoted URL (both cut by a "//" minifier) and
// indentation three levels deep, with a def nested in a method.
constexpr const char* kCalc = R"(import os
"""Small helpers for the demo."""

BASE = 'http://example.org/api'


def halve(total, parts):
    # Floor division keeps the count whole.
    share = total // parts
    url = 'http://x.org/a'
    return share, url


class Shelf:
    """A shelf of books."""

    def __init__(self, books):
        self.books = books

    def count(self):
        def inner(book):
            if book:
                return 1
            return 0
        return sum(inner(b) for b in self.books)
)";

// Kernel code the grammar misreads without the macros' definitions: a loop
// macro before a statement (read as a definition swallowing the function
// after it), an attribute macro after a struct body.
constexpr const char* kSched = R"(static void set_skip_buddy(struct sched_entity *se)
{
	for_each_sched_entity(se)
		cfs_rq_of(se)->skip = se;
}

static struct task_struct *__pick_next_task_fair(struct rq *rq)
{
	return pick(rq);
}

static unsigned int hash_raw(const struct tuple *t)
{
	struct {
		unsigned int mix;
	} __aligned(SIPHASH_ALIGNMENT) combined;
	return siphash(&combined);
}
)";

// More definitions than one page of the table holds under the output cap.
constexpr int kGenerated = 1200;

std::string generated_module() {
  std::string text;
  for (int i = 0; i < kGenerated; ++i)
    text += fmt::format("def generated_function_{:04}(value):\n    return value // {}\n\n\n", i, i + 1);
  return text;
}

// The file's lines first..last as the tools number them.
std::string numbered(std::string_view text, int first, int last) {
  const std::vector<std::string_view> lines = base::split_lines(text);
  std::string out;
  for (int line = first; line <= last; ++line) {
    if (line > first) out += '\n';
    out += fmt::format("{:4} | {}", line, lines[static_cast<size_t>(line - 1)]);
  }
  return out;
}

class ServedAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = testing_support::missing_npm_packages({"@modelcontextprotocol/sdk"})) GTEST_SKIP() << *missing;
    dir.write("project/pkg/calc.py", kCalc);
    dir.write("project/kernel/sched.c", kSched);
    dir.write("project/gen/generated.py", generated_module());
    testing_support::write_quiet_review(project());  // answers compared exactly
  }
  fs::path project() const { return dir.path() / "project"; }

  // What the client received for each call, in order. `compress` unset
  // leaves CV_COMPRESS unset too: the default, smart mode.
  std::vector<json> serve(const json& calls, std::map<std::string, std::string> env = {},
                          std::vector<std::string> options = {}) {
    if (!indexed) wait_for_the_first_index();
    return run_calls(calls, std::move(env), std::move(options));
  }

  // The answers compared are those of an indexed project: a server asked
  // during its start-up index answers that the index is still running
  // (on a loaded machine even three files may take longer than the first
  // call), so the first index runs to its end in a server of its own. A
  // server that ends while it links calls across files leaves the linking
  // to the next one, whose answers then carry the start-up index's note:
  // servers are started until one answers without it.
  void wait_for_the_first_index() {
    indexed = true;
    for (int attempt = 0; attempt < 60; ++attempt) {
      const std::vector<json> seen = run_calls(json::array({call("code_overview", json::object())}), {}, {});
      const std::string text = seen.empty() ? std::string() : seen[0].value("/content/0/text"_json_pointer, std::string());
      if (!text.starts_with("The start-up index is still running") &&
          text.find("[The start-up index is updating the graph") == std::string::npos)
        return;
    }
    ADD_FAILURE() << "the first index of the fixture never ended";
  }

  std::vector<json> run_calls(const json& calls, std::map<std::string, std::string> env,
                              std::vector<std::string> options) {
    dir.write("calls.json", calls.dump());
    base::ProcessRequest request;
    request.argv = {"node", kCalls.string(), testing_support::npm_folder().string(), testing_support::cvn_binary(),
                    project().string(), (dir.path() / "calls.json").string()};
    request.argv.insert(request.argv.end(), options.begin(), options.end());
    env["HOME"] = dir.path().string();
    env["CVN_CACHE_ROOT"] = (dir.path() / "cache").string();
    request.set_env = std::move(env);
    if (!request.set_env.contains("CV_COMPRESS")) request.unset_env = {"CV_COMPRESS"};
    request.timeout = std::chrono::seconds(300);
    auto output = base::run_process(request);
    if (!output) {
      ADD_FAILURE() << "cannot run node: " << output.error().one_line();
      return {};
    }
    EXPECT_EQ(output->exit_code, 0) << output->stderr_text;
    json seen = json::parse(output->stdout_text, nullptr, false);
    EXPECT_TRUE(seen.is_array() && seen.size() == calls.size()) << output->stdout_text << output->stderr_text;
    if (!seen.is_array()) return {};
    return seen.get<std::vector<json>>();
  }

  static json call(std::string name, json arguments) {
    return json{{"name", std::move(name)}, {"arguments", std::move(arguments)}};
  }
  // The one text item of a result ("" and a failure otherwise).
  static std::string text_of(const json& seen) {
    EXPECT_TRUE(seen.contains("content") && seen["content"].size() == 1) << seen.dump().substr(0, 2000);
    return seen.value("/content/0/text"_json_pointer, std::string());
  }
  static std::string error_of(const json& seen) {
    EXPECT_TRUE(seen.contains("error")) << seen.dump().substr(0, 2000);
    return seen.value("/error/message"_json_pointer, std::string());
  }

  testing_support::TempDir dir;
  bool indexed = false;
};

const std::string kRule = "──────────────────────────────────────────────────";

// Under the default compression the code is the file's, byte for byte,
// and the listings keep their lines; the table lists what the file
// defines, with its own count, and no statement the flow passes store.
TEST_F(ServedAnswers, CodeAndListingsAreServedAsTheFileHoldsThem) {
  const std::vector<json> seen = serve(json::array({
      call("code_get", {{"name", "halve"}}),
      call("code_get", {{"name", "Shelf"}}),
      call("code_toc", {{"path", "calc.py"}, {"compact", false}}),
      call("code_structure", {{"path", "pkg/"}, {"summary", false}}),
      call("code_toc", {{"path", "kernel/"}, {"compact", false}}),
      call("code_search", {{"query", "__aligned"}}),
  }));
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(text_of(seen[0]), "// File: ./pkg/calc.py:7-11\n\n" + numbered(kCalc, 7, 11));
  EXPECT_EQ(text_of(seen[1]), "// File: ./pkg/calc.py:14-25\n\n" + numbered(kCalc, 14, 25));
  // A def in a def is a function; only defs in a class body are methods.
  EXPECT_EQ(text_of(seen[2]), "TABLE OF CONTENTS\nFiles: 1 | Symbols: 5 | Showing: 1-1\n" + kRule +
                                  "\n\n"
                                  "pkg/calc.py\n"
                                  "   F halve [7:11]\n"
                                  "   C Shelf [14:25]\n"
                                  "    M __init__ [17:18]\n"
                                  "    M count [20:25]\n"
                                  "   F inner [21:24]\n\n"
                                  "\nUse code_get(name) to read any symbol");
  EXPECT_EQ(text_of(seen[3]),
            "\ncalc.py:\n"
            "  - Shelf (class:14-25)\n"
            "  - halve (function:7-11)\n"
            "  - inner (function:21-24)\n"
            "  - __init__ (method:17-18)\n"
            "  - count (method:20-25)\n");
  // A C function is a FUNCTION at its own lines; neither the loop macro's
  // statement nor the attribute macro after the struct body names one.
  EXPECT_EQ(text_of(seen[4]), "TABLE OF CONTENTS\nFiles: 1 | Symbols: 3 | Showing: 1-1\n" + kRule +
                                  "\n\n"
                                  "kernel/sched.c\n"
                                  "   F set_skip_buddy [1:5]\n"
                                  "   F __pick_next_task_fair [7:10]\n"
                                  "   F hash_raw [12:18]\n\n"
                                  "\nUse code_get(name) to read any symbol");
  EXPECT_EQ(text_of(seen[5]), "No matches for '__aligned'");
}

// --compress none is the mode used, whatever CV_COMPRESS says: JSON comes
// back as JSON, and code_closure's JSON is what code_compat_check takes.
TEST_F(ServedAnswers, TheCommandLineModeWinsOverTheEnvironment) {
  const json first = json::array({call("code_overview", json::object()),
                                  call("code_closure", {{"symbol", "count"}, {"as_json", true}})});
  std::vector<json> seen = serve(first, {{"CV_COMPRESS", "toon"}}, {"--compress", "none"});
  ASSERT_EQ(seen.size(), 2u);
  const json overview = json::parse(text_of(seen[0]), nullptr, false);
  EXPECT_FALSE(overview.is_discarded()) << text_of(seen[0]);
  EXPECT_EQ(overview.value("files", 0), 3);
  const json closure = json::parse(text_of(seen[1]), nullptr, false);
  ASSERT_FALSE(closure.is_discarded()) << text_of(seen[1]);

  seen = serve(json::array({call("code_compat_check", {{"closure", closure}})}), {{"CV_COMPRESS", "toon"}},
               {"--compress", "none"});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].contains("content")) << seen[0].dump();
  // The environment alone still decides when no option is given.
  seen = serve(json::array({call("code_overview", json::object())}), {{"CV_COMPRESS", "toon"}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(text_of(seen[0]).starts_with("classes: ")) << text_of(seen[0]);
}

// The session line and the agenda reminder never go inside an answer
// that is one JSON value: they come as a second text item.
TEST_F(ServedAnswers, NoticesFollowJsonAnswersInASecondItem) {
  const std::vector<json> seen =
      serve(json::array({call("code_agenda", {{"action", "add"}, {"text", "write the tests"}}),
                         call("code_overview", json::object()),
                         call("code_closure", {{"symbol", "halve"}, {"as_json", true}}),
                         call("code_get", {{"name", "halve"}})}),
            {{"CV_COMPRESS", "none"}, {"CV_SESSION_TOKEN_WARN", "1"}});
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i : {1u, 2u}) {
    const json& content = seen[i]["content"];
    ASSERT_EQ(content.size(), 2u) << content.dump();
    EXPECT_FALSE(json::parse(content[0].value("text", ""), nullptr, false).is_discarded()) << content[0];
    const std::string notices = content[1].value("text", "");
    EXPECT_TRUE(notices.starts_with("[session: ")) << notices;
    EXPECT_NE(notices.find("agenda item(s) still pending"), std::string::npos) << notices;
  }
  // A text answer keeps them after its text.
  const std::string code = text_of(seen[3]);
  EXPECT_TRUE(code.starts_with("// File: ./pkg/calc.py:7-11\n\n" + numbered(kCalc, 7, 11) + "\n\n[session: "))
      << code;
}

// Pages never loop nor claim what they do not show, and a file whose table
// is longer than the output cap is read to its end, page by page. The
// listing pages the structure cache, which the server's watcher loads in
// the background: until then the tool lists the graph's files instead (a
// graph the cache does not know yet), so the first call waits for the
// cache's form.
TEST_F(ServedAnswers, PagingReadsAGeneratedFileToItsEnd) {
  json first_listing = call("code_files", {{"limit", -1}});
  first_listing["until"] = "Files (";
  std::vector<json> seen = serve(json::array({
      first_listing,
      call("code_toc", {{"offset", -5}, {"limit", -1}}),
      call("code_toc", {{"offset", 100000}}),
      call("code_files", {{"offset", 100000}}),
  }));
  ASSERT_EQ(seen.size(), 4u);
  const std::string files = text_of(seen[0]);
  EXPECT_TRUE(files.starts_with("Files (3 of 3 total, 3 indexed, showing 1-3):\n\n")) << files;
  EXPECT_EQ(files.find("more files"), std::string::npos) << files;
  EXPECT_EQ(text_of(seen[1]), "TABLE OF CONTENTS\nFiles: 3 | Symbols: 1208 | Showing: 1-3\n" + kRule +
                                  "\n\n"
                                  "gen/generated.py (1200 symbols)\n"
                                  "kernel/sched.c (3 symbols)\n"
                                  "pkg/calc.py (5 symbols)\n"
                                  "\nUse code_get(name) to read any symbol");
  EXPECT_EQ(text_of(seen[2]), "TABLE OF CONTENTS\nFiles: 3 | Symbols: 1208 | Showing: none\n" + kRule +
                                  "\n\nNo files at offset=100000: there are 3, the last at offset=2.\n"
                                  "\nUse code_get(name) to read any symbol");
  EXPECT_EQ(text_of(seen[3]),
            "Files (3 of 3 total, 3 indexed, showing none):\n\n"
            "No files at offset=100000: there are 3, the last at offset=2.\n");

  // One call per page, each in its own session, as an agent pages.
  std::vector<std::string> listed;
  json arguments{{"path", "generated"}, {"compact", false}};
  const std::regex next(R"(\(use offset=(\d+) symbol_offset=(\d+) to continue\))");
  int pages = 0;
  for (; pages < 10; ++pages) {
    seen = serve(json::array({call("code_toc", arguments)}));
    ASSERT_EQ(seen.size(), 1u);
    const std::string page = text_of(seen[0]);
    EXPECT_LE(page.size(), 32000u);
    EXPECT_EQ(page.find("OUTPUT TRUNCATED"), std::string::npos);
    for (std::string_view line : base::split_lines(page))
      if (line.starts_with("   F ")) listed.emplace_back(line);
    std::smatch match;
    if (!std::regex_search(page, match, next)) break;
    arguments["offset"] = std::stoi(match[1]);
    arguments["symbol_offset"] = std::stoi(match[2]);
  }
  EXPECT_GE(pages, 1);
  ASSERT_EQ(listed.size(), static_cast<size_t>(kGenerated));
  for (int i = 0; i < kGenerated; ++i)
    EXPECT_EQ(listed[static_cast<size_t>(i)],
              fmt::format("   F generated_function_{:04} [{}:{}]", i, i * 4 + 1, i * 4 + 2));
}

// code_grep counts what rg counts and names the files that reach its cap;
// a definition matched by an expression is a definition; an enum value
// outside the schema's and a pattern of a megabyte are refused clearly,
// while ill-typed counts and flags still fall back to their defaults.
TEST_F(ServedAnswers, SearchesCountLikeRgAndBadArgumentsAreNamed) {
  if (!base::program_on_path("rg")) GTEST_SKIP() << "rg is not installed";
  struct Grep {
    std::string pattern;
    std::string kind;
  };
  const std::vector<Grep> greps = {{"^def \\w+", "def"}, {"return", "all"}, {"http:", "all"}, {"^class \\w+:", "def"}};
  json calls = json::array();
  for (const Grep& grep : greps)
    calls.push_back(call("code_grep", {{"pattern", grep.pattern}, {"kind", grep.kind}, {"max_results", 1}}));
  struct Refused {
    json request;
    std::string error;
  };
  const std::vector<Refused> refused = {
      {call("code_grep", {{"pattern", "x"}, {"kind", "bogus"}}), "Invalid kind 'bogus'. Must be one of: def, usage, all"},
      {call("code_get", {{"name", "halve"}, {"section", "Body"}}),
       "Invalid section 'Body'. Must be one of: signature, body, code, full"},
      {call("code_trace", {{"name", "halve"}, {"direction", "sideways"}}),
       "Invalid direction 'sideways'. Must be one of: down, up"},
      {call("code_route_trace", {{"route", "/x"}, {"method", "FETCH"}}),
       "Invalid method 'FETCH'. Must be one of: GET, POST, PUT, DELETE, PATCH"},
      {call("code_grep", {{"pattern", std::string(1 << 20, 'q')}}),
       "Invalid search pattern '" + std::string(200, 'q') +
           "… (1048576 bytes)': it is longer than 16384 bytes; search for a shorter part of it"},
  };
  for (const Refused& r : refused) calls.push_back(r.request);
  calls.push_back(call("code_toc", {{"compact", "no"}, {"limit", "ten"}}));
  calls.push_back(call("code_toc", json::object()));

  const std::vector<json> seen = serve(calls);
  ASSERT_EQ(seen.size(), calls.size());
  for (size_t i = 0; i < greps.size(); ++i) {
    SCOPED_TRACE(greps[i].pattern);
    const std::string text = text_of(seen[i]);
    EXPECT_TRUE(text.starts_with(fmt::format("Found {} matches", testing_support::rg_match_count(project(), greps[i].pattern)))) << text;
  }
  // The generated file holds 1200 defs: 100 are counted, and the answer says so.
  EXPECT_TRUE(text_of(seen[0]).ends_with("\nOnly the first 100 matching lines of each file are counted; 1 file has "
                                         "more: ./gen/generated.py (narrow the search with path)\n"))
      << text_of(seen[0]);
  EXPECT_NE(text_of(seen[3]).find("1. [class] ./pkg/calc.py:14\n   class Shelf:"), std::string::npos)
      << text_of(seen[3]);
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_EQ(error_of(seen[greps.size() + i]), "MCP error -32603: " + refused[i].error);
  // A value of a type the schema does not allow is refused as a tool error
  // naming it, not passed over for the default; the call without it answers.
  EXPECT_EQ(text_of(seen[seen.size() - 2]), "Invalid 'compact' argument: expected a boolean, got string \"no\"");
  EXPECT_TRUE(text_of(seen.back()).starts_with("TABLE OF CONTENTS\n")) << text_of(seen.back());
}

}  // namespace
