// A restarted server whose node list is still to be read answers a search
// whole from the file of search names kept beside the store: the same text,
// byte for byte, as the whole list gives, for exact names, prefixes,
// substrings, kinds, limits and no match. A file written before the store
// changed, or damaged, is never read: the search answers as with no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "backend/graph_generation.h"
#include "mcp/graph_snapshot.h"
#include "mcp/kept_copies.h"
#include "mcp/search_names_file.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/symbol_search.h"

namespace {

using nlohmann::json;

// Names whose lower-casing differs (ASCII and not), the analysis passes'
// nodes bearing a function's name, one name twice, a class's base record,
// an import, and a method stored under its qualified name.
class KeptSearchNames : public nav_testing::NavFixture {
 public:
  KeptSearchNames() : NavFixture(nav_testing::fixture_files(), /*on_disk=*/true) {
    add_rows("./src/names.c", {{"", "ParseConfig", "FUNCTION", "", 0, 3},
                               {"", "parse", "variable", "", 4, 4},
                               {"", "parse", "parameter", "", 5, 5},
                               {"", "parse", "FUNCTION", "", 6, 9},
                               {"", "PARSE_MAX", "MACRO", "", 10, 10},
                               {"", "reparse", "FUNCTION", "", 11, 12},
                               {"", "Größe", "FUNCTION", "", 13, 14},
                               {"", "Widget::extends::Parser", "CLASS", "", 15, 15},
                               {"", "parser.h", "IMPORT", "", 0, 0},
                               {"", "Parser", "CLASS", "", 16, 20},
                               {"", "Parser::parse", "METHOD", "", 17, 19},
                               {"", "parse", "FUNCTION", "", 21, 22}});
    backend::bump_graph_generation();
  }

  std::filesystem::path names_file() { return *mcp::search_names_path(backend()); }

  // The node list and the other copies let go of, as at a restart, and the
  // kept copy file gone: a search either reads the file of search names or
  // reads the whole list.
  void forget_copies() {
    mcp::McpServerState& served = state();
    {
      std::unique_lock reset(served.graph_snapshot_lock);
      served.graph_snapshot.reset();
    }
    {
      std::lock_guard reset(served.graph_tables_mutex);
      served.graph_tables = {};
    }
    std::filesystem::remove(*mcp::kept_copy_path(backend()));
  }

  bool holds_node_list() {
    std::shared_lock read(state().graph_snapshot_lock);
    return state().graph_snapshot && state().graph_snapshot->nodes;
  }

  std::string search(const json& arguments) {
    const mcp::ToolResult answer = handlers_core::handle_code_search(state(), arguments);
    EXPECT_TRUE(answer.has_value()) << arguments.dump() << ": " << answer.error();
    return answer.value_or("");
  }
};

const std::vector<json>& queries() {
  static const std::vector<json> asked = {
      {{"query", "parse"}},
      {{"query", "PARSE"}},
      {{"query", "Parse"}},
      {{"query", "pars"}},
      {{"query", "arse"}},
      {{"query", "parse"}, {"type", "function"}},
      {{"query", "parse"}, {"type", "variable"}},
      {{"query", "parse"}, {"type", "FUNCTION"}},  // kinds are asked lower-cased
      {{"query", "größe"}},
      {{"query", "GRÖ"}},
      {{"query", "ö"}},
      {{"query", ""}},
      {{"query", ""}, {"limit", 100}},
      {{"query", "e"}, {"limit", 3}},
      {{"query", "e"}, {"limit", 200}},
      {{"query", "extends"}},   // a class's base record is no symbol
      {{"query", "parser.h"}},  // nor an import
      {{"query", "helper"}},
      {{"query", "payment"}, {"type", "method"}},
      {{"query", "zzz_nowhere"}},
  };
  return asked;
}

std::map<std::string, std::string> answers_of_the_whole_list(KeptSearchNames& project) {
  EXPECT_FALSE(mcp::load_snapshot_nodes(project.state()));
  std::map<std::string, std::string> whole;
  for (const json& arguments : queries()) whole[arguments.dump()] = project.search(arguments);
  return whole;
}

// Each query asked as of a restart equals the whole list's answer, read
// from the file (no list read) or, when the file must not be read, from
// the list.
void expect_restarted_answers(KeptSearchNames& project, const std::map<std::string, std::string>& whole,
                              bool from_file) {
  for (const json& arguments : queries()) {
    SCOPED_TRACE(arguments.dump());
    project.forget_copies();
    EXPECT_EQ(project.search(arguments), whole.at(arguments.dump()));
    EXPECT_EQ(project.holds_node_list(), !from_file) << (from_file ? "the search read the whole list" : "the search did not read the list");
  }
}

TEST(KeptSearchNames, ARestartedSearchAnswersWholeFromTheFileAsTheListDoes) {
  KeptSearchNames project;
  const std::map<std::string, std::string> whole = answers_of_the_whole_list(project);
  EXPECT_NE(whole.at(json{{"query", "parse"}}.dump()).find("Found 10 matches"), std::string::npos)
      << whole.at(json{{"query", "parse"}}.dump());
  mcp::warm_graph_copies(project.state());
  ASSERT_TRUE(std::filesystem::exists(project.names_file()));
  project.state().copies_build.call_wait = std::chrono::milliseconds(0);
  expect_restarted_answers(project, whole, /*from_file=*/true);
  // A qualified name's matches come from the list's name lookups: the list
  // is read for it, and the answer is the same.
  project.forget_copies();
  const json qualified = {{"query", "Parser::parse"}};
  const std::string from_list = project.search(qualified);
  EXPECT_TRUE(project.holds_node_list());
  project.forget_copies();
  EXPECT_EQ(project.search(qualified), from_list);
}

TEST(KeptSearchNames, AFileWrittenBeforeTheStoreChangedIsNotRead) {
  KeptSearchNames project;
  mcp::warm_graph_copies(project.state());
  ASSERT_TRUE(std::filesystem::exists(project.names_file()));
  nav_testing::index_files(project.backend(), project.root(), {{"tools/more.py", "def parse_more():\n    pass\n"}});
  backend::bump_graph_generation();
  project.forget_copies();
  const std::map<std::string, std::string> whole = answers_of_the_whole_list(project);
  ASSERT_NE(whole.at(json{{"query", "parse"}}.dump()).find("parse_more"), std::string::npos);
  expect_restarted_answers(project, whole, /*from_file=*/false);
  // The server's refresh of its kept files writes the names anew from the
  // list read since, and a restart answers from them again.
  mcp::refresh_kept_copy_file(project.state());
  project.state().copies_build.call_wait = std::chrono::milliseconds(0);
  expect_restarted_answers(project, whole, /*from_file=*/true);
}

// Each damage is done to the file as written; the search answers from the
// whole list each time, and from the file once it is whole again.
TEST(KeptSearchNames, ADamagedFileIsNotRead) {
  KeptSearchNames project;
  const json asked = {{"query", "parse"}};
  ASSERT_FALSE(mcp::load_snapshot_nodes(project.state()));
  const std::string whole = project.search(asked);
  mcp::warm_graph_copies(project.state());
  const std::filesystem::path file = project.names_file();
  std::string written;
  {
    std::ifstream in(file, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(written.size(), 64u);
  // A changed byte of a stored text would otherwise be shown as it is.
  auto changed_in = [&](std::string_view text) {
    const std::size_t at = written.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    std::string bytes = written;
    if (at != std::string::npos) bytes[at + 1] = 'X';
    return bytes;
  };
  const std::vector<std::pair<const char*, std::string>> damages = {
      {"empty", ""},
      {"cut in half", written.substr(0, written.size() / 2)},
      {"cut by one byte", written.substr(0, written.size() - 1)},
      {"a name changed", changed_in("ParseConfig")},
      {"a file's path changed", changed_in("./src/names.c")},
      {"a kind changed", changed_in("FUNCTION\n")},
  };
  // Put in place as the server writes it, through a sibling and a rename.
  auto put = [&](const std::string& bytes) {
    const std::filesystem::path sibling = file.string() + ".new";
    {
      std::ofstream out(sibling, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    std::filesystem::rename(sibling, file);
  };
  project.state().copies_build.call_wait = std::chrono::milliseconds(0);
  for (const auto& [what, bytes] : damages) {
    SCOPED_TRACE(what);
    put(bytes);
    // Asked twice: a refused file is not read again, and still not used.
    for (int again = 0; again < 2; ++again) {
      project.forget_copies();
      EXPECT_EQ(project.search(asked), whole);
      EXPECT_TRUE(project.holds_node_list()) << "the damaged file was read";
    }
  }
  // The server's next save writes the refused file anew, though written for
  // the same stamp, and a restart answers from it.
  mcp::warm_graph_copies(project.state());
  project.forget_copies();
  EXPECT_EQ(project.search(asked), whole);
  EXPECT_FALSE(project.holds_node_list());
  put(written);
  project.forget_copies();
  EXPECT_EQ(project.search(asked), whole);
  EXPECT_FALSE(project.holds_node_list());
}

}  // namespace
