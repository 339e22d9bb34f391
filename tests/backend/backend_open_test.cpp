// Opening a Backend by name: the embedded store with and without schema
// migration, the graph service seam, and names that are not backends.
#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "backend/graph_service_connect.h"
#include "fixture_graph.h"
#include "scoped_env.h"
#include "store/datalog_store.h"
#include "store/value_decoding.h"
#include "support/temp_dir.h"

namespace backend_testing {
namespace {

// A store at the project's graph location that an older schema version
// wrote: one node, schema version 4.
void write_old_schema_store(const std::filesystem::path& project_root) {
  auto store = datalog_store::DatalogStore::open_migrating(backend::graph_db_path(project_root));
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_nodes({fixture_node("n1", "f", "FUNCTION", "./a.py", 0, 1)}));
  ASSERT_TRUE(store->execute("{?[key, value] <- [['schema_version', 4]] :put cg_meta {key => value}}"));
}

class BackendOpen : public testing::Test {
 protected:
  testing_support::TempDir dir;
  std::filesystem::path project = dir.path() / "project";
  ScopedEnv cache{"CVN_CACHE_ROOT", (dir.path() / "cache").string()};
};

TEST_F(BackendOpen, OpenKeepsAnOlderSchemaAndConnectMigratesIt) {
  std::filesystem::create_directories(project);
  write_old_schema_store(project);
  {
    auto opened = backend::Backend::open("datalog", project, {});
    ASSERT_TRUE(opened) << opened.error().one_line();
    EXPECT_FALSE(opened->is_graph_service());
    EXPECT_EQ(opened->counts()->nodes, 1);
  }
  testing::internal::CaptureStderr();
  auto connected = backend::Backend::connect("datalog", project, {});
  std::string stderr_text = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(connected) << connected.error().one_line();
  EXPECT_EQ(connected->counts()->nodes, 0);  // the code graph was rebuilt
  EXPECT_NE(stderr_text.find("re-indexing required"), std::string::npos) << stderr_text;
}

TEST_F(BackendOpen, EmbeddedStoreLivesAtTheProjectsGraphLocation) {
  std::filesystem::create_directories(project);
  auto backend = backend::Backend::open("datalog", project, {});
  ASSERT_TRUE(backend);
  ASSERT_NE(backend->embedded_store(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(backend::graph_db_path(project)));
  EXPECT_FALSE(std::filesystem::exists(project / ".cvn"));  // nothing is written inside the project
}

TEST_F(BackendOpen, StoreErrorIsReturnedUnchanged) {
  // The cache root is a file, so the project folder cannot be created.
  std::filesystem::path blocker = dir.write("blocker", "x");
  ScopedEnv blocked("CVN_CACHE_ROOT", blocker.string());
  auto backend = backend::Backend::connect("datalog", project, {});
  ASSERT_FALSE(backend);
  EXPECT_FALSE(backend.error().message().empty());
}

TEST_F(BackendOpen, UnknownNamesAreRefusedAndRepeatedExactly) {
  for (std::string name : {"Datalog", "FALKOR", " falkor", "", "datalog ", "sqlite"}) {
    SCOPED_TRACE("'" + name + "'");
    std::string expected =
        "Unknown backend '" + name + "'. Use 'datalog' (default, embedded) or 'falkor' (Redis module).";
    auto connected = backend::Backend::connect(name, project, {});
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().message(), expected);
    auto opened = backend::Backend::open(name, project, {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), expected);
  }
}

TEST_F(BackendOpen, FalkorGoesToTheGraphServiceThroughBothOpeners) {
  backend::WatchConfig config;
  config.redis_host = "127.0.0.1";
  config.redis_port = 1;  // nothing listens there
  config.graph_name = "g";
  EXPECT_EQ(backend::graph_service_address(config), "redis://127.0.0.1:1");
  auto opened = backend::Backend::open("falkor", project, config);
  auto connected = backend::Backend::connect("falkor", project, config);
  ASSERT_FALSE(opened);
  ASSERT_FALSE(connected);
  EXPECT_EQ(opened.error().message(), connected.error().message());
  // The embedded store was never touched.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache"));
}

}  // namespace
}  // namespace backend_testing
