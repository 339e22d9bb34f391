// `code_overview`: the object's members and key order, the empty graph, and
// the semantic-search check.
#include "tools/navigation/overview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using backend::NodeRow;

// Unsets a variable for the length of a test and puts back what was there, so the developer's own
// environment cannot decide the result.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // Copied before the unsetenv, since the pointer getenv returns may not survive a change to the
    // environment.
    if (const char* value = std::getenv(name)) saved_ = value;
    ::unsetenv(name);
  }
  // An empty saved_ means the variable was not set before, so it is removed again and not set to
  // an empty text.
  ~EnvGuard() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
  std::optional<std::string> saved_;
};

// Kinds match by exact case: rows 6 and 7, "function" and "class", add nothing, so functions and
// classes stay at 1. The edge total comes from the counts passed in, as the rows hold no edges.
TEST(CodeOverview, MembersInKeyOrder) {
  const std::vector<NodeRow> nodes = {
      {"1", "a.py", "FILE", "a.py", 0, 1},  {"2", "A", "CLASS", "a.py", 0, 1},   {"3", "S", "STRUCT", "a.py", 0, 1},
      {"4", "f", "FUNCTION", "a.py", 0, 1}, {"5", "m", "METHOD", "a.py", 0, 1},  {"6", "g", "function", "a.py", 0, 1},
      {"7", "c", "class", "a.py", 0, 1},
  };
  EXPECT_EQ(handlers_core::render_overview({7, 12}, nodes, false),
            "{\"classes\":1,\"edges\":12,\"files\":1,\"functions\":1,\"indexed\":true,\"methods\":1,\"nodes\":7,"
            "\"semantic_search\":\"⚠ Unavailable — run code_embed_index to enable code_semantic_search and "
            "code_similar\",\"structs\":1}");
  // With search available the key is left out altogether, not given another value.
  EXPECT_EQ(handlers_core::render_overview({7, 12}, nodes, true),
            "{\"classes\":1,\"edges\":12,\"files\":1,\"functions\":1,\"indexed\":true,\"methods\":1,\"nodes\":7,"
            "\"structs\":1}");
}

TEST(CodeOverview, EmptyGraph) {
  EXPECT_EQ(handlers_core::render_empty_overview(),
            "{\"classes\":0,\"edges\":0,\"files\":0,\"functions\":0,\"indexed\":false,\"message\":\"Graph is empty — "
            "run `cvn watch <path>` to index the project.\",\"methods\":0,\"nodes\":0,\"structs\":0}");
}

// Tries each source of availability alone: neither, then the variable, then the index path with
// the variable unset again.
TEST(CodeOverview, SemanticSearchCheck) {
  EnvGuard guard("CV_EMBED_PROVIDER");
  testing_support::TempDir root;
  EXPECT_FALSE(handlers_core::semantic_search_available(root.path()));
  ::setenv("CV_EMBED_PROVIDER", "", 1);
  EXPECT_TRUE(handlers_core::semantic_search_available(root.path()));
  ::unsetenv("CV_EMBED_PROVIDER");
  std::filesystem::create_directories(root.path() / ".cvn" / "embed_index.bin");  // a folder counts too
  EXPECT_TRUE(handlers_core::semantic_search_available(root.path()));
}

// The argument is an array in one call and null in the others, and the handler takes both. The
// index file is noticed on the next call without indexing again.
TEST(CodeOverview, OnTheIndexedProjectAndAnEmptyOne) {
  EnvGuard guard("CV_EMBED_PROVIDER");
  nav_testing::NavFixture project;
  auto result = handlers_core::handle_code_overview(project.state(), nlohmann::json::array());
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->starts_with("{\"classes\":1,")) << *result;
  EXPECT_NE(result->find("\"indexed\":true,"), std::string::npos) << *result;
  EXPECT_NE(result->find("\"semantic_search\":\"⚠ Unavailable"), std::string::npos) << *result;
  std::filesystem::create_directories(project.root() / ".cvn");
  std::ofstream(project.root() / ".cvn" / "embed_index.bin") << "x";
  EXPECT_EQ(handlers_core::handle_code_overview(project.state(), {})->find("semantic_search"), std::string::npos);

  // A project without files stores no nodes, which yields the same text as the empty rendering.
  nav_testing::NavFixture empty(nav_testing::ProjectFiles{});
  EXPECT_EQ(handlers_core::handle_code_overview(empty.state(), {}), handlers_core::render_empty_overview());
}

// code_embed_index keeps its vectors in the graph store: once some are
// there, the overview no longer tells the agent to run it.
TEST(CodeOverview, EmbeddingsInTheStoreMakeSemanticSearchAvailable) {
  EnvGuard guard("CV_EMBED_PROVIDER");
  nav_testing::NavFixture project;
  auto before = handlers_core::handle_code_overview(project.state(), {});
  ASSERT_TRUE(before) << before.error();
  EXPECT_NE(before->find("\"semantic_search\":\"⚠ Unavailable"), std::string::npos) << *before;
  // The vector is attached to a symbol the store really holds; one is enough to drop the hint. No
  // index file is written, so the change can only come from the store.
  auto symbols = project.backend().list_symbols();
  ASSERT_TRUE(symbols && !symbols->empty());
  ASSERT_TRUE(project.backend().upsert_embedding(symbols->front().id, "some-model", {0.5F, 0.5F}, "h"));
  auto after = handlers_core::handle_code_overview(project.state(), {});
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->find("semantic_search"), std::string::npos) << *after;
}

}  // namespace
