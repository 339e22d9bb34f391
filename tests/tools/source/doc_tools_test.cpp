// The document tools through the built server: Markdown and CSV documents
// indexed and read back by id and by path, the type, size and UTF-8
// checks, paths outside the project refused before anything is read or
// stored, and the graph service, where the readers find nothing and
// doc_index refuses.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "mcp/request_context.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"
#include "support/temp_dir.h"
#include "tools/source/doc_tools.h"
#include "tools/source/source_project.h"

namespace {

using nlohmann::json;
using source_testing::SourceProject;

// Three headings give three sections, numbered 0 to 2. The text holds no digit, so a section asked
// for by number can only be found through its index.
constexpr const char* kGuide =
    "# Guide\n\nIntro text.\n\n## Install\n\nRun the installer.\n\n## Usage\n\nCall it with flags.\n";

// The header line comes first and rows count from 1: two rows give `id,name`, `1,row1`, `2,row2`.
std::string csv_with_rows(int rows) {
  std::string text = "id,name\n";
  for (int i = 1; i <= rows; ++i) text += std::to_string(i) + ",row" + std::to_string(i) + "\n";
  return text;
}

// The calls depend on their order: the first list must run before anything is indexed, and the
// readers after both files are. texts[n] answers call n, counted from 0, so a call inserted in the
// middle shifts the checks behind it.
TEST(DocTools, IndexListTableOfContentsGetAndQuery) {
  SourceProject project;
  project.write("docs/guide.md", kGuide);
  project.write("data/table.csv", csv_with_rows(45));
  const std::string root = project.root().string();
  const auto texts = project.serve({{"doc_list", json::object()},
                                    {"doc_index", {{"path", "docs/guide.md"}}},
                                    {"doc_index", {{"path", root + "/data/table.csv"}}},
                                    {"doc_list", json::object()},
                                    {"doc_toc", {{"doc_id", "docs/guide.md"}}},
                                    {"doc_toc", {{"doc_id", "docs_guide_md"}, {"limit", 1}}},
                                    {"doc_toc", {{"doc_id", "data/table.csv"}, {"limit", -5}}},
                                    {"doc_get", {{"doc_id", "docs_guide_md"}, {"section", "INSTALL"}}},
                                    {"doc_get", {{"doc_id", "docs_guide_md"}, {"section", "absent"}}},
                                    {"doc_get", {{"doc_id", "docs_guide_md"}, {"section", true}}},
                                    {"doc_query", {{"doc_id", root + "/docs/guide.md"}, {"keyword", "in"}}},
                                    {"doc_query", {{"doc_id", "docs_guide_md"}, {"keyword", 5}, {"query", "x"}}},
                                    {"doc_query", {{"doc_id", "data_table_csv"}, {"query", "row"}}},
                                    {"doc_toc", {{"doc_id", "Guide"}}},
                                    {"doc_toc", json::object()},
                                    // The index doc_toc shows, as text or number: that section, not
                                    // every chunk holding the digit.
                                    {"doc_get", {{"doc_id", "docs_guide_md"}, {"section", "2"}}},
                                    {"doc_get", {{"doc_id", "docs_guide_md"}, {"section", 1}}},
                                    {"doc_get", {{"doc_id", "docs_guide_md"}, {"section", "7"}}}});
  EXPECT_EQ(texts[0], "No documents indexed. Use `doc_index(path=\"...\")` to index a file.");
  // The doc id is the project-relative path with separators and dots turned into underscores:
  // docs/guide.md becomes docs_guide_md. The token count is an estimate, so the check stops before
  // its number.
  EXPECT_TRUE(texts[1].starts_with("[DOC] Indexed.\ndoc_id: docs_guide_md\nsource: " + root +
                                   "/docs/guide.md\nchunks: 3\ntokens: ~"))
      << texts[1];
  EXPECT_TRUE(texts[1].ends_with("\n\nNext: doc_toc(doc_id=\"docs_guide_md\") or doc_query(doc_id=\"docs_guide_md\", "
                                 "keyword=\"...\")"))
      << texts[1];
  // An absolute path inside the project gives the same kind of id as a relative one, without the
  // root in it.
  EXPECT_TRUE(texts[2].starts_with("[DOC] Indexed.\ndoc_id: data_table_csv\nsource: " + root +
                                   "/data/table.csv\nchunks: 3\n"))
      << texts[2];
  EXPECT_NE(texts[3].find("**2 indexed document(s):**\n\n"), std::string::npos) << texts[3];
  EXPECT_NE(texts[3].find("- `docs_guide_md` — 3 chunks (`" + root + "/docs/guide.md`)\n"), std::string::npos);
  // The document was asked for by its path, docs/guide.md; the answer names it by its stored id.
  EXPECT_EQ(texts[4],
            "[DOC] Table of contents for `docs_guide_md`:\n\n  [0] Guide\n  [1] Install\n  [2] Usage\n\n"
            "Fetch a section: `doc_get(doc_id=\"docs_guide_md\", section=\"<heading>\")`");
  // With limit 1 out of 3 sections, one is shown, 3 - 1 = 2 are reported as left out, and the hint
  // names the limit that would show them all.
  EXPECT_EQ(texts[5],
            "[DOC] Table of contents for `docs_guide_md`:\n\n  [0] Guide\n  … (2 more — pass limit=3 to see all)\n\n"
            "Fetch a section: `doc_get(doc_id=\"docs_guide_md\", section=\"<heading>\")`");
  // A limit of -5 does not empty the list: the first and the last of the table's three chunks are
  // both shown.
  EXPECT_NE(texts[6].find("  [0] "), std::string::npos) << texts[6];
  EXPECT_NE(texts[6].find("  [2] "), std::string::npos) << texts[6];
  // Headings match without regard to case: INSTALL finds Install.
  EXPECT_EQ(texts[7], "[DOC] `docs_guide_md` — section(s) matching `INSTALL`:\n\n## Install\n\nRun the installer.");
  // A section that is not found is an ordinary answer pointing to doc_toc, without the ERROR
  // prefix.
  EXPECT_EQ(texts[8],
            "[DOC] No section matching `absent` in `docs_guide_md`.\nUse `doc_toc(doc_id=\"docs_guide_md\")` to see "
            "available sections.");
  EXPECT_EQ(texts[9], "Invalid 'section' argument: expected a string or an integer, got boolean `true`");
  EXPECT_TRUE(texts[15].starts_with("[DOC] `docs_guide_md` — section(s) matching `2`:\n\n## Usage\n")) << texts[15];
  EXPECT_EQ(texts[15].find("---"), std::string::npos) << texts[15];
  EXPECT_EQ(texts[16], "[DOC] `docs_guide_md` — section(s) matching `1`:\n\n## Install\n\nRun the installer.");
  // The last index is 2, so 7 gets the same answer as an unknown heading.
  EXPECT_TRUE(texts[17].starts_with("[DOC] No section matching `7` in `docs_guide_md`.")) << texts[17];
  // Matching ignores case: the Guide section holds `in` only as the start of `Intro`. Install is
  // the second match, and Usage has none. The document is named by its absolute path here.
  EXPECT_TRUE(texts[10].starts_with("[DOC] 2 match(es) for `in` in `docs_guide_md`:\n\n**[0] Guide**\n")) << texts[10];
  // A keyword of another type is refused before the tool runs: it no longer
  // hides the query behind it in silence.
  EXPECT_EQ(texts[11], "Invalid 'keyword' argument: expected a string, got integer `5`");
  // `query` alone serves as the keyword. Every row holds `row`, so each of the three chunks
  // matches.
  EXPECT_TRUE(texts[12].starts_with("[DOC] 3 match(es) for `row` in `data_table_csv`:\n\n")) << texts[12];
  // `Guide` is a heading, not a document id or path, so nothing is found. The answer covers both
  // an unknown document and one without headings.
  EXPECT_EQ(texts[13],
            "[DOC] `Guide` has no section headings, or is not indexed.\nUse `doc_query` to search by keyword instead.");
  EXPECT_EQ(texts[14], "ERROR: Missing required parameter: doc_id");
}

// A section comes back as the file has it: the lines of a code block and
// the indentation of a YAML list, not run together on one line.
TEST(DocTools, SectionsKeepTheirLines) {
  SourceProject project;
  project.write("docs/api.md", "# API\n\nCall it:\n\n```python\nclient = Client()\nclient.run(\n    fast=True)\n```\n");
  project.write("deploy.yaml", "servers:\n  - name: a\n    port: 1\n");
  const auto texts = project.serve({{"doc_index", {{"path", "docs/api.md"}}},
                                    {"doc_index", {{"path", "deploy.yaml"}}},
                                    {"doc_get", {{"doc_id", "docs_api_md"}, {"section", "API"}}},
                                    {"doc_query", {{"doc_id", "deploy_yaml"}, {"keyword", "port"}}}});
  // The heading is written back as `##` although the file has `#`; the body keeps its line breaks
  // and indentation, and the file's final newline is dropped.
  EXPECT_EQ(texts[2], "[DOC] `docs_api_md` — section(s) matching `API`:\n\n## API\n\nCall it:\n\n```python\n"
                      "client = Client()\nclient.run(\n    fast=True)\n```");
  // A YAML file has no headings, so its chunk is labelled with the index alone, `**[0]**`, where a
  // Markdown match also shows its title.
  EXPECT_EQ(texts[3], "[DOC] 1 match(es) for `port` in `deploy_yaml`:\n\n**[0]**\nservers:\n  - name: a\n    port: 1\n\n");
}

TEST(DocTools, FilesThatCannotBeIndexed) {
  SourceProject project;
  // The bytes 0xff and 0xfe never occur in valid UTF-8, while the extension is allowed, so only
  // the encoding check can refuse this file.
  project.write("bad.md", "ok \xff\xfe bytes\n");
  project.write("notes.pdf", "%PDF");
  project.write("README.MD", "# x\n");
  project.write("noext", "x");
  {
    // The inner block closes both streams before the server starts, so the sizes on disk are
    // complete. The two files sit on either side of the limit: exactly 10 MiB, and one byte more.
    std::ofstream exact(project.root() / "exact.txt", std::ios::binary);
    exact << std::string(10 * 1024 * 1024, 'a');
    std::ofstream over(project.root() / "over.txt", std::ios::binary);
    over << std::string(10 * 1024 * 1024 + 1, 'a');
  }
  const std::string root = project.root().string();
  const auto texts = project.serve({{"doc_index", {{"path", "bad.md"}}},
                                    {"doc_index", {{"path", "notes.pdf"}}},
                                    {"doc_index", {{"path", "README.MD"}}},
                                    {"doc_index", {{"path", "noext"}}},
                                    {"doc_index", {{"path", "exact.txt"}}},
                                    {"doc_index", {{"path", "over.txt"}}},
                                    {"doc_index", {{"path", "missing.md"}}},
                                    {"doc_index", json::object()},
                                    {"doc_list", json::object()}});
  EXPECT_TRUE(texts[0].starts_with("ERROR: ")) << texts[0];
  const std::string allowed = ". Allowed: md, markdown, csv, txt, rst, toml, yaml, yml, json";
  EXPECT_EQ(texts[1], "ERROR: Unsupported file type: .pdf" + allowed);
  // The extension is compared with its case kept, so .MD is refused where .md is allowed.
  EXPECT_EQ(texts[2], "ERROR: Unsupported file type: .MD" + allowed);
  // A name without an extension is reported as a bare dot.
  EXPECT_EQ(texts[3], "ERROR: Unsupported file type: ." + allowed);
  EXPECT_TRUE(texts[4].starts_with("[DOC] Indexed.\ndoc_id: exact_txt\n")) << texts[4].substr(0, 200);
  // The size is shown in whole megabytes, so 10485761 bytes also reads as 10 MB, the same number
  // as the limit.
  EXPECT_EQ(texts[5], "ERROR: File too large (10 MB). Maximum is 10 MB.");
  EXPECT_EQ(texts[6], "ERROR: File not found: " + root + "/missing.md");
  EXPECT_EQ(texts[7], "ERROR: Missing required parameter: path");
  // exact.txt was indexed, so the list is not empty; the check looks for the id that the invalid
  // file would have had.
  EXPECT_EQ(texts[8].find("bad_md"), std::string::npos) << "nothing stored for the invalid file";
}

TEST(DocTools, PathsOutsideTheProjectAreRefusedAndNothingIsStored) {
  SourceProject project;
  project.write("docs/in.md", "# In\n");
  // The file exists, is small and has an allowed extension, so its location is the only reason
  // left to refuse it. It lies next to the project root, where `../secret.json` reaches it.
  const std::filesystem::path outside = project.dir() / "secret.json";
  std::ofstream(outside) << R"({"token": "s3cret"})";
  // The link's own path is inside the project; only following it shows that the target is not.
  std::filesystem::create_symlink(outside, project.root() / "docs" / "link.json");
  const std::string root = project.root().string();
  const auto texts = project.serve({{"doc_index", {{"path", outside.string()}}},
                                    {"doc_index", {{"path", "../secret.json"}}},
                                    {"doc_index", {{"path", "docs/../../secret.json"}}},
                                    {"doc_index", {{"path", "docs/link.json"}}},
                                    {"doc_list", json::object()},
                                    {"doc_get", {{"doc_id", outside.string()}, {"section", "token"}}}});
  // Each refusal repeats the path as it was asked for, joined to the root when relative, with `..`
  // and the link left unresolved.
  EXPECT_EQ(texts[0], "ERROR: Path is outside the project root: " + outside.string());
  EXPECT_EQ(texts[1], "ERROR: Path is outside the project root: " + root + "/../secret.json");
  EXPECT_EQ(texts[2], "ERROR: Path is outside the project root: " + root + "/docs/../../secret.json");
  EXPECT_EQ(texts[3], "ERROR: Path is outside the project root: " + root + "/docs/link.json");
  EXPECT_EQ(texts[4], "No documents indexed. Use `doc_index(path=\"...\")` to index a file.");
  // Naming the outside file as a document must not bring back its content either.
  EXPECT_EQ(texts[5].find("s3cret"), std::string::npos) << texts[5];
}

TEST(DocTools, TheGraphServiceHoldsNoDocuments) {
  // Declared before the state, the service outlives the backend that talks to its port.
  graph_service_testing::FakeGraphService service;
  auto state = std::make_shared<mcp::McpServerState>();
  testing_support::TempDir dir;
  state->root = dir.path();
  dir.write("guide.md", kGuide);
  state->backend = std::make_shared<backend::Backend>(graph_service_testing::service_backend(service.port()));
  auto context = mcp::RequestContext::unlimited();
  // The file is looked up before the backend is considered, so a missing file is reported as such
  // here too. The handlers are called directly, and their errors lack the `ERROR: ` prefix seen in
  // the served answers.
  EXPECT_EQ(handlers_smart::handle_doc_index(*state, {{"path", "missing.md"}}, context).error(),
            "File not found: " + dir.path().string() + "/missing.md");
  // This file exists, so the call gets as far as the backend and is refused there.
  EXPECT_EQ(handlers_smart::handle_doc_index(*state, {{"path", "guide.md"}}, context).error(),
            "doc_index requires Datalog backend. Run: cvn init . --backend datalog");
  EXPECT_EQ(*handlers_smart::handle_doc_list(*state, json::object(), context),
            "No documents indexed. Use `doc_index(path=\"...\")` to index a file.");
  // The readers succeed and answer as they would for an empty store. The id is still normalised,
  // from guide.md to guide_md.
  EXPECT_EQ(*handlers_smart::handle_doc_toc(*state, {{"doc_id", "guide.md"}}, context),
            "[DOC] `guide_md` has no section headings, or is not indexed.\nUse `doc_query` to search by keyword instead.");
  EXPECT_EQ(*handlers_smart::handle_doc_get(*state, {{"doc_id", "guide_md"}, {"section", 1}}, context),
            "[DOC] No section matching `1` in `guide_md`.\nUse `doc_toc(doc_id=\"guide_md\")` to see available sections.");
  EXPECT_EQ(*handlers_smart::handle_doc_query(*state, {{"doc_id", "guide_md"}, {"keyword", "x"}}, context),
            "[DOC] No matches for `x` in `guide_md`.");
}

}  // namespace
