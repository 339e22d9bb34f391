// The product, graph and atlas routes of the built server, over HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "memory_server/server_child.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"

namespace {

using memory_server_testing::post;
using memory_server_testing::ServerChild;
using memory_server_testing::ServerRun;
using nlohmann::json;

// Each test gets its own home directory, fake embedding server and server process, so memories do
// not carry over from one test to the next. Tests send requests through call(), or first put
// records on disk with write_engrams() and then read them back over HTTP.
struct RoutesTest : ::testing::Test {
  RoutesTest() {
    // An empty embeddings list leaves the server without vectors, so the results below depend on
    // text alone and not on a model.
    ollama.on("POST", "/api/embed", testing_support::FakeReply{200, R"({"embeddings":[]})"});
    server = std::make_unique<ServerChild>(ServerRun{home.path(), {}, {{"OLLAMA_URL", ollama.url()}}});
  }
  // A wrong status is reported but does not stop the test. Parsing runs without exceptions, so a
  // reply that is not JSON comes back as a discarded value.
  json call(const std::string& route, const json& body, long status = 200) {
    auto reply = post(server->base() + route, body.dump());
    EXPECT_EQ(reply.status, status) << route << " " << body.dump() << " -> " << reply.body;
    return json::parse(reply.body, nullptr, false);
  }
  // Fields in extra, such as mem_cube_id, go into the request, but a messages entry there is
  // overwritten. The conversion to std::string throws when the reply carries no memory_id, which
  // ends the test at that point.
  std::string add(const std::string& text, json extra = json::object()) {
    extra["messages"] = {{{"role", "user"}, {"content", text}}};
    return call("/product/add", extra)["data"]["memory_id"];
  }
  std::filesystem::path memory_dir() const { return home.path() / ".cvn" / "memory"; }
  // Writes engrams straight into a namespace file of the JSONL store.
  void write_engrams(const std::string& file, int count, const std::string& prefix = "m") {
    std::filesystem::create_directories(memory_dir());
    // Append mode keeps the records of an earlier call on the same file.
    std::ofstream out(memory_dir() / file, std::ios::app);
    // Record i is stamped i seconds after midnight, so higher numbers are newer: i = 75 gives
    // 00:01:15. The minutes wrap after an hour, so this order holds for up to 3600 records. The
    // project is the file name without its six characters of ".jsonl".
    for (int i = 0; i < count; ++i)
      out << json{{"id", prefix + std::to_string(i)},
                  {"text", "memory " + std::to_string(i)},
                  {"tags", json::array()},
                  {"created_at", fmt::format("2025-01-01T00:{:02}:{:02}+00:00", i / 60 % 60, i % 60)},
                  {"project", file.substr(0, file.size() - 6)}}
                 .dump()
          << "\n";
  }

  testing_support::TempDir home;
  testing_support::FakeHttpServer ollama;
  // Declared last so that it is destroyed first: the child is killed before the fake it calls and
  // the home it writes to go away.
  std::unique_ptr<ServerChild> server;
};

TEST_F(RoutesTest, AddStoresOneMemoryPerRequestInItsNamespace) {
  // Content made of white space counts as no content. Comparing dumped text is stable because
  // nlohmann::json keeps object keys sorted, whatever order the server wrote them in.
  EXPECT_EQ(call("/product/add", {{"messages", {{{"content", " \n "}}}}}, 400).dump(),
            R"({"code":-1,"message":"no message content"})");
  // Two messages in one request become a single memory, joined by a newline.
  auto reply = call("/product/add", {{"messages", {{{"content", "one"}}, {{"content", "two"}}}}, {"tags", {"t"}}});
  std::string id = reply["data"]["memory_id"];
  EXPECT_EQ(reply["data"]["task_id"], id);
  EXPECT_TRUE(id.starts_with("mem_"));
  auto page = call("/product/get_memory", json::object())["data"];
  ASSERT_EQ(page["total"], 1);
  auto memory = page["memory_detail_list"][0];
  EXPECT_EQ(memory["content"], "one\ntwo");
  EXPECT_EQ(memory["memory"], "one\ntwo");
  EXPECT_EQ(memory["corvelle"], "default");
  EXPECT_EQ(memory["memory_id"], id);
  EXPECT_EQ(memory["tags"], json({"t"}));
  // The bound lies in November 2023 when read as Unix seconds, so a zero or missing time fails
  // here.
  EXPECT_GT(memory["create_time"].get<std::int64_t>(), 1'700'000'000);
  // mem_cube_id "" is its own (empty) namespace, not "default".
  add("elsewhere", {{"mem_cube_id", ""}});
  // The totals of 1 here and for "default" show the split; if "" fell back to "default", that
  // namespace would hold 2.
  EXPECT_EQ(call("/product/get_memory", {{"mem_cube_id", ""}})["data"]["total"], 1);
  EXPECT_EQ(call("/product/get_memory", {{"conversation_id", "default"}})["data"]["total"], 1);
  // The file name joins "server", the caller and the namespace with double underscores. The tests
  // that write files directly depend on this pattern.
  EXPECT_TRUE(std::filesystem::exists(memory_dir() / "server__anonymous__default.jsonl"));
}

TEST_F(RoutesTest, GetMemoryPagesWithClampedArithmetic) {
  write_engrams("server__anonymous__default.jsonl", 25);
  struct Case {
    json body;
    std::int64_t current, pages, listed;
  };
  // Pages are the total divided by the size, rounded up: 25 records at size 10 make 3 pages, and
  // page 3 lists the last 5. A size below 1 becomes 1, and a page below 1 becomes 1. The last case
  // uses the largest 64-bit page, where multiplying by the size would overflow; it must give an
  // empty list and echo the page.
  for (const auto& c : std::vector<Case>{
           {{{"size", 10}}, 1, 3, 10},
           {{{"size", 10}, {"page", 3}}, 3, 3, 5},
           {{{"size", 0}}, 1, 25, 1},
           {{{"size", -4}, {"page", -2}}, 1, 25, 1},
           {{{"size", 500}}, 1, 1, 25},
           {{{"page", 0}}, 1, 3, 10},
           {{{"page", 9'223'372'036'854'775'807LL}, {"size", 50}}, 9'223'372'036'854'775'807LL, 1, 0},
       }) {
    auto data = call("/product/get_memory", c.body)["data"];
    EXPECT_EQ(data["current"], c.current) << c.body.dump();
    EXPECT_EQ(data["pages"], c.pages) << c.body.dump();
    EXPECT_EQ(data["total"], 25) << c.body.dump();
    EXPECT_EQ(data["memory_detail_list"].size(), static_cast<size_t>(c.listed)) << c.body.dump();
  }
  // Newest first.
  EXPECT_EQ(call("/product/get_memory", {{"size", 1}})["data"]["memory_detail_list"][0]["id"], "m24");
}

TEST_F(RoutesTest, GetAllGivesTheNewest500OldestFirst) {
  // With 600 records and a limit of 500, m0 to m99 must be dropped. Taking the oldest 500 would
  // instead start the list at m0.
  write_engrams("server__anonymous__default.jsonl", 600);
  auto list = call("/product/get_all", json::object())["data"]["message_detail_list"];
  ASSERT_EQ(list.size(), 500U);
  EXPECT_EQ(list[0]["memory_id"], "m100");
  EXPECT_EQ(list[499]["memory_id"], "m599");
  // The written records have no role, so the server supplies this one.
  EXPECT_EQ(list[0]["role"], "user");
}

TEST_F(RoutesTest, SearchClampsAndScoresByWords) {
  write_engrams("server__anonymous__default.jsonl", 60);
  // All 60 texts contain the query word, so the result size shows the limits on top_k: 0 is raised
  // to 1 and 1000 is lowered to 50.
  EXPECT_EQ(call("/product/search", {{"query", "memory"}, {"top_k", 0}})["data"]["memory_detail_list"].size(), 1U);
  EXPECT_EQ(call("/product/search", {{"query", "memory"}, {"top_k", 1000}})["data"]["memory_detail_list"].size(), 50U);
  // The query equals the text of m7, so each of its words matches and the score is the full 1.0.
  auto best = call("/product/search", {{"query", "memory 7"}, {"top_k", 1}})["data"]["memory_detail_list"][0];
  EXPECT_EQ(best["score"], 1.0);
}

TEST_F(RoutesTest, DeleteRemovesAcrossNamespacesOfTheCaller) {
  // Both namespaces hold the ids x0 and x1, so deleting x0 counts 2, one for each file. The
  // unknown id "nothing" is passed over without an error, and x1 stays in each namespace.
  write_engrams("server__anonymous__a.jsonl", 2, "x");
  write_engrams("server__anonymous__b.jsonl", 2, "x");
  EXPECT_EQ(call("/product/delete_memory", {{"memory_ids", json::array()}}, 400).dump(),
            R"({"code":-1,"message":"memory_ids required"})");
  EXPECT_EQ(call("/product/delete_memory", {{"memory_ids", {"x0", "nothing"}}}).dump(),
            R"({"code":0,"data":{"deleted":2}})");
  EXPECT_EQ(call("/product/get_memory", {{"mem_cube_id", "a"}})["data"]["total"], 1);
}

TEST_F(RoutesTest, ARecordWithoutAnRfc3339TimeShowsZero) {
  std::filesystem::create_directories(memory_dir());
  // The temporary stream closes at the end of this statement, so the record is on disk before the
  // request. A time that cannot be parsed must not hide the record; it is listed with 0.
  std::ofstream(memory_dir() / "server__anonymous__default.jsonl")
      << R"({"id":"odd","text":"t","tags":[],"created_at":"yesterday","project":"server__anonymous__default"})"
      << "\n";
  EXPECT_EQ(call("/product/get_memory", json::object())["data"]["memory_detail_list"][0]["create_time"], 0);
}

TEST_F(RoutesTest, SignalBatchStoresDedupesAndReportsItsCursor) {
  EXPECT_EQ(call("/signal/batch", json::object())["data"].dump(),
            R"({"accepted":0,"deduped":0,"deleted":0,"errors":[],"new_cursor":"","synapses_inserted":0})");
  // The corvelle of the batch applies to e1, while e2 overrides it with its own empty name, so the
  // two land in different namespaces.
  json batch = {{"corvelle", "notes"},
                {"engrams",
                 {{{"id", "e1"}, {"text", "one"}, {"created_at", "2025-01-02T00:00:00+00:00"},
                   {"synapses", {{{"subject", "A"}, {"predicate", ""}, {"object", "B"}}}}},
                  {{"id", "e2"}, {"text", "two"}, {"created_at", "2025-01-03T00:00:00+00:00"}, {"corvelle", ""}}}}};
  auto first = call("/signal/batch", batch)["data"];
  EXPECT_EQ(first["accepted"], 2);
  // The cursor is the latest created_at in the batch, here that of e2.
  EXPECT_EQ(first["new_cursor"], "2025-01-03T00:00:00+00:00");
  auto second = call("/signal/batch", batch)["data"];
  // Sending the same batch again stores nothing but still reports the same cursor, so a client
  // that lost the first reply can repeat it.
  EXPECT_EQ(second["accepted"], 0);
  EXPECT_EQ(second["deduped"], 2);
  EXPECT_EQ(second["new_cursor"], first["new_cursor"]);
  EXPECT_EQ(call("/product/get_memory", {{"mem_cube_id", "notes"}})["data"]["total"], 1);
  EXPECT_EQ(call("/product/get_memory", {{"mem_cube_id", ""}})["data"]["total"], 1);
  // The delete finds e1 in "notes" although the request names no namespace.
  auto deleted = call("/signal/batch", {{"deletes", {"e1"}}})["data"];
  EXPECT_EQ(deleted["deleted"], 1);
}

TEST_F(RoutesTest, MapRoutesOnTheJsonlStoreFindNothing) {
  // The depth in the reply is the one used after limiting: 0 becomes 1, and 200 becomes 5 below.
  EXPECT_EQ(call("/map/neighbors", {{"neuron", "x"}, {"depth", 0}})["data"].dump(),
            R"({"count":0,"depth":1,"neuron":"x","synapses":[]})");
  EXPECT_EQ(call("/map/neighbors", {{"neuron", "x"}, {"depth", 200}})["data"]["depth"], 5);
  // Finding no path is a normal reply with found set to false, not an error status.
  EXPECT_EQ(call("/map/path", {{"from", "a"}, {"to", "b"}})["data"].dump(),
            R"({"found":false,"from":"a","hops":0,"path":[],"to":"b"})");
}

TEST_F(RoutesTest, ReinforcementsAreNumberedPerMemory) {
  EXPECT_EQ(call("/reinforce", {{"memory_id", "  "}, {"text", "t"}}, 400)["message"], "memory_id required");
  EXPECT_EQ(call("/reinforce", {{"memory_id", "m"}, {"text", ""}}, 400)["message"], "text required");
  // No memory "m" was stored in this test, so a reinforcement does not need an existing one. The
  // action defaults to "correct", and numbering starts at 1.
  auto first = call("/reinforce", {{"memory_id", "m"}, {"text", "good"}})["data"];
  EXPECT_EQ(first.dump(), R"({"action":"correct","memory_id":"m","seq":1})");
  EXPECT_EQ(call("/reinforce", {{"memory_id", "m"}, {"text", "again"}, {"action", "wrong"}})["data"]["seq"], 2);
  auto list = call("/reinforce/list", {{"memory_id", "m"}})["data"];
  EXPECT_EQ(list["count"], 2);
  EXPECT_EQ(list["reinforcements"][1]["action"], "wrong");
  auto file = memory_dir() / "reinforcements__anonymous.jsonl";
  // The mode must be exactly 0600, so other accounts on the machine cannot read the file.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(RoutesTest, SkillsAreLoadedAndRecommendedByWeight) {
  EXPECT_EQ(call("/skills/load", {{"recommendations", json::array()}}, 400)["message"], "recommendations required");
  EXPECT_EQ(call("/skills/load", {{"recommendations", {{{"stack", "rust"}, {"skill", " "}}}}}, 400)["message"],
            "no valid recommendations");
  // Unusable entries are skipped while the rest load: three are sent and two count, because the
  // last has an empty stack.
  EXPECT_EQ(call("/skills/load", {{"recommendations",
                                   {{{"stack", "rust"}, {"skill", "clippy"}, {"weight", 1.7}},
                                    {{"stack", "rust"}, {"skill", "fmt"}, {"weight", 0.8}},
                                    {{"stack", ""}, {"skill", "x"}}}}})["data"]["loaded"],
            2);
  // Loading a known stack and skill again replaces the weight, so fmt goes from 0.8 to -0.2, which
  // is raised to 0.
  call("/skills/load", {{"recommendations", {{{"stack", "rust"}, {"skill", "fmt"}, {"weight", -0.2}}}}});
  // A top_k of 0 is raised to 1, which leaves the heaviest skill. Its weight of 1.7 was lowered to
  // 1.0.
  auto recs = call("/skills/recommend", {{"stack", "rust"}, {"top_k", 0}})["data"];
  EXPECT_EQ(recs["count"], 1);
  EXPECT_EQ(recs["recommendations"][0]["skill"], "clippy");
  EXPECT_EQ(recs["recommendations"][0]["weight"], 1.0);
  auto all = call("/skills/recommend", {{"stack", "rust"}, {"top_k", 500}})["data"]["recommendations"];
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[1]["weight"], 0.0);
  EXPECT_EQ(call("/skills/recommend", {{"stack", "  "}}, 400)["message"], "stack required");
}

TEST_F(RoutesTest, AtlasDocumentsKeepTheirTitleInATag) {
  // Both fields are blank here, so the reply also shows that the title is checked first.
  EXPECT_EQ(call("/atlas/upload", {{"title", " "}, {"text", " "}}, 400)["message"], "title required");
  EXPECT_EQ(call("/atlas/upload", {{"title", "T"}, {"text", " "}}, 400)["message"], "text required");
  // Each character takes two bytes in UTF-8, so a preview cut by bytes would differ in size from
  // one cut by characters.
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "é";
  auto uploaded = call("/atlas/upload", {{"title", "Guide"}, {"text", long_text}, {"tags", {"a", "b"}}})["data"];
  EXPECT_EQ(uploaded["title"], "Guide");
  auto doc = call("/atlas/get", {{"doc_id", uploaded["doc_id"]}})["data"];
  EXPECT_EQ(doc["tags"], json({"a", "b"}));
  EXPECT_EQ(doc["title"], "Guide");
  EXPECT_EQ(doc["text"], long_text);
  EXPECT_EQ(doc["preview"].get<std::string>().size(), 400U);  // 200 two-byte characters
  // A "title:" tag given by the caller wins over the title field, and it is taken out of the
  // returned tags.
  auto old = call("/atlas/upload", {{"title", "New"}, {"text", "body"}, {"tags", {"title:Old"}}})["data"];
  auto second = call("/atlas/get", {{"doc_id", old["doc_id"]}})["data"];
  EXPECT_EQ(second["title"], "Old");
  EXPECT_EQ(second["tags"], json::array());

  // Both values are raised to 1, so the two documents fill two pages of one.
  auto page = call("/atlas/list", {{"size", 0}, {"page", 0}})["data"];
  EXPECT_EQ(page["current"], 1);
  EXPECT_EQ(page["pages"], 2);
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(page["docs"].size(), 1U);
  auto beyond = call("/atlas/list", {{"page", 7}})["data"];
  EXPECT_EQ(beyond["current"], 7);
  EXPECT_EQ(beyond["docs"].size(), 0U);
  EXPECT_EQ(call("/atlas/search", {{"query", "body"}, {"top_k", 0}})["data"]["docs"].size(), 1U);
  EXPECT_EQ(call("/atlas/search", {{"query", " "}}, 400)["message"], "query required");

  // An ordinary memory must not be readable as a document, even with a valid id.
  std::string memory = add("an ordinary memory");
  EXPECT_EQ(call("/atlas/get", {{"doc_id", memory}}, 404).dump(), R"({"code":-1,"message":"doc not found"})");
  EXPECT_EQ(call("/atlas/get", {{"doc_id", " "}}, 400)["message"], "doc_id required");
}

TEST_F(RoutesTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  std::mutex seqs_mutex;
  // A multiset keeps repeated values, so a sequence number handed out twice stays visible.
  std::multiset<int> seqs;
  for (int i = 0; i < 100; ++i) {
    threads.emplace_back([&, i] {
      // Plain post() is used so that threads count failures in the atomic instead of going through
      // call().
      auto added = post(server->base() + "/product/add",
                        json{{"messages", {{{"content", "note " + std::to_string(i)}}}}}.dump());
      if (added.status != 200) ++failures;
      auto reinforced = post(server->base() + "/reinforce", json{{"memory_id", "one"}, {"text", "t"}}.dump());
      if (reinforced.status != 200) {
        ++failures;
        return;
      }
      std::lock_guard lock(seqs_mutex);
      seqs.insert(json::parse(reinforced.body)["data"]["seq"].get<int>());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(call("/product/get_memory", json::object())["data"]["total"], 100);
  std::multiset<int> expected;
  for (int i = 1; i <= 100; ++i) expected.insert(i);
  // The threads all reinforce the same memory, so the numbers must be 1 to 100 with no gap or
  // repeat. Two writers reading the same last number would break this.
  EXPECT_EQ(seqs, expected);

  // One batch sent twice at once: each engram is accepted exactly once.
  json batch = {{"engrams", json::array()}};
  for (int i = 0; i < 20; ++i)
    batch["engrams"].push_back({{"id", "b" + std::to_string(i)}, {"text", "t"}, {"created_at", "2025-01-01"}});
  std::atomic<int> accepted = 0;
  std::vector<std::thread> senders;
  for (int i = 0; i < 2; ++i)
    senders.emplace_back([&] {
      auto reply = post(server->base() + "/signal/batch", batch.dump());
      accepted += json::parse(reply.body)["data"]["accepted"].get<int>();
    });
  for (auto& t : senders) t.join();
  // The replies may split the engrams in different ways, such as 13 and 7, but the sum must be 20.
  // Storing the batch twice would give 40.
  EXPECT_EQ(accepted, 20);
}

}  // namespace
