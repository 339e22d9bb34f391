// The question tools. Without a memory service, through the built server:
// each answers with its gathering tool's text byte for byte (code_smart_context
// with the connections block). With one, in process against fakes of the
// memory-service routines: the digest and its stored key, the failed-digest
// text, the local cache and the service's memory hit.
#include <gtest/gtest.h>

#include "backend/backend.h"
#include "index/auto_index.h"
#include "memory/project_namespace.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "tools/source/smart_tools.h"
#include "tools/source/source_project.h"

namespace {

using nlohmann::json;
using source_testing::SourceProject;

// The call chain is checkout to total to price. Seen from total there is one caller and one
// callee, which is where the expected "Callers: checkout" and "Callees: price" further down come
// from.
constexpr const char* kShop =
    "def total(items):\n    return sum(price(i) for i in items)\n\n\n"
    "def price(item):\n    return item.cost\n\n\n"
    "def checkout(cart):\n    return total(cart)\n";

// All the calls go through one serve batch and the answers are matched by position, so a call
// inserted in the middle shifts every index used below it. New cases are easiest to add at the
// end.
TEST(SmartTools, WithoutAServiceTheGatheredTextIsTheAnswer) {
  SourceProject project;
  project.write("shop.py", kShop);
  // One function per file, each calling price, so that its caller list overruns the twelve names
  // that are printed. checkout does not add to the count because it calls total, not price.
  for (int i = 0; i < 15; ++i)
    project.write("callers/c" + std::to_string(i) + ".py",
                  "from shop import price\n\ndef caller_" + std::to_string(i) + "(x):\n    return price(x)\n");
  project.commit_all("one");
  // The second commit gives the diff tools a change to report. tax also calls price, so it counts
  // as a caller as well: 15 + total + tax = 17, printed as 12 names and "+5".
  project.write("shop.py", std::string(kShop) + "\n\ndef tax(x):\n    return price(x) * 0.2\n");
  project.commit_all("two");
  // Pairs to compare are 0 with 1, 2 with 3, 7 with 12, 8 with 9 and 10 with 11. The remaining
  // entries are argument errors, compared with fixed texts.
  const auto texts = project.serve({{"code_get", {{"name", "total"}}},
                                    {"code_smart_read", {{"name", "total"}, {"question", "why?"}}},
                                    {"code_grep", {{"pattern", "return"}, {"path", "shop.py"}, {"max_results", 30},
                                                   {"ranked", true}}},
                                    {"code_smart_grep", {{"pattern", "return"}, {"path", "shop.py"}, {"question", "q"}}},
                                    {"code_smart_grep", {{"question", "q"}}},
                                    {"code_smart_read", json::object()},
                                    {"code_smart_read", {{"name", "total"}}},
                                    {"code_smart_diff", {{"question", "q"}}},
                                    {"code_get", {{"name", "price"}}},
                                    {"code_smart_context", {{"name", "price"}, {"question", "q"}}},
                                    {"code_get", {{"name", "no_such_symbol"}}},
                                    {"code_smart_context", {{"name", "no_such_symbol"}}},
                                    {"code_diff_context", {{"include_callers", true}}},
                                    {"code_smart_grep", {{"pattern", "return"}, {"question", "q"}, {"max_results", 1}}},
                                    {"code_smart_diff", {{"base", 5}, {"question", "q"}}}});
  EXPECT_EQ(texts[1], texts[0]);
  // The plain call has to spell out max_results 30 and ranked true to get the same text, which
  // pins those two settings for code_smart_grep. A caller cannot change the limit, as the refusal
  // in entry 13 shows.
  EXPECT_EQ(texts[3], texts[2]) << "code_grep runs with the smart tool's own max_results";
  EXPECT_EQ(texts[4], "ERROR: Missing 'pattern' argument");
  // With no arguments at all the name is reported first; the missing question only shows up once a
  // name is given, as in the next check.
  EXPECT_EQ(texts[5], "ERROR: Missing 'name'");
  EXPECT_EQ(texts[6], "ERROR: Missing 'question'");
  // No base: code_diff_context's default; callers always.
  EXPECT_EQ(texts[7], texts[12]);
  // Two equal error texts would also satisfy the comparison above, so this makes sure the answer
  // really holds the change of the second commit.
  EXPECT_NE(texts[7].find("tax"), std::string::npos) << texts[7];
  // 15 callers of price in the other files, total and tax: 12 shown, 5 counted.
  const std::string tail = texts[9].substr(texts[8].size());
  // The tail was cut by length alone, so it is the connections block only if the plain code_get
  // text is an exact prefix.
  EXPECT_TRUE(texts[9].starts_with(texts[8])) << texts[9];
  EXPECT_TRUE(tail.starts_with("\n\nConnections:\n  Callers: ")) << tail;
  // Only the start and the end of the tail are checked, which leaves the order of the callers
  // open. price reads an attribute and calls nothing, hence the empty callee list.
  EXPECT_TRUE(tail.ends_with(" … +5\n  Callees: (none)")) << tail;
  // An unknown name is no special case: the lookup's own answer comes back with an empty
  // connections block. The call also leaves out the question, which code_smart_context accepts,
  // unlike code_smart_read.
  EXPECT_EQ(texts[11], texts[10] + "\n\nConnections:\n  Callers: (none)\n  Callees: (none)");
  // What the smart tools do not take is refused, not passed over.
  EXPECT_EQ(texts[13], "Unknown argument for code_smart_grep: 'max_results'. Its arguments: pattern, question, path.");
  EXPECT_EQ(texts[14], "Invalid 'base' argument: expected a string, got integer `5`");
}

// A method named through its class ("Reaction.track") is stored under its
// own name: its connections are that method's own, not "(none)", and not
// those of another class's method of the name.
TEST(SmartTools, SmartContextOfAMemberNamedThroughItsClass) {
  SourceProject project;
  // Both classes have a track method with a different callee, so a lookup by the bare name would
  // bring endBatch into the answer. The call to fn goes to a parameter and is not expected among
  // the callees.
  project.write("reaction.ts",
                "export function startBatch() {}\n"
                "export function endBatch() {}\n"
                "export class Reaction {\n"
                "    track(fn: () => void) {\n"
                "        startBatch()\n"
                "        fn()\n"
                "    }\n"
                "}\n"
                "export class Timer {\n"
                "    track() {\n"
                "        endBatch()\n"
                "    }\n"
                "}\n"
                "export function autorun(r: Reaction) {\n"
                "    r.track(() => {})\n"
                "}\n");
  project.commit_all("one");
  const auto texts = project.serve({{"code_get", {{"name", "Reaction.track"}}},
                                    {"code_smart_context", {{"name", "Reaction.track"}, {"question", "q"}}}});
  EXPECT_TRUE(texts[1].starts_with(texts[0])) << texts[1];
  // The whole tail is compared, so an extra name fails the test too. autorun reaches the method
  // through a variable, r.track, and must still be listed as its caller.
  EXPECT_EQ(texts[1].substr(texts[0].size()), "\n\nConnections:\n  Callers: autorun\n  Callees: startBatch");
}

// A name two files define, and two classes of one file: the connections
// are those of the definition shown, not of every namesake joined.
TEST(SmartTools, SmartContextConnectionsAreTheShownDefinitions) {
  SourceProject project;
  // The loop variable is a std::string rather than a const char*, which the concatenations below
  // need. Each file gets its own helper, low_ and run_ functions; joining the namesakes would give
  // "run_a, run_b" and "low_a, low_b".
  for (const std::string side : {"a", "b"})
    project.write(side + ".py", "def helper():\n    return low_" + side + "()\n\n\ndef low_" + side +
                                    "():\n    return 1\n\n\ndef run_" + side + "():\n    return helper()\n");
  project.write("shapes.py", "def small():\n    return 1\n\n\ndef large():\n    return 2\n\n\n"
                             "class Circle:\n    def area(self):\n        return small()\n\n\n"
                             "class Square:\n    def area(self):\n        return large()\n");
  project.commit_all("one");
  const auto texts = project.serve({{"code_get", {{"name", "helper"}}},
                                    {"code_smart_context", {{"name", "helper"}, {"question", "q"}}},
                                    {"code_get", {{"name", "area"}}},
                                    {"code_smart_context", {{"name", "area"}, {"question", "q"}}}});
  // This fixes which of the two definitions was shown. It is an assertion because the connections
  // expected next are right only for the one in a.py.
  ASSERT_TRUE(texts[0].starts_with("// File: ./a.py:1")) << texts[0];
  EXPECT_EQ(texts[1], texts[0] + "\n\nConnections:\n  Callers: run_a\n  Callees: low_a");
  ASSERT_TRUE(texts[2].starts_with("// File: ./shapes.py:15")) << texts[2];
  EXPECT_EQ(texts[3], texts[2] + "\n\nConnections:\n  Callers: (none)\n  Callees: large");
}

// Checks the three shapes of a list without a project: empty, short, and one name over the limit.
// With 13 names, f1 to f12 are printed and f13 becomes "+1".
TEST(SmartTools, NameListsCutAtTwelve) {
  std::vector<std::string> names;
  for (int i = 1; i <= 13; ++i) names.push_back("f" + std::to_string(i));
  EXPECT_EQ(handlers_smart::format_name_list("Callers", {}), "  Callers: (none)");
  EXPECT_EQ(handlers_smart::format_name_list("Callees", {"a", "b"}), "  Callees: a, b");
  EXPECT_EQ(handlers_smart::format_name_list("Callers", names),
            "  Callers: f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12 … +1");
}

// The memory-service routines as a test double: records what it is asked.
struct FakeMemory {
  // While this is set every digest request fails with its text. The request is still recorded in
  // digested, because that happens before the check.
  std::optional<std::string> digest_error;
  std::map<std::string, std::string> cache;  // what load_cached_digest finds
  // The default empty object holds no memories, so a search finds nothing until a test fills in a
  // reply.
  json search_reply = json::object();
  // Entries of digested are the question, a bar and the first 20 characters of the data; entries
  // of stored are key=digest.
  std::vector<std::string> digested, stored;
  std::vector<json> searches;

  // The lambdas capture this, so the FakeMemory must outlive the services built from it.
  // configured always says yes, which sends the handlers down the service path.
  handlers_smart::MemoryDigestServices services() {
    return {.configured = [](const mcp::McpServerState&) { return true; },
            .call_key = [](const mcp::McpServerState&) { return std::string("k"); },
            .memos_request = [this](const mcp::McpServerState&, std::string_view path, std::string_view key,
                                    const json& body) -> std::expected<json, std::string> {
              searches.push_back({{"path", path}, {"key", key}, {"body", body}});
              return search_reply;
            },
            .cloud_digest = [this](mcp::McpServerState&, std::string_view data,
                                   std::string_view question) -> std::expected<std::string, std::string> {
              digested.push_back(std::string(question) + "|" + std::string(data.substr(0, 20)));
              if (digest_error) return std::unexpected(*digest_error);
              return std::string("short answer");
            },
            .load_cached_digest = [this](mcp::McpServerState&, std::string_view key) -> std::optional<std::string> {
              auto found = cache.find(std::string(key));
              return found == cache.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            .cloud_store_digest = [this](mcp::McpServerState&, std::string_view key, std::string_view digest) {
              // Storing only records; it does not fill cache. A later call for the same key
              // therefore misses the local cache unless the test puts an entry there itself, which
              // lets the tests go through the lookup stages one at a time.
              stored.push_back(std::string(key) + "=" + std::string(digest));
            }};
  }
};

// Runs the handlers in process on an indexed project holding only kShop, so a test can change the
// fake between calls and see the effect on the next one.
class SmartToolsWithAService : public ::testing::Test {
 protected:
  void SetUp() override {
    project.write("shop.py", kShop);
    // The environment is set before the backend is opened and the index built, so both steps
    // already run with these values. The cache root lies inside the test project's own directory.
    env.set("CVN_CACHE_ROOT", (project.dir() / "cache").string());
    env.set("QUIET_INDEX", "1");
    const backend::WatchConfig config{.root = project.root()};
    auto opened = backend::Backend::connect("datalog", project.root(), config);
    ASSERT_TRUE(opened) << opened.error().message();
    // Indexing has to come before the backend is moved into state, since opened is not usable
    // afterwards. A failed assertion in SetUp keeps the test body from running on a half-built
    // state.
    ASSERT_TRUE(backend::auto_index(*opened, config));
    state.root = project.root();
    state.backend = std::make_shared<backend::Backend>(std::move(*opened));
  }
  // The smart handlers share one signature, so the type of one of them serves for all. The
  // services are rebuilt for each call but point at the same memory member, so its records add up
  // over a test.
  mcp::ToolResult call(decltype(&handlers_smart::handle_code_smart_read) handler, const json& arguments) {
    auto context = mcp::RequestContext::unlimited();
    const auto services = memory.services();
    return handler(state, arguments, context, services);
  }

  // Members are destroyed in reverse order: the fake and the state with its backend go first, then
  // the environment and the project. Keep project and env declared ahead of state.
  SourceProject project;
  testing_support::ScopedEnv env;
  mcp::McpServerState state;
  FakeMemory memory;
};

TEST_F(SmartToolsWithAService, DigestsReplaceTheGatheredText) {
  auto read = call(handlers_smart::handle_code_smart_read, {{"name", "total"}, {"question", "why?"}});
  EXPECT_EQ(read, "Smart Read: 'total'\nQ: why?\n\nshort answer");
  auto grep = call(handlers_smart::handle_code_smart_grep, {{"pattern", "return"}, {"question", "q"}});
  EXPECT_EQ(grep, "Smart Grep: return\nQ: q\n\nshort answer");
  // The pattern is an array instead of a string. The gathering step refuses it, and the refusal
  // must come back as an error, not as text to be digested.
  auto grep_odd = call(handlers_smart::handle_code_smart_grep, {{"pattern", json::array({"return"})}, {"question", "q"}});
  EXPECT_FALSE(grep_odd.has_value()) << "code_grep's own refusal of a non-text pattern is passed on";
  // Three calls have been made but only the read left a stored digest; neither the successful grep
  // nor the refused one adds an entry. The key names the tool and the symbol, not the question.
  EXPECT_EQ(memory.stored, (std::vector<std::string>{"smart_read:total=short answer"}));

  memory.digest_error = "Cloud returned empty digest";
  // A failed digest is still a successful result for code_smart_read: a note with the reason,
  // followed by the gathered code.
  auto failed = call(handlers_smart::handle_code_smart_read, {{"name", "total"}, {"question", "why?"}});
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("[smart digest failed (Cloud returned empty digest); raw output:]\n\n")) << *failed;
  EXPECT_NE(failed->find("def total(items):"), std::string::npos) << *failed;
  // code_smart_context differs here: the digest error itself becomes the result, with no raw text
  // to fall back on.
  auto context_failed = call(handlers_smart::handle_code_smart_context, {{"name", "total"}});
  EXPECT_EQ(context_failed, std::unexpected(std::string("Cloud returned empty digest")));
}

TEST_F(SmartToolsWithAService, SmartContextPrefersTheLocalCacheThenTheServiceMemory) {
  const std::string connections = "\n\nConnections:\n  Callers: checkout\n  Callees: price";
  // Nothing is cached and the search reply is empty, so the call goes all the way to a fresh
  // digest. No question is passed, which brings the default one into the heading.
  auto fresh = call(handlers_smart::handle_code_smart_context, {{"name", "total"}});
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(*fresh,
            "Smart Context: 'total'\nQ: What does this function do, what are its inputs/outputs, and how does it "
            "connect to the rest of the codebase?\n\nshort answer" +
                connections);
  // One search came before the digest. The assertion also guards the access to the first element
  // below.
  ASSERT_EQ(memory.searches.size(), 1u);
  EXPECT_EQ(memory.searches[0],
            (json{{"path", "/search/memory"},
                  {"key", "k"},
                  {"body",
                   {{"user_id", "claude-code"}, {"conversation_id", local_memory::digest_conversation(state.root)},
                    {"text", "code-digest smart_context:total"}, {"limit", 3}, {"relativity", 0.7}}}}));
  EXPECT_EQ(memory.stored.back(), "smart_context:total=short answer");

  // Only the first memory counts, and only when it names the key.
  memory.search_reply = {{"data", {{"memories", {{{"content", "unrelated"}}, {{"content", "smart_context:total"}}}}}}};
  // The key appears only in the second memory, so this is no hit and the heading is that of a
  // fresh digest.
  EXPECT_TRUE(call(handlers_smart::handle_code_smart_context, {{"name", "total"}})->starts_with("Smart Context: 'total'"));
  memory.search_reply = {{"data", {{"memories", {{{"content", "digest of smart_context:total"}}}}}}};
  // On a hit the memory's content is shown whole, including the words around the key, and no
  // question line is printed. The connections are still appended.
  EXPECT_EQ(call(handlers_smart::handle_code_smart_context, {{"name", "total"}}),
            "Smart Context (cached): 'total'\n\ndigest of smart_context:total" + connections);

  // The search reply from the step above would still match, so getting "kept digest" shows that
  // the local cache is asked first. The different question makes no difference because it is not
  // part of the key.
  memory.cache["smart_context:total"] = "kept digest";
  EXPECT_EQ(call(handlers_smart::handle_code_smart_context, {{"name", "total"}, {"question", "other?"}}),
            "Smart Context (local cache): 'total'\n\nkept digest" + connections);
}

// Against a fake of the hosted memory service, through the built server:
// the digest request carries the question, the code with its secret line
// replaced and the project's knowledge base; a second question at the same
// commit answers from the local cache, and a new commit asks again.
TEST(SmartTools, HostedServiceDigestAndTheLocalCacheByCommit) {
  SourceProject project;
  // The key sits in the default value on the def line, so redaction has to act on a line of the
  // very code being asked about.
  project.write("shop.py",
                "def total(items, api_key=\"sk-live-0123456789abcdef\"):\n    return sum(items)\n");
  // The file ends in a newline, while the request is expected to carry "kb-42" without it.
  project.write(".cvn/kb_id", "kb-42\n");
  project.commit_all("one");
  testing_support::FakeHttpServer cloud;
  // Each route answers with a fixed body. The search reply lists no memories, so an answer can
  // come only from /chat or from the local cache.
  cloud.on("POST", "/chat", testing_support::FakeReply{.body = R"({"code":200,"data":{"answer":"adds the items"}})"});
  cloud.on("POST", "/search/memory", testing_support::FakeReply{.body = R"({"code":200,"data":{"memories":[]}})"});
  cloud.on("POST", "/add/message", testing_support::FakeReply{.body = R"({"code":200,"data":{}})"});
  const std::map<std::string, std::string> env{{"CV_MEMOS_KEY", "test-key"}, {"CV_MEMOS_ENDPOINT", cloud.url()}};
  // Both questions go through one serve call at the same commit. The second is worded differently
  // and must still be answered with the first digest.
  const auto first = project.serve({{"code_smart_context", {{"name", "total"}, {"question", "why?"}}},
                                    {"code_smart_context", {{"name", "total"}, {"question", "again?"}}}},
                                   env);
  EXPECT_TRUE(first[0].starts_with("Smart Context: 'total'\nQ: why?\n\nadds the items\n\nConnections:\n")) << first[0];
  EXPECT_TRUE(first[1].starts_with("Smart Context (local cache): 'total'\n\nadds the items")) << first[1];
  // Exactly one request proves that the second answer did not reach the service, and makes the
  // request picked out below unambiguous.
  ASSERT_EQ(cloud.count("POST", "/chat"), 1u);
  json chat;
  for (const auto& request : cloud.requests())
    if (request.path == "/chat") chat = json::parse(request.body, nullptr, false);
  const std::string query = chat.value("query", "");
  EXPECT_TRUE(query.starts_with("Question: why?\n\nCode/Data:\n")) << query;
  EXPECT_EQ(query.find("sk-live-0123456789abcdef"), std::string::npos) << query;
  // The placeholder must be present as well: a query that had dropped the code altogether would
  // pass the check for the absent secret.
  EXPECT_NE(query.find("[REDACTED: sensitive content]"), std::string::npos) << query;
  EXPECT_EQ(chat["knowledgebase_ids"], json::array({"kb-42"})) << chat.dump();

  // The new file has nothing to do with total, so it is the commit alone, not a change to the
  // function, that makes the kept digest stale.
  project.write("notes.txt", "later\n");
  project.commit_all("two");
  const auto after = project.serve({{"code_smart_context", {{"name", "total"}, {"question", "now?"}}}}, env);
  EXPECT_TRUE(after[0].starts_with("Smart Context: 'total'\nQ: now?\n\nadds the items")) << after[0];
  // The fake counts over both serve calls: one request from the first commit and one from the
  // second.
  EXPECT_EQ(cloud.count("POST", "/chat"), 2u);
}

}  // namespace
