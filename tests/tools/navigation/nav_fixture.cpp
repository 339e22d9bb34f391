// The navigation test fixture; see nav_fixture.h.
#include "tools/navigation/nav_fixture.h"

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backend/embedded_graph_store.h"
#include "index/auto_index.h"
#include "mcp/request_context.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"

namespace nav_testing {

// Built once on first use and shared by reference, so tests see the same map. Its contents feed
// expectations elsewhere: the overview test wants exactly one class, which is PaymentService, as
// Worker is a Rust struct. Adding a class or shifting lines here can break such tests.
const ProjectFiles& fixture_files() {
  static const ProjectFiles files = {
      {"src/payments.py",
       "import os\n"
       "\n"
       "\n"
       "class PaymentService:\n"
       "    \"\"\"Handles payments.\"\"\"\n"
       "\n"
       "    def process_payment(self, amount):\n"
       "        \"\"\"Charge the card.\n"
       "\n"
       "        Returns the receipt.\n"
       "        \"\"\"\n"
       "        # validate first\n"
       "        receipt = charge(amount)\n"
       "        return receipt\n"
       "\n"
       "\n"
       "def charge(amount):\n"
       "    return amount * 2\n"},
      {"src/worker.rs",
       "pub struct Worker {\n"
       "    id: u32,\n"
       "}\n"
       "\n"
       "impl Worker {\n"
       "    pub fn run(&self) -> u32 {\n"
       "        let total = self.id + 1;\n"
       "        total\n"
       "    }\n"
       "}\n"
       "\n"
       "pub fn parse_config(path: &str) -> usize {\n"
       "    path.len()\n"
       "}\n"},
      {"web/app.js",
       "function renderPage(title) {\n"
       "  return `<h1>${title}</h1>`;\n"
       "}\n"
       "\n"
       "const handler = (req) => renderPage(req.title);\n"},
  };
  return files;
}

namespace {

// Binary mode keeps the bytes on disk equal to the text that index_files parses. Parent folders
// are made as needed, and a file already there is overwritten.
void write_files(const std::filesystem::path& root, const ProjectFiles& files) {
  for (const auto& [relative, content] : files) {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
}

}  // namespace

// Parses the text in the map and not the files on disk, which is why the root goes unused.
// "src/worker.rs" is stored as "./src/worker.rs", the form lookups by path must use. A failed
// ASSERT returns from this function alone: files handled before it stay stored, and the caller
// runs on.
void index_files(const backend::Backend& backend, const std::filesystem::path& /*root*/, const ProjectFiles& files) {
  for (const auto& [relative, content] : files) {
    auto parsed = parser::parse_source_file("./" + relative, content);
    ASSERT_TRUE(parsed) << relative << ": " << parsed.error().one_line();
    auto written = backend.replace_file_graph(graph::build_file_graph(*parsed));
    ASSERT_TRUE(written) << relative << ": " << written.error().one_line();
  }
}

// root_ is built from dir_, so dir_ must stay declared first in the class. Opening the store is
// checked with EXPECT because gtest's fatal assertions return from the function, which a
// constructor does not allow.
NavFixture::NavFixture(const ProjectFiles& files, bool on_disk) : root_(dir_.path() / "project") {
  std::filesystem::create_directories(root_);
  write_files(root_, files);
  state_ = std::make_shared<mcp::McpServerState>();
  state_->root = root_;
  if (on_disk) {
    auto opened = backend::Backend::connect("datalog", root_, backend::WatchConfig{.root = root_});
    EXPECT_TRUE(opened) << opened.error().one_line();
    state_->backend = std::make_shared<backend::Backend>(std::move(*opened));
  } else {
    auto store = datalog_store::DatalogStore::open_in_memory();
    EXPECT_TRUE(store) << store.error().one_line();
    state_->backend =
        std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  }
  // No automatic index run happens here, for either kind of store; a test that needs the files
  // recorded as indexed calls auto_index itself.
  index_files(*state_->backend, root_, files);
}

// Touches the disk only, hence const: the graph keeps its old content until the test indexes the
// file.
std::filesystem::path NavFixture::write(const std::string& relative, const std::string& content) const {
  write_files(root_, {{relative, content}});
  return root_ / relative;
}

// Only name, kind and line range are taken from each row; its own id and path are ignored in
// favour of the generated id and `file_path`. Numbering restarts at row00 on every call. Two
// digits keep text order equal to the given order up to row99; row100 would sort before row11.
void NavFixture::add_rows(const std::string& file_path, const std::vector<backend::NodeRow>& rows) {
  graph::FileGraph file{file_path, {}, {}};
  for (size_t i = 0; i < rows.size(); ++i) {
    parser::CodeNode node;
    node.id = fmt::format("row{:02}", i);
    node.name = rows[i].name;
    node.node_type = rows[i].node_type;
    node.file_path = file_path;
    node.start_line = static_cast<std::uint64_t>(rows[i].start_line);
    node.end_line = static_cast<std::uint64_t>(rows[i].end_line);
    file.nodes.push_back(std::move(node));
  }
  // The rows replace the file's whole graph, so a second call for the same path does not add to
  // the first.
  auto written = backend().replace_file_graph(file);
  ASSERT_TRUE(written) << written.error().one_line();
}

// Calls the handler directly, past the tool table, with a context that sets no limits.
mcp::ToolResult NavFixture::call(const mcp::ToolHandler& handler, const nlohmann::json& arguments) {
  auto context = mcp::RequestContext::unlimited();
  return handler(*state_, arguments, context);
}

// The files go to disk first because auto_index works from the root, while index_files works from
// the map. The Backend is local, so it is gone by the time the caller starts a server on the same
// store.
void write_project_graph(const std::filesystem::path& root, const ProjectFiles& files) {
  std::filesystem::create_directories(root);
  write_files(root, files);
  auto opened = backend::Backend::connect("datalog", root, backend::WatchConfig{.root = root});
  ASSERT_TRUE(opened) << opened.error().one_line();
  index_files(*opened, root, files);
  // The index run a server makes records the files as indexed: the served
  // tests then meet the graph of a project indexed before, with no start-up
  // index at work beside their calls.
  auto indexed = backend::auto_index(*opened, backend::WatchConfig{.root = root});
  ASSERT_TRUE(indexed) << indexed.error().one_line();
}

}  // namespace nav_testing
