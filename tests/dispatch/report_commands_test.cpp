// `cvn diagrams`, `cvn export` and `cvn init`'s diagram step run as the user
// runs them, on a small project indexed for real in a git repository, with
// a local fake of the console service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "records/json_writer.h"
#include "dispatch/indexed_project_fixture.h"
#include "support/fake_http_service.h"
#include "support/npm_clients.h"
#include "support/run_cvn.h"

namespace {

namespace fs = std::filesystem;
using reports_testing::FakeHttpService;

using report_testing::slurp;

class ReportCommands : public report_testing::IndexedProject {};

TEST_F(ReportCommands, DiagramsWritesTenViewsAndTheManifest) {
  auto run = cvn({"diagrams", "-p", project().string(), "--no-upload"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const fs::path folder = project() / ".cvn" / "diagrams";
  EXPECT_EQ(run.stdout_text, "10 diagrams written to " + folder.string() + "/\n");
  EXPECT_EQ(run.stderr_text, "");
  EXPECT_EQ(slurp(folder / "systemdesign.mmd"),
            "flowchart LR\n  web[\"web\"]:::api\n  db[\"db\"]:::db\n  web --> db\n"
            "  classDef api fill:#9ECBFF,stroke:#000\n  classDef db fill:#7ED957,stroke:#000\n"
            "  classDef cache fill:#FFD43B,stroke:#000\n  classDef other fill:#E5E7EB,stroke:#000\n");
  EXPECT_EQ(slurp(folder / "userflow.mmd"),
            "flowchart LR\n  _root[\"home (/)\"]\n  about[\"/about\"]\n  index[\"/index\"]\n"
            "  about --> _root\n  index --> about\n");
  EXPECT_EQ(slurp(folder / "aiflow.mmd"),
            "flowchart LR\n  hub([\"1 tools\"])\n  class hub header\n  hub -.- other\n"
            "  subgraph other [\"other \u00b7 1\"]\n    direction TB\n    other__tool_search[\"tool_search\"]\n  end\n"
            "  classDef header fill:#0d0d0d,stroke:#0d0d0d,color:#fff,font-weight:bold\n");
  EXPECT_EQ(slurp(folder / "er.mmd"),
            "erDiagram\n    posts }o--|| users : user_id\n    posts {\n        int id PK\n        int user_id FK\n"
            "        text body\n    }\n    users {\n        serial id PK\n        varchar email \"not null\"\n    }\n");
  EXPECT_TRUE(slurp(folder / "architecture.mmd").starts_with("graph LR\n"));
  // helper is called from the route's function and from the tool; the tool
  // itself is called by nothing.
  EXPECT_EQ(slurp(folder / "hotspots.mmd"),
            "graph LR\n  helper[helper]\n  list_users[list_users]\n  tool_search[tool_search]\n"
            "  list_users --> helper\n  tool_search --> helper\n");
  EXPECT_EQ(slurp(folder / "deadcode.mmd"),
            "flowchart LR\n  hdr([\"1 dead \u00b7 top 1 modules\"])\n  hdr -.- api\n"
            "  subgraph api [\"api \u00b7 1\"]\n    direction TB\n    api__tool_search[\"tool_search\"]\n  end\n"
            "  classDef header fill:#0d0d0d,stroke:#0d0d0d,color:#fff,font-weight:bold\n  class hdr header\n");
  const std::string routes = slurp(folder / "routemap.mmd");
  EXPECT_NE(routes.find("[\"list_users\"]:::route\n"), std::string::npos) << routes;
  EXPECT_NE(routes.find(":::handler\n"), std::string::npos) << routes;
  EXPECT_EQ(slurp(folder / "dependency.mmd"), "graph LR\n  empty[\"No import edges in graph\"]\n");
  EXPECT_TRUE(slurp(folder / "languages.mmd").starts_with("pie showData title Languages\n"));
  auto manifest = nlohmann::ordered_json::parse(slurp(folder / "manifest.json"));
  EXPECT_EQ(manifest["graph_version"], short_head());
  EXPECT_EQ(manifest["views"], (nlohmann::json{"architecture", "hotspots", "dependency", "deadcode", "routemap",
                                               "languages", "userflow", "systemdesign", "aiflow", "er"}));
  const std::string generated = manifest["generated_at"];
  EXPECT_EQ(generated.size(), 20u);
  EXPECT_EQ(generated[10], 'T');
  EXPECT_EQ(generated.back(), 'Z');
  EXPECT_FALSE(slurp(folder / "manifest.json").ends_with("\n"));
  EXPECT_EQ(slurp(folder / "manifest.json").substr(0, 20), "{\n  \"graph_version\":");
  // The command's help names every file it writes.
  const std::string help = cvn({"diagrams", "--help"}).stdout_text;
  for (const auto& view : manifest["views"])
    EXPECT_NE(help.find("`" + view.get<std::string>() + ".mmd`"), std::string::npos) << view << "\n" << help;
}

// Names that are words of Mermaid's grammar or hold its brackets: a C++
// `end()` called from many places (hotspots), a Next.js route group
// "app/(group)" (deadcode), and thirty modules that call each other,
// 870 module pairs against Mermaid's 500 edges (architecture, dependency).
class MermaidViews : public report_testing::IndexedProject {
 protected:
  void write_more() const override {
    write("lib/range.cpp",
          "int end() { return 0; }\nint first() { return end(); }\nint second() { return end() + 1; }\n");
    std::string group;
    // (Neither exported nor capitalised as a component: the dead-code view
    // leaves both out, as code_dead does.)
    for (int i = 0; i < 6; ++i) group += "function part" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
    write("app/(group)/page.tsx", group);
    constexpr int kModules = 30;
    for (int i = 0; i < kModules; ++i) {
      std::string text;
      for (int j = 0; j < kModules; ++j)
        if (j != i) text += "from m" + std::to_string(j) + " import f" + std::to_string(j) + "_0\n";
      text += "\n\ndef f" + std::to_string(i) + "_0():\n";
      for (int j = 0; j < kModules; ++j)
        if (j != i) text += "    f" + std::to_string(j) + "_0()\n";
      text += "    return 0\n";
      for (int k = 1; k < 5; ++k) text += "\n\ndef f" + std::to_string(i) + "_" + std::to_string(k) + "():\n    return 0\n";
      write("m" + std::to_string(i) + ".py", text);
    }
  }
};

TEST_F(MermaidViews, EveryWrittenViewParsesWithMermaid) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "Debian's chromium is not installed (scripts/setup)";
  if (auto missing = testing_support::missing_npm_packages({"puppeteer-core", "mermaid"})) GTEST_SKIP() << *missing;
  auto run = cvn({"diagrams", "-p", project().string(), "--no-upload"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const fs::path folder = project() / ".cvn" / "diagrams";
  EXPECT_NE(slurp(folder / "hotspots.mmd").find("  _end[end]\n"), std::string::npos) << slurp(folder / "hotspots.mmd");
  EXPECT_NE(slurp(folder / "deadcode.mmd").find("  subgraph group_ [\"(group) \u00b7 6\"]\n"), std::string::npos)
      << slurp(folder / "deadcode.mmd");
  for (const char* view : {"architecture.mmd", "dependency.mmd"}) {
    const std::string text = slurp(folder / view);
    EXPECT_TRUE(text.starts_with("graph LR\n%% 500 of 870 edges shown: Mermaid draws at most 500; the least "
                                 "connected were left out\n"))
        << view << "\n" << text.substr(0, 300);
  }
  std::vector<std::string> files;
  for (const char* view : {"architecture", "hotspots", "dependency", "deadcode", "routemap", "languages", "userflow",
                           "systemdesign", "aiflow", "er"})
    files.push_back((folder / (std::string(view) + ".mmd")).string());
  std::vector<std::string> args = {
      (testing_support::npm_folder() / "node_modules/mermaid/dist/mermaid.min.js").string()};
  args.insert(args.end(), files.begin(), files.end());
  auto parsed = testing_support::run_node(fs::path(CVN_SOURCE_DIR) / "tests/dispatch/scripts/mermaid_parse_check.js",
                                          args, {{"HOME", (dir_.path() / "home").string()},
                                                 {"NODE_PATH", (testing_support::npm_folder() / "node_modules").string()}});
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->exit_code, 0) << parsed->stderr_text;
  const auto results = nlohmann::json::parse(parsed->stdout_text);
  for (const std::string& file : files) EXPECT_EQ(results[file], "ok") << file << "\n" << slurp(file);

}

// Names that are HTML or hold its ampersand, and a non-ASCII one, all
// called by nothing: drawn by Mermaid, the deadcode view shows them as they
// are, and none of them becomes an element of the page.
class OddNames : public report_testing::IndexedProject {
 protected:
  void write_more() const override {
    write("odd/names.js", "class Odd { \"<b>bold</b> & co\"() { return 1; } }\nfunction größe() { return 2; }\n"
                          "module.exports = { Odd };\n");
  }
};

TEST_F(OddNames, AreShownAsTheyAreWhenTheViewIsDrawn) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "Debian's chromium is not installed (scripts/setup)";
  if (auto missing = testing_support::missing_npm_packages({"puppeteer-core", "mermaid"})) GTEST_SKIP() << *missing;
  auto run = cvn({"diagrams", "-p", project().string(), "--no-upload"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const std::string deadcode = (project() / ".cvn" / "diagrams" / "deadcode.mmd").string();
  auto drawn = testing_support::run_node(
      fs::path(CVN_SOURCE_DIR) / "tests/dispatch/scripts/mermaid_parse_check.js",
      {"--labels", (testing_support::npm_folder() / "node_modules/mermaid/dist/mermaid.min.js").string(), deadcode},
      {{"HOME", (dir_.path() / "home").string()},
       {"NODE_PATH", (testing_support::npm_folder() / "node_modules").string()}});
  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->exit_code, 0) << drawn->stderr_text;
  const auto seen = nlohmann::json::parse(drawn->stdout_text)[deadcode];
  ASSERT_TRUE(seen.is_object()) << seen << "\n" << slurp(deadcode);
  const auto labels = seen["labels"].get<std::vector<std::string>>();
  for (const char* name : {"\"<b>bold</b> & co\"", "größe"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name << "\n" << seen;
  EXPECT_EQ(seen["elements"], 0) << slurp(deadcode);
}

TEST_F(ReportCommands, UploadSendsEveryViewErThirdAndNamesTheHostUsed) {
  FakeHttpService console([](size_t) { return std::pair{201, std::string("{}")}; });
  auto run = cvn({"diagrams", "-p", "."}, {{"CVN_API_BASE", console.base() + "/"}});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_TRUE(run.stdout_text.ends_with("uploaded 10 view(s) to 127.0.0.1\n")) << run.stdout_text;
  const auto requests = console.requests();
  ASSERT_EQ(requests.size(), 10u);
  std::vector<std::string> order;
  for (const auto& request : requests) {
    auto body = nlohmann::ordered_json::parse(request.body);
    order.push_back(body["view"]);
    EXPECT_EQ(body.begin().key(), "graph_version");
    EXPECT_EQ(body["name"], "shop");
    EXPECT_FALSE(body.contains("device_fp"));
    EXPECT_EQ(request.user_agent, "cvn/0.9.183");
    EXPECT_TRUE(request.path.starts_with("//project/")) << request.path;  // the base's slash is kept
    EXPECT_TRUE(request.path.ends_with("/diagrams"));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"architecture", "hotspots", "er", "dependency", "deadcode",
                                             "routemap", "languages", "userflow", "systemdesign", "aiflow"}));
  EXPECT_EQ(slurp(project() / ".cvn/diagrams/hotspots.mmd"),
            nlohmann::json::parse(requests[1].body)["mermaid"].get<std::string>());
}

TEST_F(ReportCommands, AFailedUploadStopsSilentlyAndNoAddressSendsNothing) {
  FakeHttpService console([](size_t index) { return std::pair{index == 2 ? 500 : 201, std::string("{}")}; });
  auto run = cvn({"diagrams", "-p", "."}, {{"CVN_API_BASE", console.base()}});
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(run.stdout_text, "10 diagrams written to ./.cvn/diagrams/\n");
  EXPECT_EQ(console.requests().size(), 3u);

  auto unset = cvn({"diagrams", "-p", "."});
  EXPECT_EQ(unset.exit_code, 0);
  EXPECT_EQ(unset.stdout_text, "10 diagrams written to ./.cvn/diagrams/\n");
  EXPECT_NE(unset.stderr_text.find("no console address is configured"), std::string::npos) << unset.stderr_text;
}

TEST_F(ReportCommands, ModelDrawnViewsAreAskedInOrderAndFallBackWhenTheyFail) {
  // userflow answered, systemdesign refused, aiflow without a diagram.
  FakeHttpService model([](size_t index) {
    if (index == 0)
      return std::pair{200, nlohmann::json{{"response", "flowchart LR\n  a[\"Home\"] --> b[\"About\"]\n"
                                                        "  click a \"https://example.com\"\n"}}.dump()};
    if (index == 1) return std::pair{500, std::string("{}")};
    return std::pair{200, nlohmann::json{{"response", "I cannot draw that."}}.dump()};
  });
  auto run = cvn({"diagrams", "-p", ".", "--no-upload"},
                 {{"CV_AI_DIAGRAMS", "1"}, {"CV_AI_DIAGRAMS_URL", model.base()}, {"CV_AI_DIAGRAMS_MODEL", "tiny"}});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 3u);
  std::vector<std::string> views;
  for (const auto& request : requests) {
    const std::string prompt = nlohmann::json::parse(request.body)["prompt"];
    views.push_back(prompt.substr(prompt.find("for the \"") + 9, prompt.find("\" view") - prompt.find("for the \"") - 9));
  }
  EXPECT_EQ(views, (std::vector<std::string>{"userflow", "systemdesign", "aiflow"}));
  EXPECT_EQ(slurp(project() / ".cvn/diagrams/userflow.mmd"), "flowchart LR\n  a[\"Home\"] --> b[\"About\"]\n");
  EXPECT_TRUE(slurp(project() / ".cvn/diagrams/systemdesign.mmd").starts_with("flowchart LR\n  web[\"web\"]:::api\n"));
  EXPECT_TRUE(slurp(project() / ".cvn/diagrams/aiflow.mmd").starts_with("flowchart LR\n  hub([\"1 tools\"])\n"));
}

TEST_F(ReportCommands, AMissingPathFailsBeforeAnyFileIsWritten) {
  auto run = cvn({"diagrams", "-p", (dir_.path() / "nope").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.stderr_text.find("path does not exist: " + (dir_.path() / "nope").string()), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.path() / "nope"));
}

// A project never indexed: its store opens empty, and the commands wrote
// nine empty views with "diagrams written", or a graph of nothing with
// "Graph exported", and status 0.
TEST_F(ReportCommands, DiagramsAndExportOfAProjectNeverIndexedFailAndWriteNothing) {
  const fs::path fresh = dir_.path() / "fresh";
  ASSERT_TRUE(base::write_file_atomically(fresh / "a.py", "def f():\n    return 1\n"));
  const std::vector<std::pair<std::vector<std::string>, fs::path>> cases = {
      {{"diagrams", "-p", fresh.string(), "--no-upload"}, fresh / ".cvn" / "diagrams" / "hotspots.mmd"},
      {{"export", "-p", fresh.string()}, fresh / "fresh_graph.json"},
      {{"export", "-p", fresh.string(), "-o", (dir_.path() / "backup.json").string()}, dir_.path() / "backup.json"}};
  for (const auto& [args, written] : cases) {
    auto run = cvn(args);
    EXPECT_EQ(run.exit_code, 1) << args[0];
    EXPECT_EQ(run.stdout_text, "") << args[0];
    EXPECT_NE(run.stderr_text.find("the code graph of " + fresh.string() + " is empty: nothing is indexed yet"),
              std::string::npos)
        << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("then run cvn " + args[0] + " again"), std::string::npos) << run.stderr_text;
    EXPECT_FALSE(fs::exists(written)) << written;
  }
}

TEST_F(ReportCommands, ExportWritesTheEmbeddedFormWithSortedKeysAndViews) {
  auto run = cvn({"export", "-p", project().string()});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(run.stdout_text, "Graph exported to: " + (project() / "shop_graph.json").string() + "\n");
  const std::string text = slurp(project() / "shop_graph.json");
  EXPECT_TRUE(text.starts_with("{\n  \"backend\": \"datalog\",\n  \"diagrams\": [")) << text.substr(0, 80);
  EXPECT_FALSE(text.ends_with("\n"));
  auto document = nlohmann::json::parse(text);
  EXPECT_EQ(document["version"], "1.1");
  EXPECT_EQ(document["diagrams"].size(), 10u);
  EXPECT_EQ(document["diagrams"][9]["view"], "er");
  EXPECT_EQ(document["stats"]["total_nodes"], document["nodes"].size());
  EXPECT_EQ(document["nodes"][0].begin().key(), "end_line");
  // Every byte is the pretty writer's for the same document (the rows are
  // formatted directly, in chunks on several threads).
  EXPECT_EQ(records::write_dynamic(document, true), text);

  auto import = cvn({"import", "shop_graph.json"});
  EXPECT_EQ(import.exit_code, 1);

  // The default name may be a file of the user's: one that is no earlier
  // export was replaced; it is kept now, and an earlier export is not.
  auto again = cvn({"export", "-p", project().string()});
  EXPECT_EQ(again.exit_code, 0) << again.stderr_text;
  const std::string mine = "{\"my\": \"graph notes\"}\n";
  ASSERT_TRUE(base::write_file_atomically(project() / "shop_graph.json", mine));
  auto refused = cvn({"export", "-p", project().string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.stderr_text.find("Error: " + (project() / "shop_graph.json").string() +
                                     " is not an earlier graph export, so it is left as it is; choose another file "
                                     "with --output\n"),
            std::string::npos)
      << refused.stderr_text;
  EXPECT_EQ(slurp(project() / "shop_graph.json"), mine);
}

TEST_F(ReportCommands, InitRendersDiagramsQuietlyAndUploadsOnlyWhenChosen) {
  FakeHttpService console([](size_t) { return std::pair{200, std::string("{}")}; });
  auto run = cvn({"init", "."}, {{"CVN_API_BASE", console.base()}});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_TRUE(fs::exists(project() / ".cvn/diagrams/manifest.json"));
  EXPECT_EQ(run.stdout_text.find("diagrams"), std::string::npos);
  EXPECT_TRUE(console.requests().empty());


  // With the upload chosen (the answer typed at init's question, on a
  // terminal), the same step uploads.
  if (!base::program_on_path("script")) GTEST_SKIP() << "script(1) is not installed";
  auto env_all = env();
  env_all["CVN_API_BASE"] = console.base();
  env_all["CV_DIAGRAMS_UPLOAD"] = "1";
  base::ProcessRequest request{.argv = {"script", "-qec", testing_support::cvn_binary() + " init .", "/dev/null"},
                               .cwd = project(), .stdin_data = "y\n"};
  request.set_env = env_all;
  auto chosen = base::run_process(request);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->exit_code, 0) << chosen->stdout_text << chosen->stderr_text;
  EXPECT_EQ(nlohmann::json::parse(slurp(project() / ".cvn.json"))["diagrams_auto_upload"], true);
  EXPECT_EQ(console.requests().size(), 10u);
}

}  // namespace
